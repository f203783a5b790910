#include "scene/dynamics/stability_judge.h"

#include "scene/dynamics/simulation.h"

#include <algorithm>
#include <cmath>

namespace flumpet::scene {

namespace {

/// How far past its limits a connector may go before the bake is unstable. Bullet's limits are
/// soft: a joint under the load of a landing overshoots a little and is pulled back. On sound
/// rigs (the mannequin, BCN, any seed) the largest overshoot is 0.11 rad and the anchors come at
/// most 0.8 % of the height apart; a broken neck is past by radians and tens of percent. Angles
/// in radians; coming apart as a fraction of the character's height (its start box's longest
/// side), the measure an artist sees a gap by.
constexpr double AngleTolerance = 0.2;
constexpr double ApartTolerance = 0.02;

} // namespace

StabilityJudge::StabilityJudge(StabilityReport& report, const BakeSettings& settings, btVector3 low, btVector3 high,
                               double size, double height, std::vector<std::string> bodies,
                               std::vector<Connector> connectors)
    : report_(report), low_(low), high_(high), bodies_(std::move(bodies)), connectors_(std::move(connectors)),
      escaped_(bodies_.size()), worst_(connectors_.size()) {
    // A limit well beyond what a falling, tumbling rig reaches: twice the speed of a free fall
    // through the whole bake plus ten rig sizes a second. A body, or a point of its surface,
    // past it has been thrown by the solver, not by gravity.
    report_.speedLimit = 2.0 * std::abs(settings.gravity) * std::max(settings.seconds, 0.0) + 10.0 * size;
    report_.angleTolerance = AngleTolerance;
    report_.apartTolerance = ApartTolerance * height;
    // The region a rig may move in: its start box grown by its own size on every side, and by
    // a free fall through the whole bake downward when no ground catches it.
    const auto margin = static_cast<btScalar>(size);
    const double fall = settings.ground ? 0.0 : 0.5 * std::abs(settings.gravity) * settings.seconds * settings.seconds;
    low_ -= btVector3(margin, margin + static_cast<btScalar>(fall), margin);
    high_ += btVector3(margin, margin, margin);
}

void StabilityJudge::judge(int64_t frame, std::span<const BodyMotion> bodies, std::span<const LimitExcess> connectors) {
    measureSpeeds(frame, bodies);
    checkRegion(frame, bodies);
    checkLimits(frame, connectors);
}

void StabilityJudge::measureSpeeds(int64_t frame, std::span<const BodyMotion> bodies) {
    for (size_t i = 0; i < bodies.size(); ++i) {
        const BodyMotion& b = bodies[i];
        report_.largestLinearSpeed = std::max(report_.largestLinearSpeed, b.linearSpeed);
        report_.largestAngularSpeed = std::max(report_.largestAngularSpeed, b.angularSpeed);
        if (b.angularSpeed * b.radius > report_.largestSpinSpeed) {
            report_.largestSpinSpeed = b.angularSpeed * b.radius;
            report_.fastestSpin = {bodies_.at(i), frame};
        }
    }
}

void StabilityJudge::checkRegion(int64_t frame, std::span<const BodyMotion> bodies) {
    for (size_t i = 0; i < bodies.size(); ++i) {
        const btVector3& p = bodies[i].centre;
        const bool outside = p.x() < low_.x() || p.y() < low_.y() || p.z() < low_.z() || p.x() > high_.x() ||
                             p.y() > high_.y() || p.z() > high_.z();
        if (outside && !escaped_.at(i)) {
            escaped_[i] = true;
            report_.bodiesOutside.push_back({bodies_.at(i), frame});
        }
    }
}

void StabilityJudge::checkLimits(int64_t frame, std::span<const LimitExcess> connectors) {
    using Limit = StabilityReport::Excess::Limit;
    for (size_t i = 0; i < connectors.size(); ++i) {
        const LimitExcess& e = connectors[i];
        std::optional<StabilityReport::Excess>& w = worst_.at(i);
        // Which of the two is further past its tolerance, as a multiple of it.
        const double angleRatio = e.angle / report_.angleTolerance, apartRatio = e.apart / report_.apartTolerance;
        const double worstRatio = w ? w->amount / report_.tolerance(w->limit) : 1.0;
        if (std::max(angleRatio, apartRatio) <= worstRatio) continue;
        const bool angle = angleRatio >= apartRatio;
        const Connector& c = connectors_.at(i);
        w = StabilityReport::Excess{c.name, angle ? Limit::Angle : Limit::Apart, angle ? e.angle : e.apart, frame,
                                    c.bodyA, c.bodyB};
    }
}

void StabilityJudge::finish() {
    for (const auto& w : worst_)
        if (w) report_.jointsBeyondLimits.push_back(*w);
}

} // namespace flumpet::scene
