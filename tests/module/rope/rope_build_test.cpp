/*
 * Tests buildRope and the rope commands on RopeFixture splines: the counts and parents of joints,
 * cones, connectors, tracer and controllers, their places along the spline, the created-object
 * lists, rebuilds, undo steps, and refusals that leave the scene as it was and print one console
 * line. Most tests build with f.build() and read the scene back by name or type. The
 * expected-scene test appends two scene digests into one text and compares it with a stored file.
 */
#include "rope_fixture.h"
#include "commands/module_context.h"
#include "rope/rope_values.h"
#include "support/expected_scene.h"

#include <gtest/gtest.h>

#include <functional>

namespace flumpet::test {
namespace {

using host::Vector;

// Compares each component on its own, by default within 1e-6.
void expectNear(const Vector& a, const Vector& b, double tolerance = 1e-6) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Both ends are included: numbered("Path_Connector", 1, 30) gives Path_Connector1 to
// Path_Connector30, and from greater than to gives an empty list.
std::vector<std::string> numbered(const std::string& stem, int32_t from, int32_t to) {
    std::vector<std::string> out;
    for (int32_t n = from; n <= to; ++n) out.push_back(stem + std::to_string(n));
    return out;
}

TEST(RopeBuild, DefaultRopeOnAnOpenSpline) {
    RopeFixture f;
    const std::string before = f.save();
    ASSERT_TRUE(f.build());

    const std::vector<host::Object> joints = f.ropeJoints();
    // The default fixture gives 31 joints, so 30 cones and 30 connectors lie between them.
    ASSERT_EQ(joints.size(), 31U);
    EXPECT_EQ(f.ofType(host::type::Sphere).size(), 31U);
    // The two controllers are inserted as the document's first objects, just before the generator.
    const host::Object start = f.doc.firstObject();
    const host::Object end = start.next();
    EXPECT_EQ(start.name(), "Generator_Controller_Path_Start");
    EXPECT_EQ(end.name(), "Generator_Controller_Path_End");
    EXPECT_EQ(end.next(), f.generator);
    EXPECT_EQ(f.linked(ROPE_CONTROLLER_1), start.id());
    EXPECT_EQ(f.linked(ROPE_CONTROLLER_2), end.id());
    EXPECT_EQ(joints.front().parent(), start);
    EXPECT_EQ(joints.back().parent(), end);
    // Only the two end joints hang from controllers; every inner joint stays under the spline.
    for (size_t n = 1; n + 1 < joints.size(); ++n) EXPECT_EQ(joints[n].parent(), f.spline) << n;
    // Every joint but the last carries its cone, and every joint its body.
    for (size_t n = 0; n < joints.size(); ++n) {
        const std::vector<host::Object> children = childrenOf(joints[n]);
        // Cones are numbered by the joint they hang from, 0 to 29, and the last joint has none.
        if (n + 1 < joints.size()) EXPECT_EQ(namesOf(children), std::vector<std::string>{"Path_cone_" + std::to_string(n)});
        else EXPECT_TRUE(children.empty());
        EXPECT_TRUE(joints[n].tag(host::tagtype::DynamicsBody).alive()) << n;
    }
    EXPECT_EQ(f.ofType(host::type::Cone).size(), 30U);
    EXPECT_EQ(tagsOfType(f.doc, host::tagtype::DynamicsBody).size(), 31U);
    // The ends sit where the spline starts and ends, each joint aims at the next one.
    expectNear(joints.front().globalPosition(), {0, 0, 0});
    expectNear(joints.back().globalPosition(), {50, 200, 0});
    expectNear(end.globalPosition(), {50, 200, 0});
    const host::Matrix m5 = joints[5].globalMatrix();
    // Each joint's Y axis points at the next joint, checked on joint 5 within 1e-3.
    expectNear(m5.v2, host::normalise(joints[6].globalPosition() - m5.off), 1e-3);

    const std::vector<host::Object> tail = childrenOf(f.generator);
    ASSERT_EQ(tail.size(), 3U);
    // The generator's first child is not checked here; the connector group and tracer follow it in
    // that order.
    const host::Object group = tail[1], tracer = tail[2];
    EXPECT_EQ(group.name(), "Generator: Path: Connectors");
    EXPECT_EQ(tracer.name(), "Generator: Path: Tracer");
    EXPECT_EQ(namesOf(childrenOf(group)), numbered("Path_Connector", 1, 30));
    for (const host::Object& c : childrenOf(group)) {
        EXPECT_EQ(c.data().getInt(host::forceparam::AxisA, -1), host::forceaxis::Z);
        EXPECT_EQ(c.data().getInt(host::forceparam::AxisB, -1), host::forceaxis::Z);
    }
    const host::Object third = childrenOf(group)[2];
    EXPECT_EQ(linkedObject(third, host::forceparam::ObjectA), joints[2]);
    EXPECT_EQ(linkedObject(third, host::forceparam::ObjectB), joints[3]);
    // The tracer holds the joint ids in rope order.
    EXPECT_EQ(f.traced(tracer), f.ids(joints));

    // Both lists name everything made; the hanging ends are override members.
    const host::InExcludeList extra = f.list(ADDITIONAL_InEx_CREATED_OBJECTS);
    EXPECT_EQ(extra, f.list(SETTINGS_CREATED_OBJECTS));
    // The sum must match exactly, so one object made too many or too few fails this count.
    EXPECT_EQ(extra.count(), 31 + 30 + 30 + 31 + 2 + 2);
    const host::InExcludeList overrides = f.list(SETTINGS_SELECTED_BONES_SELECTED_BONES);
    // Only the two end joints are in the override list; an inner joint such as joints[1] is not.
    EXPECT_GE(overrides.indexOf(joints.front().id()), 0);
    EXPECT_GE(overrides.indexOf(joints.back().id()), 0);
    EXPECT_LT(overrides.indexOf(joints[1].id()), 0);

    // Undo and redo must give back exactly the scene text from before and after the build.
    const std::string after = f.save();
    ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
    EXPECT_EQ(f.save(), before);
    ASSERT_TRUE(f.engine.redo(f.doc.id())) << f.engine.lastError();
    EXPECT_EQ(f.save(), after);
}

// The end controller sits at the segment's true end, not where the distribution moves the last
// joint (here 20 % of the rope back).
TEST(RopeBuild, TheEndControllerStandsAtTheSplinesEndWhateverTheDistribution) {
    RopeFixture f(10, true);
    // The fixture's spline ends at (0,300,0), which the controller must match even though the
    // curve pulls the last joint back.
    f.setCurve(ROPE_AMOUNT_DISTRIBUTION, {{0, 0}, {1, -0.2}});
    ASSERT_TRUE(f.build());
    const host::Object end(&f.engine, f.linked(ROPE_CONTROLLER_2));
    ASSERT_TRUE(end.alive());
    expectNear(end.globalPosition(), {0, 300, 0});
}

// A listed null that holds the generator is not removed by a rebuild: it would take the
// generator with it.
TEST(RopeBuild, ARebuildSparesAListedNullThatHoldsTheGenerator) {
    RopeFixture f;
    const host::Object holder = f.addNull("Holder");
    f.generator.remove();
    // The generator now hangs under Holder, which is itself listed as a created object.
    ASSERT_TRUE(f.generator.insertUnderLast(holder));
    f.addToList(ADDITIONAL_InEx_CREATED_OBJECTS, holder);
    ASSERT_TRUE(f.build());
    // The second build is the one that removes the first build's listed objects, Holder among them
    // if it were not spared.
    ASSERT_TRUE(f.build());
    EXPECT_TRUE(holder.alive());
    EXPECT_TRUE(f.generator.alive());
    EXPECT_EQ(f.generator.parent(), holder);
    EXPECT_EQ(f.ropeJoints().size(), 31U);
}

TEST(RopeBuild, ASecondBuildReusesTheControllersAndLeavesOneSet) {
    RopeFixture f;
    ASSERT_TRUE(f.build());
    const host::NodeId start = f.linked(ROPE_CONTROLLER_1), end = f.linked(ROPE_CONTROLLER_2);
    const std::string afterFirst = f.save();
    // The rebuild must reuse the linked controllers rather than make a new pair.
    ASSERT_TRUE(f.build());

    EXPECT_EQ(f.linked(ROPE_CONTROLLER_1), start);
    EXPECT_EQ(f.linked(ROPE_CONTROLLER_2), end);
    // After two builds only one set remains: two controllers and one connector group are the only
    // nulls.
    EXPECT_EQ(f.ofType(host::type::Null).size(), 3U); // two controllers, one connector group
    EXPECT_EQ(f.ofType(host::type::Sphere).size(), 31U);
    EXPECT_EQ(f.ofType(host::type::Cone).size(), 30U);
    EXPECT_EQ(f.ofType(host::type::Connector).size(), 30U);
    EXPECT_EQ(f.ofType(host::type::Tracer).size(), 1U);
    EXPECT_EQ(tagsOfType(f.doc, host::tagtype::DynamicsBody).size(), 31U);
    EXPECT_EQ(f.ropeJoints().front().parent().id(), start);

    // The removal and the build are one undo step each.
    ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
    // Two undo calls take back the second build and then the removal of the first rope, leaving
    // the scene saved after the first build.
    ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
    EXPECT_EQ(f.save(), afterFirst);
}

TEST(RopeBuild, EverySegmentGetsItsOwnNamesGroupTracerAndControllers) {
    RopeFixture f({{0, 0, 0}, {0, 90, 0}, {100, 0, 0}, {100, 90, 0}, {200, 0, 0}, {200, 90, 0}}, false, {2, 2, 2},
                  host::splinetype::Linear);
    // Three pieces give four joints per segment.
    f.generator.setParameter(host::DescID(ROPE_JOINTS_AMOUNT), int32_t{3});
    ASSERT_TRUE(f.build());
    for (int32_t s = 0; s < 3; ++s) {
        const std::string prefix = "Path_Segment_" + std::to_string(s);
        const std::vector<host::Object> joints = f.ropeJoints(prefix);
        ASSERT_EQ(joints.size(), 4U) << prefix;
        // Segment s runs from (100s,0,0) to (100s,90,0), so three pieces of 30 put joint 1 at
        // (100s,30,0).
        expectNear(joints[1].globalPosition(), {100.0 * s, 30, 0});
        EXPECT_TRUE(f.named("Generator: " + prefix + ": Connectors").alive());
        EXPECT_TRUE(f.named("Generator: " + prefix + ": Tracer").alive());
        EXPECT_TRUE(f.named(prefix + "_Connector3").alive());
        EXPECT_EQ(joints[0].parent().name(), "Generator_Controller_" + prefix + "_Start");
    }
    // With no controller linked, each segment made a pair; the links name the last one, on
    // which the next build hangs every segment's ends, removing the other pairs.
    const host::Object lastStart = f.named("Generator_Controller_Path_Segment_2_Start");
    EXPECT_EQ(f.linked(ROPE_CONTROLLER_1), lastStart.id());
    ASSERT_TRUE(f.build());
    // Two controllers from the last pair plus one connector group per segment; the other pairs are
    // removed.
    EXPECT_EQ(f.ofType(host::type::Null).size(), 2U + 3U);
    for (int32_t s = 0; s < 3; ++s)
        EXPECT_EQ(f.ropeJoints("Path_Segment_" + std::to_string(s)).front().parent(), lastStart) << s;
}

TEST(RopeBuild, AClosedSplineClosesTheTracerAndTheLastConnector) {
    // A closed square of four points with four pieces and loose ends.
    RopeFixture f({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, true, {}, host::splinetype::Linear);
    f.generator.setParameter(host::DescID(ROPE_JOINTS_AMOUNT), int32_t{4});
    f.generator.setParameter(host::DescID(ROPE_ENDS_FIXED), false);
    ASSERT_TRUE(f.build());
    const std::vector<host::Object> joints = f.ropeJoints();
    ASSERT_EQ(joints.size(), 5U);
    // The last joint lies on the first and is switched off.
    expectNear(joints[4].globalPosition(), joints[0].globalPosition());
    // A missing GeneratorEnabled would read as 1, so only an explicit 0 passes for joint 4.
    EXPECT_EQ(joints[4].data().getInt(host::param::GeneratorEnabled, 1), 0);
    EXPECT_EQ(joints[3].data().getInt(host::param::GeneratorEnabled, 1), 1);
    std::vector<host::NodeId> loop = f.ids(joints);
    loop.push_back(joints[0].id());
    // The tracer closes the loop by listing joint 0 again after the last joint.
    EXPECT_EQ(f.traced(f.named("Generator: Path: Tracer")), loop);
    const host::Object last = f.named("Path_Connector4");
    EXPECT_EQ(linkedObject(last, host::forceparam::ObjectA), joints[3]);
    EXPECT_EQ(linkedObject(last, host::forceparam::ObjectB), joints[0]);
    // Without fixed ends the only null is the connector group.
    EXPECT_EQ(f.ofType(host::type::Null).size(), 1U); // no controllers without fixed ends
}

TEST(RopeBuild, PieceClonesFollowTheDistributionAndMakeTheBodiesUseTheirShape) {
    RopeFixture f(3, false);
    const host::Object bead = f.add(host::type::Cube, "Bead");
    f.link(ROPE_PIECE_INSTANCE, bead);
    // A flat curve of 0.1 shifts each piece by a tenth of the spline's length.
    f.setCurve(ROPE_AMOUNT_DISTRIBUTION, {{0, 0.1}, {1, 0.1}});
    ASSERT_TRUE(f.build());

    // Each piece starts a tenth of the spline further on; the last one is pushed to the end.
    const std::vector<host::Object> joints = f.ropeJoints();
    ASSERT_EQ(joints.size(), 4U);
    // The spline is 300 long, so three pieces are 100 each, shifted by 30: 30, 130, 230; the last
    // joint is pushed to the end at 300.
    const double ys[] = {30, 130, 230, 300};
    for (size_t n = 0; n < 4; ++n) expectNear(joints[n].globalPosition(), {0, ys[n], 0}, 1e-4);
    // A clone under every joint but the last, scaled by the actual over the uniform length.
    const double scales[] = {1.0, 1.0, 0.7};
    for (size_t n = 0; n < 3; ++n) {
        const host::Object clone = f.named("Bead_" + std::to_string(n));
        ASSERT_TRUE(clone.alive()) << n;
        EXPECT_EQ(clone.parent(), joints[n]);
        EXPECT_NEAR(host::scaleOf(clone.localMatrix()).x, scales[n], 1e-5) << n;
        // Each clone sits halfway between its joint and the next, at 80, 180 and 265.
        expectNear(clone.globalPosition(), {0, (ys[n] + ys[n + 1]) / 2, 0}, 1e-4);
    }
    EXPECT_TRUE(childrenOf(joints[3]).empty());
    for (const host::Tag& body : tagsOfType(f.doc, host::tagtype::DynamicsBody))
        EXPECT_EQ(body.data().getInt(host::bodytag::ShapeKind, -1), 6);
}

// A rope along Z rolls its joints by Z, and a vertical one its last connector by Y: neither
// may flatten a frame.
TEST(RopeBuild, PiecesAlongTheirRollAxisKeepWholeFrames) {
    // One rope along Z and one along Y; a determinant of magnitude 1 shows that no axis of any
    // frame collapsed.
    for (const Vector& top : {Vector{0, 0, 300}, Vector{0, 300, 0}}) {
        RopeFixture f({{0, 0, 0}, top}, false, {}, host::splinetype::Linear);
        f.generator.setParameter(host::DescID(ROPE_JOINTS_AMOUNT), int32_t{3});
        ASSERT_TRUE(f.build());
        for (int32_t type : {host::type::Sphere, host::type::Cone, host::type::Connector, host::type::Null})
            for (const host::Object& o : f.ofType(type))
                EXPECT_NEAR(std::abs(o.globalMatrix().determinant()), 1.0, 1e-9) << o.name() << " to " << top.z;
        // Three pieces put joint 1 at a third of the way to the top.
        expectNear(f.named("Path_joint_1").globalPosition(), top * (1.0 / 3.0));
    }
}

TEST(RopeBuild, AJointCountOfZeroRemovesTheRopeAndSaysSo) {
    RopeFixture f;
    ASSERT_TRUE(f.build());
    // A zero count takes the earlier rope away and still returns true.
    f.generator.setParameter(host::DescID(ROPE_JOINTS_AMOUNT), int32_t{0});
    ASSERT_TRUE(f.build());
    EXPECT_TRUE(f.ofType(host::type::Sphere).empty());
    EXPECT_TRUE(f.ofType(host::type::Connector).empty());
    EXPECT_EQ(f.engine.feedback().consoleLines,
              std::vector<std::string>{"Flumpet: Joints Amount is 0, no rope was built."});
    // The linked controllers are not part of the removal.
    EXPECT_EQ(f.ofType(host::type::Null).size(), 2U); // the linked controllers stay
}

TEST(RopeBuild, WithoutASplineChildNothingIsRemovedOrBuilt) {
    GeneratorFixture f;
    // The generator's only child is a cube, so there is no spline to build along.
    f.add(host::type::Cube, "NotAPath", f.generator);
    f.addToList(ADDITIONAL_InEx_CREATED_OBJECTS, f.add(host::type::Sphere, "Old_joint_0"));
    const std::string before = f.save();
    // The lists are refreshed from this generator before the direct call, so the listed
    // Old_joint_0 is within reach of a removal that must not happen.
    commandContext().refreshLists(f.generator);
    EXPECT_FALSE(buildRope(commandContext(), f.generator));
    EXPECT_EQ(f.save(), before);
}

TEST(RopeBuild, OneLinkedControllerLeavesTheOtherEndOut) {
    RopeFixture f(3, true);
    const host::Object handle = f.addNull("Handle");
    // Only ROPE_CONTROLLER_1 is linked, so only the start hangs from a controller.
    f.link(ROPE_CONTROLLER_1, handle);
    ASSERT_TRUE(f.build());
    const std::vector<host::Object> joints = f.ropeJoints();
    // Without an end controller there is no fourth joint, so three joints and two connectors are
    // built and ROPE_CONTROLLER_2 stays empty.
    ASSERT_EQ(joints.size(), 3U);
    EXPECT_EQ(joints[0].parent(), handle);
    EXPECT_FALSE(f.named("Path_joint_3").alive());
    EXPECT_EQ(f.ofType(host::type::Connector).size(), 2U);
    EXPECT_EQ(f.linked(ROPE_CONTROLLER_2), host::NoNode);
}

} // namespace
} // namespace flumpet::test

namespace flumpet::test {
namespace {

// The whole command on a short rope: the generate-selected button in rope mode (nothing
// selected), undone and redone, then a live change of the distribution.
TEST(ExpectedScene, RopeFromGenerateSelectedThenRedistributed) {
    RopeFixture f(2, true);
    // Rope mode makes generate selected build a rope even though nothing is selected.
    f.generator.setParameter(host::DescID(CONNECTOR_MODE), RopeMode);
    const std::string before = f.save();
    ASSERT_TRUE(f.press(CMD_GENERATE_SELECTED));
    const std::string built = f.save();
    std::string digest = "== built by generate selected\n" + sceneDigest(f.engine, f.doc);
    while (f.engine.canUndo(f.doc.id())) ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
    EXPECT_EQ(f.save(), before);
    while (f.engine.canRedo(f.doc.id())) ASSERT_TRUE(f.engine.redo(f.doc.id())) << f.engine.lastError();
    EXPECT_EQ(f.save(), built);

    // The control bool is switched on before the live curve change, whose result becomes the
    // digest's second part.
    f.generator.setParameter(host::DescID(ADDITIONAL_SETTINGS_CONTROL_BOOL), true);
    ASSERT_TRUE(f.set(ROPE_AMOUNT_DISTRIBUTION, f.curve({{0, 0.0}, {1, 0.2}})));
    digest += "== after the distribution curve rises to 0.2\n" + sceneDigest(f.engine, f.doc);
    expectMatchesFile(digest, "rope_generate_selected.txt");
}

// How many undo steps a rebuild takes, as docs/rope.md tells: Generate Selected three (the
// selected chains' group, the new rope, the removal of the old one), a change of the joints
// amount two; undoing them all gives the first rope back exactly.
TEST(RopeBuild, ARebuildIsUndoneInTheStepsTheDocsName) {
    // Runs once through the button and once through a change of the joints amount.
    for (const bool byButton : {true, false}) {
        RopeFixture f(2, true);
        f.generator.setParameter(host::DescID(CONNECTOR_MODE), RopeMode);
        ASSERT_TRUE(f.press(CMD_GENERATE_SELECTED));
        f.generator.setParameter(host::DescID(ADDITIONAL_SETTINGS_CONTROL_BOOL), true);
        const std::string built = f.save();
        const size_t steps = f.engine.undoSteps(f.doc.id());
        if (byButton) ASSERT_TRUE(f.press(CMD_GENERATE_SELECTED));
        else ASSERT_TRUE(f.set(ROPE_JOINTS_AMOUNT, int32_t{3}));
        // Counts only the steps the rebuild added, by subtracting the steps recorded before it.
        ASSERT_EQ(f.engine.undoSteps(f.doc.id()) - steps, byButton ? 3U : 2U);
        for (size_t i = 0; i < (byButton ? 3U : 2U); ++i) ASSERT_TRUE(f.engine.undo(f.doc.id()));
        // In the joints-amount path, the amount is set back to 2 by hand after the undo steps,
        // before the scene is compared.
        if (!byButton) f.generator.setParameter(host::DescID(ROPE_JOINTS_AMOUNT), int32_t{2});
        EXPECT_EQ(f.save(), built) << (byButton ? "generate selected" : "joints amount");
    }
}

} // namespace
} // namespace flumpet::test

namespace flumpet::test {
namespace {

// What a build refuses, before it takes the old rope away: the scene stays as it was and one
// line says why.
struct RefusedRope {
    // Test name, used by the name generator below.
    const char* name;
    // Changes the fixture so that the next build is refused.
    std::function<void(RopeFixture&)> spoil;
    // The single console line the refusal must print.
    const char* line;
};

class RopeBuildRefuses : public testing::TestWithParam<RefusedRope> {};

TEST_P(RopeBuildRefuses, AndChangesNothing) {
    RopeFixture f(3, true);
    // A first build makes an old rope, so the test proves a refused build does not take it away.
    ASSERT_TRUE(f.build());
    GetParam().spoil(f);
    // Cleared so that only the refusal's line is compared.
    f.engine.feedback().consoleLines.clear();
    const std::string before = f.save();
    EXPECT_FALSE(f.build());
    EXPECT_EQ(f.save(), before);
    EXPECT_EQ(f.engine.feedback().consoleLines, std::vector<std::string>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RopeBuildRefuses,
    testing::Values(
        RefusedRope{"PieceIsTheGenerator", [](RopeFixture& f) { f.link(ROPE_PIECE_INSTANCE, f.generator); },
                    "Flumpet Error: the piece instance \"Flumpet\" holds the rope's spline, so every piece would hold "
                    "the rope again; no rope was built."},
        RefusedRope{"PieceIsTheSpline", [](RopeFixture& f) { f.link(ROPE_PIECE_INSTANCE, f.spline); },
                    "Flumpet Error: the piece instance \"Path\" holds the rope's spline, so every piece would hold "
                    "the rope again; no rope was built."},
        RefusedRope{"PieceHoldsTheGenerator",
                    [](RopeFixture& f) {
                        // The generator is moved under Holder, and Holder becomes the piece, so a
                        // piece would hold the rope's spline.
                        const host::Object holder = f.addNull("Holder");
                        f.generator.remove();
                        ASSERT_TRUE(f.generator.insertUnder(holder));
                        f.link(ROPE_PIECE_INSTANCE, holder);
                    },
                    "Flumpet Error: the piece instance \"Holder\" holds the rope's spline, so every piece would hold "
                    "the rope again; no rope was built."},
        RefusedRope{"HugeRadiusScale",
                    [](RopeFixture& f) { f.setCurve(ROPE_RADIUS_SCALE, {{0, 1e308}, {1, -1e308}}); },
                    "Flumpet Error: the radius scale at 0.333333 gives a radius that is not finite; no rope was built."},
        RefusedRope{"HugeRadius",
                    [](RopeFixture& f) {
                        // 1e308 times the scale 2 exceeds the largest double and becomes infinite,
                        // refused at place 0.
                        f.generator.setParameter(host::DescID(ROPE_RADIUS), 1e308);
                        f.setCurve(ROPE_RADIUS_SCALE, {{0, 2}, {1, 2}});
                    },
                    "Flumpet Error: the radius scale at 0 gives a radius that is not finite; no rope was built."},
        // One piece over the limit; a count far beyond it is refused as fast, without a walk
        // along the spline.
        RefusedRope{"JointsAmountAboveTheLimit",
                    [](RopeFixture& f) {
                        // One over the limit; the message shows 10001 against a limit of 10000.
                        f.generator.setParameter(host::DescID(ROPE_JOINTS_AMOUNT),
                                                 int32_t{MaxRopeJoints + 1});
                    },
                    "Flumpet Error: Joints Amount 10001 is above the limit of 10000 pieces per spline "
                    "segment; no rope was built."},
        RefusedRope{"JointsAmountFarAboveTheLimit",
                    [](RopeFixture& f) {
                        // Two billion still fits an int32 and must be refused as the row above is.
                        f.generator.setParameter(host::DescID(ROPE_JOINTS_AMOUNT), int32_t{2'000'000'000});
                    },
                    "Flumpet Error: Joints Amount 2000000000 is above the limit of 10000 pieces per spline "
                    "segment; no rope was built."},
        RefusedRope{"HugeDistribution",
                    [](RopeFixture& f) { f.setCurve(ROPE_AMOUNT_DISTRIBUTION, {{0, 1e308}, {1, -1e308}}); },
                    "Flumpet Error: the amount distribution at 0.333333 gives a place on the spline that is not "
                    "finite; no rope was built."}),
    [](const testing::TestParamInfo<RefusedRope>& info) { return std::string(info.param.name); });

} // namespace
} // namespace flumpet::test
