/*
 * Defines the rig, mannequin and demo subcommands, plus two option checks the tool's main parser
 * also uses. The constructor binds each subcommand's options to one of three option structs held
 * in the object. After parsing, parsed tells whether one of the three was given, and run hands its
 * struct to the matching command function.
 */
#include "main_job_cli.h"

#include "bone_slots.h"
#include "mannequin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace flumpet::app {

// Options are bound to members, so this object must outlive app.parse and the later call to run.
MainJobCommands::MainJobCommands(CLI::App& app) {
    rig_ = app.add_subcommand("rig", "Rig a character in one go: map its bones, build colliders, connectors and body tags");
    rig_->add_option("INPUT", rigOptions_.input, "Model file (FBX, glTF, COLLADA, DirectX .x ...) or scene file (.json)")
        ->required();
    // --map is not checked here: the default auto and any other text both reach rigOptions_.map
    // unchanged.
    rig_->add_option("--map", rigOptions_.map, "auto (by joint names and the skeleton's shape) or a mapping file (JSON)")
        ->default_val("auto");
    // The help text takes the slot count from SlotCount; IsMember limits the value to three words.
    rig_->add_option("--template", rigOptions_.templateName,
                     "humanoid (the " + std::to_string(SlotCount) + " bone slots alone), chains (joint chains from the skin, any skeleton) or auto "
                     "(humanoid when every slot fills with a distinct joint, with chains for skinned joints beyond the slots; "
                     "else chains)")
        ->default_val("auto")
        ->check(CLI::IsMember({"auto", "humanoid", "chains"}));
    addUnitsOption(*rig_, rigOptions_.units);
    rig_->add_flag("--springs", rigOptions_.springs, "Also build the springs that hold the pose");
    rig_->add_flag("--boxes", rigOptions_.boxes, "Box colliders instead of pieces cut from the character's mesh");
    rig_->add_option("--seed", rigOptions_.seed, "Seed for the module's random numbers (reproducible runs)");
    rig_->add_option("-o,--output", rigOptions_.output, "Scene file to write")->required();
    rig_->add_option("--gltf", rigOptions_.gltf, "Also write the rig as glTF (.gltf, or .glb for binary)");
    rig_->add_option("--physics", rigOptions_.physics,
                     "Also write the rig for other physics engines: glTF (.gltf, .glb) with the rig in the "
                     "KHR_physics_rigid_bodies and KHR_implicit_shapes extensions, at rest");
    rig_->add_flag("--simulate", rigOptions_.simulation.simulate,
                   "Then bake the rig's dynamics (the character falling), print the stability report and write the motion "
                   "into the scene's cache and the glTF's animation; exit status 1 when unstable");
    // Defaults to 3; finiteNumberIn refuses nan, infinities and anything outside 0 to 3600.
    rig_->add_option("--seconds", rigOptions_.simulation.seconds, "How long --simulate simulates")
        ->default_val(3.0)
        ->check(finiteNumberIn(0.0, 3600.0, "seconds"));
    // The leading ! makes a negating flag in CLI11: giving --no-ground sets ground to false, and
    // leaving it out keeps RigOptions' own value.
    rig_->add_flag("!--no-ground", rigOptions_.simulation.ground,
                   "Simulate without the ground plane --simulate puts just under the character's lowest point");
    rig_->add_flag("--view", rigOptions_.view,
                   "Then show the result in the browser, as flumpet view does (the glTF when written, else the scene)");
    rig_->add_flag("-q,--quiet", rigOptions_.quiet, "Print nothing but errors");
    rig_->footer("The mapping it chose is printed as a table; a mapping file is one JSON object from slot symbol\n"
                 "to joint name or path, e.g. {\"BODY_BONE_1\": \"Hips\", \"ARM_A_BONE_4\": \"Root/Spine/Hand_L\"};\n"
                 "its entries replace the automatic choice. A skeleton that does not fit the slots (two-bone\n"
                 "limbs, no spine, a tail or six legs) is rigged as joint chains; with --template auto, joints with\n"
                 "skin that hang off the filled slots (tails, ears, hair) are rigged as chains too.\n\n"
                 "Examples:\n"
                 "  flumpet rig /usr/share/assimp/models/X/BCN_Epileptic.X --springs -o rig.json --gltf rig.gltf\n"
                 "  flumpet rig character.fbx --map mapping.json --boxes -o rig.json\n"
                 "  flumpet rig creature.b3d --template chains --simulate -o rig.json\n"
                 "  flumpet rig character.fbx --simulate --seconds 5 -o rig.json --gltf rig.gltf\n");

    mannequin_ = app.add_subcommand("mannequin", "Write the generated sample character (a skinned humanoid)");
    // Bounded by the mannequin's own limits; demo uses the same default and range.
    mannequin_->add_option("--triangles", mannequinOptions_.triangles, "About how many triangles its surface has")
        ->default_val(20000)
        ->check(CLI::Range(MannequinMinTriangles, MannequinMaxTriangles));
    mannequin_->add_option("-o,--output", mannequinOptions_.output, "Scene file to write")->required();
    mannequin_->add_option("--gltf", mannequinOptions_.gltf, "Also write it as glTF (.gltf, or .glb for binary)");
    mannequin_->add_flag("-q,--quiet", mannequinOptions_.quiet, "Print nothing but errors");
    mannequin_->footer("Example:\n  flumpet mannequin --triangles 100000 -o mannequin.json\n");

    demo_ = app.add_subcommand("demo", "Make the mannequin, rig it with springs, let it fall and write the results");
    // demo writes into a folder, not a file; its seed defaults to 1, so plain runs repeat.
    demo_->add_option("-o,--output", demoOptions_.directory, "Folder to write into (made when missing)")
        ->default_val("flumpet-demo");
    demo_->add_option("--triangles", demoOptions_.triangles, "About how many triangles the mannequin has")
        ->default_val(20000)
        ->check(CLI::Range(MannequinMinTriangles, MannequinMaxTriangles));
    demo_->add_option("--seed", demoOptions_.seed, "Seed for the module's random numbers")->default_val(1);
    demo_->add_flag("-q,--quiet", demoOptions_.quiet, "Print nothing but errors");
    demo_->footer("Writes mannequin.json (the character), rig.json (the rigged scene, its dynamics baked: the\n"
                  "mannequin falling onto a ground plane for 3 s) and rig.gltf (the fall as an animation, for any\n"
                  "glTF viewer) into the folder.\n\n"
                  "Example:\n  flumpet demo -o demo\n");
}

CLI::Validator finiteNumberIn(double low, double high, const std::string& what) {
    return CLI::Validator(
        [low, high, what](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(v) && v >= low && v <= high) return {};
            char range[64];
            std::snprintf(range, sizeof range, "from %.10g to %.10g", low, high);
            return "expected a number of " + what + " " + range + ", got \"" + text + "\"";
        },
        what);
}

// The symbols checked here are the ones unitNamed knows, so a given value always names a unit.
// Left empty, the option yields no unit, and the format or the height decides.
void addUnitsOption(CLI::App& command, std::string& units) {
    command
        .add_option("--units", units,
                    "The model file's length unit: m, cm, mm, in or ft (default: as the format says, or judged from the "
                    "character's height); the scene is in centimetres")
        ->check(CLI::IsMember({"m", "cm", "mm", "in", "ft"}));
}

bool MainJobCommands::parsed() const { return rig_->parsed() || mannequin_->parsed() || demo_->parsed(); }

// Meant only after parsed() is true: when neither rig nor mannequin was parsed, it runs demo
// without checking.
int MainJobCommands::run() const {
    if (rig_->parsed()) return rigCommand(rigOptions_);
    if (mannequin_->parsed()) return mannequinCommand(mannequinOptions_);
    return demoCommand(demoOptions_);
}

} // namespace flumpet::app
