#include "gltf_physics.h"

#include "gltf_model.h"
#include "gltf_write.h"
#include "host/geometry_handles.h"
#include "host/ids.h"
#include "object_paths.h"
#include "output_file.h"
#include "scene/dynamics/body_shapes.h"
#include "scene/dynamics/body_solids.h"
#include "scene/dynamics/convex_parts.h"
#include "scene/dynamics/joint_limits.h"
#include "scene/dynamics/simulation.h"
#include "scene/engine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

namespace flumpet::app {

namespace {

using host::Matrix;
using host::Vector;
using tinygltf::Value;

constexpr const char* RigidBodies = "KHR_physics_rigid_bodies";
constexpr const char* ImplicitShapes = "KHR_implicit_shapes";

/// The body tag's Dynamic entry of a body that collides but never moves.
constexpr int32_t CollisionOnly = 0;

Value number(double v) { return Value(std::isfinite(v) ? v : 0.0); }
Value triple(const Vector& v) { return Value(Value::Array{number(v.x), number(v.y), number(v.z)}); }
Value triple(double x, double y, double z) { return triple(Vector{x, y, z}); }

Matrix matrixOf(const btTransform& t) { return scene::joinPlacement(t, {1.0, 1.0, 1.0}); }

Matrix inMetres(const Matrix& m) { return {m.off * MetresPerUnit, m.v1, m.v2, m.v3}; }

class PhysicsWriter {
  public:
    PhysicsWriter(scene::Engine& engine, const host::Document& doc, GltfScene& scene)
        : engine_(engine), doc_(doc), scene_(scene), model_(scene.model) {}

    PhysicsReport run() {
        for (const host::Object& o : objects()) {
            const host::Tag tag = o.tag(host::tagtype::DynamicsBody);
            if (!tag.alive() || !scene_.nodeOf.count(o.id())) continue;
            bodies_.push_back(o);
            if (tag.data().getInt(host::bodytag::Dynamic, 1) == CollisionOnly) {
                // It collides but never moves: its own motion, so that it does not ride along
                // with a moving body above it.
                ext(o)["motion"] = Value(Value::Object{{"isKinematic", Value(true)}});
                ++report_.bodies;
            }
        }
        // The bodies as the bake weighs them, with the convex parts their shapes are made of.
        scene::BodySolids solids = scene::bodySolids(engine_, doc_.id());
        for (const scene::BodyMass& m : solids.masses) motion(m);
        size_t hullBytes = 0;
        for (scene::PieceParts& piece : solids.pieces) {
            for (const std::vector<btVector3>& part : piece.parts) hullBytes += part.size() * 12 + 3;
            partsOf_[piece.piece] = std::move(piece.parts);
        }
        // The hulls' points follow the skin in the one buffer: room for them now, so that the
        // buffer does not move as they are added.
        std::vector<unsigned char>& buffer = model_.buffers[0].data;
        buffer.reserve(buffer.size() + hullBytes);
        for (const host::Object& body : bodies_) colliders(body, body, true);
        for (const host::Object& o : objects()) {
            if (o.type() == host::type::Connector) joint(o);
            if (o.type() == host::type::Spring) spring(o);
        }
        for (const host::Object& body : bodies_) follow(body);
        finish();
        return report_;
    }

  private:
    std::vector<host::Object> objects() const {
        std::vector<host::Object> out;
        const std::function<void(host::Object)> walk = [&](host::Object o) {
            for (; o.alive(); o = o.next()) {
                out.push_back(o);
                walk(o.firstChild());
            }
        };
        walk(doc_.firstObject());
        return out;
    }
    bool isBody(const host::Object& o) const { return o.tag(host::tagtype::DynamicsBody).alive(); }
    /// The body an object moves with: its own, or its nearest ancestor's.
    std::optional<host::Object> bodyOf(host::Object o) const {
        for (; o.alive(); o = o.parent())
            if (isBody(o) && scene_.nodeOf.count(o.id())) return o;
        return std::nullopt;
    }

    Value::Object& ext(const host::Object& o) { return pending_[scene_.nodeOf.at(o.id())]; }

    // The figures the bake starts from, in kilograms and metres. The document's densities are per
    // cubic metre and its lengths centimetres.
    void motion(const scene::BodyMass& m) {
        const host::Object o = doc_.resolve(m.body);
        if (!o.alive() || !scene_.nodeOf.count(o.id())) return;
        const double kg = std::pow(MetresPerUnit, 3);
        // The centre in the node's own space: the node carries the object's scale, the bake's
        // frame does not.
        const Vector s = scene::splitPlacement(o.globalMatrix()).scale;
        const Vector c = m.centre * MetresPerUnit;
        Value::Object motion{
            {"mass", number(m.mass * kg)},
            {"centerOfMass", triple(c.x / s.x, c.y / s.y, c.z / s.z)},
            {"inertiaDiagonal", triple(m.inertia * (kg * MetresPerUnit * MetresPerUnit))},
            {"inertiaOrientation", Value(Value::Array{number(m.axes[0]), number(m.axes[1]), number(m.axes[2]), number(m.axes[3])})}};
        ext(o)["motion"] = Value(std::move(motion));
        masses_[o.id()] = m;
        ++report_.bodies;
    }

    /// A new node under the body's node, placed at `world` (document units, no scale).
    int childOf(const host::Object& body, const Matrix& world, const std::string& name) {
        const int parent = scene_.nodeOf.at(body.id());
        const int index = static_cast<int>(model_.nodes.size());
        tinygltf::Node n;
        n.name = name;
        placeGltfNode(n, inMetres(host::inverse(body.globalMatrix()) * world));
        // The frame is rigid: what is left of the body's scale is rounding.
        if (!n.scale.empty() && std::all_of(n.scale.begin(), n.scale.end(), [](double s) { return std::abs(s - 1) < 1e-5; }))
            n.scale.clear();
        model_.nodes.push_back(std::move(n));
        model_.nodes[size_t(parent)].children.push_back(index);
        return index;
    }

    // The shapes the bake gives the body: its own geometry and that of its descendants that are
    // not bodies, a polygon piece as the same convex parts (slabs where it is bent or hollow).
    void colliders(const host::Object& body, const host::Object& o, bool root) {
        if (!root && isBody(o)) return;
        const scene::Placement placed = scene::splitPlacement(o.globalMatrix());
        const Matrix rigid = matrixOf(placed.rigid);
        const host::Container data = o.data();
        namespace p = host::primitive;
        const Vector& s = placed.scale;
        switch (o.type()) {
        case host::type::Polygon: {
            int part = 0;
            for (const std::vector<btVector3>& hull : partsOf(o, s)) {
                if (hull.size() < 4) continue;
                const int node = childOf(body, rigid, o.name() + " hull " + std::to_string(++part));
                model_.nodes[size_t(node)].mesh = hullMesh(hull, o.name());
                collider(node, Value::Object{{"node", Value(node)}, {"convexHull", Value(true)}});
            }
            break;
        }
        case host::type::Cube: {
            const Vector size = data.getVector(p::CubeSize, {200, 200, 200});
            const Vector scaled{std::abs(size.x * s.x), std::abs(size.y * s.y), std::abs(size.z * s.z)};
            shape(body, rigid, o.name(), "box", Value::Object{{"size", triple(scaled * MetresPerUnit)}});
            break;
        }
        case host::type::Sphere: {
            const double r = data.getFloat(p::SphereRadius, 100.0) * std::max({s.x, s.y, s.z});
            shape(body, rigid, o.name(), "sphere", Value::Object{{"radius", number(std::abs(r) * MetresPerUnit)}});
            break;
        }
        case host::type::Cone:
            round(body, placed, o.name(), data.getFloat(p::ConeTopRadius, 0.0), data.getFloat(p::ConeBottomRadius, 100.0),
                  data.getFloat(p::ConeHeight, 200.0), data.getInt(p::Axis, 2));
            break;
        case host::type::Cylinder: {
            const double r = data.getFloat(p::CylinderRadius, 50.0);
            round(body, placed, o.name(), r, r, data.getFloat(p::CylinderHeight, 200.0), data.getInt(p::Axis, 2));
            break;
        }
        default: break;
        }
        for (host::Object child = o.firstChild(); child.alive(); child = child.next()) colliders(body, child, false);
    }

    /// A piece's convex parts: those the bake's shapes were built from, cut here only for a
    /// piece the bake left out.
    std::vector<std::vector<btVector3>> partsOf(const host::Object& o, const Vector& s) {
        const auto kept = partsOf_.find(o.id());
        if (kept != partsOf_.end()) return std::move(kept->second);
        const host::PolygonObject mesh(o);
        return scene::convexParts(scene::scaledPoints(mesh, s), mesh.polygons());
    }

    /// A cone or cylinder: the draft's cylinder lies along Y, turned to the primitive's axis. The
    /// object's scale stretches it along the axis and across (the larger of the two across).
    void round(const host::Object& body, const scene::Placement& placed, const std::string& name, double top,
               double bottom, double height, int32_t axis) {
        const btQuaternion turn = scene::axisTurn(axis);
        const btVector3 along = quatRotate(turn, btVector3(0, 1, 0));
        const Vector s = placed.scale;
        const double a = std::abs(along.x() * s.x + along.y() * s.y + along.z() * s.z);
        double across = 0.0;
        for (const btVector3& side : {quatRotate(turn, btVector3(1, 0, 0)), quatRotate(turn, btVector3(0, 0, 1))})
            across = std::max(across, std::abs(side.x() * s.x + side.y() * s.y + side.z() * s.z));
        const Matrix frame = matrixOf(placed.rigid * btTransform(turn));
        shape(body, frame, name, "cylinder",
              Value::Object{{"height", number(std::abs(height * a) * MetresPerUnit)},
                            {"radiusTop", number(std::abs(top * across) * MetresPerUnit)},
                            {"radiusBottom", number(std::abs(bottom * across) * MetresPerUnit)}});
    }

    void shape(const host::Object& body, const Matrix& world, const std::string& name, const std::string& type,
               Value::Object parameters) {
        Value::Array& shapes = shapes_;
        shapes.push_back(Value(Value::Object{{"type", Value(type)}, {type, Value(std::move(parameters))}}));
        const int node = childOf(body, world, name + " " + type);
        collider(node, Value::Object{{"shape", Value(static_cast<int>(shapes.size()) - 1)}});
    }

    void collider(int node, Value::Object geometry) {
        pending_[node]["collider"] =
            Value(Value::Object{{"geometry", Value(std::move(geometry))}, {"physicsMaterial", Value(0)}});
        ++report_.colliders;
    }

    /// The hull's points as a point cloud: the reader takes their hull, as the bake does.
    int hullMesh(const std::vector<btVector3>& hull, const std::string& name) {
        std::vector<float> data;
        std::vector<double> lo(3, 1e300), hi(3, -1e300);
        for (const btVector3& p : hull)
            for (int k = 0; k < 3; ++k) {
                const auto f = static_cast<float>(static_cast<double>(p[k]) * MetresPerUnit);
                data.push_back(std::isfinite(f) ? f : 0.0F);
                lo[size_t(k)] = std::min(lo[size_t(k)], double(data.back()));
                hi[size_t(k)] = std::max(hi[size_t(k)], double(data.back()));
            }
        const int a = addAccessor(model_, data.data(), data.size() * sizeof(float), hull.size(),
                                  TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER);
        model_.accessors[size_t(a)].minValues = std::move(lo);
        model_.accessors[size_t(a)].maxValues = std::move(hi);
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_POINTS;
        primitive.attributes["POSITION"] = a;
        tinygltf::Mesh mesh;
        mesh.name = name + " hull";
        mesh.primitives.push_back(std::move(primitive));
        model_.meshes.push_back(std::move(mesh));
        return static_cast<int>(model_.meshes.size()) - 1;
    }

    // A connector as two attachment frames, one under each body, where the bake's constraint
    // frame stands: a hinge turns about its Z axis, the other types have the bone along X.
    void joint(const host::Object& o) {
        const host::Container data = o.data();
        const auto a = bodyOf(doc_.resolve(data.getLinkId(host::forceparam::ObjectA)));
        const auto b = bodyOf(doc_.resolve(data.getLinkId(host::forceparam::ObjectB)));
        if (!a || !b || a->id() == b->id()) return;
        const scene::JointLimits l = scene::readJointLimits(data);
        const Matrix frame = matrixOf(scene::constraintFrame(l.type, scene::splitPlacement(o.globalMatrix()).rigid));
        const int nodeA = childOf(*a, frame, o.name() + " frame A");
        const int nodeB = childOf(*b, frame, o.name() + " frame B");
        join(nodeA, nodeB,
             Value::Object{{"limits", Value(limitsOf(l))}, {"extras", Value(Value::Object{{"connector", Value(o.name())}})}},
             false);
        ++report_.joints;
    }

    /// Puts a joint description in the file's list and joins node A to node B by it.
    void join(int nodeA, int nodeB, Value::Object description, bool enableCollision) {
        joints_.push_back(Value(std::move(description)));
        const int index = static_cast<int>(joints_.size()) - 1;
        pending_[nodeA]["joint"] = Value(Value::Object{
            {"connectedNode", Value(nodeB)}, {"joint", Value(index)}, {"enableCollision", Value(enableCollision)}});
    }

    /// One drive per axis, in acceleration mode: the bake's springs and follow strengths are
    /// critically damped swings of a frequency, whatever the mass they move, and that is what
    /// the draft's acceleration mode means by stiffness and damping (per second squared, per
    /// second). The targets are the pose the bake starts from.
    static void drives(Value::Array& out, const char* type, std::initializer_list<int> axes, double frequency,
                       double share) {
        for (int axis : axes)
            out.push_back(Value(Value::Object{{"type", Value(std::string(type))},
                                              {"mode", Value(std::string("acceleration"))},
                                              {"axis", Value(axis)},
                                              {"positionTarget", number(0.0)},
                                              {"velocityTarget", number(0.0)},
                                              {"stiffness", number(share * frequency * frequency)},
                                              {"damping", number(share * 2.0 * frequency)}}));
    }

    // A spring as a joint with no limits and angular drives in the frame the bake gives it (the
    // bone along X): a twist spring about the bone, a bend spring across it. It holds nothing
    // together, and the bodies still collide unless a connector joins them.
    void spring(const host::Object& o) {
        const host::Container data = o.data();
        const auto a = bodyOf(doc_.resolve(data.getLinkId(host::forceparam::ObjectA)));
        const auto b = bodyOf(doc_.resolve(data.getLinkId(host::forceparam::ObjectB)));
        if (!a || !b || a->id() == b->id()) return;
        const bool twist =
            data.getInt(host::forceparam::Type, host::springkind::Bend) == host::springkind::Twist;
        const Matrix frame = matrixOf(scene::constraintFrame(host::connectortype::Ragdoll,
                                                             scene::splitPlacement(o.globalMatrix()).rigid));
        const int nodeA = childOf(*a, frame, o.name() + " frame A");
        const int nodeB = childOf(*b, frame, o.name() + " frame B");
        Value::Array list;
        if (twist)
            drives(list, "angular", {0}, scene::SpringFrequency, 1.0);
        else
            drives(list, "angular", {1, 2}, scene::SpringFrequency, 1.0);
        // What the draft has no words for: the bake also keeps a spring from turning the lighter
        // body further in one step than it can settle.
        join(nodeA, nodeB,
             Value::Object{{"drives", Value(std::move(list))},
                           {"extras", Value(Value::Object{{"spring", Value(o.name())},
                                                          {"kind", Value(std::string(twist ? "twist" : "bend"))},
                                                          {"frequency", number(scene::SpringFrequency)},
                                                          {"damping_ratio", number(1.0)}})}},
             true);
        ++report_.springs;
    }

    // A follow strength pulls a moving body toward where it starts, at its centre of mass: a
    // joint from a fixed frame there (a top-level node, which no motion carries) to the body,
    // with linear drives for the position and angular ones for the rotation.
    void follow(const host::Object& body) {
        const auto m = masses_.find(body.id());
        if (m == masses_.end()) return;
        const host::Container tag = body.tag(host::tagtype::DynamicsBody).data();
        const double position = std::clamp(tag.getFloat(host::bodytag::FollowPosition, 0.0), 0.0, 100.0);
        const double rotation = std::clamp(tag.getFloat(host::bodytag::FollowRotation, 0.0), 0.0, 100.0);
        if (position <= 0.0 && rotation <= 0.0) return;
        const btTransform start = scene::splitPlacement(body.globalMatrix()).rigid;
        const Vector c = m->second.centre;
        const Matrix frame =
            matrixOf(start * btTransform(btQuaternion::getIdentity(),
                                         btVector3(btScalar(c.x), btScalar(c.y), btScalar(c.z))));
        tinygltf::Node anchor;
        anchor.name = body.name() + " follow anchor";
        placeGltfNode(anchor, inMetres(frame));
        const int anchorNode = static_cast<int>(model_.nodes.size());
        model_.nodes.push_back(std::move(anchor));
        model_.scenes[size_t(std::max(model_.defaultScene, 0))].nodes.push_back(anchorNode);
        const int bodyFrame = childOf(body, frame, body.name() + " follow frame");
        Value::Array list;
        if (position > 0.0) drives(list, "linear", {0, 1, 2}, scene::FollowFrequency, position / 100.0);
        if (rotation > 0.0) drives(list, "angular", {0, 1, 2}, scene::FollowFrequency, rotation / 100.0);
        join(anchorNode, bodyFrame,
             Value::Object{{"drives", Value(std::move(list))},
                           {"extras", Value(Value::Object{{"follow", Value(body.name())},
                                                          {"follow_position", number(position)},
                                                          {"follow_rotation", number(rotation)}})}},
             false);
        ++report_.follows;
    }

    static Value limit(const char* kind, std::initializer_list<int> axes, std::optional<double> min, std::optional<double> max) {
        Value::Array list;
        for (int axis : axes) list.push_back(Value(axis));
        Value::Object out{{kind, Value(std::move(list))}};
        if (min) out["min"] = number(*min);
        if (max) out["max"] = number(*max);
        return Value(std::move(out));
    }

    /// The connector's limits as the draft's: the frames held together (a slider along X within
    /// its range), and the turns the bake allows.
    static Value::Array limitsOf(const scene::JointLimits& l) {
        namespace ct = host::connectortype;
        Value::Array out;
        if (l.type == ct::Slider) {
            out.push_back(limit("linearAxes", {0}, l.linearMin * MetresPerUnit, l.linearMax * MetresPerUnit));
            out.push_back(limit("linearAxes", {1, 2}, std::nullopt, 0.0));
            out.push_back(limit("angularAxes", {0, 1, 2}, 0.0, 0.0));
            return out;
        }
        out.push_back(limit("linearAxes", {0, 1, 2}, std::nullopt, 0.0));
        switch (l.type) {
        case ct::Hinge:
            out.push_back(limit("angularAxes", {0, 1}, std::nullopt, 0.0));
            if (l.limited) out.push_back(limit("angularAxes", {2}, l.angleStart, l.angleEnd));
            break;
        case ct::Ragdoll:
            if (l.limited) {
                out.push_back(limit("angularAxes", {1, 2}, std::nullopt, l.swing));
                out.push_back(limit("angularAxes", {0}, -l.halfRange, l.halfRange));
            }
            break;
        default:
            if (l.limited)
                for (int axis : {0, 1, 2}) out.push_back(limit("angularAxes", {axis}, -l.halfRange, l.halfRange));
            break;
        }
        return out;
    }

    void finish() {
        for (auto& [node, extension] : pending_)
            model_.nodes[size_t(node)].extensions[RigidBodies] = Value(std::move(extension));
        // Bullet multiplies the two bodies' frictions; no body bounces.
        Value::Object material{{"staticFriction", number(scene::BodyFriction)},
                               {"dynamicFriction", number(scene::BodyFriction)},
                               {"restitution", number(0.0)},
                               {"frictionCombine", Value(std::string("multiply"))},
                               {"restitutionCombine", Value(std::string("multiply"))}};
        Value::Object top{{"physicsMaterials", Value(Value::Array{Value(std::move(material))})}};
        if (!joints_.empty()) top["physicsJoints"] = Value(std::move(joints_));
        model_.extensions[RigidBodies] = Value(std::move(top));
        model_.extensionsUsed.emplace_back(RigidBodies);
        if (!shapes_.empty()) {
            model_.extensions[ImplicitShapes] = Value(Value::Object{{"shapes", Value(std::move(shapes_))}});
            model_.extensionsUsed.emplace_back(ImplicitShapes);
        }
    }

    scene::Engine& engine_;
    host::Document doc_;
    GltfScene& scene_;
    tinygltf::Model& model_;
    std::vector<host::Object> bodies_;
    std::map<host::NodeId, scene::BodyMass> masses_;
    std::unordered_map<host::NodeId, std::vector<std::vector<btVector3>>> partsOf_;
    std::map<int, Value::Object> pending_;
    Value::Array shapes_;
    Value::Array joints_;
    PhysicsReport report_;
};

} // namespace

std::string physicsSummary(const PhysicsReport& r) {
    const auto count = [](int n, const std::string& one, const std::string& many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(r.bodies, "body", "bodies") + ", " + count(r.colliders, "collider", "colliders") + ", " +
           count(r.joints, "joint", "joints") + ", " + count(r.springs, "spring", "springs") + ", " +
           count(r.follows, "follow strength", "follow strengths");
}

PhysicsReport exportPhysicsGltf(scene::Engine& engine, const host::Document& doc, const std::string& path,
                                const GltfNotes& notes) {
    PhysicsReport report;
    std::string bytes;
    try {
        // No motion: a reader plays a node's animation rather than simulating it.
        GltfScene scene = buildGltfScene(doc, nullptr, notes);
        report = PhysicsWriter(engine, doc, scene).run();
        bytes = gltfModelBytes(scene.model, std::filesystem::path(path).extension() == ".glb");
    } catch (const CommandError& e) {
        throw CommandError(path + ": " + e.what());
    }
    writeOutputFile(path, bytes);
    return report;
}

} // namespace flumpet::app
