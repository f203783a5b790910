#include "colliders/create_collider.h"
#include "commands/module_context.h"
#include "commands/collider_choice.h"
#include "colliders/plane_cut.h"
#include "colliders/prepare_mesh.h"
#include "colliders/slice_mesh.h"
#include "module/character_fixture.h"

#include <cmath>
#include <limits>

namespace flumpet::test {
namespace {

using host::Vector;

/// The piece cut for a bone: its child named bone + "_Body_collider".
host::PolygonObject pieceOf(const host::Object& bone) {
    for (host::Object c = bone.firstChild(); c.alive(); c = c.next())
        if (c.name() == bone.name() + "_Body_collider") return host::PolygonObject(c);
    return {};
}

/// World positions of a piece's points (it sits under its bone at identity).
std::vector<Vector> worldPoints(const host::Object& bone, const host::PolygonObject& piece) {
    std::vector<Vector> out;
    const host::Matrix m = bone.globalMatrix() * piece.localMatrix();
    for (const Vector& p : piece.points()) out.push_back(m * p);
    return out;
}

struct Box {
    Vector lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              std::numeric_limits<double>::infinity()};
    Vector hi = -lo;
};

Box bounds(const std::vector<Vector>& points) {
    Box b;
    for (const Vector& p : points) {
        b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
        b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
    }
    return b;
}

struct CharacterColliders : testing::Test {
    CharacterFixture f;
    std::string before;

    /// Builds the colliders of all slot bones in one undo group, as the create command does.
    void buildAll(int32_t mode = CMD_CREATE) {
        before = f.save();
        f.inUndoGroup([&] {
            for (const char* name : CharacterFixture::slotNames()) createCollider(commandContext(), f.generator, {}, f.joint(name), colliderChoiceFor(f.generator, mode));
        });
    }
};

TEST_F(CharacterColliders, EverySlotBoneGetsAPieceUnderItAndUndoRestoresTheScene) {
    const host::NodeId firstNew = f.engine.reserveFreshId();
    buildAll();
    const host::NodeId lastNew = f.engine.reserveFreshId();

    for (const char* name : CharacterFixture::slotNames()) {
        const host::Object bone = f.joint(name);
        const host::PolygonObject piece = pieceOf(bone);
        ASSERT_TRUE(piece.alive()) << name;
        EXPECT_GT(piece.polygonCount(), 0) << name;
        EXPECT_TRUE(validPolygons(piece.polygons(), piece.points().size())) << name;
        EXPECT_EQ(piece.localMatrix(), host::Matrix{}) << name;
        EXPECT_FALSE(piece.tag(host::tagtype::Weight).alive()) << name;
        EXPECT_EQ(piece.data().getInt(host::param::RenderVisibility), 1);
        EXPECT_TRUE(f.list(SETTINGS_CREATED_OBJECTS).indexOf(piece.id()) >= 0) << name;
        EXPECT_LT(f.list(ADDITIONAL_InEx_CREATED_OBJECTS).indexOf(piece.id()), 0) << name;
        // No box where a piece was cut.
        EXPECT_FALSE(bone.tag(host::tagtype::Constraint).alive());
        for (host::Object c = bone.firstChild(); c.alive(); c = c.next())
            EXPECT_NE(c.type(), host::type::SubdivisionSurface) << name;
    }
    // Nothing the slicing made is left outside the document.
    for (host::NodeId id = firstNew + 1; id < lastNew; ++id) {
        if (f.engine.exists(id)) {
            EXPECT_NE(f.engine.documentOf(id), host::NoNode) << "node " << id << " left free";
        }
    }
    EXPECT_TRUE(f.engine.feedback().consoleLines.empty()) << f.engine.feedback().consoleLines.front();

    const std::string after = f.save();
    ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
    EXPECT_EQ(f.save(), before);
    ASSERT_TRUE(f.engine.redo(f.doc.id())) << f.engine.lastError();
    EXPECT_EQ(f.save(), after);
}

struct SpanCase {
    const char* bone;
    Vector lo, hi; // the piece's world bounds: every point lies inside, and it reaches each side
};

void PrintTo(const SpanCase& c, std::ostream* os) {
    *os << c.bone;
}

class PieceSpan : public CharacterColliders, public testing::WithParamInterface<SpanCase> {};

TEST_P(PieceSpan, LiesBetweenTheBonesPlanes) {
    const SpanCase& c = GetParam();
    buildAll();
    const host::Object bone = f.joint(c.bone);
    const Box b = bounds(worldPoints(bone, pieceOf(bone)));
    // Inside within rounding, and reaching each side: a piece that shrank fails as well.
    constexpr double tolerance = 1e-6, reach = 1e-3;
    for (const auto& [low, high, lo, hi, axis] :
         {std::tuple{b.lo.x, b.hi.x, c.lo.x, c.hi.x, 'x'}, std::tuple{b.lo.y, b.hi.y, c.lo.y, c.hi.y, 'y'},
          std::tuple{b.lo.z, b.hi.z, c.lo.z, c.hi.z, 'z'}}) {
        EXPECT_GE(low, lo - tolerance) << axis;
        EXPECT_LE(high, hi + tolerance) << axis;
        EXPECT_LE(low, lo + reach) << axis;
        EXPECT_GE(high, hi - reach) << axis;
    }
}

constexpr double torsoRing(int k) {
    return 92 + 68.0 * k / 27;
}
constexpr double legRing(int k) {
    return 97.0 * k / 39;
}

// Bounds worked out from the fixture's layout: each piece starts 5% along its bone and ends 5%
// before the next joint, unless a landmark says otherwise; where a plane lies beyond the bone's
// weighted points, the last ring of the tube inside them bounds the piece instead (torso rings
// every 68/27 from y = 92, arm rings every 1.5 from |x| = 5, leg rings every 97/39 from y = 0).
INSTANTIATE_TEST_SUITE_P(
    Bones, PieceSpan,
    testing::Values(
        SpanCase{"Spine1", {-12, torsoRing(8), -12}, {12, 119.5, 12}},
        // The root starts at the middle of the hips and spans them.
        SpanCase{"Pelvis", {-12, 95, -12}, {12, 109.5, 12}},
        // The head has no end plane: the torso's top ends it.
        SpanCase{"Head", {-12, torsoRing(26), -12}, {12, 160, 12}},
        SpanCase{"UpperArm_L", {16, 136, -4}, {33.5, 144, 4}},
        // The forearm's end tilts toward the hand's first finger: 0.14 per unit of z.
        SpanCase{"Forearm_R", {-54.5, 136, -4}, {-36, 144, 4}},
        // The hand stops where its fingers start.
        SpanCase{"Hand_L", {56, 136, -4}, {62, 144, 4}},
        SpanCase{"Hand_R", {-62, 136, -4}, {-56, 144, 4}},
        // The hip keeps its own side of the body, the toe what lies beyond it.
        SpanCase{"Hip_L", {5, legRing(23), -5}, {15, 93, 5}},
        SpanCase{"Knee_R", {-15, legRing(7), -5}, {-5, 53, 5}},
        SpanCase{"Toe_L", {5, 0, -5}, {15, legRing(2), 5}},
        SpanCase{"Spine2", {-12, torsoRing(12), -12}, {12, 129.5, 12}},
        // The chest loses what lies beyond the first arm bones, on planes through them tilted
        // toward the second ones (x = ±(5 + 2/3 (y − 140)) at its lowest ring).
        SpanCase{"Chest", {-5 + (torsoRing(16) - 140) * 2 / 3, torsoRing(16), -12},
                 {5 - (torsoRing(16) - 140) * 2 / 3, 144.25, 12}},
        // The neck keeps what lies between the first arm bones.
        SpanCase{"Neck", {-5, torsoRing(22), -12}, {5, 154.5, 12}},
        // The shoulder starts on the bisector of the chest-to-shoulder and shoulder directions.
        SpanCase{"Shoulder_L", {5, 136, -4}, {14, 144, 4}}));

TEST_F(CharacterColliders, TheRootPieceSpansTheHips) {
    buildAll();
    const host::Object pelvis = f.joint("Pelvis");
    const Box b = bounds(worldPoints(pelvis, pieceOf(pelvis)));
    EXPECT_NEAR(b.lo.y, 95, 1e-6);
    EXPECT_LT(b.lo.x, f.pos("Hip_R").x);
    EXPECT_GT(b.hi.x, f.pos("Hip_L").x);
}

TEST_F(CharacterColliders, ExtraModesListThePieceInBothLists) {
    createCollider(commandContext(), f.generator, {}, f.joint("Knee_L"), colliderChoiceFor(f.generator, CMD_CONNECT_SELECTED));
    const host::PolygonObject piece = pieceOf(f.joint("Knee_L"));
    ASSERT_TRUE(piece.alive());
    EXPECT_GE(f.list(SETTINGS_CREATED_OBJECTS).indexOf(piece.id()), 0);
    EXPECT_GE(f.list(ADDITIONAL_InEx_CREATED_OBJECTS).indexOf(piece.id()), 0);
}

/// A flat grid in the z = 0 plane, one point per unit from (x0, y0) to (x1, y1), every point
/// weighted fully to the joint.
host::PolygonObject weightedGrid(CharacterFixture& f, int x0, int x1, int y0, int y1, const host::Object& joint,
                                 host::WeightTag& weights) {
    std::vector<Vector> points;
    std::vector<host::Polygon> polygons;
    const int columns = x1 - x0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) points.push_back({static_cast<double>(x), static_cast<double>(y), 0});
    for (int r = 0; r + 1 <= y1 - y0; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            const int32_t a = r * columns + c;
            polygons.push_back({a, a + 1, a + 1 + columns, a + columns});
        }
    host::PolygonObject grid = f.addMesh("Grid", points, polygons);
    weights = host::WeightTag(f.addTag(grid, host::tagtype::Weight));
    const int32_t index = weights.addJoint(joint);
    for (int32_t i = 0; i < static_cast<int32_t>(points.size()); ++i) weights.setWeight(index, i, 1.0);
    return grid;
}

// A bone whose parent joint has another joint child loses what lies beyond 45 % of the way to
// that sibling.
TEST(SliceMesh, ASiblingCutsThePieceAtFortyFivePercentOfTheWayToIt) {
    CharacterFixture f;
    const host::Object root = f.add(host::type::Joint, "Root");
    const host::Object bone = f.add(host::type::Joint, "A", root);
    bone.setGlobalMatrix({{0, 10, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    f.add(host::type::Joint, "AEnd", bone).setGlobalMatrix({{0, 30, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    f.add(host::type::Joint, "Sibling", root).setGlobalMatrix({{8, 10, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    host::WeightTag weights;
    const host::PolygonObject grid = weightedGrid(f, -6, 6, 10, 30, bone, weights);
    ASSERT_TRUE(sliceMesh(commandContext(), f.generator, grid, bone, weights, false));
    const host::PolygonObject piece(bone.lastChild());
    ASSERT_EQ(piece.name(), "A_Grid_collider");
    const Box b = bounds(worldPoints(bone, piece));
    // From 5 % along the bone to its end, and from the grid's edge to x = 0.45 · 8.
    EXPECT_NEAR(b.lo.x, -6, 1e-6);
    EXPECT_NEAR(b.hi.x, 3.6, 1e-6);
    EXPECT_NEAR(b.lo.y, 11, 1e-6);
    EXPECT_NEAR(b.hi.y, 30, 1e-6);
}

// The first leg bone keeps its own side of the middle of the hips, also where its weights reach
// across the body (here the torso's lowest band). The other hip is moved out of the hips' joint
// so that no sibling cut stands in for the landmark.
TEST(SliceMesh, TheFirstLegBoneKeepsItsSideOfTheHips) {
    CharacterFixture f;
    const host::Object hipR = f.joint("Hip_R");
    const host::Matrix hipRPlace = hipR.globalMatrix();
    hipR.remove();
    f.doc.insertLast(hipR);
    hipR.setGlobalMatrix(hipRPlace);
    const int32_t hip = f.weights.jointIndex(f.joint("Hip_L")), pelvis = f.weights.jointIndex(f.joint("Pelvis"));
    const auto points = f.body.points();
    for (int32_t i = 0; i < static_cast<int32_t>(points.size()); ++i) {
        const Vector& p = points[static_cast<size_t>(i)];
        if (p.y < 95 && std::abs(std::hypot(p.x, p.z) - 12) < 1e-9) {
            f.weights.setWeight(pelvis, i, 0.0);
            f.weights.setWeight(hip, i, 1.0);
        }
    }
    ASSERT_TRUE(sliceMesh(commandContext(), f.generator, f.body, f.joint("Hip_L"), f.weights, false));
    const Box b = bounds(worldPoints(f.joint("Hip_L"), pieceOf(f.joint("Hip_L"))));
    EXPECT_NEAR(b.lo.x, 0, 1e-6);
}

// The first arm bones keep what lies above the chest joint. Here the left shoulder sits low and
// its weights reach down the torso's side, so that only that cut ends its piece below.
TEST(SliceMesh, TheFirstArmBoneKeepsWhatLiesAboveTheChest) {
    CharacterFixture f;
    const host::Object shoulder = f.joint("Shoulder_L");
    std::vector<std::pair<host::Object, host::Matrix>> keep;
    for (const char* below : {"UpperArm_L", "Forearm_L", "Hand_L"}) keep.emplace_back(f.joint(below), f.joint(below).globalMatrix());
    shoulder.setGlobalMatrix({{5, 128, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    for (const auto& [o, at] : keep) o.setGlobalMatrix(at);
    const int32_t own = f.weights.addJoint(shoulder);
    const auto points = f.body.points();
    for (int32_t i = 0; i < static_cast<int32_t>(points.size()); ++i) {
        const Vector& p = points[static_cast<size_t>(i)];
        if (p.y > 118 && p.y < 138 && p.x > 6 && std::abs(std::hypot(p.x, p.z) - 12) < 1e-9) {
            for (int32_t j = 0; j < f.weights.jointCount(); ++j) f.weights.setWeight(j, i, 0.0);
            f.weights.setWeight(own, i, 1.0);
        }
    }
    ASSERT_TRUE(sliceMesh(commandContext(), f.generator, f.body, shoulder, f.weights, false));
    const Box b = bounds(worldPoints(shoulder, pieceOf(shoulder)));
    EXPECT_NEAR(b.lo.y, 130, 1e-6);
}

TEST(SliceMesh, WithoutABoneNothingHappens) {
    CharacterFixture f;
    const std::string before = f.save();
    EXPECT_FALSE(sliceMesh(commandContext(), f.generator, f.body, {}, f.weights, false));
    EXPECT_EQ(f.save(), before);
}

TEST(SliceMesh, AnEndBoneWithoutChildrenMakesNoPiece) {
    CharacterFixture f;
    for (const char* finger : {"Finger1_L", "Finger2_L"}) {
        f.joint(finger).remove();
        f.joint(finger).free();
    }
    f.loadContext();
    EXPECT_FALSE(sliceMesh(commandContext(), f.generator, f.body, f.joint("Hand_L"), f.weights, false));
    EXPECT_FALSE(pieceOf(f.joint("Hand_L")).alive());
}

TEST(SliceMesh, ABoneWithoutWeightedPolygonsMakesNoPieceAndLeavesNothing) {
    CharacterFixture f;
    const host::Object stray = f.add(host::type::Joint, "Stray", f.joint("Chest"));
    stray.setGlobalMatrix({{0, 300, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    const host::NodeId firstNew = f.engine.reserveFreshId();
    EXPECT_FALSE(sliceMesh(commandContext(), f.generator, f.body, stray, f.weights, false));
    const host::NodeId lastNew = f.engine.reserveFreshId();
    for (host::NodeId id = firstNew + 1; id < lastNew; ++id) EXPECT_FALSE(f.engine.exists(id)) << id;
    EXPECT_EQ(stray.firstChild().alive(), false);
}

TEST(SliceMesh, CutsTheDeformedMesh) {
    CharacterFixture f;
    // The deformed character stands 1000 units higher; its pieces follow it, not the rest pose.
    std::vector<Vector> lifted(f.body.points().begin(), f.body.points().end());
    for (Vector& p : lifted) p.y += 1000;
    ASSERT_TRUE(f.engine.geometry().setDeformedPoints(f.body.id(), lifted));
    for (const host::Object& j : {f.joint("Pelvis")}) j.setGlobalMatrix({{0, 1100, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    ASSERT_TRUE(sliceMesh(commandContext(), f.generator, f.body, f.joint("Spine1"), f.weights, false));
    const host::Object bone = f.joint("Spine1");
    const Box b = bounds(worldPoints(bone, pieceOf(bone)));
    EXPECT_GE(b.lo.y, 1110.5 - 1e-6);
    EXPECT_NEAR(b.hi.y, 1119.5, 1e-6);
}

TEST(PrepareMesh, AWeightOfExactlyTheThresholdSelectsNothing) {
    CharacterFixture f;
    // One triangle weighted to a new joint: 0.04 at one corner keeps it out, above it lets it in.
    const host::PolygonObject mesh = f.addMesh("Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 2}});
    const host::WeightTag tag(f.addTag(mesh, host::tagtype::Weight));
    const host::Object j = f.add(host::type::Joint, "J");
    const int32_t index = tag.addJoint(j);
    for (int32_t p : {0, 1}) tag.setWeight(index, p, 1.0);
    tag.setWeight(index, 2, 0.04);
    auto [ok, piece] = prepareMesh(mesh, tag, {j}, true);
    ASSERT_TRUE(ok);
    EXPECT_EQ(host::PolygonObject(piece).polygonCount(), 0);
    piece.free();
    tag.setWeight(index, 2, 0.0401);
    std::tie(ok, piece) = prepareMesh(mesh, tag, {j}, true);
    ASSERT_TRUE(ok);
    EXPECT_EQ(host::PolygonObject(piece).polygonCount(), 1);
    piece.free();
    // Not a polygon object: no piece.
    EXPECT_FALSE(prepareMesh(j, tag, {j}, true).first);
}

TEST(KeepNearestPart, SelectsThePointsOfEveryOtherPart) {
    SceneFixture f;
    // Two separate triangles; the bone stands over the second.
    const host::PolygonObject piece =
        f.addMesh("Piece", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 0, 0}, {11, 0, 0}, {10, 1, 0}}, {{0, 1, 2, 2}, {3, 4, 5, 5}});
    const host::Object bone = f.add(host::type::Joint, "Bone");
    bone.setGlobalMatrix({{10.2, 0.2, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    keepNearestPart(bone, piece, f.doc);
    EXPECT_EQ(piece.pointSelection().indices(), (std::vector<int32_t>{0, 1, 2}));
}

} // namespace
} // namespace flumpet::test
