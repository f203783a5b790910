// What a joint's name says about it: which part of a body it is and on which side. The naming
// schemes themselves are one table of words in bone_names.cpp.
#pragma once

#include <string>
#include <vector>

namespace flumpet::app {

enum class BoneRole {
    Unknown, ///< the name says nothing we know
    Ignored, ///< a tip, a helper or a detail: never a slot (end bones, twist bones, face, tail)
    Finger,
    Pelvis,
    Spine, ///< also a single torso bone ("Body")
    Neck,
    Head,
    Clavicle,
    UpperArm,
    Forearm,
    Hand,
    Arm, ///< some part of an arm; its place in the chain decides which ("LeftArm", "Arm_Left")
    Thigh,
    Shin,
    Foot,
    Toe,
    Leg, ///< some part of a leg ("LeftLeg", "Leg_Left", "HindLeg_L_02")
};

enum class BodySide { None, Left, Right };

struct BoneName {
    BoneRole role = BoneRole::Unknown;
    BodySide side = BodySide::None;
};

/// Lower-case words of a name: "mixamorig:LeftUpLeg" gives left, up, leg; "B_Clavicle_Left"
/// gives b, clavicle, left; "thigh.L.001" gives thigh, l, 001; "LThigh" gives l, thigh.
std::vector<std::string> nameWords(const std::string& name);

/// The role and side a joint's name gives.
BoneName classifyBoneName(const std::string& name);

enum class LimbKind { None, Arm, Leg };
LimbKind limbOf(BoneRole role);
/// Place of a role in its limb's four slots (clavicle 0 … hand 3, thigh 0 … toe 3); -1 for the
/// roles that do not say (Arm, Leg) and for roles outside limbs.
int limbSlotOf(BoneRole role);
bool isBodyRole(BoneRole role); ///< pelvis, spine, neck or head

} // namespace flumpet::app
