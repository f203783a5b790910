/*
 * Rigs a character and writes the results, for the rig, mannequin and demo commands. rigCommand
 * loads a scene or imports a model, then hands the document to rigDocument. rigDocument maps the
 * skeleton's bones, chooses the humanoid or chains template, presses the generator's buttons or
 * builds chains, and counts the scene before and after to report what was built. bakeRig can then
 * simulate the rig on a ground plane before the scene, glTF and physics files are written. An
 * unstable bake is reported only once the files exist, so its motion can still be looked at.
 */
#include "rig.h"

#include "bone_mapping.h"
#include "chain_template.h"
#include "gltf_export.h"
#include "gltf_physics.h"
#include "host/geometry_handles.h"
#include "host/ids.h"
#include "main.h"
#include "mannequin.h"
#include "memory_limit.h"
#include "model_import.h"
#include "object_paths.h"
#include "output_file.h"
#include "parameters.h"
#include "progress.h"
#include "random.h"
#include "run_steps.h"
#include "scene/dynamics/simulation.h"
#include "session.h"
#include "view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <utility>
#include <sstream>

namespace flumpet::app {

namespace {

/// What a scene holds that a rig is made of.
struct RigCounts {
    int meshColliders = 0; ///< polygon objects (pieces cut from the character, and the character's own)
    int boxColliders = 0;
    int spheres = 0;
    int cones = 0;
    int connectors = 0;
    int springs = 0;
    int bodyTags = 0;

    // Field-by-field difference, used to learn what a run added: countRig after the run minus
    // countRig before. For example, 10 boxes after and 4 before give 6 built.
    RigCounts operator-(const RigCounts& o) const {
        return {meshColliders - o.meshColliders, boxColliders - o.boxColliders, spheres - o.spheres, cones - o.cones,
                connectors - o.connectors,       springs - o.springs,           bodyTags - o.bodyTags};
    }
    // True when all seven counts are zero; rigDocument throws when the difference it built is
    // empty.
    bool empty() const {
        return meshColliders == 0 && boxColliders == 0 && spheres == 0 && cones == 0 && connectors == 0 && springs == 0 &&
               bodyTags == 0;
    }
};

// Each object counts once, by its type, and other types count for nothing. Body tags count per tag
// over every object, so one object with two dynamics body tags adds 2.
RigCounts countRig(const host::Document& doc) {
    RigCounts c;
    for (const host::Object& o : allObjects(doc)) {
        switch (o.type()) {
        case host::type::Polygon: ++c.meshColliders; break;
        case host::type::Cube: ++c.boxColliders; break;
        case host::type::Sphere: ++c.spheres; break;
        case host::type::Cone: ++c.cones; break;
        case host::type::Connector: ++c.connectors; break;
        case host::type::Spring: ++c.springs; break;
        default: break;
        }
        // The comparison is a bool, so each dynamics body tag adds 1 and any other tag adds 0.
        for (const host::Tag& t : o.tags()) c.bodyTags += t.type() == host::tagtype::DynamicsBody;
    }
    return c;
}

// For example, plural(1, "box", "boxes") gives "1 box" and plural(0, "box", "boxes") gives "0
// boxes".
std::string plural(int n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// For example, 3 mesh pieces and 1 sphere give "4 colliders (3 cut from the mesh, 1 sphere), 0
// connectors, 0 springs, 0 body tags". Collider kinds with a zero count are left out of the
// brackets, and the brackets are left out when every kind is zero.
std::string describe(const RigCounts& c) {
    std::string colliders = plural(c.meshColliders + c.boxColliders + c.spheres + c.cones, "collider", "colliders");
    std::vector<std::string> kinds;
    if (c.meshColliders) kinds.push_back(std::to_string(c.meshColliders) + " cut from the mesh");
    if (c.boxColliders) kinds.push_back(plural(c.boxColliders, "box", "boxes"));
    if (c.spheres) kinds.push_back(plural(c.spheres, "sphere", "spheres"));
    if (c.cones) kinds.push_back(plural(c.cones, "cone", "cones"));
    if (!kinds.empty()) {
        colliders += " (";
        // A comma goes before every kind but the first.
        for (size_t i = 0; i < kinds.size(); ++i) colliders += (i ? ", " : "") + kinds[i];
        colliders += ")";
    }
    return colliders + ", " + plural(c.connectors, "connector", "connectors") + ", " +
           plural(c.springs, "spring", "springs") + ", " + plural(c.bodyTags, "body tag", "body tags");
}

// Returns the first object the session recognises as a generator. A new one named "Flumpet" is
// made only when the scene holds none, so running twice reuses the same generator.
host::Object generatorOf(Session& session, const host::Document& doc) {
    for (const host::Object& o : allObjects(doc))
        if (session.isGenerator(o)) return o;
    RunContext context = session.runContext(doc);
    host::Object g = context.createGenerator("Flumpet");
    // The generator could not be made, so the command stops rather than linking slots on a dead
    // object.
    if (!g.alive()) throw CommandError("the generator could not be created");
    return g;
}

// rigCommand and demoCommand fill this by brace order (map, templateName, springs, boxes, quiet),
// so reordering the fields silently changes what those calls ask for.
struct RigSettings {
    std::string map = "auto";
    std::string templateName = "auto"; ///< auto, humanoid or chains
    bool springs = false, boxes = false, quiet = false;
};

/// What a rig run built, and how long the create press alone took (wall clock, seconds).
struct RigResult {
    // Only what this run added, because rigDocument subtracts the counts taken before the create
    // press.
    RigCounts built;
    double createSeconds = 0.0;
    host::Object generator;
    std::string templateName; ///< the template the rig was built on
    // Left empty on the chains template.
    std::vector<MappingRow> mapping; ///< the slots, when the rig was built on them
};

// Three decimals under a second and two from there on: 0.5 gives "0.500", 12.3456 gives "12.35".
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", seconds < 1.0 ? 3 : 2, seconds);
    return text;
}

} // namespace

namespace {

// "auto" maps by the skeleton alone. Any other value is read as a mapping file path, and its rows
// are applied on top of the automatic mapping.
BoneMapping mappingOf(const std::vector<SkeletonJoint>& skeleton, const std::string& map) {
    return map == "auto" ? mapBones(skeleton) : mapBones(skeleton, readMappingFile(skeleton, map));
}

// Drops one trailing newline, so the note does not end with a blank line. A table that is empty,
// or holds only a newline, prints nothing.
void printTable(Session& session, std::string table) {
    if (!table.empty() && table.back() == '\n') table.pop_back();
    if (!table.empty()) session.note(table);
}

/// Links the slots of the document's generator (made when the scene has none).
host::Object linkSlots(Session& session, const host::Document& doc, const std::vector<SkeletonJoint>& skeleton,
                       const BoneMapping& mapping) {
    // The mapping must be complete: every slot's joint index is used unchecked to index the
    // skeleton. Each slot reads the generator's data, sets one link and writes it back, so every
    // link is stored before the next slot is set.
    host::Object generator = generatorOf(session, doc);
    for (size_t slot = 0; slot < SlotCount; ++slot) {
        const SkeletonJoint& joint = skeleton[size_t(mapping.joints[slot])];
        host::Container data = generator.data();
        data.setLink(BoneSlots[slot].param, joint.id);
        generator.setData(data);
    }
    return generator;
}

// The message counts the empty slots against the total, for example "could not fill 3 of 22 bone
// slots".
[[noreturn]] void failUnfilled(const BoneMapping& mapping) {
    throw CommandError("could not fill " + std::to_string(mapping.unfilledSlots().size()) +
                       " of " + std::to_string(SlotCount) + " bone slots; name their joints in a mapping file (--map FILE)");
}

} // namespace

// The table is printed before the completeness check, so a failing run still shows which slots
// stayed empty.
host::Object prepareRig(Session& session, const host::Document& doc, const std::string& map, bool quiet) {
    const std::vector<SkeletonJoint> skeleton = skeletonOf(doc);
    const BoneMapping mapping = mappingOf(skeleton, map);
    if (!quiet) printTable(session, mappingTable(mapping, skeleton));
    if (!mapping.complete()) failUnfilled(mapping);
    return linkSlots(session, doc, skeleton, mapping);
}

namespace {

/// Whether each joint's parent in the scene is its parent joint.
std::vector<bool> sceneChildren(const host::Document& doc, const std::vector<SkeletonJoint>& skeleton) {
    // Root joints and joints whose object no longer resolves stay false. A joint is true only when
    // its object's scene parent is exactly the object of its skeleton parent.
    std::vector<bool> out(skeleton.size(), false);
    for (size_t j = 0; j < skeleton.size(); ++j) {
        if (skeleton[j].parent < 0) continue;
        const host::Node node = doc.resolve(skeleton[j].id);
        if (!node.alive()) continue;
        const host::Object parent = host::Object(node.host(), node.id()).parent();
        out[j] = parent.alive() && parent.id() == skeleton[size_t(skeleton[j].parent)].id;
    }
    return out;
}

/// Joints that hang off the humanoid: neither a slot bone, nor on the way between two slot
/// bones (their skin lies between two bodies already joined), nor below a hand (the hand's
/// piece takes its fingers).
std::vector<bool> outsideSlots(const std::vector<SkeletonJoint>& skeleton, const BoneMapping& mapping) {
    // The backward loop marks each parent that has a slot, or a slot further down, among its
    // children. It needs every parent to come before its children in the list, so that a child's
    // flag is settled before its parent is reached. The forward loop carries "under a slot" and
    // "under a hand" down from parents the same way.
    const size_t n = skeleton.size();
    std::vector<bool> slot(n, false), below(n, false), hand(n, false), outside(n, false);
    // The mapping must be complete, since every slot's joint index is used unchecked.
    for (size_t s = 0; s < SlotCount; ++s) slot[size_t(mapping.joints[s])] = true;
    for (const int handSlot : {slotOfParameter(ARM_A_BONE_4), slotOfParameter(ARM_B_BONE_4)})
        hand[size_t(mapping.joints[size_t(handSlot)])] = true;
    std::vector<int> slotChildren(n, 0); // child branches that hold a slot bone
    for (size_t j = n; j-- > 0;) {
        const int p = skeleton[j].parent;
        if (p >= 0 && (slot[j] || below[j])) {
            below[size_t(p)] = true;
            ++slotChildren[size_t(p)];
        }
    }
    std::vector<bool> above(n, false), underHand(n, false);
    for (size_t j = 0; j < n; ++j) {
        const int p = skeleton[j].parent;
        if (p < 0) continue;
        above[j] = above[size_t(p)] || slot[size_t(p)];
        underHand[j] = underHand[size_t(p)] || hand[size_t(p)];
    }
    for (size_t j = 0; j < n; ++j) {
        // A joint lies between slots when it has a slot both above and below it, or when at least
        // two of its child branches hold a slot. For example, a chest joint whose two arm branches
        // each hold a slot counts as between even when no slot lies above it.
        const bool between = (below[j] && above[j]) || slotChildren[j] >= 2;
        outside[j] = !slot[j] && !between && !underHand[j];
    }
    return outside;
}

/// Plans and builds chains over the candidate joints, joined to the bodies there already.
void rigChains(Session& session, RunContext& context, const host::Document& doc, const std::vector<SkeletonJoint>& skeleton,
               const std::vector<bool>& existing, const std::vector<bool>& candidate, const RigSettings& settings,
               const std::string& heading) {
    // existing marks the joints that already carry bodies, and candidate marks the joints chains
    // may be built over. It throws only when there is neither a chain to build nor any existing
    // body, so a humanoid with nothing hanging off it passes quietly.
    const std::vector<JointSkin> skin = skinOf(doc, skeleton);
    const ChainPlan plan = planChains({skeleton, skin, existing, candidate, sceneChildren(doc, skeleton)});
    const bool anyExisting = std::find(existing.begin(), existing.end(), true) != existing.end();
    if (plan.chains.empty() && !anyExisting)
        throw CommandError("no joint carries skin (no mesh with a weight tag weights them): nothing to rig with chains");
    if (plan.chains.empty()) return;
    if (!settings.quiet) printTable(session, heading + "\n" + chainTable(plan, skeleton));
    // The steps' own lines would be one per press; the table above says what is built.
    const auto report = std::exchange(context.report, nullptr);
    const std::vector<std::string> ends = buildChains(context, plan, skeleton, skin, settings.springs);
    context.report = report;
    // Names the end joints buildChains added at leaf tips, for example "… to: tail_end ear_end".
    if (!ends.empty() && !settings.quiet) {
        std::string line = "end joints added where leaves' skin ends, for their colliders to run to:";
        for (const std::string& end : ends) {
            line += ' ';
            line += end;
        }
        session.note(line);
    }
}

/// Maps the bones, chooses the template, links the slots and presses the buttons. Returns what
/// was built.
RigResult rigDocument(Session& session, const host::Document& doc, const RigSettings& settings, Progress& progress) {
    // The order is fixed: mapping, then the template choice, then linking slots or finding a
    // generator, then the presses, timed and counted. Every failure throws CommandError.
    progress.stage("mapping bones");
    const std::vector<SkeletonJoint> skeleton = skeletonOf(doc);
    const BoneMapping mapping = mappingOf(skeleton, settings.map);
    // Humanoid when asked for, or on "auto" when the mapping is complete. So "auto" with 3 empty
    // slots goes to chains, while "humanoid" with the same mapping fails at the next check.
    const bool humanoid = settings.templateName == "humanoid" || (settings.templateName == "auto" && mapping.complete());
    if (humanoid && !settings.quiet) printTable(session, mappingTable(mapping, skeleton));
    if (humanoid && !mapping.complete()) failUnfilled(mapping);
    if (!settings.quiet) {
        if (humanoid)
            session.note(std::string("Template: humanoid (") +
                         (settings.templateName == "auto" ? "all " + std::to_string(SlotCount) + " slots filled with distinct joints"
                                                         : "as asked: the slots alone") +
                         ")");
        else if (settings.templateName == "auto")
            session.note("Template: chains (the skeleton does not fit the " + std::to_string(SlotCount) + " humanoid slots: " +
                         std::to_string(mapping.unfilledSlots().size()) +
                         " have no distinct joint; --template humanoid shows the mapping)");
        else
            session.note("Template: chains (as asked)");
    }
    // Only the humanoid template links slots; chains need just the generator.
    const host::Object generator = humanoid ? linkSlots(session, doc, skeleton, mapping) : generatorOf(session, doc);
    RunContext context = session.runContext(doc);
    context.generator = generator;
    // --boxes switches both box-collider parameters on through the same step path as a script, so
    // their changes are reported like any step.
    if (settings.boxes) {
        setParameter(context, CUBES_COLLIDERS, "true", "--boxes");
        setParameter(context, CUBES_COLLIDERS2, "true", "--boxes");
    }

    // Counted before any press, so collider-like objects already in the scene are not reported as
    // built.
    const RigCounts before = countRig(doc);
    progress.stage("building colliders, connectors and body tags");
    // A reference into the engine's feedback, so assigning to bar replaces the callback the
    // generator calls during create.
    std::function<void(int32_t, const std::string&)>& bar = session.engine().feedback().progress;
    // The session's own display (a long bake's) comes back afterwards.
    std::function<void(int32_t, const std::string&)> kept = bar;
    // Negative percentages are ignored. Other values become progress detail such as "bone hip
    // (40%)".
    bar = [&progress](int32_t percent, const std::string& bone) {
        if (percent >= 0) progress.detail("bone " + bone + " (" + std::to_string(percent) + "%)");
    };
    // Its destructor puts the kept callback back even when a press throws. Otherwise the engine
    // would keep a lambda that points at this call's progress after it has ended.
    struct Unhook {
        std::function<void(int32_t, const std::string&)>& bar;
        std::function<void(int32_t, const std::string&)> kept;
        ~Unhook() { bar = std::move(kept); }
    } unhook{bar, std::move(kept)};
    // The timing covers create, springs and the chains too, not only the create button.
    const auto started = std::chrono::steady_clock::now();
    if (humanoid) {
        pressButton(context, CMD_CREATE, "create");
        if (settings.springs) {
            progress.stage("building springs");
            pressButton(context, CMD_CREATE_SPRINGS, "springs");
            // Springs are checked on their own: a run that built colliders but no springs still
            // fails when springs were asked for.
            if ((countRig(doc) - before).springs == 0)
                throw CommandError("no springs were built: the generator's springs command made none");
        }
        // What hangs off the humanoid (tails, ears, hair) is rigged as chains from the slot
        // bodies, unless the 22 slots alone were asked for.
        if (settings.templateName == "auto") {
            // The slot joints are the existing bodies the extra chains attach to.
            std::vector<bool> slot(skeleton.size(), false);
            for (int j : mapping.joints) slot[size_t(j)] = true;
            rigChains(session, context, doc, skeleton, slot, outsideSlots(skeleton, mapping), settings,
                      "Chains beyond the slots:");
        }
    } else {
        // On the chains template nothing exists yet and every joint is a candidate.
        rigChains(session, context, doc, skeleton, std::vector<bool>(skeleton.size(), false),
                  std::vector<bool>(skeleton.size(), true), settings, "Chains:");
    }
    const double createSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const RigCounts created = countRig(doc) - before;
    // Checked after all building, so a run where only chains built something still passes.
    if (created.empty()) throw CommandError("nothing was built: the generator's commands made no colliders, connectors or body tags");
    // Mapping rows are returned only for the humanoid template, matching what the glTF notes show.
    return {created, createSeconds, generator, humanoid ? "humanoid" : "chains",
            humanoid ? mappingRows(mapping, skeleton) : std::vector<MappingRow>{}};
}

/// Lowest height (Y) of the scene: its meshes' points and its objects' origins.
double lowestPoint(const host::Document& doc) {
    // Takes both object origins and world-space polygon points, ignoring values that are not
    // finite, and goes 1% of the height range below the minimum. For example, a lowest point of -1
    // and a highest of 1 give -1 - 0.02 = -1.02. An empty scene gives 0.
    double lowest = 0.0, highest = 0.0;
    bool any = false;
    const auto see = [&](double y) {
        if (!std::isfinite(y)) return;
        lowest = any ? std::min(lowest, y) : y;
        highest = any ? std::max(highest, y) : y;
        any = true;
    };
    for (const host::Object& o : allObjects(doc)) {
        const host::Matrix world = o.globalMatrix();
        // Every object's origin counts, including objects that are not meshes, such as bones.
        see(world.off.y);
        if (o.type() == host::type::Polygon)
            for (const host::Vector& p : host::PolygonObject(o).points()) see((world * p).y);
    }
    // A little below, so that nothing touches the ground where the bake starts.
    return lowest - 0.01 * (highest - lowest);
}

/// Presses the dynamics bake with the options' length and ground plane. Returns the report
/// (its lines reach the console when the bake ends).
const scene::StabilityReport& bakeRig(Session& session, const host::Document& doc, const host::Object& generator,
                                      const SimulateOptions& options) {
    // The ground height is only set when the ground is on, so a run without ground leaves the
    // hook's stored height as it was.
    const host::Node hook = doc.sceneHook(host::hook::DynamicsSettings);
    if (!hook.alive()) throw CommandError("nothing to simulate: the scene has no dynamics settings");
    hook.setParameter(host::DescID(scene::bakeparam::Seconds), options.seconds);
    hook.setParameter(host::DescID(scene::bakeparam::Ground), options.ground);
    if (options.ground) hook.setParameter(host::DescID(scene::bakeparam::GroundHeight), lowestPoint(doc));
    // The document is made active before the press.
    session.engine().setActiveDocument(doc.id());
    RunContext context = session.runContext(doc);
    context.generator = generator;
    pressButton(context, CMD_BAKE, "--simulate");
    // The report is looked up after the press and returned by reference; the session's engine
    // keeps the object.
    const scene::StabilityReport* report = session.engine().dynamics().bakeReport(doc.id());
    if (!report) throw CommandError("the dynamics bake did not run");
    return *report;
}

/// Called once the files are written, so that an unstable motion can still be looked at.
void failWhenUnstable(const scene::StabilityReport& report, const std::string& written) {
    // Stable reports return at once. Otherwise the first report line goes into the message,
    // together with the files already written.
    if (report.stable()) return;
    throw CommandError("the simulated rig is unstable, its motion cannot be trusted (" + report.lines().front() +
                       "; see the report); written anyway: " + written);
}

/// Writes the glTF once the scene is saved: when the glTF fails, the user learns that the scene
/// is there all the same.
void afterScene(const std::string& scene, const std::function<void()>& write) {
    // Only CommandError is rewrapped, with the scene's path added to the message, or a note that
    // it went to standard output when the path is "-". Other exceptions pass through unchanged.
    try {
        write();
    } catch (const CommandError& e) {
        throw CommandError(std::string(e.what()) + (scene == "-" ? "; the scene was written" : "; the scene was written: " + scene));
    }
}

void exportGltfAfter(const host::Document& doc, const std::string& gltf, const scene::BakedMotion* motion,
                     const std::string& scene, const GltfNotes& notes = {}) {
    afterScene(scene, [&] { exportGltf(doc, gltf, motion, notes); });
}

// Only a ".json" extension counts as a scene, compared exactly; every other path is imported as a
// model.
bool isSceneFile(const std::string& path) { return std::filesystem::path(path).extension() == ".json"; }

/// The summary a rig run ends with: what was built, on which template, how long it took, where.
std::string builtLine(const RigResult& rig, const Progress& progress, const std::string& written) {
    // For example, "Built … on the humanoid template in 4.20 s (create 1.35 s) -> rig.json". The
    // total is progress's elapsed time, and the create time is the part measured in rigDocument.
    return "Built " + describe(rig.built) + " on the " + rig.templateName + " template in " +
           secondsText(progress.elapsed()) + " s (create " + secondsText(rig.createSeconds) + " s) -> " + written;
}

/// What a viewer of the glTF shows beside the rig: where it came from, the mapping, the report.
GltfNotes notesOf(const std::string& input, const RigResult& rig, const scene::StabilityReport* report) {
    // Only the input's file name is kept, not its directory. Report lines are included only when a
    // bake ran.
    return {std::filesystem::path(input).filename().string(), report ? report->lines() : std::vector<std::string>{},
            rig.mapping};
}

} // namespace

int rigCommand(const RigOptions& o) {
    // Four stages always run (reading or importing, mapping bones, building, saving), plus one for
    // springs and one for simulating. So --springs --simulate gives 6.
    Progress progress(4 + (o.springs ? 1 : 0) + (o.simulation.simulate ? 1 : 0), !o.quiet && Progress::onTerminal());
    if (o.seed) seedRandom(*o.seed);
    // Each non-empty output path is checked against the input before anything is read or written.
    for (const std::string& output : {o.output, o.gltf, o.physics})
        if (!output.empty()) refuseOutputOverInput(o.input, output);
    Session session(o.quiet);
    // The scene on standard output must be nothing but the scene.
    if (o.output == "-") session.notesToStandardError();
    host::Document doc;
    if (isSceneFile(o.input)) {
        progress.stage("reading " + o.input);
        doc = session.loadScene(o.input);
    } else {
        progress.stage("importing " + o.input);
        // The memory limit applies only to model imports, not to loading a scene file.
        limitMemory(defaultMemoryLimit());
        doc = session.newDocument();
        const ImportReport imported =
            importModel(session.engine(), doc, o.input, [&](const std::string& line) { session.note(line); }, {unitNamed(o.units)});
        session.note(unitLine(imported));
    }
    // The braced list follows RigSettings' field order.
    const RigResult rig = rigDocument(session, doc, {o.map, o.templateName, o.springs, o.boxes, o.quiet}, progress);
    const scene::StabilityReport* report = nullptr;
    if (o.simulation.simulate) {
        progress.stage("simulating " + secondsText(o.simulation.seconds) + " s");
        // A pointer into the engine's report, which stays valid for the rest of the command
        // because the session outlives it.
        report = &bakeRig(session, doc, rig.generator, o.simulation);
    }
    progress.stage("saving " + o.output);
    // The scene is saved first, so a failing glTF or physics export can still name it through
    // afterScene.
    session.saveScene(doc, o.output);
    const GltfNotes notes = notesOf(o.input, rig, report);
    // Passes whatever baked motion the engine holds for the document, so the glTF carries the fall
    // only after a bake.
    if (!o.gltf.empty()) exportGltfAfter(doc, o.gltf, session.engine().dynamics().bakedMotion(doc.id()), o.output, notes);
    if (!o.physics.empty()) afterScene(o.output, [&] { exportPhysicsGltf(session.engine(), doc, o.physics, notes); });
    // The summary lists the scene file and the glTF when there is one; the physics file is not
    // named.
    session.note(builtLine(rig, progress, o.output + (o.gltf.empty() ? "" : ", " + o.gltf)));
    if (o.view) {
        // An unstable rig is the one most worth looking at: it is said, then shown.
        if (o.output == "-" && o.gltf.empty()) throw CommandError("--view needs a file to show: give --gltf or -o FILE");
        if (report && !report->stable())
            std::cerr << "flumpet: the simulated rig is unstable, its motion cannot be trusted (" << report->lines().front() << ")\n";
        ViewOptions view;
        view.input = o.gltf.empty() ? o.output : o.gltf;
        view.quiet = o.quiet;
        // With --view the command returns the viewer's result, and an unstable bake is only warned
        // about above instead of thrown.
        return viewCommand(view);
    }
    // Thrown last, after every file has been written.
    if (report) failWhenUnstable(*report, o.gltf.empty() ? o.output : o.output + " and " + o.gltf);
    return 0;
}

// No rigging here: the generated character is inserted, saved and optionally exported without
// motion.
int mannequinCommand(const MannequinOptions& o) {
    Session session(o.quiet);
    const host::Document doc = session.newDocument();
    const Mannequin m = makeMannequin(o.triangles);
    insertMannequin(session.engine(), doc, m);
    session.saveScene(doc, o.output);
    if (!o.gltf.empty()) exportGltfAfter(doc, o.gltf, nullptr, o.output);
    session.note("Mannequin: " + std::to_string(m.joints.size()) + " joints, " + std::to_string(m.surface.points.size()) +
                 " points, " + std::to_string(m.surface.triangles.size()) + " triangles -> " + o.output);
    return 0;
}

// Six stages: mannequin, mapping bones, building, springs, simulating and saving. This matches
// rigDocument with springs on.
int demoCommand(const DemoOptions& o) {
    Progress progress(6, !o.quiet && Progress::onTerminal());
    seedRandom(o.seed);
    // The directory and any missing parents are made first; all three files are written inside it.
    std::filesystem::create_directories(o.directory);
    const auto file = [&](const char* name) { return (std::filesystem::path(o.directory) / name).string(); };
    Session session(o.quiet);
    const host::Document doc = session.newDocument();
    progress.stage("making the mannequin (" + std::to_string(o.triangles) + " triangles)");
    insertMannequin(session.engine(), doc, makeMannequin(o.triangles));
    session.saveScene(doc, file("mannequin.json"));
    // The "auto" map and template, with springs on, no boxes and the quiet flag passed through.
    const RigResult rig = rigDocument(session, doc, {"auto", "auto", true, false, o.quiet}, progress);
    progress.stage("simulating the fall onto the ground");
    // A three-second bake with the ground plane just under the mannequin.
    const scene::StabilityReport& report = bakeRig(session, doc, rig.generator, SimulateOptions{true, 3.0, true});
    progress.stage("saving");
    session.saveScene(doc, file("rig.json"));
    exportGltfAfter(doc, file("rig.gltf"), session.engine().dynamics().bakedMotion(doc.id()), file("rig.json"),
                    notesOf("the mannequin", rig, &report));
    session.note(builtLine(rig, progress, file("rig.json") + ", " + file("rig.gltf")));
    session.note("See it in the browser: flumpet view " + file("rig.gltf"));
    // The demo fails after writing when the fall was unstable, just as rig does.
    failWhenUnstable(report, file("rig.json") + " and " + file("rig.gltf"));
    return 0;
}

} // namespace flumpet::app
