// What the embedded host refuses to bake: bodies whose geometry the physics library cannot
// take, and more work than a bake may do.
#pragma once

#include "host/nodes.h"
#include "scene/dynamics/simulation.h"

#include <optional>
#include <string>

namespace flumpet::scene {

/// The farthest a body's geometry may reach from the origin, and the largest size, in scene
/// units: the physics library works in single precision, and squares of larger numbers no
/// longer fit in it.
inline constexpr double FarthestBodyValue = 1e9;

/// The most body steps (frames × substeps × moving bodies) one bake may take: about ten minutes
/// of simulation on an ordinary machine.
inline constexpr double MostBodySteps = 5e7;

/// Why the document cannot be baked with these settings, or nothing when it can. Names the body
/// and the value at fault, or the work asked for and the bound.
std::optional<std::string> bakeRefusal(const host::Document& doc, const BakeSettings& settings);

} // namespace flumpet::scene
