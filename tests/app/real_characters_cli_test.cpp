// The main job on other people's characters, as a new user runs it: each is rigged with the
// automatic mapping, baked falling onto the ground, and judged as an artist would judge it.
#include "cli_fixture.h"
#include "host/geometry_handles.h"
#include "host/ids.h"
#include "module/module_fixture.h"
#include "object_paths.h"
#include "real_characters.h"
#include "scene/dynamics/simulation.h"
#include "scene/scene_file.h"
#include "segmented_humanoid.h"

#include <algorithm>
#include <map>

namespace flumpet::test {
namespace {

/// The rigged scene as the command wrote it, and what an artist looks at in it.
struct RiggedScene : ModuleFixture {
    host::Document scene;
    const scene::BakedMotion* motion = nullptr;
    double height = 0.0; ///< the character's skin from its lowest to its highest point (cm)
    double lowestSkin = 0.0;

    explicit RiggedScene(const std::string& path) : scene(&engine, scene::loadDocumentFile(engine, path)) {
        motion = engine.dynamics().bakedMotion(scene.id());
        double low = 1e300, high = -1e300;
        for (const host::PolygonObject& mesh : skins())
            for (const host::Vector& p : mesh.points()) {
                const double y = (mesh.globalMatrix() * p).y;
                low = std::min(low, y);
                high = std::max(high, y);
            }
        height = high - low;
        lowestSkin = low;
    }
    /// The character's own skinned meshes (the pieces cut from them carry weights too).
    std::vector<host::PolygonObject> skins() const {
        std::vector<host::PolygonObject> out;
        for (const host::Object& o : app::allObjects(scene))
            if (o.type() == host::type::Polygon && !o.name().ends_with("_collider") && o.tag(host::tagtype::Weight).alive())
                out.emplace_back(o);
        return out;
    }
    /// Joints that most of a noticeable share of the skin follows: the body parts an artist sees.
    std::vector<host::Object> bodyParts() {
        std::map<host::NodeId, int> owned;
        int points = 0;
        for (const host::PolygonObject& mesh : skins()) {
            const host::WeightTag tag(mesh.tag(host::tagtype::Weight));
            points += mesh.pointCount();
            for (int32_t j = 0; j < tag.jointCount(); ++j)
                for (int32_t p = 0; p < mesh.pointCount(); ++p) owned[tag.joint(j).id()] += tag.weight(j, p) > 0.5;
        }
        std::vector<host::Object> out;
        for (const auto& [joint, count] : owned)
            if (count >= 0.04 * points) out.emplace_back(&engine, joint);
        return out;
    }
    size_t bodyIndex(const host::Object& o) const {
        return size_t(std::find(motion->bodies.begin(), motion->bodies.end(), o.id()) - motion->bodies.begin());
    }
    /// Joined bodies stay joined: each connector's anchor, carried by either body, stays within
    /// 2 % of the character's height of where the other carries it.
    void expectConnectorsHold() {
        const std::vector<host::Matrix>& start = motion->frames.front();
        for (const host::Object& o : app::allObjects(scene)) {
            if (o.type() != host::type::Connector) continue;
            host::Value a, b;
            if (!o.getParameter(host::DescID(host::forceparam::ObjectA), a) || !o.getParameter(host::DescID(host::forceparam::ObjectB), b)) continue;
            const size_t ia = bodyIndex(host::Object(&engine, std::get<host::Link>(a).id));
            const size_t ib = bodyIndex(host::Object(&engine, std::get<host::Link>(b).id));
            if (ia >= start.size() || ib >= start.size()) continue;
            ASSERT_NE(ia, ib) << o.name() << " joins a body to itself";
            const host::Vector anchor = o.globalPosition();
            const host::Vector inA = host::inverse(start[ia]) * anchor, inB = host::inverse(start[ib]) * anchor;
            double worst = 0.0;
            for (const std::vector<host::Matrix>& frame : motion->frames)
                worst = std::max(worst, host::length(frame[ia] * inA - frame[ib] * inB));
            EXPECT_LT(worst, 0.02 * height) << o.name();
        }
    }
};

class RealCharacters : public CliFixture, public testing::WithParamInterface<CharacterCase> {};

TEST_P(RealCharacters, AreRiggedAndFallAsBodiesOfTheirSize) {
    const CharacterCase& c = GetParam();
    const CliResult r = run("rig '" + c.file + "' --map auto --springs --simulate --seed 1 -o rig.json --gltf rig.gltf");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("Dynamics bake stable"), std::string::npos) << r.out;

    RiggedScene s(path("rig.json"));
    ASSERT_NE(s.motion, nullptr);
    ASSERT_GT(s.motion->frames.size(), 45u);
    ASSERT_GT(s.height, 0.0);
    // Every part of the body that carries skin is a body of the rig.
    for (const host::Object& part : s.bodyParts())
        EXPECT_TRUE(part.tag(host::tagtype::DynamicsBody).alive()) << part.name() << " carries skin but no body";

    s.expectConnectorsHold();

    // The ground lies just under the feet: nothing starts inside it, nothing drops far onto it.
    host::Value ground;
    ASSERT_TRUE(s.scene.sceneHook(host::hook::DynamicsSettings).getParameter(host::DescID(scene::bakeparam::GroundHeight), ground));
    EXPECT_LT(std::get<double>(ground), s.lowestSkin);
    EXPECT_GT(std::get<double>(ground), s.lowestSkin - 0.02 * s.height);

    // Where the head (the highest body) is, above the lowest body at the start, frame by frame.
    const std::vector<host::Matrix>& start = s.motion->frames.front();
    size_t head = 0;
    for (size_t b = 0; b < start.size(); ++b)
        if (start[b].off.y > start[head].off.y) head = b;
    double lowest = 1e300;
    for (const host::Matrix& m : start) lowest = std::min(lowest, m.off.y);
    const double framesPerSecond = (s.motion->frames.size() - 1) / 3.0;
    const auto headHeight = [&](size_t frame) { return s.motion->frames[frame][head].off.y - lowest; };
    if (c.stance == Stance::Topples) {
        // The fall takes the time physics gives a body of this size: the head comes below a
        // quarter of the height between 0.4 and 1.5 s.
        double fallen = -1.0;
        for (size_t f = 0; f < s.motion->frames.size() && fallen < 0; ++f)
            if (headHeight(f) < 0.25 * s.height) fallen = double(f) / framesPerSecond;
        ASSERT_GE(fallen, 0.0) << "the head never came down";
        EXPECT_GE(fallen, 0.4) << "the head fell faster than gravity allows";
        EXPECT_LE(fallen, 1.5) << "the head had not come down after 1.5 s";
    } else if (c.stance == Stance::Balanced) {
        for (size_t f = 0; f < s.motion->frames.size(); ++f)
            ASSERT_GT(headHeight(f), 0.75 * headHeight(0)) << "a figure standing square sank or fell at frame " << f;
    }
}

TEST_P(RealCharacters, FallFreelyAsGravityPullsABodyOfTheirSize) {
    // Without the ground every body falls as a stone does, whatever the character's size: in
    // half a second 1.23 m at 9.81 m/s² (less the bake's 5 % a second of damping, under 1 %). A
    // rig left at the wrong scale falls ten or a hundred times too far or too short.
    const CharacterCase& c = GetParam();
    const CliResult r = run("rig '" + c.file + "' --map auto --simulate --no-ground --seconds 0.5 --seed 1 -o free.json --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    RiggedScene s(path("free.json"));
    ASSERT_NE(s.motion, nullptr);
    const std::vector<host::Matrix>& first = s.motion->frames.front();
    const std::vector<host::Matrix>& last = s.motion->frames.back();
    std::vector<double> drops;
    for (size_t b = 0; b < first.size(); ++b) drops.push_back(first[b].off.y - last[b].off.y);
    std::sort(drops.begin(), drops.end());
    const double drop = drops[drops.size() / 2], expected = 0.5 * 981.0 * 0.25; // cm
    EXPECT_NEAR(drop, expected, 0.04 * expected) << "the median body fell " << drop << " cm in 0.5 s";
}

INSTANTIATE_TEST_SUITE_P(Files, RealCharacters, testing::ValuesIn(characters()),
                         [](const testing::TestParamInfo<CharacterCase>& info) { return info.param.name; });

class SegmentedHumanoid : public CliFixture, public testing::WithParamInterface<float> {};

TEST_P(SegmentedHumanoid, FallsInOnePieceAtAnySize) {
    // Boxes around bones, each wholly on its bone: every bone of the 22 slots gets its box cut
    // from the mesh as its collider, no two of them overlap, and the rig holds together, from a
    // figure of 0.18 mm to one of 180 km.
    writeSegmentedHumanoid(path("robot.gltf"), GetParam());
    // The tiny figure's fall is over in hundredths of a second, and it takes the bake some 400
    // steps a frame: a second of it shows all there is.
    const std::string seconds = GetParam() < 1e-2F ? " --seconds 1" : "";
    const CliResult r = run("rig robot.gltf --map auto --simulate --seed 1 -o rig.json" + seconds);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("Dynamics bake stable"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("overlap at rest"), std::string::npos) << r.out;

    RiggedScene s(path("rig.json"));
    ASSERT_NE(s.motion, nullptr);
    EXPECT_NEAR(s.height, 182.0 * GetParam(), 1e-3 * 182.0 * GetParam()); // the toes' box reaches 2 cm below y = 0
    EXPECT_EQ(s.motion->bodies.size(), 22U);
    EXPECT_NE(r.out.find("Built 22 colliders (22 cut from the mesh)"), std::string::npos) << r.out;
    for (const host::Object& part : s.bodyParts())
        EXPECT_TRUE(part.tag(host::tagtype::DynamicsBody).alive()) << part.name() << " carries skin but no body";
    s.expectConnectorsHold();
}

INSTANTIATE_TEST_SUITE_P(Scales, SegmentedHumanoid, testing::Values(1e-4F, 1.0F, 1e5F),
                         [](const testing::TestParamInfo<float>& info) {
                             return info.param < 1e-2F ? std::string("Tiny") : info.param > 1e2F ? "Giant" : "HumanSized";
                         });

} // namespace
} // namespace flumpet::test
