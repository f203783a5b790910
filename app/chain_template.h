// The chains template: any skeleton (or the parts of one that hang off the humanoid slots, such
// as tails, ears and hair) rigged with the generator's own buttons, as a user would: joint chains
// selected and built with CMD_GENERATE_SELECTED, each chain's top joined to the body it hangs
// from with CMD_CONNECT_SELECTED.
#pragma once

#include "bone_mapping.h"
#include "run_steps.h"
#include "skin_shares.h"

#include <string>
#include <vector>

namespace flumpet::app {

/// A joint is a body part when it is the heaviest influence on at least this share of the
/// skin's points: less is a helper, a twist bone, an eyelid, a fingertip or a lock of hair, too
/// small to be a body of its own among its neighbours (small bodies that touch bodies they are
/// not joined to shake the rig). With no humanoid slots around, a skeleton of many bones (N
/// joints with skin) takes half a fair share, 1 / (2 N), where that is less, so that any
/// skinned skeleton gets a rig.
constexpr double BodyPartShare = 0.04;

struct ChainPlan {
    struct Chain {
        /// The joints that become bodies, top first; each is the scene child of the one before.
        std::vector<int> bodies;
        /// The joint below the last body where that body's collider ends; -1 when the last body
        /// is a leaf (it then gets its body from the join to the body before it).
        int end = -1;
        /// The body the chain is joined to, and the body of its part of the skeleton that is
        /// joined there (the top, or for a part with no body above it the body nearest the
        /// rest); -1 for the root of the whole rig.
        int joinedTo = -1;
        int joined = -1;
        bool leafEnd() const { return end < 0; }
    };
    /// In the order they are built: a chain comes after the chain of the body it is joined to.
    std::vector<Chain> chains;
    /// Joints that might have been bodies but carry too little skin (or none), in skeleton order.
    std::vector<int> leftOut;
};

/// What the plan starts from.
struct ChainInputs {
    const std::vector<SkeletonJoint>& skeleton;
    const std::vector<JointSkin>& skin;
    /// Joints that are bodies already (the humanoid's slot bones); chains are joined to them.
    std::vector<bool> existing;
    /// Joints that may become bodies.
    std::vector<bool> candidate;
    /// Whether a joint's parent in the scene is its parent joint (no other object between),
    /// which a connector along a chain needs.
    std::vector<bool> sceneChild;
};

/// Chains split where the skeleton branches (a chain goes on into the child that lies toward
/// its joint's skin), left out where a joint carries too little skin; a top joined to the
/// nearest body above it, or, in a part of the skeleton with no body above, to the nearest body
/// of the part already planned.
ChainPlan planChains(const ChainInputs& inputs);

/// The plan for the user: one line per chain (its bodies and what it hangs from), then the
/// joints left out.
std::string chainTable(const ChainPlan& plan, const std::vector<SkeletonJoint>& skeleton);

/// Builds the plan with the generator of the context, pressing its buttons on selections made
/// as the command line's --select does: connector mode 1 (ragdoll connectors, as the slot rig
/// uses between bones that turn every way). A collider runs from its joint to the joint after
/// it, so a leaf that carries skin first gets an end joint where its skin ends (named after it,
/// "_end", as file formats with end bones write them); one whose skin gives no direction gets
/// its body by joining it to the body before it. With springs, a second pass in connector mode
/// 4 lays a bend spring along every connector. The connector mode and the selection are set
/// back to what they were. Returns the names of the end joints added.
std::vector<std::string> buildChains(RunContext& context, const ChainPlan& plan,
                                     const std::vector<SkeletonJoint>& skeleton,
                                     const std::vector<JointSkin>& skin, bool springs);

} // namespace flumpet::app
