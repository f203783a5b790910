/*
 * Builds the full-skeleton joints. For each entry from skeletonPairs, both bones are resolved from
 * the context's bone-slot table and the settings go to the connector or spring creator, all under
 * one new group null below the generator. Both builders finish by writing fixed dynamics settings
 * into the document's scene hook, and only the connector builder then posts a refresh event.
 */
#include "joints/skeleton_builders.h"

#include "host/ids.h"
#include "joints/connectors.h"
#include "joints/rig_groups.h"
#include "joints/skeleton_pairs.h"
#include "joints/springs.h"

namespace flumpet {

namespace {

bool inDocument(const host::Object& generator) {
    return generator.alive() && generator.document().alive();
}

} // namespace

bool applyDynamicsSettings(const host::Document& doc) {
    const host::Node hook = doc.sceneHook(host::hook::DynamicsSettings);
    if (!hook.alive()) return false;
    // Recorded with the rest of the build, so that undo gives the old settings back.
    doc.addUndo(host::undo::ChangeSmall, hook);
    const auto set = [&](int32_t id, const host::Value& value) {
        hook.setParameter(host::DescID(id), value);
    };
    set(host::dynamicsparam::Enabled, int32_t{1});
    set(host::dynamicsparam::CollisionsOn, int32_t{1});
    set(host::dynamicsparam::TimeScale, 1.0);
    set(host::dynamicsparam::Gravity, 1000.0);
    set(host::dynamicsparam::Substeps, 25.0);
    set(host::dynamicsparam::Iterations, 15.0);
    return true;
}

void buildSkeletonConnectors(CommandContext& ctx, const host::Object& generator) {
    if (!inDocument(generator)) return;
    // The group may come back empty when it could not be made; the loop still runs and passes it
    // on.
    const host::Object group = makeGroupNull(ctx, generator, "_Connectors", false);
    const BoneSlotTable& slots = ctx.slots;
    host::Host* host = generator.host();
    for (const SkeletonPair& pair : skeletonPairs()) {
        ConnectorSettings s;
        s.type = pair.type;
        s.objectA = slots.bone(host, pair.slotA);
        s.objectB = s.bone = slots.bone(host, pair.slotB);
        // Limits go out as single-precision radians; the pair's flag is passed on unconverted.
        s.limits = {singleRadians(pair.a1), singleRadians(pair.a2), singleRadians(pair.a3), pair.flag};
        s.pole = pairPole(slots, generator, pair);
        s.rotation = pairRotation(pair);
        createSkeletonConnector(ctx, generator, group, s);
    }
    // The refresh is asked for only when the hook existed and was written.
    if (applyDynamicsSettings(generator.document())) host->eventAdd(host::refresh::None);
}

void buildSkeletonSprings(CommandContext& ctx, const host::Object& generator) {
    if (!inDocument(generator)) return;
    const host::Document doc = generator.document();
    const host::Object group =
        makeGroupNull(ctx, generator, "_Springs (frame: " + std::to_string(currentFrame(doc)) + ")", false);
    const BoneSlotTable& slots = ctx.slots;
    host::Host* host = generator.host();
    for (const SkeletonPair& pair : skeletonPairs()) {
        PoseSpringSettings s;
        s.type = pair.type;
        s.objectA = slots.bone(host, pair.slotA);
        s.objectB = s.bone = slots.bone(host, pair.slotB);
        s.rotation = pairRotation(pair);
        createSpring(ctx, generator, group, s);
    }
    // The result is ignored here, and no refresh event is posted.
    applyDynamicsSettings(doc);
}

} // namespace flumpet
