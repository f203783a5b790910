/*
 * Gives the collider builders the generator's lists, creating an empty one where needed, and
 * records new collider objects in the command context's lists.
 */
#include "colliders/collider_lists.h"


namespace flumpet {

ListRef ensureList(const host::Object& generator, int32_t paramId) {
    ListRef list = ListRef::of(generator, paramId);
    if (list.present()) return list;
    // Recorded only when the parameter is about to change, since a present list returns above.
    generator.document().addUndo(host::undo::ChangeSmall, generator);
    return ListRef::replaceWithEmpty(generator, paramId);
}

void listCollider(CommandContext& ctx, const host::Node& node, bool alsoExtra) {
    ctx.created.insert(node);
    if (alsoExtra) ctx.extra.insert(node);
}

} // namespace flumpet
