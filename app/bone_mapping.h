// Filling the generator's bone slots from a character's skeleton: by the joints' names in
// the common naming schemes, by the skeleton's shape where names do not tell, around the entries
// of a mapping file.
#pragma once

#include "bone_slots.h"
#include "host/math.h"
#include "host/nodes.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace flumpet::app {

/// The joints of a document, parents before children.
struct SkeletonJoint {
    std::string name;
    std::string path;
    int parent = -1; ///< nearest joint above, -1 at the top
    std::vector<int> children;
    host::Vector position; ///< world space
    host::NodeId id = host::NoNode;
};
std::vector<SkeletonJoint> skeletonOf(const host::Document& doc);

/// The module's template: how many slots, in its slot order.
constexpr size_t SlotCount = flumpet::SlotCount;
/// A joint index per slot (slot order of the template), -1 for none.
using SlotJoints = std::array<int, SlotCount>;

/// How a slot got its joint.
enum class MappedBy { None, Name, Shape, File };

/// How sure the mapping is of a slot's joint: High when the joint's name says the slot's role,
/// Medium when its name says the part (an arm, the spine) and its place in the chain the slot,
/// Low when the skeleton's shape alone chose it, Given when a mapping file named it.
enum class Confidence { None, Low, Medium, High, Given };

struct BoneMapping {
    /// Joint index per slot, -1 when unfilled. No joint is in two slots.
    SlotJoints joints;
    std::array<MappedBy, SlotCount> how;
    std::array<Confidence, SlotCount> confidence;
    /// Remarks for the user: what was guessed, what the skeleton lacks and why a slot stayed empty.
    std::vector<std::string> notes;

    BoneMapping() {
        joints.fill(-1);
        how.fill(MappedBy::None);
        confidence.fill(Confidence::None);
    }
    bool filled(size_t slot) const { return joints[slot] >= 0; }
    bool complete() const;
    std::vector<int> unfilledSlots() const;
};

/// The slot's symbol (BODY_BONE_1 ... LEG_B_BONE_4), as the module's template names it.
inline const char* slotSymbol(size_t slot) {
    return flumpet::BoneSlots[slot].symbol;
}
/// The slot a symbol names, -1 when it names none.
int slotOfSymbol(std::string_view symbol);

/// Maps the skeleton automatically. The first arm and leg are the character's left. Slots for
/// which the skeleton has no distinct joint stay unfilled; no joint is used twice.
BoneMapping mapBones(const std::vector<SkeletonJoint>& skeleton);
/// The same around fixed entries (-1: none): they are kept as given, and the other slots are
/// filled without their joints and in keeping with them (a limb goes on below a given joint,
/// the sides follow a given arm or leg, the spine runs up to a given chest). Throws
/// CommandError when an entry names one joint for two slots.
BoneMapping mapBones(const std::vector<SkeletonJoint>& skeleton, const SlotJoints& fixed);

/// Reads a mapping file: a JSON object from slot symbol to joint name or path. Throws
/// CommandError naming the file and the entry that is wrong (unknown symbol, joint not found, a
/// name several joints share, a joint named for two slots).
SlotJoints readMappingFile(const std::vector<SkeletonJoint>& skeleton, const std::string& file);

/// One slot of the mapping as the table prints it, for other readers (the glTF's notes).
struct MappingRow {
    std::string slot, joint, foundBy, confidence;
};
std::vector<MappingRow> mappingRows(const BoneMapping& mapping, const std::vector<SkeletonJoint>& skeleton);

/// The mapping as a table for the user (slot, joint, how found, confidence), its notes, and a
/// last line naming the slots left unfilled.
std::string mappingTable(const BoneMapping& mapping, const std::vector<SkeletonJoint>& skeleton);

} // namespace flumpet::app
