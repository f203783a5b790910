/*
 * Maps host parameter ids to snake-case names for glTF extras, using one constant table of
 * connector, spring and body-tag ids. Both lookups share a linear search of that table, so an id's
 * name and its length flag always come from the same entry.
 */
#include "gltf_parameter_names.h"

#include "host/ids.h"

#include <algorithm>
#include <iterator>

namespace flumpet::app {

namespace {

struct NamedParameter {
    int32_t id;
    const char* name;
    // Set for the four entries whose values are lengths or positions in scene units, which
    // isLengthParameter reports.
    bool length = false;
};

// Entries are matched by id alone. If an id appeared twice, the first entry would win for both
// name and length flag.
constexpr NamedParameter Names[] = {
    // Dynamics body tag.
    {host::bodytag::Dynamic, "dynamic"},
    {host::bodytag::SetInitialState, "set_initial_state"},
    {host::bodytag::CollisionNoise, "collision_noise"},
    {host::bodytag::ShapeKind, "shape"},
    {host::bodytag::Follow, "follow"},
    {host::bodytag::Density, "density"},
    {host::bodytag::RotationMass, "rotation_mass"},
    {host::bodytag::FollowPosition, "follow_position"},
    {host::bodytag::FollowRotation, "follow_rotation"},
    {host::bodytag::Friction, "friction"},
    {host::bodytag::Elasticity, "elasticity"},
    // Connectors and springs alike.
    {host::forceparam::Type, "type"},
    {host::forceparam::ObjectA, "object_a"},
    {host::forceparam::ObjectB, "object_b"},
    {host::forceparam::Visible, "visible"},
    {host::forceparam::DisplaySize, "display_size", true},
    {host::forceparam::AxisA, "axis_a"},
    {host::forceparam::AxisB, "axis_b"},
    // Connectors.
    {host::connectorparam::AngularLimit, "angular_limit"},
    {host::connectorparam::AngleStart, "angle_start"},
    {host::connectorparam::AngleEnd, "angle_end"},
    {host::connectorparam::PrimaryAngle, "primary_angle"},
    {host::connectorparam::PrimaryAngleFlag, "primary_angle_flag"},
    {host::connectorparam::FixedAngle, "fixed_angle"},
    {host::connectorparam::LinearMode, "linear_mode"},
    {host::connectorparam::LinearMinOn, "linear_min_on"},
    {host::connectorparam::LinearMin, "linear_min", true},
    {host::connectorparam::LinearMaxOn, "linear_max_on"},
    {host::connectorparam::LinearMax, "linear_max", true},
    // Springs.
    {host::springparam::AnchorMode, "anchor_mode"},
    {host::springparam::AnchorA, "anchor_a", true},
    {host::springparam::AnchorBMode, "anchor_b_mode"},
    {host::springparam::RestMode, "rest_mode"},
    {host::springparam::TwistAngle, "twist_angle"},
};

// A linear scan of the 34 entries, returning nullptr for an id not listed.
const NamedParameter* find(int32_t id) {
    const auto it = std::find_if(std::begin(Names), std::end(Names), [id](const NamedParameter& p) { return p.id == id; });
    return it == std::end(Names) ? nullptr : it;
}

} // namespace

std::string parameterName(int32_t id) {
    const NamedParameter* p = find(id);
    // An unlisted id falls back to its decimal text, so a parameter with id 1234 is written under
    // the key "1234".
    return p ? p->name : std::to_string(id);
}

bool isLengthParameter(int32_t id) {
    const NamedParameter* p = find(id);
    // An unlisted id counts as not a length, so its value is written unscaled.
    return p && p->length;
}

} // namespace flumpet::app
