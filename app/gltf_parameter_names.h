// The names the glTF export gives the host parameters it keeps in `extras` (those of connectors,
// springs and dynamics body tags), so that a reader of the file needs no table of ids.
#pragma once

#include <cstdint>
#include <string>

namespace flumpet::app {

/// The parameter's name in snake case ("density", "follow_position", "object_a"); the decimal id
/// for a parameter without one, so that no value goes unnamed.
std::string parameterName(int32_t id);

/// True for the parameters that hold a length or a position (scene units in the document).
bool isLengthParameter(int32_t id);

} // namespace flumpet::app
