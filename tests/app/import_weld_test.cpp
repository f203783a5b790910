#include "import_weld.h"

#include <assimp/mesh.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace flumpet::test {
namespace {

struct Weight {
    unsigned vertex;
    float weight;
};

/// A mesh of loose vertices (no faces) and bones, each bone a list of vertex weights; the mesh
/// owns what it is given, as the import library's do.
std::unique_ptr<aiMesh> meshOf(const std::vector<aiVector3D>& positions,
                               const std::vector<std::vector<Weight>>& bones) {
    auto mesh = std::make_unique<aiMesh>();
    mesh->mNumVertices = static_cast<unsigned>(positions.size());
    mesh->mVertices = new aiVector3D[positions.size()];
    std::copy(positions.begin(), positions.end(), mesh->mVertices);
    mesh->mNumBones = static_cast<unsigned>(bones.size());
    mesh->mBones = bones.empty() ? nullptr : new aiBone*[bones.size()];
    for (size_t b = 0; b < bones.size(); ++b) {
        auto* bone = new aiBone;
        bone->mNumWeights = static_cast<unsigned>(bones[b].size());
        bone->mWeights = new aiVertexWeight[bones[b].size()];
        for (size_t w = 0; w < bones[b].size(); ++w)
            bone->mWeights[w] = aiVertexWeight(bones[b][w].vertex, bones[b][w].weight);
        mesh->mBones[b] = bone;
    }
    return mesh;
}

// Which vertices become one point, and in what order the points are numbered: by their first
// vertex, whatever the order of the places and weights in between.
TEST(ImportWeld, VerticesWeldOnlyWhereBothPositionAndWeightsAgree) {
    const aiVector3D a{0, 0, 0}, minusZero{-0.0F, 0, -0.0F}, b{1, 2, 3};
    struct Case {
        const char* what;
        std::vector<aiVector3D> positions;
        std::vector<std::vector<Weight>> bones;
        std::vector<int32_t> jointOfBone;
        std::vector<int32_t> pointOfVertex;
        std::vector<uint32_t> firstVertex;
    };
    const std::vector<Case> cases{
        {"no bones: position alone", {a, b, a, minusZero, b}, {}, {}, {0, 1, 0, 0, 1}, {0, 1}},
        {"a seam: same place, same weights", {a, b, a}, {{{0, 1}, {1, 1}, {2, 1}}}, {0}, {0, 1, 0}, {0, 1}},
        // Two pieces touching at a place, then a vertex that goes with the first piece again.
        {"pieces touching",
         {a, a, b, a},
         {{{0, 1}, {3, 1}}, {{1, 1}, {2, 1}}},
         {0, 1},
         {0, 1, 2, 0},
         {0, 1, 2}},
        {"three weightings at one place",
         {a, a, a, a, a},
         {{{0, 1}, {2, 0.5F}, {4, 0.5F}}, {{1, 1}, {2, 0.5F}, {3, 1}, {4, 0.5F}}},
         {0, 1},
         {0, 1, 2, 1, 2},
         {0, 1, 2}},
        // Vertex 2 has no weights, vertex 0 only the bone's zero weight: both count as unweighted.
        {"no weights and zero weights agree", {a, b, a}, {{{1, 1}, {0, 0}}}, {0}, {0, 1, 0}, {0, 1}},
        // Two bones of one node are one joint: the same weight from either welds.
        {"bones of one joint", {a, a}, {{{0, 1}}, {{1, 1}}}, {0, 0}, {0, 0}, {0}},
        {"other weights on the same joints",
         {a, a},
         {{{0, 0.25F}, {1, 0.75F}}, {{1, 0.25F}, {0, 0.75F}}},
         {0, 1},
         {0, 1},
         {0, 1}},
        {"the same weights in another order",
         {a, a},
         {{{0, 0.25F}}, {{0, 0.75F}, {1, 0.75F}}, {{1, 0.25F}}},
         {0, 1, 0},
         {0, 0},
         {0}},
    };
    for (const Case& c : cases) {
        const auto mesh = meshOf(c.positions, c.bones);
        const app::WeldedPoints welded = app::weldVertices(*mesh, c.jointOfBone);
        EXPECT_EQ(welded.pointOfVertex, c.pointOfVertex) << c.what;
        EXPECT_EQ(welded.firstVertex, c.firstVertex) << c.what;
    }
}

// A point takes its first vertex's weights alone; a joint's weights on one point add up in the
// order the bones list them, and a joint's list comes out by point, whatever order the file used.
TEST(ImportWeld, JointWeightsComeByPointFromEachPointsFirstVertex) {
    const aiVector3D a{0, 0, 0}, b{1, 0, 0}, c{2, 0, 0};
    // Vertex 3 is a seam copy of vertex 0 whose weights would differ if they were counted.
    const auto mesh = meshOf({c, b, a, c}, {{{2, 0.5F}, {1, 1}, {0, 0.25F}, {3, 0.25F}}, // joint 0
                                            {{0, 0.5F}, {2, 0.25F}, {3, 0.5F}},          // joint 1
                                            {{0, 0.25F}, {2, 0.25F}},                    // joint 0 again
                                            {{1, 0}}}); // joint 2: nothing left
    const std::vector<int32_t> jointOfBone{0, 1, 0, 2};
    const app::WeldedPoints welded = app::weldVertices(*mesh, jointOfBone);
    ASSERT_EQ(welded.pointOfVertex, (std::vector<int32_t>{0, 1, 2, 3})) << "the seam copy's weights differ";
    const auto weights = app::jointWeights(*mesh, jointOfBone, 3, welded);
    ASSERT_EQ(weights.size(), 3u);
    EXPECT_EQ(weights[0], (std::vector<host::WeightEntry>{{0, 0.5}, {1, 1.0}, {2, 0.75}, {3, 0.25}}));
    EXPECT_EQ(weights[1], (std::vector<host::WeightEntry>{{0, 0.5}, {2, 0.25}, {3, 0.5}}));
    EXPECT_TRUE(weights[2].empty());

    // Welded: vertex 3 joins vertex 0's point and adds nothing of its own.
    const auto seam = meshOf({c, b, a, c}, {{{0, 1}, {1, 1}, {3, 1}}, {{2, 1}, {3, 0}}});
    const app::WeldedPoints seamWelded = app::weldVertices(*seam, {0, 1});
    ASSERT_EQ(seamWelded.pointOfVertex, (std::vector<int32_t>{0, 1, 2, 0}));
    const auto seamWeights = app::jointWeights(*seam, {0, 1}, 2, seamWelded);
    EXPECT_EQ(seamWeights[0], (std::vector<host::WeightEntry>{{0, 1.0}, {1, 1.0}}));
    EXPECT_EQ(seamWeights[1], (std::vector<host::WeightEntry>{{2, 1.0}}));
}

} // namespace
} // namespace flumpet::test
