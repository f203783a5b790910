// What the solver is given to move a rig's bodies with: masses kept within a ratio of their
// joined neighbours', and inertias of some depth, so that the solver can hold every joint.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace flumpet::scene {

/// A body as the solver weighs it: its mass, its inertia about its principal axes, and its
/// length (the diagonal of its shape's box, or the span of its connectors when that is longer).
struct SolverMass {
    double mass = 0.0;
    std::array<double, 3> inertia{0.0, 0.0, 0.0};
    double length = 0.0;
};

/// How many times lighter than a joined neighbour a body may be before the solver is given a
/// heavier one. An iterative solver shares each joint's correction between its bodies in inverse
/// proportion to their masses: at ratios of thousands (a joint body with no geometry of its own
/// beside a torso) the light body takes it all and the joint drifts apart under load. Ten keeps
/// a human's own proportions (hand to forearm, foot to shin, upper arm to chest nearly) as they
/// are and holds every joint.
inline constexpr double NeighbourRatio = 10.0;

/// Raises the masses of bodies far lighter than a body they are joined to (links are pairs of
/// indices into bodies), along chains of light bodies, and gives no axis of a body less inertia
/// than a rod of its length turning end over end, divided by the ratio: a point at its joints
/// then weighs about as much to the solver as the body does. Only ever raises: a rig whose joined
/// bodies weigh within the ratio of each other, and have some depth, is handed over as it is. A
/// raised mass raises the body's inertia alike, so that the body keeps its shape's balance.
void conditionMasses(std::vector<SolverMass>& bodies, const std::vector<std::pair<size_t, size_t>>& links,
                     double ratio = NeighbourRatio);

} // namespace flumpet::scene
