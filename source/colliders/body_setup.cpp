/*
 * Configures new dynamics body tags. Both set-ups first write the same common values, then follow
 * strengths picked per object from the override list or the given defaults, and then insert the
 * tag on its object. Bone bodies use fixed settings and record their undo here. Chain bodies read
 * density and rotational mass from the generator, go into both context lists, and leave undo to
 * the caller. A failed insertion frees the tag and lists nothing.
 */
#include "colliders/body_setup.h"

#include "parameters.h"

namespace flumpet {

using host::DescID;

namespace {

/// Values written by both set-ups; their meaning is the dynamics host's.
constexpr int32_t DynamicValue = 2;
constexpr int32_t ShapeValue = 11;

/// One of the generator's numbers, read alone: its whole container also holds the lists of
/// everything the rig has built, which grow with every body.
float single(const host::Object& generator, int32_t id) {
    host::Value value;
    // Reads a single parameter by id and yields 0 when the read fails.
    return static_cast<float>(generator.getParameter(DescID(id), value) ? host::numberValue(value, 0.0)
                                                                        : 0.0);
}

double percent(float fraction) {
    // Multiplies in single precision, then widens: 0.75 becomes 75.0.
    return static_cast<double>(fraction * 100.0F);
}

// Both body kinds get these same nine values. Density and rotational mass arrive already widened
// to double.
void setCommon(const host::Tag& tag, double density, double rotationMass, const BodyContact& contact) {
    namespace b = host::bodytag;
    tag.setParameter(DescID(b::Dynamic), DynamicValue);
    tag.setParameter(DescID(b::SetInitialState), int32_t{0});
    tag.setParameter(DescID(b::CollisionNoise), int32_t{0});
    tag.setParameter(DescID(b::ShapeKind), ShapeValue);
    tag.setParameter(DescID(b::Follow), int32_t{1});
    tag.setParameter(DescID(b::Density), density);
    tag.setParameter(DescID(b::RotationMass), rotationMass);
    tag.setParameter(DescID(b::Friction), static_cast<double>(contact.friction));
    tag.setParameter(DescID(b::Elasticity), static_cast<double>(contact.elasticity));
}

/// Follow strengths: the override ones for a listed object, the given defaults otherwise.
void writeFollowStrengths(const host::Tag& tag, const host::Object& generator, const ListRef& overrides,
                          const host::Object& object, int32_t positionParam, int32_t rotationParam) {
    // The override check decides both strengths together. A listed object takes both
    // selected-bones values, e.g. a selected-bones follow position of 0.5 is written as 50, and
    // its own defaults are ignored.
    const bool overridden = overrides.contains(object);
    const float position =
        single(generator, overridden ? SETTINGS_SELECTED_BONES_FOLLOW_POSITION : positionParam);
    const float rotation =
        single(generator, overridden ? SETTINGS_SELECTED_BONES_FOLLOW_ROTATION : rotationParam);
    tag.setParameter(DescID(host::bodytag::FollowPosition), percent(position));
    tag.setParameter(DescID(host::bodytag::FollowRotation), percent(rotation));
}

} // namespace

void setupBoneBody(CommandContext& ctx, const host::Object& generator, const host::Tag& tag,
                   const BodySettings& settings, const host::Object& bone) {
    setCommon(tag, static_cast<double>(settings.density), static_cast<double>(settings.rotationMass),
              settings.contact);
    writeFollowStrengths(tag, generator, ctx.overrides, bone, SETTINGS_CONTROL_FOLLOW_POSITION,
                         SETTINGS_CONTROL_FOLLOW_ROTATION);
    // On a failed insert the tag is freed and nothing is listed or recorded, so the caller's tag
    // handle must not be used afterwards.
    if (!bone.insertTag(tag)) {
        tag.free();
        return;
    }
    ctx.created.insert(tag);
    // Undo is recorded as a new object only after the tag sits on the bone.
    bone.document().addUndo(host::undo::NewObject, tag);
}

void setupChainBody(CommandContext& ctx, const host::Object& generator, const host::Tag& tag,
                    const BodyContact& contact, const host::Object& member) {
    // Density and rotational mass are read from the generator on every call, as floats widened to
    // double.
    setCommon(tag, static_cast<double>(single(generator, ADDITIONAL_SETTINGS_CONTROL_FOLLOW_DENSITY)),
              static_cast<double>(single(generator, ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION_MASS)),
              contact);
    writeFollowStrengths(tag, generator, ctx.overrides, member, ADDITIONAL_SETTINGS_CONTROL_FOLLOW_POSITION,
                         ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION);
    if (!member.insertTag(tag)) {
        tag.free();
        return;
    }
    ctx.created.insert(tag);
    // Also listed in the extra list. No undo is recorded here.
    ctx.extra.insert(tag);
}

} // namespace flumpet
