// Dynamics body tags for the bones of the main skeleton and for the members of chains and ropes.
#pragma once

#include "command_context.h"
#include "host/nodes.h"

namespace flumpet {

/// How a body behaves where it touches another.
struct BodyContact {
    float friction = 0.0F;   ///< 0 (slides freely) .. 1
    float elasticity = 0.0F; ///< 0 (no bounce) .. 1 (keeps its speed)
};

/// A body tag's own numbers (the follow strengths come from the generator).
struct BodySettings {
    float density = 0.0F;      ///< the host's density (mass per volume), unscaled
    float rotationMass = 0.0F; ///< the host's rotational mass, unscaled
    BodyContact contact;
};

/// A skeleton bone's body: heavy, so that the trunk and limbs carry the rig.
inline constexpr BodySettings SkeletonBoneBody{1000.0F, 10.0F, {0.7F, 0.7F}};
/// A chain or rope member's contact; its density and rotational mass come from the generator's
/// additional settings.
inline constexpr BodyContact ChainMemberContact{0.7F, 0.7F};

/// Configures a new body tag for a skeleton bone (the given settings; follow strengths from the
/// generator, the override ones for bones in the context's override list), inserts it on the
/// bone, lists it in the context's created-objects list and records it for undo.
void setupBoneBody(CommandContext& ctx, const host::Object& generator, const host::Tag& tag,
                   const BodySettings& settings, const host::Object& bone);

/// The same for a chain or rope member, with density, rotational mass and follow strengths from
/// the generator's additional settings. Lists the tag in both of the context's lists; the caller
/// records it for undo.
void setupChainBody(CommandContext& ctx, const host::Object& generator, const host::Tag& tag,
                    const BodyContact& contact, const host::Object& member);

} // namespace flumpet
