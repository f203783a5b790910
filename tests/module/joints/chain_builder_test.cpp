/*
 * Tests buildChainConnectors on bare joints. ChainRig bends the left arm and right leg, sets a
 * connector mode on the generator, saves the document, then builds over a list of joint chains
 * with the collider choice of the generate-selected command. A parameterised suite checks, for
 * each mode, how many connectors and springs appear, with their names, parents, linked joints,
 * types and limits, and which joints get body and protection tags, then undoes and redoes back to
 * the saved state. Other tests compare modes 0 and 1 with a reviewed scene file and cover
 * tail-chain box sizes, the created-object lists, short chains and override strengths.
 */
#include "joint_rig.h"
#include "commands/module_context.h"
#include "commands/collider_choice.h"
#include "joints/chain_builder.h"
#include "joints/skeleton_chain.h"
#include "joints/rig_bodies.h"
#include "random.h"
#include "rig_census.h"
#include "support/expected_scene.h"

#include <algorithm>
#include <numbers>

namespace flumpet::test {
namespace {

// Converts degrees to radians and rounds through float, because connector angles are compared
// exactly and come back at single precision; 80 degrees, for example, must match the float nearest
// 1.3962634 radians, not the double.
double stored(double degrees) {
    return static_cast<double>(static_cast<float>(degrees * std::numbers::pi / 180.0));
}

/// Bare joints (no body tags yet), the left arm and right leg bent so that every joint turns.
struct ChainRig : JointRig {
    ChainRig() : JointRig(true, false) {
        // Local offsets under each parent; the sideways parts take the arm and leg off a straight
        // line.
        joint("UpperArm_L").setLocalPosition({2, -1, 0});
        joint("Forearm_L").setLocalPosition({2, 0, 1});
        joint("Knee_R").setLocalPosition({0.5, -4, 0});
        joint("Ankle_R").setLocalPosition({0, -4, -0.5});
    }
    // The arm's inner joints are UpperArm_L and Forearm_L and the leg's is Knee_R, so a mode that
    // makes connectors makes three; all but each chain's last joint (five in all) become bodies.
    std::vector<JointChain> twoChains() const {
        return {{joint("Shoulder_L"), joint("UpperArm_L"), joint("Forearm_L"), joint("Hand_L")},
                {joint("Hip_R"), joint("Knee_R"), joint("Ankle_R")}};
    }
    /// Chooses the mode, keeps the document as it then stands in `beforeBuild`, and builds.
    void build(int32_t mode, std::vector<JointChain> chains) {
        // The mode is set before the snapshot, so undoing the build returns to a document that
        // still has this mode but nothing built.
        generator.setParameter(host::DescID(CONNECTOR_MODE), mode);
        beforeBuild = save();
        buildChainConnectors(commandContext(), std::move(chains), generator, colliderChoiceFor(generator, CMD_GENERATE_SELECTED));
    }
    // The state expectUndoAndRedo must see again after an undo.
    std::string beforeBuild;
};

// The outcome expected from one connector mode; the three angles are in degrees, and -1 in
// connectorType or springKind means none of that kind is made.
struct ModeCase {
    int32_t mode;
    int32_t connectorType; // -1: none
    double a1, a2, a3;
    int32_t flag;
    int32_t springKind; // -1: none
    bool bodies;
    const char* group; // the group's name afterwards; "" when it is gone
};

// gtest prints each parameter through this, so a failing case is named by its mode alone.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << "mode " << c.mode;
}

class ChainModes : public testing::TestWithParam<ModeCase> {};

TEST_P(ChainModes, JoinInnerJointsAndGiveBodies) {
    const ModeCase& c = GetParam();
    ChainRig f;
    f.build(c.mode, f.twoChains());

    // Index i of connectors is checked against inner[i] and parents[i], so these lists must follow
    // the order in which objectsOfType returns the connectors.
    const std::vector<std::string> inner{"UpperArm_L", "Forearm_L", "Knee_R"};
    const std::vector<std::string> parents{"Shoulder_L", "UpperArm_L", "Hip_R"};
    const auto connectors = objectsOfType(f.doc, host::type::Connector);
    const auto springs = objectsOfType(f.doc, host::type::Spring);
    ASSERT_EQ(connectors.size(), c.connectorType < 0 ? 0u : 3u);
    ASSERT_EQ(springs.size(), c.springKind < 0 ? 0u : 3u);
    // With a group name the new group is taken to be the generator's last child; with "" the
    // generator must have no child at all.
    const host::Object group = c.group[0] ? f.generator.lastChild() : host::Object{};
    if (c.group[0])
        EXPECT_EQ(group.name(), c.group);
    else
        EXPECT_FALSE(f.generator.firstChild().alive());
    for (size_t i = 0; i < connectors.size(); ++i) {
        SCOPED_TRACE(inner[i]);
        const host::Container d = connectors[i].data();
        EXPECT_EQ(connectors[i].name(), inner[i] + "_Connector");
        EXPECT_EQ(connectors[i].parent(), group);
        EXPECT_EQ(linkedObject(connectors[i], host::forceparam::ObjectA), f.joint(parents[i]));
        EXPECT_EQ(linkedObject(connectors[i], host::forceparam::ObjectB), f.joint(inner[i]));
        EXPECT_EQ(d.getInt(host::forceparam::Type, -1), c.connectorType);
        // Exact comparison is possible only because stored rounds the expected angle just as the
        // connector stores it.
        EXPECT_EQ(d.getFloat(host::connectorparam::PrimaryAngle), stored(c.a1));
        EXPECT_EQ(d.getFloat(host::connectorparam::AngleStart), stored(c.a2));
        EXPECT_EQ(d.getFloat(host::connectorparam::AngleEnd), stored(c.a3));
        EXPECT_EQ(d.getInt(host::connectorparam::PrimaryAngleFlag, -1), c.flag);
    }
    const bool twist = c.springKind == host::springkind::Twist;
    for (size_t i = 0; i < springs.size(); ++i) {
        SCOPED_TRACE(inner[i]);
        const std::string name = inner[i] + (twist ? "_Spring_Twist" : "_Spring_Bend");
        // Springs are found by name, so their order in the document does not matter.
        const auto it = std::find_if(springs.begin(), springs.end(),
                                     [&](const host::Object& s) { return s.name() == name; });
        ASSERT_NE(it, springs.end());
        // Twist springs hang under their own inner joint, every other spring under the group.
        EXPECT_EQ(it->parent(), twist ? f.joint(inner[i]) : group);
        EXPECT_EQ(linkedObject(*it, host::forceparam::ObjectA), f.joint(parents[i]));
        EXPECT_EQ(linkedObject(*it, host::forceparam::ObjectB), f.joint(inner[i]));
        EXPECT_EQ(it->data().getInt(host::forceparam::Type, -1), c.springKind);
    }
    // Every joint but the last of its chain is a body, protected against edits.
    const std::vector<std::string> bodies =
        c.bodies ? std::vector<std::string>{"Forearm_L", "Hip_R", "Knee_R", "Shoulder_L", "UpperArm_L"}
                 : std::vector<std::string>{};
    // The expected names are in alphabetical order, matching the lists taggedNames returns in
    // these tests.
    EXPECT_EQ(taggedNames(f.doc, host::tagtype::DynamicsBody), bodies);
    EXPECT_EQ(taggedNames(f.doc, host::tagtype::Protection), bodies);
    // Undo must give back the snapshot taken after the mode was set, and redo the built state.
    f.expectUndoAndRedo(f.beforeBuild);
}

// Modes 0 to 3 and 7 make connectors and bodies; 4 makes springs in a group whose name carries the
// frame; 5 makes springs with no group left behind.
INSTANTIATE_TEST_SUITE_P(Modes, ChainModes,
                         testing::Values(ModeCase{0, 0, 80, -20, 100, 1, -1, true, "Flumpet_AdvConnectors"},
                                         ModeCase{1, 3, 20, 60, 120, 0, -1, true, "Flumpet_AdvConnectors"},
                                         ModeCase{2, 6, 20, 60, 120, 0, -1, true, "Flumpet_AdvConnectors"},
                                         ModeCase{3, 4, 20, 60, 120, 0, -1, true, "Flumpet_AdvConnectors"},
                                         ModeCase{4, -1, 0, 0, 0, 0, 0, false, "Flumpet_Springs (frame: 0)"},
                                         ModeCase{5, -1, 0, 0, 0, 0, 1, false, ""},
                                         ModeCase{7, -1, 0, 0, 0, 0, -1, true, "Flumpet_AdvConnectors"}));

// The built chains with their matrices: mode 0's hinges roll by the hinge pole around the
// parent, mode 1's ragdolls by each element's own pole point toward its next joint.
TEST(ChainBuilder, HingeAndRagdollChainsAsReviewed) {
    std::string digest;
    for (int32_t mode : {0, 1}) {
        ChainRig f;
        // A fresh rig and the same seed for each mode, so the digest does not change between runs.
        seedRandom(11);
        f.build(mode, f.twoChains());
        digest += "== mode " + std::to_string(mode) + "\n" + sceneDigest(f.engine, f.doc);
    }
    expectMatchesFile(digest, "chain_builder_modes.txt");
}

// A chain of joints outside the bone slots (a tail) sizes each box by the chain's next joint,
// also where a null stands between a joint and the next, so that the joint has no bone of its
// own to go by.
TEST(ChainBuilder, BoxesOfAChainOutsideTheSlotsReachTheNextJoint) {
    ChainRig f;
    const host::Object first = f.add(host::type::Joint, "Tail1", f.joint("Pelvis"));
    const host::Object between = f.addNull("TailNull", first);
    // Tail2 and Tail3 hang under the null, so Tail1 has no joint child to measure a bone by.
    const auto rest = f.addJointChain({"Tail2", "Tail3"}, between);
    const std::vector<host::Object> tail{first, rest[0], rest[1]};
    tail[1].setLocalPosition({0, -3, -4});
    // Tail3 lies 6 from Tail2 along its local Z, so Tail2's box should be 6 long.
    tail[2].setLocalPosition({0, 0, -6});
    f.build(1, {{tail[0], tail[1], tail[2]}});
    // Only joints before the last get a box; it is the first child of the joint's <name>_SubD
    // object.
    for (size_t k = 0; k + 1 < tail.size(); ++k) {
        SCOPED_TRACE(tail[k].name());
        host::Object cube;
        for (host::Object c = tail[k].firstChild(); c.alive(); c = c.next())
            if (c.name() == tail[k].name() + "_SubD") cube = c.firstChild();
        ASSERT_TRUE(cube.alive());
        const double length = host::length(tail[k + 1].globalPosition() - tail[k].globalPosition());
        // The 1e-5 tolerance allows for the size being stored at lower precision than the measured
        // length.
        EXPECT_NEAR(cube.data().getVector(host::primitive::CubeSize).y, length, 1e-5);
    }
}

TEST(ChainBuilder, ListsEverythingItMakesInBothLists) {
    ChainRig f;
    f.build(1, f.twoChains());
    const host::InExcludeList created = f.list(SETTINGS_CREATED_OBJECTS);
    const host::InExcludeList extra = f.list(ADDITIONAL_InEx_CREATED_OBJECTS);
    // The group, 3 connectors, and for 5 joints a protection tag, a body tag and a box collider
    // of two objects (the cube and its subdivision generator).
    EXPECT_EQ(created.count(), 24);
    EXPECT_EQ(extra.count(), 24);
    for (const host::Tag& t : tagsOfType(f.doc, host::tagtype::Protection)) {
        EXPECT_GE(created.indexOf(t.id()), 0);
        // Unlike the create command's protection tags, which use lock mode 1, the chain builder's
        // use mode 0 and do not lock children.
        EXPECT_EQ(t.data().getInt(protectionparam::LockMode, -1), 0);
        EXPECT_EQ(t.data().getInt(protectionparam::LockChildren, -1), 0);
    }
    const host::Tag body = f.joint("Knee_R").tag(host::tagtype::DynamicsBody);
    // Knee_R is no override member here, so it gets density 300, rotation mass 30 and full follow
    // position.
    EXPECT_EQ(body.data().getFloat(host::bodytag::Density), 300.0);
    EXPECT_EQ(body.data().getFloat(host::bodytag::RotationMass), 30.0);
    EXPECT_EQ(body.data().getFloat(host::bodytag::FollowPosition), 100.0);
    EXPECT_GE(extra.indexOf(body.id()), 0);
}

TEST(ChainBuilder, ShortChainsGetLittleOrNothing) {
    ChainRig f;
    // An empty chain and a single joint give nothing; a two-joint chain gives no connector, but
    // its first joint still becomes a body.
    f.build(1, {{}, {f.joint("Neck")}, {f.joint("Hip_L"), f.joint("Knee_L")}});
    EXPECT_TRUE(objectsOfType(f.doc, host::type::Connector).empty());
    EXPECT_EQ(taggedNames(f.doc, host::tagtype::DynamicsBody), std::vector<std::string>{"Hip_L"});
    EXPECT_EQ(taggedNames(f.doc, host::tagtype::Protection), std::vector<std::string>{"Hip_L"});
    // The successor override keeps the last joint's successor: the last joint itself.
    EXPECT_EQ(successorOverride(f.doc), f.joint("Knee_L"));
}

TEST(ChainBuilder, OverrideMembersFollowTheOverrideStrengths) {
    ChainRig f;
    f.addToList(SETTINGS_SELECTED_BONES_SELECTED_BONES, f.joint("Hip_R"));
    // The context is reloaded after Hip_R joins the override list and before the strength is set
    // on the generator.
    f.loadContext();
    f.generator.setParameter(host::DescID(SETTINGS_SELECTED_BONES_FOLLOW_POSITION), 0.3);
    f.build(1, f.twoChains());
    const host::Tag hip = f.joint("Hip_R").tag(host::tagtype::DynamicsBody);
    // The 0.3 becomes percent at single precision: 30.0000012 rounds to the float next above 30,
    // which is 30 + 2^-19.
    EXPECT_EQ(hip.data().getFloat(host::bodytag::FollowPosition), 30.000001907348633);
    // Only the override position strength was set, so rotation stays at 100.
    EXPECT_EQ(hip.data().getFloat(host::bodytag::FollowRotation), 100.0);
    // Knee_R is no override member, so the 0.3 does not reach it.
    EXPECT_EQ(
        f.joint("Knee_R").tag(host::tagtype::DynamicsBody).data().getFloat(host::bodytag::FollowPosition),
        100.0);
}

} // namespace
} // namespace flumpet::test
