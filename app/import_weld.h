// Welding an imported mesh's vertices into points, and gathering its skin weights by joint, in
// flat arrays: a character of a million triangles has half a million vertices, and a container
// per vertex or per face costs more than the file's read.
#pragma once

#include "host/geometry.h"

#include <assimp/mesh.h>

#include <cstdint>
#include <vector>

namespace flumpet::app {

/// The points the vertices weld into.
struct WeldedPoints {
    /// Each vertex's point.
    std::vector<int32_t> pointOfVertex;
    /// Each point's first vertex, in the order the points were made.
    std::vector<uint32_t> firstVertex;
};

/// Welds the vertices that share an exact position (+0 and -0 alike) and the same weights (as
/// sets of joint and weight; `jointOfBone` gives each bone's joint, bones of one node sharing
/// one); the points are numbered in the order of their first vertex. The positions must be finite.
WeldedPoints weldVertices(const aiMesh& mesh, const std::vector<int32_t>& jointOfBone);

/// Each joint's weights on the welded points, by point: a point takes the weights of its first
/// vertex alone, a joint's several weights on it added in the order the bones list them; weights
/// that add up to zero are left out. The weights must be valid (vertices in range, finite, not
/// negative).
std::vector<std::vector<host::WeightEntry>> jointWeights(const aiMesh& mesh,
                                                         const std::vector<int32_t>& jointOfBone,
                                                         int32_t joints, const WeldedPoints& welded);

} // namespace flumpet::app
