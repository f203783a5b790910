/*
 * These are the opening and closing steps shared by the skeleton commands, with the springs
 * command built on them. beginSkeletonCommand opens an undo group that finishSkeletonCommand must
 * close, so a command runs its builder only between the two calls.
 */
#include "commands/skeleton_commands.h"

#include "commands/module_context.h"
#include "host/ids.h"
#include "joints/skeleton_builders.h"

namespace flumpet {

bool beginSkeletonCommand(const host::Object& generator) {
    host::Host& host = *generator.host();
    CommandContext& ctx = commandContext();
    ctx.slots = loadBoneSlots(generator);
    // This is checked before the undo group opens, so a missing bone returns false with nothing to
    // close.
    if (!ctx.slots.complete()) {
        host.consoleLine("Flumpet: Not all bones are assigned!");
        return false;
    }
    ctx.weightTags = collectWeightTags(host::activeDocument(host).firstObject());
    const host::Document doc = generator.document();
    doc.startUndo();
    ctx.refreshLists(generator);
    // The created-objects list is read inside the open group; without it the group is closed here
    // before answering false.
    if (!ctx.created.present()) {
        doc.endUndo();
        return false;
    }
    return true;
}

void finishSkeletonCommand(const host::Object& generator, const char* status) {
    generator.document().endUndo();
    generator.host()->eventAdd(host::refresh::None);
    generator.host()->statusText(status);
}

bool createSpringsCommand(const host::Object& generator) {
    // The host is tested first because beginSkeletonCommand dereferences it without a check.
    if (!generator.host() || !beginSkeletonCommand(generator)) return false;
    buildSkeletonSprings(commandContext(), generator);
    finishSkeletonCommand(generator, "Springs Created!");
    return true;
}

} // namespace flumpet
