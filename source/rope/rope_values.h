// Checks on what a rope's parameters give along its spline, made before anything is built or
// moved: a curve of huge values can give radii, places or lengths that are not finite, and
// a piece instance that holds the rope would be cloned into itself.
#pragma once

#include "rope/rope_settings.h"

#include <string>

namespace flumpet {

/// How the curves are read: as the build reads them, or clamped as the live update does.
enum class CurveReading { AsBuilt, Clamped };

/// The first value along any segment of the spline that is not finite (a radius, a place on
/// the spline, a piece's length), described for the user; empty when every value is finite.
std::string ropeValueFault(const RopeSettings& settings, const host::SplineObject& spline,
                           CurveReading reading);

/// Why the piece instance cannot be cloned under the rope's pieces (it holds the rope's
/// spline, so each clone would hold the rope again); empty when it can or when none is linked.
std::string pieceInstanceFault(const RopeSettings& settings, const host::SplineObject& spline);

} // namespace flumpet
