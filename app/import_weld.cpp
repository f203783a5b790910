#include "import_weld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace flumpet::app {

namespace {

/// Mixes a word into a running hash (the finaliser of a 64-bit mixer, so that every bit of the
/// input moves the low bits the table is indexed by).
uint64_t mix(uint64_t h, uint64_t word) {
    h ^= word + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

uint32_t bitsOf(float f) {
    if (f == 0.0F) f = 0.0F; // -0 and +0 weld
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

/// Counts in `offsets[key + 1]` become the start of each key's run: a counting sort's offsets.
void runStarts(std::vector<uint64_t>& offsets) {
    for (size_t k = 1; k < offsets.size(); ++k)
        offsets[k] += offsets[k - 1];
}

/// After filling by `offsets[key]++`, each entry holds where the next key's run starts: shift
/// them back to where each run starts.
void restoreStarts(std::vector<uint64_t>& offsets) {
    for (size_t k = offsets.size() - 1; k > 0; --k)
        offsets[k] = offsets[k - 1];
    offsets[0] = 0;
}

/// The first vertex at each vertex's exact position, through an open-addressing table at most
/// half full; each slot keeps its vertex's hash, so that a probe compares positions only when
/// the hashes agree.
std::vector<uint32_t> firstAtPlace(const aiMesh& mesh) {
    const unsigned vertices = mesh.mNumVertices;
    const aiVector3D* position = mesh.mVertices;
    struct Slot {
        uint32_t hash;
        uint32_t vertex; // vertices + 1 when empty
    };
    size_t capacity = 16;
    while (capacity < 2 * size_t{vertices})
        capacity *= 2;
    const uint32_t empty = vertices + 1U;
    std::vector<Slot> table(capacity, Slot{0, empty});
    const size_t mask = capacity - 1;
    std::vector<uint32_t> first(vertices);
    for (unsigned v = 0; v < vertices; ++v) {
        const uint64_t h =
            mix(mix(mix(0, bitsOf(position[v].x)), bitsOf(position[v].y)), bitsOf(position[v].z));
        const auto tag = static_cast<uint32_t>(h >> 32);
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& slot = table[i];
            if (slot.vertex == empty) {
                slot = {tag, v};
                first[v] = v;
                break;
            }
            if (slot.hash == tag && position[slot.vertex] == position[v]) {
                first[v] = slot.vertex;
                break;
            }
        }
    }
    return first;
}

/// The weights of some vertices, flat: row r's are `entries[offsets[r]]` up to
/// `entries[offsets[r + 1]]`, sorted by joint and weight; zero and non-finite weights, and
/// weights of vertices the mesh lacks, are left out (bad weights are refused when the joints'
/// weights are gathered; here they only must not upset the comparison).
struct WeightRows {
    struct Entry {
        int32_t joint;
        float weight;
        bool operator==(const Entry&) const = default;
        bool operator<(const Entry& o) const {
            return joint != o.joint ? joint < o.joint : weight < o.weight;
        }
    };
    std::vector<uint64_t> offsets;
    std::vector<Entry> entries;

    bool same(int32_t a, int32_t b) const {
        const auto at = [&](uint64_t k) { return entries.begin() + static_cast<ptrdiff_t>(k); };
        const auto r = static_cast<size_t>(a), s = static_cast<size_t>(b);
        return std::equal(at(offsets[r]), at(offsets[r + 1]), at(offsets[s]), at(offsets[s + 1]));
    }
};

/// The weights of the vertices that have a row (`rowOf`, -1 for none).
WeightRows weightRows(const aiMesh& mesh, const std::vector<int32_t>& jointOfBone,
                      const std::vector<int32_t>& rowOf, size_t rows) {
    WeightRows out;
    const auto rowOfWeight = [&](const aiVertexWeight& vw) -> int32_t {
        if (vw.mVertexId >= mesh.mNumVertices || !std::isfinite(vw.mWeight) || vw.mWeight == 0.0F) return -1;
        return rowOf[vw.mVertexId];
    };
    out.offsets.assign(rows + 1, 0);
    for (unsigned b = 0; b < mesh.mNumBones; ++b)
        for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
            if (const int32_t row = rowOfWeight(mesh.mBones[b]->mWeights[w]); row >= 0)
                ++out.offsets[static_cast<size_t>(row) + 1];
    runStarts(out.offsets);
    out.entries.resize(out.offsets.back());
    for (unsigned b = 0; b < mesh.mNumBones; ++b)
        for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
            if (const int32_t row = rowOfWeight(mesh.mBones[b]->mWeights[w]); row >= 0)
                out.entries[out.offsets[static_cast<size_t>(row)]++] = {jointOfBone[b],
                                                                        mesh.mBones[b]->mWeights[w].mWeight};
    restoreStarts(out.offsets);
    for (size_t r = 0; r < rows; ++r)
        std::sort(out.entries.begin() + static_cast<ptrdiff_t>(out.offsets[r]),
                  out.entries.begin() + static_cast<ptrdiff_t>(out.offsets[r + 1]));
    return out;
}

} // namespace

WeldedPoints weldVertices(const aiMesh& mesh, const std::vector<int32_t>& jointOfBone) {
    const unsigned vertices = mesh.mNumVertices;
    const std::vector<uint32_t> place = firstAtPlace(mesh);
    WeldedPoints out;
    out.pointOfVertex.resize(vertices);
    const auto newPoint = [&](unsigned v) {
        out.pointOfVertex[v] = static_cast<int32_t>(out.firstVertex.size());
        out.firstVertex.push_back(v);
    };
    // Only the vertices at a place another vertex shares need their weights compared.
    std::vector<int32_t> rowOf;
    size_t rows = 0;
    if (mesh.mNumBones > 0)
        for (unsigned v = 0; v < vertices; ++v)
            if (place[v] != v) {
                if (rowOf.empty()) rowOf.assign(vertices, -1);
                for (const unsigned u : {place[v], v})
                    if (rowOf[u] < 0) rowOf[u] = static_cast<int32_t>(rows++);
            }
    if (rows == 0) {
        out.firstVertex.reserve(vertices);
        for (unsigned v = 0; v < vertices; ++v) {
            if (place[v] == v)
                newPoint(v);
            else
                out.pointOfVertex[v] = out.pointOfVertex[place[v]];
        }
        return out;
    }
    const WeightRows weights = weightRows(mesh, jointOfBone, rowOf, rows);
    // The points at one place, in the order they were made: a list through their first points.
    std::vector<int32_t> nextAtPlace;
    for (unsigned v = 0; v < vertices; ++v) {
        if (place[v] == v) {
            newPoint(v);
            nextAtPlace.push_back(-1);
            continue;
        }
        for (int32_t p = out.pointOfVertex[place[v]];; p = nextAtPlace[static_cast<size_t>(p)]) {
            if (weights.same(rowOf[out.firstVertex[static_cast<size_t>(p)]], rowOf[v])) {
                out.pointOfVertex[v] = p;
                break;
            }
            if (nextAtPlace[static_cast<size_t>(p)] < 0) {
                nextAtPlace[static_cast<size_t>(p)] = static_cast<int32_t>(out.firstVertex.size());
                newPoint(v);
                nextAtPlace.push_back(-1);
                break;
            }
        }
    }
    return out;
}

std::vector<std::vector<host::WeightEntry>> jointWeights(const aiMesh& mesh,
                                                         const std::vector<int32_t>& jointOfBone,
                                                         int32_t joints, const WeldedPoints& welded) {
    // Only the weights of each point's first vertex count.
    const auto counted = [&](const aiVertexWeight& vw) {
        return welded.firstVertex[static_cast<size_t>(welded.pointOfVertex[vw.mVertexId])] == vw.mVertexId;
    };
    std::vector<size_t> perJoint(static_cast<size_t>(joints), 0);
    for (unsigned b = 0; b < mesh.mNumBones; ++b)
        for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
            if (counted(mesh.mBones[b]->mWeights[w])) ++perJoint[static_cast<size_t>(jointOfBone[b])];
    std::vector<std::vector<host::WeightEntry>> out(static_cast<size_t>(joints));
    for (size_t j = 0; j < out.size(); ++j)
        out[j].reserve(perJoint[j]);
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        std::vector<host::WeightEntry>& list = out[static_cast<size_t>(jointOfBone[b])];
        for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
            if (const aiVertexWeight& vw = mesh.mBones[b]->mWeights[w]; counted(vw))
                list.push_back({welded.pointOfVertex[vw.mVertexId], double(vw.mWeight)});
    }
    const auto byPoint = [](const host::WeightEntry& a, const host::WeightEntry& b) {
        return a.point < b.point;
    };
    for (std::vector<host::WeightEntry>& list : out) {
        // Files list a bone's weights by vertex, and points follow their first vertices, so a
        // list is mostly in order already; a point weighted twice by one joint (two bones of one
        // node, or one listed twice) adds its weights in the order the bones list them.
        if (std::adjacent_find(list.begin(), list.end(),
                               [](const host::WeightEntry& a, const host::WeightEntry& b) {
                                   return a.point >= b.point;
                               }) != list.end()) {
            std::stable_sort(list.begin(), list.end(), byPoint);
            size_t kept = 0;
            for (size_t i = 0; i < list.size(); ++i) {
                if (kept > 0 && list[kept - 1].point == list[i].point)
                    list[kept - 1].weight += list[i].weight;
                else
                    list[kept++] = list[i];
            }
            list.resize(kept);
        }
        std::erase_if(list, [](const host::WeightEntry& e) { return !(e.weight > 0); });
    }
    return out;
}

} // namespace flumpet::app
