#include "scene/dynamics/mass_conditioning.h"

#include <algorithm>

namespace flumpet::scene {

namespace {

/// Raises every body's mass to its neighbours' divided by the ratio, along chains of links: a
/// light body between two light ones is raised from the heavy body two links away. A raise
/// travels at most one link a pass, so as many passes as bodies reach every one.
void raiseAlongLinks(std::vector<SolverMass>& bodies, const std::vector<std::pair<size_t, size_t>>& links, double ratio) {
    const auto raise = [&](size_t body, size_t by) {
        const double least = bodies[by].mass / ratio;
        if (bodies[body].mass >= least) return false;
        bodies[body].mass = least;
        return true;
    };
    for (size_t pass = 0; pass <= bodies.size(); ++pass) {
        bool raised = false;
        for (const auto& [a, b] : links) {
            if (a >= bodies.size() || b >= bodies.size() || a == b) continue;
            raised |= raise(a, b);
            raised |= raise(b, a);
        }
        if (!raised) return;
    }
}

} // namespace

void conditionMasses(std::vector<SolverMass>& bodies, const std::vector<std::pair<size_t, size_t>>& links, double ratio) {
    ratio = std::max(ratio, 1.0);
    std::vector<double> given;
    for (const SolverMass& b : bodies) given.push_back(b.mass);
    raiseAlongLinks(bodies, links, ratio);
    for (size_t i = 0; i < bodies.size(); ++i) {
        SolverMass& b = bodies[i];
        if (given[i] > 0.0 && b.mass > given[i])
            for (double& axis : b.inertia) axis *= b.mass / given[i];
        const double rod = b.mass * b.length * b.length / 12.0 / ratio;
        for (double& axis : b.inertia) axis = std::max(axis, rod);
    }
}

} // namespace flumpet::scene
