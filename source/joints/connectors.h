// Connectors: host dynamics joints between two bodies, placed at a joint of the character and
// turned so that their axes follow the bone. Angles are single-precision radians; positions are
// global (world space) unless a comment says otherwise.
#pragma once

#include "command_context.h"
#include "host/nodes.h"

#include <cstdint>

namespace flumpet {

/// How far a connector lets its bodies turn. Angles are single-precision radians about the
/// connector's own axes, which placement aims along the bone (see createConnector).
struct ConnectorLimits {
    /// Radians: the host's primary angle (a ragdoll's cone, a hinge's swing).
    float primaryAngle = 0.0F;
    /// Radians: the angular limit runs from start to end (start at most end).
    float limitStart = 0.0F;
    float limitEnd = 0.0F;
    /// The host's primary-angle flag: 1 for the hinges, 0 for every other type.
    uint8_t primaryAngleFlag = 0;
};

/// What a connector joins and how, as its callers name it.
struct ConnectorSettings {
    int32_t type = 0; ///< host::connectortype
    host::Object objectA, objectB; ///< the two bodies; their body tags are not touched
    ConnectorLimits limits;
    host::Object bone;  ///< names the connector, and its global position places it
    host::Object child; ///< the point the bone aims at (createConnector); the bone when empty
    host::Vector pole;  ///< global point that fixes the connector's roll
    /// Local rotation (heading, pitch, bank), 64-bit radians, relative to the group.
    host::Vector rotation;
};

/// A connector of `s.type` between objectA and objectB for `s.bone`, aimed at `s.child`, its
/// roll fixed by the pole point. It sits 1 % of the bone's length beyond the joint (a slider
/// between A and B at their midpoint, with linear limits). Inserted as last child of `group` (a
/// null at the generator's origin), listed in the context's created-objects and extra-objects
/// lists and recorded for undo. Empty when it could not be made.
host::Object createConnector(CommandContext& ctx, const host::Object& generator, const ConnectorSettings& s,
                             const host::Object& group);

/// Where createConnector would place a connector now, in generator space (its matrix under a
/// group null at the generator's origin), without making one: for updates that move a built
/// connector with what it joins.
host::Matrix connectorPlacement(const host::Object& generator, int32_t type, const host::Object& objectA,
                                const host::Object& objectB, const host::Object& bone, const host::Object& child,
                                const host::Vector& pole);

/// The skeleton builder's connector: as createConnector, but the bone's neighbours (`s.child`
/// is not used) come from the bone-slot chain of the context's slot table, the hand bones sit
/// 4 % of the forearm toward it, and it is listed in the created-objects list only. False when
/// it could not be made.
bool createSkeletonConnector(CommandContext& ctx, const host::Object& generator, const host::Object& group,
                             const ConnectorSettings& s);

} // namespace flumpet
