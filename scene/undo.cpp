/*
 * Keeps a document's undo history as groups of records, each naming a node by id. add puts a
 * node's state, place or subtree into the group opened by start; end files the group and may drop
 * old groups to keep the estimated size under a budget. undo and redo replay a whole group through
 * the record functions below, backwards for undo, and turn back the records already applied when
 * one fails. Records hand subtrees between engine and record, or swap state with the live node, so
 * one record serves both directions.
 */
#include "scene/undo.h"

#include "host/ids.h"
#include "scene/engine.h"

#include <unordered_map>

namespace flumpet::scene {

namespace {

// A small change keeps only the container; a full change also keeps name, matrix and a clone of
// the payload.
NodeState captureState(const Node& n, bool containerOnly) {
    NodeState s;
    s.data = n.data;
    if (!containerOnly) {
        s.name = n.name;
        s.local = n.local;
        if (n.payload) s.payload = n.payload->clone();
    }
    return s;
}

// The same parent, previous sibling and tag flag mean the node needs no move.
bool samePlace(const Place& a, const Place& b) {
    return a.parent == b.parent && a.previous == b.previous && a.isTag == b.isTag;
}

std::string nodeName(NodeId id) { return "node " + std::to_string(id); }

// A node an undo or redo may touch: live, and free or in the history's own document.
Node* liveNodeOf(Engine& engine, NodeId doc, NodeId id, const char* what, std::string& error) {
    Node* n = engine.find(id);
    if (!n) {
        error = std::string(what) + " " + nodeName(id) + " is gone";
        return nullptr;
    }
    if (n->document && n->document->id != doc) {
        error = nodeName(id) + " belongs to another document";
        return nullptr;
    }
    return n;
}

// Takes a node (in a document or free) out of the registry together with its subtree.
Subtree takeOut(Engine& engine, Node* n, Place& place) {
    // The place is taken before detaching, so the record can put the subtree back where it was.
    place = engine.placeOf(n);
    engine.detach(n);
    return engine.takeSubtree(n);
}

// Puts a held subtree back at its place; on failure nothing changes and the record keeps it.
bool putBack(Engine& engine, NodeId doc, UndoRecord& r, std::string& error) {
    Node* root = r.held.root();
    if (!root) {
        error = "nothing held to restore for " + nodeName(r.node);
        return false;
    }
    if (engine.find(r.node)) {
        // Never replaced: the live node may be another document's, or changed since.
        error = nodeName(r.node) + " is live, so it cannot be restored";
        return false;
    }
    // A record with no parent restores the subtree free; otherwise the parent must be the
    // history's document itself or a node inside it.
    if (r.place.parent != host::NoNode) {
        const Node* parent = engine.find(r.place.parent);
        const Node* parentDoc = parent ? (parent->kind == NodeKind::Document ? parent : parent->document) : nullptr;
        if (!parentDoc || parentDoc->id != doc) {
            error = "cannot put " + nodeName(r.node) + " back: its place is gone";
            return false;
        }
    }
    // Restored before attaching, since attach needs the root back in the registry.
    if (!engine.restoreSubtree(r.held)) {
        error = "an id of the restored subtree of " + nodeName(r.node) + " is in use";
        return false;
    }
    if (r.place.parent != host::NoNode && !engine.attach(root, r.place)) {
        // Attaching failed after the restore, so the subtree goes back into the record, leaving
        // the engine as it was.
        r.held = engine.takeSubtree(root);
        error = "cannot put " + nodeName(r.node) + " back: its place is gone";
        return false;
    }
    return true;
}

// Swaps rather than copies, so afterwards the record holds the state just replaced, ready for the
// opposite direction. Dirty marks tell the engine what changed: data always, matrix and cache only
// for a full change.
void swapState(Engine& engine, Node& n, UndoRecord& r) {
    NodeState& s = *r.state;
    std::swap(n.data, s.data);
    engine.markDirty(&n, host::dirty::Data);
    if (r.kind == host::undo::ChangeSmall) return;
    std::swap(n.name, s.name);
    std::swap(n.local, s.local);
    std::swap(n.payload, s.payload);
    engine.markDirty(&n, host::dirty::Matrix);
    engine.markDirty(&n, host::dirty::Cache);
}

// Change records swap the node's state (and, for a full change, its place) both ways; on
// failure nothing changes.
bool swapChange(Engine& engine, NodeId doc, UndoRecord& r, std::string& error) {
    Node* n = liveNodeOf(engine, doc, r.node, "changed", error);
    if (!n) return false;
    swapState(engine, *n, r);
    if (r.kind == host::undo::ChangeSmall) return true;
    // Only objects and tags are moved back; other kinds keep their place.
    if (n->kind == NodeKind::Object || n->kind == NodeKind::Tag) {
        const Place now = engine.placeOf(n);
        if (!samePlace(now, r.place)) {
            engine.detach(n);
            // A record with no parent leaves the node detached.
            if (r.place.parent != host::NoNode && !engine.attach(n, r.place)) {
                // Attaching failed: the node goes back to where it was and its state is swapped
                // back, so nothing changes.
                if (now.parent != host::NoNode) engine.attach(n, now);
                swapState(engine, *n, r);
                error = "cannot move " + nodeName(r.node) + " back: its place is gone";
                return false;
            }
            // The record now holds where the node was, for the next direction.
            r.place = now;
        }
    }
    return true;
}

// Fills the record's place and held subtree from the live node, which leaves the engine with it.
bool takeOutRecorded(Engine& engine, NodeId doc, UndoRecord& r, const char* what, std::string& error) {
    Node* n = liveNodeOf(engine, doc, r.node, what, error);
    if (!n) return false;
    r.held = takeOut(engine, n, r.place);
    return true;
}

bool holdsNode(const Subtree& held, NodeId id) {
    for (const auto& n : held.nodes)
        if (n->id == id) return true;
    return false;
}

// Undoes a new-object record. A node recorded before its new parent is taken out with the
// parent, whose record runs first on undo; then there is nothing left to do for it.
bool undoNewObject(Engine& engine, NodeId doc, const std::vector<UndoRecord>& group, UndoRecord& r,
                   std::string& error) {
    // Cleared each time, as every undo decides anew whether an ancestor took the node.
    r.leftWithAncestor = false;
    if (!engine.find(r.node)) {
        for (const UndoRecord& other : group)
            if (&other != &r && other.kind == host::undo::NewObject && holdsNode(other.held, r.node)) {
                r.leftWithAncestor = true;
                return true;
            }
    }
    return takeOutRecorded(engine, doc, r, "new", error);
}

bool undoRecord(Engine& engine, NodeId doc, const std::vector<UndoRecord>& group, UndoRecord& r,
                std::string& error) {
    switch (r.kind) {
    case host::undo::NewObject: return undoNewObject(engine, doc, group, r, error);
    case host::undo::DeleteObject: return putBack(engine, doc, r, error);
    default: return swapChange(engine, doc, r, error);
    }
}

bool redoRecord(Engine& engine, NodeId doc, const std::vector<UndoRecord>& /*group*/, UndoRecord& r,
                std::string& error) {
    switch (r.kind) {
    case host::undo::NewObject:
        // Its ancestor's record, later in the group, puts it back with the ancestor.
        if (r.leftWithAncestor) return true;
        return putBack(engine, doc, r, error);
    case host::undo::DeleteObject: return takeOutRecorded(engine, doc, r, "deleted", error);
    default: return swapChange(engine, doc, r, error);
    }
}

// Runs one direction over a group's records (backwards for undo); when a record fails, the ones
// already done are turned back, so the group applies whole or not at all.
bool applyGroup(Engine& engine, NodeId doc, UndoGroup& group, bool undoing, std::string& error) {
    auto& records = group.records;
    const size_t n = records.size();
    // Maps a step to a record index, reversed when undoing: with 3 records, undo visits 2, 1, 0.
    auto at = [&](size_t step) -> UndoRecord& { return records[undoing ? n - 1 - step : step]; };
    size_t done = 0;
    std::string why;
    for (; done < n; ++done)
        if (!(undoing ? undoRecord : redoRecord)(engine, doc, records, at(done), why)) break;
    if (done == n) return true;
    std::string rollback;
    // Records already applied are turned back in reverse order with the opposite direction,
    // keeping the first rollback error. Undoing 3 records where the second step fails gives done =
    // 1, so only records[2] is redone.
    for (size_t k = done; k-- > 0;) {
        std::string e;
        if (!(undoing ? redoRecord : undoRecord)(engine, doc, records, at(k), e) && rollback.empty()) rollback = e;
    }
    error = std::string(undoing ? "undo" : "redo") + " failed, nothing changed: " + why;
    if (!rollback.empty()) error += " (and turning back: " + rollback + ")";
    return false;
}

} // namespace

void UndoHistory::start() {
    // Groups nest: only the outermost start clears the current group.
    if (depth_++ == 0) current_ = {};
}

bool UndoHistory::end(size_t budget) {
    // An end without a matching start changes nothing and returns false.
    if (depth_ == 0) return false;
    if (--depth_ > 0) return true;
    // An empty group is not kept and leaves redo alone; a non-empty one clears redo.
    if (!current_.records.empty()) {
        done_.push_back(std::move(current_));
        undone_.clear();
    }
    current_ = {};
    if (budget != SIZE_MAX) {
        // Oldest first; each group dropped frees what it alone held.
        size_t drop = 0;
        // drop + 1 < size keeps at least the newest group, even when it alone exceeds the budget.
        // Each dropped group is emptied at once, so the next bytes() no longer counts what it
        // held.
        while (drop + 1 < done_.size() && bytes() > budget) {
            done_[drop] = {};
            ++drop;
        }
        done_.erase(done_.begin(), done_.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    return true;
}

namespace {

// A rough size of a container: its map nodes and values.
size_t containerBytes(const Container& c) { return c.values().size() * 96; }

} // namespace

// An estimate. Records, held nodes and payload clones count by their own size, while array storage
// counts once per storage and only when the history holds every reference to it: an array held by
// one live payload and one clone in the history has holders 2 and inHistory 1, so it is not
// counted.
size_t UndoHistory::bytes() const {
    struct Use {
        size_t bytes = 0;
        long holders = 0;
        long inHistory = 0;
    };
    std::unordered_map<const void*, Use> arrays;
    size_t total = 0;
    const auto payload = [&](const Payload* p) {
        if (!p) return;
        total += p->ownBytes();
        p->visitArrays([&](const ArrayUse& a) {
            Use& u = arrays[a.storage];
            u.bytes = a.bytes;
            u.holders = a.holders;
            ++u.inHistory;
        });
    };
    const auto group = [&](const UndoGroup& g) {
        for (const UndoRecord& r : g.records) {
            total += sizeof(UndoRecord);
            if (r.state) {
                total += r.state->name.capacity() + containerBytes(r.state->data);
                payload(r.state->payload.get());
            }
            for (const auto& n : r.held.nodes) {
                total += sizeof(Node) + n->name.capacity() + containerBytes(n->data) + n->tags.capacity() * sizeof(Node*);
                payload(n->payload.get());
            }
        }
    };
    for (const UndoGroup& g : done_) group(g);
    for (const UndoGroup& g : undone_) group(g);
    // The open group counts too, as its records already hold memory.
    group(current_);
    for (const auto& [storage, use] : arrays)
        if (use.inHistory >= use.holders) total += use.bytes;
    return total;
}

// Needs an open group. Delete records copy the subtree now, while the node is still inserted;
// new-object records hold nothing until undo takes the subtree out; change records keep place and
// state.
bool UndoHistory::add(Engine& engine, int32_t kind, Node* node, std::string& error) {
    if (depth_ == 0) {
        error = "no undo group is open";
        return false;
    }
    if (!node) {
        error = "undo record for a node that is gone";
        return false;
    }
    UndoRecord r;
    r.kind = kind;
    r.node = node->id;
    switch (kind) {
    case host::undo::NewObject:
        if (!node->document) {
            error = "new-object record for node " + std::to_string(node->id) + " that is not inserted";
            return false;
        }
        break;
    case host::undo::DeleteObject:
        if (!node->document) {
            error = "delete record for node " + std::to_string(node->id) + " that is not inserted";
            return false;
        }
        r.place = engine.placeOf(node);
        r.held = engine.copySubtree(node);
        break;
    case host::undo::Change:
    case host::undo::ChangeSmall:
        r.place = engine.placeOf(node);
        r.state = captureState(*node, kind == host::undo::ChangeSmall);
        break;
    default: error = "unknown undo kind " + std::to_string(kind); return false;
    }
    current_.records.push_back(std::move(r));
    return true;
}

bool UndoHistory::undo(Engine& engine, NodeId doc, std::string& error) {
    if (!canUndo()) {
        error = "nothing to undo";
        return false;
    }
    // The group moves to the redo list only when it applied whole; on failure it stays where it
    // was.
    if (!applyGroup(engine, doc, done_.back(), true, error)) return false;
    undone_.push_back(std::move(done_.back()));
    done_.pop_back();
    return true;
}

bool UndoHistory::redo(Engine& engine, NodeId doc, std::string& error) {
    if (!canRedo()) {
        error = "nothing to redo";
        return false;
    }
    // The group moves back to the undo list only when it applied whole; on failure it stays.
    if (!applyGroup(engine, doc, undone_.back(), false, error)) return false;
    done_.push_back(std::move(undone_.back()));
    undone_.pop_back();
    return true;
}

} // namespace flumpet::scene
