// Documents: making and closing them, their settings and scene hooks, the selection, the undo
// glue between the host API and each document's history, and evaluation.
#include "scene/engine.h"
#include "scene/dynamics/simulation.h"
#include "scene/expressions.h"

#include "host/ids.h"
#include "scene/plugins.h"

#include <algorithm>

namespace flumpet::scene {

namespace {

// Type 0 is never registered, so createNode gives a document node no default name and newDocument
// names it itself.
constexpr int32_t DocumentType = 0;

} // namespace

NodeId Engine::newDocument() {
    Node* doc = createNode(NodeKind::Document, DocumentType);
    doc->name = "Untitled";
    // The time starts at 0 over 1 and the frame rate at 30.
    doc->data.setTime(host::docparam::Time, host::Time{0, 1});
    doc->data.setInt(host::docparam::FrameRate, 30);
    doc->data.setInt(host::docparam::ModelingState, 0);
    // A document points to itself as its own document, so documentOf(doc) returns doc.
    doc->document = doc;
    // operator[] creates the document's state: an empty history, its settings and its hooks.
    DocumentState& state = documents_[doc->id];
    // As the host's documents do, a new one carries the dynamics' custom data (empty here).
    state.settings[host::docsettings::DynamicsKind].setCustomData(
        host::docsettings::DynamicsData, host::CustomData{host::docsettings::DynamicsDataType, {}});
    // The settings hook is kept only in the state's hook list, outside the object hierarchy.
    Node* hook = createNode(NodeKind::Hook, host::hook::DynamicsSettings);
    hook->document = doc;
    state.hooks.push_back(hook);
    // Only the first document made becomes active on its own.
    if (activeDocument_ == host::NoNode) activeDocument_ = doc->id;
    return doc->id;
}

void Engine::setActiveDocument(NodeId doc) {
    if (documentNode(doc)) activeDocument_ = doc;
}

bool Engine::closeDocument(NodeId doc) {
    Node* d = documentNode(doc);
    if (!d) return false;
    // Each top-level object is detached before it is destroyed, because destroySubtree takes a
    // free node. firstChild is read again on every pass until none is left.
    while (Node* c = d->firstChild) {
        detach(c);
        destroySubtree(c);
    }
    std::vector<NodeId> gone{doc};
    // The hook ids are gathered before erase drops the state that lists them. The document and its
    // hooks are then discarded from the store rather than destroyed.
    for (Node* hook : documents_[doc].hooks) gone.push_back(hook->id);
    documents_.erase(doc);
    dynamics_->forget(doc);
    store_.discard(gone);
    // The new active document is whichever entry the unordered map yields first, not necessarily
    // the lowest id.
    if (activeDocument_ == doc) activeDocument_ = documents_.empty() ? host::NoNode : documents_.begin()->first;
    return true;
}

std::vector<NodeId> Engine::documents() const {
    std::vector<NodeId> out;
    for (const auto& [id, _] : documents_) out.push_back(id);
    // The ids are sorted because the unordered map gives no stable order.
    std::sort(out.begin(), out.end());
    return out;
}

// For an unknown id, operator[] creates an empty state and returns its settings.
std::map<int32_t, Container>& Engine::settingsOf(NodeId doc) { return documents_[doc].settings; }

std::vector<Node*> Engine::hooksOf(NodeId doc) const {
    const auto it = documents_.find(doc);
    return it == documents_.end() ? std::vector<Node*>{} : it->second.hooks;
}

// --- Documents --------------------------------------------------------------------------------

NodeId Engine::documentOf(NodeId node) {
    Node* n = find(node);
    return (n && n->document) ? n->document->id : host::NoNode;
}

NodeId Engine::firstObject(NodeId doc) {
    Node* d = documentNode(doc);
    return (d && d->firstChild) ? d->firstChild->id : host::NoNode;
}

namespace {
// The walk is depth-first in pre-order: a node, then its children, then its next sibling. The
// recursion goes as deep as the hierarchy.
template <typename Fn> void walkObjects(Node* first, Fn&& fn) {
    for (Node* n = first; n; n = n->next) {
        fn(n);
        walkObjects(n->firstChild, fn);
    }
}
bool hasSelectedAncestor(const Node* n) {
    // The climb stops at the first parent that is not an object, the document node, so only object
    // ancestors count.
    for (const Node* p = n->parent; p && p->isObject(); p = p->parent)
        if (p->selectionStamp) return true;
    return false;
}
} // namespace

NodeId Engine::activeObject(NodeId doc) {
    Node* d = documentNode(doc);
    if (!d) return host::NoNode;
    Node* best = nullptr;
    // Stamps only grow, so the highest stamp is the most recent selection. For example, if A has
    // stamp 3 and B has stamp 7, B is the active object.
    walkObjects(d->firstChild, [&](Node* n) {
        if (n->selectionStamp && (!best || n->selectionStamp > best->selectionStamp)) best = n;
    });
    return best ? best->id : host::NoNode;
}

std::vector<NodeId> Engine::activeObjects(NodeId doc, int32_t flags) {
    std::vector<Node*> picked;
    Node* d = documentNode(doc);
    if (!d) return {};
    walkObjects(d->firstChild, [&](Node* n) {
        // By default the result is in hierarchy order. For example, without Children, a selected
        // parent with stamp 2 and a selected child with stamp 5 give only the parent.
        if (!n->selectionStamp) return;
        // Without the children flag a selected object hides its selected descendants.
        if (!(flags & host::selection::Children) && hasSelectedAncestor(n)) return;
        picked.push_back(n);
    });
    // With SelectionOrder the order becomes oldest stamp first, and the stable sort keeps
    // hierarchy order between equal stamps.
    if (flags & host::selection::SelectionOrder)
        std::stable_sort(picked.begin(), picked.end(),
                         [](const Node* a, const Node* b) { return a->selectionStamp < b->selectionStamp; });
    std::vector<NodeId> out;
    out.reserve(picked.size());
    for (Node* n : picked) out.push_back(n->id);
    return out;
}

void Engine::setSelected(NodeId object, bool selected) {
    Node* n = objectIn(object);
    if (!n) return;
    // Selecting an object that is already selected keeps its old stamp, so its place in the
    // selection order stays the same.
    if (!selected)
        n->selectionStamp = 0;
    else if (!n->selectionStamp)
        n->selectionStamp = nextSelectionStamp();
}

bool Engine::isSelected(NodeId object) {
    Node* n = objectIn(object);
    return n && n->selectionStamp != 0;
}

bool Engine::undoGroupOpen(NodeId doc) const {
    const auto it = documents_.find(doc);
    return it != documents_.end() && it->second.history.open();
}

bool Engine::startUndo(NodeId doc) {
    DocumentState* s = stateOf(doc);
    if (!s) return false;
    s->history.start();
    return true;
}

bool Engine::endUndo(NodeId doc) {
    DocumentState* s = stateOf(doc);
    // The budget is passed when a group closes, which is when the history trims its oldest groups.
    return s && s->history.end(historyBudget_);
}

bool Engine::addUndo(NodeId doc, int32_t kind, NodeId node) {
    DocumentState* s = stateOf(doc);
    if (!s) {
        fail("undo record in a document that does not exist");
        return false;
    }
    Node* n = find(node);
    // A node of another document is refused, but document nodes are exempt. A missing node reaches
    // the history as null, and the history decides what to do with it.
    if (n && n->document && n->document->id != doc && n->kind != NodeKind::Document) {
        fail("undo record for node " + std::to_string(node) + " of another document");
        return false;
    }
    std::string error;
    if (!s->history.add(*this, kind, n, error)) {
        fail(error);
        return false;
    }
    return true;
}

// After an undo or a redo the document is evaluated, as a host does: a generator whose input
// changed (a rope's spline) follows it, also where its own update wrote no undo records.
bool Engine::undo(NodeId doc) {
    DocumentState* s = stateOf(doc);
    if (!s) return false;
    std::string error;
    const bool ok = s->history.undo(*this, doc, error);
    if (!ok) fail(error);
    else evaluate(doc);
    return ok;
}

bool Engine::redo(NodeId doc) {
    DocumentState* s = stateOf(doc);
    if (!s) return false;
    std::string error;
    const bool ok = s->history.redo(*this, doc, error);
    if (!ok) fail(error);
    else evaluate(doc);
    return ok;
}

bool Engine::canUndo(NodeId doc) const {
    const auto it = documents_.find(doc);
    return it != documents_.end() && it->second.history.canUndo();
}

size_t Engine::historyBytes(NodeId doc) const {
    const auto it = documents_.find(doc);
    return it == documents_.end() ? 0 : it->second.history.bytes();
}

size_t Engine::undoSteps(NodeId doc) const {
    const auto it = documents_.find(doc);
    return it == documents_.end() ? 0 : it->second.history.undoSteps();
}

bool Engine::canRedo(NodeId doc) const {
    const auto it = documents_.find(doc);
    return it != documents_.end() && it->second.history.canRedo();
}

// The flags are ignored, and only the refresh count grows.
void Engine::eventAdd(int32_t) { ++refreshCount_; }

// This evaluates expressions only; evaluate() also runs the plug-in dirty checks first.
void Engine::updateScene(NodeId doc) { evaluateExpressions(*this, doc); }

Container Engine::documentSettings(NodeId doc, int32_t kind) {
    DocumentState* s = stateOf(doc);
    if (!s) return {};
    const auto it = s->settings.find(kind);
    return it == s->settings.end() ? Container{} : it->second;
}

void Engine::setDocumentSettings(NodeId doc, int32_t kind, const Container& settings) {
    if (DocumentState* s = stateOf(doc)) s->settings[kind] = settings;
}

// The first hook whose type equals id is returned.
NodeId Engine::sceneHook(NodeId doc, int32_t id) {
    DocumentState* s = stateOf(doc);
    if (!s) return host::NoNode;
    for (Node* h : s->hooks)
        if (h->type == id) return h->id;
    return host::NoNode;
}
void Engine::evaluate(NodeId doc) {
    Node* d = documentNode(doc);
    if (!d) return;
    // Holding each instance's shared pointer keeps it alive even if an earlier check removes its
    // node.
    std::vector<std::pair<NodeId, std::shared_ptr<host::ObjectData>>> generators;
    auto walk = [&](auto& self, Node* first) -> void {
        for (Node* n = first; n; n = n->next) {
            if (auto instance = PluginRegistry::instanceOf(n))
                generators.emplace_back(n->id, std::move(instance));
            self(self, n->firstChild);
        }
    };
    walk(walk, d->firstChild);
    // Collected first: a dirty check may change the hierarchy it is called from.
    for (auto& [id, instance] : generators)
        if (find(id)) instance->checkDirty(host::Object(this, id), host::Document(this, doc));
    evaluateExpressions(*this, doc);
}

} // namespace flumpet::scene
