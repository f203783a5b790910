/*
 * Estimates how far a mesh reaches around a box. `geRaySolver` casts 20 rounds of randomly tilted
 * rays from the box's origin, one set mostly along the box's first axis and one mostly along its
 * third, and collects each hit distance. `fittedHalfWidth` takes the smallest collected distance.
 * `simpleSolver` instead lets the box's constraint tag measure a distance and sizes the cube to
 * three times that distance.
 */
#include "colliders/box_fitting.h"

#include "host/geometry.h"
#include "random.h"

#include <algorithm>
#include <array>

namespace flumpet {

using host::DescID;
using host::Vector;

namespace {

constexpr float FirstDistance = 100.0F;
constexpr float NoNearestDistance = 5.0F;
constexpr double RayLength = 555.0;
constexpr double DirectionScale = 10.0;
constexpr int Rounds = 20;

/// A scatter factor in [-0.4, 0.4], in single precision.
float scatter() {
    return static_cast<float>(nextRandom()) / 40958.75F - 0.4F;
}

/// Casts along direction, then against it; appends the nearest hit's distance to the list.
void castBothWays(host::RayCollider* collider, const Vector& origin, const Vector& direction,
                  std::vector<float>& list, size_t& hits) {
    if (!collider) return;
    // The reverse ray is cast only when the forward one misses; a round where both miss adds
    // nothing to the list.
    if (!collider->intersect(origin, direction, RayLength, false) &&
        !collider->intersect(origin, -direction, RayLength, false))
        return;
    host::RayHit hit;
    // When a hit is reported but no nearest intersection comes back, the fixed distance of 5 is
    // used.
    list.push_back(collider->nearestIntersection(hit) ? static_cast<float>(host::distanceSingle(hit.position, origin))
                                                      : NoNearestDistance);
    ++hits;
}

std::unique_ptr<host::RayCollider> colliderOn(host::Host& host, const host::Object& target) {
    auto collider = host.geometry().newRayCollider();
    // A collider that fails to initialise is dropped; `castBothWays` then skips it, leaving only
    // the seeded first distance in that list.
    if (collider && !collider->init(target.id(), true)) collider.reset();
    return collider;
}

} // namespace

void FittingLists::append(const FittingLists& other) {
    x.insert(x.end(), other.x.begin(), other.x.end());
    z.insert(z.end(), other.z.begin(), other.z.end());
    xHits += other.xHits;
    zHits += other.zHits;
}

std::optional<float> fittedHalfWidth(const std::vector<float>& list, size_t hits) {
    // No hits gives no result even though the list still holds its seed. Example: x = {100, 42.5,
    // 37.1} with 2 hits gives 37.1.
    if (hits == 0 || list.empty()) return std::nullopt;
    return *std::min_element(list.begin(), list.end());
}

FittingLists geRaySolver(const host::Object& mesh, const host::Object& box) {
    FittingLists lists;
    // The seeded 100 caps every fitted half-width at 100.
    lists.x.push_back(FirstDistance);
    lists.z.push_back(FirstDistance);
    host::Host* host = mesh.host() ? mesh.host() : box.host();
    if (!host) return lists;

    const host::Object cache = mesh.deformCache();
    // The deform cache is preferred so that rays meet the deformed shape.
    const host::Object target = cache.alive() ? cache : mesh;
    const host::Matrix boxMatrix = box.globalMatrix();
    const host::Matrix meshMatrix = mesh.globalMatrix();
    // Rays run in the mesh's own coordinates.
    const Vector origin = host::inverse(meshMatrix) * boxMatrix.off;
    // Directions need only the mesh's axes, so the inverse skips translation; the origin above
    // uses the full inverse.
    const host::Matrix toMeshAxes = host::inverse(host::axesOnly(meshMatrix));

    auto alongX = colliderOn(*host, target);
    auto alongZ = colliderOn(*host, target);
    // Each axis has its own collider, so one axis's cast does not overwrite the other's last
    // intersection.
    for (int round = 0; round < Rounds; ++round) {
        const float r1 = scatter(), r2 = scatter(), r3 = scatter(), r4 = scatter();
        // The x ray is the first axis plus up to ±0.4 of the other two; the z ray is mostly the
        // third axis. Both are scaled by 10, while the cast reach stays 555.
        const Vector dx = (boxMatrix.v1 + boxMatrix.v2 * r2 + boxMatrix.v3 * r1) * DirectionScale;
        const Vector dz = (boxMatrix.v1 * r4 + boxMatrix.v2 * r3 + boxMatrix.v3) * DirectionScale;
        castBothWays(alongX.get(), origin, toMeshAxes.transformDirection(dx), lists.x, lists.xHits);
        castBothWays(alongZ.get(), origin, toMeshAxes.transformDirection(dz), lists.z, lists.zHits);
    }
    return lists;
}

float simpleSolver(const host::Object& box) {
    const host::Tag tag = box.tag(host::tagtype::Constraint);
    // A missing box or constraint tag returns 1 and changes nothing.
    if (!box.alive() || !tag.alive()) return 1.0F;
    host::Host& host = *box.host();
    const host::Document doc = box.document();
    // The tag's switch and measured value and the box's size change; nothing is made.
    doc.addUndo(host::undo::ChangeSmall, tag);
    doc.addUndo(host::undo::ChangeSmall, box);
    tag.setParameter(DescID(host::constraint::Measure), int32_t{1});
    // The scene update lets the constraint compute the measured distance before it is read.
    host.updateScene(doc.id());
    const auto measured = static_cast<float>(
        tag.data().getContainer(host::constraint::ClampSettings).getFloat(host::constraint::MeasuredDistance));
    // Width is three times the measured distance (12 gives 36) and is written to the cube's x and
    // z sizes; y keeps its value.
    const double width = static_cast<double>(3.0F * measured);
    box.setParameter(DescID({host::primitive::CubeSize}, {host::param::VectorX}), width);
    box.setParameter(DescID({host::primitive::CubeSize}, {host::param::VectorZ}), width);
    // Measuring is switched off and the scene updated again so the constraint leaves measuring
    // mode.
    tag.setParameter(DescID(host::constraint::Measure), int32_t{0});
    host.updateScene(doc.id());
    // Returns the measured distance, not the width set on the cube.
    return measured;
}

} // namespace flumpet
