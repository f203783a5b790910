/*
 * Checks how chainNeighbours finds a bone's successor and predecessor from the generator's bone
 * slots on a JointRig, and how the successor override is kept. The parameterised table takes bones
 * from each chain: an end bone with no child joint is its own successor, and Pelvis has no
 * predecessor. The single tests cover the fallback to a first child joint, a joint outside every
 * slot, a bone that fills two slots, an empty slot matched by a null object, and the override's
 * lifetime across deletion, undo and module unload.
 */
#include "joint_rig.h"
#include "commands/module_context.h"
#include "joints/skeleton_chain.h"

namespace flumpet::test {
namespace {

// One row of the table; each name is looked up with JointRig::joint, and an empty name means the
// row expects no neighbour.
struct NeighbourCase {
    const char* bone;
    const char* successor;   // "" for none
    const char* predecessor; // "" for none
};

// Names each parameterised case by its bone, so a failure report shows which row broke.
void PrintTo(const NeighbourCase& c, std::ostream* os) {
    *os << c.bone;
}

class ChainNeighboursOfSlots : public testing::TestWithParam<NeighbourCase> {};

TEST_P(ChainNeighboursOfSlots, FollowTheTemplate) {
    JointRig f;
    const NeighbourCase& c = GetParam();
    const ChainNeighbours n = chainNeighbours(commandContext().slots, f.generator, f.joint(c.bone));
    // An empty name maps to host::NoNode, so a row without a neighbour expects the returned
    // object's id to be NoNode.
    const auto idOf = [&](const char* name) { return *name ? f.joint(name).id() : host::NoNode; };
    EXPECT_EQ(n.successor.id(), idOf(c.successor));
    EXPECT_EQ(n.predecessor.id(), idOf(c.predecessor));
}

INSTANTIATE_TEST_SUITE_P(Slots, ChainNeighboursOfSlots,
                         testing::Values(NeighbourCase{"Pelvis", "Spine1", ""},
                                         NeighbourCase{"Chest", "Neck", "Spine2"},
                                         NeighbourCase{"Head", "Head", "Neck"}, // end of chain without child
                                         NeighbourCase{"Shoulder_L", "UpperArm_L", "Chest"},
                                         NeighbourCase{"Forearm_R", "Hand_R", "UpperArm_R"},
                                         NeighbourCase{"Hand_L", "Hand_L", "Forearm_L"},
                                         NeighbourCase{"Hip_L", "Knee_L", "Pelvis"},
                                         NeighbourCase{"Hip_R", "Knee_R", "Pelvis"},
                                         NeighbourCase{"Toe_R", "Toe_R", "Ankle_R"}));

// Hand_L has no child joint in the plain rig; after Finger and then Thumb are added under it, the
// first child, Finger, becomes its successor instead of Hand_L itself.
TEST(ChainNeighbours, EndOfChainFollowsItsFirstChild) {
    JointRig f;
    const host::Object finger = f.add(host::type::Joint, "Finger", f.joint("Hand_L"));
    f.add(host::type::Joint, "Thumb", f.joint("Hand_L"));
    EXPECT_EQ(chainNeighbours(commandContext().slots, f.generator, f.joint("Hand_L")).successor.id(), finger.id());
}

TEST(ChainNeighbours, OutsideTheSlotsThereAreNone) {
    JointRig f;
    // Tail hangs under Pelvis but fills no slot, so both neighbours come back as dead objects.
    const host::Object stranger = f.add(host::type::Joint, "Tail", f.joint("Pelvis"));
    const ChainNeighbours n = chainNeighbours(commandContext().slots, f.generator, stranger);
    EXPECT_FALSE(n.successor.alive());
    EXPECT_FALSE(n.predecessor.alive());
}

TEST(ChainNeighbours, LowerSlotAnswersForABoneInTwoSlots) {
    JointRig f;
    // Linking Chest into ARM_A_BONE_2 puts it in two slots, and loadContext reloads the slots so
    // chainNeighbours sees the change; the expected neighbours are the body chain's Neck and
    // Spine2.
    f.link(ARM_A_BONE_2, f.joint("Chest")); // Chest now fills S3 and S7
    f.loadContext();
    const ChainNeighbours n = chainNeighbours(commandContext().slots, f.generator, f.joint("Chest"));
    EXPECT_EQ(n.successor.id(), f.joint("Neck").id());
    EXPECT_EQ(n.predecessor.id(), f.joint("Spine2").id());
}

TEST(ChainNeighbours, NoBoneMatchesTheFirstEmptySlot) {
    JointRig f;
    // Clearing BODY_BONE_3 leaves that slot empty, so a null object matches it and gets the
    // neighbours of the slots around it: Chest after, Spine1 before.
    f.generator.setParameter(host::DescID(BODY_BONE_3), host::Link{}); // S2 empty
    f.loadContext();
    const ChainNeighbours n = chainNeighbours(commandContext().slots, f.generator, host::Object{});
    EXPECT_EQ(n.successor.id(), f.joint("Chest").id());
    EXPECT_EQ(n.predecessor.id(), f.joint("Spine1").id());
}

TEST(SuccessorOverride, IsAWeakLinkClearedWhenTheModuleEnds) {
    JointRig f;
    const host::Object tail = f.add(host::type::Joint, "Tail", f.joint("Pelvis"));
    // No override is set before setSuccessorOverride runs.
    EXPECT_FALSE(successorOverride(f.doc).alive());
    setSuccessorOverride(tail);
    EXPECT_EQ(successorOverride(f.doc).id(), tail.id());

    // The deletion is recorded in an undo group, so engine.undo can bring back the object with the
    // same id that the override then resolves to again.
    f.doc.startUndo();
    f.doc.addUndo(host::undo::DeleteObject, tail);
    tail.remove();
    tail.free();
    f.doc.endUndo();
    EXPECT_FALSE(successorOverride(f.doc).alive()); // gone with the object
    ASSERT_TRUE(f.engine.undo(f.doc.id()));
    EXPECT_EQ(successorOverride(f.doc).id(), tail.id()); // and back with it

    // Unloading the module clears the override even though Tail still exists.
    f.engine.unloadModule();
    EXPECT_FALSE(successorOverride(f.doc).alive());
}

} // namespace
} // namespace flumpet::test
