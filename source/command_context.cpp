#include "command_context.h"

#include "host/ids.h"
#include "parameters.h"


namespace flumpet {

void CommandContext::refreshLists(const host::Object& generator) {
    created = ListRef::of(generator, SETTINGS_CREATED_OBJECTS);
    extra = ListRef::of(generator, ADDITIONAL_InEx_CREATED_OBJECTS);
    overrides = ListRef::of(generator, SETTINGS_SELECTED_BONES_SELECTED_BONES);
}

CommandContext& commandContext() {
    static CommandContext context;
    return context;
}

HeldLists::HeldLists() {
    CommandContext& ctx = commandContext();
    for (ListRef* list : {&ctx.created, &ctx.extra, &ctx.overrides})
        list->hold();
}

HeldLists::~HeldLists() {
    CommandContext& ctx = commandContext();
    for (ListRef* list : {&ctx.created, &ctx.extra, &ctx.overrides})
        list->release();
}

namespace {
void walkWeightTags(host::Object object, std::vector<host::NodeId>& out) {
    for (; object.alive(); object = object.next()) {
        const host::Tag tag = object.tag(host::tagtype::Weight);
        if (tag.alive()) out.push_back(tag.id());
        walkWeightTags(object.firstChild(), out);
    }
}
} // namespace

void collectWeightTags(const host::Object& start) {
    auto& tags = commandContext().weightTags;
    tags.clear();
    walkWeightTags(start, tags);
}

} // namespace flumpet
