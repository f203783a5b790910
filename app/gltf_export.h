// Writing a scene as glTF 2.0, for any viewer: the character's meshes and skeleton (skinned),
// every collider as a mesh in its own colour under its bone, and the connectors, springs and
// dynamics body tags as nodes whose parameters are in `extras` by name; a baked motion as an
// animation of everything the bodies carry.
#pragma once

#include "bone_mapping.h"
#include "host/nodes.h"

#include <string>
#include <vector>

namespace flumpet::scene {
struct BakedMotion;
}

namespace flumpet::app {

struct GltfReport {
    int nodes = 0;
    int meshes = 0;
    int colliders = 0;
    int skins = 0;
    int animatedNodes = 0; ///< nodes the animation moves: bodies, connectors, springs, free joints
    int keyframes = 0;
};

/// What the rig's maker knows beyond the document, carried in the file's top-level
/// `extras.flumpet` for a viewer: where the character came from, the stability report and the
/// bone mapping.
struct GltfNotes {
    std::string source;
    std::vector<std::string> report;
    std::vector<MappingRow> mapping;
};

/// Writes the document to `path`: a .glb file is binary, anything else glTF JSON with the
/// buffer embedded. The document works in centimetres, the file in metres: points, node
/// placements, keys, bind matrices and length parameters are all scaled by 0.01 (rather than
/// hung under a scaled root, so that a reader of the bodies finds them unscaled). A skinned mesh
/// is a top node without a transform of its own, its points in world space. Written through a
/// temporary file; throws CommandError naming the file when it cannot be written.
///
/// With a baked motion, an animation (a keyframe per frame, at the document's frame rate) moves
/// the bodies' nodes as baked, each connector and spring rigidly with its first body, and each
/// joint outside every body rigidly with the body nearest it at frame 0; the rest moves with its
/// parent, so the skinned meshes fall with their joints in any viewer.
GltfReport exportGltf(const host::Document& doc, const std::string& path, const scene::BakedMotion* motion = nullptr,
                      const GltfNotes& notes = {});

/// The same file's bytes (binary when asked), for a caller that serves them rather than saving.
std::string gltfBytes(const host::Document& doc, bool binary, const scene::BakedMotion* motion = nullptr,
                      const GltfNotes& notes = {});

} // namespace flumpet::app
