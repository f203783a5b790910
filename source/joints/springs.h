// Springs: host dynamics objects that join two bodies elastically, one per joint.
// Positions are global (world space) unless a comment says otherwise.
#pragma once

#include "command_context.h"
#include "host/nodes.h"

#include <cstdint>

namespace flumpet {

/// A joint's bone as the host's joint library reports it, and the joint's own axis that runs
/// most nearly along it.
struct BoneAxisInfo {
    /// Signed global axis of the joint (axisindex), axisindex::None when there is no bone.
    int32_t axis = 0;
    /// World frame of the bone, Z along it.
    host::Matrix boneMatrix;
    /// Scene units.
    double length = 0.0;
};

BoneAxisInfo boneAxis(const host::Object& joint);

/// The skeleton builder's pose spring, as its caller names it.
struct PoseSpringSettings {
    int32_t type = 0; ///< host spring type
    host::Object objectA, objectB; ///< the two bodies; the spring is placed at B
    host::Object bone; ///< names the spring; its chain successor ends the anchor's bone
    /// Local rotation (heading, pitch, bank), 64-bit radians, relative to the group.
    host::Vector rotation;
};

/// The skeleton builder's pose spring "<bone>_Spring" between A and B: anchored on A at the
/// middle of the bone (toward its successor in the context's slot table), placed at B, inserted
/// as last child of the group, listed in the context's created-objects list and recorded for
/// undo. False when it could not be made.
bool createSpring(CommandContext& ctx, const host::Object& generator, const host::Object& group,
                  const PoseSpringSettings& s);

/// A bend or twist spring between two chain members, as its caller names it.
struct BendTwistSettings {
    int32_t kind = 0; ///< host::springkind: Bend or Twist
    host::Object objectA, objectB; ///< the two bodies; the spring is placed at B
    host::Object nameSource; ///< names the spring; the anchor lies halfway from it to the end
    host::Object endObject;  ///< where the anchor's span ends (B's end when B has no bone)
};

/// A bend spring ("<name source>_Spring_Bend") or twist spring ("<name source>_Spring_Twist")
/// between A and B, anchored on A (in A's own coordinates), inserted as last child of `parent`,
/// listed in the context's created-objects and extra-objects lists and recorded for undo. A twist
/// spring's Z axis follows B's bone (world frame). False when it could not be made.
bool createBendTwistSpring(CommandContext& ctx, const host::Object& generator, const BendTwistSettings& s,
                           const host::Object& parent);

} // namespace flumpet
