// The bodies as a bake starts from them, for a writer that hands the rig to another solver: their
// masses and the convex parts their shapes are made of, so that the writer need not cut every
// piece again (the parts cost as much to cut as the rest of the weighing).
#pragma once

#include "scene/dynamics/body_shapes.h"
#include "scene/dynamics/simulation.h"

#include <vector>

namespace flumpet::scene {

struct BodySolids {
    std::vector<BodyMass> masses;
    /// Every body's polygon pieces (collision-only bodies' too) with their convex parts; none
    /// unless asked for.
    std::vector<PieceParts> pieces;
};

/// The masses as bodyMasses gives them and, with keepParts, the pieces' convex parts.
BodySolids bodySolids(Engine& engine, host::NodeId doc, bool keepParts = true);

} // namespace flumpet::scene
