// Hostile values on their way to a bake: a rope's curve of huge values, a cone whose radius a
// hand-edited file made NaN. Nothing that is not finite reaches the physics or the file.
#include "cli_fixture.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace flumpet::test {
namespace {

using nlohmann::json;

const std::string Rope = "run --new --seed 3 --generator Flumpet --set CONNECTOR_MODE=6 --spline 'Flumpet/Path=0,0,0;0,100,0' "
                         "--press CMD_GENERATE_SELECTED";

/// Calls `visit` on every object of a scene file's tree.
void eachObject(json& objects, const std::function<void(json&)>& visit) {
    for (json& o : objects) {
        visit(o);
        eachObject(o["children"], visit);
    }
}

TEST_F(CliFixture, ARopeCurveOfHugeValuesIsRefusedAndTheBakeRuns) {
    const CliResult r = run(Rope + " --set 'ROPE_RADIUS_SCALE=0:1e308;1:-1e308' --press CMD_BAKE -o out.json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Flumpet Error: the radius scale at "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("gives a radius that is not finite; the rope was not updated."), std::string::npos) << r.out;
    const std::string scene = read(path("out.json"));
    EXPECT_EQ(scene.find("NaN"), std::string::npos);
    EXPECT_EQ(scene.find("null"), std::string::npos);
    EXPECT_EQ(scene.find("Infinity"), std::string::npos);
}

TEST_F(CliFixture, ABakeRefusesAConeOfNaNRadiusAndNamesIt) {
    ASSERT_EQ(run(Rope + " -o rope.json").status, 0);
    json scene = json::parse(read(path("rope.json")));
    bool spoiled = false;
    eachObject(scene["document"]["objects"], [&](json& o) {
        if (o["name"] != "Path_cone_3") return;
        for (json& p : o["parameters"])
            if (p["id"] == 1130) p["value"] = "NaN";
        spoiled = true;
    });
    ASSERT_TRUE(spoiled);
    std::ofstream(path("spoiled.json")) << scene.dump();

    const CliResult r = run("run spoiled.json --generator Flumpet --press CMD_BAKE -o out.json");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--press CMD_BAKE: the dynamics bake was refused: body \"Path_joint_3\": its part "
                         "\"Path_cone_3\": its top radius is not finite"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(exists("out.json"));
}

} // namespace
} // namespace flumpet::test
