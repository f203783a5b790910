#include "model_import.h"

#include "host/geometry_handles.h"
#include "host/ids.h"
#include "import_weld.h"
#include "length_units.h"
#include "object_paths.h"
#include "scene/engine.h"
#include "scene/scene_file.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cctype>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

namespace flumpet::app {

namespace {

host::Matrix toMatrix(const aiMatrix4x4& m) {
    // Column vectors: the axes are the first three columns, the offset the fourth.
    host::Matrix out;
    out.v1 = {m.a1, m.b1, m.c1};
    out.v2 = {m.a2, m.b2, m.c2};
    out.v3 = {m.a3, m.b3, m.c3};
    out.off = {m.a4, m.b4, m.c4};
    return out;
}

/// A node's children; empty places (some readers leave them) are skipped.
std::vector<const aiNode*> childrenOf(const aiNode* n) {
    std::vector<const aiNode*> out;
    if (!n || !n->mChildren) return out;
    for (unsigned i = 0; i < n->mNumChildren; ++i)
        if (n->mChildren[i]) out.push_back(n->mChildren[i]);
    return out;
}

class Importer {
  public:
    Importer(scene::Engine& engine, const host::Document& doc, const std::string& path,
             const std::function<void(const std::string&)>& note, const ImportOptions& options)
        : engine_(engine), doc_(doc), path_(path), note_(note), options_(options) {}

    ImportReport run(const aiScene& scene) {
        scene_ = &scene;
        // Without meshes of its own the import library makes stand-in meshes; they are not the
        // character's.
        meshes_ = (scene.mFlags & AI_SCENE_FLAGS_INCOMPLETE) ? 0 : scene.mNumMeshes;
        markBones();
        globals_[scene.mRootNode] = toMatrix(scene.mRootNode->mTransformation);
        computeGlobals(scene.mRootNode);
        for (unsigned m = 0; m < meshes_; ++m) checkBindMatrices(*scene.mMeshes[m]);
        chooseUnit();
        build(scene.mRootNode, host::Object{});
        return report_;
    }

  private:
    [[noreturn]] void fail(const std::string& what) const { throw CommandError(path_ + ": " + what); }

    // The arrays a mesh claims must be there before anything follows them.
    void checkMesh(const aiMesh* mesh) const {
        if (!mesh) fail("a mesh is missing");
        const std::string name = mesh->mName.C_Str();
        if ((mesh->mNumVertices && !mesh->mVertices) || (mesh->mNumFaces && !mesh->mFaces) ||
            (mesh->mNumBones && !mesh->mBones))
            fail("mesh \"" + name + "\" is incomplete");
        for (unsigned b = 0; b < mesh->mNumBones; ++b)
            if (!mesh->mBones[b] || (mesh->mBones[b]->mNumWeights && !mesh->mBones[b]->mWeights))
                fail("mesh \"" + name + "\" has an incomplete bone");
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            if (mesh->mFaces[f].mNumIndices && !mesh->mFaces[f].mIndices) fail("mesh \"" + name + "\" has an incomplete face");
    }

    // Bones are the nodes the meshes name; nodes between bones count as joints too.
    void markBones() {
        if (meshes_ && !scene_->mMeshes) fail("the meshes are missing");
        for (unsigned m = 0; m < meshes_; ++m) checkMesh(scene_->mMeshes[m]);
        std::unordered_set<std::string> boneNames;
        for (unsigned m = 0; m < meshes_; ++m)
            for (unsigned b = 0; b < scene_->mMeshes[m]->mNumBones; ++b)
                boneNames.insert(scene_->mMeshes[m]->mBones[b]->mName.C_Str());
        // Depth first, so that every name's first node is the one the file lists first.
        std::vector<std::pair<const aiNode*, int>> stack{{scene_->mRootNode, 0}};
        while (!stack.empty()) {
            const auto [n, depth] = stack.back();
            stack.pop_back();
            // Every node becomes an object, and meshes of a node with more may sit one level below.
            const int objectDepth = depth + (n->mNumMeshes ? 1 : 0);
            if (objectDepth > scene::MaxHierarchyDepth)
                fail("the hierarchy is more than " + std::to_string(scene::MaxHierarchyDepth) +
                     " levels deep, deeper than a scene file holds");
            nodesByName_[n->mName.C_Str()].push_back(n);
            if (boneNames.count(n->mName.C_Str())) bones_.insert(n);
            const auto children = childrenOf(n);
            for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back({*c, depth + 1});
        }

        markMeshSubtrees(scene_->mRootNode);
        for (const aiNode* bone : bones_) {
            // Walk up to the next bone; what lies between is part of the skeleton. Above the top
            // bone, the nodes up to the first that holds meshes (a root bone without weights) are
            // joints too.
            std::vector<const aiNode*> between;
            const aiNode* p = bone->mParent;
            for (; p && !bones_.count(p) && p != scene_->mRootNode; p = p->mParent) between.push_back(p);
            if (!p || !bones_.count(p)) {
                const auto mesh = std::find_if(between.begin(), between.end(), [&](const aiNode* n) { return holdsMeshes_.count(n) != 0; });
                between.erase(mesh, between.end());
            }
            joints_.insert(between.begin(), between.end());
        }
        joints_.insert(bones_.begin(), bones_.end());
        // Below the skeleton, nodes without meshes are bones without weights (end bones, tips).
        std::vector<const aiNode*> below(joints_.begin(), joints_.end());
        while (!below.empty()) {
            const aiNode* n = below.back();
            below.pop_back();
            for (const aiNode* c : childrenOf(n))
                if (!holdsMeshes_.count(c) && joints_.insert(c).second) below.push_back(c);
        }
    }

    /// Marks the nodes whose subtree holds a mesh: they are the character's, not its skeleton's.
    bool markMeshSubtrees(const aiNode* root) {
        // Iterative: hierarchies may be very deep.
        std::vector<std::pair<const aiNode*, bool>> stack{{root, false}};
        while (!stack.empty()) {
            auto [n, childrenDone] = stack.back();
            stack.pop_back();
            if (!childrenDone) {
                stack.push_back({n, true});
                for (const aiNode* c : childrenOf(n)) stack.push_back({c, false});
                continue;
            }
            bool holds = meshes_ && n->mNumMeshes > 0;
            for (const aiNode* c : childrenOf(n)) holds = holds || holdsMeshes_.count(c);
            if (holds) holdsMeshes_.insert(n);
        }
        return holdsMeshes_.count(root) != 0;
    }

    void computeGlobals(const aiNode* n) {
        for (const aiNode* c : childrenOf(n)) {
            globals_[c] = globals_[n] * toMatrix(c->mTransformation);
            computeGlobals(c);
        }
    }

    /// A node's names from the root down, as the scene will show it (before renaming).
    static std::string quotedPath(const aiNode* n) {
        std::string path = n->mName.C_Str();
        for (const aiNode* p = n->mParent; p; p = p->mParent) path = std::string(p->mName.C_Str()) + "/" + path;
        return "\"" + path + "\"";
    }

    // A skin's bind matrices are followed for every point it weights; they must be usable.
    void checkBindMatrices(const aiMesh& mesh) {
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            const host::Matrix offset = toMatrix(bone.mOffsetMatrix);
            if (!host::isFinite(offset) || offset.determinant() == 0.0)
                fail("bone \"" + std::string(bone.mName.C_Str()) + "\" has an unusable bind matrix");
        }
        boneNodes(mesh);
    }

    /// The node of each bone of a mesh. Bones name their nodes; when several nodes carry one
    /// name, the mesh's k-th bone of that name goes to the k-th such node in file order, so
    /// that each keeps its own weights.
    const std::vector<const aiNode*>& boneNodes(const aiMesh& mesh) {
        if (const auto it = boneNodes_.find(&mesh); it != boneNodes_.end()) return it->second;
        std::vector<const aiNode*> out;
        std::map<std::string, size_t> seen;
        std::set<std::string> told;
        const std::string meshName = mesh.mName.C_Str();
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const std::string name = mesh.mBones[b]->mName.C_Str();
            const auto it = nodesByName_.find(name);
            if (it == nodesByName_.end()) fail("bone \"" + name + "\" has no node");
            const size_t k = seen[name]++;
            const std::vector<const aiNode*>& candidates = it->second;
            out.push_back(candidates[std::min(k, candidates.size() - 1)]);
            if (candidates.size() > 1 && told.insert(name).second)
                note_("bone name \"" + name + "\" is carried by " + std::to_string(candidates.size()) +
                      " nodes; mesh \"" + meshName + "\" weights them in the order the file lists them");
            if (k >= candidates.size())
                note_("mesh \"" + meshName + "\" names bone \"" + name + "\" more often than nodes carry it; "
                      "the extra weights are kept on " + quotedPath(candidates.back()));
        }
        return boneNodes_.emplace(&mesh, std::move(out)).first->second;
    }

    /// The node of the mesh, found once for all meshes.
    const aiNode* nodeOf(const aiMesh& mesh) {
        if (meshNodes_.empty()) {
            std::vector<const aiNode*> stack{scene_->mRootNode};
            while (!stack.empty()) {
                const aiNode* n = stack.back();
                stack.pop_back();
                for (unsigned i = 0; i < n->mNumMeshes && n->mMeshes; ++i)
                    if (n->mMeshes[i] < meshes_) meshNodes_.emplace(scene_->mMeshes[n->mMeshes[i]], n);
                for (const aiNode* c : childrenOf(n)) stack.push_back(c);
            }
        }
        const auto it = meshNodes_.find(&mesh);
        return it == meshNodes_.end() ? nullptr : it->second;
    }

    static bool nearlyEqual(const host::Matrix& a, const host::Matrix& b) {
        const host::Vector pairs[4][2] = {{a.off, b.off}, {a.v1, b.v1}, {a.v2, b.v2}, {a.v3, b.v3}};
        for (const auto& [u, v] : pairs) {
            const double scale = 1.0 + std::max({std::abs(u.x), std::abs(u.y), std::abs(u.z)});
            if (std::abs(u.x - v.x) > 1e-6 * scale || std::abs(u.y - v.y) > 1e-6 * scale || std::abs(u.z - v.z) > 1e-6 * scale)
                return false;
        }
        return true;
    }

    /// A skinned mesh's points where its bones put them, in world space and file units, as a
    /// viewer skins it: each point blends its bones' placements times their bind matrices.
    /// Empty when every bone's skinning equals the mesh's own node (the file's bind pose is its
    /// pose): the points then stand as the file lists them.
    std::vector<host::Vector> skinned(const aiMesh& mesh, const host::Matrix& meshGlobal) {
        if (mesh.mNumBones == 0) return {};
        const std::vector<const aiNode*>& nodes = boneNodes(mesh);
        std::vector<host::Matrix> skins;
        bool followsNode = true;
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            skins.push_back(globals_.at(nodes[b]) * toMatrix(mesh.mBones[b]->mOffsetMatrix));
            followsNode = followsNode && nearlyEqual(skins.back(), meshGlobal);
        }
        if (followsNode) return {};
        std::vector<host::Vector> sums(mesh.mNumVertices);
        std::vector<double> weights(mesh.mNumVertices, 0.0);
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            for (unsigned w = 0; w < bone.mNumWeights; ++w) {
                const aiVertexWeight& vw = bone.mWeights[w];
                if (vw.mVertexId >= mesh.mNumVertices || !(vw.mWeight > 0)) continue; // reported when the weights are read
                const aiVector3D& p = mesh.mVertices[vw.mVertexId];
                sums[vw.mVertexId] += (skins[b] * host::Vector{p.x, p.y, p.z}) * double(vw.mWeight);
                weights[vw.mVertexId] += vw.mWeight;
            }
        }
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D& p = mesh.mVertices[v];
            // A point no bone weights stays with the mesh's node.
            sums[v] = weights[v] > 0 ? sums[v] / weights[v] : meshGlobal * host::Vector{p.x, p.y, p.z};
        }
        return sums;
    }

    /// The file's unit: as asked, as the format says, or judged from the character's height.
    void chooseUnit() {
        for (unsigned m = 0; m < meshes_; ++m) {
            const aiMesh& mesh = *scene_->mMeshes[m];
            const aiNode* node = nodeOf(mesh);
            skinnedPoints_[&mesh] = node ? skinned(mesh, globals_.at(node)) : std::vector<host::Vector>{};
        }
        if (options_.unit) {
            report_.unit = *options_.unit;
            report_.unitReason = "as asked";
        } else if (const auto format = formatUnit()) {
            report_.unit = format->first;
            report_.unitReason = format->second;
        } else {
            const double height = characterHeight();
            report_.unit = unitForHeight(height);
            report_.unitReason = height > 0 ? "judged from the character's height, " + lengthText(height * report_.unit.centimetres) +
                                                  "; --units to change"
                                            : "the file holds nothing to judge its size by";
        }
        centimetresPerUnit_ = report_.unit.centimetres;
    }

    /// The unit the file's format fixes or states: glTF is in metres; FBX states its unit in
    /// centimetres.
    std::optional<std::pair<LengthUnit, std::string>> formatUnit() const {
        std::string extension = std::filesystem::path(path_).extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
        if (extension == ".gltf" || extension == ".glb") return std::pair{*unitNamed("m"), std::string("glTF is in metres")};
        if (extension != ".fbx" || !scene_->mMetaData) return std::nullopt;
        double centimetres = 0.0;
        if (float f = 0; scene_->mMetaData->Get("UnitScaleFactor", f)) centimetres = f;
        else if (double d = 0; scene_->mMetaData->Get("UnitScaleFactor", d)) centimetres = d;
        if (!(centimetres > 0) || !std::isfinite(centimetres)) return std::nullopt;
        LengthUnit unit{"", centimetres};
        for (const char* name : {"m", "cm", "mm", "in", "ft"})
            if (std::abs(unitNamed(name)->centimetres - centimetres) < 1e-9 * centimetres) unit = *unitNamed(name);
        if (unit.name.empty()) unit.name = std::to_string(centimetres) + " cm";
        return std::pair{unit, std::string("as the file states")};
    }

    /// The largest extent of the character along the world axes, in file units: its meshes as
    /// they stand, or its joints when it has no meshes. 0 when there is nothing to measure.
    double characterHeight() {
        host::Vector low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
        bool any = false;
        const auto see = [&](const host::Vector& p) {
            if (!host::isFinite(p)) return;
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
            any = true;
        };
        for (unsigned m = 0; m < meshes_; ++m) {
            const aiMesh& mesh = *scene_->mMeshes[m];
            const std::vector<host::Vector>& skinned = skinnedPoints_[&mesh];
            const aiNode* node = nodeOf(mesh);
            const host::Matrix global = node ? globals_.at(node) : host::Matrix{};
            for (unsigned v = 0; v < mesh.mNumVertices; ++v)
                see(skinned.empty() ? global * host::Vector{mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z} : skinned[v]);
        }
        if (!any)
            for (const aiNode* j : joints_) see(globals_.at(j).off);
        if (!any) return 0.0;
        const host::Vector extent = high - low;
        return std::max({extent.x, extent.y, extent.z});
    }

    /// Where a node stands in the document: where the file's hierarchy puts it, its position
    /// converted to centimetres (its axes keep their own scale).
    host::Matrix placement(const host::Matrix& global) const {
        host::Matrix m = global;
        m.off = m.off * centimetresPerUnit_;
        return m;
    }

    std::string uniqueName(const std::string& wanted) {
        std::string name = wanted.empty() ? "Unnamed" : wanted;
        if (usedNames_.insert(name).second) return name;
        for (int i = 1;; ++i) {
            const std::string candidate = name + "." + std::to_string(i);
            if (usedNames_.insert(candidate).second) {
                note_("renamed \"" + name + "\" to \"" + candidate + "\": the name was taken");
                return candidate;
            }
        }
    }

    host::Object insert(int32_t type, const std::string& name, const host::Object& parent, const host::Matrix& global) {
        if (!host::isFinite(global)) fail("node \"" + name + "\" has a transform that is not finite");
        host::Object o(&engine_, engine_.allocObject(type));
        o.setName(uniqueName(name));
        doc_.insertLast(o, parent);
        o.setGlobalMatrix(global);
        return o;
    }

    void build(const aiNode* n, const host::Object& parent) {
        const bool joint = joints_.count(n) != 0;
        const unsigned meshCount = meshes_ ? n->mNumMeshes : 0;
        if (meshCount && !n->mMeshes) fail("node \"" + std::string(n->mName.C_Str()) + "\" names a missing mesh");
        for (unsigned i = 0; i < meshCount; ++i)
            if (n->mMeshes[i] >= meshes_) fail("node \"" + std::string(n->mName.C_Str()) + "\" names a missing mesh");
        const std::vector<const aiNode*> children = childrenOf(n);
        if (!joint && meshCount == 1 && children.empty()) {
            // A node that only holds a mesh becomes that polygon object itself.
            pendingMeshes_.push_back({scene_->mMeshes[n->mMeshes[0]], parent, n, n->mName.C_Str()});
        } else {
            const host::Object o =
                insert(joint ? host::type::Joint : host::type::Null, n->mName.C_Str(), parent, placement(globals_[n]));
            jointObjects_.emplace(n, o);
            if (joint) ++report_.joints;
            for (const aiNode* c : children) build(c, o);
            for (unsigned i = 0; i < meshCount; ++i) {
                const aiMesh* mesh = scene_->mMeshes[n->mMeshes[i]];
                const std::string name = mesh->mName.length ? mesh->mName.C_Str() : std::string(n->mName.C_Str()) + "_Mesh";
                pendingMeshes_.push_back({mesh, o, n, name});
            }
        }
        // Meshes come last, once every joint their weights name exists.
        if (n == scene_->mRootNode)
            for (const PendingMesh& p : pendingMeshes_) buildMesh(*p.mesh, p.parent, globals_.at(p.node), p.name);
    }

    // Points are in the mesh node's coordinates as the file places it (the frame the bind
    // matrices refer to).
    void buildMesh(const aiMesh& mesh, const host::Object& parent, const host::Matrix& global, const std::string& name) {
        // A skinned mesh stands where its bones put it; its object keeps the node's frame when
        // that frame can be inverted.
        const std::vector<host::Vector>& skinned = skinnedPoints_[&mesh];
        const bool invertible = host::isFinite(global) && global.determinant() != 0.0;
        const host::Matrix frame = skinned.empty() || invertible ? global : host::Matrix{};
        const host::Matrix toFrame = host::inverse(frame);
        const auto local = [&](unsigned v) {
            const aiVector3D& p = mesh.mVertices[v];
            return (skinned.empty() ? host::Vector{p.x, p.y, p.z} : toFrame * skinned[v]) * centimetresPerUnit_;
        };
        const host::PolygonObject object(insert(host::type::Polygon, name, parent, placement(frame)));

        // Weld points that share a position and their weights: texture seams must not cut the
        // surface apart, but pieces of a segmented character that touch at a corner are apart,
        // each wholly on its own bone.
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D& p = mesh.mVertices[v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                fail("mesh \"" + name + "\" has a point that is not finite");
        }
        const SkinJoints joints = skinJoints(mesh);
        const WeldedPoints welded = weldVertices(mesh, joints.ofBone);
        const std::vector<int32_t>& remap = welded.pointOfVertex;
        std::vector<host::Vector> points(welded.firstVertex.size());
        for (size_t point = 0; point < points.size(); ++point) points[point] = local(welded.firstVertex[point]);
        report_.vertices += static_cast<int64_t>(mesh.mNumVertices);

        std::vector<host::Polygon> polygons;
        polygons.reserve(mesh.mNumFaces);
        std::vector<int32_t> idx; // one face's corners, kept across faces
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            idx.clear();
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                if (face.mIndices[k] >= mesh.mNumVertices) fail("mesh \"" + name + "\" has an index out of range");
                const int32_t i = remap[face.mIndices[k]];
                if (idx.empty() || idx.back() != i) idx.push_back(i);
            }
            while (idx.size() > 1 && idx.front() == idx.back()) idx.pop_back();
            if (idx.size() < 3) continue; // points, lines and faces welded flat
            if (idx.size() == 3) polygons.push_back({idx[0], idx[1], idx[2], idx[2]});
            else if (idx.size() == 4) polygons.push_back({idx[0], idx[1], idx[2], idx[3]});
            else
                for (size_t k = 1; k + 1 < idx.size(); ++k) polygons.push_back({idx[0], idx[k], idx[k + 1], idx[k + 1]});
        }
        if (!object.setMesh(points, polygons)) fail("mesh \"" + name + "\" could not be stored");
        ++report_.meshes;
        report_.points += static_cast<int>(points.size());
        report_.polygons += static_cast<int>(polygons.size());
        if (mesh.mNumBones > 0) buildWeights(mesh, object, joints, welded, name);
    }

    /// The joints a mesh's bones weight, each once (bones of one node are one joint), in the
    /// order the bones first name them.
    struct SkinJoints {
        std::vector<const aiNode*> nodes;
        std::vector<int32_t> ofBone;
    };
    SkinJoints skinJoints(const aiMesh& mesh) {
        SkinJoints out;
        if (mesh.mNumBones == 0) return out;
        std::unordered_map<const aiNode*, int32_t> index;
        for (const aiNode* node : boneNodes(mesh)) {
            const auto [at, first] = index.try_emplace(node, static_cast<int32_t>(out.nodes.size()));
            if (first) out.nodes.push_back(node);
            out.ofBone.push_back(at->second);
        }
        return out;
    }

    // A welded point takes the weights of the first vertex that stood there, all of them and
    // only them, so its weights sum to what that vertex's did (1 in a well-made file).
    void buildWeights(const aiMesh& mesh, const host::PolygonObject& object, const SkinJoints& joints,
                      const WeldedPoints& welded, const std::string& name) {
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            for (unsigned w = 0; w < bone.mNumWeights; ++w) {
                const aiVertexWeight& vw = bone.mWeights[w];
                if (vw.mVertexId >= mesh.mNumVertices) fail("mesh \"" + name + "\" weights a missing point");
                if (!std::isfinite(vw.mWeight) || vw.mWeight < 0) fail("mesh \"" + name + "\" has a bad weight");
            }
        }
        host::WeightTag tag(host::Tag(&engine_, engine_.allocTag(host::tagtype::Weight)));
        object.insertTag(tag);
        host::GeometryServices& geo = engine_.geometry();
        // Bones of one name are one joint: their weights are kept together, not overwritten.
        const auto weights = jointWeights(mesh, joints.ofBone, static_cast<int32_t>(joints.nodes.size()), welded);
        for (size_t j = 0; j < joints.nodes.size(); ++j) {
            const int32_t index = geo.addWeightJoint(tag.id(), jointObjects_.at(joints.nodes[j]).id());
            if (index < 0 || !geo.setWeights(tag.id(), index, weights[j])) fail("mesh \"" + name + "\": weights could not be stored");
        }
    }

    scene::Engine& engine_;
    host::Document doc_;
    std::string path_;
    const std::function<void(const std::string&)>& note_;
    ImportOptions options_;
    const aiScene* scene_ = nullptr;
    unsigned meshes_ = 0;
    std::set<const aiNode*> bones_, joints_;
    /// Nodes by name, in file order (depth first).
    std::unordered_map<std::string, std::vector<const aiNode*>> nodesByName_;
    std::unordered_map<const aiMesh*, std::vector<const aiNode*>> boneNodes_;
    std::unordered_map<const aiNode*, host::Matrix> globals_;
    std::set<const aiNode*> holdsMeshes_;
    std::unordered_map<const aiMesh*, const aiNode*> meshNodes_;
    std::unordered_map<const aiMesh*, std::vector<host::Vector>> skinnedPoints_;
    double centimetresPerUnit_ = 1.0;
    std::unordered_map<const aiNode*, host::Object> jointObjects_;
    struct PendingMesh {
        const aiMesh* mesh;
        host::Object parent;
        const aiNode* node;
        std::string name;
    };
    std::vector<PendingMesh> pendingMeshes_;
    std::set<std::string> usedNames_;
    ImportReport report_;
};

} // namespace

namespace {

/// The counts an ASCII OFF header claims must fit in the file: a reader believing them would
/// reserve memory for billions of elements that are not there.
void checkOffClaims(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    in.seekg(0, std::ios::end);
    const auto size = static_cast<double>(in.tellg());
    in.seekg(0);
    std::string word;
    if (!(in >> word) || word.size() < 3 || word.compare(word.size() - 3, 3, "OFF") != 0) return;
    double counts[2] = {0, 0};
    for (double& c : counts) {
        while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
        if (!(in >> c)) return; // the reader reports a broken header itself
    }
    // At least "0 0 0" and a line break per vertex, "0" and a line break per face.
    if (counts[0] < 0 || counts[1] < 0 || counts[0] * 6 + counts[1] * 2 > size)
        throw CommandError(path + ": cannot import: it claims " + std::to_string(static_cast<long long>(counts[0])) +
                           " vertices and " + std::to_string(static_cast<long long>(counts[1])) + " faces but holds " +
                           std::to_string(static_cast<long long>(size)) + " bytes");
}

/// Holds what the import library prints on one of the standard streams while it reads (some
/// readers print their errors instead of reporting them): the scene written to standard output
/// must stay clean, the console gets one line, and the text becomes the reason when the read fails.
class CapturedStream {
  public:
    CapturedStream(int stream, std::string& text) : stream_(stream), text_(text) {
        flushAll();
        file_ = std::tmpfile();
        saved_ = file_ ? dup(stream_) : -1;
        if (saved_ >= 0 && dup2(fileno(file_), stream_) < 0) {
            close(saved_);
            saved_ = -1;
        }
    }
    ~CapturedStream() {
        flushAll();
        if (saved_ >= 0) {
            dup2(saved_, stream_);
            close(saved_);
        }
        if (!file_) return;
        std::rewind(file_);
        char buffer[512];
        // A reason is one line: only the start of a long print is kept.
        const size_t n = std::fread(buffer, 1, sizeof buffer, file_);
        text_.append(buffer, n);
        std::fclose(file_);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

  private:
    static void flushAll() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    int stream_;
    std::string& text_;
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

ImportReport importOnThisThread(scene::Engine& engine, const host::Document& doc, const std::string& path,
                                const std::function<void(const std::string&)>& note, const ImportOptions& options) {
    checkOffClaims(path);
    Assimp::Importer importer;
    // Keep the file's own hierarchy and meshes untouched (no splitting by primitive type: a
    // mesh of triangles and quads stays one polygon object); the reader below checks every
    // index it follows (the library's own validation refuses files without meshes, such as
    // bare skeletons).
    std::string printed;
    const aiScene* scene = nullptr;
    {
        const CapturedStream output(STDOUT_FILENO, printed), errors(STDERR_FILENO, printed);
        scene = importer.ReadFile(path, 0);
    }
    // A file without meshes (a bare skeleton) counts as incomplete to the import library; it is
    // still a hierarchy worth importing.
    if (!scene || !scene->mRootNode) {
        std::string why = importer.GetErrorString();
        if (why.find("bad_alloc") != std::string::npos) throw std::bad_alloc();
        // Some readers print their reason instead of reporting it.
        if (why.empty()) why = printed;
        while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) why.pop_back();
        std::replace(why.begin(), why.end(), '\n', ' ');
        throw CommandError(path + ": cannot import: " + (why.empty() ? "the import library could not read it" : why));
    }
    // Readers that accept anything give an empty root for a file that is not theirs.
    if (scene->mNumMeshes == 0 && childrenOf(scene->mRootNode).empty())
        throw CommandError(path + ": cannot import: the file holds no meshes and no hierarchy");
    return Importer(engine, doc, path, note, options).run(*scene);
}

/// Runs work on a thread with a large stack: the import library reads nested nodes by
/// recursion, and a file nested tens of thousands deep must not overflow the stack.
template <typename Work> void onLargeStack(Work& work) {
    struct Job {
        Work* work;
        std::exception_ptr error;
    } job{&work, nullptr};
    auto body = [](void* p) -> void* {
        Job& j = *static_cast<Job*>(p);
        try {
            (*j.work)();
        } catch (...) {
            j.error = std::current_exception();
        }
        return nullptr;
    };
    // The thread allocates from the process's main heap: a heap of its own grows a page at a
    // time, a system call each, which cost a sixth of a million-triangle import. (The limit stays
    // for the threads started later; none of ours allocates much in parallel.)
    mallopt(M_ARENA_MAX, 1);
    for (const size_t stack : {size_t{1} << 30, size_t{1} << 28}) {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) break;
        pthread_t thread;
        const bool started = pthread_attr_setstacksize(&attributes, stack) == 0 &&
                             pthread_create(&thread, &attributes, body, &job) == 0;
        pthread_attr_destroy(&attributes);
        if (!started) continue; // a memory cap may not leave room for the larger stack
        pthread_join(thread, nullptr);
        if (job.error) std::rethrow_exception(job.error);
        return;
    }
    work();
}

} // namespace

ImportReport importModel(scene::Engine& engine, const host::Document& doc, const std::string& path,
                         const std::function<void(const std::string&)>& note, const ImportOptions& options) {
    std::optional<ImportReport> report;
    auto work = [&] { report = importOnThisThread(engine, doc, path, note, options); };
    try {
        onLargeStack(work);
    } catch (const std::bad_alloc&) {
        throw CommandError(path + ": cannot import: it needs more memory than allowed (see --memory-limit)");
    }
    return *report;
}

std::string unitLine(const ImportReport& report) {
    return "Units: " + report.unit.name + " (" + report.unitReason + ")";
}

} // namespace flumpet::app
