// A segmented humanoid as robots and low-poly game characters are built: 27 joints in a T pose,
// 1.8 m tall, and a box 8 cm across around each bone, every corner weighted wholly to the bone.
#pragma once

#include "gltf_files.h"

#include <array>
#include <cmath>

namespace flumpet::test {

struct SegmentedJoint {
    const char* name;
    int parent; ///< index of the parent joint, -1 for the root
    std::array<float, 3> at; ///< metres, in the world
};

/// Named as a common motion-capture skeleton names its joints; the figure faces +Z.
inline const std::array<SegmentedJoint, 27>& segmentedJoints() {
    // Built once on the first call and returned by reference, so every caller reads the same
    // array; each position is in the world, and the writer subtracts the parent's to get a node's
    // local translation.
    static const std::array<SegmentedJoint, 27> joints{{
        {"Hips", -1, {0, 1.0F, 0}},
        {"Spine", 0, {0, 1.1F, 0}},
        {"Spine1", 1, {0, 1.22F, 0}},
        {"Spine2", 2, {0, 1.34F, 0}},
        {"Neck", 3, {0, 1.5F, 0}},
        {"Head", 4, {0, 1.6F, 0}},
        {"HeadTop_End", 5, {0, 1.8F, 0}},
        {"LeftShoulder", 3, {0.05F, 1.45F, 0}},
        {"LeftArm", 7, {0.18F, 1.45F, 0}},
        {"LeftForeArm", 8, {0.45F, 1.45F, 0}},
        {"LeftHand", 9, {0.7F, 1.45F, 0}},
        {"LeftHand_End", 10, {0.85F, 1.45F, 0}},
        {"RightShoulder", 3, {-0.05F, 1.45F, 0}},
        {"RightArm", 12, {-0.18F, 1.45F, 0}},
        {"RightForeArm", 13, {-0.45F, 1.45F, 0}},
        {"RightHand", 14, {-0.7F, 1.45F, 0}},
        {"RightHand_End", 15, {-0.85F, 1.45F, 0}},
        {"LeftUpLeg", 0, {0.1F, 0.95F, 0}},
        {"LeftLeg", 17, {0.1F, 0.52F, 0}},
        {"LeftFoot", 18, {0.1F, 0.08F, 0}},
        {"LeftToeBase", 19, {0.1F, 0.02F, 0.12F}},
        {"LeftToe_End", 20, {0.1F, 0.02F, 0.2F}},
        {"RightUpLeg", 0, {-0.1F, 0.95F, 0}},
        {"RightLeg", 22, {-0.1F, 0.52F, 0}},
        {"RightFoot", 23, {-0.1F, 0.08F, 0}},
        {"RightToeBase", 24, {-0.1F, 0.02F, 0.12F}},
        {"RightToe_End", 25, {-0.1F, 0.02F, 0.2F}},
    }};
    return joints;
}

/// Writes the segmented humanoid, every length times `scale`. A joint's bone runs to its first
/// child; the end joints have none and no box.
inline void writeSegmentedHumanoid(const std::string& path, float scale = 1.0F) {
    const auto& joints = segmentedJoints();
    using V = std::array<float, 3>;
    const auto sub = [](V a, V b) { return V{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    const auto cross = [](V a, V b) { return V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; };
    const auto scaled = [](V a, float s) { return V{a[0] * s, a[1] * s, a[2] * s}; };
    // Divides by the Euclidean length, giving a vector of length one in the same direction.
    const auto unit = [&](V a) { return scaled(a, 1.0F / std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])); };
    std::vector<V> positions;
    std::vector<std::array<uint8_t, 4>> boneOf;
    std::vector<uint16_t> indices;
    const float half = 0.04F * scale;
    // Each joint with a child gets one box: the five end joints have none, so the 27 joints give
    // 22 boxes, 176 corners and 792 indices.
    for (size_t j = 0; j < joints.size(); ++j) {
        size_t child = 0;
        while (child < joints.size() && joints[child].parent != static_cast<int>(j)) ++child;
        if (child == joints.size()) continue;
        const V from = scaled(joints[j].at, scale), to = scaled(joints[child].at, scale);
        const V along = unit(sub(to, from));
        // The reference axis is world up unless the bone is nearly vertical (|y| of 0.9 or more),
        // where it would be almost parallel; a spine bone along (0,1,0) crosses (1,0,0) to give an
        // across of (0,0,-1).
        const V across = unit(cross(along, std::abs(along[1]) < 0.9F ? V{0, 1, 0} : V{1, 0, 0}));
        // Already of unit length, since along and across are unit vectors at right angles.
        const V third = cross(along, across);
        // Index of this box's first corner; the 16-bit indices hold, since the figure has only 176
        // corners.
        const auto base = static_cast<uint16_t>(positions.size());
        for (int corner = 0; corner < 8; ++corner) {
            // Bit 0 picks the bone's end, bit 1 the side along across and bit 2 the side along
            // third, so corner 5 is at the joint's own end, +half across... rather -half across
            // and +half along third.
            const V end = corner & 1 ? to : from;
            const float u = corner & 2 ? half : -half, w = corner & 4 ? half : -half;
            positions.push_back({end[0] + across[0] * u + third[0] * w, end[1] + across[1] * u + third[1] * w,
                                 end[2] + across[2] * u + third[2] * w});
            // Only the first of the four joint slots is used, matching the weights of (1,0,0,0)
            // below; an 8-bit index is enough for 27 joints.
            boneOf.push_back({static_cast<uint8_t>(j), 0, 0, 0});
        }
        // The six sides as pairs of triangles, each wound outward.
        for (const auto& [a, b, c, d] : {std::array{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2},
                                         {4, 6, 7, 5}})
            for (const int k : {a, b, c, a, c, d}) indices.push_back(static_cast<uint16_t>(base + k));
    }
    // The five arrays go into one buffer back to back, in the order of views, which the buffer
    // views and accessors index.
    std::vector<uint8_t> buffer;
    const auto put = [&](const void* data, size_t size) {
        const auto* b = static_cast<const uint8_t*>(data);
        buffer.insert(buffer.end(), b, b + size);
    };
    // The POSITION accessor must carry its bounds, so min and max over every corner are gathered
    // here.
    V low = positions.front(), high = low;
    for (const V& p : positions)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    const std::vector<std::array<float, 4>> weights(positions.size(), {1, 0, 0, 0});
    std::vector<std::array<float, 16>> inverseBinds;
    for (const SegmentedJoint& j : joints) {
        const V at = scaled(j.at, scale);
        // Column-major, with the translation in elements 12 to 14: moving by minus the joint's
        // world position inverts its bind pose, which is a pure translation because the T pose has
        // no rotations.
        inverseBinds.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -at[0], -at[1], -at[2], 1});
    }
    // Bytes per element: 12 for three floats, 4 for four bytes, 16 for four floats, 2 for a 16-bit
    // index, 64 for a 4×4 float matrix; each total here, 1584 for the indices included, is a
    // multiple of 4, so every view starts aligned.
    const size_t views[] = {positions.size() * 12, boneOf.size() * 4, weights.size() * 16, indices.size() * 2,
                            inverseBinds.size() * 64};
    put(positions.data(), views[0]);
    put(boneOf.data(), views[1]);
    put(weights.data(), views[2]);
    put(indices.data(), views[3]);
    put(inverseBinds.data(), views[4]);
    using nlohmann::json;
    json bufferViews = json::array();
    size_t offset = 0;
    for (const size_t length : views) {
        bufferViews.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}});
        offset += length;
    }
    // Node 0 is the skinned mesh; joint j becomes node j + 1, hence the shifted child and joint
    // indices below.
    json nodes = json::array({{{"name", "Robot"}, {"mesh", 0}, {"skin", 0}}});
    json jointNodes = json::array();
    for (size_t j = 0; j < joints.size(); ++j) {
        const V at = scaled(joints[j].at, scale);
        // The root has no parent, so its translation is its world position.
        const V parent = joints[j].parent < 0 ? V{0, 0, 0} : scaled(joints[static_cast<size_t>(joints[j].parent)].at, scale);
        json node = {{"name", joints[j].name}, {"translation", sub(at, parent)}};
        json children = json::array();
        for (size_t c = 0; c < joints.size(); ++c)
            if (joints[c].parent == static_cast<int>(j)) children.push_back(c + 1);
        if (!children.empty()) node["children"] = children;
        nodes.push_back(node);
        jointNodes.push_back(j + 1);
    }
    // The scene holds node 0 and node 1 (Hips, the root joint); accessors 0 to 4 follow the order
    // of views, with the component types for float, unsigned byte and unsigned short.
    const json gltf = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", json::array({{{"nodes", {0, 1}}}})},
        {"nodes", nodes},
        {"skins", json::array({{{"joints", jointNodes}, {"inverseBindMatrices", 4}, {"skeleton", 1}}})},
        {"meshes", json::array({{{"name", "Segments"},
                                 {"primitives", json::array({{{"attributes", {{"POSITION", 0}, {"JOINTS_0", 1}, {"WEIGHTS_0", 2}}},
                                                              {"indices", 3}}})}}})},
        {"buffers", json::array({{{"byteLength", buffer.size()},
                                  {"uri", "data:application/octet-stream;base64," + base64(buffer)}}})},
        {"bufferViews", bufferViews},
        {"accessors", json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", positions.size()}, {"type", "VEC3"},
                                    {"min", low}, {"max", high}},
                                   {{"bufferView", 1}, {"componentType", 5121}, {"count", boneOf.size()}, {"type", "VEC4"}},
                                   {{"bufferView", 2}, {"componentType", 5126}, {"count", weights.size()}, {"type", "VEC4"}},
                                   {{"bufferView", 3}, {"componentType", 5123}, {"count", indices.size()}, {"type", "SCALAR"}},
                                   {{"bufferView", 4}, {"componentType", 5126}, {"count", inverseBinds.size()}, {"type", "MAT4"}}})}};
    // One self-contained file, the binary data carried inside it as a base64 data URI.
    std::ofstream(path) << gltf.dump();
}

} // namespace flumpet::test
