// What the selection builders give each object they join: a protection tag and a dynamics
// body, each listed and recorded for undo.
#pragma once

#include "colliders/create_collider.h"
#include "command_context.h"
#include "host/nodes.h"

#include <cstdint>
#include <optional>

namespace flumpet {

/// Parameters of the protection tag; their meaning is the host's.
namespace protectionparam {
inline constexpr int32_t LockMode = 1000;
inline constexpr int32_t LockChildren = 1002;
} // namespace protectionparam

/// A protection tag on the object with the given lock mode, listed in the context's
/// created-objects list (and the extra-objects list when asked) and recorded for undo.
void addProtectionTag(CommandContext& ctx, const host::Object& object, int32_t lockMode, bool alsoExtra);

/// A new body tag on a chain or rope member, set up for chain members (both of the context's
/// lists) and recorded for undo; empty when it could not be put on the object.
host::Tag addChainBody(CommandContext& ctx, const host::Object& generator, const host::Object& object);

/// Makes a chain member or selected object a body: with a collider choice, a collider cut or
/// fitted as it says and a protection tag first; then a body tag set up for chain members,
/// recorded for undo.
void giveChainBody(CommandContext& ctx, const host::Object& generator, const host::Object& object,
                   const std::optional<ColliderChoice>& collider);

} // namespace flumpet
