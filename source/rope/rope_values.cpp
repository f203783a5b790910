/*
 * Checks, before a rope is built or moved, what its settings give along the spline and whether its
 * piece instance can be cloned. Each check returns a message for the user, or an empty string when
 * there is nothing to report. ropeValueFault samples both curves at count + 1 evenly spaced points
 * on each spline segment and stops at the first value that is not finite.
 */
#include "rope/rope_values.h"

#include "host/math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace flumpet {

namespace {

bool finite(const host::Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::string at(double u) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", u);
    return text;
}

} // namespace

std::string ropeValueFault(const RopeSettings& s, const host::SplineObject& spline, CurveReading reading) {
    // A count below one has no pieces to sample, so no fault is reported.
    if (s.count < 1) return {};
    if (s.count > MaxRopeJoints)
        return "Joints Amount " + std::to_string(s.count) + " is above the limit of " +
               std::to_string(MaxRopeJoints) + " pieces per spline segment";
    const bool clamped = reading == CurveReading::Clamped;
    if (!std::isfinite(s.radius)) return "the rope radius is not finite";
    SegmentPath path(spline);
    if (!path) return {};
    const int32_t segments = spline.segmentCount();
    for (int32_t segment = 0; segment < segments; ++segment) {
        // When the path or a segment cannot be read, the walk stops with an empty message rather
        // than a fault.
        if (!path.select(segment)) return {};
        host::Vector previous;
        for (int32_t j = 0; j <= s.count; ++j) {
            // With count 4, u runs 0, 0.25, 0.5, 0.75 and 1: five joints bounding four pieces.
            const double u = static_cast<double>(j) / s.count;
            double f = s.radiusScale.valueAt(u);
            double d = s.distribution.valueAt(u);
            if (clamped) {
                f = std::clamp(f, 0.0, 1.0);
                d = std::clamp(d, -1.0, 1.0);
            }
            if (!std::isfinite(f * s.radius))
                return "the radius scale at " + at(u) + " gives a radius that is not finite";
            // Under Clamped, u 0.75 with d 0.5 gives 1.25, which is held at 1.
            const double place = clamped ? std::clamp(u + d, 0.0, 1.0) : u + d;
            const host::Vector p = path.at(place);
            if (!std::isfinite(place) || !finite(p))
                return "the amount distribution at " + at(u) +
                       " gives a place on the spline that is not finite";
            // previous is read only from the second joint on, once it holds the place before.
            if (j > 0 && !std::isfinite(host::length(p - previous)))
                return "piece " + std::to_string(j - 1) + " has a length that is not finite";
            previous = p;
        }
    }
    return {};
}

std::string pieceInstanceFault(const RopeSettings& s, const host::SplineObject& spline) {
    if (!s.piece.alive()) return {};
    if (s.piece == spline || s.piece.isAncestorOf(spline))
        return "the piece instance \"" + s.piece.name() +
               "\" holds the rope's spline, so every piece would hold the rope again";
    return {};
}

} // namespace flumpet
