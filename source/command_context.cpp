/*
 * Fills a command context's list references from the generator, keeps those lists held for one
 * scope, and gathers weight tags by walking the object tree.
 */
#include "command_context.h"

#include "host/ids.h"
#include "parameters.h"

namespace flumpet {

void CommandContext::refreshLists(const host::Object& generator) {
    created = ListRef::of(generator, SETTINGS_CREATED_OBJECTS);
    extra = ListRef::of(generator, ADDITIONAL_InEx_CREATED_OBJECTS);
    overrides = ListRef::of(generator, SETTINGS_SELECTED_BONES_SELECTED_BONES);
}

HeldLists::HeldLists(CommandContext& ctx) : ctx_(ctx) {
    for (ListRef* list : {&ctx_.created, &ctx_.extra, &ctx_.overrides})
        list->hold();
}

HeldLists::~HeldLists() {
    for (ListRef* list : {&ctx_.created, &ctx_.extra, &ctx_.overrides})
        list->release();
}

namespace {
// The loop walks the siblings and the recursive call walks the children, so every object reached
// is visited once and its children come before its next sibling; recursion depth follows how
// deeply the hierarchy nests.
void walkWeightTags(host::Object object, std::vector<host::NodeId>& out) {
    for (; object.alive(); object = object.next()) {
        const host::Tag tag = object.tag(host::tagtype::Weight);
        if (tag.alive()) out.push_back(tag.id());
        walkWeightTags(object.firstChild(), out);
    }
}
} // namespace

std::vector<host::NodeId> collectWeightTags(const host::Object& start) {
    std::vector<host::NodeId> tags;
    walkWeightTags(start, tags);
    return tags;
}

} // namespace flumpet
