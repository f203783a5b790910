// The generator's lists as the collider builders use them.
#pragma once

#include "command_context.h"

namespace flumpet {

/// The list in a generator parameter, an empty one put there first when it holds none (that
/// change recorded for undo, inside an open group).
ListRef ensureList(const host::Object& generator, int32_t paramId);

/// Enters a new collider object in the command's created-objects list, and when asked also in
/// its extra-objects list.
void listCollider(CommandContext& ctx, const host::Node& node, bool alsoExtra);

} // namespace flumpet
