// A polygon piece as the convex parts a body's collision shape is made of: one hull when the
// piece is nearly convex, else the hulls of slabs across its longest side, so that a bent limb or
// a hollow piece does not collide as the solid hull around it.
#pragma once

#include "host/geometry.h"

#include <LinearMath/btVector3.h>

#include <span>
#include <utility>
#include <vector>

namespace flumpet::scene {

/// The volume of the convex hull of the points and its centroid (0 and the first point when the
/// points span no volume).
std::pair<double, btVector3> hullVolume(const std::vector<btVector3>& points);

/// The points of each convex part of a mesh given by its points and polygons.
std::vector<std::vector<btVector3>> convexParts(std::vector<btVector3> points,
                                                std::span<const host::Polygon> polygons);

/// A convex part with the volume and centroid of its hull (as hullVolume gives them).
struct MeasuredPart {
    std::vector<btVector3> points;
    std::pair<double, btVector3> hull;
};

/// The same parts as convexParts, each with its hull measured: choosing the parts measures them
/// already, and a hull of many points is the dearest thing a body's shape costs.
std::vector<MeasuredPart> measuredConvexParts(std::vector<btVector3> points, std::span<const host::Polygon> polygons);

} // namespace flumpet::scene
