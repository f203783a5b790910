// The embedded host's dynamics services: each document's bake cache state, its baked motion,
// and the report or refusal of its last bake. The engine owns one and hands it the dynamics
// settings hook's bake and clear-cache buttons.
#pragma once

#include "scene/node.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace flumpet::scene {

class Engine;
struct BakeSettings;
struct BakedMotion;
struct StabilityReport;

/// The state of a document's dynamics cache: baking simulates the document and marks the cache
/// as holding the motion (bakedMotion), clearing empties it.
enum class DynamicsCache { Empty, Baked };

/// The dynamics settings hook's entry where the embedded host keeps its cache state (an int:
/// 1 baked, 0 or absent empty); saved with the hook's parameters.
inline constexpr int32_t DynamicsCacheStateParameter = 10990;

class DynamicsService {
  public:
    explicit DynamicsService(Engine& engine);
    ~DynamicsService();
    DynamicsService(const DynamicsService&) = delete;
    DynamicsService& operator=(const DynamicsService&) = delete;

    /// The dynamics cache of a document as its bake and clear-cache buttons left it.
    DynamicsCache cache(NodeId doc) const;
    /// The motion in the document's dynamics cache (saved with the document); null when it
    /// holds none.
    const BakedMotion* bakedMotion(NodeId doc) const;
    /// The report of the document's last bake in this session (also printed on the console
    /// when the bake ends); null when there was none since the cache was last cleared.
    const StabilityReport* bakeReport(NodeId doc) const;
    /// Why the document's last bake was refused (also printed on the console); null when it
    /// was not.
    const std::string* bakeRefusal(NodeId doc) const;

    /// Messages the dynamics hooks answer themselves (the bake and clear-cache buttons); false
    /// when the message is not theirs.
    bool handleMessage(Node& node, int32_t type, const void* data);
    /// Forgets what the session knew of a closed document.
    void forget(NodeId doc);

  private:
    /// What a bake of the document runs with: the hook's settings and the document's frame rate.
    BakeSettings bakeSettings(const Node& hook, NodeId doc) const;
    /// The dynamics settings hook's bake (simulates into the hook's cache) or clear-cache button.
    void pressCacheButton(Node& hook, NodeId doc, bool bake);
    const Node* documentNode(NodeId doc) const;

    Engine& engine_;
    std::unordered_map<NodeId, std::unique_ptr<StabilityReport>> reports_;
    std::unordered_map<NodeId, std::string> refusals_;
};

} // namespace flumpet::scene
