/*
 * Supplies the shared geometry for rigging joints, and keeps no state. dominantChildAxis finds the
 * signed local axis along which a bone reaches its child, and poleTowardChild and polePoint turn
 * that axis into a global roll point. hingePolePoint derives a roll point from three joint
 * positions instead. aimFrameOnAxis builds a frame aimed from one point to another; aimedFrame in
 * connectors first checks each candidate pole with fixesRoll, then aims the frame with the first
 * one that passes.
 */
#include "joints/joint_frames.h"

#include "joints/skeleton_chain.h"

#include <array>
#include <cmath>

namespace flumpet {

// Example: with the bone's offset at the origin and the child's at (0, 5, 1), l is about 5.10. The
// child is about 1.0 from (0, l, 0) and further from every other candidate, so the result is 1
// (+Y).
int32_t dominantChildAxis(const host::Object& bone, const host::Object& child) {
    if (!bone.alive() || !child.alive()) return axisindex::PlusX;
    const host::Vector pb = bone.localMatrix().off;
    const host::Vector pc = child.localMatrix().off;
    // The candidates' length only has to be positive for the nearest one to be the axis the child
    // reaches furthest along; when the bone's and the child's offsets coincide (equal segments) the
    // difference is zero and every candidate would tie, so the child's own length stands in.
    double l = host::distanceSingle(pb, pc);
    if (l == 0.0) l = host::distanceSingle(host::Vector{}, pc);
    const std::array<host::Vector, 6> candidates{host::Vector{l, 0, 0},  host::Vector{0, l, 0},
                                                 host::Vector{0, 0, l},  host::Vector{-l, 0, 0},
                                                 host::Vector{0, -l, 0}, host::Vector{0, 0, -l}};
    int32_t best = 0;
    // +X starts as the best, and a later candidate wins only when it is strictly nearer, so ties
    // keep the lower index.
    double bestDistance = host::distanceSingle(candidates[0], pc);
    for (int32_t i = 1; i < 6; ++i) {
        const double d = host::distanceSingle(candidates[static_cast<size_t>(i)], pc);
        if (d < bestDistance && d >= 0.0) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

host::Vector poleTowardChild(const host::Object& bone, const host::Object& child) {
    if (!bone.alive()) return {};
    const host::Vector local =
        isZAxis(dominantChildAxis(bone, child)) ? host::Vector{0, 10, 0} : host::Vector{0, 0, 10};
    // The global matrix includes the bone's scale, so the 10 units are measured along the bone's
    // own axes.
    return bone.globalMatrix() * local;
}

host::Vector polePoint(const BoneSlotTable& slots, const host::Object& generator, const host::Object& bone,
                       const host::Object& child) {
    const host::Object target = child.alive() ? child : chainNeighbours(slots, generator, bone).successor;
    return poleTowardChild(bone, target);
}

host::Vector hingePolePoint(const host::Object& middle, const host::Object& upper,
                            const host::Object& lower) {
    if (!middle.alive() || !upper.alive() || !lower.alive()) return {};
    const host::Vector a = middle.globalPosition();
    const host::Vector b = upper.globalPosition();
    const host::Vector c = lower.globalPosition();
    const host::Vector v = b - c;
    const auto theta = static_cast<float>(host::angleBetween(c - a, b - c));
    // d equals 1.01 times (lower minus middle), so lengthD is 1.01 times the middle-to-lower
    // distance.
    const host::Vector d = c - (a + (a - c) * 0.01);
    const auto lengthD = static_cast<float>(host::distanceSingle(d, {}));
    // For an obtuse theta, cos is negative, which makes q and k negative and puts the pole on the
    // upper side.
    const auto q = static_cast<float>(static_cast<double>(lengthD) / std::cos(static_cast<double>(theta)));
    const auto lengthCB = static_cast<float>(host::distanceSingle(c, b));
    const float k = q / lengthCB;
    // Example: middle at the origin, upper at (0, 10, 0) and lower at (10, 0, 0) give theta 135
    // degrees, lengthD 10.1, q about -14.28 and k about -1.01, so the pole is (-10.1, 10.1, 0).
    const host::Vector pole = a + v * -1.0 * static_cast<double>(k);
    // Coinciding upper and lower joints leave no line to put the point on (0 x infinity).
    if (!host::isFinite(pole)) return poleTowardChild(middle, lower);
    return pole;
}

host::Matrix aimFrameOnAxis(const host::Vector& start, const host::Vector& end, const host::Vector& up,
                            int32_t axis) {
    host::Matrix m;
    // In each case the second axis is the cross product with up, so it is perpendicular to both up
    // and the aim; the third is perpendicular to those two, so up only has to pick the roll and
    // need not be perpendicular to the aim.
    const host::Vector p = host::normalise(end - start);
    switch (axis) {
    case 0:
        m.v1 = p;
        m.v3 = host::normalise(host::cross(up, m.v1));
        m.v2 = host::normalise(host::cross(m.v1, m.v3));
        break;
    case 1:
        m.v2 = p;
        m.v1 = host::normalise(host::cross(m.v2, up));
        m.v3 = host::normalise(host::cross(m.v2, m.v1));
        break;
    case 2:
        m.v3 = p;
        m.v2 = host::normalise(host::cross(m.v3, up));
        m.v1 = host::normalise(host::cross(m.v3, m.v2));
        break;
    // Any other axis keeps identity axes, but start still becomes the offset.
    default:
        break;
    }
    m.off = start;
    return m;
}

bool fixesRoll(const host::Vector& direction, const host::Vector& up) {
    // The cross product of two unit vectors has the sine of their angle as its length. A zero
    // vector normalises to zero and gives 0, and a NaN fails the comparison, so both cases give
    // false.
    const double sine = host::length(host::cross(host::normalise(direction), host::normalise(up)));
    return sine > 1e-4;
}

} // namespace flumpet
