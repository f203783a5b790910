// Triangle surfaces for the glTF export: the polygon meshes as they stand, and the primitives the
// colliders are made of (box, sphere, cut cone), with a normal at every corner.
#pragma once

#include "host/geometry.h"
#include "host/math.h"

#include <cstdint>
#include <span>
#include <vector>

namespace flumpet::app {

/// Triangles counter-clockwise seen from outside, a normal per point.
struct Surface {
    std::vector<host::Vector> points;
    std::vector<host::Vector> normals;
    std::vector<uint32_t> indices;
};

/// The polygons as triangles, their points taken through `into` (a mirroring matrix keeps the
/// triangles facing out); smooth normals, the area-weighted average of the faces around a point.
/// Polygons naming a point that does not exist are left out.
Surface polygonSurface(std::span<const host::Vector> points, std::span<const host::Polygon> polygons,
                       const host::Matrix& into = {});

/// A box of the given edge lengths, centred on the origin.
Surface box(const host::Vector& size);
Surface sphere(double radius);
/// A cone cut flat at both ends along +Y, centred: radius `bottom` at -height/2, `top` at +height/2.
Surface frustum(double top, double bottom, double height);
/// Turns a surface built along +Y onto one of the six axes (0 to 5: +X, -X, +Y, -Y, +Z, -Z).
void pointAlong(Surface& s, int32_t axis);

} // namespace flumpet::app
