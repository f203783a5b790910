// `flumpet rig --physics`: the rig in the glTF physics extensions, read back from the file alone
// and compared with the rig the scene file holds.
#include "cli_fixture.h"
#include "gltf_files.h"
#include "gltf_validator.h"
#include "host/ids.h"
#include "module/module_fixture.h"
#include "object_paths.h"
#include "real_characters.h"
#include "scene/dynamics/simulation.h"
#include "scene/scene_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <sys/wait.h>

namespace flumpet::test {
namespace {

using tinygltf::Value;

const std::string PhysicsCheck = std::string(FLUMPET_SOURCE_DIR) + "/tools/physics-check";

bool physicsCheckInstalled() {
    return std::filesystem::exists(PhysicsCheck + "/node_modules/@dimforge/rapier3d-compat") &&
           std::system("node --version >/dev/null 2>&1") == 0;
}

class PhysicsCli : public CliFixture {
  protected:
    /// The second engine's check on a file: its exit status and its one-line JSON report.
    CliResult runNode(const std::string& file) const {
        CliResult r;
        const std::string out = path("check.txt"), err = path("check.err.txt");
        const int status = std::system(
            ("node '" + PhysicsCheck + "/check.js' '" + file + "' >'" + out + "' 2>'" + err + "'").c_str());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read(out);
        r.err = read(err);
        return r;
    }
    /// The second engine, given nothing but the file, lets the rig fall onto a ground plane for
    /// 3 s: every value stays finite, every body and joint is there, no joint comes apart by more
    /// than 2 % of the character's height or goes past its limits by more than our own stability
    /// report allows (0.2 rad). Returns its report.
    nlohmann::json expectSecondEngineHolds(const std::string& file, int bodies, int joints) const {
        const CliResult check = runNode(path(file));
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        const nlohmann::json report = nlohmann::json::parse(check.out);
        EXPECT_TRUE(report["finite"].get<bool>()) << check.out;
        EXPECT_EQ(report["bodies"], bodies) << check.out;
        EXPECT_EQ(report["joints"], joints) << check.out;
        EXPECT_LE(report["worstJointGap"].get<double>(), 0.02 * report["height"].get<double>()) << check.out;
        EXPECT_LE(report["worstLimitExcess"].get<double>(), 0.2) << check.out;
        return report;
    }
    /// Rigs a character with springs, bakes its fall and writes the physics file, then
    /// expectFallsAsOurBake.
    void expectSecondEngineFallsAsOurBake(const std::string& input,
                                          const std::string& options = "--map auto") const;
    /// The second engine holds the rig of the physics file, and its fall from that file alone
    /// ends with the pelvis (the body every connector hangs from) within 10 % of the character's
    /// height of where our bake, kept in the scene file, leaves it.
    void expectFallsAsOurBake(const std::string& sceneFile, const std::string& physicsFile) const;
};

struct LoadedScene : ModuleFixture {
    host::Document doc;
    explicit LoadedScene(const std::string& path) : doc(&engine, scene::loadDocumentFile(engine, path)) {}
};

const Value& rigidBodies(const tinygltf::Node& n) {
    return n.extensions.at("KHR_physics_rigid_bodies");
}
bool hasRigidBodies(const tinygltf::Node& n) {
    return n.extensions.count("KHR_physics_rigid_bodies") > 0;
}

std::vector<double> numbers(const Value& v) {
    std::vector<double> out;
    for (size_t i = 0; i < v.ArrayLen(); ++i)
        out.push_back(v.Get(int(i)).GetNumberAsDouble());
    return out;
}

std::vector<int> axes(const Value& limit, const char* kind) {
    std::vector<int> out;
    if (!limit.Has(kind)) return out;
    for (double a : numbers(limit.Get(kind)))
        out.push_back(int(a));
    return out;
}

/// The limit of the joint on exactly these axes, if any.
std::optional<Value> limitOn(const Value& joint, const char* kind, const std::vector<int>& on) {
    const Value& limits = joint.Get("limits");
    for (size_t i = 0; i < limits.ArrayLen(); ++i)
        if (axes(limits.Get(int(i)), kind) == on) return limits.Get(int(i));
    return std::nullopt;
}

double numberOr(const Value& v, const char* key, double fallback) {
    return v.Has(key) ? v.Get(key).GetNumberAsDouble() : fallback;
}

// BCN, rigged automatically: every body moves with the mass the bake gives it, every connector is
// a joint between its two bodies at its own place with its own limits, every collider has its shape.
TEST_F(PhysicsCli, RealCharacterRigIsWrittenInThePhysicsExtensions) {
    const CliResult r = run("rig '" + bcn() + "' --map auto --springs --physics rig.glb -o rig.json --quiet");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    if (gltfValidatorInstalled()) {
        EXPECT_TRUE(validGltf(path("rig.glb")));
    }

    const PosedGltf file(path("rig.glb"));
    const tinygltf::Model& m = file.model();
    EXPECT_TRUE(m.animations.empty()) << "a reader would play the animation instead of simulating";
    const Value& top = m.extensions.at("KHR_physics_rigid_bodies");
    const Value& joints = top.Get("physicsJoints");
    const Value& shapes = m.extensions.at("KHR_implicit_shapes").Get("shapes");
    ASSERT_GE(top.Get("physicsMaterials").ArrayLen(), 1u);

    LoadedScene scene(path("rig.json"));
    std::map<host::NodeId, scene::BodyMass> bake;
    for (const scene::BodyMass& b : scene::bodyMasses(scene.engine, scene.doc.id()))
        bake[b.body] = b;
    ASSERT_EQ(bake.size(), 22u);

    // Bodies: a motion with the bake's mass in kilograms, and a collider under each.
    double total = 0.0;
    std::map<host::NodeId, int> bodyNode;
    for (const host::Object& o : app::allObjects(scene.doc)) {
        if (!o.tag(host::tagtype::DynamicsBody).alive()) continue;
        const int n = file.node(o.name());
        ASSERT_GE(n, 0) << o.name();
        bodyNode[o.id()] = n;
        ASSERT_TRUE(hasRigidBodies(m.nodes[size_t(n)])) << o.name();
        const Value& motion = rigidBodies(m.nodes[size_t(n)]).Get("motion");
        ASSERT_TRUE(motion.IsObject()) << o.name();
        const double mass = numberOr(motion, "mass", 0.0);
        EXPECT_TRUE(std::isfinite(mass) && mass > 0.0) << o.name() << " " << mass;
        ASSERT_TRUE(bake.count(o.id())) << o.name();
        EXPECT_NEAR(mass, bake[o.id()].mass * 1e-6, 1e-9 * bake[o.id()].mass) << o.name();
        total += mass;
        for (double i : numbers(motion.Get("inertiaDiagonal")))
            EXPECT_TRUE(std::isfinite(i) && i > 0.0) << o.name();
        double q = 0.0;
        for (double c : numbers(motion.Get("inertiaOrientation")))
            q += c * c;
        EXPECT_NEAR(q, 1.0, 1e-6) << o.name();
        EXPECT_EQ(numbers(motion.Get("centerOfMass")).size(), 3u) << o.name();

        int colliders = 0;
        for (int c : m.nodes[size_t(n)].children) {
            const tinygltf::Node& child = m.nodes[size_t(c)];
            if (!hasRigidBodies(child) || !rigidBodies(child).Has("collider")) continue;
            ++colliders;
            const Value& geometry = rigidBodies(child).Get("collider").Get("geometry");
            if (geometry.Has("shape")) {
                const Value& shape = shapes.Get(geometry.Get("shape").GetNumberAsInt());
                const std::string type = shape.Get("type").Get<std::string>();
                EXPECT_TRUE(shape.Get(type).IsObject()) << o.name() << " " << type;
            } else {
                ASSERT_TRUE(geometry.Get("convexHull").Get<bool>()) << o.name();
                const tinygltf::Node& hull = m.nodes[size_t(geometry.Get("node").GetNumberAsInt())];
                ASSERT_GE(hull.mesh, 0) << o.name();
                const int points = m.meshes[size_t(hull.mesh)].primitives.at(0).attributes.at("POSITION");
                EXPECT_GE(m.accessors[size_t(points)].count, 4u) << o.name();
            }
        }
        EXPECT_GE(colliders, 1) << o.name() << " has no collider";
    }
    // Densities per cubic metre, lengths in centimetres: a grown man weighs tens of kilograms.
    EXPECT_GT(total, 40.0);
    EXPECT_LT(total, 120.0);

    // Connectors: a joint under body A connected to a frame under body B, both where the
    // connector stands (metres), with the connector's limits.
    int connectors = 0, hinges = 0;
    for (const host::Object& o : app::allObjects(scene.doc)) {
        if (o.type() != host::type::Connector) continue;
        ++connectors;
        const host::Container data = o.data();
        const int nodeA = bodyNode.at(scene.doc.resolve(data.getLinkId(host::forceparam::ObjectA)).id());
        const int nodeB = bodyNode.at(scene.doc.resolve(data.getLinkId(host::forceparam::ObjectB)).id());
        std::optional<Value> link;
        int frameA = -1;
        for (int c : m.nodes[size_t(nodeA)].children)
            if (hasRigidBodies(m.nodes[size_t(c)]) && rigidBodies(m.nodes[size_t(c)]).Has("joint") &&
                m.nodes[size_t(c)].name == o.name() + " frame A")
                link = rigidBodies(m.nodes[size_t(c)]).Get("joint"), frameA = c;
        ASSERT_TRUE(link) << o.name() << " has no joint under its first body";
        const int frameB = link->Get("connectedNode").GetNumberAsInt();
        EXPECT_EQ(file.parent(frameB), nodeB) << o.name();
        EXPECT_FALSE(link->Get("enableCollision").Get<bool>()) << o.name();
        const host::Vector at = o.globalPosition() * 0.01;
        EXPECT_LT(host::length(file.world(frameA).off - at), 1e-5) << o.name();
        EXPECT_LT(host::length(file.world(frameB).off - at), 1e-5) << o.name();
        const host::Matrix turnA = file.world(frameA), turnB = file.world(frameB);
        EXPECT_LT(host::length(turnA.v1 - turnB.v1) + host::length(turnA.v2 - turnB.v2) +
                      host::length(turnA.v3 - turnB.v3),
                  1e-5)
            << o.name() << ": the two frames turn alike at rest";

        const Value& joint = joints.Get(link->Get("joint").GetNumberAsInt());
        ASSERT_TRUE(limitOn(joint, "linearAxes", {0, 1, 2})) << o.name() << ": the frames are held together";
        namespace cp = host::connectorparam;
        ASSERT_NE(data.getInt(cp::AngularLimit), 0) << o.name();
        const double start = std::min(data.getFloat(cp::AngleStart), data.getFloat(cp::AngleEnd));
        const double end = std::max(data.getFloat(cp::AngleStart), data.getFloat(cp::AngleEnd));
        const int32_t type = data.getInt(host::forceparam::Type);
        if (type == host::connectortype::Hinge) {
            // Turning about Z only, from the start of its range to the end.
            ++hinges;
            const auto across = limitOn(joint, "angularAxes", {0, 1});
            const auto about = limitOn(joint, "angularAxes", {2});
            ASSERT_TRUE(across && about) << o.name();
            EXPECT_EQ(numberOr(*across, "max", -1), 0.0) << o.name();
            EXPECT_NEAR(numberOr(*about, "min", 99), start, 1e-9) << o.name();
            EXPECT_NEAR(numberOr(*about, "max", -99), end, 1e-9) << o.name();
            EXPECT_LT(start, end) << o.name();
        } else {
            // The bone along X swings within a cone about it and twists either way of the rest pose.
            ASSERT_EQ(type, host::connectortype::Ragdoll) << o.name();
            const auto cone = limitOn(joint, "angularAxes", {1, 2});
            const auto twist = limitOn(joint, "angularAxes", {0});
            ASSERT_TRUE(cone && twist) << o.name();
            const double halfRange = (end - start) / 2;
            EXPECT_NEAR(numberOr(*cone, "max", -1), std::abs(data.getFloat(cp::PrimaryAngle)), 1e-9)
                << o.name();
            EXPECT_NEAR(numberOr(*twist, "min", 1), -halfRange, 1e-9) << o.name();
            EXPECT_NEAR(numberOr(*twist, "max", -1), halfRange, 1e-9) << o.name();
            EXPECT_GT(halfRange, 0.0) << o.name();
        }
    }
    EXPECT_GT(hinges, 0) << "the knees and elbows are hinges";
    EXPECT_LT(hinges, connectors) << "the rest are ragdoll connectors";
    EXPECT_EQ(connectors, 21);

    // Springs: a joint between the spring's two bodies with no limits and a critically damped
    // drive of the bake's frequency on each axis the spring turns (the bone is X): one that
    // neither holds the bodies together nor keeps them from colliding.
    int springs = 0;
    for (const host::Object& o : app::allObjects(scene.doc)) {
        if (o.type() != host::type::Spring) continue;
        ++springs;
        const host::Container data = o.data();
        const int nodeA = bodyNode.at(scene.doc.resolve(data.getLinkId(host::forceparam::ObjectA)).id());
        const int nodeB = bodyNode.at(scene.doc.resolve(data.getLinkId(host::forceparam::ObjectB)).id());
        const int frameA = file.node(o.name() + " frame A");
        ASSERT_GE(frameA, 0) << o.name();
        EXPECT_EQ(file.parent(frameA), nodeA) << o.name();
        const Value& link = rigidBodies(m.nodes[size_t(frameA)]).Get("joint");
        EXPECT_EQ(file.parent(link.Get("connectedNode").GetNumberAsInt()), nodeB) << o.name();
        EXPECT_TRUE(link.Get("enableCollision").Get<bool>()) << o.name();
        const Value& joint = joints.Get(link.Get("joint").GetNumberAsInt());
        EXPECT_FALSE(joint.Has("limits")) << o.name();
        const bool twist = data.getInt(host::forceparam::Type) == host::springkind::Twist;
        const Value& drives = joint.Get("drives");
        std::vector<int> driven;
        for (size_t i = 0; i < drives.ArrayLen(); ++i) {
            const Value& d = drives.Get(int(i));
            driven.push_back(d.Get("axis").GetNumberAsInt());
            EXPECT_EQ(d.Get("type").Get<std::string>(), "angular") << o.name();
            EXPECT_EQ(d.Get("mode").Get<std::string>(), "acceleration") << o.name();
            EXPECT_EQ(numberOr(d, "positionTarget", 1), 0.0) << o.name();
            EXPECT_EQ(numberOr(d, "velocityTarget", 1), 0.0) << o.name();
            EXPECT_DOUBLE_EQ(numberOr(d, "stiffness", 0), scene::SpringFrequency * scene::SpringFrequency)
                << o.name();
            EXPECT_DOUBLE_EQ(numberOr(d, "damping", 0), 2 * scene::SpringFrequency) << o.name();
        }
        EXPECT_EQ(driven, (twist ? std::vector<int>{0} : std::vector<int>{1, 2})) << o.name();
        EXPECT_EQ(joint.Get("extras").Get("kind").Get<std::string>(), twist ? "twist" : "bend") << o.name();
    }
    EXPECT_GT(springs, 0);
    EXPECT_EQ(joints.ArrayLen(), size_t(connectors + springs));
}

/// The pelvis: the body that no connector hangs from another, the root of the rig's tree (the
/// heaviest of them where a body hangs from two and the tree has two roots).
std::optional<host::Object> pelvisOf(LoadedScene& scene) {
    std::set<host::NodeId> hanging, holding;
    for (const host::Object& o : app::allObjects(scene.doc)) {
        if (o.type() != host::type::Connector) continue;
        const host::Container data = o.data();
        holding.insert(scene.doc.resolve(data.getLinkId(host::forceparam::ObjectA)).id());
        hanging.insert(scene.doc.resolve(data.getLinkId(host::forceparam::ObjectB)).id());
    }
    std::optional<scene::BodyMass> root;
    for (const scene::BodyMass& b : scene::bodyMasses(scene.engine, scene.doc.id()))
        if (holding.count(b.body) && !hanging.count(b.body) && (!root || b.mass > root->mass)) root = b;
    if (!root) return std::nullopt;
    return scene.doc.resolve(root->body);
}

void PhysicsCli::expectSecondEngineFallsAsOurBake(const std::string& input,
                                                  const std::string& options) const {
    const CliResult r = run("rig '" + input + "' " + options +
                            " --springs --simulate --seed 1 -o rig.json --physics rig.glb --quiet");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    expectFallsAsOurBake("rig.json", "rig.glb");
}

void PhysicsCli::expectFallsAsOurBake(const std::string& sceneFile, const std::string& physicsFile) const {
    if (gltfValidatorInstalled()) {
        EXPECT_TRUE(validGltf(path(physicsFile)));
    }
    LoadedScene scene(path(sceneFile));
    const scene::BakedMotion* motion = scene.engine.dynamics().bakedMotion(scene.doc.id());
    ASSERT_NE(motion, nullptr);
    const std::optional<host::Object> pelvis = pelvisOf(scene);
    ASSERT_TRUE(pelvis) << "no body is the root of the connectors";
    const auto index =
        std::find(motion->bodies.begin(), motion->bodies.end(), pelvis->id()) - motion->bodies.begin();
    ASSERT_LT(size_t(index), motion->bodies.size()) << pelvis->name();
    host::Value ground;
    ASSERT_TRUE(scene.doc.sceneHook(host::hook::DynamicsSettings)
                    .getParameter(host::DescID(scene::bakeparam::GroundHeight), ground));
    const double ours = (motion->frames.back()[size_t(index)].off.y - std::get<double>(ground)) * 0.01;

    if (!physicsCheckInstalled())
        GTEST_SKIP() << "the second engine is not installed (scripts/test installs it)";
    const nlohmann::json report =
        expectSecondEngineHolds(physicsFile, int(motion->bodies.size()), motion->connectors);
    ASSERT_TRUE(report["restHeights"].contains(pelvis->name())) << report;
    const double theirs = report["restHeights"][pelvis->name()].get<double>();
    EXPECT_NEAR(theirs, ours, 0.1 * report["height"].get<double>())
        << pelvis->name() << " rests " << theirs << " m above the ground in the second engine, " << ours
        << " m in our bake";
}

class PhysicsCharacters : public PhysicsCli, public testing::WithParamInterface<CharacterCase> {};

// Every real character, rigged automatically with springs: the second engine simulates its fall
// within the bounds above.
TEST_P(PhysicsCharacters, FallInTheSecondEngineAsInOurBake) {
    expectSecondEngineFallsAsOurBake(GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Files, PhysicsCharacters, testing::ValuesIn(characters()),
                         [](const testing::TestParamInfo<CharacterCase>& info) { return info.param.name; });

// The demo's mannequin, from a scene file.
TEST_F(PhysicsCli, MannequinFallsInTheSecondEngineAsInOurBake) {
    ASSERT_EQ(run("mannequin --triangles 2000 -o mannequin.json --quiet").status, 0);
    expectSecondEngineFallsAsOurBake(path("mannequin.json"), "");
}

// A `flumpet run` step writes the rig as it stands: here with follow strengths, which become
// drives from a fixed frame where each body starts to the body, as strong as the bake pulls. The
// second engine then holds the character up as our bake does.
TEST_F(PhysicsCli, RunStepWritesFollowStrengthsAsDrives) {
    ASSERT_EQ(run("rig '" + bcn() + "' --map auto --simulate --seed 1 -o rig.json --quiet").status, 0);
    const CliResult r = run(
        "run rig.json --set SETTINGS_CONTROL_FOLLOW_POSITION=0.5 --set SETTINGS_CONTROL_FOLLOW_ROTATION=0.25 "
        "--press CMD_BAKE --physics held.glb -o held.json");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("--physics held.glb: 22 bodies, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", 21 joints, 0 springs, 22 follow strengths"), std::string::npos) << r.out;

    const PosedGltf file(path("held.glb"));
    const tinygltf::Model& m = file.model();
    const Value& joints = m.extensions.at("KHR_physics_rigid_bodies").Get("physicsJoints");
    int follows = 0;
    {
        LoadedScene scene(path("held.json")); // one module engine at a time: gone before the check below
        for (const host::Object& o : app::allObjects(scene.doc)) {
            if (!o.tag(host::tagtype::DynamicsBody).alive()) continue;
            ++follows;
            const int anchor = file.node(o.name() + " follow anchor");
            ASSERT_GE(anchor, 0) << o.name();
            EXPECT_EQ(file.parent(anchor), -1) << o.name() << ": no motion may carry the fixed frame";
            const Value& link = rigidBodies(m.nodes[size_t(anchor)]).Get("joint");
            const int frame = link.Get("connectedNode").GetNumberAsInt();
            EXPECT_EQ(file.parent(frame), file.node(o.name())) << o.name();
            EXPECT_LT(host::length(file.world(frame).off - file.world(anchor).off), 1e-6)
                << o.name() << ": both where the body starts";
            const Value& joint = joints.Get(link.Get("joint").GetNumberAsInt());
            EXPECT_FALSE(joint.Has("limits")) << o.name();
            const Value& drives = joint.Get("drives");
            ASSERT_EQ(drives.ArrayLen(), 6u) << o.name();
            for (size_t i = 0; i < drives.ArrayLen(); ++i) {
                const Value& d = drives.Get(int(i));
                const bool linear = d.Get("type").Get<std::string>() == "linear";
                const double share = linear ? 0.5 : 0.25;
                EXPECT_EQ(d.Get("mode").Get<std::string>(), "acceleration") << o.name();
                EXPECT_DOUBLE_EQ(numberOr(d, "stiffness", 0),
                                 share * scene::FollowFrequency * scene::FollowFrequency)
                    << o.name();
                EXPECT_DOUBLE_EQ(numberOr(d, "damping", 0), share * 2 * scene::FollowFrequency) << o.name();
            }
            const Value& extras = joint.Get("extras");
            EXPECT_DOUBLE_EQ(numberOr(extras, "follow_position", 0), 50.0) << o.name();
            EXPECT_DOUBLE_EQ(numberOr(extras, "follow_rotation", 0), 25.0) << o.name();
        }
    }
    EXPECT_EQ(follows, 22);
    expectFallsAsOurBake("held.json", "held.glb");
}

} // namespace
} // namespace flumpet::test
