#include "chain_template.h"

#include "host/math.h"
#include "object_paths.h"
#include "parameter_table.h"
#include "parameters.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace flumpet::app {

namespace {

/// The child joint that lies most toward the joint's own skin: where its collider should run.
/// Without skin of its own to go by (or skin centred on the joint), the child with the most
/// skeleton below it. -1 for a leaf.
int childTowardSkin(const ChainInputs& in, int j, const std::vector<double>& below) {
    const SkeletonJoint& joint = in.skeleton[size_t(j)];
    if (joint.children.empty()) return -1;
    const host::Vector towardSkin = in.skin[size_t(j)].centre - joint.position;
    const double reach = host::length(towardSkin);
    int best = joint.children.front();
    double bestScore = -1e300;
    for (int c : joint.children) {
        const host::Vector bone = in.skeleton[size_t(c)].position - joint.position;
        const double length = host::length(bone);
        // Alignment with the skin first; the longer branch where the skin does not tell.
        double score = below[size_t(c)];
        if (reach > 0.0 && length > 0.0)
            score = host::dot(bone, towardSkin) / (length * reach) * 1e6 + below[size_t(c)];
        if (score > bestScore) {
            bestScore = score;
            best = c;
        }
    }
    return best;
}

} // namespace

ChainPlan planChains(const ChainInputs& in) {
    const std::vector<SkeletonJoint>& s = in.skeleton;
    const size_t n = s.size();
    ChainPlan plan;
    std::vector<bool> fresh(n, false), body(n, false);
    const bool anyExisting = std::find(in.existing.begin(), in.existing.end(), true) != in.existing.end();
    double threshold = BodyPartShare;
    if (!anyExisting) {
        // A skeleton of many bones (a snake's vertebrae, a detailed humanoid's spine and limbs)
        // spreads its skin thin: half a joint's fair share still makes it a body part.
        size_t skinned = 0;
        for (size_t j = 0; j < n; ++j) skinned += in.candidate[j] && in.skin[j].share > 0.0;
        if (skinned > 0) threshold = std::min(threshold, 0.5 / double(skinned));
    }
    for (size_t j = 0; j < n; ++j) {
        fresh[j] =
            in.candidate[j] && !in.existing[j] && in.skin[j].share > 0.0 && in.skin[j].share >= threshold;
        body[j] = fresh[j] || in.existing[j];
        if (in.candidate[j] && !body[j]) plan.leftOut.push_back(int(j));
    }
    // Parents come before children: a backward sweep gives each joint the skin and the length
    // of the skeleton below it.
    std::vector<double> below(n, 0.0), skinBelow(n, 0.0);
    for (size_t j = n; j-- > 0;) {
        skinBelow[j] += fresh[j] ? in.skin[j].share : 0.0;
        if (const int p = s[j].parent; p >= 0) {
            below[size_t(p)] =
                std::max(below[size_t(p)], below[j] + host::length(s[j].position - s[size_t(p)].position));
            skinBelow[size_t(p)] += skinBelow[j];
        }
    }
    std::vector<int> bodyParent(n, -1), toward(n, -1), next(n, -1);
    for (size_t j = 0; j < n; ++j) {
        for (int p = s[j].parent; p >= 0; p = s[size_t(p)].parent)
            if (body[size_t(p)]) {
                bodyParent[j] = p;
                break;
            }
        toward[j] = childTowardSkin(in, int(j), below);
        // A chain goes on into that child when it is a new body hanging right below.
        if (fresh[j] && toward[j] >= 0 && fresh[size_t(toward[j])] && in.sceneChild[size_t(toward[j])])
            next[j] = toward[j];
    }
    const auto isTop = [&](size_t j) {
        return fresh[j] && !(s[j].parent >= 0 && next[size_t(s[j].parent)] == int(j));
    };
    const auto chainFrom = [&](int top) {
        ChainPlan::Chain chain;
        for (int j = top; j >= 0; j = next[size_t(j)])
            chain.bodies.push_back(j);
        chain.end = toward[size_t(chain.bodies.back())];
        chain.joinedTo = bodyParent[size_t(top)];
        chain.joined = top;
        return chain;
    };
    // The top body of a joint's part of the skeleton (the part below one body with none above).
    std::vector<int> rootOf(n, -1);
    for (size_t j = 0; j < n; ++j)
        if (body[j]) rootOf[j] = bodyParent[j] < 0 ? int(j) : rootOf[size_t(bodyParent[j])];
    // Parts hanging from no body: with bodies already there, all of them are joined on; else the
    // part with the most skin is the rig's root and the others are joined to it.
    std::vector<int> loose;
    for (size_t j = 0; j < n; ++j)
        if (fresh[j] && bodyParent[j] < 0) loose.push_back(int(j));
    std::stable_sort(loose.begin(), loose.end(),
                     [&](int a, int b) { return skinBelow[size_t(a)] > skinBelow[size_t(b)]; });
    std::vector<bool> placed(n, false);
    std::vector<int> built; // bodies that chains already planned will have (and the existing ones)
    for (size_t j = 0; j < n; ++j)
        if (in.existing[j]) built.push_back(int(j));
    const auto planPart = [&](int root) {
        for (size_t j = 0; j < n; ++j) {
            if (!isTop(j) || rootOf[j] != root || placed[j]) continue;
            placed[j] = true;
            plan.chains.push_back(chainFrom(int(j)));
            built.insert(built.end(), plan.chains.back().bodies.begin(), plan.chains.back().bodies.end());
        }
    };
    size_t firstLoose = 0;
    if (!anyExisting && !loose.empty()) {
        planPart(loose.front());
        firstLoose = 1;
    }
    for (size_t j = 0; j < n; ++j)
        if (in.existing[j]) planPart(int(j));
    for (size_t l = firstLoose; l < loose.size(); ++l) {
        const int root = loose[l];
        const size_t first = plan.chains.size();
        planPart(root);
        if (plan.chains.size() == first) continue;
        // Joined where the two parts come closest.
        ChainPlan::Chain& top = plan.chains[first];
        double nearest = 1e300;
        for (int other : built) {
            if (rootOf[size_t(other)] == root) continue;
            for (int mine : built) {
                if (rootOf[size_t(mine)] != root) continue;
                const double d = host::length(s[size_t(other)].position - s[size_t(mine)].position);
                if (d < nearest) {
                    nearest = d;
                    top.joined = mine;
                    top.joinedTo = other;
                }
            }
        }
    }
    return plan;
}

std::string chainTable(const ChainPlan& plan, const std::vector<SkeletonJoint>& skeleton) {
    const auto name = [&](int j) { return skeleton[size_t(j)].name; };
    std::string table;
    for (size_t c = 0; c < plan.chains.size(); ++c) {
        const ChainPlan::Chain& chain = plan.chains[c];
        std::string line = "chain ";
        line += std::to_string(c + 1);
        line += ": ";
        for (size_t k = 0; k < chain.bodies.size(); ++k) {
            if (k) line += " > ";
            line += name(chain.bodies[k]);
        }
        if (chain.joinedTo < 0)
            line += ", the root";
        else if (chain.joined == chain.bodies.front())
            line += ", joined to " + name(chain.joinedTo);
        else
            line += ", joined to " + name(chain.joinedTo) + " at " + name(chain.joined);
        table += line + "\n";
    }
    if (!plan.leftOut.empty()) {
        std::string line = "no body of their own (too little skin):";
        for (int j : plan.leftOut) {
            line += ' ';
            line += name(j);
        }
        table += line + "\n";
    }
    return table;
}

namespace {

// What the create command gives every slot body.
constexpr double SlotBodyDensity = 1000.0;
constexpr double SlotBodyRotationMass = 10.0;

std::string idList(const std::vector<host::NodeId>& ids) {
    std::string list;
    for (host::NodeId id : ids) {
        if (!list.empty()) list += ',';
        list += '#';
        list += std::to_string(id);
    }
    return list;
}

/// A joint under the leaf where its skin ends: toward the skin's centre, or on along the bone
/// from the parent when the skin is centred on the joint. None when the skin shows no end.
host::Object addEndJoint(RunContext& context, const std::vector<SkeletonJoint>& skeleton, int leaf,
                         const JointSkin& skin) {
    const SkeletonJoint& joint = skeleton[size_t(leaf)];
    host::Vector toward = host::normalise(skin.centre - joint.position);
    double reach = skin.reach;
    if (host::length(toward) == 0.0 && joint.parent >= 0) {
        toward = host::normalise(joint.position - skeleton[size_t(joint.parent)].position);
        reach = 0.0;
    }
    if (!(reach > 0.0) || host::length(toward) == 0.0) return {};
    const host::Object parent = context.doc.resolve(joint.id).isInstanceOf(host::type::AnyObject)
                                    ? host::Object(context.doc.host(), joint.id)
                                    : host::Object{};
    if (!parent.alive()) return {};
    host::Host& host = *context.doc.host();
    const host::Object end(&host, host.allocObject(host::type::Joint));
    end.setName(joint.name + "_end");
    context.doc.startUndo();
    const bool inserted = context.doc.insertLast(end, parent);
    if (inserted) {
        // A hair beyond the skin, so that the cut at the collider's end keeps all of it.
        host::Matrix at = parent.globalMatrix();
        at.off = joint.position + toward * (reach * 1.01);
        end.setGlobalMatrix(at);
        context.doc.addUndo(host::undo::NewObject, end);
    }
    context.doc.endUndo();
    if (!inserted) {
        end.free();
        return {};
    }
    return end;
}

} // namespace

std::vector<std::string> buildChains(RunContext& context, const ChainPlan& plan,
                                     const std::vector<SkeletonJoint>& skeleton,
                                     const std::vector<JointSkin>& skin, bool springs) {
    const auto idOf = [&](int j) { return skeleton[size_t(j)].id; };
    const auto select = [&](const std::vector<host::NodeId>& ids) {
        runStep(context, Step{StepKind::Select, idList(ids), "--select"});
    };
    const auto press = [&](int32_t button) { pressButton(context, button, "chains"); };
    const auto mode = [&](int32_t m) { setParameter(context, CONNECTOR_MODE, std::to_string(m), "chains"); };
    // The user's selection, given back at the end.
    std::vector<host::NodeId> selected;
    for (const host::Object& o :
         context.doc.activeObjects(host::selection::Children | host::selection::SelectionOrder))
        selected.push_back(o.id());
    host::Value previous;
    const bool hadMode = context.generator.getParameter(
        host::DescID(CONNECTOR_MODE), previous);

    // Where each chain's last collider ends: its end joint, or one added under a leaf.
    std::vector<std::string> added;
    std::vector<host::NodeId> endOf(plan.chains.size(), host::NoNode);
    for (size_t c = 0; c < plan.chains.size(); ++c) {
        const ChainPlan::Chain& chain = plan.chains[c];
        if (!chain.leafEnd()) {
            endOf[c] = idOf(chain.end);
            continue;
        }
        const int leaf = chain.bodies.back();
        if (const host::Object end = addEndJoint(context, skeleton, leaf, skin[size_t(leaf)]); end.alive()) {
            endOf[c] = end.id();
            added.push_back(end.name());
        }
    }

    // Chain bodies are set up from the advanced settings, which by default hold them to the
    // animation and make them lighter; here they fall as the slot bodies do and weigh alike.
    host::Value followPosition = 0.0, followRotation = 0.0;
    context.generator.getParameter(
        host::DescID(SETTINGS_CONTROL_FOLLOW_POSITION), followPosition);
    context.generator.getParameter(
        host::DescID(SETTINGS_CONTROL_FOLLOW_ROTATION), followRotation);
    const auto set = [&](int32_t param, const host::Value& value) {
        setParameter(context, param, valueText(value), "chains");
    };
    set(ADDITIONAL_SETTINGS_CONTROL_FOLLOW_POSITION, followPosition);
    set(ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION, followRotation);
    set(ADDITIONAL_SETTINGS_CONTROL_FOLLOW_DENSITY, host::Value(SlotBodyDensity));
    set(ADDITIONAL_SETTINGS_CONTROL_FOLLOW_ROTATION_MASS, host::Value(SlotBodyRotationMass));

    // Chains first, then the joins between them. A leaf left without an end joint gets its body
    // from its join, made right after its chain, so that the collider takes the leaf itself as
    // the place it ends (a chain build leaves its last joint as the end of the next collider).
    std::vector<bool> joined(plan.chains.size(), false);
    mode(1);
    for (size_t c = 0; c < plan.chains.size(); ++c) {
        const ChainPlan::Chain& chain = plan.chains[c];
        const host::NodeId top = idOf(chain.bodies.front());
        if (endOf[c] != host::NoNode) {
            select({top, endOf[c]});
            press(CMD_GENERATE_SELECTED);
            continue;
        }
        select(chain.bodies.size() > 1 ? std::vector<host::NodeId>{top, idOf(chain.bodies.back())}
                                       : std::vector<host::NodeId>{top});
        press(CMD_GENERATE_SELECTED);
        if (chain.bodies.size() > 1) {
            select({idOf(chain.bodies.back()), idOf(chain.bodies[chain.bodies.size() - 2])});
            press(CMD_CONNECT_SELECTED);
        } else if (chain.joinedTo >= 0) {
            select({idOf(chain.joined), idOf(chain.joinedTo)});
            press(CMD_CONNECT_SELECTED);
            joined[c] = true;
        }
    }
    // One connect per body that chains hang from.
    const auto joinAll = [&](const std::vector<bool>& done) {
        std::vector<int> targets;
        std::map<int, std::vector<host::NodeId>> members;
        for (size_t c = 0; c < plan.chains.size(); ++c) {
            const ChainPlan::Chain& chain = plan.chains[c];
            if (chain.joinedTo < 0 || done[c]) continue;
            if (members[chain.joinedTo].empty()) targets.push_back(chain.joinedTo);
            members[chain.joinedTo].push_back(idOf(chain.joined));
        }
        for (int target : targets) {
            std::vector<host::NodeId> selection = members[target];
            selection.push_back(idOf(target));
            select(selection);
            press(CMD_CONNECT_SELECTED);
        }
    };
    joinAll(joined);

    if (springs) {
        // A bend spring beside every connector: along the chains, at the leaves, at the joins.
        mode(4);
        for (size_t c = 0; c < plan.chains.size(); ++c) {
            const ChainPlan::Chain& chain = plan.chains[c];
            const bool ended = endOf[c] != host::NoNode;
            if (chain.bodies.size() + (ended ? 1 : 0) >= 3) {
                select({idOf(chain.bodies.front()), ended ? endOf[c] : idOf(chain.bodies.back())});
                press(CMD_GENERATE_SELECTED);
            }
            if (!ended && chain.bodies.size() > 1) {
                select({idOf(chain.bodies.back()), idOf(chain.bodies[chain.bodies.size() - 2])});
                press(CMD_CONNECT_SELECTED);
            }
        }
        joinAll(std::vector<bool>(plan.chains.size(), false));
    }
    const int32_t* before = hadMode ? std::get_if<int32_t>(&previous) : nullptr;
    mode(before ? *before : 0);
    select(selected);
    return added;
}

} // namespace flumpet::app
