/*
 * For each skeleton joint, works out how much of the skin it owns: across every polygon object
 * with a weight tag, each point goes to the joint with its largest weight. The points each joint
 * owns give its share of all owned points, their mean world position and their reach from the
 * joint toward that mean.
 */
#include "skin_shares.h"

#include "host/geometry_handles.h"
#include "host/ids.h"
#include "object_paths.h"

#include <algorithm>
#include <map>

namespace flumpet::app {

std::vector<JointSkin> skinOf(const host::Document& doc, const std::vector<SkeletonJoint>& skeleton) {
    // Joints of a weight tag that are not in the skeleton are skipped below.
    std::map<host::NodeId, size_t> index;
    for (size_t j = 0; j < skeleton.size(); ++j)
        index[skeleton[j].id] = j;
    std::vector<JointSkin> skin(skeleton.size());
    std::vector<host::Vector> sum(skeleton.size());
    std::vector<double> owned(skeleton.size(), 0.0);
    std::vector<std::vector<host::Vector>> pointsOf(skeleton.size());
    double points = 0.0;
    for (const host::Object& o : allObjects(doc)) {
        const host::PolygonObject mesh(o);
        const host::WeightTag tag(o.tag(host::tagtype::Weight));
        if (!mesh.alive() || !tag.alive()) continue;
        const std::span<const host::Vector> p = mesh.points();
        // Each point goes to its heaviest joint, so blended skin is counted once.
        std::vector<double> heaviest(p.size(), 0.0);
        // With a strict comparison, ties keep the joint met first and a weight of 0 never owns a
        // point.
        std::vector<int> owner(p.size(), -1);
        for (int32_t t = 0; t < tag.jointCount(); ++t) {
            const auto it = index.find(tag.joint(t).id());
            if (it == index.end()) continue;
            for (const host::WeightEntry& w : tag.weights(t))
                if (w.point >= 0 && size_t(w.point) < p.size() && w.weight > heaviest[size_t(w.point)]) {
                    heaviest[size_t(w.point)] = w.weight;
                    owner[size_t(w.point)] = int(it->second);
                }
        }
        // Points are taken to world space so that meshes with different placements add up alike.
        const host::Matrix world = mesh.globalMatrix();
        for (size_t i = 0; i < p.size(); ++i) {
            if (owner[i] < 0) continue;
            points += 1.0;
            owned[size_t(owner[i])] += 1.0;
            sum[size_t(owner[i])] = sum[size_t(owner[i])] + world * p[i];
            pointsOf[size_t(owner[i])].push_back(world * p[i]);
        }
    }
    for (size_t j = 0; j < skeleton.size(); ++j) {
        // For example, 300 owned points out of 1200 give a share of 0.25.
        skin[j].share = points > 0.0 ? owned[j] / points : 0.0;
        skin[j].centre = owned[j] > 0.0 ? sum[j] * (1.0 / owned[j]) : skeleton[j].position;
        // Reach is the largest distance along this direction and starts at 0, so points behind the
        // joint never make it negative.
        const host::Vector toward = host::normalise(skin[j].centre - skeleton[j].position);
        for (const host::Vector& q : pointsOf[j])
            skin[j].reach = std::max(skin[j].reach, host::dot(q - skeleton[j].position, toward));
    }
    return skin;
}

} // namespace flumpet::app
