// Collision shapes for the embedded host's dynamics, made from objects and their geometry.
#pragma once

#include "host/geometry_handles.h"
#include "host/math.h"
#include "host/nodes.h"

#include <btBulletDynamicsCommon.h>

#include <functional>
#include <memory>
#include <vector>

namespace flumpet::scene {

/// A placement split into its turn and move (a rigid transform) and the lengths of its axes.
struct Placement {
    btTransform rigid;
    host::Vector scale{1.0, 1.0, 1.0};
};
Placement splitPlacement(const host::Matrix& m);
/// The matrix of a rigid transform with the axes stretched by scale again.
host::Matrix joinPlacement(const btTransform& rigid, const host::Vector& scale);

/// The turn that takes +Y to a primitive's axis (host::primitive::Axis): cones and cylinders
/// are made along +Y and turned.
btQuaternion axisTurn(int32_t axis);

/// A polygon piece's points stretched by its placement's scale, as its convex parts are cut from.
std::vector<btVector3> scaledPoints(const host::PolygonObject& mesh, const host::Vector& scale);

/// A polygon piece's convex parts as a body's shape is built from them: each part's points in
/// the piece's own frame (its placement without scale, the scale applied to the points).
struct PieceParts {
    host::NodeId piece = 0;
    std::vector<std::vector<btVector3>> parts;
};

/// The shapes of one body, owned together.
struct BodyShape {
    std::vector<std::unique_ptr<btCollisionShape>> owned;
    btCompoundShape* compound = nullptr;
    /// The volume of each of the compound's children, in the children's order.
    std::vector<double> volumes;
    /// The convex parts of its polygon pieces, when asked for: a file that hands the rig to
    /// another solver writes the same parts without cutting them again.
    std::vector<PieceParts> pieces;
};

/// The shape of a body: the body's own geometry and that of its descendants which are not
/// bodies themselves (`isBody` tells), each placed relative to the body's frame with its own
/// origin at its centroid, so that the compound's mass properties come out right. A body
/// without geometry (a joint, a null) is a small sphere.
BodyShape makeBodyShape(const host::Object& body, const btTransform& bodyFrame,
                        const std::function<bool(const host::Object&)>& isBody, bool keepParts = false);

} // namespace flumpet::scene
