/*
 * Rigs the joint chains a user selected, inside one undo group and under one new connector group.
 * Each inner joint of a chain is joined to its scene parent by whatever the generator's connector
 * mode chooses, and each joint except the last gets a body unless springs are chosen. joinInner
 * maps the mode to a connector type with its limits and pole point, or to bend or twist springs.
 */
#include "joints/chain_builder.h"

#include "host/ids.h"
#include "joints/connectors.h"
#include "joints/joint_frames.h"
#include "joints/rig_bodies.h"
#include "joints/rig_groups.h"
#include "joints/skeleton_chain.h"
#include "joints/skeleton_pairs.h"
#include "joints/springs.h"
#include "parameters.h"
#include "random.h"

namespace flumpet {

namespace {

/// Joins an inner chain joint to its parent in the scene with what the connector mode asks for.
void joinInner(CommandContext& ctx, const host::Object& generator, const host::Object& group, int32_t mode,
               const host::Object& element, const host::Object& next) {
    // The joint's scene parent is body A and the joint itself is body B; the connector is named
    // after the joint and aimed at next.
    const host::Object parent = element.parent();
    ConnectorSettings connector;
    connector.objectA = parent;
    connector.objectB = connector.bone = element;
    connector.child = next;
    switch (mode) {
    case 0:
        connector.type = host::connectortype::Hinge;
        // Hinge limits are singleRadians of 80, -20 and 100, in ConnectorLimits order (primary
        // angle, limit start, limit end), with flag 1; the roll point comes from hingePolePoint
        // with this joint as the middle one.
        connector.limits = {singleRadians(80), singleRadians(-20), singleRadians(100), 1};
        connector.pole = hingePolePoint(element, parent, next);
        createConnector(ctx, generator, connector, group);
        return;
    case 1:
    case 2:
    case 3: {
        // Modes 1 to 3 share the limits 20, 60 and 120 and flag 0, and differ only in type;
        // because next is passed as the child, polePoint uses the slot table only when next is not
        // alive.
        connector.type = mode == 1   ? host::connectortype::Ragdoll
                         : mode == 2 ? host::connectortype::Planar
                                     : host::connectortype::Slider;
        connector.limits = {singleRadians(20), singleRadians(60), singleRadians(120), 0};
        connector.pole = polePoint(ctx.slots, generator, element, next);
        createConnector(ctx, generator, connector, group);
        return;
    }
    case 4:
        // Spring mode marks the group with a random hue and puts one bend spring in it for each
        // inner joint.
        markAsSpringGroup(group, generator, host::activeDocument(*generator.host()), randomHue());
        createBendTwistSpring(ctx, generator, {host::springkind::Bend, parent, element, element, next}, group);
        return;
    case 5:
        createBendTwistSpring(ctx, generator, {host::springkind::Twist, parent, element, element, next}, element);
        // The twist springs live under their joints; the group is not wanted.
        deleteGroup(group);
        return;
    // Any other mode adds nothing for the joint, though buildChainConnectors still gives it a
    // body.
    default:
        return;
    }
}

} // namespace

void buildChainConnectors(CommandContext& ctx, std::vector<JointChain> chains, const host::Object& generator,
                          const ColliderChoice& colliders) {
    const host::Document doc = generator.document();
    // Without a live generator and document, nothing is built and no undo group is opened.
    if (!generator.alive() || !doc.alive()) return;
    doc.startUndo();
    const host::Object group = makeGroupNull(ctx, generator, "_AdvConnectors", true);
    for (const JointChain& chain : chains) {
        const size_t n = chain.size();
        for (size_t k = 0; k < n; ++k) {
            const host::Object& element = chain[k];
            // The last joint has no successor, so it stands in for itself.
            const host::Object& next = k + 1 < n ? chain[k + 1] : element;
            setSuccessorOverride(next);
            // The mode is read again for each joint, from the generator's data, with 0 (hinge) as
            // the default.
            const int32_t mode = generator.data().getInt(CONNECTOR_MODE, 0);
            // The first and last joints are skipped, so a chain of fewer than three joints gets no
            // connector or spring.
            if (k > 0 && k + 1 < n) joinInner(ctx, generator, group, mode, element, next);
            // Every joint but the last gets a body, the first one included; spring modes 4 and 5
            // give no bodies.
            if (k + 1 < n && mode != 4 && mode != 5) giveChainBody(ctx, generator, element, colliders);
        }
    }
    // Closed here, so that one undo takes back the whole build.
    doc.endUndo();
}

} // namespace flumpet
