#include "joints/rig_bodies.h"
#include "commands/module_context.h"
#include "module/character_fixture.h"
#include "module/joints/rig_census.h"
#include "module/rig_fixture.h"
#include "support/expected_scene.h"

#include <algorithm>

namespace flumpet::test {
namespace {

/// Bare joints, so that every body tag is one the command made.
struct CreateRig : RigFixture {
    CreateRig() : RigFixture(true, false) {}
    std::vector<std::string> slotNames() const {
        std::vector<std::string> out;
        for (const auto& [name, j] : joints)
            out.push_back(name);
        return out; // the map is sorted by name
    }
};

TEST(CreateCommand, BuildsTheWholeRigInOneUndoStep) {
    CreateRig f;
    f.addToList(SETTINGS_SELECTED_BONES_SELECTED_BONES, f.joint("Knee_L"));
    const std::string before = f.save();
    std::vector<std::pair<int32_t, std::string>> progress;
    f.engine.feedback().progress = [&](int32_t percent, const std::string& text) { progress.emplace_back(percent, text); };
    ASSERT_TRUE(f.press(CMD_CREATE));
    EXPECT_EQ(f.engine.feedback().statusTexts, std::vector<std::string>{"Flumpet Created!"});
    // The status bar follows the bones in walk order and is cleared at the end.
    // Walk order: body, first arm, second arm, first leg, second leg.
    const std::vector<std::string> walk{
        "Pelvis",   "Spine1",     "Spine2",    "Chest",  "Neck",       "Head",       "Shoulder_L", "UpperArm_L",
        "Forearm_L", "Hand_L",    "Shoulder_R", "UpperArm_R", "Forearm_R", "Hand_R", "Hip_L",      "Knee_L",
        "Ankle_L",  "Toe_L",      "Hip_R",     "Knee_R", "Ankle_R",    "Toe_R"};
    ASSERT_EQ(progress.size(), walk.size() + 1);
    for (size_t i = 0; i < walk.size(); ++i)
        EXPECT_EQ(progress[i], std::make_pair(static_cast<int32_t>(i * 100 / 22), walk[i])) << i;
    EXPECT_LT(progress.back().first, 0);

    const auto groups = childrenOf(f.generator);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name(), "Flumpet_Connectors");
    EXPECT_EQ(childrenOf(groups[0]).size(), 21u);
    // One collider under every slot bone.
    for (const auto& [name, joint] : f.joints) {
        size_t colliders = 0;
        for (const host::Object& c : childrenOf(joint))
            if (c.type() != host::type::Joint) ++colliders;
        EXPECT_EQ(colliders, 1u) << name;
    }
    // Every slot bone a body; all but the root protected.
    EXPECT_EQ(taggedNames(f.doc, host::tagtype::DynamicsBody), f.slotNames());
    std::vector<std::string> protectedBones = f.slotNames();
    protectedBones.erase(std::find(protectedBones.begin(), protectedBones.end(), "Pelvis"));
    EXPECT_EQ(taggedNames(f.doc, host::tagtype::Protection), protectedBones);
    for (const host::Tag& t : tagsOfType(f.doc, host::tagtype::Protection))
        EXPECT_EQ(t.data().getInt(protectionparam::LockMode, -1), 1);
    // Slot bones follow the ordinary strengths, the override-list member the override ones.
    // Every body made is set up alike (the friction and elasticity are single-precision 0.7).
    for (const auto& [name, joint] : f.joints) {
        SCOPED_TRACE(name);
        const host::Container d = f.body(name).data();
        namespace b = host::bodytag;
        EXPECT_EQ(d.getInt(b::Dynamic, -1), 2);
        EXPECT_EQ(d.getInt(b::SetInitialState, -1), 0);
        EXPECT_EQ(d.getInt(b::CollisionNoise, -1), 0);
        EXPECT_EQ(d.getInt(b::ShapeKind, -1), 11);
        EXPECT_EQ(d.getInt(b::Follow, -1), 1);
        EXPECT_EQ(d.getFloat(b::Density), 1000.0);
        EXPECT_EQ(d.getFloat(b::RotationMass), 10.0);
        EXPECT_EQ(d.getFloat(b::Friction), static_cast<double>(0.7F));
        EXPECT_EQ(d.getFloat(b::Elasticity), static_cast<double>(0.7F));
    }
    EXPECT_EQ(f.followRotation("Spine1"), 0.0);
    EXPECT_EQ(f.followRotation("Knee_L"), 100.0);

    const std::string after = f.save();
    ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
    EXPECT_EQ(f.save(), before);
    ASSERT_TRUE(f.engine.redo(f.doc.id())) << f.engine.lastError();
    EXPECT_EQ(f.save(), after);

    // A second press builds a second full set.
    ASSERT_TRUE(f.press(CMD_CREATE));
    EXPECT_EQ(childrenOf(f.generator).size(), 2u);
    EXPECT_EQ(objectsOfType(f.doc, host::type::Connector).size(), 42u);
    EXPECT_EQ(tagsOfType(f.doc, host::tagtype::DynamicsBody).size(), 44u);
    EXPECT_EQ(tagsOfType(f.doc, host::tagtype::Protection).size(), 42u);

    // Deleting what was created leaves the bare skeleton.
    f.press(CMD_DELETE_CREATED);
    EXPECT_TRUE(childrenOf(f.generator).empty());
    EXPECT_EQ(allObjects(f.doc).size(), 23u);
    EXPECT_TRUE(tagsOfType(f.doc, host::tagtype::DynamicsBody).empty());
    EXPECT_TRUE(tagsOfType(f.doc, host::tagtype::Protection).empty());
}

// The whole rig on the skinned character, knees and left elbow bent so that every hinge has a
// side to turn to: each slot bone gets its piece of the body (the command collects the weight
// tags itself), and the connectors stand and turn as reviewed (the hands 4 % back toward the
// forearm, the knee hinges rolled by the hinge pole of hip and ankle).
TEST(CreateCommand, RigsTheCharacterAsReviewed) {
    CharacterFixture f;
    const auto bend = [&](const std::string& name, const host::Vector& by, std::initializer_list<const char*> below) {
        std::vector<std::pair<host::Object, host::Matrix>> keep;
        for (const char* b : below) keep.emplace_back(f.joint(b), f.joint(b).globalMatrix());
        host::Matrix m = f.joint(name).globalMatrix();
        m.off = m.off + by;
        f.joint(name).setGlobalMatrix(m);
        for (const auto& [o, at] : keep) o.setGlobalMatrix(at);
    };
    bend("Knee_L", {0, 0, 4}, {"Ankle_L", "Toe_L"});
    bend("Knee_R", {0, 0, 4}, {"Ankle_R", "Toe_R"});
    bend("Forearm_L", {0, 0, -3}, {"Hand_L"});
    for (const auto& [name, joint] : f.joints)
        if (const host::Tag body = joint.tag(host::tagtype::DynamicsBody); body.alive()) {
            body.remove();
            body.free();
        }
    commandContext().weightTags.clear();
    ASSERT_TRUE(f.press(CMD_CREATE));
    for (const char* name : CharacterFixture::slotNames()) {
        bool piece = false;
        for (host::Object c = f.joint(name).firstChild(); c.alive(); c = c.next()) {
            EXPECT_NE(c.name(), std::string(name) + "_SubD");
            piece = piece || c.name() == std::string(name) + "_Body_collider";
        }
        EXPECT_TRUE(piece) << name;
    }
    expectMatchesFile(sceneDigest(f.engine, f.doc), "create_character.txt");
}

TEST(CreateCommand, AnEmptySlotStopsItWithOneConsoleLine) {
    CreateRig f;
    f.link(ARM_B_BONE_3, host::Node{});
    const std::string before = f.save();
    EXPECT_FALSE(f.press(CMD_CREATE));
    EXPECT_EQ(f.engine.feedback().consoleLines,
              std::vector<std::string>{"Flumpet: Not all bones are assigned!"});
    EXPECT_EQ(f.save(), before);
    EXPECT_FALSE(f.engine.undo(f.doc.id()));
}

TEST(CreateCommand, OverrideBodiesOutsideTheSlotsGetTheirStrengthsBackOnUndo) {
    CreateRig f;
    const host::Object prop = f.addNull("Prop");
    const host::Tag tag = f.addTag(prop, host::tagtype::DynamicsBody);
    tag.setParameter(host::DescID(host::bodytag::FollowPosition), 12.0);
    f.addToList(SETTINGS_SELECTED_BONES_SELECTED_BONES, prop);
    f.generator.setParameter(host::DescID(SETTINGS_SELECTED_BONES_FOLLOW_POSITION), 0.3);
    const std::string before = f.save();
    ASSERT_TRUE(f.press(CMD_CREATE));
    EXPECT_EQ(tag.data().getFloat(host::bodytag::FollowPosition), 30.000001907348633);
    EXPECT_EQ(tag.data().getFloat(host::bodytag::FollowRotation), 100.0);
    ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
    EXPECT_EQ(f.save(), before);
}

} // namespace
} // namespace flumpet::test
