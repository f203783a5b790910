#include "gltf_export.h"

#include "gltf_model.h"
#include "gltf_motion.h"
#include "gltf_parameter_names.h"
#include "gltf_surfaces.h"
#include "host/geometry_handles.h"
#include "host/ids.h"
#include "object_paths.h"
#include "output_file.h"
#include "scene/dynamics/simulation.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace flumpet::app {

namespace {

using host::Matrix;
using host::Vector;

/// The same placement with its offset in metres: scaling the whole scene about the origin
/// changes offsets only, so axes (rotation and scale) stay as they are.
Matrix inMetres(const Matrix& m) { return {m.off * MetresPerUnit, m.v1, m.v2, m.v3}; }

Vector unitOr(const Vector& v, const Vector& fallback) {
    const double l = host::length(v);
    return l > 1e-12 && std::isfinite(l) ? v / l : fallback;
}

/// A parameter value as glTF extras; links as the linked object's path, lengths in metres.
tinygltf::Value extrasOf(const host::Value& v, bool length, const host::Document& doc) {
    using tinygltf::Value;
    const double unit = length ? MetresPerUnit : 1.0;
    if (const auto* i = std::get_if<int32_t>(&v)) return length ? Value(*i * unit) : Value(static_cast<int>(*i));
    if (const auto* d = std::get_if<double>(&v)) return std::isfinite(*d) ? Value(*d * unit) : Value();
    if (const auto* b = std::get_if<bool>(&v)) return Value(*b);
    if (const auto* s = std::get_if<std::string>(&v)) return Value(*s);
    if (const auto* vec = std::get_if<Vector>(&v))
        return Value(Value::Array{Value(vec->x * unit), Value(vec->y * unit), Value(vec->z * unit)});
    if (const auto* link = std::get_if<host::Link>(&v)) {
        const host::Object o = doc.resolve(link->id);
        return o.alive() ? Value(objectPath(o)) : Value();
    }
    return Value();
}

/// The node's parameters by name.
tinygltf::Value parametersOf(const host::Node& node, const host::Document& doc) {
    tinygltf::Value::Object out;
    const host::Container data = node.data(); // values() refers into it: keep it alive
    for (const auto& [id, value] : data.values()) {
        tinygltf::Value e = extrasOf(value, isLengthParameter(id), doc);
        if (e.Type() != tinygltf::NULL_TYPE) out[parameterName(id)] = std::move(e);
    }
    return tinygltf::Value(std::move(out));
}

/// A local matrix as translation, rotation (unit quaternion x, y, z, w) and scale, its axes
/// taken as orthogonal; a mirrored matrix gets a negative X scale.
struct Trs {
    std::array<double, 3> translation{0, 0, 0};
    std::array<double, 4> rotation{0, 0, 0, 1};
    std::array<double, 3> scale{1, 1, 1};
};

Trs trsOf(const Matrix& m) {
    Vector x = m.v1, y = m.v2, z = m.v3;
    double sx = host::length(x), sy = host::length(y), sz = host::length(z);
    if (host::dot(x, host::cross(y, z)) < 0) sx = -sx, x = -x;
    x = unitOr(x, {1, 0, 0});
    y = unitOr(y - x * host::dot(x, y), unitOr(host::cross(z, x), {0, 1, 0}));
    z = host::cross(x, y);
    // Quaternion of the rotation whose columns are x, y, z.
    double qw, qx, qy, qz;
    const double trace = x.x + y.y + z.z;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) * 2;
        qw = s / 4, qx = (y.z - z.y) / s, qy = (z.x - x.z) / s, qz = (x.y - y.x) / s;
    } else if (x.x > y.y && x.x > z.z) {
        const double s = std::sqrt(1 + x.x - y.y - z.z) * 2;
        qw = (y.z - z.y) / s, qx = s / 4, qy = (y.x + x.y) / s, qz = (z.x + x.z) / s;
    } else if (y.y > z.z) {
        const double s = std::sqrt(1 + y.y - x.x - z.z) * 2;
        qw = (z.x - x.z) / s, qx = (y.x + x.y) / s, qy = s / 4, qz = (z.y + y.z) / s;
    } else {
        const double s = std::sqrt(1 + z.z - x.x - y.y) * 2;
        qw = (x.y - y.x) / s, qx = (z.x + x.z) / s, qy = (z.y + y.z) / s, qz = s / 4;
    }
    const double ql = std::sqrt(qw * qw + qx * qx + qy * qy + qz * qz);
    return {{m.off.x, m.off.y, m.off.z}, {qx / ql, qy / ql, qz / ql, qw / ql}, {sx, sy, sz}};
}

/// The weight tag of a mesh whose every joint is there to move it; none otherwise (a joint that
/// is gone cannot move the mesh, so the mesh is written as it stands).
host::WeightTag skinOf(const host::Object& o) {
    if (o.type() != host::type::Polygon) return {};
    const host::WeightTag tag(o.tag(host::tagtype::Weight));
    if (!tag.alive() || tag.jointCount() <= 0) return {};
    for (int32_t j = 0; j < tag.jointCount(); ++j)
        if (const host::Object joint = tag.joint(j); !joint.alive() || joint.document() != o.document()) return {};
    return tag;
}

class Exporter {
  public:
    explicit Exporter(const host::Document& doc) : doc_(doc) {
        model_.asset.version = "2.0";
        model_.asset.generator = "flumpet";
        model_.buffers.emplace_back();
        model_.scenes.emplace_back();
        model_.defaultScene = 0;
        characterMaterial_ = material("character", {0.8, 0.8, 0.8}, 0.35);
    }

    GltfReport run(const scene::BakedMotion* motion) {
        model_.buffers[0].data.reserve(bufferBound(motion));
        for (host::Object o = doc_.firstObject(); o.alive(); o = o.next()) node(o, -1);
        for (const auto& [meshNode, tag] : pendingSkins_) skin(meshNode, tag);
        if (motion) animate(*motion);
        report_.nodes = static_cast<int>(model_.nodes.size());
        report_.meshes = static_cast<int>(model_.meshes.size());
        report_.skins = static_cast<int>(model_.skins.size());
        return report_;
    }

    tinygltf::Model& model() { return model_; }
    const std::map<host::NodeId, int>& nodeOf() const { return nodeOf_; }

  private:
    /// Where an exported node stands at rest: its document world and its glTF placement (both
    /// scene units), the latter relative to its parent in the file.
    struct Placed {
        host::Object object;
        int parent = -1;
        Matrix world;
        Matrix local;
        bool skinned = false;
    };

    /// At least the buffer's size, so that it is allocated once: a polygon mesh takes positions,
    /// normals, joints and weights per point and two triangles per polygon at most, a primitive
    /// or a skin far less than the allowance, an animation a key per frame for each node.
    /// Room reserved and never written costs no memory.
    size_t bufferBound(const scene::BakedMotion* motion) const {
        constexpr size_t PerPoint = 12 + 12 + 8 + 16, PerPolygon = 2 * 3 * 4, PerObject = 64 * 1024;
        size_t bytes = 0, objects = 0;
        const auto add = [&](const auto& self, host::Object o) -> void {
            for (; o.alive(); o = o.next()) {
                ++objects;
                bytes += PerObject;
                if (o.type() == host::type::Polygon) {
                    const host::PolygonObject mesh(o);
                    bytes += size_t(mesh.pointCount()) * PerPoint + size_t(mesh.polygonCount()) * PerPolygon;
                }
                self(self, o.firstChild());
            }
        };
        add(add, doc_.firstObject());
        if (motion) bytes += (motion->frames.size() + 1) * (4 + objects * (12 + 16 + 12) + 8);
        return bytes;
    }

    /// Writes the object and its subtree; `parent` is the node it goes under in the file (-1: top).
    /// A skinned mesh goes to the top of the scene and carries no transform: a viewer moves it by
    /// its joints alone, and the validator warns of any transform above it.
    int node(const host::Object& o, int parent) {
        const int index = static_cast<int>(model_.nodes.size());
        model_.nodes.emplace_back();
        nodeOf_[o.id()] = index;
        const Matrix ownLocal = host::isFinite(o.localMatrix()) ? o.localMatrix() : Matrix{};
        const host::WeightTag skin = isCollider(o) ? host::WeightTag{} : skinOf(o);
        Placed p{o, parent, parent >= 0 ? worldOfObject_.at(o.parent().id()) * ownLocal : ownLocal, ownLocal, skin.alive()};
        worldOfObject_[o.id()] = p.world;
        if (p.skinned) p.parent = -1, p.local = Matrix{};
        else if (p.parent >= 0 && placed_[size_t(p.parent)].skinned) p.local = p.world; // under a node at the origin
        placed_.push_back(p);
        if (p.parent < 0) model_.scenes[0].nodes.push_back(index);
        else model_.nodes[size_t(p.parent)].children.push_back(index);

        tinygltf::Node& n = model_.nodes.back();
        n.name = o.name();
        place(n, p.local);
        tinygltf::Value::Object extras;
        const int32_t type = o.type();
        if (type == host::type::Connector || type == host::type::Spring) {
            extras["kind"] = tinygltf::Value(std::string(type == host::type::Connector ? "connector" : "spring"));
            extras["parameters"] = parametersOf(o, doc_);
        }
        for (const host::Tag& t : o.tags())
            if (t.type() == host::tagtype::DynamicsBody) extras["dynamicsBody"] = parametersOf(t, doc_);
        if (!extras.empty()) n.extras = tinygltf::Value(std::move(extras));
        const int mesh = meshOf(o, p.skinned ? p.world : Matrix{}, skin);
        if (mesh >= 0) model_.nodes[size_t(index)].mesh = mesh;
        if (p.skinned) pendingSkins_.push_back({index, skin});

        for (host::Object c = o.firstChild(); c.alive(); c = c.next()) node(c, index);
        return index;
    }

    // Always as translation, rotation and scale: an animation cannot move a node given as a matrix.
    static void place(tinygltf::Node& n, const Matrix& local) { placeGltfNode(n, inMetres(local)); }

    /// Who carries each node: a body itself; a connector or spring its first body; a joint outside
    /// every body the body nearest it. The rest moves with its parent.
    std::vector<MovingNode> carriers(const scene::BakedMotion& motion) const {
        std::map<host::NodeId, size_t> bodyOf;
        for (size_t b = 0; b < motion.bodies.size(); ++b) bodyOf[motion.bodies[b]] = b;
        std::set<host::NodeId> skinJoints;
        for (const auto& [meshNode, tag] : pendingSkins_)
            for (int32_t j = 0; j < tag.jointCount(); ++j) skinJoints.insert(tag.joint(j).id());
        const auto insideBody = [&](host::Object o) {
            for (o = o.parent(); o.alive(); o = o.parent())
                if (bodyOf.count(o.id())) return true;
            return false;
        };

        std::vector<MovingNode> nodes;
        for (const Placed& p : placed_) {
            MovingNode m{p.parent, p.local, std::nullopt};
            const int32_t type = p.object.type();
            if (p.skinned) {
                // Stays at the origin: its joints move it.
            } else if (const auto b = bodyOf.find(p.object.id()); b != bodyOf.end()) {
                m.follow = BodyFollow{b->second, Matrix{}};
            } else if (type == host::type::Connector || type == host::type::Spring) {
                const host::Container data = p.object.data();
                for (const int32_t link : {host::forceparam::ObjectA, host::forceparam::ObjectB}) {
                    const auto b = bodyOf.find(doc_.resolve(data.getLinkId(link)).id());
                    if (b == bodyOf.end()) continue;
                    m.follow = followFromStart(motion, b->second, p.world);
                    break;
                }
            } else if ((type == host::type::Joint || skinJoints.count(p.object.id())) && !insideBody(p.object)) {
                if (const auto b = nearestBody(motion, p.world.off)) m.follow = followFromStart(motion, *b, p.world);
            }
            nodes.push_back(m);
        }
        return nodes;
    }

    // A keyframe per baked frame for every node a body carries, so that the fall plays back as
    // baked and everything riding on the bodies goes with them.
    void animate(const scene::BakedMotion& motion) {
        std::vector<float> times;
        for (size_t f = 0; f < motion.frames.size(); ++f) {
            if (motion.frames[f].size() != motion.bodies.size()) return; // not a motion of these bodies
            times.push_back(static_cast<float>(static_cast<double>(f) / framesPerSecond()));
        }
        if (motion.bodies.empty() || times.empty()) return;
        const std::vector<MovingNode> nodes = carriers(motion);
        std::vector<size_t> moving;
        for (size_t n = 0; n < nodes.size(); ++n)
            if (nodes[n].follow) moving.push_back(n);
        if (moving.empty()) return;

        // Each moving node's local transform at every frame, relative to its parent at that frame.
        std::vector<std::vector<float>> translations(moving.size()), rotations(moving.size()), scales(moving.size());
        std::vector<Trs> previous;
        for (size_t n : moving) previous.push_back(trsOf(inMetres(nodes[n].local)));
        for (const std::vector<Matrix>& frame : motion.frames) {
            const std::vector<Matrix> world = worldsAt(nodes, frame);
            for (size_t k = 0; k < moving.size(); ++k) {
                const MovingNode& m = nodes[moving[k]];
                const Matrix local = m.parent >= 0 ? host::inverse(world[size_t(m.parent)]) * world[moving[k]] : world[moving[k]];
                // A frame that is not finite holds the last good pose (the report says why).
                Trs p = host::isFinite(local) ? trsOf(inMetres(local)) : previous[k];
                // The shorter way round from the frame before, so that interpolation does not spin.
                double d = 0;
                for (size_t i = 0; i < 4; ++i) d += p.rotation[i] * previous[k].rotation[i];
                if (d < 0)
                    for (double& q : p.rotation) q = -q;
                for (double t : p.translation) translations[k].push_back(static_cast<float>(t));
                for (double q : p.rotation) rotations[k].push_back(static_cast<float>(q));
                for (double s : p.scale) scales[k].push_back(static_cast<float>(s));
                previous[k] = p;
            }
        }

        tinygltf::Animation animation;
        animation.name = "Dynamics";
        const int input = accessor(times.data(), times.size() * 4, static_cast<int>(times.size()),
                                   TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, 0);
        model_.accessors[size_t(input)].minValues = {times.front()};
        model_.accessors[size_t(input)].maxValues = {times.back()};
        for (size_t k = 0; k < moving.size(); ++k) {
            const auto channel = [&](const std::vector<float>& values, int type, const char* path) {
                tinygltf::AnimationSampler sampler;
                sampler.input = input;
                sampler.output = accessor(values.data(), values.size() * 4, static_cast<int>(times.size()),
                                          TINYGLTF_COMPONENT_TYPE_FLOAT, type, 0);
                sampler.interpolation = "LINEAR";
                animation.samplers.push_back(std::move(sampler));
                tinygltf::AnimationChannel c;
                c.sampler = static_cast<int>(animation.samplers.size()) - 1;
                c.target_node = static_cast<int>(moving[k]);
                c.target_path = path;
                animation.channels.push_back(std::move(c));
            };
            channel(translations[k], TINYGLTF_TYPE_VEC3, "translation");
            channel(rotations[k], TINYGLTF_TYPE_VEC4, "rotation");
            channel(scales[k], TINYGLTF_TYPE_VEC3, "scale");
        }
        model_.animations.push_back(std::move(animation));
        report_.animatedNodes = static_cast<int>(moving.size());
        report_.keyframes = static_cast<int>(times.size());
    }

    double framesPerSecond() const {
        const double fps = doc_.data().getFloat(host::docparam::FrameRate, 30.0);
        return std::isfinite(fps) && fps > 0 ? fps : 30.0;
    }

    bool isCollider(const host::Object& o) const {
        const int32_t type = o.type();
        if (type == host::type::Cube || type == host::type::Sphere || type == host::type::Cone) return true;
        return type == host::type::Polygon && o.parent().alive() && o.parent().type() == host::type::Joint;
    }

    Vector colliderColour(const host::Object& o) {
        for (const host::Object& candidate : {o, o.parent()}) {
            const host::Container data = candidate.data();
            if (candidate.alive() && data.getInt(host::param::UseDisplayColour) != 0 && data.has(host::param::DisplayColour))
                return data.getVector(host::param::DisplayColour);
        }
        // Hues a golden angle apart, so that neighbours differ.
        return host::hsvToRgb({std::fmod(0.1 + report_.colliders * 0.6180339887, 1.0), 0.7, 0.9});
    }

    /// The object's mesh, if it has one; a skinned mesh's points are taken through `world` into
    /// the frame its joints' bind matrices start from.
    int meshOf(const host::Object& o, const Matrix& world, const host::WeightTag& skin) {
        const int32_t type = o.type();
        const host::Container data = o.data();
        Surface s;
        if (type == host::type::Polygon) {
            const host::PolygonObject mesh(o);
            s = polygonSurface(mesh.points(), mesh.polygons(), world);
        } else if (type == host::type::Cube) s = box(data.getVector(host::primitive::CubeSize, {200, 200, 200}));
        else if (type == host::type::Sphere) s = sphere(data.getFloat(host::primitive::SphereRadius, 100));
        else if (type == host::type::Cone) {
            s = frustum(data.getFloat(host::primitive::ConeTopRadius, 0), data.getFloat(host::primitive::ConeBottomRadius, 100),
                        data.getFloat(host::primitive::ConeHeight, 200));
            pointAlong(s, data.getInt(host::primitive::Axis, 2));
        } else
            return -1;
        if (s.indices.empty()) return -1;

        const bool collider = isCollider(o);
        int materialIndex = characterMaterial_;
        if (collider) {
            materialIndex = material(o.name(), colliderColour(o), 1.0);
            ++report_.colliders;
        }
        tinygltf::Primitive p;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        p.material = materialIndex;
        p.attributes["POSITION"] = vectors(s.points, MetresPerUnit, true);
        p.attributes["NORMAL"] = vectors(s.normals, 1.0, false);
        p.indices = accessor(s.indices.data(), s.indices.size() * 4, s.indices.size(),
                             TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        if (skin.alive()) skinAttributes(p, host::PolygonObject(o), skin);
        tinygltf::Mesh mesh;
        mesh.name = o.name();
        mesh.primitives.push_back(std::move(p));
        model_.meshes.push_back(std::move(mesh));
        return static_cast<int>(model_.meshes.size()) - 1;
    }

    int material(const std::string& name, const Vector& colour, double alpha) {
        tinygltf::Material m;
        m.name = name;
        const auto clamp = [](double c) { return std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.5; };
        m.pbrMetallicRoughness.baseColorFactor = {clamp(colour.x), clamp(colour.y), clamp(colour.z), alpha};
        m.pbrMetallicRoughness.metallicFactor = 0.0;
        m.pbrMetallicRoughness.roughnessFactor = 0.6;
        if (alpha < 1) {
            m.alphaMode = "BLEND";
            m.doubleSided = true;
        }
        model_.materials.push_back(std::move(m));
        return static_cast<int>(model_.materials.size()) - 1;
    }

    /// The vectors as floats, scaled; written straight into the buffer. With bounds, the
    /// accessor's min and max.
    int vectors(const std::vector<Vector>& v, double scale, bool bounds) {
        const int a = addAccessor(model_, v.size() * 12, v.size(), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                                  TINYGLTF_TARGET_ARRAY_BUFFER);
        unsigned char* out = accessorBytes(model_, a);
        std::vector<double> lo(3, 1e300), hi(3, -1e300);
        for (const Vector& p : v)
            for (int k = 0; k < 3; ++k) {
                float f = static_cast<float>((k == 0 ? p.x : k == 1 ? p.y : p.z) * scale);
                if (!std::isfinite(f)) f = 0.0f;
                std::memcpy(out, &f, 4);
                out += 4;
                lo[size_t(k)] = std::min(lo[size_t(k)], double(f));
                hi[size_t(k)] = std::max(hi[size_t(k)], double(f));
            }
        if (bounds) {
            model_.accessors[size_t(a)].minValues = lo;
            model_.accessors[size_t(a)].maxValues = hi;
        }
        return a;
    }

    int accessor(const void* bytes, size_t size, size_t count, int componentType, int type, int target) {
        return addAccessor(model_, bytes, size, count, componentType, type, target);
    }

    // The four strongest joints of each point, their weights summing to one.
    void skinAttributes(tinygltf::Primitive& p, const host::PolygonObject& mesh, const host::WeightTag& tag) {
        const auto count = static_cast<size_t>(mesh.pointCount());
        const auto counted = [count](const host::WeightEntry& e) {
            return e.point >= 0 && size_t(e.point) < count && e.weight > 0 && std::isfinite(e.weight);
        };
        // Each point's weights in one flat array (joint order, as the tag lists them), rather
        // than a vector per point.
        std::vector<size_t> start(count + 1, 0);
        for (int32_t j = 0; j < tag.jointCount(); ++j)
            for (const host::WeightEntry& e : tag.weights(j))
                if (counted(e)) ++start[size_t(e.point) + 1];
        for (size_t i = 0; i < count; ++i) start[i + 1] += start[i];
        std::vector<std::pair<double, int>> byPoint(start[count]);
        std::vector<size_t> filled(start.begin(), start.end() - 1);
        for (int32_t j = 0; j < tag.jointCount(); ++j)
            for (const host::WeightEntry& e : tag.weights(j))
                if (counted(e)) byPoint[filled[size_t(e.point)]++] = {e.weight, j};
        std::vector<uint16_t> joints(count * 4, 0);
        std::vector<float> weights(count * 4, 0.0f);
        std::pair<double, int> unweighted{1.0, 0}; // unweighted points follow the first joint
        for (size_t i = 0; i < count; ++i) {
            std::pair<double, int>* first = byPoint.data() + start[i];
            std::pair<double, int>* last = byPoint.data() + start[i + 1];
            std::sort(first, last, [](const auto& a, const auto& b) { return a.first > b.first; });
            if (last - first > 4) last = first + 4;
            if (first == last) first = &unweighted, last = first + 1;
            double sum = 0;
            for (const auto* e = first; e != last; ++e) sum += e->first;
            float rest = 1.0f;
            for (size_t k = size_t(last - first); k-- > 0;) {
                const float f = k == 0 ? rest : static_cast<float>(first[k].first / sum);
                weights[i * 4 + k] = f;
                joints[i * 4 + k] = static_cast<uint16_t>(first[k].second);
                if (k > 0) rest -= f;
            }
        }
        p.attributes["JOINTS_0"] = accessor(joints.data(), joints.size() * 2, static_cast<int>(count),
                                            TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
        p.attributes["WEIGHTS_0"] = accessor(weights.data(), weights.size() * 4, static_cast<int>(count),
                                             TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
    }

    // A skin per weighted mesh: its joints, and matrices that take the mesh's points (in world
    // space, metres) into each joint's frame as it stands now (the bind pose).
    void skin(int meshNode, const host::WeightTag& tag) {
        tinygltf::Skin s;
        std::vector<float> matrices;
        for (int32_t j = 0; j < tag.jointCount(); ++j) {
            const int joint = nodeOf_.at(tag.joint(j).id());
            s.joints.push_back(joint);
            const Matrix m = inMetres(host::inverse(placed_[size_t(joint)].world));
            const float column[16] = {float(m.v1.x), float(m.v1.y), float(m.v1.z), 0, float(m.v2.x), float(m.v2.y),
                                      float(m.v2.z), 0, float(m.v3.x), float(m.v3.y), float(m.v3.z), 0,
                                      float(m.off.x), float(m.off.y), float(m.off.z), 1};
            matrices.insert(matrices.end(), column, column + 16);
        }
        s.name = tag.object().name();
        s.inverseBindMatrices = accessor(matrices.data(), matrices.size() * 4, tag.jointCount(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                         TINYGLTF_TYPE_MAT4, 0);
        model_.skins.push_back(std::move(s));
        model_.nodes[size_t(meshNode)].skin = static_cast<int>(model_.skins.size()) - 1;
    }

    host::Document doc_;
    tinygltf::Model model_;
    std::map<host::NodeId, int> nodeOf_;
    std::map<host::NodeId, Matrix> worldOfObject_; ///< in the document, scene units
    std::vector<Placed> placed_;                   ///< by node index
    std::vector<std::pair<int, host::WeightTag>> pendingSkins_;
    int characterMaterial_ = -1;
    GltfReport report_;
};

} // namespace

namespace {

tinygltf::Value notesValue(const GltfNotes& notes, double fps) {
    tinygltf::Value::Object flumpet;
    if (!notes.source.empty()) flumpet["source"] = tinygltf::Value(notes.source);
    flumpet["fps"] = tinygltf::Value(fps);
    if (!notes.report.empty()) {
        tinygltf::Value::Array lines;
        for (const std::string& line : notes.report) lines.emplace_back(line);
        flumpet["report"] = tinygltf::Value(std::move(lines));
    }
    if (!notes.mapping.empty()) {
        tinygltf::Value::Array rows;
        for (const MappingRow& r : notes.mapping)
            rows.emplace_back(tinygltf::Value::Object{{"slot", tinygltf::Value(r.slot)},
                                                      {"joint", tinygltf::Value(r.joint)},
                                                      {"found_by", tinygltf::Value(r.foundBy)},
                                                      {"confidence", tinygltf::Value(r.confidence)}});
        flumpet["mapping"] = tinygltf::Value(std::move(rows));
    }
    return tinygltf::Value(tinygltf::Value::Object{{"flumpet", tinygltf::Value(std::move(flumpet))}});
}

std::string written(const host::Document& doc, bool binary, const scene::BakedMotion* motion, const GltfNotes& notes,
                    GltfReport& report) {
    GltfScene scene = buildGltfScene(doc, motion, notes);
    report = scene.report;
    return gltfModelBytes(scene.model, binary);
}

} // namespace

void placeGltfNode(tinygltf::Node& n, const Matrix& local) {
    const Trs p = trsOf(local);
    if (local.off != Vector{}) n.translation = {p.translation.begin(), p.translation.end()};
    if (std::abs(p.rotation[3] - 1) > 1e-12) n.rotation = {p.rotation.begin(), p.rotation.end()};
    if (p.scale != std::array<double, 3>{1, 1, 1}) n.scale = {p.scale.begin(), p.scale.end()};
}

GltfScene buildGltfScene(const host::Document& doc, const scene::BakedMotion* motion, const GltfNotes& notes) {
    Exporter exporter(doc);
    GltfScene scene;
    scene.report = exporter.run(motion);
    const double fps = doc.data().getFloat(host::docparam::FrameRate, 30.0);
    exporter.model().extras = notesValue(notes, std::isfinite(fps) && fps > 0 ? fps : 30.0);
    scene.model = std::move(exporter.model());
    scene.nodeOf = exporter.nodeOf();
    return scene;
}

GltfReport exportGltf(const host::Document& doc, const std::string& path, const scene::BakedMotion* motion,
                      const GltfNotes& notes) {
    GltfReport report;
    std::string bytes;
    try {
        bytes = written(doc, std::filesystem::path(path).extension() == ".glb", motion, notes, report);
    } catch (const CommandError& e) {
        throw CommandError(path + ": " + e.what());
    }
    // The scene file's rules: a unique temporary file, removed on failure or interruption.
    writeOutputFile(path, bytes);
    return report;
}

std::string gltfBytes(const host::Document& doc, bool binary, const scene::BakedMotion* motion, const GltfNotes& notes) {
    GltfReport report;
    return written(doc, binary, motion, notes, report);
}

} // namespace flumpet::app
