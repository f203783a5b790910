/*
 * Builds the triangle surfaces the glTF export writes, each as parallel point and normal arrays
 * plus a flat list of indices into them, three per triangle. polygonSurface turns a polygon mesh
 * into triangles and gives each point the area-weighted average of its faces' normals. box, sphere
 * and frustum build collider primitives centred on the origin, with their own normals. pointAlong
 * then turns a shape built along +Y onto another axis. addQuad appends after any points already
 * present, so several pieces can share one Surface.
 */
#include "gltf_surfaces.h"

#include <array>
#include <cmath>
#include <tuple>
#include <utility>

namespace flumpet::app {

namespace {

using host::Vector;

constexpr double Pi = 3.14159265358979323846;

// Falls back when the length is about zero or not finite (NaN or infinity), so no zero or NaN
// normal is ever divided out.
Vector unitOr(const Vector& v, const Vector& fallback) {
    const double l = host::length(v);
    return l > 1e-12 && std::isfinite(l) ? v / l : fallback;
}

// The four corners share the one normal and give the triangles 0-1-2 and 0-2-3, offset by the
// points already in the surface.
void addQuad(Surface& s, const std::array<Vector, 4>& corners, const Vector& normal) {
    const auto base = static_cast<uint32_t>(s.points.size());
    for (const Vector& c : corners) {
        s.points.push_back(c);
        s.normals.push_back(normal);
    }
    s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

} // namespace

// The cross product of two edges is twice the triangle's area, so adding it to each corner's sum
// weights the normals by area; it is taken from the transformed points, so the normals are in the
// same space.
Surface polygonSurface(std::span<const Vector> points, std::span<const host::Polygon> polygons, const host::Matrix& into) {
    Surface s;
    s.points.reserve(points.size());
    for (const Vector& p : points) s.points.push_back(into * p);
    // A mirror turns every triangle inside out: walk the corners the other way round.
    const bool mirrored = into.determinant() < 0;
    // Indexed like the input points; a point no kept triangle uses keeps a zero sum and gets the
    // normal (0, 1, 0).
    std::vector<Vector> sums(points.size());
    s.indices.reserve(polygons.size() * 6); // two triangles each at most
    for (const host::Polygon& p : polygons) {
        const int32_t corners[4] = {p.a, p.b, p.c, p.d};
        const int n = p.isTriangle() ? 3 : 4;
        bool inRange = true;
        // One corner out of range drops the whole polygon, not just its bad triangle.
        for (int k = 0; k < n; ++k) inRange = inRange && corners[k] >= 0 && size_t(corners[k]) < points.size();
        if (!inRange) continue;
        // Fans from the first corner: a quad a, b, c, d becomes a-b-c and a-c-d.
        for (int k = 1; k + 1 < n; ++k) {
            uint32_t a = uint32_t(corners[0]), b = uint32_t(corners[k]), c = uint32_t(corners[k + 1]);
            // Swapping b and c also flips the cross product's sign, so the summed normals still
            // point out.
            if (mirrored) std::swap(b, c);
            const Vector area = host::cross(s.points[b] - s.points[a], s.points[c] - s.points[a]);
            for (uint32_t v : {a, b, c}) sums[v] += area;
            s.indices.insert(s.indices.end(), {a, b, c});
        }
    }
    // The sums become the normals where they stand.
    for (Vector& sum : sums) sum = unitOr(sum, {0, 1, 0});
    s.normals = std::move(sums);
    return s;
}

Surface box(const Vector& size) {
    Surface s;
    const Vector h = size / 2;
    // Each face: its normal and two axes along it, counter-clockwise seen from outside.
    const Vector axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each face builds its corners on the unit cube and scales them by the half sizes; u cross v
    // equals n for both signs, which keeps every face counter-clockwise from outside.
    for (int a = 0; a < 3; ++a)
        for (const double sign : {1.0, -1.0}) {
            const Vector n = axes[a] * sign;
            const Vector u = axes[(a + 1) % 3] * sign, v = axes[(a + 2) % 3];
            const auto corner = [&](double x, double y) {
                const Vector p = n + u * x + v * y;
                return Vector{p.x * h.x, p.y * h.y, p.z * h.z};
            };
            addQuad(s, {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)}, n);
        }
    return s;
}

Surface sphere(double radius) {
    Surface s;
    constexpr int Rings = 12, Segments = 24;
    // A grid of 13 rings by 25 columns (325 points); the last column repeats the first at phi = 2
    // pi so the seam gets its own points.
    for (int i = 0; i <= Rings; ++i)
        for (int j = 0; j <= Segments; ++j) {
            const double theta = Pi * i / Rings, phi = 2 * Pi * j / Segments;
            const Vector n{std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi)};
            s.points.push_back(n * radius);
            s.normals.push_back(n);
        }
    for (uint32_t i = 0; i < Rings; ++i)
        for (uint32_t j = 0; j < Segments; ++j) {
            const uint32_t a = i * (Segments + 1) + j, b = a + Segments + 1;
            // At the poles a whole ring is one point, so the first ring skips the triangle whose a
            // and a+1 coincide and the last ring skips the one whose b and b+1 coincide: 2 × 12 ×
            // 24 − 48 = 528 triangles.
            if (i > 0) s.indices.insert(s.indices.end(), {a, b, a + 1});
            if (i + 1 < Rings) s.indices.insert(s.indices.end(), {a + 1, b, b + 1});
        }
    return s;
}

Surface frustum(double top, double bottom, double height) {
    Surface s;
    constexpr int Segments = 24;
    const double y0 = -height / 2, y1 = height / 2;
    // The outward normal of a side with radius changing by (top − bottom)/height per unit of
    // height tilts up by (bottom − top)/height; a zero height gives no tilt.
    const double slope = height > 0 ? (bottom - top) / height : 0;
    for (int j = 0; j <= Segments; ++j) {
        const double phi = 2 * Pi * j / Segments;
        const Vector radial{std::cos(phi), 0, -std::sin(phi)};
        const Vector n = unitOr(radial + Vector{0, slope, 0}, {0, 1, 0});
        s.points.push_back(radial * bottom + Vector{0, y0, 0});
        s.normals.push_back(n);
        s.points.push_back(radial * top + Vector{0, y1, 0});
        s.normals.push_back(n);
    }
    for (uint32_t j = 0; j < Segments; ++j) {
        // Point 2j is on the bottom ring and 2j+1 on the top ring, so each segment is one quad of
        // two triangles.
        const uint32_t a = 2 * j;
        s.indices.insert(s.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
    }
    // A cap is skipped where its radius is zero or less (a pointed end); the bottom cap's fan is
    // wound the other way so it faces −Y.
    for (const auto& [y, r, up] : {std::tuple{y0, bottom, -1.0}, std::tuple{y1, top, 1.0}}) {
        if (r <= 0) continue;
        const auto centre = static_cast<uint32_t>(s.points.size());
        s.points.push_back({0, y, 0});
        s.normals.push_back({0, up, 0});
        for (int j = 0; j <= Segments; ++j) {
            const double phi = 2 * Pi * j / Segments;
            s.points.push_back(Vector{std::cos(phi), 0, -std::sin(phi)} * r + Vector{0, y, 0});
            s.normals.push_back({0, up, 0});
        }
        for (uint32_t j = 0; j < Segments; ++j) {
            const uint32_t a = centre + 1 + j;
            if (up > 0) s.indices.insert(s.indices.end(), {centre, a, a + 1});
            else s.indices.insert(s.indices.end(), {centre, a + 1, a});
        }
    }
    return s;
}

void pointAlong(Surface& s, int32_t axis) {
    // Each case is a rotation taking +Y to the named axis, so the winding stays counter-clockwise
    // from outside; 2 and any value outside 0 to 5 leave the surface as it is.
    const auto turn = [axis](const Vector& v) -> Vector {
        switch (axis) {
        case 0: return {v.y, -v.x, v.z};
        case 1: return {-v.y, v.x, v.z};
        case 3: return {-v.x, -v.y, v.z};
        case 4: return {v.x, -v.z, v.y};
        case 5: return {v.x, v.z, -v.y};
        default: return v;
        }
    };
    for (Vector& p : s.points) p = turn(p);
    for (Vector& n : s.normals) n = turn(n);
}

} // namespace flumpet::app
