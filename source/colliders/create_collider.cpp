#include "colliders/create_collider.h"

#include "colliders/box_fitting.h"
#include "colliders/collider_lists.h"
#include "colliders/cube_collider.h"
#include "colliders/slice_mesh.h"
#include "host/geometry_handles.h"
#include "parameters.h"

#include <algorithm>
#include <vector>

namespace flumpet {

namespace {

/// What the walk over the meshes found: whether a piece was cut, and the meshes to fit to.
struct MeshWalk {
    bool sliced = false;
    std::vector<host::Object> meshes;
};

/// The polygon objects of the character meshes list, slicing each that carries a weight tag.
MeshWalk walkListedMeshes(CommandContext& ctx, const host::Object& generator, const ListRef& list,
                          const host::Object& bone, const ColliderChoice& choice) {
    MeshWalk walk;
    const host::Document doc = generator.document();
    for (int32_t i = 0; i < list.count(); ++i) {
        const host::Object mesh(doc.host(), list.at(i, doc).id());
        if (!mesh.alive() || mesh.type() != host::type::Polygon) continue;
        walk.meshes.push_back(mesh);
        const host::WeightTag weights(mesh.tag(host::tagtype::Weight));
        if (weights.alive() && choice.slice && sliceMesh(ctx, generator, mesh, bone, weights, choice.alsoExtra))
            walk.sliced = true;
    }
    return walk;
}

/// The meshes whose collected weight tags weight the bone, slicing each.
MeshWalk walkWeightedMeshes(CommandContext& ctx, const host::Object& generator, const host::Object& bone,
                            const ColliderChoice& choice) {
    MeshWalk walk;
    const host::Document doc = bone.document();
    // A copy: slicing must not be disturbed by anything that touches the context's list.
    const std::vector<host::NodeId> tags = ctx.weightTags;
    for (const host::NodeId id : tags) {
        const host::WeightTag weights(doc.resolveTag(id));
        if (!weights.alive()) continue;
        const int32_t index = weights.jointIndex(bone);
        const host::Object mesh = weights.object();
        if (index == -1 || weights.weightCount(index) <= 0 || mesh.type() != host::type::Polygon) continue;
        if (choice.slice && sliceMesh(ctx, generator, mesh, bone, weights, choice.alsoExtra)) walk.sliced = true;
        walk.meshes.push_back(mesh);
    }
    return walk;
}

/// The box the caller gave, or a new box collider for the bone.
host::Object boxFor(CommandContext& ctx, const host::Object& generator, const host::Object& box,
                    const host::Object& bone, const ColliderChoice& choice) {
    return box.alive() ? box : createCubeCollider(ctx, generator, bone, choice.alsoExtra);
}

/// The distances from the box to every mesh, one solver run after another.
FittingLists fitTo(const std::vector<host::Object>& meshes, const host::Object& box) {
    FittingLists lists;
    for (const host::Object& mesh : meshes) lists.append(geRaySolver(mesh, box));
    return lists;
}

} // namespace

void createCollider(CommandContext& ctx, const host::Object& generator, const host::Object& box,
                    const host::Object& bone, const ColliderChoice& choice) {
    if (!generator.alive() || (!box.alive() && !bone.alive())) return;
    const ListRef characterMeshes = ensureList(generator, SETTINGS_RETARGET_CHARACTER_MESH);

    host::Object fitted;
    FittingLists lists;
    MeshWalk walk;
    if (!characterMeshes.empty()) walk = walkListedMeshes(ctx, generator, characterMeshes, bone, choice);
    if (walk.sliced) return;
    if (!walk.meshes.empty()) {
        fitted = boxFor(ctx, generator, box, bone, choice);
        lists = fitTo(walk.meshes, fitted);
    } else if (bone.alive()) {
        walk = walkWeightedMeshes(ctx, generator, bone, choice);
        if (walk.sliced) return;
        fitted = boxFor(ctx, generator, box, bone, choice);
        lists = fitTo(walk.meshes, fitted);
        if (walk.meshes.empty()) simpleSolver(fitted);
    } else {
        // Re-fitting a selected box: to the polygon object selected last.
        const host::Document doc = generator.document();
        host::Object target;
        for (const host::Object& o : doc.activeObjects(host::selection::Children | host::selection::SelectionOrder))
            if (o.type() == host::type::Polygon) target = o;
        if (!target.alive()) {
            simpleSolver(box);
            return;
        }
        fitted = box;
        lists = geRaySolver(target, box);
    }

    if (lists.filled() && fitted.alive()) {
        // A box the caller gave changes size; one made here is new, its record covers it.
        if (fitted == box) fitted.document().addUndo(host::undo::ChangeSmall, fitted);
        // An axis along which no ray met the mesh keeps the size the box has.
        if (const auto x = fittedHalfWidth(lists.x, lists.xHits))
            fitted.setParameter(host::DescID({host::primitive::CubeSize}, {host::param::VectorX}), static_cast<double>(2 * *x));
        if (const auto z = fittedHalfWidth(lists.z, lists.zHits))
            fitted.setParameter(host::DescID({host::primitive::CubeSize}, {host::param::VectorZ}), static_cast<double>(2 * *z));
    } else {
        simpleSolver(box);
    }
}

} // namespace flumpet
