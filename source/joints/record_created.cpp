/*
 * Bookkeeping for new objects: listing them in the context, recording undo, and inserting under a
 * parent or freeing them.
 */
#include "joints/record_created.h"

#include "host/ids.h"

namespace flumpet {

void listNew(CommandContext& ctx, const host::Node& node, bool alsoExtra) {
    ctx.created.insert(node);
    if (alsoExtra) ctx.extra.insert(node);
}

void listAndRecordNew(CommandContext& ctx, const host::Object& object, bool alsoExtra) {
    listNew(ctx, object, alsoExtra);
    // Without a host the object stays listed but gets no undo record.
    if (object.host()) host::activeDocument(*object.host()).addUndo(host::undo::NewObject, object);
}

bool insertLastOrFree(const host::Object& object, const host::Object& parent) {
    if (object.insertUnderLast(parent)) return true;
    object.free();
    return false;
}

} // namespace flumpet
