// Giving a bone its collision shape: a piece cut from the character mesh, or a fitted box.
#pragma once

#include "command_context.h"
#include "host/nodes.h"

namespace flumpet {

/// What the command asks of the colliders made for it.
struct ColliderChoice {
    bool slice = false;     ///< cut the bone's piece out of the weighted meshes, else fit a box
    bool alsoExtra = false; ///< list what is made in the extra-objects list too
};

/// Cuts the bone's piece out of every weighted character mesh (the character meshes list, else
/// the context's weight tags) when the choice slices; where no piece could be made, fits a box
/// (the given one, or a new box collider) to the meshes. Without a bone, re-fits the given box
/// to the listed meshes or to the last selected polygon object. What it makes enters the
/// context's lists.
void createCollider(CommandContext& ctx, const host::Object& generator, const host::Object& box,
                    const host::Object& bone, const ColliderChoice& choice);

} // namespace flumpet
