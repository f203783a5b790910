// Colliders for every slot bone of a real, third-party character.
#include "bone_slots.h"
#include "commands/collider_choice.h"
#include "colliders/create_collider.h"
#include "commands/module_context.h"
#include "host/messages.h"
#include "model_import.h"
#include "module/module_fixture.h"
#include "object_paths.h"
#include "parameters.h"
#include "random.h"

namespace flumpet::test {
namespace {

// Builds a generator on an imported skinned character, fills all five chains through the
// generator's own assignment buttons, then creates a collider for every slot bone inside one undo
// step. The fixture seeds randomness, imports the model, selects each pair of joints and sends
// that button's description command, then loads the slot table and refreshes the command context
// so createCollider sees the assigned bones. The test checks that each bone got polygon pieces or
// a box, and measures how many weighted mesh points lie within a centimetre of some piece. It then
// checks that undo gives back the saved scene and redo gives back the result.
struct RealCharacter : ModuleFixture {
    host::Object generator;

    RealCharacter() {
        // Seeding before the import keeps any random choices the same from run to run, so the
        // coverage share below can be compared against a fixed floor.
        seedRandom(3);
        // The callback receives strings from the import and ignores them.
        app::importModel(engine, doc, std::string(FLUMPET_TEST_MODELS) + "/X/BCN_Epileptic.X", [](const std::string&) {});
        generator = addGenerator();
        generator.setName("Flumpet");
        // The five assignment buttons, as an artist sets the character up.
        assign(BODY_ASSIGN_SELECTED, "B_Root_Pelvis_T", "B_Root_Neck_T");
        assign(ARM_A_ASSIGN_SELECTED, "B_Clavicle_Left", "B_Hand_Left");
        assign(ARM_B_ASSIGN_SELECTED, "B_Clavicle_Right", "B_Hand_Right");
        assign(LEG_A_ASSIGN_SELECTED, "B_Hip_Left", "B_Toe_Left");
        assign(LEG_B_ASSIGN_SELECTED, "B_Hip_Right", "B_Toe_Right");
        // The slot table and lists are read only after all five presses, because each press
        // changes the generator's bone parameters that loadBoneSlots reads.
        CommandContext& ctx = commandContext();
        ctx.slots = loadBoneSlots(generator);
        ctx.refreshLists(generator);
        // The weight tags must be in the context before any collider is made, since the test
        // creates colliders straight from this context.
        commandContext().weightTags = collectWeightTags(doc.firstObject());
    }
    // Searches the whole document for an exact name, and the first match wins. A missing name
    // records a failure and returns a default object, so the test goes on instead of aborting.
    host::Object named(const std::string& name) const {
        for (const host::Object& o : app::allObjects(doc))
            if (o.name() == name) return o;
        ADD_FAILURE() << "no object " << name;
        return {};
    }
    void assign(int32_t button, const std::string& a, const std::string& b) {
        // Clearing first matters: a joint left selected by the previous assign would become a
        // third input to this button.
        for (const auto& id : engine.activeObjects(doc.id(), host::selection::Children)) engine.setSelected(id, false);
        engine.setSelected(named(a).id(), true);
        engine.setSelected(named(b).id(), true);
        host::DescriptionCommand command{host::DescID(button)};
        generator.message(host::msg::DescriptionCommand, &command);
    }
    // Reloads the slot table from the generator on each call and returns one object per slot, in
    // slot order, for the test to check with alive().
    std::vector<host::Object> slotBones() {
        std::vector<host::Object> out;
        const BoneSlotTable table = loadBoneSlots(generator);
        for (int slot = 0; slot < SlotCount; ++slot) out.push_back(table.bone(&engine, slot));
        return out;
    }
};

/// The bone's mesh pieces (children named "..._collider").
std::vector<host::PolygonObject> piecesOf(const host::Object& bone) {
    std::vector<host::PolygonObject> out;
    // Only direct children are scanned, and the name suffix keeps the character's own polygon
    // meshes out.
    for (host::Object c = bone.firstChild(); c.alive(); c = c.next())
        if (c.type() == host::type::Polygon && c.name().ends_with("_collider")) out.emplace_back(c);
    return out;
}

bool hasBox(const host::Object& bone) {
    // A bone counts as boxed when a direct child is named after it plus "_SubD" and that child's
    // first child is a cube.
    for (host::Object c = bone.firstChild(); c.alive(); c = c.next())
        if (c.name() == bone.name() + "_SubD" && c.firstChild().type() == host::type::Cube) return true;
    return false;
}

TEST(RealCharacterColliders, EverySlotBoneGetsAPieceOrABoxAndThePiecesCoverTheBody) {
    RealCharacter c;
    const std::vector<host::Object> bones = c.slotBones();
    for (const host::Object& bone : bones) ASSERT_TRUE(bone.alive());
    // The scene is saved before the colliders exist, so the undo check at the end has something
    // exact to compare against.
    const std::string before = c.save();

    // Grouping every createCollider call in one undo step is what lets a single undo below remove
    // all colliders at once.
    c.doc.startUndo();
    for (const host::Object& bone : bones) createCollider(commandContext(), c.generator, {}, bone, colliderChoiceFor(c.generator, CMD_CREATE));
    c.doc.endUndo();

    std::vector<host::PolygonObject> pieces;
    int boxes = 0;
    for (const host::Object& bone : bones) {
        const auto own = piecesOf(bone);
        EXPECT_TRUE(!own.empty() || hasBox(bone)) << bone.name() << " has no collider";
        // A bone with no pieces is counted as a box, since the expectation above has already
        // required one.
        boxes += own.empty() ? 1 : 0;
        for (const host::PolygonObject& p : own) {
            EXPECT_GT(p.polygonCount(), 0) << p.name();
            pieces.push_back(p);
        }
    }
    // 21 pieces and one box (the short neck root, whose points its neighbours take) when written.
    EXPECT_LE(boxes, 2) << "most bones of a skinned character get a piece";

    // The share of the character's points that lie on or near some piece.
    std::vector<std::unique_ptr<host::DistanceQuery>> queries;
    for (const host::PolygonObject& p : pieces) {
        // One distance query per piece; if init fails on any piece the test stops, because
        // coverage would be undercounted.
        queries.push_back(c.engine.geometry().newDistanceQuery());
        ASSERT_TRUE(queries.back()->init(p.id()));
    }
    int points = 0, covered = 0;
    for (const host::Object& o : app::allObjects(c.doc)) {
        // Collider pieces are skipped so they cannot cover themselves.
        if (o.type() != host::type::Polygon || o.name().ends_with("_collider")) continue;
        const host::PolygonObject mesh(o);
        // Only meshes with a weight tag count, which limits the share to skinned geometry.
        if (!mesh.tag(host::tagtype::Weight).alive()) continue;
        for (const host::Vector& p : mesh.points()) {
            ++points;
            // Points are stored in object space, and the global matrix brings them into world
            // space, where the queries compare distances.
            const host::Vector world = mesh.globalMatrix() * p;
            for (const auto& q : queries) {
                host::MeshPrimitiveInfo info;
                info.type = host::meshprimitive::Polygon;
                double distance = 0.0;
                // The first piece within 1 unit covers the point, and the break stops the same
                // point being counted twice when several pieces are near it.
                if (q->closestMeshPrimitive(world, info, distance) && distance < 1.0) { // centimetres
                    ++covered;
                    break;
                }
            }
        }
    }
    ASSERT_GT(points, 0);
    // For example, 430 covered out of 1000 points gives 0.43, just above the 0.40 floor.
    const double share = double(covered) / points;
    RecordProperty("covered_share", std::to_string(share));
    // 0.43 when written: the head, the lower pelvis and the fingers belong to no slot bone, and
    // each piece keeps 5% off its joints.
    EXPECT_GE(share, 0.40) << covered << " of " << points;

    const std::string after = c.save();
    // Undo must return the exact bytes saved before the colliders, which shows the one undo step
    // holds every change; redo must then return the bytes saved after.
    ASSERT_TRUE(c.engine.undo(c.doc.id())) << c.engine.lastError();
    EXPECT_EQ(c.save(), before);
    ASSERT_TRUE(c.engine.redo(c.doc.id())) << c.engine.lastError();
    EXPECT_EQ(c.save(), after);
}

} // namespace
} // namespace flumpet::test
