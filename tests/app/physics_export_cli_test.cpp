// `flumpet rig --physics`: the rig in the glTF physics extensions, read back from the file alone
// and compared with the rig the scene file holds.
#include "cli_fixture.h"
#include "gltf_files.h"
#include "gltf_validator.h"
#include "host/ids.h"
#include "module/module_fixture.h"
#include "object_paths.h"
#include "scene/dynamics/simulation.h"
#include "scene/scene_file.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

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
        const int status = std::system(("node '" + PhysicsCheck + "/check.js' '" + file + "' >'" + out + "' 2>'" + err + "'").c_str());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read(out);
        r.err = read(err);
        return r;
    }
    /// The second engine, given nothing but the file, lets the rig fall onto a ground plane:
    /// every value stays finite, every body and joint is there, and no joint comes apart by more
    /// than 2 % of the character's height. Returns its report.
    nlohmann::json expectSecondEngineHolds(const std::string& file, int bodies, int joints) const {
        const CliResult check = runNode(path(file));
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        const nlohmann::json report = nlohmann::json::parse(check.out);
        EXPECT_TRUE(report["finite"].get<bool>()) << check.out;
        EXPECT_EQ(report["bodies"], bodies) << check.out;
        EXPECT_EQ(report["joints"], joints) << check.out;
        EXPECT_LE(report["worstJointGap"].get<double>(), 0.02 * report["height"].get<double>()) << check.out;
        return report;
    }
};

struct LoadedScene : ModuleFixture {
    host::Document doc;
    explicit LoadedScene(const std::string& path) : doc(&engine, scene::loadDocumentFile(engine, path)) {}
};

const Value& rigidBodies(const tinygltf::Node& n) { return n.extensions.at("KHR_physics_rigid_bodies"); }
bool hasRigidBodies(const tinygltf::Node& n) { return n.extensions.count("KHR_physics_rigid_bodies") > 0; }

std::vector<double> numbers(const Value& v) {
    std::vector<double> out;
    for (size_t i = 0; i < v.ArrayLen(); ++i) out.push_back(v.Get(int(i)).GetNumberAsDouble());
    return out;
}

std::vector<int> axes(const Value& limit, const char* kind) {
    std::vector<int> out;
    if (!limit.Has(kind)) return out;
    for (double a : numbers(limit.Get(kind))) out.push_back(int(a));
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
    const CliResult r = run("rig '" + bcn() + "' --map auto --physics rig.glb -o rig.json --quiet");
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
    for (const scene::BodyMass& b : scene::bodyMasses(scene.engine, scene.doc.id())) bake[b.body] = b;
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
        for (double i : numbers(motion.Get("inertiaDiagonal"))) EXPECT_TRUE(std::isfinite(i) && i > 0.0) << o.name();
        double q = 0.0;
        for (double c : numbers(motion.Get("inertiaOrientation"))) q += c * c;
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
        EXPECT_LT(host::length(turnA.v1 - turnB.v1) + host::length(turnA.v2 - turnB.v2) + host::length(turnA.v3 - turnB.v3), 1e-5)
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
            EXPECT_NEAR(numberOr(*cone, "max", -1), std::abs(data.getFloat(cp::PrimaryAngle)), 1e-9) << o.name();
            EXPECT_NEAR(numberOr(*twist, "min", 1), -halfRange, 1e-9) << o.name();
            EXPECT_NEAR(numberOr(*twist, "max", -1), halfRange, 1e-9) << o.name();
            EXPECT_GT(halfRange, 0.0) << o.name();
        }
    }
    EXPECT_GT(hinges, 0) << "the knees and elbows are hinges";
    EXPECT_LT(hinges, connectors) << "the rest are ragdoll connectors";
    EXPECT_EQ(connectors, 21);
    EXPECT_EQ(joints.ArrayLen(), 21u);

    if (!physicsCheckInstalled()) GTEST_SKIP() << "the second engine is not installed (scripts/test installs it)";
    const nlohmann::json report = expectSecondEngineHolds("rig.glb", 22, 21);
    EXPECT_GE(report["colliders"].get<int>(), 22) << report;
    // The character is 1.8 m tall, in metres as the file is.
    EXPECT_NEAR(report["height"].get<double>(), 1.8, 0.3) << report;
}

// The demo's mannequin, from a scene file: valid, and the second engine holds it together.
TEST_F(PhysicsCli, SecondEngineHoldsTheMannequin) {
    ASSERT_EQ(run("mannequin --triangles 2000 -o mannequin.json --quiet").status, 0);
    const CliResult r = run("rig mannequin.json --springs --physics rig.gltf -o rig.json --quiet");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    if (gltfValidatorInstalled()) {
        EXPECT_TRUE(validGltf(path("rig.gltf")));
    }
    if (!physicsCheckInstalled()) GTEST_SKIP() << "the second engine is not installed (scripts/test installs it)";
    expectSecondEngineHolds("rig.gltf", 22, 21);
}

} // namespace
} // namespace flumpet::test
