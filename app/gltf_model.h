// The glTF exporter's model before it is written, for a sibling that adds to it (the physics
// extensions): the file's nodes, and which node each document object became.
#pragma once

#include "gltf_export.h"
#include "gltf_write.h"

#include <tiny_gltf.h>

#include <map>
#include <string>

namespace flumpet::app {

/// The document works in centimetres, glTF in metres.
inline constexpr double MetresPerUnit = 0.01;

struct GltfScene {
    tinygltf::Model model;
    std::map<host::NodeId, int> nodeOf;
    GltfReport report;
};

/// The document as the exporter writes it, not yet written.
GltfScene buildGltfScene(const host::Document& doc, const scene::BakedMotion* motion, const GltfNotes& notes);

/// A placement as glTF translation, rotation and scale on the node (offsets already in metres).
void placeGltfNode(tinygltf::Node& node, const host::Matrix& local);

} // namespace flumpet::app
