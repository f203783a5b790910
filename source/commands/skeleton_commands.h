// The commands that rig the whole character from its 22 bone slots: the steps they share, and
// the springs command (the create command has its own file, create_command.h).
#pragma once

#include "host/nodes.h"

namespace flumpet {

/// What both skeleton commands do first: the slots, the weight tags, the undo group and the
/// lists. False when the command must stop; the undo group is then closed again (or never
/// opened).
bool beginSkeletonCommand(const host::Object& generator);

/// Closes the command's undo group, asks for a refresh and shows the status text.
void finishSkeletonCommand(const host::Object& generator, const char* status);

/// CMD_CREATE_SPRINGS: the pose springs of every bone pair, one undo group, "Springs Created!".
/// False, with the console line "Flumpet: Not all bones are assigned!", when a slot is empty;
/// false when the generator holds no created-objects list.
bool createSpringsCommand(const host::Object& generator);

} // namespace flumpet
