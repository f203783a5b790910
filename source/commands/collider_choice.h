// What a command's button decides about the colliders its builders make: whether to cut them
// from the mesh and which lists they enter. Decided once here, so no builder reads the button.
#pragma once

#include "colliders/create_collider.h"

namespace flumpet {

/// The choice for a button: slicing follows the generator's box switch of the command's kind
/// (CUBES_COLLIDERS for the skeleton and collider commands, CUBES_COLLIDERS2 for the selection
/// ones; other buttons never slice); the selection commands also list colliders as extra.
ColliderChoice colliderChoiceFor(const host::Object& generator, int32_t button);

} // namespace flumpet
