#include "commands/connect_selected.h"

#include "commands/collider_choice.h"
#include "commands/module_context.h"
#include "follow_strengths.h"
#include "host/ids.h"
#include "joints/connectors.h"
#include "joints/joint_frames.h"
#include "joints/rig_bodies.h"
#include "joints/rig_groups.h"
#include "joints/skeleton_pairs.h"
#include "joints/springs.h"
#include "parameters.h"
#include "random.h"

#include <optional>
#include <vector>

namespace flumpet {

namespace {

/// What a connector mode builds between a member and the target.
struct ConnectorSetup {
    int32_t type;
    ConnectorLimits limits;
    bool hingePole; ///< roll from the hinge pole around the member, else from its own pole point
};

ConnectorSetup connectorOfMode(int32_t mode) {
    const ConnectorLimits swing{singleRadians(20), singleRadians(60), singleRadians(120), 0};
    switch (mode) {
    case 1:
    case 6:
        return {host::connectortype::Ragdoll, swing, false};
    case 2:
        return {host::connectortype::Planar, swing, false};
    case 3:
        return {host::connectortype::Slider, swing, false};
    default:
        return {host::connectortype::Hinge, {singleRadians(80), 0.0F, singleRadians(155), 1}, true};
    }
}

/// The selected objects in selection order: joints only, unless in rope mode.
std::vector<host::Object> selectedObjects(const host::Document& doc, int32_t mode) {
    std::vector<host::Object> out;
    for (const host::Object& o :
         doc.activeObjects(host::selection::Children | host::selection::SelectionOrder))
        if (mode == RopeMode || o.type() == host::type::Joint) out.push_back(o);
    return out;
}

} // namespace

host::Object nextBoneOf(const host::Object& object) {
    const host::Object child = object.firstChild();
    if (!child.alive()) return object;
    if (child.type() == host::type::Joint) return child;
    const host::Object sibling = child.next();
    return sibling.alive() ? sibling : object;
}

bool connectSelected(const host::Object& generator) {
    if (!generator.host()) return false;
    host::Host& host = *generator.host();
    const host::Document active = host::activeDocument(host);
    const int32_t mode = generator.data().getInt(CONNECTOR_MODE, 0);
    const host::Document doc = generator.document();
    // The lists come first, whatever is selected; opened before them, the group makes them
    // undoable, and it leaves no step when there was nothing to make.
    doc.startUndo();
    ListRef::ensureRecorded(generator, ADDITIONAL_InEx_CREATED_OBJECTS);
    ListRef::ensureRecorded(generator, SETTINGS_CREATED_OBJECTS);
    CommandContext& ctx = commandContext();
    ctx.refreshLists(generator);
    const std::vector<host::Object> selected = selectedObjects(active, mode);
    if (selected.size() < 2) {
        doc.endUndo();
        return true;
    }
    // Colliders read the weight tags; collected afresh so that none of another document is used.
    ctx.weightTags = collectWeightTags(active.firstObject());

    const host::Object target = selected.back();
    const host::Object group = makeGroupNull(ctx, generator, "_AdvCon_to_" + target.name(), true);
    // The spring and rope modes join bodies without colliders.
    std::optional<ColliderChoice> colliders;
    if (mode != 4 && mode != 5 && mode != RopeMode) colliders = colliderChoiceFor(generator, CMD_CONNECT_SELECTED);
    // Objects that are bodies already keep their tag; the ones made here get exactly one.
    const auto giveBodyIfNone = [&](const host::Object& object) {
        if (!bodyTagOf(object).alive()) giveChainBody(ctx, generator, object, colliders);
    };
    for (size_t i = 0; i + 1 < selected.size(); ++i) {
        const host::Object& member = selected[i];
        const host::Object next = nextBoneOf(member);
        if (mode == 4) {
            markAsSpringGroup(group, generator, active, randomInRange(0.1F, 0.9F));
            createBendTwistSpring(ctx, generator, {host::springkind::Bend, target, member, member, next}, group);
        } else if (mode == 5) {
            createBendTwistSpring(ctx, generator, {host::springkind::Twist, target, member, member, next}, member);
            deleteGroup(group);
        } else {
            const ConnectorSetup setup = connectorOfMode(mode);
            ConnectorSettings connector;
            connector.type = setup.type;
            connector.objectA = target;
            connector.objectB = connector.bone = member;
            connector.child = next;
            connector.limits = setup.limits;
            connector.pole = setup.hingePole ? hingePolePoint(member, target, next) : polePoint(ctx.slots, generator, member, next);
            createConnector(ctx, generator, connector, group);
        }
        giveBodyIfNone(member);
    }
    giveBodyIfNone(target);
    doc.endUndo();
    return true;
}

} // namespace flumpet
