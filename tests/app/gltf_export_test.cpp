#include "gltf_export.h"
#include "gltf_files.h"
#include "gltf_model.h"
#include "gltf_validator.h"
#include "host/ids.h"
#include "mannequin.h"
#include "model_import.h"
#include "object_paths.h"
#include "scene/scene_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace flumpet::test {
namespace {

using nlohmann::json;

struct GltfExport : testing::Test, SceneFixture {
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                ("flumpet_gltf_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    json exported(const std::string& name) {
        const std::string file = (dir / name).string();
        app::exportGltf(doc, file);
        std::ifstream in(file);
        return json::parse(in);
    }

    /// The file must have no errors. Skipped where the validator is not installed.
    void expectValid(const std::string& name) {
        if (!gltfValidatorInstalled()) GTEST_SKIP() << "the glTF validator is not installed (scripts/test installs it)";
        EXPECT_TRUE(validGltf((dir / name).string()));
    }

    static const json& node(const json& gltf, const std::string& name) {
        for (const json& n : gltf["nodes"])
            if (n.value("name", "") == name) return n;
        static const json none;
        ADD_FAILURE() << "no node " << name;
        return none;
    }
};

/// Each joint's world matrix at rest times its inverse bind matrix: the identity when the
/// skin's points and the joints' placements are in one frame and one unit.
void expectBindPoseIsRest(const PosedGltf& posed) {
    for (const tinygltf::Skin& skin : posed.model().skins) {
        const std::vector<host::Matrix> binds = posed.inverseBinds(skin);
        ASSERT_EQ(binds.size(), skin.joints.size());
        for (size_t j = 0; j < skin.joints.size(); ++j) {
            const host::Matrix m = posed.world(skin.joints[j]) * binds[j];
            SCOPED_TRACE(posed.model().nodes[size_t(skin.joints[j])].name);
            EXPECT_LT(host::length(m.off), 1e-5);
            for (const auto& [axis, unit] : {std::pair{m.v1, host::Vector{1, 0, 0}}, {m.v2, {0, 1, 0}}, {m.v3, {0, 0, 1}}})
                EXPECT_LT(host::length(axis - unit), 1e-4);
        }
    }
}

TEST_F(GltfExport, MannequinIsSkinnedInMetresAndValid) {
    app::insertMannequin(engine, doc, app::makeMannequin(2000));
    const json g = exported("mannequin.gltf");
    EXPECT_EQ(g["nodes"].size(), 31u); // the null, 29 joints and the body
    ASSERT_EQ(g["skins"].size(), 1u);
    EXPECT_EQ(g["skins"][0]["joints"].size(), 26u); // the weighted joints: all but the three ends
    const json& body = node(g, "Body");
    EXPECT_EQ(body["skin"], 0);
    // The skinned mesh stands at the top of the scene with no transform of its own.
    for (const char* t : {"translation", "rotation", "scale", "matrix"}) EXPECT_FALSE(body.contains(t)) << t;
    const auto bodyIndex = static_cast<size_t>(&body - &g["nodes"][0]);
    EXPECT_NE(std::find(g["scenes"][0]["nodes"].begin(), g["scenes"][0]["nodes"].end(), bodyIndex), g["scenes"][0]["nodes"].end());
    const json& attributes = g["meshes"][body["mesh"].get<size_t>()]["primitives"][0]["attributes"];
    for (const char* a : {"POSITION", "NORMAL", "JOINTS_0", "WEIGHTS_0"}) EXPECT_TRUE(attributes.contains(a)) << a;

    // In metres: the mannequin is 178 units (centimetres) tall, its arm 13 units out from the shoulder.
    const json& position = g["accessors"][attributes["POSITION"].get<size_t>()];
    EXPECT_NEAR(position["max"][1].get<double>() - position["min"][1].get<double>(), 1.78, 0.02);
    const json& arm = node(g, "LeftArm")["translation"];
    EXPECT_NEAR(arm[0].get<double>(), 0.13, 1e-9);
    EXPECT_NEAR(arm[1].get<double>(), 0.01, 1e-9);
    const PosedGltf posed((dir / "mannequin.gltf").string());
    EXPECT_NEAR(posed.world(posed.node("HeadTop_End")).off.y, 1.78, 1e-9);
    expectBindPoseIsRest(posed);
    // The skin at rest is the mesh as it stands in the document, in metres.
    host::Object o = doc.firstObject().firstChild();
    while (o.alive() && o.name() != "Body") o = o.next();
    const host::PolygonObject mesh(o);
    const std::vector<host::Vector> skinned = posed.skinnedPoints(int(bodyIndex));
    ASSERT_EQ(skinned.size(), size_t(mesh.pointCount()));
    for (size_t i = 0; i < skinned.size(); i += 97)
        EXPECT_LT(host::length(skinned[i] - mesh.globalMatrix() * mesh.points()[i] * 0.01), 1e-5) << i;
    expectValid("mannequin.gltf");
}

// A skinned mesh under a moved, turned, stretched and mirrored parent: its points go into the
// skin's frame (world space), its node carries nothing, and its triangle faces the way the
// document's does.
TEST_F(GltfExport, SkinnedMeshUnderATransformIsWrittenInWorldSpace) {
    host::Object holder = addNull("Holder");
    holder.setLocalMatrix({{100, 50, -20}, {0, 0, -2}, {0, 1, 0}, {-1, 0, 0}});
    const auto chain = addJointChain({"Root", "Tip"});
    const host::PolygonObject sheet = addMesh("Sheet", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2, 2}}, holder);
    sheet.setLocalMatrix({{5, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    const host::WeightTag tag(addTag(sheet, host::tagtype::Weight));
    const int32_t root = tag.addJoint(chain[0]), tip = tag.addJoint(chain[1]);
    for (int32_t p = 0; p < 3; ++p) tag.setWeight(p == 2 ? tip : root, p, 1.0);
    ASSERT_LT(sheet.globalMatrix().determinant(), 0);

    const json g = exported("sheet.gltf");
    const json& n = node(g, "Sheet");
    EXPECT_EQ(n["skin"], 0);
    for (const char* t : {"translation", "rotation", "scale", "matrix"}) EXPECT_FALSE(n.contains(t)) << t;
    const PosedGltf posed((dir / "sheet.gltf").string());
    expectBindPoseIsRest(posed);
    const std::vector<host::Vector> points = posed.skinnedPoints(posed.node("Sheet"));
    ASSERT_EQ(points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_LT(host::length(points[i] - sheet.globalMatrix() * sheet.points()[i] * 0.01), 1e-6);

    // The document's face normal taken to world space the way normals go (inverse transpose).
    const host::Matrix axes = host::inverse(host::axesOnly(sheet.globalMatrix()));
    const host::Vector local{0, 0, 1};
    const host::Vector facing = host::normalise({host::dot(axes.v1, local), host::dot(axes.v2, local), host::dot(axes.v3, local)});
    const json& primitive = g["meshes"][n["mesh"].get<size_t>()]["primitives"][0];
    const std::vector<float> normals = posed.floats(primitive["attributes"]["NORMAL"].get<int>());
    EXPECT_LT(host::length(host::Vector{normals[0], normals[1], normals[2]} - facing), 1e-6);
    // The written corners turn counter-clockwise about that normal, so the face is not culled.
    const std::vector<float> raw = posed.floats(primitive["attributes"]["POSITION"].get<int>());
    const std::vector<uint32_t> corners = posed.values<uint32_t>(primitive["indices"].get<int>());
    ASSERT_EQ(corners.size(), 3u);
    const auto at = [&](uint32_t i) { return host::Vector{raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]}; };
    EXPECT_GT(host::dot(host::cross(at(corners[1]) - at(corners[0]), at(corners[2]) - at(corners[0])), facing), 0);
    expectValid("sheet.gltf");
}

TEST_F(GltfExport, CollidersConnectorsAndSpringsKeepTheirParts) {
    const auto chain = addJointChain({"Upper", "Lower"});
    host::Object subd = add(host::type::SubdivisionSurface, "Upper_SubD", chain[0]);
    subd.setParameter(host::DescID(host::param::UseDisplayColour), int32_t{2});
    subd.setParameter(host::DescID(host::param::DisplayColour), host::Vector{0.9, 0.2, 0.1});
    host::Object cube = add(host::type::Cube, "Upper_Cube", subd);
    cube.setParameter(host::DescID(host::primitive::CubeSize), host::Vector{0.2, 1, 0.2});
    add(host::type::Sphere, "Rope_joint_0", chain[1]).setParameter(host::DescID(host::primitive::SphereRadius), 0.3);
    host::Object cone = add(host::type::Cone, "Rope_cone_0", chain[1]);
    cone.setParameter(host::DescID(host::primitive::ConeHeight), 1.0);
    cone.setParameter(host::DescID(host::primitive::Axis), int32_t{3});
    host::Object connector = add(host::type::Connector, "Upper_Connector");
    connector.setParameter(host::DescID(host::forceparam::ObjectA), host::Link{chain[0].id()});
    connector.setParameter(host::DescID(host::connectorparam::AngleEnd), 0.5);
    add(host::type::Spring, "Upper_Spring").setParameter(host::DescID(host::forceparam::DisplaySize), int32_t{15});
    const host::Tag body(&engine, engine.allocTag(host::tagtype::DynamicsBody));
    chain[0].insertTag(body);
    body.setParameter(host::DescID(host::bodytag::FollowPosition), 50.0);

    const json g = exported("parts.gltf");
    EXPECT_EQ(g["meshes"].size(), 3u);
    // Parameters by name; links as paths, angles in radians, lengths in metres.
    const json& c = node(g, "Upper_Connector")["extras"];
    EXPECT_EQ(c["kind"], "connector");
    EXPECT_EQ(c["parameters"], json({{"object_a", "Upper"}, {"angle_end", 0.5}}));
    EXPECT_EQ(node(g, "Upper_Spring")["extras"]["parameters"], json({{"display_size", 0.15}}));
    EXPECT_EQ(node(g, "Upper")["extras"]["dynamicsBody"], json({{"follow_position", 50.0}}));
    // Each collider has its own material; the box takes its sub-d's display colour.
    const json& boxMesh = g["meshes"][node(g, "Upper_Cube")["mesh"].get<size_t>()];
    const json& colour = g["materials"][boxMesh["primitives"][0]["material"].get<size_t>()]["pbrMetallicRoughness"]["baseColorFactor"];
    EXPECT_NEAR(colour[0].get<double>(), 0.9, 1e-9);
    EXPECT_NE(boxMesh["primitives"][0]["material"], g["meshes"][node(g, "Rope_cone_0")["mesh"].get<size_t>()]["primitives"][0]["material"]);
    // The box spans its size, in metres.
    const json& position = g["accessors"][boxMesh["primitives"][0]["attributes"]["POSITION"].get<size_t>()];
    EXPECT_NEAR(position["max"][1].get<double>(), 0.005, 1e-8);
    EXPECT_NEAR(position["min"][0].get<double>(), -0.001, 1e-8);
    expectValid("parts.gltf");
}

TEST_F(GltfExport, RealCharacterIsValid) {
    app::importModel(engine, doc, std::string(FLUMPET_TEST_MODELS) + "/X/BCN_Epileptic.X", [](const std::string&) {});
    const json g = exported("character.gltf");
    EXPECT_EQ(g["skins"].size(), 3u);
    expectBindPoseIsRest(PosedGltf((dir / "character.gltf").string()));
    expectValid("character.gltf");
}

/// The library's own bytes for the model, buffer and all.
std::string libraryBytes(tinygltf::Model model, bool binary) {
    std::ostringstream out;
    tinygltf::TinyGLTF writer;
    EXPECT_TRUE(writer.WriteGltfSceneToStream(&model, out, !binary, binary));
    return std::move(out).str();
}

// The exporter puts the file's bytes together itself; they are the glTF library's to the byte,
// also when the notes spell out the very text it looks for in the library's JSON, and when the
// buffer's length is not a multiple of three (base64 padding) or four (chunk padding).
TEST_F(GltfExport, FileBytesAreTheLibrarysBytes) {
    app::insertMannequin(engine, doc, app::makeMannequin(1000));
    add(host::type::Cube, "Cube");
    app::GltfNotes notes;
    notes.source = "\"buffers\":[{\"byteLength\":0}]";
    notes.report = {"\"byteLength\": 0,\n      \"uri\": \"data:application/octet-stream;base64,\""};
    app::GltfScene scene = app::buildGltfScene(doc, nullptr, notes);
    tinygltf::Model small;
    small.asset.version = "2.0";
    small.buffers.emplace_back().data = {1, 2, 3, 4, 5};
    for (tinygltf::Model* model : {&scene.model, &small})
        for (const bool binary : {true, false}) {
            SCOPED_TRACE(std::to_string(model->buffers[0].data.size()) + (binary ? " bytes, binary" : " bytes, text"));
            const std::string expected = libraryBytes(*model, binary);
            const size_t bufferSize = model->buffers[0].data.size();
            const std::string written = app::gltfModelBytes(*model, binary);
            EXPECT_EQ(written.size(), expected.size());
            EXPECT_TRUE(written == expected); // not printed: megabytes
            EXPECT_EQ(model->buffers[0].data.size(), bufferSize); // the model keeps its buffer
        }
}

TEST_F(GltfExport, UnwritablePathIsAnError) {
    app::insertMannequin(engine, doc, app::makeMannequin(1000));
    EXPECT_THROW(app::exportGltf(doc, (dir / "missing" / "x.gltf").string()), app::CommandError);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

} // namespace
} // namespace flumpet::test
