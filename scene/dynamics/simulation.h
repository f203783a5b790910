// The embedded host's rigid-body dynamics: the bodies, connectors and follow strengths of a
// document simulated with Bullet, frame by frame, into a cache of world matrices.
#pragma once

#include "host/math.h"
#include "host/values.h"
#include "scene/dynamics/stability_report.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace flumpet::scene {

class Engine;

/// Entries of the dynamics settings hook that only the embedded host reads when it bakes (the
/// module writes none of them); each has a default when absent. Besides them a bake reads the
/// hook's gravity, substeps and iterations (host::dynamicsparam), which the rig builders set.
namespace bakeparam {
/// Seconds to simulate (3).
inline constexpr int32_t Seconds = 10991;
/// A static ground plane (off) and its height along Y (0).
inline constexpr int32_t Ground = 10992;
inline constexpr int32_t GroundHeight = 10993;
} // namespace bakeparam

struct BakeSettings {
    double seconds = 3.0;
    double framesPerSecond = 30.0;
    /// Simulation steps per frame and solver iterations per step.
    int32_t substeps = 8;
    int32_t iterations = 10;
    bool ground = false;
    double groundHeight = 0.0;
    /// Downward, in scene units per second squared (the rig builders' 1000 suits centimetres).
    double gravity = 1000.0;
    /// Told after each frame: the frame and how many the bake has.
    std::function<void(int64_t frame, int64_t frames)> progress;
};

/// What a bake produced: the world matrix of every body at every frame (frame 0 is the start).
struct BakedMotion {
    std::vector<host::NodeId> bodies;
    std::vector<std::vector<host::Matrix>> frames; ///< frames[f][b]
    int32_t connectors = 0;                        ///< connectors that joined two bodies
    int32_t springs = 0;                           ///< springs between two bodies
    bool operator==(const BakedMotion&) const = default;
};

/// A bake's motion and its report.
struct Bake {
    BakedMotion motion;
    StabilityReport report;
};

/// Every body's friction with any other (Bullet multiplies the two); bodies do not bounce.
inline constexpr double BodyFriction = 0.7;
inline constexpr double GroundFriction = 0.8;

/// How stiffly a follow strength of 100 % pulls a body back to its start pose: the angular
/// frequency (per second) of the critically damped spring it acts as.
inline constexpr double FollowFrequency = 20.0;
/// How stiffly a spring holds its rest turn: the angular frequency (per second) at which it
/// would swing its second body, critically damped.
inline constexpr double SpringFrequency = 10.0;

/// A moving body's mass as the bake hands it to the solver: its shapes weighed by their density
/// (density times scene units cubed), raised where the solver needs it (see conditionMasses),
/// with its centre of mass and principal axes in the body object's frame (its placement without
/// scale) and its inertia about those axes.
struct BodyMass {
    host::NodeId body = 0;
    double mass = 0.0;
    host::Vector centre;
    /// The turn from the principal axes to the object's frame (x, y, z, w).
    std::array<double, 4> axes{0.0, 0.0, 0.0, 1.0};
    host::Vector inertia;
};

/// The masses of the document's moving bodies, in the order a bake moves them; the figures a
/// bake starts from, for anyone who hands the rig to another solver.
std::vector<BodyMass> bodyMasses(Engine& engine, host::NodeId doc);

/// Simulates the document from its current state. Bodies are the objects with a dynamics body
/// tag, shaped by their own geometry and that of their descendants which are not bodies
/// themselves; connectors join the bodies they link. Deterministic for a given document.
Bake simulateDocument(Engine& engine, host::NodeId doc, const BakeSettings& settings);

} // namespace flumpet::scene
