#include "bone_mapping.h"

#include "bone_names.h"
#include "host/ids.h"
#include "object_paths.h"
#include "skeleton_tree.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace flumpet::app {

namespace {

// Slot groups of the template: body 0-5 (pelvis, two spine, chest where the arms hang, neck,
// head), first arm 6-9, first leg 10-13, second arm 14-17, second leg 18-21. The first arm and
// leg are the left ones. Limbs run clavicle, upper arm, forearm, hand and thigh, shin, foot, toe.
constexpr int Body = slotOfParameter(BODY_BONE_1), ArmA = slotOfParameter(ARM_A_BONE_1),
              LegA = slotOfParameter(LEG_A_BONE_1), ArmB = slotOfParameter(ARM_B_BONE_1),
              LegB = slotOfParameter(LEG_B_BONE_1);
constexpr int Pelvis = slotOfParameter(BODY_BONE_1), Chest = slotOfParameter(BODY_BONE_4),
              Neck = slotOfParameter(BODY_BONE_5), Head = slotOfParameter(BODY_BONE_6);
static_assert(Body == 0 && Body < ArmA && ArmA < LegA && LegA < ArmB && ArmB < LegB, "groups follow in this order");

int groupOf(int slot) {
    return slot < ArmA ? Body : slot < LegA ? ArmA : slot < ArmB ? LegA : slot < LegB ? ArmB : LegB;
}
int groupSize(int group) {
    return (group == Body ? ArmA : group == ArmA ? LegA : group == LegA ? ArmB : group == ArmB ? LegB : int(SlotCount)) - group;
}
LimbKind kindOf(int group) {
    return group == ArmA || group == ArmB ? LimbKind::Arm : LimbKind::Leg;
}
std::string symbol(int slot) {
    return slotSymbol(size_t(slot));
}
std::string groupName(int group) {
    switch (group) {
    case ArmA:
        return "ARM_A (left arm)";
    case ArmB:
        return "ARM_B (right arm)";
    case LegA:
        return "LEG_A (left leg)";
    case LegB:
        return "LEG_B (right leg)";
    default:
        return "BODY";
    }
}

/// Joints closer than this share one place (helper joints over a real one); fraction of the
/// skeleton's size.
constexpr double Coincident = 0.02;

struct Proposal {
    int joint = -1;
    Confidence confidence = Confidence::None;
};
using LimbProposal = std::array<Proposal, 4>;

/// The body's anchors, from which the body chain follows.
struct Frame {
    Proposal pelvis, chest, head;
    bool byShape = false; ///< the pelvis, and so the rest of the body, came from the shape
};

/// Two sibling branches that mirror each other: a pair of arms or legs found by shape.
struct MirrorPair {
    int junction = -1;
    std::array<std::vector<int>, 2> chains; ///< top-down, at most four joints
    double score = 0.0;                     ///< length of both branches
};

/// Refuses fixed entries that name no joint of the skeleton, or one joint for two slots: a
/// joint can be one bone of the rig only. The slot order makes the message stable.
void refuseBadEntries(const SlotJoints& fixed, const std::vector<SkeletonJoint>& skeleton,
                      const std::string& where) {
    for (size_t a = 0; a < SlotCount; ++a) {
        if (fixed[a] >= int(skeleton.size())) throw CommandError(where + slotSymbol(a) + ": no such joint");
        for (size_t b = a + 1; b < SlotCount; ++b)
            if (fixed[a] >= 0 && fixed[a] == fixed[b])
                throw CommandError(where + "joint \"" + skeleton[size_t(fixed[a])].name +
                                   "\" is named for two slots, " + slotSymbol(a) + " and " + slotSymbol(b) +
                                   "; a joint can fill one slot only");
    }
}

/// Evenly spread `keep` joints of a chain, its last among them.
std::vector<int> thinned(const std::vector<int>& chain, size_t keep) {
    if (chain.size() <= keep) return chain;
    std::vector<int> out;
    for (size_t i = 0; i < keep; ++i)
        out.push_back(chain[(i + 1) * chain.size() / keep - 1]);
    return out;
}

class Mapper {
  public:
    Mapper(const std::vector<SkeletonJoint>& s, const SlotJoints& fixed) : s_(s), tree_(s), fixed_(fixed) {
        for (const SkeletonJoint& j : s)
            names_.push_back(classifyBoneName(j.name));
        used_.assign(s.size(), false);
    }

    BoneMapping run() {
        for (int slot = 0; slot < int(SlotCount); ++slot)
            if (fixed_[size_t(slot)] >= 0) set(slot, fixed_[size_t(slot)], MappedBy::File, Confidence::Given);
        if (s_.empty()) {
            m_.notes.push_back("the scene has no joints");
            return m_;
        }
        nameLimbs();
        const Frame frame = findFrame();
        placeBody(frame);
        for (const int group : {ArmA, ArmB, LegA, LegB}) {
            placeLimb(group, limbs_[limbIndex(group)]);
            if (hasFixed(group)) extendFromFixed(group);
        }
        placeShapeLimbs();
        noteGaps();
        return std::move(m_);
    }

  private:
    // --- Slots -------------------------------------------------------------------------------

    BoneRole role(int j) const { return names_[size_t(j)].role; }
    BodySide side(int j) const { return names_[size_t(j)].side; }
    const std::string& name(int j) const { return s_[size_t(j)].name; }
    int joint(int slot) const { return m_.joints[size_t(slot)]; }
    bool hasFixed(int group) const {
        for (int k = 0; k < groupSize(group); ++k)
            if (fixed_[size_t(group + k)] >= 0) return true;
        return false;
    }
    bool groupEmpty(int group) const {
        for (int k = 0; k < groupSize(group); ++k)
            if (joint(group + k) >= 0) return false;
        return true;
    }
    bool coincident(int a, int b) const {
        return host::length(tree_.position(a) - tree_.position(b)) < Coincident * tree_.scale();
    }
    /// Neither a detail by shape nor by name, nor taken.
    bool usable(int j) const {
        return !used_[size_t(j)] && !tree_.tiny(j) && role(j) != BoneRole::Ignored &&
               role(j) != BoneRole::Finger;
    }

    void set(int slot, int j, MappedBy how, Confidence c) {
        m_.joints[size_t(slot)] = j;
        m_.how[size_t(slot)] = how;
        m_.confidence[size_t(slot)] = c;
        used_[size_t(j)] = true;
    }

    /// Fills an empty slot with an unused joint that keeps its group in order: a limb runs
    /// down the hierarchy from slot to slot, the body along one path from pelvis to head. What
    /// the shape alone found is sure little; everything else here came by name.
    bool place(int slot, const Proposal& p) {
        if (p.joint < 0 || joint(slot) >= 0 || used_[size_t(p.joint)]) return false;
        const int group = groupOf(slot);
        std::vector<int> order;
        for (int k = group; k < group + groupSize(group); ++k)
            if (k == slot)
                order.push_back(p.joint);
            else if (joint(k) >= 0)
                order.push_back(joint(k));
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            if (group != Body && !(tree_.isAncestor(order[i], order[i + 1]) && order[i] != order[i + 1]))
                return false;
            if (group == Body && i + 2 < order.size() && !tree_.onPath(order[i + 1], order[i], order[i + 2]))
                return false;
        }
        set(slot, p.joint, p.confidence == Confidence::Low ? MappedBy::Shape : MappedBy::Name, p.confidence);
        return true;
    }

    // --- Limbs by name -----------------------------------------------------------------------

    struct NamedLimb {
        std::vector<int> members; ///< every joint named for this limb and side
        int top = -1;
        LimbProposal slots;
    };

    static size_t limbIndex(LimbKind kind, BodySide s) {
        return (kind == LimbKind::Arm ? 0 : 2) + (s == BodySide::Left ? 0 : 1);
    }
    size_t limbIndex(int group) const {
        const size_t first = limbIndex(kindOf(group), BodySide::Left);
        const bool second = group == ArmB || group == LegB;
        return first + ((second != swapped_[kindOf(group) == LimbKind::Arm ? 0 : 1]) ? 1 : 0);
    }

    /// The joints of one limb and side, by name: the branch that holds most of them, followed
    /// down through its named joints, and fitted to the four slots.
    NamedLimb namedLimb(LimbKind kind, BodySide s) const {
        NamedLimb limb;
        std::vector<int> below(s_.size(), 0); // named joints in each subtree
        for (int j = tree_.size(); j-- > 0;) {
            const bool member = limbOf(role(j)) == kind && side(j) == s;
            if (member) limb.members.push_back(j);
            below[size_t(j)] += member;
            if (tree_.parent(j) >= 0) below[size_t(tree_.parent(j))] += below[size_t(j)];
        }
        if (limb.members.empty()) return limb;
        std::vector<bool> memberFlags(s_.size(), false);
        for (int j : limb.members)
            memberFlags[size_t(j)] = true;
        const auto isMember = [&](int j) { return bool(memberFlags[size_t(j)]); };
        for (int j : limb.members) {
            bool topmost = true;
            for (int p = tree_.parent(j); p >= 0 && topmost; p = tree_.parent(p))
                topmost = !isMember(p);
            if (topmost &&
                (limb.top < 0 || below[size_t(j)] > below[size_t(limb.top)] ||
                 (below[size_t(j)] == below[size_t(limb.top)] && tree_.depth(j) < tree_.depth(limb.top))))
                limb.top = j;
        }
        std::vector<int> chain;
        for (int j = limb.top; j >= 0;) {
            if (isMember(j)) chain.push_back(j);
            int next = -1;
            for (int c : tree_.children(j))
                if (below[size_t(c)] > 0 && (next < 0 || below[size_t(c)] > below[size_t(next)])) next = c;
            j = next;
        }
        std::vector<int> known;
        for (int j : chain)
            known.push_back(limbSlotOf(role(j)));
        limb.slots = fitLimb(chain, known, kind, Confidence::Medium);
        return limb;
    }

    /// Four slots from a chain, top-down. Joints whose role names their slot take it (the first
    /// of each, in order); the others fill the free slots between them in order. A chain of
    /// such joints alone starts at the upper arm (the clavicle is the bone most often missing)
    /// or at the thigh.
    static LimbProposal fitLimb(const std::vector<int>& chain, const std::vector<int>& known, LimbKind kind,
                                Confidence unnamed) {
        LimbProposal out;
        std::vector<int> slotOf(chain.size(), -1);
        int last = -1;
        for (size_t i = 0; i < chain.size(); ++i)
            if (known[i] > last)
                slotOf[i] = last = known[i];
            else if (known[i] >= 0)
                slotOf[i] = -2; // a second forearm, or one out of order: passed over
        for (size_t i = 0; i < chain.size();) {
            if (slotOf[i] != -1) {
                if (slotOf[i] >= 0) out[size_t(slotOf[i])] = {chain[i], Confidence::High};
                ++i;
                continue;
            }
            size_t end = i;
            while (end < chain.size() && slotOf[end] < 0)
                ++end;
            std::vector<int> run;
            for (size_t k = i; k < end; ++k)
                if (slotOf[k] == -1) run.push_back(chain[k]);
            int above = -1;
            for (size_t k = 0; k < i; ++k)
                above = std::max(above, slotOf[k]);
            const int below = end < chain.size() ? slotOf[end] : 4;
            const int free = below - above - 1;
            int first = above + 1;
            if (above < 0 && int(run.size()) < free)
                first = std::max(0, std::min(kind == LimbKind::Arm ? 1 : 0, below - int(run.size())));
            for (size_t k = 0; k < run.size() && first + int(k) < below; ++k)
                out[size_t(first) + k] = {run[k], unnamed};
            i = end;
        }
        return out;
    }

    void nameLimbs() {
        for (const LimbKind kind : {LimbKind::Arm, LimbKind::Leg})
            for (const BodySide s : {BodySide::Left, BodySide::Right})
                limbs_[limbIndex(kind, s)] = namedLimb(kind, s);
        // A mapping file that gives the right arm (or leg) to the first slots swaps the sides.
        for (const LimbKind kind : {LimbKind::Arm, LimbKind::Leg}) {
            const int first = kind == LimbKind::Arm ? ArmA : LegA,
                      second = kind == LimbKind::Arm ? ArmB : LegB;
            const NamedLimb& left = limbs_[limbIndex(kind, BodySide::Left)];
            const NamedLimb& right = limbs_[limbIndex(kind, BodySide::Right)];
            const bool swap = (fixedIn(first, right) && !fixedIn(first, left)) ||
                              (fixedIn(second, left) && !fixedIn(second, right));
            swapped_[kind == LimbKind::Arm ? 0 : 1] = swap;
            if (swap)
                m_.notes.push_back(std::string("the mapping file gives the character's right ") +
                                   (kind == LimbKind::Arm ? "arm to ARM_A" : "leg to LEG_A") +
                                   ": the left one goes to " + (kind == LimbKind::Arm ? "ARM_B" : "LEG_B"));
        }
    }
    /// Whether a fixed joint of the group belongs to the limb's branch.
    bool fixedIn(int group, const NamedLimb& limb) const {
        for (int k = 0; k < 4; ++k) {
            const int f = fixed_[size_t(group + k)];
            if (f < 0) continue;
            if (std::find(limb.members.begin(), limb.members.end(), f) != limb.members.end()) return true;
            if (limb.top >= 0 && tree_.isAncestor(limb.top, f)) return true;
        }
        return false;
    }
    /// The joint a limb group hangs from the body by: its named top, else its topmost fixed joint.
    int limbTop(int group) const {
        const NamedLimb& limb = limbs_[limbIndex(group)];
        if (limb.top >= 0) return limb.top;
        for (int k = 0; k < 4; ++k)
            if (fixed_[size_t(group + k)] >= 0) return fixed_[size_t(group + k)];
        return -1;
    }

    void placeLimb(int group, const NamedLimb& limb) {
        for (int k = 0; k < 4; ++k)
            place(group + k, limb.slots[size_t(k)]);
    }

    // --- The body ----------------------------------------------------------------------------

    /// The shallowest (or deepest) joint of a role, -1 when none.
    int named(BoneRole r, bool deepest = false) const {
        int best = -1;
        for (int j = 0; j < tree_.size(); ++j)
            if (role(j) == r && (best < 0 || (deepest ? tree_.depth(j) > tree_.depth(best)
                                                      : tree_.depth(j) < tree_.depth(best))))
                best = j;
        return best;
    }
    /// Where two limbs meet (or the one limb hangs from); -2 when none is known.
    int attachment(int groupA, int groupB) const {
        const int a = limbTop(groupA), b = limbTop(groupB);
        if (a >= 0 && b >= 0) return tree_.commonAncestor(a, b);
        if (a >= 0 || b >= 0) return tree_.parent(std::max(a, b));
        return -2;
    }
    /// Up from a joint through joints the names call spine, neck or head; the last one, or -1
    /// when there is none above it.
    int topOfBody(int from) const {
        int at = from;
        for (;;) {
            int next = -1;
            for (int c : tree_.children(at))
                if (isBodyRole(role(c)) && !used_[size_t(c)] &&
                    (next < 0 || tree_.branch(c) > tree_.branch(next)))
                    next = c;
            if (next < 0) break;
            at = next;
        }
        return at == from ? -1 : at;
    }

    Frame nameFrame() const {
        Frame f;
        if (const int h = named(BoneRole::Head); h >= 0) f.head = {h, Confidence::High};
        int up = f.head.joint;
        if (up < 0) up = named(BoneRole::Neck);
        if (up < 0) up = named(BoneRole::Spine, true);

        // The pelvis: where the legs and the spine part, or the pelvis the names give on the way.
        const int legs = attachment(LegA, LegB);
        if (legs == -2) {
            if (const int p = named(BoneRole::Pelvis); p >= 0) f.pelvis = {p, Confidence::High};
        } else {
            const int split = up >= 0 ? tree_.commonAncestor(legs, up) : legs;
            for (int j = legs; j >= 0; j = tree_.parent(j)) {
                if (role(j) == BoneRole::Pelvis) f.pelvis = {j, Confidence::High}; // the shallowest wins
                if (j == split) break;
            }
            for (int j = split >= 0 ? tree_.parent(split) : -1; j >= 0 && f.pelvis.joint < 0;
                 j = tree_.parent(j))
                if (role(j) == BoneRole::Pelvis) f.pelvis = {j, Confidence::High};
            if (f.pelvis.joint < 0) f.pelvis = {split >= 0 ? split : legs, Confidence::Medium};
        }
        return f;
    }

    /// The chest: where the arms leave the pelvis-to-head path, stepped down off the neck when
    /// the arms hang from it; without arms, the topmost spine joint on that path.
    Proposal chestOn(int pelvis, int head) const {
        const std::vector<int> path = tree_.path(pelvis, head);
        const int arms = attachment(ArmA, ArmB);
        int at = -1;
        if (arms != -2) {
            for (int j = arms; j >= 0 && at < 0; j = tree_.parent(j))
                if (tree_.onPath(j, pelvis, head)) at = j;
            auto i = std::find(path.begin(), path.end(), at);
            while (i != path.end() && i != path.begin() &&
                   (role(*i) == BoneRole::Neck || role(*i) == BoneRole::Head))
                --i;
            at = i == path.end() ? -1 : *i;
        } else {
            for (int j : path)
                if (role(j) == BoneRole::Spine) at = j;
        }
        if (at < 0 || at == pelvis || at == head) return {};
        return {at, role(at) == BoneRole::Spine ? Confidence::High : Confidence::Medium};
    }

    Frame findFrame() {
        Frame f = nameFrame();
        if (fixed_[Pelvis] >= 0) f.pelvis = {fixed_[Pelvis], Confidence::Given};
        if (fixed_[Head] >= 0) f.head = {fixed_[Head], Confidence::Given};
        if (fixed_[Chest] >= 0) f.chest = {fixed_[Chest], Confidence::Given};
        if (f.head.joint < 0) {
            // No joint is named head: the top of the named body above the arms (or the pelvis).
            const int arms = attachment(ArmA, ArmB);
            const int from = f.chest.joint >= 0 ? f.chest.joint : arms >= 0 ? arms : f.pelvis.joint;
            if (const int top = from >= 0 ? topOfBody(from) : -1; top >= 0) {
                f.head = {top, Confidence::Medium};
                m_.notes.push_back("no joint is named as the head: " + name(top) +
                                   ", the top of the spine and neck, takes its slot");
            }
        }
        if (f.pelvis.joint < 0 || f.head.joint < 0) {
            const std::optional<Frame> shape = shapeFrame();
            if (shape && f.pelvis.joint < 0) {
                f = {shape->pelvis, f.chest.joint >= 0 ? f.chest : shape->chest,
                     f.head.joint >= 0 ? f.head : shape->head, true};
                m_.notes.push_back("names did not tell the body apart: the skeleton's shape did (mirrored "
                                   "pairs of legs and arms)");
            } else if (shape && shape->head.joint >= 0) {
                f.head = shape->head;
                if (f.chest.joint < 0) f.chest = shape->chest;
                m_.notes.push_back("no joint is named as the head: the skeleton's shape gave " +
                                   name(f.head.joint));
            } else if (f.pelvis.joint < 0) {
                m_.notes.push_back("no pelvis: no joint is named for it, and the skeleton has no mirrored "
                                   "pairs of legs and arms to find it by");
            }
        }
        if (f.chest.joint < 0 && f.pelvis.joint >= 0 && f.head.joint >= 0)
            f.chest = chestOn(f.pelvis.joint, f.head.joint);
        return f;
    }

    void placeBody(const Frame& f) {
        const Confidence unnamed = f.byShape ? Confidence::Low : Confidence::Medium;
        place(Pelvis, f.pelvis);
        place(Head, f.head);
        place(Chest, f.chest);
        const int pelvis = joint(Pelvis), head = joint(Head), chest = joint(Chest);
        if (pelvis < 0 || head < 0) return;
        const std::vector<int> path = tree_.path(pelvis, head);
        const auto at = [&](int j) { return int(std::find(path.begin(), path.end(), j) - path.begin()); };
        const int last = int(path.size()) - 1;
        const int chestAt = chest >= 0 && at(chest) <= last ? at(chest) : -1;

        // The neck: the first joint named so above the chest, else the first joint above it.
        Proposal neck;
        const int neckFrom = std::max(chestAt, 0) + 1;
        for (int i = neckFrom; i < last && neck.joint < 0; ++i)
            if (role(path[size_t(i)]) == BoneRole::Neck) neck = {path[size_t(i)], Confidence::High};
        for (int i = neckFrom; i < last && neck.joint < 0; ++i)
            if (role(path[size_t(i)]) != BoneRole::Ignored) neck = {path[size_t(i)], unnamed};
        // Of joints stacked at one place, the last has a bone of its own to size a collider by.
        if (neck.joint >= 0)
            for (int i = at(neck.joint); i + 1 < last && coincident(path[size_t(i)], path[size_t(i + 1)]); ++i)
                neck.joint = path[size_t(i + 1)];
        place(Neck, neck);

        // The spine: joints between pelvis and chest, helpers at one place with another passed
        // over, spread evenly over the two slots.
        const int neckAt = joint(Neck) >= 0 ? at(joint(Neck)) : -1;
        const int spineEnd = chestAt >= 0 ? chestAt : neckAt >= 0 && neckAt <= last ? neckAt : last;
        std::vector<int> spine;
        int previous = pelvis;
        for (int i = 1; i < spineEnd; ++i) {
            const int j = path[size_t(i)];
            if (role(j) == BoneRole::Ignored || used_[size_t(j)] || coincident(j, previous) ||
                coincident(j, path[size_t(spineEnd)]))
                continue;
            spine.push_back(j);
            previous = j;
        }
        spine = thinned(spine, 2);
        for (size_t k = 0; k < spine.size(); ++k)
            place(1 + int(k), {spine[k], role(spine[k]) == BoneRole::Spine ? Confidence::High : unnamed});
    }

    // --- Shape -------------------------------------------------------------------------------

    /// The child that leads the longest way on, among usable ones; -1 when none.
    int mainChild(int j) const {
        int best = -1;
        for (int c : tree_.children(j))
            if (usable(c) && (best < 0 || tree_.branch(c) > tree_.branch(best))) best = c;
        return best;
    }
    /// Down from a joint along the longest branch: at most four joints, helpers at the place of
    /// the joint before passed over.
    std::vector<int> mainChain(int top) const {
        std::vector<int> chain{top};
        for (int j = mainChild(top); j >= 0 && chain.size() < 4; j = mainChild(j))
            if (!coincident(j, chain.back())) chain.push_back(j);
        return chain;
    }

    /// Sibling branches of equal make: as many joints, bone for bone as long, their ends apart.
    const std::vector<MirrorPair>& mirrorPairs() {
        if (pairsFound_) return pairs_;
        pairsFound_ = true;
        const double scale = tree_.scale();
        for (int j = 0; j < tree_.size(); ++j) {
            std::vector<int> kids;
            std::vector<std::vector<int>> chains;
            for (int c : tree_.children(j)) {
                if (!usable(c)) continue;
                kids.push_back(c);
                chains.push_back(mainChain(c));
            }
            for (size_t a = 0; a < kids.size(); ++a)
                for (size_t b = a + 1; b < kids.size(); ++b) {
                    const std::vector<int>& ca = chains[a];
                    const std::vector<int>& cb = chains[b];
                    if (ca.size() != cb.size() || ca.size() < 2) continue;
                    bool alike = true;
                    for (size_t k = 0; k < ca.size() && alike; ++k) {
                        const double la = tree_.segment(ca[k]), lb = tree_.segment(cb[k]);
                        alike = std::abs(la - lb) <= 0.1 * std::max(la, lb) + 0.01 * scale;
                    }
                    if (!alike ||
                        host::length(tree_.position(ca.back()) - tree_.position(cb.back())) < 0.05 * scale)
                        continue;
                    pairs_.push_back({j, {ca, cb}, tree_.branch(kids[a]) + tree_.branch(kids[b])});
                }
        }
        std::stable_sort(pairs_.begin(), pairs_.end(),
                         [](const MirrorPair& x, const MirrorPair& y) { return x.score > y.score; });
        return pairs_;
    }
    bool inside(int j, const MirrorPair& p) const {
        return tree_.isAncestor(p.chains[0].front(), j) || tree_.isAncestor(p.chains[1].front(), j);
    }

    /// The body by shape alone: the two largest mirrored pairs are the legs and the arms; the
    /// legs' pair is the one nearer the root; the pelvis is where both meet, the chest where
    /// the arms part, the head up the chest's remaining longest branch.
    std::optional<Frame> shapeFrame() {
        const std::vector<MirrorPair>& pairs = mirrorPairs();
        if (pairs.empty()) return std::nullopt;
        const MirrorPair* first = &pairs[0];
        const MirrorPair* second = nullptr;
        for (const MirrorPair& p : pairs)
            if (p.junction != first->junction && !inside(p.junction, *first) && !inside(first->junction, p)) {
                second = &p;
                break;
            }
        if (!second) return std::nullopt;
        const int top = tree_.commonAncestor(first->junction, second->junction);
        const auto below = [&](const MirrorPair* p) { return tree_.depth(p->junction) - tree_.depth(top); };
        const bool firstIsLegs =
            tree_.isAncestor(first->junction, second->junction) ||
            (!tree_.isAncestor(second->junction, first->junction) && below(first) <= below(second));
        shapeLegs_ = firstIsLegs ? first : second;
        shapeArms_ = firstIsLegs ? second : first;

        Frame f;
        const int legs = shapeLegs_->junction, arms = shapeArms_->junction;
        f.pelvis = {tree_.isAncestor(legs, arms) || top < 0 ? legs : top, Confidence::Low};
        f.chest = {arms, Confidence::Low};
        int neck = -1;
        for (int c : tree_.children(arms))
            if (c != shapeArms_->chains[0].front() && c != shapeArms_->chains[1].front() && usable(c) &&
                (neck < 0 || tree_.branch(c) > tree_.branch(neck)))
                neck = c;
        if (neck < 0) return f;
        // The head: where a fan of small bones (a face) starts, else the joint after the neck.
        std::vector<int> up;
        for (int j = neck; j >= 0 && up.size() < 4; j = mainChild(j))
            up.push_back(j);
        int head = -1;
        for (size_t i = 1; i < up.size() && head < 0; ++i)
            if (tree_.children(up[i]).size() >= 3) head = up[i];
        if (head < 0) {
            for (size_t i = 1; i < up.size() && head < 0; ++i)
                if (!coincident(up[i], up[i - 1])) head = up[i];
        }
        f.head = {head >= 0 ? head : neck, Confidence::Low};
        return f;
    }

    /// The character's left: across from up (pelvis to chest or head) and forward (where the
    /// feet point). Without feet, +X, as a character facing +Z with Y up has it.
    host::Vector leftDirection(const MirrorPair* legs) {
        const int pelvis = joint(Pelvis), top = joint(Chest) >= 0 ? joint(Chest) : joint(Head);
        const host::Vector up = pelvis >= 0 && top >= 0
                                    ? host::normalise(tree_.position(top) - tree_.position(pelvis))
                                    : host::Vector{0, 1, 0};
        host::Vector forward;
        for (const int group : {LegA, LegB})
            if (joint(group + 2) >= 0 && joint(group + 3) >= 0)
                forward += tree_.position(joint(group + 3)) - tree_.position(joint(group + 2));
        if (legs)
            for (const std::vector<int>& chain : legs->chains)
                if (chain.size() == 4) forward += tree_.position(chain[3]) - tree_.position(chain[2]);
        forward -= up * host::dot(forward, up);
        if (host::length(forward) < 1e-9 * std::max(tree_.scale(), 1e-30)) {
            m_.notes.push_back("the feet do not show which way the character faces: +X taken as its left");
            return {1, 0, 0};
        }
        return host::normalise(host::cross(up, forward));
    }

    /// Limbs the names did not give, from mirrored branches: the legs' pair hangs nearest the
    /// pelvis, the arms' pair at or above the chest.
    void placeShapeLimbs() {
        const bool armsMissing = groupEmpty(ArmA) || groupEmpty(ArmB),
                   legsMissing = groupEmpty(LegA) || groupEmpty(LegB);
        if (!armsMissing && !legsMissing) return;
        const int pelvis = joint(Pelvis), head = joint(Head) >= 0 ? joint(Head) : joint(Chest);
        if (pelvis < 0) return;
        const MirrorPair* legs = shapeLegs_;
        const MirrorPair* arms = shapeArms_;
        if (!legs || !arms) {
            // The body came by name: place each pair by where it leaves the pelvis-to-head path.
            const std::vector<int> path = head >= 0 ? tree_.path(pelvis, head) : std::vector<int>{pelvis};
            const int chest = joint(Chest);
            const auto along = [&](int from) {
                for (int j = from; j >= 0; j = tree_.parent(j))
                    if (const auto i = std::find(path.begin(), path.end(), j); i != path.end())
                        return int(i - path.begin());
                return -1;
            };
            const int chestAt = chest >= 0 ? along(chest) : int(path.size());
            for (const MirrorPair& p : mirrorPairs()) {
                const bool free =
                    std::none_of(p.chains.begin(), p.chains.end(), [&](const std::vector<int>& c) {
                        return std::any_of(c.begin(), c.end(), [&](int j) { return used_[size_t(j)]; });
                    });
                const int a = along(p.junction);
                if (!free || a < 0) continue;
                if (!legs && a < chestAt)
                    legs = &p;
                else if (!arms && a >= chestAt)
                    arms = &p;
            }
        }
        const host::Vector left = leftDirection(legs);
        const auto placePair = [&](const MirrorPair* p, int groupLeft, int groupRight, LimbKind kind) {
            if (!p) return;
            const auto centre = [&](const std::vector<int>& c) {
                host::Vector sum;
                for (int j : c)
                    sum += tree_.position(j);
                return sum / double(c.size());
            };
            const bool firstLeft = host::dot(centre(p->chains[0]) - centre(p->chains[1]), left) >= 0;
            for (int k = 0; k < 2; ++k) {
                const int group = (k == 0) == firstLeft ? groupLeft : groupRight;
                if (!groupEmpty(group)) continue;
                const std::vector<int>& chain = p->chains[size_t(k)];
                const LimbProposal slots =
                    fitLimb(chain, std::vector<int>(chain.size(), -1), kind, Confidence::Low);
                for (int s = 0; s < 4; ++s)
                    place(group + s, slots[size_t(s)]);
            }
        };
        if (armsMissing) placePair(arms, ArmA, ArmB, LimbKind::Arm);
        if (legsMissing) placePair(legs, LegA, LegB, LimbKind::Leg);
    }

    /// Slots of a limb left empty around joints the mapping file gave: between two given
    /// joints the joints between them, below the lowest the longest branch on, above the
    /// highest its parents up to the body.
    void extendFromFixed(int group) {
        for (int k = 0; k < 4; ++k) {
            if (joint(group + k) >= 0) continue;
            int above = k - 1, below = k + 1;
            while (above >= 0 && joint(group + above) < 0)
                --above;
            while (below < 4 && joint(group + below) < 0)
                ++below;
            if (below == 4) below = -1;
            int pick = -1;
            if (above >= 0 && below >= 0) {
                const std::vector<int> between = tree_.path(joint(group + above), joint(group + below));
                for (size_t i = 1; i + 1 < between.size() && pick < 0; ++i)
                    if (usable(between[i])) pick = between[i];
            } else if (above >= 0) {
                pick = joint(group + above);
                for (int step = above; step < k && pick >= 0; ++step)
                    pick = mainChild(pick);
            } else if (below >= 0) {
                // Up no further than the body: a joint taken (the chest) ends the way.
                pick = joint(group + below);
                for (int step = k; step < below && pick >= 0; ++step) {
                    pick = tree_.parent(pick);
                    if (pick >= 0 && !usable(pick)) pick = -1;
                }
            }
            place(group + k, {pick, Confidence::Low});
        }
    }

    // --- Notes -------------------------------------------------------------------------------

    void noteGaps() {
        for (const int group : {Body, ArmA, LegA, ArmB, LegB}) {
            std::vector<std::string> empty, found;
            for (int k = group; k < group + groupSize(group); ++k)
                if (joint(k) < 0)
                    empty.push_back(symbol(k));
                else
                    found.push_back(name(joint(k)));
            if (empty.empty()) continue;
            std::string text = groupName(group) + ": ";
            if (found.empty())
                text += "no joints found";
            else {
                text += "the skeleton has no distinct joint for";
                for (const std::string& e : empty)
                    text += " " + e;
                text += " (found";
                for (const std::string& f : found)
                    text += " " + f;
                text += ")";
            }
            m_.notes.push_back(text);
        }
    }

    const std::vector<SkeletonJoint>& s_;
    SkeletonTree tree_;
    const SlotJoints& fixed_;
    std::vector<BoneName> names_;
    std::vector<bool> used_;
    BoneMapping m_;
    std::array<NamedLimb, 4> limbs_;            ///< left arm, right arm, left leg, right leg
    std::array<bool, 2> swapped_{false, false}; ///< arms, legs: the file put the right side first
    std::vector<MirrorPair> pairs_;
    bool pairsFound_ = false;
    const MirrorPair* shapeLegs_ = nullptr;
    const MirrorPair* shapeArms_ = nullptr;
};

const char* howText(MappedBy how) {
    switch (how) {
    case MappedBy::Name:
        return "name";
    case MappedBy::Shape:
        return "shape";
    case MappedBy::File:
        return "file";
    case MappedBy::None:
        break;
    }
    return "";
}

const char* confidenceText(Confidence c) {
    switch (c) {
    case Confidence::High:
        return "high";
    case Confidence::Medium:
        return "medium";
    case Confidence::Low:
        return "low";
    case Confidence::Given:
        return "given";
    case Confidence::None:
        break;
    }
    return "";
}

std::string padded(const std::string& text, size_t width) {
    return text + std::string(text.size() < width ? width - text.size() : 1, ' ');
}

} // namespace

std::vector<SkeletonJoint> skeletonOf(const host::Document& doc) {
    std::vector<SkeletonJoint> out;
    std::map<host::NodeId, int> index;
    for (const host::Object& o : allObjects(doc)) {
        if (o.type() != host::type::Joint) continue;
        SkeletonJoint j;
        j.name = o.name();
        j.path = objectPath(o);
        j.position = o.globalPosition();
        j.id = o.id();
        for (host::Object p = o.parent(); p.alive(); p = p.parent())
            if (const auto it = index.find(p.id()); it != index.end()) {
                j.parent = it->second;
                break;
            }
        index[o.id()] = static_cast<int>(out.size());
        if (j.parent >= 0) out[size_t(j.parent)].children.push_back(static_cast<int>(out.size()));
        out.push_back(std::move(j));
    }
    return out;
}

bool BoneMapping::complete() const {
    return std::all_of(joints.begin(), joints.end(), [](int j) { return j >= 0; });
}

std::vector<int> BoneMapping::unfilledSlots() const {
    std::vector<int> out;
    for (size_t i = 0; i < joints.size(); ++i)
        if (joints[i] < 0) out.push_back(static_cast<int>(i));
    return out;
}

int slotOfSymbol(std::string_view symbol) {
    for (size_t slot = 0; slot < SlotCount; ++slot)
        if (symbol == BoneSlots[slot].symbol) return int(slot);
    return -1;
}

BoneMapping mapBones(const std::vector<SkeletonJoint>& skeleton) {
    SlotJoints none;
    none.fill(-1);
    return mapBones(skeleton, none);
}

BoneMapping mapBones(const std::vector<SkeletonJoint>& skeleton, const SlotJoints& fixed) {
    refuseBadEntries(fixed, skeleton, "");
    return Mapper(skeleton, fixed).run();
}

SlotJoints readMappingFile(const std::vector<SkeletonJoint>& skeleton, const std::string& file) {
    // A folder opens as a stream on some systems and fails only on the first read, with the
    // library's words and no file name.
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
        throw CommandError(file + ": cannot read the mapping file: it is a folder");
    std::ifstream in(file);
    if (!in) throw CommandError(file + ": cannot read the mapping file");
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(in, nullptr, false);
    } catch (const std::exception& e) {
        throw CommandError(file + ": cannot read the mapping file: " + e.what());
    }
    if (j.is_discarded() || !j.is_object())
        throw CommandError(file +
                           ": a mapping file is one JSON object from slot symbol to joint name or path");
    SlotJoints out;
    out.fill(-1);
    for (const auto& item : j.items()) {
        const std::string symbol = item.key();
        const nlohmann::json& value = item.value();
        const int slot = slotOfSymbol(symbol);
        if (slot < 0)
            throw CommandError(file + ": \"" + symbol + "\" is not a bone slot (" + BoneSlots.front().symbol +
                               " ... " + BoneSlots.back().symbol + ")");
        if (!value.is_string()) throw CommandError(file + ": " + symbol + ": expected a joint name or path");
        const std::string wanted = value.get<std::string>();
        std::vector<int> found;
        for (size_t i = 0; i < skeleton.size(); ++i)
            if (skeleton[i].path == wanted) found = {static_cast<int>(i)};
        if (found.empty())
            for (size_t i = 0; i < skeleton.size(); ++i)
                if (skeleton[i].name == wanted) found.push_back(static_cast<int>(i));
        if (found.empty()) throw CommandError(file + ": " + symbol + ": no joint named \"" + wanted + "\"");
        if (found.size() > 1) {
            std::string paths;
            for (int f : found)
                paths += (paths.empty() ? "" : ", ") + skeleton[size_t(f)].path;
            throw CommandError(file + ": " + symbol + ": several joints are named \"" + wanted + "\" (" +
                               paths + "); give a path");
        }
        out[size_t(slot)] = found.front();
    }
    refuseBadEntries(out, skeleton, file + ": ");
    return out;
}

std::vector<MappingRow> mappingRows(const BoneMapping& mapping, const std::vector<SkeletonJoint>& skeleton) {
    std::vector<MappingRow> rows;
    for (size_t i = 0; i < SlotCount; ++i)
        rows.push_back({slotSymbol(i), mapping.joints[i] < 0 ? "(not found)" : skeleton[size_t(mapping.joints[i])].name,
                        howText(mapping.how[i]), confidenceText(mapping.confidence[i])});
    return rows;
}

std::string mappingTable(const BoneMapping& mapping, const std::vector<SkeletonJoint>& skeleton) {
    std::ostringstream out;
    out << "slot  symbol        joint                          found by  confidence\n";
    const std::vector<MappingRow> rows = mappingRows(mapping, skeleton);
    for (size_t i = 0; i < SlotCount; ++i) {
        std::ostringstream line;
        line << (i < 10 ? " " : "") << i << "    " << padded(rows[i].slot, 14) << padded(rows[i].joint, 31)
             << padded(rows[i].foundBy, 10) << rows[i].confidence;
        std::string text = line.str();
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << "\n";
    }
    for (const std::string& note : mapping.notes)
        out << "note: " << note << "\n";
    const auto unfilled = mapping.unfilledSlots();
    if (!unfilled.empty()) {
        out << "Could not fill " << unfilled.size() << " of " << SlotCount << " slots:";
        for (int s : unfilled)
            out << " " << slotSymbol(size_t(s));
        out << " (name them in a mapping file: --map FILE)\n";
    }
    return out.str();
}

} // namespace flumpet::app
