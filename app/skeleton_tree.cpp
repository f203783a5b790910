#include "skeleton_tree.h"

#include <algorithm>

namespace flumpet::app {

namespace {

// Fractions of the skeleton's size. A finger is some 5 to 10 hundredths of a person's height,
// a toe as long but alone at its foot, so shortness alone cannot tell them apart: a short
// branch is a detail only among several at one joint.
constexpr double TinyBranch = 0.03;
constexpr double ShortBranch = 0.10;
constexpr size_t ShortBranchCrowd = 3; ///< children at one joint that make short ones fingers
constexpr size_t FanTips = 4;          ///< children at one joint that make its tips face details

} // namespace

SkeletonTree::SkeletonTree(const std::vector<SkeletonJoint>& skeleton) : s_(skeleton) {
    const size_t n = s_.size();
    depth_.assign(n, 0);
    segment_.assign(n, 0.0);
    branch_.assign(n, 0.0);
    tiny_.assign(n, false);
    if (n == 0) return;
    host::Vector low = s_[0].position, high = low;
    for (size_t i = 0; i < n; ++i) {
        const SkeletonJoint& j = s_[i];
        if (j.parent >= 0) {
            depth_[i] = depth_[size_t(j.parent)] + 1;
            segment_[i] = host::length(j.position - s_[size_t(j.parent)].position);
        }
        low = {std::min(low.x, j.position.x), std::min(low.y, j.position.y), std::min(low.z, j.position.z)};
        high = {std::max(high.x, j.position.x), std::max(high.y, j.position.y),
                std::max(high.z, j.position.z)};
    }
    scale_ = host::length(high - low);
    // Parents come before children, so one backward sweep sees every child before its parent.
    std::vector<double> below(n, 0.0);
    for (size_t i = n; i-- > 0;) {
        branch_[i] = segment_[i] + below[i];
        if (s_[i].parent >= 0)
            below[size_t(s_[i].parent)] = std::max(below[size_t(s_[i].parent)], branch_[i]);
    }
    for (size_t i = 0; i < n; ++i) {
        const int p = s_[i].parent;
        if (p < 0) continue;
        const size_t siblings = s_[size_t(p)].children.size();
        tiny_[i] = branch_[i] < TinyBranch * scale_ ||
                   (branch_[i] < ShortBranch * scale_ && siblings >= ShortBranchCrowd) ||
                   (s_[i].children.empty() && siblings >= FanTips);
    }
}

bool SkeletonTree::isAncestor(int a, int b) const {
    if (a < 0) return true;
    for (; b >= 0; b = parent(b))
        if (b == a) return true;
    return false;
}

int SkeletonTree::commonAncestor(int a, int b) const {
    if (a < 0 || b < 0) return -1;
    while (depth(a) > depth(b))
        a = parent(a);
    while (depth(b) > depth(a))
        b = parent(b);
    while (a != b && a >= 0)
        a = parent(a), b = parent(b);
    return a;
}

std::vector<int> SkeletonTree::path(int a, int b) const {
    const int top = commonAncestor(a, b);
    std::vector<int> up, down;
    for (int j = a; j != top; j = parent(j))
        up.push_back(j);
    for (int j = b; j != top; j = parent(j))
        down.push_back(j);
    if (top >= 0) up.push_back(top);
    up.insert(up.end(), down.rbegin(), down.rend());
    return up;
}

bool SkeletonTree::onPath(int x, int a, int b) const {
    return distance(a, x) + distance(x, b) == distance(a, b);
}

} // namespace flumpet::app
