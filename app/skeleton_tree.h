// Questions about a skeleton's hierarchy and proportions that bone mapping asks: ancestors,
// paths between joints, the length of a branch, which branches are details (fingers, eyelids).
#pragma once

#include "bone_mapping.h"

#include <vector>

namespace flumpet::app {

/// A skeleton seen as one tree: the joints at the top hang from a virtual root, index -1, so
/// that skeletons split under a null (a spine up and a spine down from one null) still have a
/// path between any two joints.
class SkeletonTree {
  public:
    explicit SkeletonTree(const std::vector<SkeletonJoint>& skeleton);

    int size() const { return static_cast<int>(s_.size()); }
    int parent(int j) const { return s_[size_t(j)].parent; }
    const std::vector<int>& children(int j) const { return s_[size_t(j)].children; }
    const host::Vector& position(int j) const { return s_[size_t(j)].position; }
    int depth(int j) const { return j < 0 ? -1 : depth_[size_t(j)]; }

    /// a is b or lies above it; the virtual root lies above everything.
    bool isAncestor(int a, int b) const;
    /// Lowest joint above or at both; -1 when only the virtual root is.
    int commonAncestor(int a, int b) const;
    /// Joints from a to b through their common ancestor, both ends included (the virtual root
    /// is left out).
    std::vector<int> path(int a, int b) const;
    /// Whether x lies on the path from a to b (ends included).
    bool onPath(int x, int a, int b) const;

    /// Size of the skeleton: the diagonal of the box around its joints (scene units).
    double scale() const { return scale_; }
    /// Length of the bone that ends at j: from its parent to it (0 at the top).
    double segment(int j) const { return segment_[size_t(j)]; }
    /// Length of the bone to j plus the longest way down below j.
    double branch(int j) const { return branch_[size_t(j)]; }
    /// A detail rather than a body part: a branch a few hundredths of the skeleton long, a short
    /// branch among three or more at one joint (fingers), a tip in a fan of four or more (face).
    bool tiny(int j) const { return tiny_[size_t(j)]; }

  private:
    int distance(int a, int b) const { return depth(a) + depth(b) - 2 * depth(commonAncestor(a, b)); }

    const std::vector<SkeletonJoint>& s_;
    std::vector<int> depth_;
    std::vector<double> segment_, branch_;
    std::vector<bool> tiny_;
    double scale_ = 0.0;
};

} // namespace flumpet::app
