/*
 * Tests the automatic mapping of a skeleton's joints onto 22 fixed bone slots, the name rules and
 * tree queries it relies on, and the fixed entries a mapping file can give. Skeletons are written
 * as rows of name, parent and position, and makeSkeleton expands each sided row into a left joint
 * and a mirrored right joint. Each Scheme pairs such rows with the joint names expected in every
 * slot. Results are compared as slot-ordered name lists, with "" for an unfilled slot, so a
 * mismatch prints both lists and the mapping table. Mapping files go to a temporary file per test,
 * and the last test runs the whole rig command.
 */
#include "bone_mapping.h"
#include "bone_names.h"
#include "cli_fixture.h"
#include "mannequin.h"
#include "model_import.h"
#include "object_paths.h"
#include "scene/scene_fixture.h"
#include "skeleton_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace flumpet::test {
namespace {

using app::Confidence;
using app::MappedBy;
using app::SkeletonJoint;

// --- Skeletons from rows -----------------------------------------------------------------------

/// One joint: "{s}" in a name stands for the side word, and such a row makes two joints, the
/// left one where the row says and the right one mirrored across x = 0.
struct Row {
    // Must be unique once expanded: makeSkeleton keys joints by name, so a repeated name would
    // make later rows hang from the last joint that had it.
    const char* name;
    const char* parent; ///< "" at the top
    double x, y, z;     ///< world space
};

// Replaces only the first "{s}", so a name or parent may hold it once at most. With an empty side
// the marker just disappears: "clavicle_{s}" gives "clavicle_l" for side "l" and "clavicle_" for
// "".
std::string sided(std::string text, const std::string& side) {
    if (const size_t at = text.find("{s}"); at != std::string::npos) text.replace(at, 3, side);
    return text;
}

// Rows must list a parent before its children, because index.at throws std::out_of_range for a
// parent not yet added. A sided row adds the first side's joint and then the second's, so the two
// get adjacent indices, and a sided parent resolves to the same side as its child. For the second
// side x is negated: "mixamorig:{s}Arm" at (16, 145, 0) with sides Left and Right gives the
// LeftArm joint at (16, 145, 0) and the RightArm joint at (-16, 145, 0).
std::vector<SkeletonJoint> makeSkeleton(const std::vector<Row>& rows,
                                        const std::pair<std::string, std::string>& sides) {
    std::vector<SkeletonJoint> out;
    std::map<std::string, int> index;
    const auto add = [&](const Row& row, const std::string& side, double mirror) {
        SkeletonJoint j;
        j.name = sided(row.name, side);
        j.position = {row.x * mirror, row.y, row.z};
        const std::string parent = sided(row.parent, side);
        if (!parent.empty()) {
            j.parent = index.at(parent);
            // The child is recorded on its parent before push_back, while out.size() is still the
            // index the new joint is about to take.
            out[size_t(j.parent)].children.push_back(int(out.size()));
            // Paths join ancestor names with "/". The mapping-file test names a joint by such a
            // path.
            j.path = out[size_t(j.parent)].path + "/" + j.name;
        } else {
            j.path = j.name;
        }
        // A later joint of the same name would replace this entry, so only the newest one could
        // still be found as a parent.
        index[j.name] = int(out.size());
        out.push_back(j);
    };
    for (const Row& row : rows) {
        if (std::string(row.name).find("{s}") == std::string::npos) {
            add(row, "", 1.0);
        } else {
            add(row, sides.first, 1.0);
            add(row, sides.second, -1.0);
        }
    }
    return out;
}

/// The expected result of a skeleton: its body, and one arm and one leg written with "{s}";
/// "" where the slot stays unfilled.
struct Expected {
    // Names for slots 0 to 5, BODY_BONE_1 to BODY_BONE_6.
    std::array<const char*, 6> body;
    // Four slots per limb, written once with "{s}"; slotNames expands them for both sides.
    std::array<const char*, 4> arm, leg;
};

// Builds the expected list in slot order: the six body names, then the first side's arm and leg,
// then the second side's arm and leg. That order puts ARM_A at slots 6 to 9, LEG_A at 10 to 13,
// ARM_B at 14 to 17 and LEG_B at 18 to 21, the ranges that expectWellFormed and the later tests
// index. An empty entry holds no marker and stays "".
std::vector<std::string> slotNames(const Expected& e, const std::pair<std::string, std::string>& sides) {
    std::vector<std::string> out(e.body.begin(), e.body.end());
    for (const std::string& side : {sides.first, sides.second}) {
        for (const char* a : e.arm)
            out.push_back(sided(a, side));
        for (const char* l : e.leg)
            out.push_back(sided(l, side));
    }
    return out;
}

// Turns a mapping into names in the same slot order, giving "" for an unfilled slot (joint -1), so
// it compares directly with slotNames. Passing the named skeleton reads a mapping made from a
// numbered copy, because both share indices.
std::vector<std::string> mapped(const app::BoneMapping& m, const std::vector<SkeletonJoint>& s) {
    std::vector<std::string> out;
    for (int j : m.joints)
        out.push_back(j < 0 ? "" : s[size_t(j)].name);
    return out;
}

// Searches by exact name. A missing name fails the test without stopping it and returns -1, which
// fixedSlots then takes as no fixed entry for that slot.
int jointNamed(const std::vector<SkeletonJoint>& s, const std::string& name) {
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].name == name) return int(i);
    ADD_FAILURE() << "no joint " << name;
    return -1;
}

/// The same skeleton with names that say nothing.
std::vector<SkeletonJoint> numbered(std::vector<SkeletonJoint> s) {
    // Only names and paths change, and parents, children and positions stay. Indices are therefore
    // the same in both copies, and a mapping made by shape alone can be compared index for index
    // with the named one.
    for (size_t i = 0; i < s.size(); ++i)
        s[i].name = s[i].path = "joint" + std::to_string(i);
    return s;
}

// --- Naming schemes ----------------------------------------------------------------------------
// Positions: Y up, the character facing +Z, its left at +X, in centimetres, unless a row was
// copied from a real file (then in that file's frame).

struct Scheme {
    const char* label;
    std::pair<std::string, std::string> sides;
    std::vector<Row> rows;
    Expected expected;
};

// Namespaced names with the side word glued to the front of the part. The head's end joint, the
// fingers and Toe_End are expected nowhere, and the toe slot takes ToeBase.
const Scheme MotionCapture{
    "motion capture with namespace",
    {"Left", "Right"},
    {
        {"mixamorig:Hips", "", 0, 100, 0},
        {"mixamorig:Spine", "mixamorig:Hips", 0, 110, 0},
        {"mixamorig:Spine1", "mixamorig:Spine", 0, 122, 0},
        {"mixamorig:Spine2", "mixamorig:Spine1", 0, 135, 0},
        {"mixamorig:Neck", "mixamorig:Spine2", 0, 150, 0},
        {"mixamorig:Head", "mixamorig:Neck", 0, 160, 2},
        {"mixamorig:HeadTop_End", "mixamorig:Head", 0, 178, 2},
        {"mixamorig:{s}Shoulder", "mixamorig:Spine2", 6, 145, 0},
        {"mixamorig:{s}Arm", "mixamorig:{s}Shoulder", 16, 145, 0},
        {"mixamorig:{s}ForeArm", "mixamorig:{s}Arm", 42, 145, 0},
        {"mixamorig:{s}Hand", "mixamorig:{s}ForeArm", 66, 145, 0},
        {"mixamorig:{s}HandThumb1", "mixamorig:{s}Hand", 69, 144, 4},
        {"mixamorig:{s}HandThumb2", "mixamorig:{s}HandThumb1", 72, 144, 6},
        {"mixamorig:{s}HandIndex1", "mixamorig:{s}Hand", 75, 145, 2},
        {"mixamorig:{s}HandIndex2", "mixamorig:{s}HandIndex1", 79, 145, 2},
        {"mixamorig:{s}HandMiddle1", "mixamorig:{s}Hand", 75, 145, 0},
        {"mixamorig:{s}HandMiddle2", "mixamorig:{s}HandMiddle1", 80, 145, 0},
        {"mixamorig:{s}UpLeg", "mixamorig:Hips", 9, 95, 0},
        {"mixamorig:{s}Leg", "mixamorig:{s}UpLeg", 9, 52, 1},
        {"mixamorig:{s}Foot", "mixamorig:{s}Leg", 9, 8, 0},
        {"mixamorig:{s}ToeBase", "mixamorig:{s}Foot", 9, 2, 10},
        {"mixamorig:{s}Toe_End", "mixamorig:{s}ToeBase", 9, 2, 17},
    },
    {{"mixamorig:Hips", "mixamorig:Spine", "mixamorig:Spine1", "mixamorig:Spine2", "mixamorig:Neck",
      "mixamorig:Head"},
     {"mixamorig:{s}Shoulder", "mixamorig:{s}Arm", "mixamorig:{s}ForeArm", "mixamorig:{s}Hand"},
     {"mixamorig:{s}UpLeg", "mixamorig:{s}Leg", "mixamorig:{s}Foot", "mixamorig:{s}ToeBase"}},
};

// The body starts at pelvis, not at root. The twist joints hang from the limb joints as siblings
// of the next limb joint, and none of them, nor any ik joint, appears in the expected slots.
// ik_hand_gun is an unsided joint placed at x = -66.
const Scheme GameEngine{
    "game engine, with twist and IK helpers",
    {"l", "r"},
    {
        {"root", "", 0, 0, 0},
        {"pelvis", "root", 0, 100, 0},
        {"spine_01", "pelvis", 0, 110, 0},
        {"spine_02", "spine_01", 0, 122, 0},
        {"spine_03", "spine_02", 0, 135, 0},
        {"clavicle_{s}", "spine_03", 4, 145, 0},
        {"upperarm_{s}", "clavicle_{s}", 16, 145, 0},
        {"upperarm_twist_01_{s}", "upperarm_{s}", 28, 145, 0},
        {"lowerarm_{s}", "upperarm_{s}", 42, 145, 0},
        {"lowerarm_twist_01_{s}", "lowerarm_{s}", 55, 145, 0},
        {"hand_{s}", "lowerarm_{s}", 66, 145, 0},
        {"index_01_{s}", "hand_{s}", 75, 145, 2},
        {"middle_01_{s}", "hand_{s}", 75, 145, 0},
        {"thumb_01_{s}", "hand_{s}", 69, 144, 4},
        {"neck_01", "spine_03", 0, 150, 0},
        {"head", "neck_01", 0, 160, 2},
        {"thigh_{s}", "pelvis", 9, 95, 0},
        {"thigh_twist_01_{s}", "thigh_{s}", 9, 75, 0},
        {"calf_{s}", "thigh_{s}", 9, 52, 1},
        {"calf_twist_01_{s}", "calf_{s}", 9, 30, 0},
        {"foot_{s}", "calf_{s}", 9, 8, 0},
        {"ball_{s}", "foot_{s}", 9, 2, 10},
        {"ik_foot_root", "root", 0, 0, 0},
        {"ik_foot_{s}", "ik_foot_root", 9, 8, 0},
        {"ik_hand_root", "root", 0, 0, 0},
        {"ik_hand_gun", "ik_hand_root", -66, 145, 0},
        {"ik_hand_{s}", "ik_hand_gun", 66, 145, 0},
    },
    {{"pelvis", "spine_01", "spine_02", "spine_03", "neck_01", "head"},
     {"clavicle_{s}", "upperarm_{s}", "lowerarm_{s}", "hand_{s}"},
     {"thigh_{s}", "calf_{s}", "foot_{s}", "ball_{s}"}},
};

// A metarig: every body bone is "spine…"; the arms hang from spine.003, the head is spine.006.
const Scheme Metarig{
    "DCC metarig with .L/.R",
    {"L", "R"},
    {
        {"spine", "", 0, 100, 2},
        {"spine.001", "spine", 0, 112, 0},
        {"spine.002", "spine.001", 0, 124, 0},
        {"spine.003", "spine.002", 0, 138, 0},
        {"spine.004", "spine.003", 0, 150, 0},
        {"spine.005", "spine.004", 0, 156, 1},
        {"spine.006", "spine.005", 0, 162, 2},
        {"face", "spine.006", 0, 162, 2},
        {"nose", "face", 0, 168, 10},
        {"jaw", "face", 0, 160, 5},
        {"eye.{s}", "face", 3, 170, 8},
        {"ear.{s}", "face", 8, 168, 0},
        {"breast.{s}", "spine.002", 10, 130, 8},
        {"shoulder.{s}", "spine.003", 2, 145, 4},
        {"upper_arm.{s}", "shoulder.{s}", 17, 145, 0},
        {"forearm.{s}", "upper_arm.{s}", 42, 145, 0},
        {"hand.{s}", "forearm.{s}", 66, 145, 0},
        {"palm.01.{s}", "hand.{s}", 68, 145, 2},
        {"f_index.01.{s}", "palm.01.{s}", 75, 145, 2},
        {"palm.02.{s}", "hand.{s}", 68, 145, 0},
        {"f_middle.01.{s}", "palm.02.{s}", 75, 145, 0},
        {"thumb.01.{s}", "hand.{s}", 68, 144, 4},
        {"pelvis.{s}", "spine", 10, 95, 5},
        {"thigh.{s}", "spine", 9, 95, 0},
        {"shin.{s}", "thigh.{s}", 9, 52, 1},
        {"foot.{s}", "shin.{s}", 9, 8, 0},
        {"toe.{s}", "foot.{s}", 9, 2, 10},
        {"heel.02.{s}", "foot.{s}", 7, 0, -3},
    },
    {{"spine", "spine.001", "spine.002", "spine.003", "spine.004", "spine.006"},
     {"shoulder.{s}", "upper_arm.{s}", "forearm.{s}", "hand.{s}"},
     {"thigh.{s}", "shin.{s}", "foot.{s}", "toe.{s}"}},
};

// The thighs hang from the first spine bone and the clavicles from the neck.
const Scheme Biped{
    "Bip01",
    {"L", "R"},
    {
        {"Bip01", "", 0, 100, 0},
        {"Bip01 Footsteps", "Bip01", 0, 0, 0},
        {"Bip01 Pelvis", "Bip01", 0, 100, 0},
        {"Bip01 Spine", "Bip01 Pelvis", 0, 108, 0},
        {"Bip01 {s} Thigh", "Bip01 Spine", 9, 95, 0},
        {"Bip01 {s} Calf", "Bip01 {s} Thigh", 9, 52, 1},
        {"Bip01 {s} Foot", "Bip01 {s} Calf", 9, 8, 0},
        {"Bip01 {s} Toe0", "Bip01 {s} Foot", 9, 2, 10},
        {"Bip01 {s} Toe0Nub", "Bip01 {s} Toe0", 9, 2, 16},
        {"Bip01 Spine1", "Bip01 Spine", 0, 120, 0},
        {"Bip01 Spine2", "Bip01 Spine1", 0, 132, 0},
        {"Bip01 Neck", "Bip01 Spine2", 0, 146, 0},
        {"Bip01 {s} Clavicle", "Bip01 Neck", 3, 146, 0},
        {"Bip01 {s} UpperArm", "Bip01 {s} Clavicle", 16, 145, 0},
        {"Bip01 {s} Forearm", "Bip01 {s} UpperArm", 42, 145, 0},
        {"Bip01 {s} ForeTwist", "Bip01 {s} Forearm", 54, 145, 0},
        {"Bip01 {s} Hand", "Bip01 {s} Forearm", 66, 145, 0},
        {"Bip01 {s} Finger0", "Bip01 {s} Hand", 69, 144, 4},
        {"Bip01 {s} Finger1", "Bip01 {s} Hand", 75, 145, 2},
        {"Bip01 {s} Finger2", "Bip01 {s} Hand", 75, 145, 0},
        {"Bip01 Head", "Bip01 Neck", 0, 155, 0},
        {"Bip01 HeadNub", "Bip01 Head", 0, 176, 0},
        {"Bip01 Ponytail1", "Bip01 Head", 0, 165, -8},
        {"Bip01 Ponytail11", "Bip01 Ponytail1", 0, 150, -12},
    },
    {{"Bip01 Pelvis", "Bip01 Spine", "Bip01 Spine1", "Bip01 Spine2", "Bip01 Neck", "Bip01 Head"},
     {"Bip01 {s} Clavicle", "Bip01 {s} UpperArm", "Bip01 {s} Forearm", "Bip01 {s} Hand"},
     {"Bip01 {s} Thigh", "Bip01 {s} Calf", "Bip01 {s} Foot", "Bip01 {s} Toe0"}},
};

// Side letters stand between underscores, with C for the centre. The hair joint under the head is
// left out of the slots.
const Scheme Avatar{
    "avatar with UpperLeg/LowerLeg",
    {"L", "R"},
    {
        {"J_Bip_C_Hips", "", 0, 100, 0},
        {"J_Bip_C_Spine", "J_Bip_C_Hips", 0, 110, 0},
        {"J_Bip_C_Chest", "J_Bip_C_Spine", 0, 122, 0},
        {"J_Bip_C_UpperChest", "J_Bip_C_Chest", 0, 135, 0},
        {"J_Bip_C_Neck", "J_Bip_C_UpperChest", 0, 150, 0},
        {"J_Bip_C_Head", "J_Bip_C_Neck", 0, 160, 2},
        {"J_Sec_Hair1_01", "J_Bip_C_Head", 0, 170, -5},
        {"J_Bip_{s}_Shoulder", "J_Bip_C_UpperChest", 4, 145, 0},
        {"J_Bip_{s}_UpperArm", "J_Bip_{s}_Shoulder", 16, 145, 0},
        {"J_Bip_{s}_LowerArm", "J_Bip_{s}_UpperArm", 42, 145, 0},
        {"J_Bip_{s}_Hand", "J_Bip_{s}_LowerArm", 66, 145, 0},
        {"J_Bip_{s}_Index1", "J_Bip_{s}_Hand", 75, 145, 2},
        {"J_Bip_{s}_Middle1", "J_Bip_{s}_Hand", 75, 145, 0},
        {"J_Bip_{s}_Thumb1", "J_Bip_{s}_Hand", 69, 144, 4},
        {"J_Bip_{s}_UpperLeg", "J_Bip_C_Hips", 9, 95, 0},
        {"J_Bip_{s}_LowerLeg", "J_Bip_{s}_UpperLeg", 9, 52, 1},
        {"J_Bip_{s}_Foot", "J_Bip_{s}_LowerLeg", 9, 8, 0},
        {"J_Bip_{s}_ToeBase", "J_Bip_{s}_Foot", 9, 2, 10},
    },
    {{"J_Bip_C_Hips", "J_Bip_C_Spine", "J_Bip_C_Chest", "J_Bip_C_UpperChest", "J_Bip_C_Neck", "J_Bip_C_Head"},
     {"J_Bip_{s}_Shoulder", "J_Bip_{s}_UpperArm", "J_Bip_{s}_LowerArm", "J_Bip_{s}_Hand"},
     {"J_Bip_{s}_UpperLeg", "J_Bip_{s}_LowerLeg", "J_Bip_{s}_Foot", "J_Bip_{s}_ToeBase"}},
};

// Part words before the qualifier ("leg_upper", "arm_lower", "foot_ball"), and one spine bone:
// the second spine slot has no joint of its own.
const Scheme PartFirst{
    "part before qualifier, one spine bone",
    {"L", "R"},
    {
        {"skeleton_hips", "", 0, 100, 0},
        {"skeleton_spine", "skeleton_hips", 0, 115, 0},
        {"skeleton_chest", "skeleton_spine", 0, 135, 0},
        {"skeleton_neck", "skeleton_chest", 0, 150, 0},
        {"skeleton_head", "skeleton_neck", 0, 160, 2},
        {"skeleton_shoulder.{s}", "skeleton_chest", 4, 145, 0},
        {"skeleton_arm_upper.{s}", "skeleton_shoulder.{s}", 16, 145, 0},
        {"skeleton_arm_lower.{s}", "skeleton_arm_upper.{s}", 42, 145, 0},
        {"skeleton_hand.{s}", "skeleton_arm_lower.{s}", 66, 145, 0},
        {"skeleton_leg_upper.{s}", "skeleton_hips", 9, 95, 0},
        {"skeleton_leg_lower.{s}", "skeleton_leg_upper.{s}", 9, 52, 1},
        {"skeleton_foot.{s}", "skeleton_leg_lower.{s}", 9, 8, 0},
        {"skeleton_foot_ball.{s}", "skeleton_foot.{s}", 9, 2, 10},
    },
    {{"skeleton_hips", "skeleton_spine", "", "skeleton_chest", "skeleton_neck", "skeleton_head"},
     {"skeleton_shoulder.{s}", "skeleton_arm_upper.{s}", "skeleton_arm_lower.{s}", "skeleton_hand.{s}"},
     {"skeleton_leg_upper.{s}", "skeleton_leg_lower.{s}", "skeleton_foot.{s}", "skeleton_foot_ball.{s}"}},
};

// Side letters glued to the front ("lShldr"), a hip that is the pelvis, one spine bone below
// the chest, no toes.
const Scheme Figure{
    "figure with lShldr/rThigh",
    {"l", "r"},
    {
        {"hip", "", 0, 100, 0},
        {"abdomen", "hip", 0, 112, 0},
        {"chest", "abdomen", 0, 130, 0},
        {"neck", "chest", 0, 150, 0},
        {"head", "neck", 0, 160, 2},
        {"{s}Collar", "chest", 4, 145, 0},
        {"{s}Shldr", "{s}Collar", 16, 145, 0},
        {"{s}ForeArm", "{s}Shldr", 42, 145, 0},
        {"{s}Hand", "{s}ForeArm", 66, 145, 0},
        {"{s}Thigh", "hip", 9, 95, 0},
        {"{s}Shin", "{s}Thigh", 9, 52, 1},
        {"{s}Foot", "{s}Shin", 9, 8, 0},
    },
    {{"hip", "abdomen", "", "chest", "neck", "head"},
     {"{s}Collar", "{s}Shldr", "{s}ForeArm", "{s}Hand"},
     {"{s}Thigh", "{s}Shin", "{s}Foot", ""}},
};

// A hip above a pelvis that holds the legs, a neck named like a twist helper, twist helpers and
// a second toe bone.
const Scheme CharacterBase{
    "CC_Base with NeckTwist",
    {"L", "R"},
    {
        {"CC_Base_BoneRoot", "", 0, 0, 0},
        {"CC_Base_Hip", "CC_Base_BoneRoot", 0, 100, 0},
        {"CC_Base_Pelvis", "CC_Base_Hip", 0, 98, 0},
        {"CC_Base_{s}_Thigh", "CC_Base_Pelvis", 9, 95, 0},
        {"CC_Base_{s}_ThighTwist01", "CC_Base_{s}_Thigh", 9, 75, 0},
        {"CC_Base_{s}_Calf", "CC_Base_{s}_Thigh", 9, 52, 1},
        {"CC_Base_{s}_Foot", "CC_Base_{s}_Calf", 9, 8, 0},
        {"CC_Base_{s}_ToeBase", "CC_Base_{s}_Foot", 9, 2, 10},
        {"CC_Base_{s}_BigToe1", "CC_Base_{s}_ToeBase", 8, 2, 14},
        {"CC_Base_Waist", "CC_Base_Hip", 0, 108, 0},
        {"CC_Base_Spine01", "CC_Base_Waist", 0, 120, 0},
        {"CC_Base_Spine02", "CC_Base_Spine01", 0, 133, 0},
        {"CC_Base_NeckTwist01", "CC_Base_Spine02", 0, 148, 0},
        {"CC_Base_NeckTwist02", "CC_Base_NeckTwist01", 0, 153, 0},
        {"CC_Base_Head", "CC_Base_NeckTwist02", 0, 160, 2},
        {"CC_Base_FacialBone", "CC_Base_Head", 0, 165, 5},
        {"CC_Base_JawRoot", "CC_Base_FacialBone", 0, 160, 6},
        {"CC_Base_{s}_Eye", "CC_Base_FacialBone", 3, 168, 8},
        {"CC_Base_{s}_Clavicle", "CC_Base_Spine02", 4, 145, 0},
        {"CC_Base_{s}_Upperarm", "CC_Base_{s}_Clavicle", 16, 145, 0},
        {"CC_Base_{s}_UpperarmTwist01", "CC_Base_{s}_Upperarm", 28, 145, 0},
        {"CC_Base_{s}_Forearm", "CC_Base_{s}_Upperarm", 42, 145, 0},
        {"CC_Base_{s}_Hand", "CC_Base_{s}_Forearm", 66, 145, 0},
        {"CC_Base_{s}_Breast", "CC_Base_Spine02", 10, 130, 8},
    },
    {{"CC_Base_Hip", "CC_Base_Waist", "CC_Base_Spine01", "CC_Base_Spine02", "CC_Base_NeckTwist01",
      "CC_Base_Head"},
     {"CC_Base_{s}_Clavicle", "CC_Base_{s}_Upperarm", "CC_Base_{s}_Forearm", "CC_Base_{s}_Hand"},
     {"CC_Base_{s}_Thigh", "CC_Base_{s}_Calf", "CC_Base_{s}_Foot", "CC_Base_{s}_ToeBase"}},
};

// Two-bone limbs, no clavicles, no feet, no neck: the slots without joints stay empty.
const Scheme TwoBoneLimbs{
    "two-bone limbs",
    {"L", "R"},
    {
        {"Hips", "", 0, 100, 0},
        {"Chest", "Hips", 0, 130, 0},
        {"Head", "Chest", 0, 155, 0},
        {"UpperArm_{s}", "Chest", 16, 145, 0},
        {"LowerArm_{s}", "UpperArm_{s}", 42, 145, 0},
        {"UpperLeg_{s}", "Hips", 9, 95, 0},
        {"LowerLeg_{s}", "UpperLeg_{s}", 9, 52, 0},
    },
    {{"Hips", "", "", "Chest", "", "Head"},
     {"", "UpperArm_{s}", "LowerArm_{s}", ""},
     {"UpperLeg_{s}", "LowerLeg_{s}", "", ""}},
};

// Copied from the DirectX character of the import library's test models (its frame: up is -Z,
// the feet point +Y, the left side at +X). No joint is named head: the face hangs from B_Neck.
const Scheme Bcn{
    "BCN",
    {"Left", "Right"},
    {
        {"B_Root_Pelvis_L", "", 0, -0.129, -0.038},
        {"B_LowerPelvis", "B_Root_Pelvis_L", 0, -0.121, 0.031},
        {"B_Hip_{s}", "B_LowerPelvis", 0.093, -0.128, 0.124},
        {"B_Knee_{s}", "B_Hip_{s}", 0.097, -0.119, 0.512},
        {"B_Ankle_{s}", "B_Knee_{s}", 0.079, -0.142, 0.949},
        {"B_Toe_{s}", "B_Ankle_{s}", 0.099, -0.005, 0.993},
        {"B_Root_Pelvis_T", "B_Root_Pelvis_L", 0, -0.129, -0.038},
        {"B_Spine1", "B_Root_Pelvis_T", 0, -0.123, -0.052},
        {"B_Spine2", "B_Spine1", 0, -0.117, -0.163},
        {"B_Spine3", "B_Spine2", 0, -0.146, -0.278},
        {"B_Spine4", "B_Spine3", 0, -0.182, -0.403},
        {"B_Clavicle_{s}", "B_Spine4", 0.033, -0.145, -0.485},
        {"B_UpperArm_{s}", "B_Clavicle_{s}", 0.195, -0.152, -0.428},
        {"B_ForeArm_{s}", "B_UpperArm_{s}", 0.239, -0.160, -0.156},
        {"B_Hand_{s}", "B_ForeArm_{s}", 0.218, -0.136, 0.072},
        {"B_Finger1_{s}", "B_Hand_{s}", 0.233, -0.120, 0.158},
        {"B_Finger2_{s}", "B_Finger1_{s}", 0.217, -0.114, 0.198},
        {"B_Finger3_{s}", "B_Finger2_{s}", 0.202, -0.110, 0.220},
        {"B_Thumb1_{s}", "B_Hand_{s}", 0.189, -0.088, 0.115},
        {"B_Thumb2_{s}", "B_Thumb1_{s}", 0.176, -0.073, 0.141},
        {"B_Root_Neck_T", "B_Spine4", 0, -0.151, -0.530},
        {"B_Root_Neck_H", "B_Root_Neck_T", 0, -0.151, -0.530},
        {"B_Neck", "B_Root_Neck_H", 0, 0.360, -0.642},
        {"B_PTail1", "B_Neck", 0, 0.266, -0.716},
        {"B_PTail2", "B_PTail1", 0, 0.237, -0.671},
        {"B_PTail3", "B_PTail2", 0, 0.222, -0.618},
        {"B_UpperLip", "B_Neck", 0, 0.458, -0.696},
        {"B_Jaw", "B_Neck", 0, 0.400, -0.686},
        {"B_LowerLip", "B_Jaw", 0, 0.459, -0.684},
        {"B_MouthCorner_{s}", "B_Neck", 0.024, 0.447, -0.690},
        {"B_EyeBrow_{s}", "B_Neck", 0.034, 0.454, -0.771},
        {"B_UpperEyeLid_{s}", "B_Neck", 0.035, 0.450, -0.761},
        {"B_LowerEyeLid_{s}", "B_Neck", 0.035, 0.452, -0.759},
        {"B_Eye_{s}", "B_Neck", 0.035, 0.445, -0.761},
        {"B_Cheek_{s}", "B_Neck", 0.034, 0.453, -0.696},
    },
    {{"B_Root_Pelvis_L", "B_Spine2", "B_Spine3", "B_Spine4", "B_Root_Neck_H", "B_Neck"},
     {"B_Clavicle_{s}", "B_UpperArm_{s}", "B_ForeArm_{s}", "B_Hand_{s}"},
     {"B_Hip_{s}", "B_Knee_{s}", "B_Ankle_{s}", "B_Toe_{s}"}},
};

// Copied from the DirectX quadruped of the same models: the spine runs down to the pelvis and
// up to the neck from a root bone without weights, the fore legs are the arms.
const Scheme Quadruped{
    "quadruped",
    {"L", "R"},
    {
        {"Root", "", 0, -0.010, -0.523},
        {"Spine_Back01", "Root", 0, -0.051, -1.071},
        {"Spine_Back02", "Spine_Back01", 0, -0.208, -1.080},
        {"Spine_Back03", "Spine_Back02", 0, -0.373, -1.117},
        {"Pelvis", "Spine_Back03", 0, -0.542, -1.156},
        {"Tail01", "Pelvis", 0, -0.711, -1.308},
        {"Tail02", "Tail01", 0, -0.895, -1.300},
        {"Tail03", "Tail02", 0, -1.069, -1.298},
        {"Tail04", "Tail03", 0, -1.225, -1.297},
        {"Tail05", "Tail04", 0, -1.383, -1.295},
        {"Tail06", "Tail05", 0, -1.523, -1.300},
        {"HindLeg_{s}_01", "Pelvis", 0.184, -0.626, -1.068},
        {"HindLeg_{s}_02", "HindLeg_{s}_01", 0.223, -0.560, -0.745},
        {"HindLeg_{s}_03", "HindLeg_{s}_02", 0.207, -0.665, -0.421},
        {"HindLeg_{s}_04", "HindLeg_{s}_03", 0.227, -0.602, -0.121},
        {"Spine_Front01", "Root", 0, 0.033, -1.065},
        {"Spine_Front02", "Spine_Front01", 0, 0.239, -1.093},
        {"Spine_Front03", "Spine_Front02", 0, 0.448, -1.122},
        {"Spine_Front04", "Spine_Front03", 0, 0.656, -1.102},
        {"Spine_Front05", "Spine_Front04", 0, 0.809, -0.960},
        {"Neck", "Spine_Front05", 0, 0.974, -0.870},
        {"Ear_{s}", "Neck", 0.237, 1.143, -0.989},
        {"Mouth", "Neck", 0, 1.143, -0.696},
        {"ForeLeg_{s}_01", "Spine_Front03", 0.302, 0.614, -1.062},
        {"ForeLeg_{s}_02", "ForeLeg_{s}_01", 0.304, 0.672, -0.747},
        {"ForeLeg_{s}_03", "ForeLeg_{s}_02", 0.286, 0.535, -0.496},
        {"ForeLeg_{s}_04", "ForeLeg_{s}_03", 0.272, 0.560, -0.279},
        {"ForeLeg_{s}_05", "ForeLeg_{s}_04", 0.275, 0.597, -0.113},
    },
    {{"Pelvis", "Spine_Back01", "Spine_Front02", "Spine_Front03", "Spine_Front04", "Neck"},
     {"ForeLeg_{s}_01", "ForeLeg_{s}_02", "ForeLeg_{s}_03", "ForeLeg_{s}_04"},
     {"HindLeg_{s}_01", "HindLeg_{s}_02", "HindLeg_{s}_03", "HindLeg_{s}_04"}},
};

// The voxel game's player: one torso bone, and each limb one bone (as in its character.b3d).
const Scheme Blocky{
    "one bone per limb",
    {"Left", "Right"},
    {
        {"Body", "", 0, 6.3, 0},
        {"Head", "Body", 0, 12.6, 0},
        {"Arm_{s}", "Body", -3.15, 11.55, 0},
        {"Leg_{s}", "Body", -1.05, 6.3, 0},
    },
    {{"Body", "", "", "", "", "Head"}, {"", "Arm_{s}", "", ""}, {"Leg_{s}", "", "", ""}},
};

// The maid robot of the same game: two bones per limb, two torso bones at one place.
const Scheme Robot{
    "two bones per limb",
    {"L", "R"},
    {
        {"Body", "", 0, 0, 0},
        {"Hip_{s}", "Body", 0, 0, 0},
        {"Leg_{s}", "Hip_{s}", -0.095, 0, 0},
        {"Body.1", "Body", 0, 0, 0},
        {"Shoulder_{s}", "Body.1", 0, 0.505, 0},
        {"Arm_{s}", "Shoulder_{s}", -0.196, 0.451, 0},
        {"Head", "Body.1", 0, 0.505, 0},
    },
    {{"Body", "", "", "Body.1", "", "Head"},
     {"Shoulder_{s}", "Arm_{s}", "", ""},
     {"Hip_{s}", "Leg_{s}", "", ""}},
};

// Holds pointers to the constants above, which are built before any test body runs. The vector
// itself is built on the first call.
const std::vector<const Scheme*>& schemes() {
    static const std::vector<const Scheme*> all{
        &MotionCapture, &GameEngine, &Metarig,   &Biped,  &Avatar, &Figure,      &CharacterBase,
        &PartFirst,     &Bcn,        &Quadruped, &Blocky, &Robot,  &TwoBoneLimbs};
    return all;
}

/// What every mapping must hold: no joint in two slots; each limb runs down the hierarchy;
/// the body lies on one path; a filled slot says how and how sure.
void expectWellFormed(const app::BoneMapping& m, const std::vector<SkeletonJoint>& s) {
    // Joints already taken by an earlier slot. A second insert of the same index returns false and
    // fails the check.
    std::set<int> seen;
    for (size_t slot = 0; slot < app::SlotCount; ++slot) {
        // An unfilled slot must say None for how it was mapped; its confidence is not checked.
        if (!m.filled(slot)) {
            EXPECT_EQ(m.how[slot], MappedBy::None);
            continue;
        }
        EXPECT_TRUE(seen.insert(m.joints[slot]).second)
            << s[size_t(m.joints[slot])].name << " is in two slots";
        EXPECT_NE(m.how[slot], MappedBy::None);
        EXPECT_NE(m.confidence[slot], Confidence::None);
    }
    // True when upper is a proper ancestor of lower, found by walking parent links from lower up
    // to a top joint (parent -1). A joint does not count as below itself.
    const auto below = [&](int upper, int lower) {
        for (int j = s[size_t(lower)].parent; j >= 0; j = s[size_t(j)].parent)
            if (j == upper) return true;
        return false;
    };
    // The first slots of ARM_A, LEG_A, ARM_B and LEG_B. Within each four-slot limb, each filled
    // slot must lie somewhere below the last filled one before it, and empty slots are skipped.
    // For TwoBoneLimbs' arm only slots 7 and 8 are filled, so the only check is LowerArm below
    // UpperArm.
    for (const int first : {6, 10, 14, 18}) {
        int last = -1;
        for (int k = first; k < first + 4; ++k) {
            if (!m.filled(size_t(k))) continue;
            if (last >= 0) {
                EXPECT_TRUE(below(last, m.joints[size_t(k)])) << app::slotSymbol(size_t(k));
            }
            last = m.joints[size_t(k)];
        }
    }
}

// Each scheme must map exactly to its expected names and keep the rules above. Every filled slot
// must say it was found by name, and every empty slot None. The mapping table is printed on a
// mismatch.
TEST(BoneMapping, NamingSchemes) {
    for (const Scheme* scheme : schemes()) {
        SCOPED_TRACE(scheme->label);
        const auto skeleton = makeSkeleton(scheme->rows, scheme->sides);
        const app::BoneMapping m = app::mapBones(skeleton);
        EXPECT_EQ(mapped(m, skeleton), slotNames(scheme->expected, scheme->sides))
            << app::mappingTable(m, skeleton);
        expectWellFormed(m, skeleton);
        for (size_t slot = 0; slot < app::SlotCount; ++slot)
            EXPECT_EQ(m.how[slot], m.filled(slot) ? MappedBy::Name : MappedBy::None)
                << app::slotSymbol(slot);
    }
}

// How sure: a joint named for its slot is high, one whose name only says the part is medium.
TEST(BoneMapping, ConfidenceFollowsWhatTheNameSays) {
    const auto capture = makeSkeleton(MotionCapture.rows, MotionCapture.sides);
    const app::BoneMapping m = app::mapBones(capture);
    EXPECT_EQ(m.confidence[0], Confidence::High);    // Hips
    EXPECT_EQ(m.confidence[7], Confidence::Medium);  // LeftArm: an arm, the chain says upper arm
    EXPECT_EQ(m.confidence[8], Confidence::High);    // LeftForeArm
    EXPECT_EQ(m.confidence[11], Confidence::Medium); // LeftLeg
    const auto metarig = makeSkeleton(Metarig.rows, Metarig.sides);
    const app::BoneMapping r = app::mapBones(metarig);
    EXPECT_EQ(r.confidence[0], Confidence::Medium); // "spine" where the legs part: the pelvis by place
    EXPECT_EQ(r.confidence[5], Confidence::Medium); // spine.006 at the top: the head by place
    // The table row is matched whole, so the column padding and the words for how and how sure are
    // part of what is tested.
    const std::string table = app::mappingTable(m, capture);
    EXPECT_NE(table.find("BODY_BONE_1   mixamorig:Hips                 name      high"), std::string::npos)
        << table;
    EXPECT_NE(table.find("ARM_A_BONE_2  mixamorig:LeftArm              name      medium"), std::string::npos)
        << table;
}

// Names that say nothing: the shape finds what the names found, never a finger, an eyelid, a
// ponytail or a twist helper, and left and right from where the feet point.
TEST(BoneMapping, ShapeFindsWhatNamesFind) {
    // Every slot must come out as Shape with Low confidence. These three schemes must therefore
    // fill all 22 slots from positions and hierarchy alone, including Bcn in its own frame.
    for (const Scheme* scheme : {&MotionCapture, &GameEngine, &Bcn}) {
        SCOPED_TRACE(scheme->label);
        const auto named = makeSkeleton(scheme->rows, scheme->sides);
        const auto bare = numbered(named);
        // byName maps the named skeleton and byShape maps the numbered copy of it.
        const app::BoneMapping byName = app::mapBones(named), byShape = app::mapBones(bare);
        // Compared as joint indices, which is valid only because numbered keeps every index.
        EXPECT_EQ(byShape.joints, byName.joints) << app::mappingTable(byShape, named);
        expectWellFormed(byShape, bare);
        for (size_t slot = 0; slot < app::SlotCount; ++slot) {
            EXPECT_EQ(byShape.how[slot], MappedBy::Shape);
            EXPECT_EQ(byShape.confidence[slot], Confidence::Low);
        }
    }
}

// Arms raised above the head: the highest branch is an arm, and the body still runs to the head.
TEST(BoneMapping, ShapeKeepsTheBodyOutOfRaisedArms) {
    // Each row is changed before makeSkeleton expands it, so the right side gets the same pose
    // mirrored.
    std::vector<Row> rows = MotionCapture.rows;
    for (Row& row : rows) {
        const std::string name = row.name;
        // The test is on the row name that still holds "{s}". It catches Arm, ForeArm, Hand and
        // every finger, but not Shoulder.
        if (name.find("Arm") != std::string::npos || name.find("Hand") != std::string::npos) {
            // Each joint is turned about x = 6 at height 145 so that its distance out points
            // almost straight up, along (0.2, 0.98). The LeftHand joint at x 66 is 60 out, so it
            // moves to x 18 and y 145 + 58.8 = 203.8, above HeadTop_End at 178.
            const double out = row.x - 6;
            row.x = 6 + out * 0.2;
            row.y = 145 + out * 0.98;
        }
    }
    const auto named = makeSkeleton(rows, MotionCapture.sides);
    // Mapped by shape alone; the named skeleton is used only to turn the resulting indices back
    // into names.
    const app::BoneMapping m = app::mapBones(numbered(named));
    EXPECT_EQ(mapped(m, named), slotNames(MotionCapture.expected, MotionCapture.sides));
}

// The built-in mannequin, by name and with names that say nothing.
TEST(BoneMapping, Mannequin) {
    SceneFixture s;
    app::insertMannequin(s.engine, s.doc, app::makeMannequin(1000));
    // Reads the inserted joints back from the document, in the document's order.
    const auto skeleton = app::skeletonOf(s.doc);
    const Expected want{{"Hips", "Spine", "Spine1", "Spine2", "Neck", "Head"},
                        {"{s}Shoulder", "{s}Arm", "{s}ForeArm", "{s}Hand"},
                        {"{s}UpLeg", "{s}Leg", "{s}Foot", "{s}ToeBase"}};
    const app::BoneMapping byName = app::mapBones(skeleton);
    EXPECT_EQ(mapped(byName, skeleton), slotNames(want, {"Left", "Right"}));
    // Complete means all 22 slots are filled.
    EXPECT_TRUE(byName.complete());
    // Shape alone must choose the same joints that the names chose.
    EXPECT_EQ(app::mapBones(numbered(skeleton)).joints, byName.joints);
}

// Real files through the importer. The game's characters are used when installed.
TEST(BoneMapping, RealCharacters) {
    struct Case {
        std::string file;
        const Scheme* scheme;
    };
    // The game's install folder. The two cases under it run only where the game is installed.
    const std::string games = "/usr/share/games/minetest";
    const std::vector<Case> cases{
        {std::string(FLUMPET_TEST_MODELS) + "/X/BCN_Epileptic.X", &Bcn},
        {std::string(FLUMPET_TEST_MODELS) + "/X/Testwuson.X", &Quadruped},
        {games + "/games/minetest_game/mods/player_api/models/character.b3d", &Blocky},
        {games + "/mods/maidroid/maidroid/models/maidroid.b3d", &Robot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A missing file is skipped without a failure, so a machine with none of these files
        // passes having checked nothing.
        if (!std::filesystem::exists(c.file)) continue;
        SceneFixture s;
        // Import messages are discarded.
        app::importModel(s.engine, s.doc, c.file, [](const std::string&) {});
        const auto skeleton = app::skeletonOf(s.doc);
        const app::BoneMapping m = app::mapBones(skeleton);
        EXPECT_EQ(mapped(m, skeleton), slotNames(c.scheme->expected, c.scheme->sides))
            << app::mappingTable(m, skeleton);
        expectWellFormed(m, skeleton);
    }
}

// Skeletons that lack joints for some slots: nothing is used twice, the table and the notes
// say what is missing and what was found.
TEST(BoneMapping, MissingJointsStayUnfilled) {
    // One joint per limb: Body, Head, both arms and both legs fill 6 slots, which leaves 16 empty.
    const auto skeleton = makeSkeleton(Blocky.rows, Blocky.sides);
    const app::BoneMapping m = app::mapBones(skeleton);
    EXPECT_FALSE(m.complete());
    EXPECT_TRUE(m.filled(0));
    // BODY_BONE_2 (slot 1) has no joint of its own.
    EXPECT_FALSE(m.filled(1));
    EXPECT_EQ(m.unfilledSlots().size(), 16u);
    const std::string table = app::mappingTable(m, skeleton);
    // The notes list each part's empty slots and the joints found for that part, by their expanded
    // names.
    for (const char* text : {"BODY_BONE_2   (not found)", "Could not fill 16 of 22 slots",
                             "note: BODY: the skeleton has no distinct joint for BODY_BONE_2 BODY_BONE_3 "
                             "BODY_BONE_4 BODY_BONE_5 (found Body Head)",
                             "note: ARM_A (left arm): the skeleton has no distinct joint for ARM_A_BONE_1 "
                             "ARM_A_BONE_3 ARM_A_BONE_4 (found Arm_Left)"})
        EXPECT_NE(table.find(text), std::string::npos) << text << "\n" << table;

    // A body without limbs: its joints are placed, the limbs' slots say they found nothing.
    SceneFixture s;
    // A four-joint body with no limbs. Spine takes BODY_BONE_4 (slot 3), so BODY_BONE_2 and
    // BODY_BONE_3 stay empty, and Neck and Head fill the last two body slots.
    s.addJointChain({"Hips", "Spine", "Neck", "Head"});
    const auto chain = app::skeletonOf(s.doc);
    const app::BoneMapping c = app::mapBones(chain);
    EXPECT_EQ(mapped(c, chain),
              (std::vector<std::string>{"Hips", "", "", "Spine", "Neck", "Head", "", "", "", "", "",
                                        "",     "", "", "",      "",     "",     "", "", "", "", ""}));
    expectWellFormed(c, chain);
    EXPECT_NE(app::mappingTable(c, chain).find("note: ARM_A (left arm): no joints found"), std::string::npos);
}

TEST(BoneMapping, WordsAndRoles) {
    // The namespace prefix before ":" is dropped, case changes split the words, and the words are
    // lowercased.
    EXPECT_EQ(app::nameWords("mixamorig:LeftUpLeg"), (std::vector<std::string>{"left", "up", "leg"}));
    // A single capital before a capitalised word is split off as a word of its own.
    EXPECT_EQ(app::nameWords("LThigh"), (std::vector<std::string>{"l", "thigh"}));
    // Dots split the words, and the number is kept as a word.
    EXPECT_EQ(app::nameWords("thigh.L.001"), (std::vector<std::string>{"thigh", "l", "001"}));
    struct Case {
        const char* name;
        app::BoneRole role;
        app::BodySide side;
    };
    using R = app::BoneRole;
    using S = app::BodySide;
    // Each name must give both its role and its side. Twist, ik, eyelid and end joints are Ignored
    // yet keep their side, and the quadruped's hind legs read as Leg and its fore legs as Arm.
    const std::vector<Case> cases{
        {"skeleton_leg_upper.L", R::Thigh, S::Left},
        {"arm_lower", R::Forearm, S::None},
        {"foot_ball_r", R::Toe, S::Right},
        {"Arm_Left", R::Arm, S::Left},
        {"Leg_Left", R::Leg, S::Left},
        {"Body", R::Spine, S::None},
        {"B_Hip_Left", R::Thigh, S::Left},
        {"Hips", R::Pelvis, S::None},
        {"Bip01 L Forearm", R::Forearm, S::Left},
        {"upperarm_twist_01_l", R::Ignored, S::Left},
        {"LeftHandIndex1", R::Finger, S::Left},
        {"HeadTop_End", R::Ignored, S::None},
        {"B_UpperEyeLid_Left", R::Ignored, S::Left},
        {"lowerleg.R", R::Shin, S::Right},
        {"HindLeg_R_02", R::Leg, S::Right},
        {"ForeLeg_L_01", R::Arm, S::Left},
        {"ik_foot_l", R::Ignored, S::Left},
        {"Bip01 Footsteps", R::Unknown, S::None},
    };
    for (const Case& c : cases) {
        const app::BoneName n = app::classifyBoneName(c.name);
        EXPECT_EQ(n.role, c.role) << c.name;
        EXPECT_EQ(n.side, c.side) << c.name;
    }
}

// What the shape goes by: fingers in a hand of three, eyelids in a face fan and tips a few
// hundredths long are details; a toe alone at its foot and a ponytail are not; a skeleton split
// under a null is one tree.
TEST(SkeletonTree, DetailsAndPaths) {
    // In the hand, the index finger and thumb are details, and so is Toe_End. ToeBase, alone under
    // its foot, is not, and neither are Hand or Head.
    const auto capture = makeSkeleton(MotionCapture.rows, MotionCapture.sides);
    const app::SkeletonTree m(capture);
    for (const char* name : {"mixamorig:LeftHandIndex1", "mixamorig:LeftHandThumb1", "mixamorig:LeftToe_End"})
        EXPECT_TRUE(m.tiny(jointNamed(capture, name))) << name;
    for (const char* name : {"mixamorig:LeftToeBase", "mixamorig:LeftHand", "mixamorig:Head"})
        EXPECT_FALSE(m.tiny(jointNamed(capture, name))) << name;

    // The face joints fanned out under B_Neck are details. The toe, the first ponytail joint and
    // the neck itself are not.
    const auto bcn = makeSkeleton(Bcn.rows, Bcn.sides);
    const app::SkeletonTree b(bcn);
    for (const char* name : {"B_UpperEyeLid_Left", "B_Eye_Right", "B_Jaw", "B_Cheek_Left"})
        EXPECT_TRUE(b.tiny(jointNamed(bcn, name))) << name;
    for (const char* name : {"B_Toe_Left", "B_PTail1", "B_Neck"})
        EXPECT_FALSE(b.tiny(jointNamed(bcn, name))) << name;

    // The quadruped without its root bone: two spines from the top, joined by no joint.
    std::vector<Row> rootless;
    // Each row is copied, so the shared Quadruped constant stays untouched. Root's children become
    // top joints, which gives two separate trees.
    for (Row row : Quadruped.rows)
        if (std::string(row.name) != "Root") {
            if (std::string(row.parent) == "Root") row.parent = "";
            rootless.push_back(row);
        }
    const auto animal = makeSkeleton(rootless, Quadruped.sides);
    const app::SkeletonTree q(animal);
    const auto names = [&](const std::vector<int>& path) {
        std::vector<std::string> out;
        for (int j : path)
            out.push_back(animal[size_t(j)].name);
        return out;
    };
    const int pelvis = jointNamed(animal, "Pelvis"), front = jointNamed(animal, "Spine_Front02");
    // The two spines share no ancestor, so commonAncestor gives -1.
    EXPECT_EQ(q.commonAncestor(pelvis, front), -1);
    // The path still runs from Pelvis up to its top joint and down the other tree to
    // Spine_Front02, with both ends included.
    EXPECT_EQ(names(q.path(pelvis, front)),
              (std::vector<std::string>{"Pelvis", "Spine_Back03", "Spine_Back02", "Spine_Back01",
                                        "Spine_Front01", "Spine_Front02"}));
    EXPECT_TRUE(q.onPath(jointNamed(animal, "Spine_Back01"), pelvis, front));
    // Tail01 hangs below Pelvis and is not on that path.
    EXPECT_FALSE(q.onPath(jointNamed(animal, "Tail01"), pelvis, front));
}

// --- Fixed entries (a partial mapping file) ----------------------------------------------------

app::SlotJoints fixedSlots(const std::vector<SkeletonJoint>& s,
                           const std::map<std::string, std::string>& entries) {
    // -1 marks a slot with no fixed entry. Each given symbol gets its joint's index, and a
    // misspelled joint stays -1 after jointNamed has failed the test.
    app::SlotJoints out;
    out.fill(-1);
    for (const auto& [symbol, joint] : entries) {
        out[size_t(app::slotOfSymbol(symbol))] = jointNamed(s, joint);
    }
    return out;
}

TEST(BoneMapping, FixedEntriesArePlannedAround) {
    struct Case {
        const char* label;
        std::map<std::string, std::string> fixed;
        // An entry that ends in "=" means the slot must stay unfilled.
        std::vector<std::string>
            want; ///< slot symbol=joint for the slots that differ from the automatic mapping
    };
    const std::string m = "mixamorig:";
    // Fixing the right arm into ARM_A's first and last slots moves the whole right arm into ARM_A
    // and the left arm into ARM_B. Fixing Spine1 as BODY_BONE_4 empties BODY_BONE_3 and leaves
    // Spine2 unused while Neck keeps BODY_BONE_5. A forearm or foot fixed one slot too high leaves
    // the slot between it and the next joint empty.
    const std::vector<Case> cases{
        {"the right arm in the first arm's slots: the left one goes to the second",
         {{"ARM_A_BONE_1", m + "RightShoulder"}, {"ARM_A_BONE_4", m + "RightHand"}},
         {"ARM_A_BONE_1=" + m + "RightShoulder", "ARM_A_BONE_2=" + m + "RightArm",
          "ARM_A_BONE_3=" + m + "RightForeArm", "ARM_A_BONE_4=" + m + "RightHand",
          "ARM_B_BONE_1=" + m + "LeftShoulder", "ARM_B_BONE_2=" + m + "LeftArm",
          "ARM_B_BONE_3=" + m + "LeftForeArm", "ARM_B_BONE_4=" + m + "LeftHand"}},
        {"a lower chest: the spine is spread below it, the neck stays",
         {{"BODY_BONE_4", m + "Spine1"}},
         {"BODY_BONE_3=", "BODY_BONE_4=" + m + "Spine1"}},
        {"the forearm given for the upper arm: no joint is left for the forearm",
         {{"ARM_A_BONE_2", m + "LeftForeArm"}},
         {"ARM_A_BONE_2=" + m + "LeftForeArm", "ARM_A_BONE_3="}},
        {"the foot given for the toe",
         {{"LEG_B_BONE_4", m + "RightFoot"}},
         {"LEG_B_BONE_3=", "LEG_B_BONE_4=" + m + "RightFoot"}},
        {"the head given one joint higher",
         {{"BODY_BONE_6", m + "HeadTop_End"}},
         {"BODY_BONE_6=" + m + "HeadTop_End"}},
    };
    const auto skeleton = makeSkeleton(MotionCapture.rows, MotionCapture.sides);
    const std::vector<std::string> automatic = slotNames(MotionCapture.expected, MotionCapture.sides);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> want = automatic;
        // Each entry overrides one slot of the automatic list. "BODY_BONE_3=" splits into the
        // symbol "BODY_BONE_3" and the joint "", so that slot must come out empty.
        for (const std::string& entry : c.want) {
            const std::string symbol = entry.substr(0, entry.find('='));
            want[size_t(app::slotOfSymbol(symbol))] = entry.substr(entry.find('=') + 1);
        }
        const app::SlotJoints fixed = fixedSlots(skeleton, c.fixed);
        const app::BoneMapping r = app::mapBones(skeleton, fixed);
        EXPECT_EQ(mapped(r, skeleton), want) << app::mappingTable(r, skeleton);
        expectWellFormed(r, skeleton);
        // Given confidence must appear on the fixed slots and on no others.
        for (size_t slot = 0; slot < app::SlotCount; ++slot)
            EXPECT_EQ(r.confidence[slot] == Confidence::Given, fixed[slot] >= 0) << app::slotSymbol(slot);
    }
}

/// The motion-capture rows with the legs renamed as a tool's default bones: the left leg Bone.001 to
/// .004; the right one mirrored as Bone.005 to .008, or without its toe when `rightToe` is false.
std::vector<Row> unnamedLegs(bool rightToe) {
    // Drops every row whose name holds Leg, Foot or Toe, which removes both whole legs. Everything
    // else, body and arms, is kept as is.
    std::vector<Row> rows;
    for (const Row& row : MotionCapture.rows) {
        const std::string name = row.name;
        if (name.find("Leg") == std::string::npos && name.find("Foot") == std::string::npos &&
            name.find("Toe") == std::string::npos)
            rows.push_back(row);
    }
    // Plain rows without "{s}", so each is added once. The right leg's x is negated by hand, as
    // makeSkeleton's mirroring would do. Each parent comes before its child, as makeSkeleton
    // needs.
    rows.insert(rows.end(), {{"Bone.001", "mixamorig:Hips", 9, 95, 0},
                             {"Bone.002", "Bone.001", 9, 52, 1},
                             {"Bone.003", "Bone.002", 9, 8, 0},
                             {"Bone.004", "Bone.003", 9, 2, 10},
                             {"Bone.005", "mixamorig:Hips", -9, 95, 0},
                             {"Bone.006", "Bone.005", -9, 52, 1},
                             {"Bone.007", "Bone.006", -9, 8, 0}});
    if (rightToe) rows.push_back({"Bone.008", "Bone.007", -9, 2, 10});
    return rows;
}

// A named body whose legs the names do not tell: the shape finds them as a mirrored pair
// below the chest, the left one by where the feet point.
TEST(BoneMapping, UnnamedLimbsOfANamedBody) {
    // The leg joints have names that give no part, so only the shape can place them.
    const auto skeleton = makeSkeleton(unnamedLegs(true), MotionCapture.sides);
    const app::BoneMapping m = app::mapBones(skeleton);
    const std::vector<std::string> names = mapped(m, skeleton);
    // Slots 10 to 13 are LEG_A and 18 to 21 are LEG_B. The left leg at +X takes the first side's
    // slots.
    EXPECT_EQ(std::vector<std::string>(names.begin() + 10, names.begin() + 14),
              (std::vector<std::string>{"Bone.001", "Bone.002", "Bone.003", "Bone.004"}));
    EXPECT_EQ(std::vector<std::string>(names.begin() + 18, names.end()),
              (std::vector<std::string>{"Bone.005", "Bone.006", "Bone.007", "Bone.008"}));
    // The arms are still found by name.
    EXPECT_EQ(names[9], "mixamorig:LeftHand");
    // The legs found by shape say so with Low confidence, while the named body still says Name.
    EXPECT_EQ(m.how[10], MappedBy::Shape);
    EXPECT_EQ(m.confidence[10], Confidence::Low);
    EXPECT_EQ(m.how[0], MappedBy::Name);
    expectWellFormed(m, skeleton);
}

// Legs the names do not tell and the shape cannot pair (the right one has no toe): given their
// top joints, the chains go on down from them.
TEST(BoneMapping, FixedTopsOfUnnamedLimbsAreFollowedDown) {
    const std::vector<Row> rows = unnamedLegs(false);
    const auto skeleton = makeSkeleton(rows, MotionCapture.sides);
    const app::BoneMapping automatic = app::mapBones(skeleton);
    // With the right toe gone, the two legs no longer match as a pair, and all eight leg slots
    // stay empty.
    for (const int slot : {10, 11, 12, 13, 18, 19, 20, 21})
        EXPECT_FALSE(automatic.filled(size_t(slot)));

    // Only the top joint of each leg is given.
    const app::BoneMapping m = app::mapBones(
        skeleton, fixedSlots(skeleton, {{"LEG_A_BONE_1", "Bone.001"}, {"LEG_B_BONE_1", "Bone.005"}}));
    const std::vector<std::string> names = mapped(m, skeleton);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 10, names.begin() + 14),
              (std::vector<std::string>{"Bone.001", "Bone.002", "Bone.003", "Bone.004"}));
    EXPECT_EQ(std::vector<std::string>(names.begin() + 18, names.end()),
              (std::vector<std::string>{"Bone.005", "Bone.006", "Bone.007", ""}));
    // The slots followed down from a given top are reported as found by shape.
    EXPECT_EQ(m.how[11], MappedBy::Shape);
    EXPECT_EQ(m.confidence[11], Confidence::Low);
    // The body stays mapped by name.
    EXPECT_EQ(names[0], "mixamorig:Hips");
}

TEST(BoneMapping, AJointForTwoSlotsIsRefused) {
    const auto skeleton = makeSkeleton(MotionCapture.rows, MotionCapture.sides);
    app::SlotJoints fixed;
    fixed.fill(-1);
    // The same joint is given for both fourth arm slots, 9 (ARM_A_BONE_4) and 17 (ARM_B_BONE_4).
    fixed[9] = fixed[17] = jointNamed(skeleton, "mixamorig:LeftHand");
    try {
        app::mapBones(skeleton, fixed);
        ADD_FAILURE() << "accepted";
    } catch (const app::CommandError& e) {
        // The message names the joint and both slots in slot order, and it must match exactly.
        EXPECT_STREQ(e.what(), "joint \"mixamorig:LeftHand\" is named for two slots, ARM_A_BONE_4 and "
                               "ARM_B_BONE_4; a joint can fill one slot only");
    }
}

// --- Mapping files -------------------------------------------------------------------------------

struct MappingFile : testing::Test {
    // One file per test: the tests run in parallel processes.
    std::string file =
        (std::filesystem::path(testing::TempDir()) /
         ("flumpet_mapping_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
          ".json"))
            .string();
    // The temporary stream truncates any earlier text and closes at the end of the statement, so
    // each case is complete on disk before it is read.
    void write(const std::string& text) { std::ofstream(file) << text; }
    // Runs even after a failed check. Removing a file that is not there returns false and throws
    // nothing.
    void TearDown() override { std::filesystem::remove(file); }
};

TEST_F(MappingFile, EntriesAreReadByNameOrPath) {
    const auto skeleton = makeSkeleton(MotionCapture.rows, MotionCapture.sides);
    // The head slot is given by plain name, and the hand slot by the full "/"-joined path from the
    // top joint, which ends at the index finger rather than the hand.
    write(
        R"({"BODY_BONE_6": "mixamorig:HeadTop_End", "ARM_A_BONE_4": "mixamorig:Hips/mixamorig:Spine/mixamorig:Spine1/mixamorig:Spine2/mixamorig:LeftShoulder/mixamorig:LeftArm/mixamorig:LeftForeArm/mixamorig:LeftHand/mixamorig:LeftHandIndex1"})");
    const app::SlotJoints fixed = app::readMappingFile(skeleton, file);
    EXPECT_EQ(fixed[5], jointNamed(skeleton, "mixamorig:HeadTop_End"));
    EXPECT_EQ(fixed[9], jointNamed(skeleton, "mixamorig:LeftHandIndex1"));
    // All 22 slots except the two given ones are unfixed.
    EXPECT_EQ(std::count(fixed.begin(), fixed.end(), -1), 20);
    const app::BoneMapping m = app::mapBones(skeleton, fixed);
    // A slot read from the file says File.
    EXPECT_EQ(m.how[9], MappedBy::File);
    // The forearm slot is still filled by name around the given finger.
    EXPECT_EQ(skeleton[size_t(m.joints[8])].name, "mixamorig:LeftForeArm");
    EXPECT_NE(
        app::mappingTable(m, skeleton).find("ARM_A_BONE_4  mixamorig:LeftHandIndex1       file      given"),
        std::string::npos);
}

TEST_F(MappingFile, MistakesAreNamed) {
    const auto skeleton = makeSkeleton(MotionCapture.rows, MotionCapture.sides);
    // Each bad file must give a message that holds both its own text and the file's path. In the
    // last case the slots are named in slot order, ARM_A first, although ARM_B comes first in the
    // file.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"BODY_BONE_7": "mixamorig:Hips"})", "\"BODY_BONE_7\" is not a bone slot"},
        {R"({"BODY_BONE_1": "Pelvis"})", "BODY_BONE_1: no joint named \"Pelvis\""},
        {R"({"BODY_BONE_1": 3})", "BODY_BONE_1: expected a joint name or path"},
        {R"(["Hips"])", "a mapping file is one JSON object"},
        {"{", "a mapping file is one JSON object"},
        {R"({"ARM_B_BONE_1": "mixamorig:LeftShoulder", "BODY_BONE_1": "mixamorig:Hips", "ARM_A_BONE_1": "mixamorig:LeftShoulder"})",
         "joint \"mixamorig:LeftShoulder\" is named for two slots, ARM_A_BONE_1 and ARM_B_BONE_1; a joint "
         "can fill one slot only"},
    };
    for (const auto& [text, message] : cases) {
        // The same file is overwritten for each case.
        write(text);
        try {
            app::readMappingFile(skeleton, file);
            ADD_FAILURE() << text;
        } catch (const app::CommandError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
    }
}

// A path that is no readable file is named in one line, with what it is.
TEST_F(MappingFile, AFolderOrAMissingFileIsNamed) {
    const auto skeleton = makeSkeleton(MotionCapture.rows, MotionCapture.sides);
    // A folder beside the temporary file. TearDown removes only the file, so the folder is removed
    // at the end of the test.
    const std::string folder = file + ".d";
    std::filesystem::create_directory(folder);
    const std::vector<std::pair<std::string, std::string>> cases{
        {folder, ": cannot read the mapping file: it is a folder"},
        {file + ".missing", ": cannot read the mapping file"},
    };
    for (const auto& [path, message] : cases) {
        try {
            app::readMappingFile(skeleton, path);
            ADD_FAILURE() << path;
        } catch (const app::CommandError& e) {
            // The whole message must be the path followed by its suffix, with nothing more.
            EXPECT_EQ(std::string(e.what()), path + message);
        }
    }
    std::filesystem::remove(folder);
}

// The whole command on the real character: a partial file is planned around, a joint named
// twice stops the run with one line.
class MappingCli : public CliFixture {};

TEST_F(MappingCli, PartialFileIsPlannedAround) {
    std::ofstream(path("map.json"))
        << R"({"BODY_BONE_6": "B_Root_Neck_H", "ARM_A_BONE_1": "B_Clavicle_Right"})";
    // Runs the rig command on the bcn() model with the partial mapping file.
    CliResult r = run("rig '" + bcn() + "' --map map.json -o rig.json");
    // If the command fails, the test stops here, since the rows below would only fail as well.
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // The given slots say file and given. Their neighbours are still found by name with high
    // confidence, and since ARM_A holds the right clavicle, the right hand also goes to ARM_A and
    // the left clavicle to ARM_B.
    for (const char* row : {"BODY_BONE_5   B_Root_Neck_T                  name      high",
                            "BODY_BONE_6   B_Root_Neck_H                  file      given",
                            "ARM_A_BONE_1  B_Clavicle_Right               file      given",
                            "ARM_A_BONE_4  B_Hand_Right                   name      high",
                            "ARM_B_BONE_1  B_Clavicle_Left                name      high",
                            "LEG_A_BONE_1  B_Hip_Left                     name      high"})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
    EXPECT_TRUE(exists("rig.json"));

    // A joint named for both toe slots.
    std::ofstream(path("twice.json")) << R"({"LEG_A_BONE_4": "B_Toe_Left", "LEG_B_BONE_4": "B_Toe_Left"})";
    r = run("rig '" + bcn() + "' --map twice.json -o twice_rig.json");
    // The run fails with status 1, names the joint and both slots on the error stream, and writes
    // no output file.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("joint \"B_Toe_Left\" is named for two slots, LEG_A_BONE_4 and LEG_B_BONE_4"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(exists("twice_rig.json"));
}

} // namespace
} // namespace flumpet::test
