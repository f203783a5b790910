// Checks on what a rope's parameters give along its spline, made before anything is built or
// moved: a joints amount beyond reason would take minutes and gigabytes, a curve of huge values
// can give radii, places or lengths that are not finite, and a piece instance that holds the
// rope would be cloned into itself.
#pragma once

#include "rope/rope_settings.h"

#include <string>

namespace flumpet {

/// The most pieces a rope may have per spline segment. A build takes time and memory in
/// proportion to its pieces (about a millisecond and 0.2 MiB each, docs/rope.md), and the
/// simulation of a rope this long is already slow; a larger count is far more likely a typing
/// slip than a rope anyone wants to wait for.
inline constexpr int32_t MaxRopeJoints = 10000;

/// How the curves are read: as the build reads them, or clamped as the live update does.
enum class CurveReading { AsBuilt, Clamped };

/// A joints amount above MaxRopeJoints (checked first: the walk below is as long as the count),
/// else the first value along any segment of the spline that is not finite (a radius, a place
/// on the spline, a piece's length), described for the user; empty when all is well.
std::string ropeValueFault(const RopeSettings& settings, const host::SplineObject& spline,
                           CurveReading reading);

/// Why the piece instance cannot be cloned under the rope's pieces (it holds the rope's
/// spline, so each clone would hold the rope again); empty when it can or when none is linked.
std::string pieceInstanceFault(const RopeSettings& settings, const host::SplineObject& spline);

} // namespace flumpet
