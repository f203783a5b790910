// How much of a character's skin each joint moves, and where that skin lies: what tells a body
// part from a helper bone.
#pragma once

#include "bone_mapping.h"

#include <vector>

namespace flumpet::app {

struct JointSkin {
    /// Share of all skinned points (0..1) for which the joint is the heaviest influence.
    double share = 0.0;
    /// Mean world position of those points (the joint's own position when it has none).
    host::Vector centre;
    /// How far those points reach from the joint toward their centre (0 when they have none).
    double reach = 0.0;
};

/// The skin of every joint of the skeleton (same indices), read from the weight tags of the
/// document's polygon objects.
std::vector<JointSkin> skinOf(const host::Document& doc, const std::vector<SkeletonJoint>& skeleton);

} // namespace flumpet::app
