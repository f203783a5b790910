// The baked motion in the glTF file, read back and posed from the file alone: the bodies stand
// where the bake put them, and whatever rides on them (connectors, springs, joints, the skin)
// goes with them.
#include "gltf_export.h"
#include "gltf_files.h"
#include "host/geometry_handles.h"
#include "host/ids.h"
#include "mannequin.h"
#include "rig.h"
#include "run_steps.h"
#include "scene/dynamics/simulation.h"
#include "session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace flumpet::test {
namespace {

using host::Matrix;
using host::Vector;

constexpr double Metres = 0.01; // per scene unit

void expectSamePlacement(const Matrix& got, const Matrix& expected, double offsetTolerance) {
    EXPECT_LT(host::length(got.off - expected.off), offsetTolerance);
    for (const auto& [g, e] : {std::pair{got.v1, expected.v1}, {got.v2, expected.v2}, {got.v3, expected.v3}})
        EXPECT_LT(host::length(g - e), 1e-3);
}

// The mannequin rigged with connectors and springs, baked falling for a second onto a ground
// plane a metre below its feet, at 25 frames a second.
struct GltfAnimation : testing::Test {
    app::Session session{true};
    host::Document doc = session.newDocument();
    const scene::BakedMotion* motion = nullptr;
    std::filesystem::path file = std::filesystem::path(testing::TempDir()) /
                                 ("flumpet_gltf_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".gltf");

    void SetUp() override {
        app::insertMannequin(session.engine(), doc, app::makeMannequin(2000));
        app::RunContext context = session.runContext(doc);
        context.generator = app::prepareRig(session, doc, "auto", true);
        app::runStep(context, app::Step{app::StepKind::Press, "CMD_CREATE", "create"});
        app::runStep(context, app::Step{app::StepKind::Press, "CMD_CREATE_SPRINGS", "springs"});
        const host::Node hook = doc.sceneHook(host::hook::DynamicsSettings);
        ASSERT_TRUE(hook.alive());
        hook.setParameter(host::DescID(scene::bakeparam::Seconds), 1.0);
        hook.setParameter(host::DescID(scene::bakeparam::Ground), true);
        hook.setParameter(host::DescID(scene::bakeparam::GroundHeight), -100.0);
        doc.setParameter(host::DescID(host::docparam::FrameRate), 25.0);
        session.engine().setActiveDocument(doc.id());
        app::runStep(context, app::Step{app::StepKind::Press, "CMD_BAKE", "bake"});
        motion = session.engine().dynamics().bakedMotion(doc.id());
        ASSERT_TRUE(motion);
        ASSERT_EQ(motion->frames.size(), 26u);
        ASSERT_EQ(motion->bodies.size(), 22u);
    }
    void TearDown() override { std::filesystem::remove(file); }

    app::GltfReport exportAndRead(std::optional<PosedGltf>& posed) {
        const app::GltfReport report = app::exportGltf(doc, file.string(), motion);
        posed.emplace(file.string());
        return report;
    }

    host::Object object(const std::string& name) {
        std::vector<host::Object> todo{doc.firstObject()};
        while (!todo.empty()) {
            const host::Object o = todo.back();
            todo.pop_back();
            if (!o.alive()) continue;
            if (o.name() == name) return o;
            todo.push_back(o.next());
            todo.push_back(o.firstChild());
        }
        return {};
    }

    std::map<std::string, size_t> bodiesByName() {
        std::map<std::string, size_t> out;
        for (size_t b = 0; b < motion->bodies.size(); ++b) out[host::Object(&session.engine(), motion->bodies[b]).name()] = b;
        return out;
    }
};

// Played to the last keyframe, every body's node stands where the bake put it (in metres), and
// the animation moves exactly the bodies, connectors and springs, each by translation, rotation
// and scale.
TEST_F(GltfAnimation, LastKeyframeReproducesTheBakedWorldMatrices) {
    std::optional<PosedGltf> posed;
    const app::GltfReport report = exportAndRead(posed);
    EXPECT_EQ(report.keyframes, 26);
    const tinygltf::Model& model = posed->model();
    ASSERT_EQ(model.animations.size(), 1u);
    ASSERT_EQ(posed->keys(), 26u);
    const std::vector<float> times = posed->floats(model.animations[0].samplers[0].input);
    EXPECT_FLOAT_EQ(times.back(), 1.0f); // frame 25 at 25 frames a second

    const std::map<std::string, size_t> bodies = bodiesByName();
    std::map<int, std::set<std::string>> paths;
    for (const tinygltf::AnimationChannel& c : model.animations[0].channels) paths[c.target_node].insert(c.target_path);
    int connectors = 0, springs = 0;
    for (const auto& [node, p] : paths) {
        const tinygltf::Node& n = model.nodes[size_t(node)];
        SCOPED_TRACE(n.name);
        EXPECT_EQ(p, (std::set<std::string>{"translation", "rotation", "scale"}));
        EXPECT_TRUE(n.matrix.empty());
        const std::string kind = n.extras.Has("kind") ? n.extras.Get("kind").Get<std::string>() : "";
        connectors += kind == "connector";
        springs += kind == "spring";
        EXPECT_TRUE(bodies.count(n.name) || kind == "connector" || kind == "spring");
    }
    EXPECT_EQ(connectors, 21);
    EXPECT_EQ(springs, 21);
    EXPECT_EQ(report.animatedNodes, 22 + connectors + springs);
    EXPECT_EQ(int(paths.size()), report.animatedNodes);

    double fallen = 0;
    for (const auto& [name, b] : bodies) {
        SCOPED_TRACE(name);
        const int node = posed->node(name);
        ASSERT_TRUE(posed->animated(node));
        Matrix expected = motion->frames.back()[b];
        expected.off = expected.off * Metres;
        expectSamePlacement(posed->world(node, 25), expected, 0.0005);
        fallen = std::max(fallen, host::length(expected.off - motion->frames.front()[b].off * Metres));
    }
    EXPECT_GT(fallen, 0.5); // the bodies fell: the keys are not just the rest pose
}

// A connector or spring keeps its place on its first body (object A) through the fall, and, the
// rig holding together, stays near its place on the second body too.
TEST_F(GltfAnimation, ConnectorsAndSpringsMoveWithTheBodiesTheyJoin) {
    std::optional<PosedGltf> posed;
    exportAndRead(posed);
    int checked = 0;
    for (size_t n = 0; n < posed->model().nodes.size(); ++n) {
        const tinygltf::Node& node = posed->model().nodes[n];
        if (!node.extras.Has("kind")) continue;
        SCOPED_TRACE(node.name);
        const tinygltf::Value& parameters = node.extras.Get("parameters");
        const std::string pathA = parameters.Get("object_a").Get<std::string>(), pathB = parameters.Get("object_b").Get<std::string>();
        const int a = posed->node(pathA.substr(pathA.rfind('/') + 1)), b = posed->node(pathB.substr(pathB.rfind('/') + 1));
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        const int self = int(n);
        const Matrix onA = host::inverse(posed->world(a)) * posed->world(self);
        expectSamePlacement(host::inverse(posed->world(a, 25)) * posed->world(self, 25), onA, 1e-5);
        const Vector onB = host::inverse(posed->world(b)) * posed->world(self).off;
        EXPECT_LT(host::length(host::inverse(posed->world(b, 25)) * posed->world(self, 25).off - onB), 0.03);
        EXPECT_GT(host::length(posed->world(self, 25).off - posed->world(self).off), 0.2); // it fell with them
        ++checked;
    }
    EXPECT_EQ(checked, 42);
}

// Joints that are not bodies: under a body they go with it; outside every body they keep their
// offset from the body nearest them at rest. The skin weighted to such a joint goes with it
// rather than hanging where the character stood.
TEST_F(GltfAnimation, JointsAndTheSkinFollowTheirNearestBodies) {
    // A joint of its own at the top of the scene, just above the head's end, which the points of
    // the crown of the head follow alone.
    host::Object crown(&session.engine(), session.engine().allocObject(host::type::Joint));
    crown.setName("Crown");
    doc.insertLast(crown);
    crown.setLocalPosition({0, 180, 2});
    host::Object body = object("Body");
    const host::WeightTag weights(body.tag(host::tagtype::Weight));
    ASSERT_TRUE(weights.alive());
    const int32_t crownIndex = weights.addJoint(crown);
    const host::PolygonObject mesh(body);
    std::vector<size_t> crownPoints;
    for (int32_t p = 0; p < mesh.pointCount(); ++p) {
        if ((mesh.globalMatrix() * mesh.points()[size_t(p)]).y < 172) continue;
        for (int32_t j = 0; j < weights.jointCount(); ++j) weights.setWeight(j, p, j == crownIndex ? 1.0 : 0.0);
        crownPoints.push_back(size_t(p));
    }
    ASSERT_GT(crownPoints.size(), 3u);

    std::optional<PosedGltf> posed;
    exportAndRead(posed);
    const int head = posed->node("Head");
    // The crown rides on the head, the body nearest it; a joint under a body rides on that body.
    for (const auto& [joint, carrier] : {std::pair{"Crown", head}, {"HeadTop_End", head}, {"LeftHandIndex1", posed->node("LeftHand")},
                                         {"RightToe_End", posed->node("RightToeBase")}}) {
        SCOPED_TRACE(joint);
        const int n = posed->node(joint);
        ASSERT_GE(n, 0);
        expectSamePlacement(host::inverse(posed->world(carrier, 25)) * posed->world(n, 25),
                            host::inverse(posed->world(carrier)) * posed->world(n), 1e-5);
    }
    EXPECT_TRUE(posed->animated(posed->node("Crown")));
    EXPECT_LT(posed->world(posed->node("Crown"), 25).off.y, 1.0); // it fell

    // Posed at the last keyframe, the skin has fallen with the colliders: the crown's points keep
    // their distance from the head, and no point that one joint alone moves is further from the
    // colliders than at rest.
    const int skin = posed->node("Body");
    const std::vector<Vector> rest = posed->skinnedPoints(skin), fallen = posed->skinnedPoints(skin, 25);
    for (size_t p : crownPoints)
        EXPECT_NEAR(host::length(fallen[p] - posed->world(head, 25).off), host::length(rest[p] - posed->world(head).off), 1e-4);
    const auto colliderPoints = [&](std::optional<size_t> key) {
        std::vector<Vector> out; // every mesh but the skin
        for (size_t n = 0; n < posed->model().nodes.size(); ++n) {
            const tinygltf::Node& collider = posed->model().nodes[n];
            if (collider.mesh < 0 || collider.skin >= 0) continue;
            const tinygltf::Primitive& p = posed->model().meshes[size_t(collider.mesh)].primitives[0];
            const std::vector<float> points = posed->floats(p.attributes.at("POSITION"));
            const Matrix world = posed->world(int(n), key);
            for (size_t i = 0; i + 2 < points.size(); i += 3) out.push_back(world * Vector{points[i], points[i + 1], points[i + 2]});
        }
        return out;
    };
    const auto distance = [](const Vector& p, const std::vector<Vector>& points) {
        double best = 1e9;
        for (const Vector& q : points) best = std::min(best, host::length(p - q));
        return best;
    };
    const std::vector<Vector> restColliders = colliderPoints(std::nullopt), fallenColliders = colliderPoints(25);
    ASSERT_GT(restColliders.size(), 1000u);
    double drift = 0;
    int rigid = 0;
    for (size_t p = 0; p < rest.size(); ++p) {
        double strongest = 0;
        for (int32_t j = 0; j < weights.jointCount(); ++j) strongest = std::max(strongest, weights.weight(j, int32_t(p)));
        if (strongest < 0.999) continue; // blended points bend off the rigid pieces, as blending does
        drift = std::max(drift, distance(fallen[p], fallenColliders) - distance(rest[p], restColliders));
        ++rigid;
    }
    ASSERT_GT(rigid, 100);
    EXPECT_LT(drift, 0.01);
    EXPECT_LT(fallen[crownPoints[0]].y, rest[crownPoints[0]].y - 0.5); // well below where the head was
}

} // namespace
} // namespace flumpet::test
