// What a command knows while it runs, handed by the command to every builder it calls: the
// generator's three lists, the bone slot table and the collected weight tags. Owning nothing:
// every reference is an id resolved on use, so a node deleted since is never touched. The
// module keeps one instance across messages (source/commands/module_context.h); builders see
// only the one they are given.
#pragma once

#include "bone_slots.h"
#include "list_ref.h"

#include <vector>

namespace flumpet {

struct CommandContext {
    ListRef created;   ///< created-objects list
    ListRef extra;     ///< extra-objects list
    ListRef overrides; ///< override list
    BoneSlotTable slots;
    /// Weight tags found by the last weight-tag walk, in the order found.
    std::vector<host::NodeId> weightTags;

    /// Re-reads the three lists from the generator (absent where it holds none).
    void refreshLists(const host::Object& generator);
};

/// Holds a context's three lists while it lives (ListRef::hold) and writes them back when it
/// ends; it must end inside the undo group the objects were listed in.
class HeldLists {
  public:
    explicit HeldLists(CommandContext& ctx);
    ~HeldLists();
    HeldLists(const HeldLists&) = delete;
    HeldLists& operator=(const HeldLists&) = delete;

  private:
    CommandContext& ctx_;
};

/// Walks from start (the object, its children depth first, then the next sibling and so on)
/// and answers the first weight tag of each object, in the order found.
std::vector<host::NodeId> collectWeightTags(const host::Object& start);

} // namespace flumpet
