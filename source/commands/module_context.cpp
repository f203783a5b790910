/*
 * A function-local static gives every caller one shared context, built on first use.
 */
#include "commands/module_context.h"

namespace flumpet {

CommandContext& commandContext() {
    static CommandContext context;
    return context;
}

} // namespace flumpet
