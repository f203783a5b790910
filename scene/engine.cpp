// The engine as a whole: the types it knows, creating and freeing nodes, messages, feedback and
// input. Documents, hierarchy, parameters and placement have files of their own (engine_*.cpp);
// the node store owns the nodes and issues their ids.
#include "scene/engine.h"

#include "host/ids.h"
#include "host/messages.h"
#include "scene/geometry/payloads.h"
#include "scene/primitives.h"

#include <algorithm>
#include <cmath>

namespace flumpet::scene {

// The constructor registers every built-in type with its default name: twelve object types, seven
// tag types and one scene hook type. Both services are built with a reference to this engine. They
// are the last members declared, so the store, the plug-in registry and the script engine already
// exist when the services are constructed.
Engine::Engine()
    : geometry_(std::make_unique<GeometryService>(*this)), dynamics_(std::make_unique<DynamicsService>(*this)) {
    const std::pair<int32_t, const char*> objects[] = {
        {host::type::Polygon, "Polygon"},
        {host::type::Spline, "Spline"},
        {host::type::Null, "Null"},
        {host::type::Cube, "Cube"},
        {host::type::Sphere, "Sphere"},
        {host::type::Cone, "Cone"},
        {host::type::Cylinder, "Cylinder"},
        {host::type::SubdivisionSurface, "Subdivision Surface"},
        {host::type::Tracer, "Tracer"},
        {host::type::Joint, "Joint"},
        {host::type::Spring, "Spring"},
        {host::type::Connector, "Connector"},
    };
    for (const auto& [t, n] : objects) registerType(t, NodeKind::Object, n);
    const std::pair<int32_t, const char*> tags[] = {
        {host::tagtype::Phong, "Phong"},
        {host::tagtype::Texture, "Texture"},
        {host::tagtype::Protection, "Protection"},
        {host::tagtype::Constraint, "Constraint"},
        {host::tagtype::Weight, "Weight"},
        {host::tagtype::SkinBinding, "Skin Binding"},
        {host::tagtype::DynamicsBody, "Dynamics Body"},
    };
    for (const auto& [t, n] : tags) registerType(t, NodeKind::Tag, n);
    // This is the only hook type the engine knows, and newDocument creates one node of it for
    // every document.
    registerType(host::hook::DynamicsSettings, NodeKind::Hook, "Dynamics Settings");
}

// The loaded module is ended before any member is destroyed, so the module can still reach the
// store and the services.
Engine::~Engine() { unloadModule(); }


// Assigning to types_[type] replaces any earlier entry for the same type, so registering a type
// again keeps the latest kind and name.
void Engine::registerType(int32_t type, NodeKind kind, std::string defaultName) {
    types_[type] = TypeInfo{kind, std::move(defaultName)};
}

// Only the latest message is kept, and a later success does not clear it.
void Engine::fail(std::string message) { lastError_ = std::move(message); }

Node* Engine::find(NodeId id) const { return store_.find(id); }

// This returns null both for ids with no node and for nodes that are not objects, such as tags,
// documents and hooks.
Node* Engine::objectIn(NodeId id) const {
    Node* n = find(id);
    return (n && n->isObject()) ? n : nullptr;
}

Node* Engine::documentNode(NodeId doc) const {
    Node* n = find(doc);
    return (n && n->kind == NodeKind::Document) ? n : nullptr;
}

// The pointer refers into documents_ and stays usable until that document's entry is erased.
Engine::DocumentState* Engine::stateOf(NodeId doc) {
    const auto it = documents_.find(doc);
    return it == documents_.end() ? nullptr : &it->second;
}


NodeId Engine::highestIssuedId() const { return store_.ids().highestIssued(); }

void Engine::markIdsIssuedUpTo(NodeId id) { store_.ids().markIssuedUpTo(id); }

NodeId Engine::reserveFreshId() { return store_.ids().issue(); }

// The store is renumbered first, and document states move only if that succeeds. Extracting and
// reinserting the map node moves the state, undo history included. For example, with the renames
// {(5, 9)} where 5 is a document, its state is re-keyed to 9 and the active document follows it.
// Ids that are not documents have no state and are skipped.
bool Engine::renumber(const std::vector<std::pair<NodeId, NodeId>>& renames) {
    if (!store_.renumber(renames)) return false;
    for (const auto& [from, to] : renames) {
        // A document's own state moves with it.
        auto state = documents_.extract(from);
        if (state.empty()) continue;
        state.key() = to;
        documents_.insert(std::move(state));
        if (activeDocument_ == from) activeDocument_ = to;
    }
    return true;
}

void Engine::discardNodes(const std::vector<NodeId>& ids) { store_.discard(ids); }

bool Engine::knowsType(int32_t type, NodeKind kind) const {
    const auto it = types_.find(type);
    return it != types_.end() && it->second.kind == kind;
}

std::string Engine::typeName(int32_t type) const {
    const auto it = types_.find(type);
    return it == types_.end() ? std::string{} : it->second.defaultName;
}

// An unregistered type leaves the name the store gave the node. Nodes that have no plug-in
// instance fall back to a geometry payload, which covers built-in objects, tags, documents and
// hooks.
Node* Engine::createNode(NodeKind kind, int32_t type) {
    Node* n = store_.create(kind, type);
    if (const auto it = types_.find(type); it != types_.end()) n->name = it->second.defaultName;
    // A plug-in node always carries its module instance, however it was made (new, read, copied).
    if (kind == NodeKind::Object) n->payload = plugins_.newInstance(type);
    if (!n->payload) n->payload = makeGeometryPayload(kind, type);
    return n;
}


// --- Creation ---------------------------------------------------------------------------------

NodeId Engine::allocObject(int32_t type) {
    // Unknown types and registered types of another kind both give NoNode.
    const auto it = types_.find(type);
    if (it == types_.end() || it->second.kind != NodeKind::Object) return host::NoNode;
    Node* n = createNode(NodeKind::Object, type);
    // Primitive defaults are set before the plug-in's initialise call, so initialise sees them. If
    // initialise refuses, the node is destroyed and its id is never returned.
    setPrimitiveDefaults(*n);
    const NodeId id = n->id;
    if (const auto instance = PluginRegistry::instanceOf(n); instance && !instance->initialise(host::Node(this, id))) {
        destroySubtree(n);
        return host::NoNode;
    }
    return id;
}

NodeId Engine::allocTag(int32_t type) {
    const auto it = types_.find(type);
    if (it == types_.end() || it->second.kind != NodeKind::Tag) return host::NoNode;
    // Tags get no primitive defaults and no initialise call.
    return createNode(NodeKind::Tag, type)->id;
}

bool Engine::freeNode(NodeId node) {
    Node* n = find(node);
    // Only free-standing nodes can be freed: nodes in no document, owned by nothing and without a
    // parent. Documents and hooks go only through closeDocument.
    if (!n || n->document || n->owner || n->parent || n->kind == NodeKind::Document || n->kind == NodeKind::Hook)
        return false;
    destroySubtree(n);
    return true;
}

NodeId Engine::cloneNode(NodeId node) {
    Node* src = find(node);
    if (!src || (!src->isObject() && !src->isTag())) return host::NoNode;
    // copySubtree keeps the source ids, so every copy needs a fresh id before restoreSubtree,
    // which refuses ids that are still live. Clearing the stamp leaves the clone unselected.
    Subtree copy = copySubtree(src);
    for (auto& n : copy.nodes) {
        n->id = store_.ids().issue();
        n->selectionStamp = 0;
    }
    // The root is read before the restore because restoreSubtree empties the copy.
    Node* root = copy.root();
    restoreSubtree(copy);
    return root->id;
}

// --- Messages ---------------------------------------------------------------------------------

bool Engine::sendMessage(NodeId node, int32_t type, void* data) {
    Node* n = find(node);
    if (!n) return false;
    // Hook button presses (DescriptionCommand) and uses (DescriptionUsed) are recorded before any
    // handler runs. Only a use names a document, and a use without an id records button 0.
    if (n->kind == NodeKind::Hook && type == host::msg::DescriptionCommand && data) {
        const auto* command = static_cast<const host::DescriptionCommand*>(data);
        hookPresses_.push_back({n->type, type, command->id.firstId(), host::NoNode});
    }
    if (n->kind == NodeKind::Hook && type == host::msg::DescriptionUsed && data) {
        const auto* used = static_cast<const host::DescriptionUsed*>(data);
        const int32_t button = used->id ? used->id->firstId() : 0;
        hookPresses_.push_back({n->type, type, button, used->document});
    }
    // The dynamics service sees every message. For a plug-in node the instance's answer is
    // returned and the geometry service is skipped; any other node goes to the geometry service
    // and always reports true.
    dynamics_->handleMessage(*n, type, data);
    // The instance is held for the call, so a handler that removes its own node stays valid.
    if (const auto instance = PluginRegistry::instanceOf(n)) return instance->message(host::Node(this, node), type, data);
    geometry_->handleMessage(*n, type);
    return true;
}

// --- Feedback ---------------------------------------------------------------------------------

void Engine::statusProgress(int32_t percent, const std::string& text) {
    // Progress is forwarded only and never recorded, unlike status texts and console lines.
    if (feedback_.progress) feedback_.progress(percent, text);
}

void Engine::statusText(const std::string& text) {
    // Each text is stored before the sink is called, so the recorded feedback holds every line
    // even when no sink is set.
    feedback_.statusTexts.push_back(text);
    if (feedback_.sink) feedback_.sink(true, text);
}

void Engine::consoleLine(const std::string& line) {
    feedback_.consoleLines.push_back(line);
    if (feedback_.sink) feedback_.sink(false, line);
}

void Engine::openPage(const std::string& address) {
    feedback_.openedPages.push_back(address);
    if (feedback_.browser) feedback_.browser(address);
}

// --- Input ------------------------------------------------------------------------------------

void Engine::setInputState(int32_t device, int32_t channel, const Container& state) {
    // A later state for the same device and channel replaces the earlier one.
    inputStates_[{device, channel}] = state;
}

Container Engine::inputState(int32_t device, int32_t channel) {
    const auto it = inputStates_.find({device, channel});
    // An unknown device and channel pair gives an empty Container.
    return it == inputStates_.end() ? Container{} : it->second;
}

} // namespace flumpet::scene
