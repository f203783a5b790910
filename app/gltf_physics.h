// The rig for engines that simulate it themselves: the character in its rest pose with every
// body, collider and connector in the glTF physics extensions (KHR_physics_rigid_bodies and
// KHR_implicit_shapes), and no animation, which a reader would play instead of simulating.
#pragma once

#include "gltf_export.h"
#include "host/nodes.h"

#include <string>

namespace flumpet::scene {
class Engine;
}

namespace flumpet::app {

struct PhysicsReport {
    int bodies = 0;     ///< with a motion (kinematic ones included)
    int colliders = 0;  ///< collider nodes: convex hulls and implicit shapes
    int joints = 0;     ///< connectors, with their limits
    int springs = 0;    ///< joints with angular drives and no limits
    int follows = 0;    ///< bodies held to where they start by drives
};

/// "22 bodies, 30 colliders, 21 joints, 42 springs, 0 follow strengths": what the file holds.
std::string physicsSummary(const PhysicsReport& report);

/// Writes the document as glTF (binary for .glb) with the physics extensions added to the
/// exporter's nodes. Masses and inertias are those the embedded host's dynamics starts a bake
/// from, in kilograms; throws CommandError naming the file when it cannot be written.
PhysicsReport exportPhysicsGltf(scene::Engine& engine, const host::Document& doc, const std::string& path,
                                const GltfNotes& notes = {});

} // namespace flumpet::app
