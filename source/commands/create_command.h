// The create command: rigs the whole character from its 22 bone slots with connectors,
// colliders, protection tags and body tags.
#pragma once

#include "host/nodes.h"

namespace flumpet {

/// CMD_CREATE: the connectors of every bone pair, then for every slot bone a collider, a
/// protection tag (not on the root bone) and a body tag; the override list's bodies take the
/// override strengths. One undo group, "Flumpet Created!". False, with the console line
/// "Flumpet: Not all bones are assigned!", when a slot is empty; false when the generator holds
/// no created-objects list.
bool createCommand(const host::Object& generator);

} // namespace flumpet
