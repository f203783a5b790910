// `flumpet view` as an artist uses it, checked through the page itself: the demo's rig is loaded
// in headless Chromium, the page describes what it shows, and that is held against the rig.
#include "cli_fixture.h"
#include "module/module_fixture.h"
#include "object_paths.h"
#include "scene/dynamics/simulation.h"
#include "scene/scene_file.h"

#include <nlohmann/json.hpp>

namespace flumpet::test {
namespace {

class ViewCli : public CliFixture {
  protected:
    /// The demo's rig (the mannequin falling for 3 s): rig.json and rig.gltf.
    void makeDemoRig() {
        const CliResult r = run("demo -o . --quiet");
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(ViewCli, ThePageShowsTheRigWhereTheBakePutItAtTheTimeAsked) {
    makeDemoRig();
    const CliResult r = run("view rig.gltf --describe --time 1");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json page = nlohmann::json::parse(r.out);
    ASSERT_TRUE(page["ready"].get<bool>()) << r.out;

    // What the page found in the file, against the rig the command built.
    ModuleFixture host;
    const host::Document doc(&host.engine, scene::loadDocumentFile(host.engine, path("rig.json")));
    const scene::BakedMotion* motion = host.engine.dynamics().bakedMotion(doc.id());
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(page["bodies"].get<size_t>(), motion->bodies.size());
    EXPECT_EQ(page["connectors"].get<int>(), motion->connectors);
    EXPECT_EQ(page["springs"].get<int>(), motion->springs);
    EXPECT_NEAR(page["duration"].get<double>(), 3.0, 1e-6);
    EXPECT_FALSE(page["report"].empty()) << "the stability report travels with the glTF";
    EXPECT_EQ(page["mapping"].get<int>(), 22) << "so does the bone mapping";

    // Seeking to 1 s puts every body where the bake has it at frame 30 (the file is in metres).
    const double fps = double(motion->frames.size() - 1) / 3.0;
    const std::vector<host::Matrix>& baked = motion->frames.at(size_t(std::lround(fps)));
    for (size_t b = 0; b < motion->bodies.size(); ++b) {
        const host::Object body(&host.engine, motion->bodies[b]);
        const nlohmann::json& shown = page["positions"][body.name()];
        ASSERT_TRUE(shown.is_array()) << body.name() << " is not on the page";
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(shown[axis].get<double>(), (&baked[b].off.x)[axis] * 0.01, 2e-4)
                << body.name() << " axis " << axis;
    }

    // The picture is the rig, not an empty frame: the character covers part of it, in colour.
    const double covered = page["picture"]["covered"].get<double>(),
                 coloured = page["picture"]["coloured"].get<double>();
    EXPECT_GT(covered, 0.02);
    EXPECT_LT(covered, 0.9);
    EXPECT_GT(coloured, 0.005);
}

// What an artist does on the page, each through the page's own handlers: hovering a row of the
// mapping marks its joint, clicking a collider names the body's parameters, and each warning of
// the report selects the bodies it names at the frame it happened.
TEST_F(ViewCli, HoverClickAndWarningsShowWhatTheyName) {
    makeDemoRig();
    const nlohmann::json file = nlohmann::json::parse(read(path("rig.gltf")));
    const nlohmann::json& extras = file["extras"]["flumpet"];
    // The warnings as the page lists them: the report's lines that name bodies.
    std::vector<std::pair<std::vector<std::string>, int>> warnings; // names, frame (-1: none)
    for (const std::string line : extras["report"]) {
        std::vector<std::string> names;
        for (size_t open = line.find('"'); open != std::string::npos;
             open = line.find('"', line.find('"', open + 1) + 1))
            names.push_back(line.substr(open + 1, line.find('"', open + 1) - open - 1));
        const size_t at = line.find("at frame ");
        if (!names.empty())
            warnings.emplace_back(names, at == std::string::npos ? -1 : std::stoi(line.substr(at + 9)));
    }
    ASSERT_GE(warnings.size(), 2u) << extras["report"].dump();

    const CliResult r = run("view rig.gltf --describe --do 'hover BODY_BONE_1' --do 'click Head' --do "
                            "'warning 1' --do 'warning 2'");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json acted = nlohmann::json::parse(r.out)["acted"];
    ASSERT_EQ(acted.size(), 4u) << r.out;

    // The hovered slot's joint is marked where that joint is.
    const nlohmann::json& hovered = acted[0]["hovered"];
    EXPECT_EQ(hovered["slot"], "BODY_BONE_1");
    EXPECT_EQ(hovered["joint"], extras["mapping"][0]["joint"]);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(hovered["marker"][axis].get<double>(), acted[0]["positions"]["Hips"][axis].get<double>(),
                    1e-5);

    // The head clicked in the picture: selected, lit, and its parameters under their names, the
    // mass a head's (its density over its collider's volume, in metres).
    const nlohmann::json& clicked = acted[1];
    EXPECT_EQ(clicked["selected"], nlohmann::json::array({"Head"}));
    EXPECT_EQ(clicked["highlighted"], nlohmann::json::array({"Head"}));
    const nlohmann::json& panel = clicked["panel"];
    for (const char* name : {"mass", "density", "follow position", "follow rotation", "friction"})
        EXPECT_TRUE(panel.contains(name)) << name << " missing in " << panel.dump();
    EXPECT_EQ(panel.value("density", ""), "1000 kg/m³");
    const double mass = std::stod(panel.value("mass", "0"));
    EXPECT_GT(mass, 1.0);
    EXPECT_LT(mass, 10.0);

    // Each warning selects its bodies; one that names a frame moves the rig there, as baked.
    ModuleFixture host;
    const host::Document doc(&host.engine, scene::loadDocumentFile(host.engine, path("rig.json")));
    const scene::BakedMotion* motion = host.engine.dynamics().bakedMotion(doc.id());
    ASSERT_NE(motion, nullptr);
    const double fps = extras["fps"].get<double>();
    for (size_t w = 0; w < 2; ++w) {
        const nlohmann::json& page = acted[2 + w];
        const auto& [names, frame] = warnings[w];
        EXPECT_EQ(page["selected"], nlohmann::json(names)) << "warning " << w + 1;
        EXPECT_EQ(page["highlighted"].size(), names.size()) << "warning " << w + 1;
        if (frame < 0) continue;
        EXPECT_NEAR(page["time"].get<double>(), frame / fps, 1e-6);
        for (size_t b = 0; b < motion->bodies.size(); ++b) {
            const host::Object body(&host.engine, motion->bodies[b]);
            const host::Vector& baked = motion->frames.at(size_t(frame))[b].off;
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(page["positions"][body.name()][axis].get<double>(), (&baked.x)[axis] * 0.01, 2e-4)
                    << body.name();
        }
    }
}

TEST_F(ViewCli, TakesAPictureAndRefusesWhatItCannotShow) {
    makeDemoRig();
    const CliResult shot = run("view rig.json --screenshot fall.png --time 1 --view side");
    ASSERT_EQ(shot.status, 0) << shot.err;
    const std::string png = read(path("fall.png"));
    ASSERT_GT(png.size(), 1000u);
    EXPECT_EQ(png.substr(1, 3), "PNG");

    struct Case {
        std::string args, message;
    };
    for (const Case& c :
         {Case{"view mannequin.txt", "view shows a rig glTF (.gltf, .glb) or a scene file (.json)"},
          Case{"view missing.gltf", "cannot read missing.gltf"}, Case{"view rig.gltf --view back", "--view"},
          Case{"rig mannequin.json -o - --view --quiet", "--view needs a file to show"}}) {
        if (c.args.find(".txt") != std::string::npos) std::ofstream(path("mannequin.txt")) << "not a rig";
        const CliResult r = run(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

} // namespace
} // namespace flumpet::test
