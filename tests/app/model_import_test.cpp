#include "gltf_files.h"
#include "host/geometry_handles.h"
#include "model_import.h"
#include "object_paths.h"
#include "scene/scene_fixture.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace flumpet::test {
namespace {

struct ImportedCharacter : SceneFixture {
    app::ImportReport report;
    std::vector<std::string> notes;
    ImportedCharacter() {
        report = app::importModel(engine, doc, std::string(FLUMPET_TEST_MODELS) + "/X/BCN_Epileptic.X",
                                  [this](const std::string& n) { notes.push_back(n); });
    }
    std::vector<host::PolygonObject> meshes() const {
        std::vector<host::PolygonObject> out;
        for (const host::Object& o : app::allObjects(doc))
            if (o.type() == host::type::Polygon) out.emplace_back(o);
        return out;
    }
};

TEST(ModelImport, WeightsOfEverySkinnedPointSumToOne) {
    ImportedCharacter c;
    ASSERT_EQ(c.meshes().size(), 3u);
    for (const host::PolygonObject& mesh : c.meshes()) {
        const host::WeightTag tag(mesh.tag(host::tagtype::Weight));
        ASSERT_TRUE(tag.alive()) << mesh.name();
        std::vector<double> sums(static_cast<size_t>(mesh.pointCount()), 0.0);
        for (int32_t j = 0; j < tag.jointCount(); ++j) {
            ASSERT_TRUE(tag.joint(j).alive());
            for (int32_t p = 0; p < mesh.pointCount(); ++p) sums[static_cast<size_t>(p)] += tag.weight(j, p);
        }
        int weighted = 0;
        for (double s : sums)
            if (s > 0) {
                ++weighted;
                EXPECT_NEAR(s, 1.0, 0.02) << mesh.name();
            }
        EXPECT_GT(weighted, mesh.pointCount() * 9 / 10) << mesh.name();
    }
}

// Each joint stands where its skin expects it: the points it weights most lie around it, not
// somewhere a transposed or inverted bind matrix would put it.
TEST(ModelImport, JointsStandInTheirBindPose) {
    ImportedCharacter c;
    host::Vector low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
    for (const host::PolygonObject& mesh : c.meshes())
        for (const host::Vector& p : mesh.points()) {
            const host::Vector g = mesh.globalMatrix() * p;
            low = {std::min(low.x, g.x), std::min(low.y, g.y), std::min(low.z, g.z)};
            high = {std::max(high.x, g.x), std::max(high.y, g.y), std::max(high.z, g.z)};
        }
    const host::Vector extent = high - low;
    const double height = std::max({extent.x, extent.y, extent.z});
    ASSERT_GT(height, 0);
    int checked = 0;
    for (const host::PolygonObject& mesh : c.meshes()) {
        const host::WeightTag tag(mesh.tag(host::tagtype::Weight));
        for (int32_t j = 0; j < tag.jointCount(); ++j) {
            host::Vector sum;
            int n = 0;
            for (int32_t p = 0; p < mesh.pointCount(); ++p)
                if (tag.weight(j, p) > 0.9) {
                    sum += mesh.globalMatrix() * mesh.points()[static_cast<size_t>(p)];
                    ++n;
                }
            if (n < 10) continue;
            const host::Vector centre = sum / n;
            EXPECT_LT(host::length(centre - tag.joint(j).globalPosition()), 0.25 * height) << tag.joint(j).name();
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
}

TEST(ModelImport, WeldsSeamsAndKeepsEveryFace) {
    ImportedCharacter c;
    EXPECT_EQ(c.report.joints, 54);
    EXPECT_EQ(c.report.polygons, 1966 + 2036 + 1124); // all triangles survive
    EXPECT_GT(c.report.vertices, c.report.points); // the file repeats corners per face
    EXPECT_TRUE(c.notes.empty());
}

TEST(ModelImport, ClashingNamesGetASuffixAndAreReported) {
    SceneFixture f;
    // A tiny DirectX file whose two frames share a name.
    const std::string file = testing::TempDir() + "/twins.x";
    std::ofstream(file) << "xof 0303txt 0032\n"
                           "Frame Twin {\n"
                           " FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n"
                           " Frame Twin {\n"
                           "  FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,2.0,0.0,1.0;; }\n"
                           " }\n"
                           "}\n";
    std::vector<std::string> notes;
    app::importModel(f.engine, f.doc, file, [&](const std::string& n) { notes.push_back(n); });
    std::vector<std::string> names;
    for (const host::Object& o : app::allObjects(f.doc)) names.push_back(o.name());
    EXPECT_NE(std::find(names.begin(), names.end(), "Twin.1"), names.end());
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.front().find("Twin.1"), std::string::npos);
    // The inner frame stands two units up.
    const host::Object inner = app::findObject(f.doc, "Twin.1");
    EXPECT_EQ(inner.globalPosition(), (host::Vector{0, 2, 0}));
}

struct ImportedFile : SceneFixture {
    app::ImportReport report;
    std::vector<std::string> notes;
    explicit ImportedFile(const std::string& file) {
        report = app::importModel(engine, doc, file, [this](const std::string& n) { notes.push_back(n); });
    }
    host::PolygonObject mesh() const {
        for (const host::Object& o : app::allObjects(doc))
            if (o.type() == host::type::Polygon) return host::PolygonObject(o);
        return {};
    }
    /// The weight each joint (by path) gives each point.
    std::map<std::string, std::vector<double>> weights() const {
        std::map<std::string, std::vector<double>> out;
        const host::PolygonObject m = mesh();
        const host::WeightTag tag(m.tag(host::tagtype::Weight));
        for (int32_t j = 0; j < tag.jointCount(); ++j)
            for (int32_t p = 0; p < m.pointCount(); ++p) out[app::objectPath(tag.joint(j))].push_back(tag.weight(j, p));
        return out;
    }
};

// Corners at one place weld into one point when their weights agree (a texture seam), and
// stay apart when they do not (two pieces of a segmented character touching): a welded point
// would have moved one piece's corner onto the other's bone.
TEST(ModelImport, PointsAtOnePlaceWeldOnlyWhenTheirWeightsAgree) {
    for (const bool seam : {true, false}) {
        const std::string file = testing::TempDir() + "/sheet.gltf";
        writeSkinnedSheet(file, "Upper", "Lower", seam);
        ImportedFile f(file);
        EXPECT_EQ(f.report.vertices, 6);
        ASSERT_EQ(f.mesh().pointCount(), seam ? 4 : 6);
        EXPECT_EQ(f.report.points, seam ? 4 : 6);
        const auto w = f.weights();
        ASSERT_EQ(w.size(), 2u);
        const std::vector<double>& upper = w.at("ROOT/Upper");
        const std::vector<double>& lower = w.at("ROOT/Upper/Lower");
        for (size_t p = 0; p < upper.size(); ++p) EXPECT_DOUBLE_EQ(upper[p] + lower[p], 1.0) << "point " << p;
        EXPECT_EQ(upper, seam ? (std::vector<double>{1, 1, 1, 0}) : (std::vector<double>{1, 1, 1, 0, 0, 0}));
    }
}

// Two joints of one name: each keeps its own weights, and the import says so.
TEST(ModelImport, TwinBoneNamesKeepEachJointsWeights) {
    const std::string file = testing::TempDir() + "/twins.gltf";
    writeSkinnedSheet(file, "Twin", "Twin");
    ImportedFile f(file);
    const auto w = f.weights();
    ASSERT_EQ(w.size(), 2u) << "one joint's weights were lost";
    EXPECT_EQ(w.at("ROOT/Twin"), (std::vector<double>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(w.at("ROOT/Twin/Twin.1"), (std::vector<double>{0, 0, 0, 1, 1, 1}));
    ASSERT_FALSE(f.notes.empty());
    bool told = false;
    for (const std::string& n : f.notes) told = told || n.find("\"Twin\" is carried by 2 nodes") != std::string::npos;
    EXPECT_TRUE(told);
}

// A cylinder of quads capped with triangles is one mesh in the file and stays one object.
TEST(ModelImport, AMeshOfTrianglesAndQuadsStaysOneObject) {
    ImportedFile f(std::string(FLUMPET_TEST_MODELS) + "/FBX/huesitos.fbx");
    std::map<std::string, int> points;
    int objects = 0;
    for (const host::Object& o : app::allObjects(f.doc))
        if (o.type() == host::type::Polygon) {
            ++objects;
            points[o.name()] = host::PolygonObject(o).pointCount();
        }
    EXPECT_EQ(objects, 1);
    EXPECT_EQ(f.report.meshes, 1);
    EXPECT_EQ(points, (std::map<std::string, int>{{"Cylinder", 62}}));
}


// The real characters the main job is tried on, and what their files leave to the import.
struct CharacterFile {
    std::string path;
    std::string unit; ///< the unit the import should settle on
};

const std::vector<CharacterFile>& characterFiles() {
    static const std::vector<CharacterFile> files{
        {std::string(FLUMPET_TEST_MODELS) + "/X/BCN_Epileptic.X", "m"},
        {std::string(FLUMPET_TEST_MODELS) + "/X/Testwuson.X", "m"},
        {std::string(FLUMPET_TEST_MODELS) + "/FBX/animation_with_skeleton.fbx", "cm"},
        {std::string(FLUMPET_TEST_MODELS) + "/FBX/huesitos.fbx", "cm"},
        {std::string(FLUMPET_GAME_MODELS) + "/games/minetest_game/mods/player_api/models/character.b3d", "10 cm"},
        {std::string(FLUMPET_GAME_MODELS) + "/mods/maidroid/maidroid/models/maidroid.b3d", "m"},
    };
    return files;
}

/// Every node's world position as the import library's own scene graph gives it, by name.
std::map<std::string, host::Vector> libraryPositions(const std::string& path) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    std::map<std::string, host::Vector> out;
    if (!scene) return out;
    std::vector<std::pair<const aiNode*, aiMatrix4x4>> stack{{scene->mRootNode, scene->mRootNode->mTransformation}};
    while (!stack.empty()) {
        const auto [n, global] = stack.back();
        stack.pop_back();
        out.emplace(n->mName.C_Str(), host::Vector{global.a4, global.b4, global.c4});
        for (unsigned i = 0; i < n->mNumChildren; ++i)
            stack.push_back({n->mChildren[i], global * n->mChildren[i]->mTransformation});
    }
    return out;
}

// Every joint stands where the file's hierarchy puts it, in centimetres: no bind matrix or mesh
// node turns the skeleton away from its skin.
TEST(ModelImport, RealCharactersStandAsTheirFilesPutThem) {
    for (const CharacterFile& file : characterFiles()) {
        SCOPED_TRACE(file.path);
        ImportedFile f(file.path);
        EXPECT_EQ(f.report.unit.name, file.unit) << f.report.unitReason;
        const double scale = f.report.unit.centimetres;
        const auto library = libraryPositions(file.path);
        host::Vector low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
        int joints = 0;
        for (const host::Object& o : app::allObjects(f.doc)) {
            if (o.type() != host::type::Joint) continue;
            ++joints;
            const host::Vector p = o.globalPosition();
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        ASSERT_GT(joints, 1);
        const double height = host::length(high - low);
        for (const host::Object& o : app::allObjects(f.doc)) {
            if (o.type() != host::type::Joint || !library.count(o.name())) continue;
            EXPECT_LT(host::length(o.globalPosition() - library.at(o.name()) * scale), 1e-5 * height) << o.name();
        }
    }
}

// The skin stands with its skeleton: the points a joint weights most lie around that joint.
TEST(ModelImport, RealCharactersSkinsStandWithTheirSkeletons) {
    for (const CharacterFile& file : characterFiles()) {
        SCOPED_TRACE(file.path);
        ImportedFile f(file.path);
        for (const host::Object& o : app::allObjects(f.doc)) {
            if (o.type() != host::type::Polygon) continue;
            const host::PolygonObject mesh(o);
            const host::WeightTag tag(mesh.tag(host::tagtype::Weight));
            if (!tag.alive()) continue;
            host::Vector low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
            for (const host::Vector& local : mesh.points()) {
                const host::Vector p = mesh.globalMatrix() * local;
                low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
            }
            const double size = host::length(high - low);
            for (int32_t j = 0; j < tag.jointCount(); ++j) {
                host::Vector sum;
                int n = 0;
                for (int32_t p = 0; p < mesh.pointCount(); ++p)
                    if (tag.weight(j, p) > 0.9) {
                        sum += mesh.globalMatrix() * mesh.points()[static_cast<size_t>(p)];
                        ++n;
                    }
                if (n < 4) continue;
                // A bone lies within what it moves (a neck moves the face in front of it), not
                // across the skin from it.
                EXPECT_LT(host::length(sum / n - tag.joint(j).globalPosition()), 0.5 * size) << tag.joint(j).name();
            }
        }
    }
}

// Bones without weights (the root above the skeleton, end bones) are joints like the others.
TEST(ModelImport, BonesWithoutWeightsAreJoints) {
    ImportedFile f(std::string(FLUMPET_TEST_MODELS) + "/FBX/huesitos.fbx");
    for (const char* name : {"Armature", "Bone", "Bone.006_end", "Bone.008_end"}) {
        const host::Object o = app::findObject(f.doc, name);
        ASSERT_TRUE(o.alive()) << name;
        EXPECT_EQ(o.type(), host::type::Joint) << name;
    }
    // Nodes that are no part of the skeleton stay what they were.
    for (const char* name : {"Lamp", "Camera"}) EXPECT_EQ(app::findObject(f.doc, name).type(), host::type::Null) << name;
}

// The unit: as asked on the command line, as glTF fixes it, or judged from the height.
TEST(ModelImport, UnitsAsAskedOrAsTheFormatSays) {
    const std::string bcn = std::string(FLUMPET_TEST_MODELS) + "/X/BCN_Epileptic.X";
    const ImportedFile judged(bcn);
    EXPECT_NE(judged.report.unitReason.find("judged"), std::string::npos);
    SceneFixture asked;
    const app::ImportReport inches =
        app::importModel(asked.engine, asked.doc, bcn, [](const std::string&) {}, {app::unitNamed("in")});
    EXPECT_EQ(app::unitLine(inches), "Units: in (as asked)");
    const host::Object toe = app::findObject(asked.doc, "B_Toe_Left");
    const host::Object sameToe = app::findObject(judged.doc, "B_Toe_Left");
    EXPECT_NEAR(toe.globalPosition().y / 2.54, sameToe.globalPosition().y / 100.0, 1e-9);

    const std::string sheet = testing::TempDir() + "/units_sheet.gltf";
    writeSkinnedSheet(sheet, "Upper", "Lower");
    EXPECT_EQ(app::unitLine(ImportedFile(sheet).report), "Units: m (glTF is in metres)");
}

} // namespace
} // namespace flumpet::test
