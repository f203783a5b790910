// How a baked motion moves the nodes of an exported scene: the bodies as baked, the nodes that
// ride on a body (connectors, springs, joints outside every body) rigidly with it, and all others
// with their parents. Matrices are in scene units; worlds in world space.
#pragma once

#include "host/math.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace flumpet::scene {
struct BakedMotion;
}

namespace flumpet::app {

/// A node carried by a body: its world matrix at frame f is frames[f][body] * offset.
struct BodyFollow {
    size_t body = 0;
    host::Matrix offset; ///< in the body's frame
};

/// Carried by `body`, keeping the offset from it that `world` (the node's world at rest) has at
/// frame 0. Needs a motion with at least one frame.
BodyFollow followFromStart(const scene::BakedMotion& motion, size_t body, const host::Matrix& world);

/// The body whose position at frame 0 is nearest `position` (world space); nothing when the
/// motion has no body or no frame.
std::optional<size_t> nearestBody(const scene::BakedMotion& motion, const host::Vector& position);

/// A node of the exported tree. Parents come before their children.
struct MovingNode {
    int parent = -1;     ///< -1 at the top
    host::Matrix local;  ///< at rest, relative to the parent's world (the world itself at the top)
    std::optional<BodyFollow> follow;
};

/// The world matrix of every node at one frame of the motion (frame[b]: body b's world).
std::vector<host::Matrix> worldsAt(const std::vector<MovingNode>& nodes, const std::vector<host::Matrix>& frame);

} // namespace flumpet::app
