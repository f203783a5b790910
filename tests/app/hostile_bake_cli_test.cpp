// Hostile values on their way to a bake: a rope's curve of huge values, a cone whose radius a
// hand-edited file made NaN. Nothing that is not finite reaches the physics or the file.
#include "cli_fixture.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace flumpet::test {
namespace {

using nlohmann::json;

const std::string Rope =
    "run --new --seed 3 --generator Flumpet --set CONNECTOR_MODE=6 --spline 'Flumpet/Path=0,0,0;0,100,0' "
    "--press CMD_GENERATE_SELECTED";

/// Calls `visit` on every object of a scene file's tree.
void eachObject(json& objects, const std::function<void(json&)>& visit) {
    for (json& o : objects) {
        visit(o);
        eachObject(o["children"], visit);
    }
}

TEST_F(CliFixture, ARopeCurveOfHugeValuesIsRefusedAndTheBakeRuns) {
    const CliResult r =
        run(Rope + " --set 'ROPE_RADIUS_SCALE=0:1e308;1:-1e308' --press CMD_BAKE -o out.json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Flumpet Error: the radius scale at "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("gives a radius that is not finite; the rope was not updated."), std::string::npos)
        << r.out;
    // Every value of the file, walked: the packed arrays are base64 text, in which the letters
    // "NaN" may stand by chance.
    std::vector<std::string> bad;
    const std::function<void(const json&, const std::string&)> walk = [&](const json& v, const std::string& where) {
        if (v.is_null() || (v.is_number_float() && !std::isfinite(v.get<double>())) ||
            (v.is_string() && (v == "NaN" || v == "Infinity" || v == "-Infinity")))
            bad.push_back(where);
        else if (v.is_object())
            for (const auto& [key, item] : v.items()) walk(item, where + "/" + key);
        else if (v.is_array())
            for (size_t i = 0; i < v.size(); ++i) walk(v[i], where + "/" + std::to_string(i));
    };
    walk(json::parse(read(path("out.json"))), "");
    EXPECT_TRUE(bad.empty()) << "not finite at " << bad.front();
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

/// Every object's world place along the path of names, from a scene file the tool wrote.
std::map<std::string, std::vector<double>> matrices(const json& scene) {
    std::map<std::string, std::vector<double>> out;
    const std::function<void(const json&, const std::string&)> walk = [&](const json& objects,
                                                                          const std::string& parent) {
        for (const json& o : objects) {
            const std::string path = parent + "/" + o["name"].get<std::string>();
            out[path] = o["matrix"].get<std::vector<double>>();
            walk(o["children"], path);
        }
    };
    walk(scene["document"]["objects"], "");
    return out;
}

// `run` evaluates the scene after an undo as the host does: the rope follows its spline back to
// where the build put it (local matrices within rounding, see the rope update tests).
TEST_F(CliFixture, AfterAnUndoTheRopeFollowsItsSplineBack) {
    const std::string rope = "run --new --seed 3 --generator Flumpet --set CONNECTOR_MODE=6 "
                             "--spline 'Flumpet/Path=0,0,0;0,100,0;50,200,0' --press CMD_GENERATE_SELECTED";
    ASSERT_EQ(run(rope + " -o built.json").status, 0);
    const CliResult r = run(rope + " --move-point Flumpet/Path=1:60,120,30 --undo -o undone.json");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto built = matrices(json::parse(read(path("built.json"))));
    const auto undone = matrices(json::parse(read(path("undone.json"))));
    ASSERT_EQ(built.size(), undone.size());
    for (const auto& [name, matrix] : built) {
        ASSERT_EQ(undone.count(name), 1U) << name;
        for (size_t i = 0; i < matrix.size(); ++i)
            EXPECT_NEAR(undone.at(name)[i], matrix[i], 1e-6) << name << " " << i;
    }
    // Without the evaluation the dragged shape would stay: the drag moved the rope.
    ASSERT_EQ(run(rope + " --move-point Flumpet/Path=1:60,120,30 -o dragged.json").status, 0);
    EXPECT_GT(std::abs(matrices(json::parse(read(path("dragged.json"))))["/Flumpet/Path/Path_joint_15"][0] -
                       built.at("/Flumpet/Path/Path_joint_15")[0]),
              1.0);
}

// A character 1.8e19 units tall is rigged (the spatial queries take it), and its bake is
// refused with the body named instead of reaching the physics.
TEST_F(CliFixture, ACharacterTooTallForTheDynamicsIsRiggedButNotBaked) {
    ASSERT_EQ(run("mannequin --triangles 2000 -q -o mannequin.json").status, 0);
    json scene = json::parse(read(path("mannequin.json")));
    json& top = scene["document"]["objects"].at(0)["matrix"];
    for (size_t i = 3; i < 12; ++i) top[i] = top[i].get<double>() * 1e17;
    std::ofstream(path("tall.json")) << scene.dump();

    ASSERT_EQ(run("rig tall.json -q -o rig.json").status, 0);
    const CliResult r = run("rig tall.json --simulate -q -o baked.json");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the dynamics bake was refused: body \""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("beyond the 1e+09 the dynamics take"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("baked.json"));
}

} // namespace
} // namespace flumpet::test
