// Cutting the piece of the character mesh that a bone moves out of the mesh, and placing it
// under the bone as its collider.
#pragma once

#include "command_context.h"
#include "host/geometry_handles.h"

namespace flumpet {

/// Copies the mesh (as deformed), extracts the polygons the bone's joints weight, trims them
/// with planes at the bone's joints and at landmarks of the slot bones, rebases the points into
/// the bone's frame and inserts the result under the bone, named bone + "_" + mesh + "_collider",
/// listed in the context's created-objects list (and extra-objects list when asked; both lists
/// are made where the generator lacks them). The bone's neighbours come from the context's slot
/// table. True when a piece was inserted; false (nothing inserted, nothing left allocated)
/// otherwise.
bool sliceMesh(CommandContext& ctx, const host::Object& generator, const host::Object& mesh,
               const host::Object& bone, const host::WeightTag& weights, bool alsoExtra);

} // namespace flumpet
