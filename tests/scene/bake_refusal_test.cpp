// What the embedded host will not bake, and what it will not write: geometry the physics
// library cannot take, more work than a bake may do, values that are not finite.
#include "host/messages.h"
#include "scene/dynamics/bake_cache.h"
#include "scene/dynamics/bake_progress.h"
#include "scene/dynamics/bake_refusal.h"
#include "scene/node.h"
#include "scene/scene_file.h"
#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace flumpet::test {
namespace {

using host::Vector;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

struct BakeScene : SceneFixture {
    host::Node hook() const { return doc.sceneHook(host::hook::DynamicsSettings); }
    host::Object body(int32_t type, const std::string& name, const Vector& at) {
        host::Object o = add(type, name);
        o.setLocalPosition(at);
        addTag(o, host::tagtype::DynamicsBody);
        return o;
    }
    void press() {
        const host::DescID id(host::dynamicshook::Bake);
        host::DescriptionUsed used{doc.id(), 0, &id};
        engine.sendMessage(hook().id(), host::msg::DescriptionUsed, &used);
    }
};

struct Spoiled {
    const char* name;
    std::function<void(BakeScene&, host::Object&)> spoil;
    const char* reason;
};

class BakeRefuses : public testing::TestWithParam<Spoiled> {};

// The body at fault is named, the scene (cache included) is left as it was, and what is left
// can be written and read back.
TEST_P(BakeRefuses, BodiesThePhysicsCannotTake) {
    BakeScene f;
    f.body(host::type::Cube, "Sound", {0, 0, 0});
    host::Object cone = f.body(host::type::Cone, "Cone_0", {0, 300, 0});
    GetParam().spoil(f, cone);
    const std::string before = f.save();
    f.press();
    ASSERT_NE(f.engine.dynamics().bakeRefusal(f.doc.id()), nullptr);
    EXPECT_EQ(*f.engine.dynamics().bakeRefusal(f.doc.id()), GetParam().reason);
    EXPECT_EQ(f.engine.feedback().consoleLines,
              std::vector<std::string>{"Dynamics bake refused: " + std::string(GetParam().reason)});
    EXPECT_EQ(f.engine.dynamics().bakedMotion(f.doc.id()), nullptr);
    EXPECT_EQ(f.engine.dynamics().bakeReport(f.doc.id()), nullptr);
    EXPECT_EQ(f.save(), before);
}

void set(const host::Node& o, int32_t id, const host::Value& v) {
    o.setParameter(host::DescID(id), v);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BakeRefuses,
    testing::Values(
        Spoiled{"ConeRadiusNaN",
                [](BakeScene&, host::Object& c) { set(c, host::primitive::ConeTopRadius, NaN); },
                "body \"Cone_0\": its top radius is not finite"},
        Spoiled{"ConeHeightHuge",
                [](BakeScene&, host::Object& c) { set(c, host::primitive::ConeHeight, 1e308); },
                "body \"Cone_0\": its height is 1e+308, beyond the 1e+09 the dynamics take"},
        Spoiled{"DensityNaN",
                [](BakeScene&, host::Object& c) {
                    set(c.tag(host::tagtype::DynamicsBody), host::bodytag::Density, NaN);
                },
                "body \"Cone_0\": its density is not finite"},
        Spoiled{"AxesOf1e300",
                [](BakeScene&, host::Object& c) {
                    c.setLocalScale({1e300, 1e300, 1e300});
                },
                "body \"Cone_0\": its X axis is 1e+300, beyond the 1e+09 the dynamics take"},
        Spoiled{"PlacedAt1e308",
                [](BakeScene&, host::Object& c) {
                    c.setLocalPosition({0, 1e308, 0});
                },
                "body \"Cone_0\": its position is 1e+308, beyond the 1e+09 the dynamics take"},
        Spoiled{"PlacedAt1e20",
                [](BakeScene&, host::Object& c) {
                    c.setLocalPosition({1e20, 0, 0});
                },
                "body \"Cone_0\": its position is 1e+20, beyond the 1e+09 the dynamics take"},
        Spoiled{"CubeSizeNaN",
                [](BakeScene& f, host::Object&) {
                    set(f.body(host::type::Cube, "Box", {0, 0, 500}), host::primitive::CubeSize,
                        Vector{1, NaN, 1});
                },
                "body \"Box\": its size is not finite"},
        Spoiled{"SphereRadiusInfinite",
                [](BakeScene& f, host::Object&) {
                    set(f.body(host::type::Sphere, "Ball", {0, 0, 500}), host::primitive::SphereRadius, Inf);
                },
                "body \"Ball\": its radius is not finite"},
        // The host takes no point that is not finite; a finite one may still be out of reach.
        Spoiled{"MeshPointFar",
                [](BakeScene& f, host::Object&) {
                    const host::PolygonObject mesh =
                        f.addMesh("Piece", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 1e20}},
                                  {{0, 1, 2, 2}, {0, 1, 3, 3}});
                    f.addTag(mesh, host::tagtype::DynamicsBody);
                },
                "body \"Piece\": a point is 1e+20, beyond the 1e+09 the dynamics take"},
        Spoiled{"PartOfTheBodyNaN",
                [](BakeScene& f, host::Object& c) {
                    set(f.add(host::type::Cylinder, "Rod", c), host::primitive::CylinderHeight, NaN);
                },
                "body \"Cone_0\": its part \"Rod\": its height is not finite"}),
    [](const testing::TestParamInfo<Spoiled>& info) { return std::string(info.param.name); });

// Frames × substeps × moving bodies beyond the bound: refused before any step, with the numbers.
TEST(BakeRefusal, WorkBeyondTheBound) {
    BakeScene f;
    for (int i = 0; i < 4; ++i)
        f.body(host::type::Cube, "Box" + std::to_string(i), {0, 300.0 * i, 0});
    f.doc.setParameter(host::DescID(host::docparam::FrameRate), 2e9);
    f.press();
    ASSERT_NE(f.engine.dynamics().bakeRefusal(f.doc.id()), nullptr);
    EXPECT_EQ(
        *f.engine.dynamics().bakeRefusal(f.doc.id()),
        "6e+09 frames of 8 substeps for 4 bodies (1.92e+11 body steps) is more than the 5e+07 a bake may "
        "take; shorten it, or lower the frame rate or the substeps");
    EXPECT_EQ(f.engine.dynamics().bakedMotion(f.doc.id()), nullptr);

    // Within the bound the same scene bakes, and the refusal is forgotten.
    f.doc.setParameter(host::DescID(host::docparam::FrameRate), 30.0);
    f.press();
    EXPECT_EQ(f.engine.dynamics().bakeRefusal(f.doc.id()), nullptr);
    ASSERT_NE(f.engine.dynamics().bakedMotion(f.doc.id()), nullptr);
    EXPECT_EQ(f.engine.dynamics().bakedMotion(f.doc.id())->frames.size(), 91U);
}

// A hand-edited file may hold settings that are not finite: they count as absent.
TEST(BakeRefusal, SettingsThatAreNotFiniteCountAsAbsent) {
    BakeScene f;
    f.body(host::type::Cube, "Box", {0, 0, 0});
    f.hook().setParameter(host::DescID(scene::bakeparam::Seconds), NaN);
    f.hook().setParameter(host::DescID(host::dynamicsparam::Gravity), Inf);
    f.doc.setParameter(host::DescID(host::docparam::FrameRate), NaN);
    f.press();
    ASSERT_NE(f.engine.dynamics().bakeReport(f.doc.id()), nullptr);
    EXPECT_EQ(f.engine.dynamics().bakeReport(f.doc.id())->framesAsked, 90);
    EXPECT_TRUE(f.engine.dynamics().bakeReport(f.doc.id())->nonFinite.empty());
}

// The writer refuses a value JSON cannot hold instead of writing a file that does not read back.
TEST(SceneWriter, RefusesValuesThatAreNotFinite) {
    BakeScene f;
    const host::Object box = f.body(host::type::Cube, "Box", {0, 0, 0});
    scene::BakedMotion motion;
    motion.bodies = {box.id()};
    host::Matrix broken;
    broken.off.y = NaN;
    motion.frames = {{host::Matrix{}}, {broken}};
    scene::Node* hook = f.engine.find(f.hook().id());
    ASSERT_NE(hook, nullptr);
    hook->payload = std::make_unique<scene::BakeCachePayload>(motion);
    try {
        f.save();
        ADD_FAILURE() << "written";
    } catch (const scene::SceneFileError& e) {
        EXPECT_NE(
            std::string(e.what()).find(": cannot write a value that is not finite (number 13 of its data)"),
            std::string::npos)
            << e.what();
    }
}

// A long bake shows how far it has got, at most once a second; a short one shows nothing.
TEST(BakeProgress, ShownOnlyAfterTheQuietTime) {
    std::vector<std::pair<int32_t, std::string>> shown;
    const auto show = [&](int32_t percent, const std::string& text) { shown.emplace_back(percent, text); };
    {
        scene::BakeProgress quiet(show, std::chrono::hours(1));
        for (int64_t frame = 1; frame <= 90; ++frame)
            quiet.frame(frame, 90);
        quiet.end();
    }
    EXPECT_TRUE(shown.empty());
    scene::BakeProgress loud(show, std::chrono::seconds(0));
    for (int64_t frame = 1; frame <= 90; ++frame)
        loud.frame(frame, 90);
    loud.end();
    ASSERT_EQ(shown.size(), 2U); // the first frame, then nothing within the second, then the end
    EXPECT_EQ(shown.front(), (std::pair<int32_t, std::string>{1, "Baking: frame 1 of 90"}));
    EXPECT_EQ(shown.back().first, -1);
}

} // namespace
} // namespace flumpet::test
