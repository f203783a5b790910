/*
 * Reads and writes the generator's bone-slot links. `loadBoneSlots` resolves each slot's link
 * parameter in the generator's own document into a `BoneSlotTable`, and `complete` and `holds`
 * query that table. `slotGroupOfButton` maps an assignment button to the parameters of its slot
 * group. `assignChainFromSelection` uses that group to write the selected joint chain back into
 * the generator's container.
 */
#include "bone_slots.h"

#include "host/ids.h"
#include "parameters.h"

#include <algorithm>
#include <vector>

namespace flumpet {

const std::array<int, SlotCount>& slotWalkOrder() {
    // Template slots are body 0–5, first arm 6–9, first leg 10–13, second arm 14–17 and second leg
    // 18–21. This order therefore moves the second arm (14–17) ahead of the first leg (10–13).
    static const std::array<int, SlotCount> order{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  14,
                                                  15, 16, 17, 10, 11, 12, 13, 18, 19, 20, 21};
    return order;
}

bool BoneSlotTable::complete() const {
    // False as soon as any slot is empty, so one unfilled link makes the whole table incomplete.
    return std::none_of(bones.begin(), bones.end(), [](host::NodeId id) { return id == host::NoNode; });
}

bool BoneSlotTable::holds(host::NodeId id) const {
    // An empty id is rejected first; without this check it would match every empty slot.
    return id != host::NoNode && std::find(bones.begin(), bones.end(), id) != bones.end();
}

BoneSlotTable loadBoneSlots(const host::Object& generator) {
    BoneSlotTable table;
    // The container is read once and every link in it is resolved in the generator's own document.
    const host::Container data = generator.data();
    const host::Document doc = generator.document();
    for (size_t i = 0; i < SlotCount; ++i) {
        const host::Node linked = doc.resolve(data.getLinkId(boneSlots()[i].param));
        // Only objects fill slots: a tag linked there leaves the slot empty.
        if (linked.alive() && linked.isInstanceOf(host::type::AnyObject)) table.bones[i] = linked.id();
    }
    return table;
}

std::span<const int32_t> slotGroupOfButton(int32_t buttonId) {
    static constexpr int32_t body[] = {BODY_BONE_1, BODY_BONE_2, BODY_BONE_3, BODY_BONE_4, BODY_BONE_5, BODY_BONE_6};
    static constexpr int32_t armA[] = {ARM_A_BONE_1, ARM_A_BONE_2, ARM_A_BONE_3, ARM_A_BONE_4};
    static constexpr int32_t armB[] = {ARM_B_BONE_1, ARM_B_BONE_2, ARM_B_BONE_3, ARM_B_BONE_4};
    static constexpr int32_t legA[] = {LEG_A_BONE_1, LEG_A_BONE_2, LEG_A_BONE_3, LEG_A_BONE_4};
    static constexpr int32_t legB[] = {LEG_B_BONE_1, LEG_B_BONE_2, LEG_B_BONE_3, LEG_B_BONE_4};
    // Each span points into a static array, so it stays valid after the call. The default case
    // returns an empty span, which callers treat as "do nothing".
    switch (buttonId) {
    case BODY_ASSIGN_SELECTED: return body;
    case ARM_A_ASSIGN_SELECTED: return armA;
    case ARM_B_ASSIGN_SELECTED: return armB;
    case LEG_A_ASSIGN_SELECTED: return legA;
    case LEG_B_ASSIGN_SELECTED: return legB;
    default: return {};
    }
}

void assignChainFromSelection(int32_t buttonId, const host::Object& generator) {
    const std::span<const int32_t> group = slotGroupOfButton(buttonId);
    if (group.empty() || !generator.host()) return;
    // Joints are taken from the host's active document, not from the generator's document.
    const host::Document doc = host::activeDocument(*generator.host());

    std::vector<host::Object> joints;
    for (const host::Object& o : doc.activeObjects(host::selection::Children))
        if (o.isInstanceOf(host::type::Joint)) joints.push_back(o);
    // Only the first two joints in the selection's order are used; further ones are ignored.
    if (joints.size() < 2) return;
    const host::Object& top = joints[0];
    const host::Object& bottom = joints[1];

    // Walk up from the lower joint; objects of other types between joints are passed through.
    std::vector<host::Object> chain{bottom};
    host::Object at = bottom.parent();
    // The walk stops on reaching the top joint or on running past the root. Ancestors whose type
    // is exactly Joint are collected.
    for (; at.alive() && !(at == top); at = at.parent())
        if (at.type() == host::type::Joint) chain.push_back(at);
    // A dead object here means the walk never met the top joint.
    if (!at.alive()) return; // the lower joint does not hang below the upper one
    chain.push_back(top);
    // The chain is built bottom-up and reversed to match the group's top-down order. Example: top
    // A, then B, C, bottom D gives {D,C,B,A}, reversed to {A,B,C,D}.
    std::reverse(chain.begin(), chain.end());

    host::Container data = generator.data();
    // Fills only the first min(group, chain) slots: a 3-joint chain on the 6-slot body group sets
    // slots 1–3 and leaves 4–6 as they were. Joints beyond the group's size are dropped.
    for (size_t i = 0; i < group.size() && i < chain.size(); ++i) data.setLink(group[i], chain[i].id());
    // The copy is written back in one call, after all its links are set.
    generator.setData(data);
}

} // namespace flumpet
