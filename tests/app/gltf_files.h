// Small glTF files written by the tests (a skinned sheet whose seam vertices weld, a chain of
// nodes nested to any depth), and a reader that poses a written file as a viewer would.
#pragma once

#include "host/math.h"

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace flumpet::test {

inline std::string base64(const std::vector<uint8_t>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = (uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t{bytes[i + 2]} : 0);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

/// Two triangles of one mesh meeting along an edge whose corners are stored twice: the first
/// triangle's corners weigh 1 on the first joint, the second's 1 on the second joint, or on the
/// first at the shared edge when `seamOnFirst` (a texture seam). The joints are named as given
/// (the same name twice makes twins).
inline void writeSkinnedSheet(const std::string& path, const std::string& first, const std::string& second,
                              bool seamOnFirst = false) {
    std::vector<uint8_t> buffer;
    auto put = [&](const void* data, size_t size) {
        const auto* b = static_cast<const uint8_t*>(data);
        buffer.insert(buffer.end(), b, b + size);
    };
    const float positions[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const uint8_t seam = seamOnFirst ? 0 : 1;
    const uint8_t joints[6][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {seam, 0, 0, 0}, {seam, 0, 0, 0}, {1, 0, 0, 0}};
    const float weights[6][4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
    const uint16_t indices[6] = {0, 1, 2, 3, 5, 4};
    put(positions, sizeof positions);
    put(joints, sizeof joints);
    put(weights, sizeof weights);
    put(indices, sizeof indices);
    const float identity[2][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                   {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1}};
    put(identity, sizeof identity);
    using nlohmann::json;
    const json gltf = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", json::array({{{"nodes", {0, 1}}}})},
        {"nodes", json::array({{{"name", "Skin"}, {"mesh", 0}, {"skin", 0}},
                               {{"name", first}, {"children", {2}}},
                               {{"name", second}, {"translation", {0, 1, 0}}}})},
        {"skins", json::array({{{"joints", {1, 2}}, {"inverseBindMatrices", 4}}})},
        {"meshes", json::array({{{"name", "Sheet"},
                                 {"primitives", json::array({{{"attributes", {{"POSITION", 0}, {"JOINTS_0", 1}, {"WEIGHTS_0", 2}}},
                                                              {"indices", 3}}})}}})},
        {"buffers", json::array({{{"byteLength", buffer.size()},
                                  {"uri", "data:application/octet-stream;base64," + base64(buffer)}}})},
        {"bufferViews", json::array({{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 72}},
                                     {{"buffer", 0}, {"byteOffset", 72}, {"byteLength", 24}},
                                     {{"buffer", 0}, {"byteOffset", 96}, {"byteLength", 96}},
                                     {{"buffer", 0}, {"byteOffset", 192}, {"byteLength", 12}},
                                     {{"buffer", 0}, {"byteOffset", 204}, {"byteLength", 128}}})},
        {"accessors", json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", 6}, {"type", "VEC3"},
                                    {"min", {0, 0, 0}}, {"max", {1, 1, 0}}},
                                   {{"bufferView", 1}, {"componentType", 5121}, {"count", 6}, {"type", "VEC4"}},
                                   {{"bufferView", 2}, {"componentType", 5126}, {"count", 6}, {"type", "VEC4"}},
                                   {{"bufferView", 3}, {"componentType", 5123}, {"count", 6}, {"type", "SCALAR"}},
                                   {{"bufferView", 4}, {"componentType", 5126}, {"count", 2}, {"type", "MAT4"}}})}};
    std::ofstream(path) << gltf.dump();
}

/// A chain of empty nodes, each the only child of the one before.
inline void writeNestedNodes(const std::string& path, int depth) {
    std::ofstream out(path);
    out << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)";
    for (int i = 0; i < depth; ++i) {
        out << (i ? "," : "") << R"({"name":"N)" << i << '"';
        if (i + 1 < depth) out << R"(,"children":[)" << i + 1 << "]";
        out << "}";
    }
    out << "]}";
}

/// A glTF file read back and posed from its own data alone: the node tree, the nodes' own
/// transforms and the first animation's keys (all samplers of one key timeline). Matrices in the
/// file's units.
class PosedGltf {
  public:
    explicit PosedGltf(const std::string& path) {
        tinygltf::TinyGLTF reader;
        std::string error, warning;
        const bool binary = path.ends_with(".glb");
        if (!(binary ? reader.LoadBinaryFromFile(&model_, &error, &warning, path)
                     : reader.LoadASCIIFromFile(&model_, &error, &warning, path)))
            throw std::runtime_error(path + ": " + error);
        parent_.assign(model_.nodes.size(), -1);
        for (size_t n = 0; n < model_.nodes.size(); ++n)
            for (int c : model_.nodes[n].children) parent_[size_t(c)] = int(n);
        keyed_.resize(model_.nodes.size());
        if (model_.animations.empty()) return;
        const tinygltf::Animation& a = model_.animations[0];
        for (const tinygltf::AnimationChannel& c : a.channels) {
            const tinygltf::AnimationSampler& s = a.samplers[size_t(c.sampler)];
            keys_ = floats(s.input).size();
            keyed_[size_t(c.target_node)].push_back({c.target_path, floats(s.output)});
        }
    }

    const tinygltf::Model& model() const { return model_; }
    /// The first node of that name; -1 when there is none.
    int node(const std::string& name) const {
        for (size_t n = 0; n < model_.nodes.size(); ++n)
            if (model_.nodes[n].name == name) return int(n);
        return -1;
    }
    int parent(int node) const { return parent_[size_t(node)]; }
    size_t keys() const { return keys_; }
    bool animated(int node) const { return !keyed_[size_t(node)].empty(); }

    /// The node's world matrix at rest, or at a key of the animation.
    host::Matrix world(int node, std::optional<size_t> key = std::nullopt) const {
        host::Matrix m;
        for (int n = node; n >= 0; n = parent_[size_t(n)]) m = local(n, key) * m;
        return m;
    }

    /// The points of a skinned mesh node as a viewer deforms them: each the weighted sum of its
    /// joints' world matrices times their inverse bind matrices, at rest or at a key.
    std::vector<host::Vector> skinnedPoints(int node, std::optional<size_t> key = std::nullopt) const {
        const tinygltf::Node& n = model_.nodes[size_t(node)];
        const tinygltf::Skin& skin = model_.skins[size_t(n.skin)];
        const tinygltf::Primitive& p = model_.meshes[size_t(n.mesh)].primitives[0];
        const std::vector<float> points = floats(p.attributes.at("POSITION"));
        const std::vector<float> weights = floats(p.attributes.at("WEIGHTS_0"));
        const std::vector<uint16_t> joints = values<uint16_t>(p.attributes.at("JOINTS_0"));
        const std::vector<host::Matrix> binds = inverseBinds(skin);
        std::vector<host::Matrix> moves;
        for (size_t j = 0; j < skin.joints.size(); ++j) moves.push_back(world(skin.joints[j], key) * binds[j]);
        std::vector<host::Vector> out;
        for (size_t i = 0; i < points.size() / 3; ++i) {
            const host::Vector p0{points[3 * i], points[3 * i + 1], points[3 * i + 2]};
            host::Vector sum;
            for (size_t k = 0; k < 4; ++k) sum += moves[joints[4 * i + k]] * p0 * weights[4 * i + k];
            out.push_back(sum);
        }
        return out;
    }

    /// The skin's inverse bind matrices, one per joint.
    std::vector<host::Matrix> inverseBinds(const tinygltf::Skin& skin) const {
        const std::vector<float> bind = floats(skin.inverseBindMatrices);
        std::vector<host::Matrix> out;
        for (size_t j = 0; j + 16 <= bind.size(); j += 16) {
            const float* c = &bind[j]; // column by column
            out.push_back({{c[12], c[13], c[14]}, {c[0], c[1], c[2]}, {c[4], c[5], c[6]}, {c[8], c[9], c[10]}});
        }
        return out;
    }

    /// An accessor's components, read as T (which must match its component type).
    template <typename T> std::vector<T> values(int accessor) const {
        const tinygltf::Accessor& a = model_.accessors[size_t(accessor)];
        const tinygltf::BufferView& v = model_.bufferViews[size_t(a.bufferView)];
        const size_t count = a.count * size_t(tinygltf::GetNumComponentsInType(uint32_t(a.type)));
        std::vector<T> out(count);
        std::memcpy(out.data(), model_.buffers[size_t(v.buffer)].data.data() + v.byteOffset + a.byteOffset, count * sizeof(T));
        return out;
    }
    std::vector<float> floats(int accessor) const { return values<float>(accessor); }

  private:
    host::Matrix local(int node, std::optional<size_t> key) const {
        const tinygltf::Node& n = model_.nodes[size_t(node)];
        if (n.matrix.size() == 16) {
            const std::vector<double>& c = n.matrix; // column by column
            return {{c[12], c[13], c[14]}, {c[0], c[1], c[2]}, {c[4], c[5], c[6]}, {c[8], c[9], c[10]}};
        }
        std::vector<double> t = n.translation, r = n.rotation, s = n.scale;
        if (key)
            for (const auto& [path, values] : keyed_[size_t(node)]) {
                const size_t width = values.size() / keys_;
                std::vector<double>& into = path == "translation" ? t : path == "rotation" ? r : s;
                into.assign(values.begin() + std::ptrdiff_t(*key * width), values.begin() + std::ptrdiff_t((*key + 1) * width));
            }
        const double x = r.empty() ? 0 : r[0], y = r.empty() ? 0 : r[1], z = r.empty() ? 0 : r[2], w = r.empty() ? 1 : r[3];
        const host::Vector sc = s.empty() ? host::Vector{1, 1, 1} : host::Vector{s[0], s[1], s[2]};
        host::Matrix m;
        m.v1 = host::Vector{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)} * sc.x;
        m.v2 = host::Vector{2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)} * sc.y;
        m.v3 = host::Vector{2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)} * sc.z;
        if (!t.empty()) m.off = {t[0], t[1], t[2]};
        return m;
    }

    struct Keyed {
        std::string path;
        std::vector<float> values;
    };
    tinygltf::Model model_;
    std::vector<int> parent_;
    std::vector<std::vector<Keyed>> keyed_;
    size_t keys_ = 0;
};

} // namespace flumpet::test
