/*
 * Splits a polygon mesh into convex parts for a body's collision shape and measures each part's
 * hull. measuredConvexParts weighs the whole hull first, then cuts the mesh into 2, 3 and 4 slabs
 * along its longest box axis with slabs, measures every slab's hull with hullVolume, and keeps the
 * cut whose hulls add up to the least volume. It falls back to the single whole mesh when the mesh
 * is too small or flat, or when slicing does not shrink the hull enough. convexParts drops the
 * measurements.
 */
#include "scene/dynamics/convex_parts.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace flumpet::scene {

namespace {

/// The parts are used when their hulls fill less than this share of the whole piece's hull.
constexpr double NearlyConvex = 0.7;
/// The numbers of slabs tried.
constexpr int FewestSlabs = 2, MostSlabs = 4;

/// The mesh cut into `count` slabs of equal thickness along `axis`: each slab's points are the
/// points within it and the points where edges cross its faces, so that neighbouring slabs
/// meet without a gap.
std::vector<std::vector<btVector3>> slabs(const std::vector<btVector3>& points, std::span<const host::Polygon> polygons,
                                          int axis, double low, double high, int count) {
    // Example: low 0, high 10, count 2 gives a thickness of 5, so t = 7 falls in slab 1, and t =
    // 10 would give index 2 but is clamped to slab 1.
    const double thickness = (high - low) / count;
    const auto slabOf = [&](double t) { return std::clamp(static_cast<int>((t - low) / thickness), 0, count - 1); };
    std::vector<std::vector<btVector3>> out(static_cast<size_t>(count));
    for (const btVector3& p : points) out[static_cast<size_t>(slabOf(p[axis]))].push_back(p);
    const auto size = static_cast<int32_t>(points.size());
    for (const host::Polygon& poly : polygons) {
        const int32_t corners[] = {poly.a, poly.b, poly.c, poly.d};
        const int n = poly.isTriangle() ? 3 : 4;
        for (int k = 0; k < n; ++k) {
            const int32_t i = corners[k], j = corners[(k + 1) % n];
            // Corner indices outside the point list are skipped rather than read.
            if (i < 0 || j < 0 || i >= size || j >= size) continue;
            const btVector3 &p = points[static_cast<size_t>(i)], &q = points[static_cast<size_t>(j)];
            const double tp = p[axis], tq = q[axis];
            // An edge from t = 2 to t = 8 spans slabs 0 and 1, so face 1 at t = 5 is crossed at
            // fraction (5 - 2) / (8 - 2) = 0.5. An edge inside one slab runs no iteration, so tq
            // == tp never divides by zero.
            for (int face = std::min(slabOf(tp), slabOf(tq)) + 1; face <= std::max(slabOf(tp), slabOf(tq)); ++face) {
                const double at = low + face * thickness;
                const btVector3 crossing = p.lerp(q, static_cast<btScalar>((at - tp) / (tq - tp)));
                // The crossing belongs to both slabs that share this face.
                out[static_cast<size_t>(face - 1)].push_back(crossing);
                out[static_cast<size_t>(face)].push_back(crossing);
            }
        }
    }
    return out;
}

} // namespace

std::pair<double, btVector3> hullVolume(const std::vector<btVector3>& points) {
    // Four points are the fewest that can enclose volume; an empty list answers the origin.
    if (points.size() < 4) return {0.0, points.empty() ? btVector3(0, 0, 0) : points.front()};
    btConvexHullComputer hull;
    hull.compute(&points[0].getX(), sizeof(btVector3), static_cast<int>(points.size()), 0, 0);
    double volume = 0.0;
    btVector3 weighted(0, 0, 0);
    const btVector3 apex = points.front();
    // Each face fanned into tetrahedra with the first point.
    for (int f = 0; f < hull.faces.size(); ++f) {
        // Each face is walked from its first edge's source vertex a. Each later edge b to c,
        // except the one closing back to a, adds the triangle a, b, c, which gives the signed
        // tetrahedron with the apex.
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btVector3& a = hull.vertices[first->getSourceVertex()];
        for (const btConvexHullComputer::Edge* e = first->getNextEdgeOfFace(); e->getNextEdgeOfFace() != first;
             e = e->getNextEdgeOfFace()) {
            const btVector3& b = hull.vertices[e->getSourceVertex()];
            const btVector3& c = hull.vertices[e->getTargetVertex()];
            const double v = static_cast<double>((a - apex).dot((b - apex).cross(c - apex))) / 6.0;
            volume += v;
            // A tetrahedron's centroid is the mean of its four corners, weighted here by its
            // signed volume.
            weighted += (apex + a + b + c) * static_cast<btScalar>(v / 4.0);
        }
    }
    if (std::abs(volume) < 1e-12) return {0.0, points.front()};
    // The weighted sum is divided by the signed total, so the centroid is right whichever way the
    // faces are wound.
    return {std::abs(volume), weighted / static_cast<btScalar>(volume)};
}

std::vector<MeasuredPart> measuredConvexParts(std::vector<btVector3> points, std::span<const host::Polygon> polygons) {
    const std::pair<double, btVector3> wholeHull = hullVolume(points);
    const double whole = wholeHull.first;
    // asOne moves points out, so it is only called as the function returns.
    const auto asOne = [&] {
        std::vector<MeasuredPart> out;
        out.push_back({std::move(points), wholeHull});
        return out;
    };
    // Under 8 points, with no polygons to find edge crossings, or with a flat whole hull, the mesh
    // stays one part.
    if (points.size() < 8 || polygons.empty() || whole <= 0.0) return asOne();
    btVector3 low = points.front(), high = points.front();
    for (const btVector3& p : points) {
        low.setMin(p);
        high.setMax(p);
    }
    // maxAxis picks the longest side, which cannot be zero here because the whole hull has volume.
    const int axis = (high - low).maxAxis();
    std::vector<MeasuredPart> best;
    double bestVolume = std::numeric_limits<double>::infinity();
    for (int count = FewestSlabs; count <= MostSlabs; ++count) {
        auto parts = slabs(points, polygons, axis, low[axis], high[axis], count);
        // A slab with under 4 points could hold no volume, so it is dropped from the cut.
        std::erase_if(parts, [](const std::vector<btVector3>& part) { return part.size() < 4; });
        std::vector<MeasuredPart> measured;
        double volume = 0.0;
        for (auto& part : parts) {
            const std::pair<double, btVector3> hull = hullVolume(part);
            volume += hull.first;
            measured.push_back({std::move(part), hull});
        }
        // The comparison is strict, so a tie keeps the cut with fewer slabs.
        if (volume < bestVolume) {
            bestVolume = volume;
            best = std::move(measured);
        }
    }
    // Example: a whole hull of 10 and a best total of 6.5 keep the slabs, because 6.5 < 0.7 × 10.
    // A total of 7 keeps the mesh whole.
    if (best.empty() || bestVolume >= NearlyConvex * whole) return asOne();
    return best;
}

std::vector<std::vector<btVector3>> convexParts(std::vector<btVector3> points,
                                                std::span<const host::Polygon> polygons) {
    std::vector<std::vector<btVector3>> out;
    for (MeasuredPart& part : measuredConvexParts(std::move(points), polygons)) out.push_back(std::move(part.points));
    return out;
}

} // namespace flumpet::scene
