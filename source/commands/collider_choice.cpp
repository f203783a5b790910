/*
 * Maps a command button to its collider choice; buttons other than the four named ones keep
 * ColliderChoice's defaults.
 */
#include "commands/collider_choice.h"

#include "parameters.h"

namespace flumpet {

ColliderChoice colliderChoiceFor(const host::Object& generator, int32_t button) {
    const host::Container data = generator.data();
    ColliderChoice choice;
    // A box switch of 0 means slice, so any other value makes boxes.
    if (button == CMD_CREATE || button == CMD_GENERATE_COLLIDERS) choice.slice = data.getInt(CUBES_COLLIDERS) == 0;
    if (button == CMD_GENERATE_SELECTED || button == CMD_CONNECT_SELECTED) {
        choice.slice = data.getInt(CUBES_COLLIDERS2) == 0;
        choice.alsoExtra = true;
    }
    return choice;
}

} // namespace flumpet
