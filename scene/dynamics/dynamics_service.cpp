/*
 * Handles each document's dynamics bake for the embedded host. handleMessage turns the settings
 * hook's bake and clear-cache button presses into pressCacheButton calls. A bake reads its
 * settings from the hook and the document, may be refused with nothing changed, and otherwise
 * writes the cache-state int, the hook's motion payload and a report inside one undo step. Reports
 * and refusals live only in per-document maps for the session, and forget drops them. cache and
 * bakedMotion read the hook itself.
 */
#include "scene/dynamics/dynamics_service.h"

#include "host/ids.h"
#include "host/messages.h"
#include "scene/dynamics/bake_cache.h"
#include "scene/dynamics/bake_progress.h"
#include "scene/dynamics/bake_refusal.h"
#include "scene/dynamics/simulation.h"
#include "scene/engine.h"

#include <algorithm>
#include <cmath>

namespace flumpet::scene {

DynamicsService::DynamicsService(Engine& engine) : engine_(engine) {}

DynamicsService::~DynamicsService() = default;

// This is null for an unknown id or a node that is not a document, so callers can skip the press
// or keep the default frame rate.
const Node* DynamicsService::documentNode(NodeId doc) const {
    const Node* n = engine_.find(doc);
    return (n && n->kind == NodeKind::Document) ? n : nullptr;
}

DynamicsCache DynamicsService::cache(NodeId doc) const {
    // The first DynamicsSettings hook decides. A state other than 1, or no such hook, counts as
    // empty.
    for (const Node* h : engine_.hooksOf(doc))
        if (h->type == host::hook::DynamicsSettings)
            return h->data.getInt(DynamicsCacheStateParameter) == 1 ? DynamicsCache::Baked : DynamicsCache::Empty;
    return DynamicsCache::Empty;
}

const BakedMotion* DynamicsService::bakedMotion(NodeId doc) const {
    // This looks only at the payload. A bake with no frames sets the state to 1 but removes the
    // payload, so this can be null while cache answers Baked.
    for (const Node* h : engine_.hooksOf(doc))
        if (const auto* cache = dynamic_cast<const BakeCachePayload*>(h->payload.get())) return &cache->motion();
    return nullptr;
}

const StabilityReport* DynamicsService::bakeReport(NodeId doc) const {
    const auto it = reports_.find(doc);
    return it == reports_.end() ? nullptr : it->second.get();
}

const std::string* DynamicsService::bakeRefusal(NodeId doc) const {
    const auto it = refusals_.find(doc);
    return it == refusals_.end() ? nullptr : &it->second;
}

void DynamicsService::forget(NodeId doc) {
    // The hook's cache and state are left as they are.
    reports_.erase(doc);
    refusals_.erase(doc);
}

bool DynamicsService::handleMessage(Node& node, int32_t type, const void* data) {
    if (node.kind != NodeKind::Hook || node.type != host::hook::DynamicsSettings ||
        type != host::msg::DescriptionUsed || !data)
        return false;
    const auto* used = static_cast<const host::DescriptionUsed*>(data);
    // The button is the description's first id, or 0 when there is none, and 0 is neither button.
    const int32_t button = used->id ? used->id->firstId() : 0;
    if (button != host::dynamicshook::Bake && button != host::dynamicshook::ClearCache) return false;
    pressCacheButton(node, used->document, button == host::dynamicshook::Bake);
    return true;
}

BakeSettings DynamicsService::bakeSettings(const Node& hook, NodeId doc) const {
    BakeSettings s;
    const Container& data = hook.data;
    // A value that is not finite (a hand-edited file may hold one) counts as absent.
    const auto number = [](const Container& c, int32_t id, double otherwise) {
        const double v = c.getFloat(id, otherwise);
        return std::isfinite(v) ? v : otherwise;
    };
    // Example: 5000 seconds become 3600, and a negative value becomes 0.
    s.seconds = std::clamp(number(data, bakeparam::Seconds, s.seconds), 0.0, 3600.0);
    s.ground = data.getBool(bakeparam::Ground, s.ground);
    s.groundHeight = number(data, bakeparam::GroundHeight, s.groundHeight);
    // The builders write these as floats, a file may hold whole numbers: getFloat reads both.
    s.gravity = number(data, host::dynamicsparam::Gravity, s.gravity);
    // The value is clamped before the cast truncates, so 0.4 becomes 1 and 2.7 becomes 2.
    s.substeps = static_cast<int32_t>(std::clamp(number(data, host::dynamicsparam::Substeps, s.substeps), 1.0, 1000.0));
    s.iterations =
        static_cast<int32_t>(std::clamp(number(data, host::dynamicsparam::Iterations, s.iterations), 1.0, 1000.0));
    if (const Node* d = documentNode(doc)) s.framesPerSecond = number(d->data, host::docparam::FrameRate, s.framesPerSecond);
    return s;
}

void DynamicsService::pressCacheButton(Node& hook, NodeId doc, bool bake) {
    if (!documentNode(doc)) return;
    // The cache is part of the document: a bake or a clear is one undo step of its own, or part
    // of the group the caller has open.
    refusals_.erase(doc);
    BakeSettings settings = bakeSettings(hook, doc);
    if (bake) {
        // Refused before anything changes: the cache and its state stay as they were.
        if (auto refusal = scene::bakeRefusal(host::Document(&engine_, doc), settings)) {
            engine_.consoleLine("Dynamics bake refused: " + *refusal);
            refusals_[doc] = std::move(*refusal);
            // A refused bake also drops the previous report, so bakeReport is null even though the
            // old cache stays.
            reports_.erase(doc);
            return;
        }
    }
    // An undo group is opened only when the caller has none open, and closed only if it was opened
    // here.
    const bool ownGroup = !engine_.undoGroupOpen(doc);
    if (ownGroup) engine_.startUndo(doc);
    // The undo is registered before the hook's state or payload changes.
    engine_.addUndo(doc, host::undo::Change, hook.id);
    hook.data.setInt(DynamicsCacheStateParameter, bake ? 1 : 0);
    if (bake) {
        BakeProgress progress([this](int32_t percent, const std::string& text) { engine_.statusProgress(percent, text); });
        // This callback holds a reference to the local progress, so it is valid only during the
        // simulateDocument call below.
        settings.progress = [&progress](int64_t frame, int64_t frames) { progress.frame(frame, frames); };
        Bake result = simulateDocument(engine_, doc, settings);
        progress.end();
        // A bake that produced no sound frame leaves no cache: there is no motion to keep.
        if (result.motion.frames.empty()) hook.payload.reset();
        else hook.payload = std::make_unique<BakeCachePayload>(std::move(result.motion));
        // The new report replaces any earlier one for the document and is then printed line by
        // line.
        const StabilityReport& report = *(reports_[doc] = std::make_unique<StabilityReport>(std::move(result.report)));
        for (const std::string& line : report.lines()) engine_.consoleLine(line);
    } else {
        hook.payload.reset();
        reports_.erase(doc);
    }
    // Both bake and clear mark the hook's data dirty.
    engine_.markDirty(&hook, host::dirty::Data);
    if (ownGroup) engine_.endUndo(doc);
}

} // namespace flumpet::scene
