// How a bake went: the verdict on its motion and what it rests on, as figures and as the console
// lines the bake prints.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace flumpet::scene {

/// How a bake went: what anyone watching the motion would want to know before trusting it.
struct StabilityReport {
    /// Frames simulated after the start, and the frames the bake was asked for.
    int64_t frames = 0;
    int64_t framesAsked = 0;
    /// The largest speeds any body reached: scene units per second, radians per second.
    double largestLinearSpeed = 0.0;
    double largestAngularSpeed = 0.0;
    /// The fastest any point of a body's surface moved from its turning alone (its turn times its
    /// size): a small body may turn fast, a large one may not.
    double largestSpinSpeed = 0.0;
    /// The speed above which a body, or a point of its surface, is taken to have blown up.
    double speedLimit = 0.0;
    /// A body at a frame.
    struct Escape {
        std::string body;
        int64_t frame = 0;
        bool operator==(const Escape&) const = default;
    };
    /// The body whose surface turned fastest, and when.
    Escape fastestSpin;
    /// Bodies that left the region the rig may move in (by name, first frame they were out).
    std::vector<Escape> bodiesOutside;
    /// How far a connector may go past its limits: in angle (radians) and coming apart (scene
    /// units, a fraction of the character's height).
    double angleTolerance = 0.0;
    double apartTolerance = 0.0;
    /// Connectors whose bodies went beyond the connector's limits by more than the tolerance:
    /// the largest excess seen (radians for angles, scene units for coming apart), its frame and
    /// the two bodies.
    struct Excess {
        /// Which of a connector's limits its bodies went past.
        enum class Limit { Angle, Apart };
        std::string connector;
        Limit limit = Limit::Angle;
        double amount = 0.0;
        int64_t frame = 0;
        std::string bodyA, bodyB;
        bool operator==(const Excess&) const = default;
    };
    std::vector<Excess> jointsBeyondLimits;
    /// Pairs of bodies, not joined by a connector, that overlap where the bake starts, each once
    /// (in the order of their names).
    std::vector<std::pair<std::string, std::string>> overlapsAtRest;
    /// Bodies the solver was given more mass than their shapes weigh: far lighter than a body
    /// joined to them, they would have let their connectors come apart.
    std::vector<std::string> massesRaised;
    /// Where the first value that is not finite appeared; empty when every value was finite.
    std::string nonFinite;

    /// False when the motion cannot be trusted: a value not finite, a body out of the region, a
    /// speed beyond its limit or a connector beyond its limits. Overlaps at rest only warn.
    bool stable() const;
    /// The tolerance of a limit: angleTolerance or apartTolerance.
    double tolerance(Excess::Limit limit) const { return limit == Excess::Limit::Angle ? angleTolerance : apartTolerance; }
    /// The report as console lines, the verdict first.
    std::vector<std::string> lines() const;
    bool operator==(const StabilityReport&) const = default;
};

} // namespace flumpet::scene
