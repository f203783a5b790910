/*
 * Wraps an in/exclude list parameter on a generator as a local copy. of reads it, ensure and
 * ensureRecorded create an empty one when it is missing, and insert writes each addition back with
 * an undo record. Between hold and release, inserts change only the copy and make a single undo
 * record, and release writes the copy back once.
 */
#include "list_ref.h"

#include "host/ids.h"

namespace flumpet {

ListRef ListRef::of(const host::Object& generator, int32_t paramId) {
    ListRef ref;
    ref.generator_ = generator;
    ref.paramId_ = paramId;
    host::Value value;
    if (generator.getParameter(host::DescID(paramId), value)) {
        if (const auto* list = std::get_if<host::InExcludeList>(&value)) {
            ref.present_ = true;
            ref.list_ = *list;
        }
    }
    return ref;
}

ListRef ListRef::ensure(const host::Object& generator, int32_t paramId) {
    ListRef ref = of(generator, paramId);
    return ref.present() ? ref : replaceWithEmpty(generator, paramId);
}

ListRef ListRef::ensureRecorded(const host::Object& generator, int32_t paramId) {
    ListRef ref = of(generator, paramId);
    if (ref.present()) return ref;
    generator.document().addUndo(host::undo::ChangeSmall, generator);
    return replaceWithEmpty(generator, paramId);
}

ListRef ListRef::replaceWithEmpty(const host::Object& generator, int32_t paramId) {
    generator.setParameter(host::DescID(paramId), host::InExcludeList{});
    // The list is read back, so the returned ref shows what the host stored; if the write did not
    // take, it is not present.
    return of(generator, paramId);
}

host::Node ListRef::at(int32_t index, const host::Document& doc) const {
    const host::NodeId id = list_.idAt(index);
    // Ids from another document, or any id when the document has no host, give an empty node.
    if (id == host::NoNode || !doc.host() || doc.host()->documentOf(id) != doc.id()) return {};
    return {doc.host(), id};
}

void ListRef::insert(const host::Node& node) {
    if (!present_ || node.id() == host::NoNode) return;
    // Inside an undo group the list change is undone together with the objects it names. A
    // held list records the generator once: that first record already brings back the list
    // as it was before the hold.
    if (!held_ || !heldChanged_) generator_.document().addUndo(host::undo::ChangeSmall, generator_);
    list_.insert(node.id());
    if (held_)
        heldChanged_ = true;
    else
        generator_.setParameter(host::DescID(paramId_), list_);
}

void ListRef::hold() {
    // Holding an absent list does nothing, since insert ignores it anyway.
    held_ = present_;
}

void ListRef::release() {
    if (held_ && heldChanged_) generator_.setParameter(host::DescID(paramId_), list_);
    held_ = false;
    heldChanged_ = false;
}

} // namespace flumpet
