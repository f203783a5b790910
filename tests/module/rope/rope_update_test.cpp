#include "commands/dispatch.h"
#include "rope/rope_update.h"
#include "rope/rope_values.h"
#include "rope_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace flumpet::test {
namespace {

using host::Vector;

/// A built straight rope of three pieces with the live switch on, so parameter changes reach it.
struct LiveRope : RopeFixture {
    explicit LiveRope(bool endsFixed = true) : RopeFixture(3, endsFixed) {
        EXPECT_TRUE(build());
        generator.setParameter(host::DescID(ADDITIONAL_SETTINGS_CONTROL_BOOL), true);
    }
    std::vector<host::Matrix> placements() const {
        std::vector<host::Matrix> out;
        for (const host::Object& o : allObjects(doc)) out.push_back(o.globalMatrix());
        return out;
    }
    double jointY(int32_t n) const { return named("Path_joint_" + std::to_string(n)).globalPosition().y; }
};

TEST(RopeUpdate, TheRadiusResizesJointsAndConesAndMovesNothing) {
    LiveRope f;
    const host::SplineCurve scale = f.curve({{0, 0.5}, {1, 3.0}}); // above 1 it is clamped to 1
    f.generator.setParameter(host::DescID(ROPE_RADIUS_SCALE), scale);
    const std::vector<host::Matrix> before = f.placements();
    ASSERT_TRUE(f.set(ROPE_RADIUS, 2.0));

    EXPECT_EQ(f.placements(), before);
    for (int32_t n = 0; n <= 3; ++n) {
        const double f0 = std::min(scale.valueAt(n / 3.0), 1.0), f1 = std::min(scale.valueAt((n + 1) / 3.0), 1.0);
        EXPECT_DOUBLE_EQ(f.radius(f.named("Path_joint_" + std::to_string(n)), host::primitive::SphereRadius), 2.0 * f0);
        if (n == 3) continue;
        const host::Object cone = f.named("Path_cone_" + std::to_string(n));
        EXPECT_DOUBLE_EQ(f.radius(cone, host::primitive::ConeTopRadius), 2.0 * f0);
        EXPECT_DOUBLE_EQ(f.radius(cone, host::primitive::ConeBottomRadius), 2.0 * f1);
        EXPECT_NEAR(f.radius(cone, host::primitive::ConeHeight), 100.0, 1e-9);
    }
    EXPECT_DOUBLE_EQ(f.radius(f.named("Path_joint_3"), host::primitive::SphereRadius), 2.0);
    // The controllers keep the size the build gave them.
    EXPECT_DOUBLE_EQ(f.radius(f.named("Generator_Controller_Path_End"), host::nullparam::Radius), 5.0);
}

TEST(RopeUpdate, TheDistributionMovesThePiecesAlongTheSplineAndTheControllersWithThem) {
    LiveRope f;
    ASSERT_TRUE(f.set(ROPE_AMOUNT_DISTRIBUTION, f.curve({{0, 0.1}, {1, 0.1}})));

    const double ys[] = {30, 130, 230, 300};
    for (int32_t n = 0; n <= 3; ++n) EXPECT_NEAR(f.jointY(n), ys[n], 1e-4) << n;
    const host::Object start = f.named("Generator_Controller_Path_Start");
    EXPECT_NEAR(start.globalPosition().y, 30, 1e-4);
    EXPECT_NEAR(start.globalMatrix().v2.y, 1.0, 1e-9); // aims up the rope
    EXPECT_NEAR(f.named("Generator_Controller_Path_End").globalPosition().y, 300, 1e-4);
    for (int32_t n = 0; n < 3; ++n) {
        const host::Object cone = f.named("Path_cone_" + std::to_string(n));
        EXPECT_NEAR(cone.globalPosition().y, (ys[n] + ys[n + 1]) / 2, 1e-4) << n;
        EXPECT_NEAR(f.radius(cone, host::primitive::ConeHeight), ys[n + 1] - ys[n], 1e-4) << n;
    }
    // Each connector sits just before its joint; the last one just past the last joint.
    EXPECT_NEAR(f.named("Path_Connector1").globalPosition().y, 130 - 0.01 * 100, 1e-4);
    EXPECT_NEAR(f.named("Path_Connector3").globalPosition().y, 300 + 0.01 * 70, 1e-4);
}

TEST(RopeUpdate, AnEditedSplineRedistributesTheRopeOnlyWhileTheSwitchIsOn) {
    LiveRope f(false);
    f.engine.geometry().setSpline(f.spline.id(), std::vector<Vector>{{0, 0, 0}, {0, 600, 0}}, {});
    f.generator.setParameter(host::DescID(ADDITIONAL_SETTINGS_CONTROL_BOOL), false);
    checkGeneratorDirty(f.generator);
    EXPECT_NEAR(f.jointY(1), 100, 1e-6);
    f.spline.setLocalPosition({0, 1, 0});
    f.generator.setParameter(host::DescID(ADDITIONAL_SETTINGS_CONTROL_BOOL), true);
    checkGeneratorDirty(f.generator);
    for (int32_t n = 0; n <= 3; ++n) EXPECT_NEAR(f.jointY(n), 1 + 200.0 * n, 1e-4) << n;
}

TEST(RopeUpdate, PiecesOfOtherBuildsNeitherMoveNorShiftTheRope) {
    LiveRope f(false);
    // A sphere and a connector that other work left in the list, ahead of the rope's own.
    const host::Object stray = f.add(host::type::Sphere, "Stray");
    const host::Object strayConnector = f.add(host::type::Connector, "Stray_Connector");
    host::InExcludeList extra;
    extra.insert(stray.id());
    extra.insert(strayConnector.id());
    const host::InExcludeList built = f.list(ADDITIONAL_InEx_CREATED_OBJECTS);
    for (host::NodeId id : built.ids()) extra.insert(id);
    f.generator.setParameter(host::DescID(ADDITIONAL_InEx_CREATED_OBJECTS), extra);

    ASSERT_TRUE(f.set(ROPE_AMOUNT_DISTRIBUTION, f.curve({{0, 0.1}, {1, 0.1}})));
    EXPECT_EQ(stray.globalMatrix(), host::Matrix{});
    EXPECT_EQ(strayConnector.globalMatrix(), host::Matrix{});
    EXPECT_NEAR(f.jointY(0), 30, 1e-4);
    EXPECT_NEAR(f.jointY(3), 300, 1e-4);
}

/// Every object's global matrix, by name.
std::map<std::string, host::Matrix> placementsByName(const RopeFixture& f) {
    std::map<std::string, host::Matrix> out;
    for (const host::Object& o : allObjects(f.doc)) out[o.name()] = o.globalMatrix();
    return out;
}

// Redistributing a rope whose pieces are clones of an instance leaves every joint, cone, clone
// (scaled by how far its piece was stretched), connector and controller where a fresh build
// with that distribution puts them.
TEST(RopeUpdate, ARedistributionGivesWhatAFreshBuildGives) {
    const std::initializer_list<host::SplineCurve::Knot> distribution{{0, 0.1}, {0.5, -0.1}, {1, 0.05}};
    const auto withBeads = [](RopeFixture& f) {
        const host::Object bead = f.add(host::type::Cube, "Bead");
        f.generator.setParameter(host::DescID(ROPE_PIECE_INSTANCE), host::Link{bead.id()});
    };
    std::map<std::string, host::Matrix> expected;
    {
        RopeFixture fresh(3, true);
        withBeads(fresh);
        fresh.setCurve(ROPE_AMOUNT_DISTRIBUTION, distribution);
        ASSERT_TRUE(fresh.build());
        ASSERT_TRUE(fresh.named("Bead_1").alive());
        expected = placementsByName(fresh);
    }
    RopeFixture live(3, true);
    withBeads(live);
    ASSERT_TRUE(live.build());
    live.generator.setParameter(host::DescID(ADDITIONAL_SETTINGS_CONTROL_BOOL), true);
    ASSERT_TRUE(live.set(ROPE_AMOUNT_DISTRIBUTION, live.curve(distribution)));

    const auto actual = placementsByName(live);
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [name, m] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(actual.count(name));
        const host::Matrix& a = actual.at(name);
        for (const auto& [x, y] : {std::pair{a.off, m.off}, std::pair{a.v1, m.v1}, std::pair{a.v2, m.v2}, std::pair{a.v3, m.v3}})
            EXPECT_LT(host::length(x - y), 1e-6) << host::length(x - y);
    }
}

TEST(RopeUpdate, TheJointCountAndThePieceRebuildTheRope) {
    LiveRope f;
    ASSERT_TRUE(f.set(ROPE_JOINTS_AMOUNT, int32_t{5}));
    EXPECT_EQ(f.ropeJoints().size(), 6U);
    ASSERT_TRUE(f.set(ROPE_PIECE_INSTANCE, host::Link{f.add(host::type::Cube, "Bead").id()}));
    EXPECT_TRUE(f.named("Bead_4").alive());
    EXPECT_EQ(f.ofType(host::type::Sphere).size(), 6U);
}

// A joints amount above the limit, changed live, builds nothing and keeps the old rope; a later
// radius change does not walk the refused count either. One line each time.
TEST(RopeUpdate, AJointCountAboveTheLimitKeepsTheRope) {
    LiveRope f;
    const std::string before = f.save();
    f.engine.feedback().consoleLines.clear();
    ASSERT_TRUE(f.set(ROPE_JOINTS_AMOUNT, int32_t{MaxRopeJoints + 1}));
    ASSERT_TRUE(f.set(ROPE_RADIUS, 2.0));
    const std::string refused = "Joints Amount 10001 is above the limit of 10000 pieces per spline segment";
    EXPECT_EQ(f.engine.feedback().consoleLines,
              (std::vector<std::string>{"Flumpet Error: " + refused + "; no rope was built.",
                                        "Flumpet Error: " + refused + "; the rope was not updated."}));
    f.generator.setParameter(host::DescID(ROPE_JOINTS_AMOUNT), int32_t{3});
    f.generator.setParameter(host::DescID(ROPE_RADIUS), 1.0);
    EXPECT_EQ(f.save(), before);
}

// A curve whose values give a radius or a place that is not finite leaves the rope as it was,
// and says so once; without a rope there is nothing to say.
TEST(RopeUpdate, ValuesThatAreNotFiniteLeaveTheRopeAsItWas) {
    for (const int32_t param : {ROPE_RADIUS_SCALE, ROPE_AMOUNT_DISTRIBUTION}) {
        LiveRope f;
        const auto sizes = [&] {
            std::vector<double> out;
            for (const host::Object& o : allObjects(f.doc))
                for (int32_t id : {host::primitive::SphereRadius, host::primitive::ConeTopRadius,
                                   host::primitive::ConeBottomRadius, host::primitive::ConeHeight})
                    out.push_back(o.data().getFloat(id, 0.0));
            return out;
        };
        const std::vector<host::Matrix> placed = f.placements();
        const std::vector<double> sized = sizes();
        f.engine.feedback().consoleLines.clear();
        ASSERT_TRUE(f.set(param, f.curve({{0, 1e308}, {1, -1e308}})));
        EXPECT_EQ(f.placements(), placed);
        EXPECT_EQ(sizes(), sized);
        ASSERT_EQ(f.engine.feedback().consoleLines.size(), 1U);
        EXPECT_NE(f.engine.feedback().consoleLines[0].find("is not finite; the rope was not updated."), std::string::npos)
            << f.engine.feedback().consoleLines[0];
    }
    RopeFixture bare(3, false);
    bare.generator.setParameter(host::DescID(ADDITIONAL_SETTINGS_CONTROL_BOOL), true);
    ASSERT_TRUE(bare.set(ROPE_RADIUS_SCALE, bare.curve({{0, 1e308}, {1, -1e308}})));
    EXPECT_TRUE(bare.engine.feedback().consoleLines.empty());
}

// --- Updates against fresh builds ---------------------------------------------------------------

/// A rope of five pieces along `points`, live, built.
struct BuiltRope : RopeFixture {
    BuiltRope(const std::vector<Vector>& points, bool endsFixed) : RopeFixture(points) {
        generator.setParameter(host::DescID(ROPE_JOINTS_AMOUNT), int32_t{5});
        generator.setParameter(host::DescID(ROPE_ENDS_FIXED), endsFixed);
        EXPECT_TRUE(build());
        generator.setParameter(host::DescID(ADDITIONAL_SETTINGS_CONTROL_BOOL), true);
    }
    /// Moves the spline's points as a drag does: one undo step, then the host evaluates.
    void drag(const std::vector<Vector>& points) {
        doc.startUndo();
        doc.addUndo(host::undo::Change, spline);
        engine.geometry().setSpline(spline.id(), points, {});
        doc.endUndo();
        engine.evaluate(doc.id());
    }
    /// Where every object stands and the sizes the update writes, by name.
    struct Place {
        host::Matrix matrix;
        std::vector<double> sizes;
    };
    std::map<std::string, Place> places() const {
        std::map<std::string, Place> out;
        for (const host::Object& o : allObjects(doc)) {
            Place& p = out[o.name()];
            p.matrix = o.globalMatrix();
            for (int32_t id : {host::primitive::SphereRadius, host::primitive::ConeTopRadius,
                               host::primitive::ConeBottomRadius, host::primitive::ConeHeight})
                p.sizes.push_back(o.data().getFloat(id, 0.0));
        }
        return out;
    }
};

/// The same objects in the same places. The update reaches the same points of the same spline
/// as the build through other products of matrices (the spline's inverse, parents' spaces), so
/// the two agree to rounding: a millionth of a unit on a rope some hundred units long is
/// thousands of times the rounding and far below anything that shows.
void expectSamePlaces(const std::map<std::string, BuiltRope::Place>& actual,
                      const std::map<std::string, BuiltRope::Place>& expected) {
    constexpr double Tolerance = 1e-6;
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [name, want] : expected) {
        const auto it = actual.find(name);
        ASSERT_NE(it, actual.end()) << name;
        const host::Matrix& got = it->second.matrix;
        for (const auto& [g, w, axis] : {std::tuple{got.off, want.matrix.off, "place"}, std::tuple{got.v1, want.matrix.v1, "X axis"},
                                         std::tuple{got.v2, want.matrix.v2, "Y axis"}, std::tuple{got.v3, want.matrix.v3, "Z axis"}})
            EXPECT_LT(host::length(g - w), Tolerance) << name << " " << axis;
        for (size_t i = 0; i < want.sizes.size(); ++i) EXPECT_NEAR(it->second.sizes[i], want.sizes[i], Tolerance) << name;
    }
}

const std::vector<Vector> Dragged{{0, 0, 0}, {60, 120, 0}, {50, 260, 30}};

class RopeFollowsItsSpline : public testing::TestWithParam<bool> {};

// Dragged, undone, redone: each time the rope stands where a fresh build along the spline as
// it then is puts it, the last connector's frame included.
TEST_P(RopeFollowsItsSpline, ThroughADragItsUndoAndItsRedo) {
    const bool endsFixed = GetParam();
    // Built first on its own: the module is loaded by one fixture at a time.
    const auto fresh = BuiltRope(Dragged, endsFixed).places();
    BuiltRope f(BentPath, endsFixed);
    const auto built = f.places();

    f.drag(Dragged);
    expectSamePlaces(f.places(), fresh);
    ASSERT_TRUE(f.engine.undo(f.doc.id()));
    expectSamePlaces(f.places(), built);
    ASSERT_TRUE(f.engine.redo(f.doc.id()));
    expectSamePlaces(f.places(), fresh);
}

INSTANTIATE_TEST_SUITE_P(Ends, RopeFollowsItsSpline, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Fixed" : "Free"; });

} // namespace
} // namespace flumpet::test
