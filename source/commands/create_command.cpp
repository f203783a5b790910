#include "commands/create_command.h"

#include "colliders/body_setup.h"
#include "colliders/create_collider.h"
#include "commands/collider_choice.h"
#include "commands/module_context.h"
#include "commands/skeleton_commands.h"
#include "follow_strengths.h"
#include "host/ids.h"
#include "joints/rig_bodies.h"
#include "joints/skeleton_builders.h"
#include "parameters.h"

namespace flumpet {

namespace {

/// The override list's bodies take the override strengths. Recorded, so that undo gives a body
/// that existed before the command its old values back.
void pushOverrideStrengths(const CommandContext& ctx, const host::Object& generator) {
    const host::Container data = generator.data();
    const double position = data.getFloat(SETTINGS_SELECTED_BONES_FOLLOW_POSITION);
    const double rotation = data.getFloat(SETTINGS_SELECTED_BONES_FOLLOW_ROTATION);
    const ListRef& overrides = ctx.overrides;
    const host::Document active = host::activeDocument(*generator.host());
    for (int32_t i = 0; i < overrides.count(); ++i) {
        const host::Tag tag = bodyTagOf(overrides.at(i, active));
        if (!tag.alive()) continue;
        tag.document().addUndo(host::undo::ChangeSmall, tag);
        setFollow(tag, position, rotation);
    }
}

} // namespace

bool createCommand(const host::Object& generator) {
    if (!generator.host() || !beginSkeletonCommand(generator)) return false;
    CommandContext& ctx = commandContext();
    buildSkeletonConnectors(ctx, generator);
    const ColliderChoice colliders = colliderChoiceFor(generator, CMD_CREATE);
    host::Host* host = generator.host();
    const BoneSlotTable& slots = ctx.slots;
    const host::NodeId root = slots.bones[0];
    int done = 0;
    for (int slot : slotWalkOrder()) {
        const host::Object bone = slots.bone(host, slot);
        // Cutting a collider from a large mesh takes a while: show which bone is being worked on.
        host->statusProgress(done++ * 100 / SlotCount, bone.name());
        createCollider(ctx, generator, {}, bone, colliders);
        // The root bone is left without a protection tag.
        if (bone.id() != root) addProtectionTag(ctx, bone, 1, false);
        const host::Tag body(host, host->allocTag(host::tagtype::DynamicsBody));
        setupBoneBody(ctx, generator, body, SkeletonBoneBody, bone);
    }
    host->statusProgress(-1, {});
    pushOverrideStrengths(ctx, generator);
    finishSkeletonCommand(generator, "Flumpet Created!");
    return true;
}

} // namespace flumpet
