// The 22-bone skeleton template: slot order, topology, walk order and the slot groups that the
// assignment buttons fill.
#pragma once

#include "host/nodes.h"
#include "parameters.h"

#include <array>
#include <cstdint>
#include <span>

namespace flumpet {

inline constexpr int SlotCount = 22;

struct BoneSlot {
    int32_t param;      ///< the generator's link parameter
    const char* symbol; ///< the parameter's symbol, as mapping files and tables name the slot
    int parentSlot;     ///< the slot above in the template, -1 for the root
    bool endOfChain;    ///< last bone of its chain
};

// The symbol is spelled from the parameter's own name, so the two cannot drift apart.
#define FLUMPET_BONE_SLOT(param, parent, end) BoneSlot{param, #param, parent, end}
/// The template in slot order (the order builders index): the one place that defines it.
inline constexpr std::array<BoneSlot, SlotCount> BoneSlots{{
    FLUMPET_BONE_SLOT(BODY_BONE_1, -1, false),  FLUMPET_BONE_SLOT(BODY_BONE_2, 0, false),
    FLUMPET_BONE_SLOT(BODY_BONE_3, 1, false),   FLUMPET_BONE_SLOT(BODY_BONE_4, 2, false),
    FLUMPET_BONE_SLOT(BODY_BONE_5, 3, false),   FLUMPET_BONE_SLOT(BODY_BONE_6, 4, true),
    FLUMPET_BONE_SLOT(ARM_A_BONE_1, 3, false),  FLUMPET_BONE_SLOT(ARM_A_BONE_2, 6, false),
    FLUMPET_BONE_SLOT(ARM_A_BONE_3, 7, false),  FLUMPET_BONE_SLOT(ARM_A_BONE_4, 8, true),
    FLUMPET_BONE_SLOT(LEG_A_BONE_1, 0, false),  FLUMPET_BONE_SLOT(LEG_A_BONE_2, 10, false),
    FLUMPET_BONE_SLOT(LEG_A_BONE_3, 11, false), FLUMPET_BONE_SLOT(LEG_A_BONE_4, 12, true),
    FLUMPET_BONE_SLOT(ARM_B_BONE_1, 3, false),  FLUMPET_BONE_SLOT(ARM_B_BONE_2, 14, false),
    FLUMPET_BONE_SLOT(ARM_B_BONE_3, 15, false), FLUMPET_BONE_SLOT(ARM_B_BONE_4, 16, true),
    FLUMPET_BONE_SLOT(LEG_B_BONE_1, 0, false),  FLUMPET_BONE_SLOT(LEG_B_BONE_2, 18, false),
    FLUMPET_BONE_SLOT(LEG_B_BONE_3, 19, false), FLUMPET_BONE_SLOT(LEG_B_BONE_4, 20, true),
}};
#undef FLUMPET_BONE_SLOT

/// The template in slot order.
inline const std::array<BoneSlot, SlotCount>& boneSlots() { return BoneSlots; }

/// The slot a link parameter fills, -1 for other ids; usable in constant expressions.
constexpr int slotOfParameter(int32_t param) {
    for (int slot = 0; slot < SlotCount; ++slot)
        if (BoneSlots[static_cast<size_t>(slot)].param == param) return slot;
    return -1;
}

/// Slots in the order the commands walk all bones: body, first arm, second arm, first leg,
/// second leg.
const std::array<int, SlotCount>& slotWalkOrder();

/// The linked objects of all slots, resolved in the generator's document; empty where the link
/// is empty or names an object that is not in that document.
struct BoneSlotTable {
    std::array<host::NodeId, SlotCount> bones{};

    host::Object bone(host::Host* host, int slot) const { return {host, bones[static_cast<size_t>(slot)]}; }
    bool complete() const;
    /// True when the object fills a slot.
    bool holds(host::NodeId id) const;
};

BoneSlotTable loadBoneSlots(const host::Object& generator);

/// The slot parameters an assignment button fills, top down; empty for other ids.
std::span<const int32_t> slotGroupOfButton(int32_t buttonId);

/// Fills the button's slot group with the joint chain between the two selected joints
/// (hierarchy order: the upper one is the top). Nothing changes when fewer than two joints are
/// selected or the lower one does not hang below the upper one.
void assignChainFromSelection(int32_t buttonId, const host::Object& generator);

} // namespace flumpet
