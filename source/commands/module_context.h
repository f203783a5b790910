// The module's one command context: kept across the host's messages (a button press loads the
// lists a later parameter reaction reads), reset when the module loads. Only the commands and
// the module's entry reach it; they hand it to the builders they call.
#pragma once

#include "command_context.h"

namespace flumpet {

/// The module's one command context.
CommandContext& commandContext();

} // namespace flumpet
