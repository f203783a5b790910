#include "colliders/bone_ends.h"

#include "joints/skeleton_chain.h"

namespace flumpet {

// Resolves the generator's slots once, at construction; each lookup then scans the template for
// the parameter and reads the cached table.
SlotBones::SlotBones(const host::Object& generator) : host_(generator.host()), table_(loadBoneSlots(generator)) {}

host::Object SlotBones::at(int32_t slotParam) const {
    const auto& slots = boneSlots();
    // Linear scan over the 22 template slots; a parameter that names no slot yields an empty
    // object.
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].param == slotParam) return table_.bone(host_, static_cast<int>(i));
    return {};
}

bool SlotBones::is(int32_t slotParam, const host::Object& bone) const {
    const host::Object linked = at(slotParam);
    // Both objects must be alive, so two empty objects never count as a match.
    return bone.alive() && linked.alive() && linked == bone;
}

host::Object boneEndObject(const BoneSlotTable& slots, const host::Object& generator, const host::Object& bone) {
    host::Object end = chainNeighbours(slots, generator, bone).successor;
    // The successor override applies only to bones that fill no slot.
    if (!end.alive() && !slots.holds(bone.id())) end = successorOverride(bone.document());
    if (!end.alive()) end = bone.firstChild();
    // The last fallback is the bone itself, so the result is never empty while the bone is alive.
    return end.alive() ? end : bone;
}

host::Object bonePreviousObject(const BoneSlotTable& slots, const host::Object& generator,
                                const host::Object& bone) {
    host::Object previous = chainNeighbours(slots, generator, bone).predecessor;
    if (!previous.alive()) previous = bone.parent();
    return previous.alive() ? previous : bone;
}

} // namespace flumpet
