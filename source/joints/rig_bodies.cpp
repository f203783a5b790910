/*
 * Equips a joined object with a protection tag and a dynamics body tag. giveChainBody adds a
 * collider and a protection tag only when a collider choice is given, then always tries the body
 * tag. The protection tag is listed in the context, and new tags are recorded for undo.
 */
#include "joints/rig_bodies.h"

#include "colliders/body_setup.h"
#include "host/ids.h"

namespace flumpet {

void addProtectionTag(CommandContext& ctx, const host::Object& object, int32_t lockMode, bool alsoExtra) {
    if (!object.alive()) return;
    const host::Tag tag(object.host(), object.host()->allocTag(host::tagtype::Protection));
    if (!tag.alive()) return;
    tag.setParameter(host::DescID(protectionparam::LockMode), lockMode);
    tag.setParameter(host::DescID(protectionparam::LockChildren), int32_t{0});
    // A tag that cannot be inserted is freed here and never listed, so it is not left outside the
    // object.
    if (!object.insertTag(tag)) {
        tag.free();
        return;
    }
    ctx.created.insert(tag);
    if (alsoExtra) ctx.extra.insert(tag);
    host::activeDocument(*object.host()).addUndo(host::undo::NewObject, tag);
}

void giveChainBody(CommandContext& ctx, const host::Object& generator, const host::Object& object,
                   const std::optional<ColliderChoice>& collider) {
    if (!object.alive()) return;
    if (collider) {
        createCollider(ctx, generator, {}, object, *collider);
        addProtectionTag(ctx, object, 0, true);
    }
    addChainBody(ctx, generator, object);
}

host::Tag addChainBody(CommandContext& ctx, const host::Object& generator, const host::Object& object) {
    const host::Tag body(object.host(), object.host()->allocTag(host::tagtype::DynamicsBody));
    if (!body.alive()) return {};
    setupChainBody(ctx, generator, body, ChainMemberContact, object);
    if (!body.object().alive()) return {}; // not inserted: setupChainBody has freed it
    // Undo goes to the generator's document here, not to the active document of the object's host
    // as for the protection tag.
    generator.document().addUndo(host::undo::NewObject, body);
    return body;
}

} // namespace flumpet
