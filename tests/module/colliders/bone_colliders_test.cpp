/*
 * Tests the collider builders on the humanoid from CharacterFixture. Generator switches and the
 * command choose between a sliced body piece and a box collider, and whether the made objects also
 * go in the extra-objects list. Box colliders are a "_SubD" child of the bone holding a "_Cube".
 * Their size, placement and aim follow the bone, its successor or its children, and a clamp
 * constraint ties them to the mesh weighted to the bone. Their widths are fitted by rays to that
 * mesh, or to listed and selected meshes. Further tests cover aimMatrix, and the dynamics body
 * tags whose follow strengths come from the generator or from its selected-bones override list.
 */
#include "colliders/aim_matrix.h"
#include "commands/module_context.h"
#include "commands/collider_choice.h"
#include "colliders/body_setup.h"
#include "colliders/box_fitting.h"
#include "colliders/create_collider.h"
#include "colliders/cube_collider.h"
#include "joints/skeleton_chain.h"
#include "module/character_fixture.h"
#include "module/joints/joint_rig.h"

namespace flumpet::test {
namespace {

using host::DescID;
using host::Vector;

/// A bone's box collider: its "_SubD" child and the "_Cube" inside it.
struct BoxCollider {
    // subd is the bone's child named after it with "_SubD"; cube is that child's first child.
    host::Object subd, cube;
    bool made() const { return subd.alive() && cube.alive(); }
    Vector size() const { return cube.data().getVector(host::primitive::CubeSize); }
};

// Only direct children of the bone are searched. With no match a default pair comes back, which
// the tests read as not made.
BoxCollider boxOf(const host::Object& bone) {
    for (host::Object c = bone.firstChild(); c.alive(); c = c.next())
        if (c.name() == bone.name() + "_SubD") return {c, c.firstChild()};
    return {};
}

/// Twice the distance from a 12-sided tube's axis to its wall: between its faces (radius·cos 15°)
/// and its corners (radius), where the scattered rays meet it.
testing::AssertionResult fitsTube(double size, double radius) {
    // For radius 4 the range is 2·4·cos 15° − 0.001 ≈ 7.726 up to 8.001. The 0.001 leeway absorbs
    // rounding at either end.
    const double lo = 2 * radius * std::cos(std::numbers::pi / 12) - 1e-3, hi = 2 * radius + 1e-3;
    if (size >= lo && size <= hi) return testing::AssertionSuccess();
    return testing::AssertionFailure() << size << " is not within [" << lo << ", " << hi << "]";
}

// A sliced piece shows as a child named after the bone with "_Body_collider".
bool hasPiece(const host::Object& bone) {
    for (host::Object c = bone.firstChild(); c.alive(); c = c.next())
        if (c.name() == bone.name() + "_Body_collider") return true;
    return false;
}

struct SwitchCase {
    const char* what;
    // 0 leaves every switch at its default, which is the plain slicing case.
    int32_t switchParam; // set to 1; 0 for none
    int32_t mode;
    bool box;   // a box is made (else a piece)
    bool extra; // the made objects are also in the extra-objects list
};

// Lets the test framework name each parameter by its description in failure output.
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.what;
}

class SlicingSwitches : public testing::TestWithParam<SwitchCase> {};

TEST_P(SlicingSwitches, ChooseBetweenPieceAndBoxAndTheLists) {
    CharacterFixture f;
    const SwitchCase& c = GetParam();
    if (c.switchParam != 0) f.generator.setParameter(DescID(c.switchParam), true);
    const host::Object bone = f.joint("Forearm_L");
    // The choice the generator's switches give for this command decides between a slice and a box.
    createCollider(commandContext(), f.generator, {}, bone, colliderChoiceFor(f.generator, c.mode));

    EXPECT_EQ(hasPiece(bone), !c.box);
    const BoxCollider box = boxOf(bone);
    ASSERT_EQ(box.made(), c.box);
    if (!c.box) return;
    EXPECT_EQ(box.cube.name(), "Forearm_L_Cube");
    for (const host::Object& o : {box.subd, box.cube}) {
        // Both made objects are always recorded as created; only some commands also put them in
        // the extra-objects list.
        EXPECT_GE(f.list(SETTINGS_CREATED_OBJECTS).indexOf(o.id()), 0) << o.name();
        EXPECT_EQ(f.list(ADDITIONAL_InEx_CREATED_OBJECTS).indexOf(o.id()) >= 0, c.extra) << o.name();
    }
    // Fitted to the arm: the rays meet the tube of radius 4 around the bone.
    EXPECT_TRUE(fitsTube(box.size().x, 4));
    EXPECT_TRUE(fitsTube(box.size().z, 4));
    // Forearm_L at x = 35 to Hand_L at x = 55 gives a box 20 long.
    EXPECT_FLOAT_EQ(box.size().y, 20.0F);
}

// The switch for 1115 turns create and the collider command to boxes but not connect-selected. The
// switch for 1117 turns the chain builder and connect-selected to boxes but not create. The
// extra-objects list is filled only by the chain builder and connect-selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlicingSwitches,
    testing::Values(SwitchCase{"create slices by default", 0, CMD_CREATE, false, false},
                    SwitchCase{"1115 makes create build a box", CUBES_COLLIDERS, CMD_CREATE, true, false},
                    SwitchCase{"1115 makes the collider command build a box", CUBES_COLLIDERS, CMD_GENERATE_COLLIDERS, true, false},
                    SwitchCase{"1117 leaves create slicing", CUBES_COLLIDERS2, CMD_CREATE, false, false},
                    SwitchCase{"1117 makes the chain builder build a box", CUBES_COLLIDERS2, CMD_GENERATE_SELECTED, true, true},
                    SwitchCase{"1117 makes connect-selected build a box", CUBES_COLLIDERS2, CMD_CONNECT_SELECTED, true, true},
                    SwitchCase{"1115 leaves connect-selected slicing", CUBES_COLLIDERS, CMD_CONNECT_SELECTED, false, true}));

TEST(BoxCollider, SpansTheBoneInsideItsSubdivisionSurface) {
    CharacterFixture f;
    const host::Object bone = f.joint("UpperArm_L");
    const std::string before = f.save();
    // The build runs in one undo group so that a single undo removes all of it.
    f.inUndoGroup([&] { createCubeCollider(commandContext(), f.generator, bone, false); });
    const BoxCollider box = boxOf(bone);
    ASSERT_TRUE(box.made());
    // UpperArm_L at x = 15 to Forearm_L at x = 35 is 20 long, and 4 is a fifth of 20.
    EXPECT_EQ(box.size(), (Vector{4, 20, 4}));
    // Half the length along the local Y axis puts the cube's centre halfway along the bone.
    EXPECT_EQ(box.cube.localMatrix().off, (Vector{0, 10, 0}));
    EXPECT_EQ(box.cube.data().getInt(host::param::RenderVisibility), 1);
    EXPECT_TRUE(box.cube.tag(host::tagtype::Phong).alive());
    const host::Container subd = box.subd.data();
    EXPECT_EQ(subd.getInt(host::param::UseDisplayColour), 2);
    EXPECT_EQ(subd.getInt(host::subdivision::EditorLevel), 2);
    EXPECT_EQ(subd.getInt(host::subdivision::RenderLevel), 2);
    // Aimed along the bone: Y toward the forearm, in world space.
    const host::Matrix m = box.subd.globalMatrix();
    EXPECT_TRUE(near(m.off, f.pos("UpperArm_L"), 1e-9));
    // The arm points along +x, so the aimed Y axis is (1, 0, 0).
    EXPECT_TRUE(near(m.v2, {1, 0, 0}, 1e-9));
    // Halfway between x = 15 and x = 35 at the arm's height of 140.
    EXPECT_TRUE(near(box.cube.globalPosition(), {25, 140, 0}, 1e-6));
    // The clamp constraint follows the body mesh.
    const host::Tag clamp = box.cube.tag(host::tagtype::Constraint);
    ASSERT_TRUE(clamp.alive());
    EXPECT_EQ(clamp.name(), "Clamp-Const for Cube Sizes");
    const host::Container c = clamp.data();
    // The clamp targets the Body mesh, the one weighted to this bone.
    EXPECT_EQ(c.getLinkId(host::constraint::Target), f.body.id());
    EXPECT_EQ(c.getContainer(host::constraint::ClampSettings).getInt(host::constraint::ClampMode), 4);
    EXPECT_EQ(c.getInt(host::constraint::ClampTo), 5);
    EXPECT_EQ(c.getFloat(host::constraint::ClampTolerance), 0.00001);

    ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
    // Undo must bring back exactly the saved text from before the build.
    EXPECT_EQ(f.save(), before);
}

TEST(BoxCollider, ASuccessorAtTheBonesOwnPlaceGivesAnEmptyBox) {
    CharacterFixture f;
    // A free joint whose successor (the chain builder's override) stands where it does.
    const host::Object bone = f.add(host::type::Joint, "Lone");
    const host::Object twin = f.addNull("Twin");
    bone.setGlobalMatrix({{3, 4, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    twin.setGlobalMatrix({{3, 4, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    // The override is set and cleared around this one call only.
    setSuccessorOverride(twin);
    const host::Object cube = createCubeCollider(commandContext(), f.generator, bone, true);
    clearSuccessorOverride();
    ASSERT_TRUE(cube.alive());
    // A zero-length bone gives a zero-sized box at the origin, and aiming at the same point leaves
    // all three axes zero.
    EXPECT_EQ(cube.data().getVector(host::primitive::CubeSize), (Vector{0, 0, 0}));
    EXPECT_EQ(cube.localMatrix().off, (Vector{0, 0, 0}));
    const host::Matrix m = boxOf(bone).subd.globalMatrix();
    EXPECT_EQ(m.off, (Vector{3, 4, 5}));
    for (const Vector& axis : {m.v1, m.v2, m.v3}) EXPECT_EQ(axis, (Vector{}));
}

TEST(BoxCollider, TheRootBoxIsCentredOnTheRootAndReachesItsEndBothWays) {
    CharacterFixture f;
    const host::Object cube = createCubeCollider(commandContext(), f.generator, f.joint("Pelvis"), false);
    // The joint's own centre is its origin; the end is Spine1, 10 above.
    EXPECT_EQ(cube.localMatrix().off, (Vector{}));
    // Spine1 is 10 above, so the box reaches 10 both ways for a length of 20, and its width of 2
    // is a fifth of the bone's 10.
    EXPECT_EQ(cube.data().getVector(host::primitive::CubeSize), (Vector{2, 20, 2}));
}

TEST(BoxCollider, AnEndBoneWithThreeChildrenReachesTheirAverage) {
    CharacterFixture f;
    const host::Object hand = f.joint("Hand_L");
    const host::Object thumb = f.add(host::type::Joint, "Thumb_L", hand);
    thumb.setGlobalMatrix({{58, 143, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    const host::Object cube = createCubeCollider(commandContext(), f.generator, hand, false);
    // Children at (62, 140, ±2) and (58, 143, 0): average (60.667, 141, 0).
    const Vector a{182.0 / 3, 141, 0}, p = f.pos("Hand_L");
    // The box is centred between the hand and its children's average.
    EXPECT_TRUE(near(cube.globalPosition(), (p + a) * 0.5, 1e-9));
    const float first = static_cast<float>(host::distanceSingle(p, f.pos("Finger1_L")));
    const Vector size = cube.data().getVector(host::primitive::CubeSize);
    EXPECT_FLOAT_EQ(size.y, static_cast<float>(host::distanceSingle(p, a)));
    // The widths come from the first child, Finger1_L, not from the average: a fifth of √53 ≈
    // 7.28.
    EXPECT_FLOAT_EQ(size.x, first / 5);
    EXPECT_FLOAT_EQ(size.z, first / 5);
    EXPECT_TRUE(near(boxOf(hand).subd.globalMatrix().v2, host::normalise(a - p), 1e-9));
}

// A hand without children has nothing to reach for: its box spans the bone like any other, with
// finite matrices.
TEST(BoxCollider, AnEndBoneWithoutChildrenSpansItsOwnBone) {
    CharacterFixture f;
    const host::Object hand = f.joint("Hand_L");
    for (const char* finger : {"Finger1_L", "Finger2_L"}) {
        // Both fingers are removed from the scene and freed, which leaves the hand with no
        // children.
        f.joint(finger).remove();
        f.joint(finger).free();
    }
    const host::Object cube = createCubeCollider(commandContext(), f.generator, hand, false);
    ASSERT_TRUE(cube.alive());
    // boneEndPoint gives the end that the box must span in place of a child.
    const Vector p = f.pos("Hand_L"), e = boneEndPoint(commandContext().slots, f.generator, hand);
    const float length = static_cast<float>(host::distanceSingle(p, e));
    EXPECT_EQ(cube.data().getVector(host::primitive::CubeSize),
              (Vector{static_cast<double>(length / 5), static_cast<double>(length), static_cast<double>(length / 5)}));
    for (const host::Matrix& m : {cube.globalMatrix(), boxOf(hand).subd.globalMatrix()})
        for (const Vector& v : {m.off, m.v1, m.v2, m.v3}) EXPECT_TRUE(host::isFinite(v));
    EXPECT_TRUE(near(cube.globalPosition(), p + (e - p) * 0.5, 1e-6));
}

// A mesh whose weight tag lists the bone without weighting a point is no mesh of the bone: the
// box is not ray-fitted to it, but the clamp constraint (which looks at joints only) follows it
// and the simple solver sizes the box by it.
TEST(BoxCollider, AWeightTagListingTheBoneWithoutWeightsIsNotFittedTo) {
    CharacterFixture f;
    // The switch makes create build a box instead of a slice.
    f.generator.setParameter(DescID(CUBES_COLLIDERS), true);
    const host::Object stray = f.add(host::type::Joint, "Stray", f.joint("Chest"));
    // A child 10 along local Z gives the stray bone a length of 10.
    f.add(host::type::Joint, "StrayEnd", stray).setLocalPosition({0, 0, 10});
    const host::PolygonObject patch = f.addMesh("Patch", {{1000, 120, 0}, {1000, 140, 0}, {1000, 140, 10}, {1000, 120, 10}},
                                                {{0, 1, 2, 3}});
    // The tag lists the stray joint but gives it no weight on any point.
    host::WeightTag(f.addTag(patch, host::tagtype::Weight)).addJoint(stray);
    // Reloading the context collects the new weight tag alongside the body's.
    f.loadContext();
    createCollider(commandContext(), f.generator, {}, stray, colliderChoiceFor(f.generator, CMD_CREATE));
    const BoxCollider box = boxOf(stray);
    ASSERT_TRUE(box.made());
    const host::Tag clamp = box.cube.tag(host::tagtype::Constraint);
    ASSERT_TRUE(clamp.alive());
    EXPECT_EQ(clamp.data().getLinkId(host::constraint::Target), patch.id());
    // Three times the box's distance to the patch, 1000 away; rays would have left it 2 wide.
    EXPECT_NEAR(box.size().x, 3000, 1);
    EXPECT_EQ(box.size().x, box.size().z);
}

// Of weighted meshes at the same distance from the box, the first collected is clamped to.
TEST(BoxCollider, TheFirstOfEquallyNearMeshesIsClampedTo) {
    // Both collection orders are run, so a result that only matched one fixed order would fail.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        CharacterFixture f;
        const host::Object knee = f.joint("Knee_L");
        std::vector<host::NodeId> tags;
        std::vector<host::NodeId> meshes;
        for (const char* name : {"PadA", "PadB"}) {
            const host::PolygonObject pad =
                f.addMesh(name, {{20, 30, -5}, {20, 50, -5}, {20, 50, 5}, {20, 30, 5}}, {{0, 1, 2, 3}});
            host::WeightTag weights(f.addTag(pad, host::tagtype::Weight));
            // Weighting point 0 to the knee makes each pad a weighted mesh of that bone.
            weights.setWeight(weights.addJoint(knee), 0, 1.0);
            tags.push_back(weights.id());
            meshes.push_back(pad.id());
        }
        if (reversed) {
            std::swap(tags[0], tags[1]);
            std::swap(meshes[0], meshes[1]);
        }
        // Setting the collected tags directly fixes their order, so meshes[0] always belongs to
        // the first collected tag.
        commandContext().weightTags = tags;
        const host::Object cube = createCubeCollider(commandContext(), f.generator, knee, false);
        const host::Tag clamp = cube.tag(host::tagtype::Constraint);
        ASSERT_TRUE(clamp.alive());
        EXPECT_EQ(clamp.data().getLinkId(host::constraint::Target), meshes[0]);
    }
}

TEST(BoxCollider, WithoutAWeightedMeshTheBoxKeepsItsSizeAndHasNoConstraint) {
    CharacterFixture f;
    f.generator.setParameter(DescID(CUBES_COLLIDERS), true);
    const host::Object stray = f.add(host::type::Joint, "Stray", f.joint("Chest"));
    const host::Object child = f.add(host::type::Joint, "StrayEnd", stray);
    child.setLocalPosition({0, 0, 10});
    createCollider(commandContext(), f.generator, {}, stray, colliderChoiceFor(f.generator, CMD_CREATE));
    const BoxCollider box = boxOf(stray);
    ASSERT_TRUE(box.made());
    EXPECT_FALSE(box.cube.tag(host::tagtype::Constraint).alive());
    // No mesh weights the stray bone, so the box keeps its length of 10 and a fifth of it, 2, as
    // width.
    EXPECT_EQ(box.size(), (Vector{2, 10, 2}));
}

TEST(BoxCollider, AWeightTagDeletedSinceItWasCollectedIsSkipped) {
    CharacterFixture f;
    // The body goes after its weight tag was collected, so the context still holds a tag that no
    // longer exists.
    f.body.remove();
    f.body.free();
    const host::Object bone = f.joint("Knee_L");
    createCollider(commandContext(), f.generator, {}, bone, colliderChoiceFor(f.generator, CMD_CREATE));
    const BoxCollider box = boxOf(bone);
    ASSERT_TRUE(box.made());
    EXPECT_FALSE(box.cube.tag(host::tagtype::Constraint).alive());
}

TEST(BoxCollider, ListedMeshesAreFittedToEvenWithoutWeights) {
    CharacterFixture f;
    // The weight tag is freed and the context reloaded, so no weighted mesh is left to fit to.
    f.weights.remove();
    f.weights.free();
    f.loadContext();
    // Listing the body as the character mesh is enough to fit to it.
    f.addToList(SETTINGS_RETARGET_CHARACTER_MESH, f.body);
    const host::Object bone = f.joint("Knee_L");
    createCollider(commandContext(), f.generator, {}, bone, colliderChoiceFor(f.generator, CMD_CREATE));
    const BoxCollider box = boxOf(bone);
    ASSERT_TRUE(box.made());
    // The leg tube has radius 5, so each width must fall between about 9.658 and 10.001.
    EXPECT_TRUE(fitsTube(box.size().x, 5));
    EXPECT_TRUE(fitsTube(box.size().z, 5));
}

TEST(BoxCollider, AnAxisNoRayHitKeepsTheBoxsOwnSize) {
    // Fitted to a listed mesh far off, every ray misses: the box keeps its fifth of the bone's
    // length instead of growing to 200 units.
    CharacterFixture f;
    f.weights.remove();
    f.weights.free();
    f.loadContext();
    const host::Object faraway = f.addMesh("Faraway", {{1000, 0, 0}, {1001, 0, 0}, {1000, 1, 0}}, {{0, 1, 2, 2}});
    f.addToList(SETTINGS_RETARGET_CHARACTER_MESH, faraway);
    const host::Object bone = f.joint("Knee_L");
    createCollider(commandContext(), f.generator, {}, bone, colliderChoiceFor(f.generator, CMD_CREATE));
    const BoxCollider box = boxOf(bone);
    ASSERT_TRUE(box.made());
    // Knee_L to Ankle_L is 40 long, so each width must stay 8.
    EXPECT_NEAR(box.size().x, box.size().y / 5, 1e-3);
    EXPECT_NEAR(box.size().z, box.size().y / 5, 1e-3);
}

TEST(BoxCollider, ReFittingASelectedBoxUsesTheLastSelectedMeshAndIsUndone) {
    CharacterFixture f;
    const host::Object cube = createCubeCollider(commandContext(), f.generator, f.joint("Knee_R"), false);
    const host::Object other = f.addMesh("Other", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 2}});
    f.select({f.body, other});
    // The second selection leaves Body as the last selected mesh.
    f.select({other, f.body});
    const std::string before = f.save();
    // Passing the existing cube instead of a bone refits that box rather than building a new one.
    f.inUndoGroup([&] { createCollider(commandContext(), f.generator, cube, {}, colliderChoiceFor(f.generator, CMD_GENERATE_COLLIDERS)); });
    // The refit width matches the leg tube of radius 5, so the fit used Body, not the small Other
    // mesh.
    EXPECT_TRUE(fitsTube(cube.data().getVector(host::primitive::CubeSize).x, 5));
    ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
    EXPECT_EQ(f.save(), before);
}

TEST(AimMatrix, AimsYAndKeepsZNearTheUpVector) {
    // Aiming from (1,1,1) to (1,5,1) gives Y = (0,1,0). The up vector (0,0,2) makes Z = (0,0,1),
    // and X = (1,0,0) completes the frame.
    const host::Matrix m = aimMatrix({1, 1, 1}, {1, 5, 1}, {0, 0, 2});
    EXPECT_EQ(m.off, (Vector{1, 1, 1}));
    EXPECT_EQ(m.v2, (Vector{0, 1, 0}));
    EXPECT_EQ(m.v1, (Vector{1, 0, 0}));
    EXPECT_EQ(m.v3, (Vector{0, 0, 1}));
    // An aim parallel to the up vector leaves no direction for X and Z, so both come out as zero
    // vectors.
    const host::Matrix flat = aimMatrix({0, 0, 0}, {0, 0, 3}, {0, 0, 1});
    EXPECT_EQ(flat.v1, (Vector{}));
    EXPECT_EQ(flat.v3, (Vector{}));
}

struct BodyCase {
    const char* what;
    int timesListed; // how often the bone is in the override list
    bool chain;      // setupChainBody, else setupBoneBody
    // Expected follow strengths in percent, then the expected density and rotation mass.
    double position, rotation, density, rotationMass;
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.what;
}

class BodySetup : public testing::TestWithParam<BodyCase> {};

TEST_P(BodySetup, WritesTheTagAndTheFollowStrengths) {
    CharacterFixture f;
    const BodyCase& c = GetParam();
    // The generator-wide follow strengths are 0.3 and 0.4, and those for selected bones are 0.6
    // and 0.7.
    f.generator.setParameter(DescID(SETTINGS_CONTROL_FOLLOW_POSITION), 0.3);
    f.generator.setParameter(DescID(SETTINGS_CONTROL_FOLLOW_ROTATION), 0.4);
    f.generator.setParameter(DescID(SETTINGS_SELECTED_BONES_FOLLOW_POSITION), 0.6);
    f.generator.setParameter(DescID(SETTINGS_SELECTED_BONES_FOLLOW_ROTATION), 0.7);
    const host::Object bone = f.joint("Knee_L");
    // An unlisted case still lists Knee_R, so the override list is not empty but lacks this bone.
    if (c.timesListed == 0) f.addToList(SETTINGS_SELECTED_BONES_SELECTED_BONES, f.joint("Knee_R"));
    for (int i = 0; i < c.timesListed; ++i) f.addToList(SETTINGS_SELECTED_BONES_SELECTED_BONES, bone);
    f.loadContext();
    // The tag is allocated unattached; the setup must insert it on the bone.
    const host::Tag tag(&f.engine, f.engine.allocTag(host::tagtype::DynamicsBody));
    const std::string before = f.save();
    f.inUndoGroup([&] {
        if (c.chain)
            setupChainBody(commandContext(), f.generator, tag, BodyContact{0.7F, 0.6F}, bone);
        else
            setupBoneBody(commandContext(), f.generator, tag, BodySettings{1000.0F, 10.0F, {0.7F, 0.6F}}, bone);
    });
    ASSERT_EQ(tag.object(), bone);
    const host::Container d = tag.data();
    EXPECT_EQ(d.getInt(11006), 2);
    EXPECT_EQ(d.getInt(11033), 11);
    EXPECT_EQ(d.getInt(11011), 1);
    // A bone body takes its density and rotation mass from the BodySettings passed in, while a
    // chain body gets 300 and 30.
    EXPECT_EQ(d.getFloat(host::bodytag::Density), c.density);
    EXPECT_EQ(d.getFloat(host::bodytag::RotationMass), c.rotationMass);
    EXPECT_EQ(d.getFloat(host::bodytag::Friction), static_cast<double>(0.7F));
    EXPECT_EQ(d.getFloat(host::bodytag::Elasticity), static_cast<double>(0.6F));
    // Listed bones get the override strengths, listing twice counts as once, and an unlisted chain
    // member follows at 100.
    EXPECT_EQ(d.getFloat(host::bodytag::FollowPosition), c.position);
    EXPECT_EQ(d.getFloat(host::bodytag::FollowRotation), c.rotation);
    EXPECT_GE(f.list(SETTINGS_CREATED_OBJECTS).indexOf(tag.id()), 0);
    EXPECT_EQ(f.list(ADDITIONAL_InEx_CREATED_OBJECTS).indexOf(tag.id()) >= 0, c.chain);
    // The undo round trip is checked for the bone setup only.
    if (!c.chain) {
        ASSERT_TRUE(f.engine.undo(f.doc.id()));
        EXPECT_EQ(f.save(), before);
    }
}

// Repeats the conversion to percent in single precision, so the exact equality checks compare like
// with like.
double pct(double v) {
    return static_cast<double>(static_cast<float>(v) * 100.0F);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodySetup,
    testing::Values(BodyCase{"a bone outside the override list", 0, false, pct(0.3), pct(0.4), 1000, 10},
                    BodyCase{"a bone listed once", 1, false, pct(0.6), pct(0.7), 1000, 10},
                    BodyCase{"a bone listed twice", 2, false, pct(0.6), pct(0.7), 1000, 10},
                    BodyCase{"a chain member outside the list", 0, true, 100, 100, 300, 30},
                    BodyCase{"a listed chain member", 1, true, pct(0.6), pct(0.7), 300, 30}));

} // namespace
} // namespace flumpet::test
