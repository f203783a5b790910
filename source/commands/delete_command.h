// The delete buttons: take away what the rig builders made and a list names.
#pragma once

#include "list_ref.h"

namespace flumpet {

/// Deletes the rig objects and tags the list names (one undo group on the active document),
/// then shows "Flumpet: Deleted!". Listed entries of other types (the character's own joints,
/// for instance) stay; the list keeps its entries. Nothing happens without a list.
void deleteListed(const host::Object& generator, const ListRef& list);

} // namespace flumpet
