/*
 * Finds a bone's predecessor and successor through the bone-slot table. Keeps a module-wide
 * successor override, stored only as a node id and resolved in a document when asked for.
 */
#include "joints/skeleton_chain.h"


namespace flumpet {

ChainNeighbours chainNeighbours(const BoneSlotTable& table, const host::Object& generator, const host::Object& bone) {
    host::Host* host = bone.host() ? bone.host() : generator.host();
    // A bone that is gone is no bone.
    const host::NodeId id = bone.alive() ? bone.id() : host::NoNode;
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (table.bones[static_cast<size_t>(slot)] != id) continue;
        const BoneSlot& entry = boneSlots()[static_cast<size_t>(slot)];
        ChainNeighbours out;
        if (entry.parentSlot >= 0) out.predecessor = table.bone(host, entry.parentSlot);
        // Inside a chain the successor is the next slot. At a chain's end it falls back to the
        // bone's first child, then to the bone itself.
        if (!entry.endOfChain) {
            out.successor = table.bone(host, slot + 1);
        } else {
            const host::Object child = bone.firstChild();
            out.successor = child.alive() ? child : bone;
        }
        return out;
    }
    return {};
}

namespace {
host::NodeId& overrideId() {
    static host::NodeId id = host::NoNode;
    return id;
}
} // namespace

void setSuccessorOverride(const host::Object& successor) {
    overrideId() = successor.id();
}

host::Object successorOverride(const host::Document& doc) {
    return doc.resolve(overrideId());
}

void clearSuccessorOverride() {
    overrideId() = host::NoNode;
}

} // namespace flumpet
