/*
 * Decides whether a bake was stable and renders its report as text lines for the artist. stable()
 * passes only when no value went non-finite, no body left the region, no connector went past its
 * tolerance, and both the linear and surface spin speeds stay within speedLimit. lines() opens
 * with that verdict and the frame count, then adds one indented line per finding.
 */
#include "scene/dynamics/stability_report.h"

#include <cstdio>

namespace flumpet::scene {

namespace {

// %.4g keeps four significant digits, so 0.123456 prints as "0.1235" and 12345.6 as "1.235e+04".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

} // namespace

// Angular speed alone is not judged; it counts only through largestSpinSpeed, which is angular
// speed times the body's radius.
bool StabilityReport::stable() const {
    return nonFinite.empty() && bodiesOutside.empty() &&
           largestLinearSpeed <= speedLimit && largestSpinSpeed <= speedLimit && jointsBeyondLimits.empty();
}

std::vector<std::string> StabilityReport::lines() const {
    std::vector<std::string> out;
    out.push_back(std::string("Dynamics bake ") + (stable() ? "stable" : "UNSTABLE") + ": " + std::to_string(frames) +
                  " of " + std::to_string(framesAsked) + " frames simulated");
    if (!nonFinite.empty()) out.push_back("  a value that is not finite: " + nonFinite + "; the bake stopped there");
    std::string spinner;
    // An empty body name means no spin was ever recorded, so the line carries no name and frame.
    if (!fastestSpin.body.empty())
        spinner = " (\"" + fastestSpin.body + "\" at frame " + std::to_string(fastestSpin.frame) + ")";
    out.push_back("  largest speed " + number(largestLinearSpeed) + " units/s, of a surface turning " +
                  number(largestSpinSpeed) + " units/s" + spinner + " (limit " + number(speedLimit) +
                  "); largest turn " + number(largestAngularSpeed) + " rad/s");
    for (const Escape& e : bodiesOutside)
        out.push_back("  body \"" + e.body + "\" left the region at frame " + std::to_string(e.frame));
    for (const Excess& e : jointsBeyondLimits) {
        const bool angle = e.limit == Excess::Limit::Angle;
        out.push_back("  connector \"" + e.connector + "\" between \"" + e.bodyA + "\" and \"" + e.bodyB +
                      "\" beyond its limits (" + (angle ? "angle" : "apart") + ") by " + number(e.amount) +
                      (angle ? " rad" : " units") + " at frame " + std::to_string(e.frame) + " (tolerance " +
                      number(tolerance(e.limit)) + ")");
    }
    if (!massesRaised.empty()) {
        std::string names;
        // Quotes each name and separates them with commas, so bodies a and b give "a", "b".
        for (const std::string& body : massesRaised) names += (names.empty() ? "\"" : ", \"") + body + "\"";
        out.push_back("  note: far lighter than a body joined to them, these weigh a tenth of it to the solver: " + names);
    }
    for (const auto& [a, b] : overlapsAtRest)
        out.push_back("  warning: bodies \"" + a + "\" and \"" + b + "\" overlap at rest");
    return out;
}

} // namespace flumpet::scene
