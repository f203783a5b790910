/*
 * Keeps the follow, density and rotation-mass values of dynamics body tags in line with the
 * generator's parameters. Three groups of bodies get values: slot joints take the ordinary follow
 * values, bodies in the extra list take the extra values, and joints in the override list take the
 * selected-bones values. When all three apply, override members win. Parameter changes, list edits
 * and the override rebuild read the generator and the command context's lists, write each tag
 * through setBodyValue, then queue a refresh. On some document events, reactToDocumentEvent sends
 * a post-set message back to the generator for each real parameter.
 */
#include "follow_strengths.h"

#include "command_context.h"
#include "host/ids.h"
#include "host/messages.h"
#include "main.h"
#include "parameters.h"

#include <cmath>
#include <string>

namespace flumpet {

// The multiply is done in float, so the result carries single-precision rounding; a fraction of
// 0.5 gives exactly 50.
double toPercent(double fraction) { return static_cast<double>(static_cast<float>(fraction) * 100.0f); }

// Density and rotation mass pass through float so they carry the same single-precision rounding as
// the follow percentages.
double toSingle(double value) { return static_cast<double>(static_cast<float>(value)); }

// Returns an empty tag for a dead node or a node that is not an object; otherwise it returns the
// object's dynamics body tag. Callers test alive() on the result.
host::Tag bodyTagOf(const host::Node& node) {
    const host::Object object(node.host(), node.id());
    if (!node.alive() || !node.isInstanceOf(host::type::AnyObject)) return {};
    return object.tag(host::tagtype::DynamicsBody);
}

void setBodyValue(const host::Tag& tag, int32_t param, double value) {
    // A NaN or a value beyond single precision would reach the simulation as garbage.
    if (std::isfinite(value)) tag.setParameter(host::DescID(param), value);
}

// This takes fractions and writes percentages, so a rotation fraction of 1.0, the initial
// selected-bones value, becomes 100.
void setFollow(const host::Tag& tag, double positionFraction, double rotationFraction) {
    setBodyValue(tag, host::bodytag::FollowPosition, toPercent(positionFraction));
    setBodyValue(tag, host::bodytag::FollowRotation, toPercent(rotationFraction));
}

namespace {

double readFloat(const host::Object& generator, int32_t id) { return generator.data().getFloat(id); }

host::Document activeDoc(const host::Object& generator) { return host::activeDocument(*generator.host()); }

void refresh(const host::Object& generator) { generator.host()->eventAdd(host::refresh::None); }

/// Calls fn(tag) for every body tag listed in a list.
template <typename Fn> void forEachListedBodyTag(const ListRef& list, const host::Document& doc, Fn&& fn) {
    // Only list members that are themselves body tags count; any other member is skipped.
    for (int32_t i = 0; i < list.count(); ++i) {
        const host::Node node = list.at(i, doc);
        if (node.alive() && node.type() == host::tagtype::DynamicsBody) fn(host::Tag(node.host(), node.id()));
    }
}

/// Calls fn(object, bodyTag) for every listed object that has a body tag.
template <typename Fn> void forEachListedWithBody(const ListRef& list, const host::Document& doc, Fn&& fn) {
    // Here the list members are objects whose body tag is looked up, unlike forEachListedBodyTag,
    // which expects the tags themselves.
    for (int32_t i = 0; i < list.count(); ++i) {
        const host::Node node = list.at(i, doc);
        const host::Tag tag = bodyTagOf(node);
        if (tag.alive()) fn(node, tag);
    }
}

/// Calls fn(bone, bodyTag) for every filled slot holding a joint with a body tag, in walk order.
template <typename Fn>
void forEachSlotJointWithBody(const BoneSlotTable& slots, const host::Object& generator, Fn&& fn) {
    // Empty slots, bones that are not joints and joints without a body are skipped without notice.
    for (int slot : slotWalkOrder()) {
        const host::Object bone = slots.bone(generator.host(), slot);
        if (!bone.alive() || bone.type() != host::type::Joint) continue;
        const host::Tag tag = bodyTagOf(bone);
        if (tag.alive()) fn(bone, tag);
    }
}

/// Old override members go back to the values of their kind: extra-list bodies to the extra
/// values, slot bones to the ordinary ones.
void resetToOrdinary(const host::Tag& tag, const CommandContext& ctx, double pos, double rot, double extraPos,
                     double extraRot) {
    // A body whose tag is in the extra list takes the extra values, even when it was an override
    // member.
    if (ctx.extra.contains(tag))
        setFollow(tag, extraPos, extraRot);
    else
        setFollow(tag, pos, rot);
}

// With no extra list this returns false and writes nothing; otherwise each listed body tag gets
// the one changed value.
bool pushExtraValue(const CommandContext& ctx, const host::Object& generator, int32_t paramId) {
    if (!ctx.extra.present()) return false;
    const host::Document doc = activeDoc(generator);
    const double value = readFloat(generator, paramId);
    forEachListedBodyTag(ctx.extra, doc, [&](const host::Tag& tag) {
        switch (paramId) {
        // Density and rotation mass reach every listed body, override members included; only the
        // follow values below skip those members.
        case ADDITIONAL_SETTINGS_CONTROL_FOLLOW_DENSITY:
            setBodyValue(tag, host::bodytag::Density, toSingle(value));
            break;
        case ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION_MASS:
            setBodyValue(tag, host::bodytag::RotationMass, toSingle(value));
            break;
        default: {
            // Bodies whose objects are override members keep the override values.
            if (ctx.overrides.contains(tag.object())) break;
            // Any id that reaches this point counts as a follow value: the position id maps to
            // position, and every other id maps to rotation.
            const int32_t target = paramId == ADDITIONAL_SETTINGS_CONTROL_FOLLOW_POSITION
                                       ? host::bodytag::FollowPosition
                                       : host::bodytag::FollowRotation;
            setBodyValue(tag, target, toPercent(value));
        }
        }
    });
    refresh(generator);
    return true;
}

void pushSlotValue(const CommandContext& ctx, const host::Object& generator, int32_t paramId) {
    // Nothing is written until the skeleton has created objects; a missing or empty list returns
    // without a refresh.
    if (!ctx.created.present() || ctx.created.empty()) return;
    const bool position = paramId == SETTINGS_CONTROL_FOLLOW_POSITION;
    const double ordinary = readFloat(generator, paramId);
    const double override =
        readFloat(generator, position ? SETTINGS_SELECTED_BONES_FOLLOW_POSITION : SETTINGS_SELECTED_BONES_FOLLOW_ROTATION);
    const int32_t target = position ? host::bodytag::FollowPosition : host::bodytag::FollowRotation;
    forEachSlotJointWithBody(ctx.slots, generator, [&](const host::Object& bone, const host::Tag& tag) {
        // Both values are written in one pass so that override members keep theirs. Example: with
        // ordinary position 0.2 and override 0.7, a member gets 70 and every other slot joint gets
        // 20.
        const bool member = ctx.overrides.present() && ctx.overrides.contains(bone);
        setBodyValue(tag, target, toPercent(member ? override : ordinary));
    });
    refresh(generator);
}

bool pushOverrideValue(const CommandContext& ctx, const host::Object& generator, int32_t paramId) {
    // False comes only from a missing created-objects list. An empty one, or no override list,
    // answers true with nothing written.
    if (!ctx.created.present()) return false;
    if (ctx.created.empty() || !ctx.overrides.present()) return true;
    const double value = readFloat(generator, paramId);
    const int32_t target = paramId == SETTINGS_SELECTED_BONES_FOLLOW_POSITION ? host::bodytag::FollowPosition
                                                                              : host::bodytag::FollowRotation;
    forEachListedWithBody(ctx.overrides, activeDoc(generator), [&](const host::Node&, const host::Tag& tag) {
        setBodyValue(tag, target, toPercent(value));
    });
    refresh(generator);
    return true;
}

} // namespace

// Sends a changed parameter to the writer for its group; ids outside the three groups answer true
// and have no effect.
bool reactToFollowParameter(CommandContext& ctx, const host::Object& generator, int32_t paramId) {
    switch (paramId) {
    case ADDITIONAL_SETTINGS_CONTROL_FOLLOW_DENSITY:
    case ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION_MASS:
    case ADDITIONAL_SETTINGS_CONTROL_FOLLOW_POSITION:
    case ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION: return pushExtraValue(ctx, generator, paramId);
    case SETTINGS_CONTROL_FOLLOW_POSITION:
    // pushSlotValue returns nothing, so these two ids always answer true.
    case SETTINGS_CONTROL_FOLLOW_ROTATION: pushSlotValue(ctx, generator, paramId); return true;
    case SETTINGS_SELECTED_BONES_FOLLOW_POSITION:
    case SETTINGS_SELECTED_BONES_FOLLOW_ROTATION: return pushOverrideValue(ctx, generator, paramId);
    default: return true;
    }
}

// The old override members are put back to their ordinary or extra values before the selection
// replaces them, so a joint leaving the set keeps no override value. The extra list is made first
// if the generator holds none.
void addSelectedToOverrides(CommandContext& ctx, const host::Object& generator) {
    const double pos = readFloat(generator, SETTINGS_CONTROL_FOLLOW_POSITION);
    const double rot = readFloat(generator, SETTINGS_CONTROL_FOLLOW_ROTATION);
    const double extraPos = readFloat(generator, ADDITIONAL_SETTINGS_CONTROL_FOLLOW_POSITION);
    const double extraRot = readFloat(generator, ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION);
    // ctx.overrides is not reloaded here; it still holds the members from before this call, and
    // those are the ones reset below.
    ctx.created = ListRef::of(generator, SETTINGS_CREATED_OBJECTS);
    ctx.extra = ListRef::ensure(generator, ADDITIONAL_InEx_CREATED_OBJECTS);
    if (ctx.created.present() && !ctx.created.empty() && ctx.overrides.present()) {
        forEachListedWithBody(ctx.overrides, activeDoc(generator), [&](const host::Node&, const host::Tag& tag) {
            resetToOrdinary(tag, ctx, pos, rot, extraPos, extraRot);
        });
    }
    refresh(generator);
    // This must follow the reset, because applyFollowValues replaces the override list and the old
    // members can no longer be reached afterwards.
    applyFollowValues(ctx, generator);
}

void applyFollowValues(CommandContext& ctx, const host::Object& generator) {
    const double pos = readFloat(generator, SETTINGS_SELECTED_BONES_FOLLOW_POSITION);
    const double rot = readFloat(generator, SETTINGS_SELECTED_BONES_FOLLOW_ROTATION);
    // The stored list is replaced by an empty one and rebuilt from the selection. Only selected
    // joints (children included) that carry a body tag join it, and each gets the selected-bones
    // values as it joins.
    ctx.overrides = ListRef::replaceWithEmpty(generator, SETTINGS_SELECTED_BONES_SELECTED_BONES);
    for (const host::Object& o : activeDoc(generator).activeObjects(host::selection::Children)) {
        if (o.type() != host::type::Joint) continue;
        const host::Tag tag = bodyTagOf(o);
        if (!tag.alive()) continue;
        ctx.overrides.insert(o);
        setFollow(tag, pos, rot);
    }
    refresh(generator);
}

// The lists are reloaded first so the new element is among the override members written below.
bool reactToListElementAdded(CommandContext& ctx, const host::Object& generator, int32_t listParam, host::NodeId element) {
    ctx.refreshLists(generator);
    const double pos = readFloat(generator, SETTINGS_SELECTED_BONES_FOLLOW_POSITION);
    const double rot = readFloat(generator, SETTINGS_SELECTED_BONES_FOLLOW_ROTATION);
    // For any other list, no single element is written; only the override members are rewritten
    // below.
    if (listParam == SETTINGS_SELECTED_BONES_SELECTED_BONES) {
        const host::Tag tag = bodyTagOf(activeDoc(generator).resolve(element));
        if (tag.alive()) setFollow(tag, pos, rot);
    }
    // Every override member is written again with the current selected-bones values, whichever
    // list grew.
    if (ctx.created.present() && !ctx.created.empty() && ctx.overrides.present())
        forEachListedWithBody(ctx.overrides, activeDoc(generator),
                              [&](const host::Node&, const host::Tag& tag) { setFollow(tag, pos, rot); });
    refresh(generator);
    return true;
}

bool reactToListElementRemoved(CommandContext& ctx, const host::Object& generator, int32_t listParam, int32_t index) {
    // Only removals from the override list change any values.
    if (listParam != SETTINGS_SELECTED_BONES_SELECTED_BONES) return true;
    ctx.refreshLists(generator);
    if (!ctx.created.present() || ctx.created.empty() || !ctx.overrides.present() || ctx.overrides.empty())
        return true;
    // The leaving joint is found by its index in the override list as reloaded just above.
    const host::Node leaving = ctx.overrides.at(index, activeDoc(generator));
    const host::Tag tag = bodyTagOf(leaving);
    if (!tag.alive()) return true;
    // The leaving joint goes back to the ordinary values, or to the extra values when its body is
    // in the extra list.
    resetToOrdinary(tag, ctx, readFloat(generator, SETTINGS_CONTROL_FOLLOW_POSITION),
                    readFloat(generator, SETTINGS_CONTROL_FOLLOW_ROTATION),
                    readFloat(generator, ADDITIONAL_SETTINGS_CONTROL_FOLLOW_POSITION),
                    readFloat(generator, ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION));
    return true;
}

// Rewrites every body from scratch in rule order, reloading the slots as well as the lists.
// Without created objects, only the refresh happens.
void reapplyAllFollowValues(CommandContext& ctx, const host::Object& generator) {
    ctx.refreshLists(generator);
    if (ctx.created.present() && !ctx.created.empty()) {
        const host::Container d = generator.data();
        const double pos = d.getFloat(SETTINGS_CONTROL_FOLLOW_POSITION);
        const double rot = d.getFloat(SETTINGS_CONTROL_FOLLOW_ROTATION);
        const double overridePos = d.getFloat(SETTINGS_SELECTED_BONES_FOLLOW_POSITION);
        const double overrideRot = d.getFloat(SETTINGS_SELECTED_BONES_FOLLOW_ROTATION);
        const double extraPos = d.getFloat(ADDITIONAL_SETTINGS_CONTROL_FOLLOW_POSITION);
        const double extraRot = d.getFloat(ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION);
        // The slot table is reloaded from the generator rather than reused from the context.
        ctx.slots = loadBoneSlots(generator);
        const host::Document doc = activeDoc(generator);
        // Later rules win: slot bones, then extra bodies, then override members.
        forEachSlotJointWithBody(ctx.slots, generator, [&](const host::Object&, const host::Tag& tag) { setFollow(tag, pos, rot); });
        forEachListedBodyTag(ctx.extra, doc, [&](const host::Tag& tag) { setFollow(tag, extraPos, extraRot); });
        forEachListedWithBody(ctx.overrides, doc,
                              [&](const host::Node&, const host::Tag& tag) { setFollow(tag, overridePos, overrideRot); });
    }
    refresh(generator);
}

// Two event kinds resend values and one stamps the version; every other kind is ignored. The
// answer is always true.
bool reactToDocumentEvent(const host::Object& generator, int32_t kind) {
    if (kind == host::docevent::ResendValuesA || kind == host::docevent::ResendValuesB) {
        // Every id here is a Real parameter: the rope radius, the three pairs of follow values,
        // and the extra density and rotation mass.
        static constexpr int32_t resent[] = {ROPE_RADIUS,
                                             SETTINGS_CONTROL_FOLLOW_POSITION,
                                             SETTINGS_CONTROL_FOLLOW_ROTATION,
                                             SETTINGS_SELECTED_BONES_FOLLOW_POSITION,
                                             SETTINGS_SELECTED_BONES_FOLLOW_ROTATION,
                                             ADDITIONAL_SETTINGS_CONTROL_FOLLOW_POSITION,
                                             ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION,
                                             ADDITIONAL_SETTINGS_CONTROL_FOLLOW_DENSITY,
                                             ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION_MASS};
        for (int32_t id : resent) {
            // Unlike entryId, which passes 0, this puts the generator's type in the third level
            // field.
            const host::DescID descid(host::DescLevel{id, host::datatype::Real, generator.type()});
            host::DescriptionPostSetValue record{&descid};
            // Each message goes to the generator itself, as though the value had just been set, so
            // its post-set handling runs once per id.
            generator.message(host::msg::DescriptionPostSetParameter, &record);
        }
    } else if (kind == host::docevent::StampVersion) {
        // This is the same version text that initialise writes.
        generator.setParameter(host::DescID(VERSION_TEXT), std::to_string(ModuleVersion));
    }
    return true;
}

} // namespace flumpet
