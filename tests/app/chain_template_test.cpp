// The chains template: which joints become bodies, how chains split and join, and the rig the
// generator's buttons build from a plan on a real character.
#include "chain_template.h"
#include "host/ids.h"
#include "model_import.h"
#include "object_paths.h"
#include "scene/scene_file.h"
#include "session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace flumpet::test {
namespace {

using app::ChainPlan;

/// A small creature: a root without skin, hips with a spine and head above, a leg with a foot
/// (and the foot's skinless end bone), a tail whose base carries almost nothing, and a prop
/// with a skeleton of its own beside the creature.
struct Creature {
    std::vector<app::SkeletonJoint> skeleton;
    std::vector<app::JointSkin> skin;

    int add(const std::string& name, int parent, host::Vector at, double share, host::Vector skinAt) {
        app::SkeletonJoint j;
        j.name = name;
        j.parent = parent;
        j.position = at;
        const int index = int(skeleton.size());
        if (parent >= 0) skeleton[size_t(parent)].children.push_back(index);
        skeleton.push_back(j);
        skin.push_back({share, skinAt});
        return index;
    }
    Creature() {
        const int root = add("Root", -1, {0, 0, 0}, 0.0, {0, 0, 0});
        const int hips = add("Hips", root, {0, 10, 0}, 0.20, {0, 12, 0});
        const int spine = add("Spine", hips, {0, 20, 0}, 0.20, {0, 25, 0});
        add("Head", spine, {0, 30, 0}, 0.20, {0, 34, 0});
        const int leg = add("Leg", hips, {3, 10, 0}, 0.10, {3, 5, 0});
        const int foot = add("Foot", leg, {3, 0, 0}, 0.10, {3, 0, 1});
        add("Foot_end", foot, {3, 0, 2}, 0.0, {3, 0, 2});
        const int tailBase = add("TailBase", hips, {0, 10, -2}, 0.01, {0, 10, -3});
        add("Tail", tailBase, {0, 10, -6}, 0.10, {0, 10, -8});
        const int prop = add("Prop", -1, {50, 0, 0}, 0.05, {52, 0, 0});
        add("Prop_end", prop, {55, 0, 0}, 0.0, {55, 0, 0});
    }
    int operator[](const std::string& name) const {
        for (size_t j = 0; j < skeleton.size(); ++j)
            if (skeleton[j].name == name) return int(j);
        ADD_FAILURE() << "no joint " << name;
        return -1;
    }
};

/// A chain as text: "Leg > Foot [Foot_end] -> Hips at Leg".
std::string shown(const ChainPlan::Chain& chain, const Creature& c) {
    const auto name = [&](int j) -> const std::string& { return c.skeleton[size_t(j)].name; };
    std::string text;
    for (int j : chain.bodies) {
        if (!text.empty()) text.append(" > ");
        text.append(name(j));
    }
    if (chain.end >= 0) text.append(" [").append(name(chain.end)).append("]");
    if (chain.joinedTo >= 0)
        text.append(" -> ").append(name(chain.joinedTo)).append(" at ").append(name(chain.joined));
    return text;
}

struct PlanCase {
    std::string name;
    std::vector<std::string> existing;   ///< slot bones
    std::vector<std::string> notInScene; ///< joints with another object between them and their parent joint
    std::vector<std::string> chains;
    std::vector<std::string> leftOut;
};

void PrintTo(const PlanCase& c, std::ostream* out) {
    *out << c.name;
}

class ChainPlans : public testing::TestWithParam<PlanCase> {};

TEST_P(ChainPlans, GiveEverySkinnedPartOneBodyJoinedToItsNeighbour) {
    const PlanCase& p = GetParam();
    const Creature c;
    const size_t n = c.skeleton.size();
    app::ChainInputs in{c.skeleton, c.skin, std::vector<bool>(n, false), std::vector<bool>(n, true),
                        std::vector<bool>(n, true)};
    for (const std::string& name : p.existing)
        in.existing[size_t(c[name])] = true;
    for (const std::string& name : p.notInScene)
        in.sceneChild[size_t(c[name])] = false;
    if (!p.existing.empty())
        for (size_t j = 0; j < n; ++j)
            in.candidate[j] = !in.existing[j];
    const ChainPlan plan = app::planChains(in);
    std::vector<std::string> chains, leftOut;
    for (const ChainPlan::Chain& chain : plan.chains)
        chains.push_back(shown(chain, c));
    for (int j : plan.leftOut)
        leftOut.push_back(c.skeleton[size_t(j)].name);
    EXPECT_EQ(chains, p.chains);
    EXPECT_EQ(leftOut, p.leftOut);
}

INSTANTIATE_TEST_SUITE_P(Creature, ChainPlans,
                         testing::Values(
                             // Hips go on into the spine (toward their skin), the leg ends at the foot's end
                             // bone, the tail (its base carries too little) hangs from the hips, the prop is
                             // joined where it comes nearest the creature.
                             PlanCase{"Chains",
                                      {},
                                      {},
                                      {"Hips > Spine > Head", "Leg > Foot [Foot_end] -> Hips at Leg",
                                       "Tail -> Hips at Tail", "Prop [Prop_end] -> Foot at Prop"},
                                      {"Root", "Foot_end", "TailBase", "Prop_end"}},
                             // Something between the leg and its foot: a connector along a chain joins a
                             // joint to its scene parent, so the foot starts a chain of its own.
                             PlanCase{"ObjectBetweenJoints",
                                      {},
                                      {"Foot"},
                                      {"Hips > Spine > Head", "Leg [Foot] -> Hips at Leg",
                                       "Foot [Foot_end] -> Leg at Foot", "Tail -> Hips at Tail",
                                       "Prop [Prop_end] -> Foot at Prop"},
                                      {"Root", "Foot_end", "TailBase", "Prop_end"}},
                             // Around the slot bones of a humanoid only what hangs off them is planned.
                             PlanCase{"AroundSlots",
                                      {"Hips", "Spine", "Head", "Leg", "Foot"},
                                      {},
                                      {"Tail -> Hips at Tail", "Prop [Prop_end] -> Foot at Prop"},
                                      {"Root", "Foot_end", "TailBase", "Prop_end"}}),
                         [](const testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

TEST(ChainPlan, SkinSpreadOverManyJointsStillMakesBodies) {
    // A snake of 40 vertebrae, each 2.5 % of the skin: under the body-part share, yet a rig.
    Creature snake;
    snake.skeleton.clear();
    snake.skin.clear();
    int at = -1;
    for (int v = 0; v < 40; ++v) {
        std::string name = "V";
        name.append(std::to_string(v));
        at = snake.add(name, at, {double(v), 0, 0}, 0.025, {v + 0.5, 0, 0});
    }
    const size_t n = snake.skeleton.size();
    const ChainPlan plan = app::planChains({snake.skeleton, snake.skin, std::vector<bool>(n, false),
                                            std::vector<bool>(n, true), std::vector<bool>(n, true)});
    ASSERT_EQ(plan.chains.size(), 1u);
    EXPECT_EQ(plan.chains.front().bodies.size(), 40u);
    EXPECT_TRUE(plan.leftOut.empty());
}

/// The voxel game's player (a body with a head, two arms and two legs, one bone each), rigged
/// on the chains template through the generator's buttons.
struct VoxelPlayerChains : testing::Test {
    app::Session session{true};
    host::Document doc = session.newDocument();
    std::vector<app::SkeletonJoint> skeleton;
    ChainPlan plan;
    app::RunContext context = session.runContext(doc);

    void SetUp() override {
        app::importModel(session.engine(), doc,
                         std::string(FLUMPET_GAME_MODELS) +
                             "/games/minetest_game/mods/player_api/models/character.b3d",
                         [](const std::string&) {});
        skeleton = app::skeletonOf(doc);
        ASSERT_EQ(skeleton.size(), 6u);
        const size_t n = skeleton.size();
        plan = app::planChains({skeleton, app::skinOf(doc, skeleton), std::vector<bool>(n, false),
                                std::vector<bool>(n, true), std::vector<bool>(n, true)});
        context.generator = context.createGenerator("Flumpet");
        ASSERT_TRUE(context.generator.alive());
    }
    host::Object joint(const std::string& name) const { return app::findObject(doc, name); }
    /// The settings the chains are built with, set beforehand: a parameter set is no undo step
    /// of its own (undoing a press gives the generator back its settings as they were at the
    /// press), so the undo test starts where the first press does.
    void presetSettings() {
        for (const char* setting :
             {"ADDITIONAL_SETTINGS_CONTROL_FOLLOW_POSITION=0",
              "ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION=0",
              "ADDITIONAL_SETTINGS_CONTROL_FOLLOW_DENSITY=1000",
              "ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION_MASS=10", "CONNECTOR_MODE=1"})
            app::runStep(context, app::Step{app::StepKind::Set, setting, "test"});
    }
};

TEST_F(VoxelPlayerChains, EveryPartIsOneBodyAndTheConnectorsJoinThemIntoOneTree) {
    std::vector<std::string> planned;
    for (const ChainPlan::Chain& chain : plan.chains)
        for (int j : chain.bodies)
            planned.push_back(skeleton[size_t(j)].name);
    std::sort(planned.begin(), planned.end());
    EXPECT_EQ(planned,
              (std::vector<std::string>{"Arm_Left", "Arm_Right", "Body", "Head", "Leg_Left", "Leg_Right"}));

    app::buildChains(context, plan, skeleton, app::skinOf(doc, skeleton), false);

    // One body tag and a collider under every joint; a body per joint, nothing else a body.
    std::map<host::NodeId, size_t> bodyIndex;
    for (const app::SkeletonJoint& j : skeleton) {
        const host::Object o = joint(j.name);
        int tags = 0;
        for (const host::Tag& t : o.tags())
            tags += t.type() == host::tagtype::DynamicsBody;
        EXPECT_EQ(tags, 1) << j.name;
        bool collider = false;
        for (host::Object c = o.firstChild(); c.alive(); c = c.next())
            collider = collider || (c.type() == host::type::Polygon && c.name().ends_with("_collider")) ||
                       c.name().ends_with("_SubD");
        EXPECT_TRUE(collider) << j.name << " has no collider";
        bodyIndex[o.id()] = bodyIndex.size();
    }
    // The connectors: each chain top joined to the body it hangs from; together one tree over
    // all six bodies (five connectors, every body reached, none joined to itself).
    std::set<std::pair<std::string, std::string>> joins;
    std::vector<size_t> group(bodyIndex.size());
    std::iota(group.begin(), group.end(), 0);
    const auto find = [&](size_t b) {
        while (group[b] != b)
            b = group[b];
        return b;
    };
    int connectors = 0;
    for (const host::Object& o : app::allObjects(doc)) {
        if (o.type() != host::type::Connector) continue;
        ++connectors;
        host::Value a, b;
        ASSERT_TRUE(o.getParameter(host::DescID(host::forceparam::ObjectA), a));
        ASSERT_TRUE(o.getParameter(host::DescID(host::forceparam::ObjectB), b));
        const host::NodeId ia = std::get<host::Link>(a).id, ib = std::get<host::Link>(b).id;
        ASSERT_TRUE(bodyIndex.count(ia) && bodyIndex.count(ib))
            << o.name() << " joins something that is no body";
        ASSERT_NE(ia, ib) << o.name();
        joins.insert(
            {host::Object(&session.engine(), ia).name(), host::Object(&session.engine(), ib).name()});
        group[find(bodyIndex[ia])] = find(bodyIndex[ib]);
    }
    EXPECT_EQ(connectors, 5);
    for (size_t b = 0; b < group.size(); ++b)
        EXPECT_EQ(find(b), find(0)) << "body " << b << " hangs loose";
    for (const char* limb : {"Head", "Arm_Left", "Arm_Right", "Leg_Left", "Leg_Right"})
        EXPECT_TRUE(joins.count({"Body", limb})) << limb << " is not joined to the body";
}

TEST_F(VoxelPlayerChains, UndoTakesTheWholeRigBack) {
    presetSettings();
    const std::string before = scene::saveDocument(session.engine(), doc.id());
    const size_t steps = session.engine().undoSteps(doc.id());
    app::buildChains(context, plan, skeleton, app::skinOf(doc, skeleton), true);
    ASSERT_NE(scene::saveDocument(session.engine(), doc.id()), before);
    for (size_t s = session.engine().undoSteps(doc.id()); s > steps; --s)
        ASSERT_TRUE(session.engine().undo(doc.id()));
    EXPECT_EQ(scene::saveDocument(session.engine(), doc.id()), before);
}

} // namespace
} // namespace flumpet::test
