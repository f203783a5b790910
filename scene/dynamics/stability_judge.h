// Judges a bake's motion as it is simulated: how fast its bodies go, whether they leave the
// region a rig may move in, and how far its connectors go past their limits. The simulation
// hands it what each frame looks like; the judge keeps the verdict in the bake's report.
#pragma once

#include "scene/dynamics/joint_limits.h"
#include "scene/dynamics/stability_report.h"

#include <LinearMath/btVector3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace flumpet::scene {

struct BakeSettings;

/// How deep two bodies may overlap at rest, as a fraction of the rig's size (its start box's
/// diagonal), before the report warns of it.
inline constexpr double OverlapDepth = 0.005;

/// A moving body at a frame, as the judge sees it.
struct BodyMotion {
    /// Where its centre of mass is.
    btVector3 centre;
    /// Scene units per second, radians per second.
    double linearSpeed = 0.0;
    double angularSpeed = 0.0;
    /// The distance from the body's origin to the farthest corner of its shape's box.
    double radius = 0.0;
};

class StabilityJudge {
  public:
    /// A connector between two moving or static bodies, by name.
    struct Connector {
        std::string name, bodyA, bodyB;
    };
    /// Sets the report's limits for a rig whose start box runs from `low` to `high`: `size` is
    /// its diagonal, `height` its longest side. `bodies` names the moving bodies in the order of
    /// the frames, `connectors` the connectors in the order of their excesses.
    StabilityJudge(StabilityReport& report, const BakeSettings& settings, btVector3 low, btVector3 high, double size,
                   double height, std::vector<std::string> bodies, std::vector<Connector> connectors);

    /// Judges a frame: every moving body, and how far each connector lies beyond its limits.
    void judge(int64_t frame, std::span<const BodyMotion> bodies, std::span<const LimitExcess> connectors);
    /// Adds the connectors that went furthest past their limits to the report.
    void finish();

  private:
    void measureSpeeds(int64_t frame, std::span<const BodyMotion> bodies);
    void checkRegion(int64_t frame, std::span<const BodyMotion> bodies);
    void checkLimits(int64_t frame, std::span<const LimitExcess> connectors);

    StabilityReport& report_;
    /// The region a rig may move in.
    btVector3 low_, high_;
    std::vector<std::string> bodies_;
    std::vector<Connector> connectors_;
    std::vector<bool> escaped_;
    /// Per connector, the furthest past its tolerance so far.
    std::vector<std::optional<StabilityReport::Excess>> worst_;
};

} // namespace flumpet::scene
