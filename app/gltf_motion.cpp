/*
 * Places exported nodes over a baked motion. A follower's offset is fixed from frame 0, the
 * nearest body is chosen by its frame-0 position, and worldsAt builds each node's world in order.
 */
#include "gltf_motion.h"

#include "scene/dynamics/simulation.h"

#include <limits>

namespace flumpet::app {

BodyFollow followFromStart(const scene::BakedMotion& motion, size_t body, const host::Matrix& world) {
    // The offset makes frames[0][body] * offset equal world, so the node starts exactly where it
    // rests.
    return {body, host::inverse(motion.frames.front()[body]) * world};
}

std::optional<size_t> nearestBody(const scene::BakedMotion& motion, const host::Vector& position) {
    if (motion.frames.empty()) return std::nullopt;
    std::optional<size_t> nearest;
    double best = std::numeric_limits<double>::infinity();
    const std::vector<host::Matrix>& start = motion.frames.front();
    for (size_t b = 0; b < start.size(); ++b) {
        const double d = host::length(start[b].off - position);
        // Strict less-than keeps the lowest body index on a tie. An empty frame 0 returns nothing.
        if (d < best) best = d, nearest = b;
    }
    return nearest;
}

std::vector<host::Matrix> worldsAt(const std::vector<MovingNode>& nodes, const std::vector<host::Matrix>& frame) {
    std::vector<host::Matrix> world(nodes.size());
    for (size_t n = 0; n < nodes.size(); ++n) {
        const MovingNode& node = nodes[n];
        // A follower ignores its parent and local. Others read world[parent], already filled
        // because parents come first.
        if (node.follow) world[n] = frame[node.follow->body] * node.follow->offset;
        else if (node.parent >= 0) world[n] = world[size_t(node.parent)] * node.local;
        else world[n] = node.local;
    }
    return world;
}

} // namespace flumpet::app
