/*
 * Tests of the document undo history. A seeded RandomEditor opens a group with startUndo, makes
 * random edits and closes it with endUndo. Each edit is recorded with addUndo: Change, ChangeSmall
 * and DeleteObject before the node is touched, NewObject after it is inserted. The property test
 * saves the document text after every group, then checks that undo and redo walk back and forth
 * through exactly those texts while a second document in the same engine stays as it was. The
 * smaller tests pin single rules: links to deleted nodes, record order, id reuse, record
 * preconditions, failing groups, the memory budget and nested groups.
 */
#include "mesh_shapes.h"
#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace flumpet::test {
namespace {

using host::Object;
using host::Tag;
namespace undo = host::undo;

// Random edits of one document, each recorded the way the module records them, inside one undo
// group: hierarchy, parameters, placement, meshes (points, modeling transactions, clones) and
// weights.
class RandomEditor {
  public:
    // The editor keeps the engine by reference and its own document handle, and seeds the
    // generator so that one seed always replays the same edits.
    RandomEditor(scene::Engine& engine, host::Document doc, uint32_t seed) : f_{engine, doc}, rng_(seed) {}

    // All edits made between startUndo and endUndo form one undo step, so a single engine undo
    // must revert all of them.
    void editGroup(int edits) {
        ASSERT_TRUE(f_.doc.startUndo());
        for (int i = 0; i < edits; ++i) edit();
        ASSERT_TRUE(f_.doc.endUndo());
    }

  private:
    // Returns a uniform value in 0..n-1, for example pick(4) gives 0, 1, 2 or 3; n must be at
    // least 1, which is why callers check for empty lists first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // Coordinates, parameter values and angles all come from [-10, 10].
    double real() { return std::uniform_real_distribution<double>(-10, 10)(rng_); }

    // Handles for every node of the document, in the order allObjects walks them.
    std::vector<Object> objects() {
        std::vector<Object> out;
        for (host::NodeId id : allObjects()) out.emplace_back(&f_.engine, id);
        return out;
    }
    // Depth-first pre-order: each node, then its children, then its next sibling; top-level A with
    // child B, followed by C, gives A, B, C.
    std::vector<host::NodeId> allObjects() {
        std::vector<host::NodeId> out;
        // The generic lambda takes itself as self because a lambda cannot name itself for the
        // recursive call.
        auto walk = [&](auto& self, Object o) -> void {
            for (; o.alive(); o = o.next()) {
                out.push_back(o.id());
                self(self, o.firstChild());
            }
        };
        walk(walk, f_.doc.firstObject());
        return out;
    }
    // Tags of all objects, in object walk order; an empty result is possible and is handled by the
    // callers.
    std::vector<Tag> tags() {
        std::vector<Tag> out;
        for (const Object& o : objects())
            for (const Tag& t : o.tags()) out.push_back(t);
        return out;
    }

    // Only objects that are Polygon instances are wrapped as meshes.
    std::vector<host::PolygonObject> meshes() {
        std::vector<host::PolygonObject> out;
        for (const Object& o : objects())
            if (o.isInstanceOf(host::type::Polygon)) out.emplace_back(o);
        return out;
    }

    // Mesh and weight edits; false when there is no mesh to edit.
    bool editMesh() {
        // When there is no mesh yet, or in one call out of five, a new mesh is built instead of
        // editing an existing one.
        const auto ms = meshes();
        if (ms.empty() || pick(5) == 0) { // a new mesh with weights on a joint
            // A grid of 2..5 by 2..4, so meshes differ in size from edit to edit.
            const MeshArrays grid = quadGrid(2 + pick(4), 2 + pick(3));
            host::PolygonObject m(Object(&f_.engine, f_.engine.allocObject(host::type::Polygon)));
            m.setMesh(grid.points, grid.polygons);
            EXPECT_TRUE(f_.doc.insertLast(m));
            host::WeightTag w(Tag(&f_.engine, f_.engine.allocTag(host::tagtype::Weight)));
            // objects() cannot be empty here because m has just been inserted, so front() is a
            // valid joint target.
            w.addJoint(objects().front());
            w.setWeight(0, 0, 0.5);
            EXPECT_TRUE(m.insertTag(w));
            // NewObject is recorded only after insertion; the history refuses it for a node that
            // is not in the document.
            EXPECT_TRUE(f_.doc.addUndo(undo::NewObject, m));
            return true;
        }
        // One mesh is chosen at random, and then one of four kinds of edit.
        const host::PolygonObject& m = ms[size_t(pick(int(ms.size())))];
        switch (pick(4)) {
        case 0: { // move a point
            // The record is taken before setPoints, so it holds the points as they were before the
            // move.
            EXPECT_TRUE(f_.doc.addUndo(undo::Change, m));
            std::vector<host::Vector> points(m.points().begin(), m.points().end());
            points[size_t(pick(int(points.size())))] = {real(), real(), real()};
            EXPECT_TRUE(m.setPoints(points));
            break;
        }
        case 1: { // a modeling transaction: split an edge of the first polygon, delete a point
            // The commit carries the weight tags along, so they are recorded too.
            EXPECT_TRUE(f_.doc.addUndo(undo::Change, m));
            // Every tag of the mesh is recorded before the commit, because the commit changes the
            // tags as well as the mesh.
            for (const Tag& t : m.tags()) EXPECT_TRUE(f_.doc.addUndo(undo::Change, t));
            // Records are already in the group even when there is no polygon to split, so an
            // unchanged record must also undo cleanly.
            if (m.polygonCount() == 0) break;
            const host::Polygon p = m.polygons()[0];
            // Changes go into the modeling transaction and reach the mesh only at commit.
            auto k = m.openModeling();
            k->splitEdge(p.a, p.b, 0.5);
            // A point is deleted only when there are more than four, so repeated edits do not
            // empty small meshes.
            if (m.pointCount() > 4) k->deletePoint(pick(m.pointCount()));
            EXPECT_TRUE(k->commit(host::modelingflag::CommitUpdate));
            break;
        }
        case 2: { // a clone, inserted and then changed
            // The clone gets NewObject and then Change in the same group, so undo must revert a
            // change to a node it also removes.
            host::PolygonObject clone(m.clone());
            EXPECT_TRUE(f_.doc.insertLast(clone));
            EXPECT_TRUE(f_.doc.addUndo(undo::NewObject, clone));
            EXPECT_TRUE(f_.doc.addUndo(undo::Change, clone));
            std::vector<host::Vector> points(clone.points().begin(), clone.points().end());
            for (auto& q : points) q.z += 1;
            EXPECT_TRUE(clone.setPoints(points));
            break;
        }
        default: { // weights
            // The mesh may have no weight tag, and then this edit does nothing.
            const host::WeightTag w(m.tag(host::tagtype::Weight));
            if (!w.alive()) break;
            EXPECT_TRUE(f_.doc.addUndo(undo::Change, w));
            // The point index lies in 0..pointCount-1, and max keeps pick valid for a mesh with no
            // points; the weight is 0, 0.25 or 0.5.
            EXPECT_TRUE(w.setWeight(0, pick(std::max(1, m.pointCount())), pick(3) * 0.25));
            break;
        }
        }
        return true;
    }

    // Appended rather than concatenated: GCC 12 at -O3 warns falsely (-Wrestrict) on an inlined
    // literal + std::string.
    static std::string numbered(const char* prefix, int n) {
        std::string out = prefix;
        out += std::to_string(n);
        return out;
    }

    // Picks one random edit on the document; it is always called inside an open undo group.
    void edit() {
        const auto objs = objects();
        // One edit in four goes to editMesh when objects exist; if editMesh reports that nothing
        // was done, an object edit follows instead.
        if (!objs.empty() && pick(4) == 0 && editMesh()) return;
        // With no objects only case 0 can run, since every other case picks an existing object.
        switch (objs.empty() ? 0 : pick(9)) {
        case 0: { // new object
            // The counter gives each new node a distinct name within this editor, so saved texts
            // differ when nodes differ.
            Object o(&f_.engine, f_.engine.allocObject(pick(2) ? host::type::Null : host::type::Joint));
            o.setName(numbered("N", counter_++));
            o.setLocalPosition({real(), real(), real()});
            // The new node goes to the top level when the document is empty or one time in four,
            // otherwise under a random object.
            const Object parent = objs.empty() || pick(4) == 0 ? Object{} : objs[size_t(pick(int(objs.size())))];
            ASSERT_TRUE(f_.doc.insertLast(o, parent));
            ASSERT_TRUE(f_.doc.addUndo(undo::NewObject, o));
            break;
        }
        case 1: { // new tag
            const Object& o = objs[size_t(pick(int(objs.size())))];
            // A new tag of one of two types gets a random value before it is attached and
            // recorded.
            Tag t(&f_.engine, f_.engine.allocTag(pick(2) ? host::tagtype::DynamicsBody : host::tagtype::Protection));
            t.setParameter(host::DescID(11062), real());
            ASSERT_TRUE(o.insertTag(t));
            ASSERT_TRUE(f_.doc.addUndo(undo::NewObject, t));
            break;
        }
        case 2: { // delete object with its subtree
            const Object& o = objs[size_t(pick(int(objs.size())))];
            // DeleteObject is recorded before remove and free, while the node and its subtree are
            // still in the document.
            ASSERT_TRUE(f_.doc.addUndo(undo::DeleteObject, o));
            ASSERT_TRUE(o.remove());
            ASSERT_TRUE(o.free());
            break;
        }
        case 3: { // delete a tag
            // No tags means nothing to delete; the group simply gets no record from this edit.
            const auto ts = tags();
            if (ts.empty()) break;
            const Tag& t = ts[size_t(pick(int(ts.size())))];
            ASSERT_TRUE(f_.doc.addUndo(undo::DeleteObject, t));
            ASSERT_TRUE(t.remove());
            ASSERT_TRUE(t.free());
            break;
        }
        case 4: { // move under another object (or to the top level)
            const Object& o = objs[size_t(pick(int(objs.size())))];
            Object target = objs[size_t(pick(int(objs.size())))];
            // Moving a node under itself or under one of its descendants would create a cycle, so
            // such a target becomes the top level (an empty Object).
            if (target == o || o.isAncestorOf(target)) target = Object{};
            // Change on the moved node is recorded before it leaves its place, so undo can put it
            // back in its old position.
            ASSERT_TRUE(f_.doc.addUndo(undo::Change, o));
            ASSERT_TRUE(o.remove());
            ASSERT_TRUE(pick(2) ? f_.doc.insertFirst(o, target) : f_.doc.insertLast(o, target));
            break;
        }
        case 5: { // parameters of several value types
            const Object& o = objs[size_t(pick(int(objs.size())))];
            // Both record kinds must restore every value set below.
            ASSERT_TRUE(f_.doc.addUndo(pick(2) ? undo::ChangeSmall : undo::Change, o));
            // Four values of different types: a real, an integer from 0..6, a string and a link to
            // any object, possibly the object itself.
            o.setParameter(host::DescID(1044), real());
            o.setParameter(host::DescID(1103), int32_t(pick(7)));
            o.setParameter(host::DescID(1064), numbered("v", pick(100)));
            o.setParameter(host::DescID(1003), host::Link{objs[size_t(pick(int(objs.size())))].id()});
            break;
        }
        case 6: { // in/exclude list edits
            const Object& o = objs[size_t(pick(int(objs.size())))];
            ASSERT_TRUE(f_.doc.addUndo(undo::ChangeSmall, o));
            host::Container data = o.data();
            // Starts from the stored list, or from an empty list when the object has none yet.
            host::InExcludeList list = data.getInExclude(1058) ? *data.getInExclude(1058) : host::InExcludeList{};
            // In one case out of three an existing entry is removed before a new one is added, so
            // lists both grow and shrink.
            if (list.count() > 0 && pick(3) == 0) list.deleteAt(pick(list.count()));
            list.insert(objs[size_t(pick(int(objs.size())))].id());
            data.set(1058, list);
            // The edited copy of the container is written back in one setData call.
            o.setData(data);
            break;
        }
        case 7: { // placement and name
            const Object& o = objs[size_t(pick(int(objs.size())))];
            ASSERT_TRUE(f_.doc.addUndo(undo::Change, o));
            // The global matrix is a random rotation about Z with a random offset.
            host::Matrix m = host::rotationZ(real());
            m.off = {real(), real(), real()};
            o.setGlobalMatrix(m);
            o.setName(numbered("R", counter_++));
            break;
        }
        default: { // a new object that is changed and deleted again inside the same group
            // The cube is created, recorded, renamed and deleted inside one group, so the group
            // must also cope with a node that exists only within it.
            Object o(&f_.engine, f_.engine.allocObject(host::type::Cube));
            ASSERT_TRUE(f_.doc.insertLast(o));
            ASSERT_TRUE(f_.doc.addUndo(undo::NewObject, o));
            ASSERT_TRUE(f_.doc.addUndo(undo::Change, o));
            o.setName("Temp");
            ASSERT_TRUE(f_.doc.addUndo(undo::DeleteObject, o));
            ASSERT_TRUE(o.remove());
            ASSERT_TRUE(o.free());
            break;
        }
        }
    }

    // f_ shares the engine with other editors but keeps its own document handle.
    struct {
        scene::Engine& engine;
        host::Document doc;
    } f_;
    std::mt19937 rng_;
    // counter_ numbers new names for this editor only.
    int counter_ = 0;
};

// The test parameter is the random seed.
class UndoProperty : public testing::TestWithParam<uint32_t> {};

TEST_P(UndoProperty, UndoRestoresAndRedoReplaysEveryGroup) {
    // Two documents edited in turn, with files loaded into the same engine between the edits: each
    // document's undo and redo give back its own states and never touch the other documents.
    SceneFixture f;
    // A second document in the same engine checks that each document's history stays apart.
    const host::Document second(&f.engine, f.engine.newDocument());
    RandomEditor editor(f.engine, f.doc, GetParam());
    // Seed plus one, so the two editors do not make the same edits.
    RandomEditor other(f.engine, second, GetParam() + 1);
    const auto saveOf = [&](const host::Document& d) { return scene::saveDocument(f.engine, d.id()); };
    // states[0] is the text before any group; states[k] is the text after group k, which gives
    // nine entries for eight groups.
    std::vector<std::string> states{f.save()};
    for (int group = 0; group < 8; ++group) {
        editor.editGroup(12);
        states.push_back(f.save());
        other.editGroup(4);
        // In groups 1, 4 and 7 the latest file is loaded into the engine as a new document, so
        // nodes from loads are created between edits.
        if (group % 3 == 1) scene::loadDocument(f.engine, states.back());
    }
    // Taken before the first document is undone, so the final comparison shows that undo and redo
    // of f.doc left the second document alone.
    const std::string secondState = saveOf(second);
    // Undoes from the newest group down: after undoing group i the text must equal states[i - 1].
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
        ASSERT_EQ(f.save(), states[i - 1]) << "undo of group " << i;
    }
    // All eight groups are undone, so one more undo must fail.
    EXPECT_FALSE(f.engine.undo(f.doc.id()));
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(f.engine.redo(f.doc.id())) << f.engine.lastError();
        ASSERT_EQ(f.save(), states[i]) << "redo of group " << i;
    }
    EXPECT_FALSE(f.engine.redo(f.doc.id()));
    EXPECT_EQ(saveOf(second), secondState);
    while (f.engine.canUndo(second.id())) ASSERT_TRUE(f.engine.undo(second.id())) << f.engine.lastError();
    EXPECT_EQ(f.save(), states.back());
}

// Each seed gives a different sequence of edits.
INSTANTIATE_TEST_SUITE_P(Seeds, UndoProperty, testing::Values(1u, 2u, 3u, 17u, 99u, 2024u, 31337u, 424242u));

TEST(Undo, LinksDieWithTheNodeAndComeBackWithUndo) {
    SceneFixture f;
    Object gen = f.addNull("Generator");
    Object bone = f.add(host::type::Joint, "Bone");
    host::InExcludeList list;
    list.insert(bone.id());
    // The bone is referenced twice, through an in/exclude list entry and through a link parameter.
    gen.setParameter(host::DescID(1058), list);
    gen.setParameter(host::DescID(1003), host::Link{bone.id()});
    const host::NodeId boneId = bone.id();

    ASSERT_TRUE(f.doc.startUndo());
    ASSERT_TRUE(f.doc.addUndo(undo::DeleteObject, bone));
    ASSERT_TRUE(bone.remove());
    ASSERT_TRUE(bone.free());
    ASSERT_TRUE(f.doc.endUndo());

    // After the delete the link still holds the id, but that id no longer resolves to a live node.
    EXPECT_FALSE(f.doc.resolve(gen.data().getLinkId(1003)).alive());
    const host::Container dataAfterDelete = gen.data();
    // The list keeps its entry as well, and that entry also resolves dead.
    EXPECT_FALSE(f.doc.resolve(dataAfterDelete.getInExclude(1058)->idAt(0)).alive());

    // Undo brings the bone back under its old id, so both stored ids resolve again without gen's
    // data being rewritten.
    ASSERT_TRUE(f.engine.undo(f.doc.id()));
    const Object back = f.doc.resolve(gen.data().getLinkId(1003));
    ASSERT_TRUE(back.alive());
    EXPECT_EQ(back.id(), boneId);
    EXPECT_EQ(back.name(), "Bone");
    const host::Container dataAfterUndo = gen.data();
    EXPECT_EQ(f.doc.resolve(dataAfterUndo.getInExclude(1058)->idAt(0)), back);
}

// A new child recorded before its new parent (as a box collider records its cube, then the
// sub-d around it) leaves and comes back with the parent, through undo, redo and undo again.
TEST(Undo, ANewChildRecordedBeforeItsNewParentGoesAndComesWithIt) {
    SceneFixture f;
    Object bone = f.add(host::type::Joint, "Bone");
    const std::string before = f.save();
    ASSERT_TRUE(f.doc.startUndo());
    // The parent is created under the bone and the child under the parent; the child is recorded
    // before the parent.
    Object parent = f.addNull("Parent", bone);
    Object child = f.add(host::type::Cube, "Child", parent);
    ASSERT_TRUE(f.doc.addUndo(undo::NewObject, child));
    ASSERT_TRUE(f.doc.addUndo(undo::NewObject, parent));
    ASSERT_TRUE(f.doc.endUndo());
    const std::string after = f.save();
    // Two rounds show that after a redo the group can be undone and redone again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
        EXPECT_EQ(f.save(), before);
        // The child handle dies on undo, and after redo the same handle is alive again under the
        // same parent, so the node keeps its id.
        EXPECT_FALSE(child.alive());
        ASSERT_TRUE(f.engine.redo(f.doc.id())) << f.engine.lastError();
        EXPECT_EQ(f.save(), after);
        EXPECT_EQ(child.parent(), parent);
    }
}

TEST(Undo, FreedNodeIsNeverReachedThroughAnOldId) {
    SceneFixture f;
    Object a = f.addNull("A");
    const host::NodeId old = a.id();
    ASSERT_TRUE(a.remove());
    ASSERT_TRUE(a.free());
    // New nodes never take the old id, so the old handle stays dead.
    for (int i = 0; i < 100; ++i) EXPECT_NE(f.addNull("B").id(), old);
    EXPECT_FALSE(a.alive());
    // A dead handle gives an empty name rather than the old one.
    EXPECT_EQ(a.name(), "");
    EXPECT_FALSE(f.doc.resolve(old).alive());
}

TEST(Undo, RecordsNeedAnOpenGroupAndAnInsertedNode) {
    SceneFixture f;
    Object a = f.addNull("A");
    // No group is open yet, so the record is refused.
    EXPECT_FALSE(f.doc.addUndo(undo::NewObject, a)); // no group
    ASSERT_TRUE(f.doc.startUndo());
    Object loose(&f.engine, f.engine.allocObject(host::type::Null));
    // loose is allocated but never inserted, so neither NewObject nor DeleteObject accepts it.
    EXPECT_FALSE(f.doc.addUndo(undo::NewObject, loose));
    EXPECT_FALSE(f.doc.addUndo(undo::DeleteObject, loose));
    // 12345 is not a record kind the history accepts.
    EXPECT_FALSE(f.doc.addUndo(12345, a));
    EXPECT_TRUE(f.doc.endUndo());
    // loose never entered the document, so the test frees it itself.
    EXPECT_TRUE(loose.free());
    // The group got no accepted record, so ending it adds no undo step.
    EXPECT_FALSE(f.engine.canUndo(f.doc.id())); // an empty group leaves no trace
}

TEST(Undo, UndoOfAMissingNodeReportsFailure) {
    SceneFixture f;
    ASSERT_TRUE(f.doc.startUndo());
    Object a = f.addNull("A");
    ASSERT_TRUE(f.doc.addUndo(undo::Change, a));
    ASSERT_TRUE(f.doc.endUndo());
    // Deleted behind the history's back: undo must say it could not restore.
    ASSERT_TRUE(a.remove());
    ASSERT_TRUE(a.free());
    // The Change record's node is gone, so undo fails and sets lastError.
    EXPECT_FALSE(f.engine.undo(f.doc.id()));
    EXPECT_FALSE(f.engine.lastError().empty());
}

TEST(Undo, ADeadLinkStaysDeadWhenAnotherDocumentIsLoaded) {
    // The file's ids are those of a fresh engine, so they meet the id the delete record holds.
    std::string file;
    {
        // Six nodes are created in a separate fresh engine, so its saved ids cover the bone's id
        // in this engine.
        SceneFixture other;
        for (int i = 0; i < 6; ++i) other.addNull("Loaded" + std::to_string(i));
        file = other.save();
    }
    SceneFixture f;
    Object gen = f.addNull("Generator");
    Object bone = f.add(host::type::Joint, "Bone");
    gen.setParameter(host::DescID(1003), host::Link{bone.id()});
    const host::NodeId boneId = bone.id();
    ASSERT_TRUE(f.doc.startUndo());
    ASSERT_TRUE(f.doc.addUndo(undo::DeleteObject, bone));
    ASSERT_TRUE(bone.remove());
    ASSERT_TRUE(bone.free());
    ASSERT_TRUE(f.doc.endUndo());

    // Loading into this engine creates nodes while the delete record still holds the bone's id.
    const host::Document second(&f.engine, scene::loadDocument(f.engine, file));
    // The loaded nodes must not take the bone's id, or undo would meet a live node under it.
    EXPECT_EQ(f.engine.find(boneId), nullptr) << "a loaded node took the id a record holds";
    const std::string secondBefore = scene::saveDocument(f.engine, second.id());

    ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
    // After undo the link resolves to the restored bone and not to a loaded node.
    EXPECT_EQ(f.doc.resolve(gen.data().getLinkId(1003)).name(), "Bone");
    // Neither undo nor redo of the first document may change the second.
    EXPECT_EQ(scene::saveDocument(f.engine, second.id()), secondBefore);
    ASSERT_TRUE(f.engine.redo(f.doc.id())) << f.engine.lastError();
    EXPECT_EQ(scene::saveDocument(f.engine, second.id()), secondBefore);
}

TEST(Undo, AGroupWithARecordThatFailsUndoesNothingAndSaysSo) {
    SceneFixture f;
    Object keep = f.addNull("Keep");
    Object doomed = f.addNull("Doomed");
    ASSERT_TRUE(f.doc.startUndo());
    Object made = f.addNull("Made");
    ASSERT_TRUE(f.doc.addUndo(undo::NewObject, made));
    ASSERT_TRUE(f.doc.addUndo(undo::Change, keep));
    keep.setName("Renamed");
    ASSERT_TRUE(f.doc.addUndo(undo::DeleteObject, doomed));
    ASSERT_TRUE(doomed.remove());
    ASSERT_TRUE(doomed.free());
    ASSERT_TRUE(f.doc.endUndo());
    // The first record's node goes behind the history's back: it is undone last and fails.
    ASSERT_TRUE(made.remove());
    ASSERT_TRUE(made.free());
    // Taken after made is gone; a failed undo must leave exactly this text.
    const std::string before = f.save();

    // Undo fails on made's record; the saved text is unchanged, so the records that were already
    // undone have been put back.
    EXPECT_FALSE(f.engine.undo(f.doc.id()));
    EXPECT_NE(f.engine.lastError().find("is gone"), std::string::npos) << f.engine.lastError();
    EXPECT_EQ(f.save(), before);
    // The failed group stays on the undo stack, and the redo stack is still empty.
    EXPECT_TRUE(f.engine.canUndo(f.doc.id()));
    EXPECT_FALSE(f.engine.canRedo(f.doc.id()));
}

TEST(Undo, ChangeRecordsShareTheMeshAndTheBudgetDropsTheOldestGroups) {
    SceneFixture f;
    const MeshArrays grid = quadGrid(40, 40);
    host::PolygonObject mesh = f.addMesh("Grid", grid.points, grid.polygons);
    // pointBytes is the size of one copy of the grid's point array.
    const size_t pointBytes = grid.points.size() * sizeof(host::Vector);
    const auto moveOnePoint = [&](int i) {
        ASSERT_TRUE(f.doc.startUndo());
        ASSERT_TRUE(f.doc.addUndo(undo::Change, mesh));
        std::vector<host::Vector> points(mesh.points().begin(), mesh.points().end());
        points[size_t(i)].z += 1;
        ASSERT_TRUE(mesh.setPoints(points));
        ASSERT_TRUE(f.doc.endUndo());
    };
    // A record shares the arrays until a writer replaces one: then it holds the old points only.
    ASSERT_TRUE(f.doc.startUndo());
    ASSERT_TRUE(f.doc.addUndo(undo::Change, mesh));
    // A Change record on an untouched mesh costs less than a quarter of one point copy because it
    // shares the arrays.
    EXPECT_LT(f.engine.historyBytes(f.doc.id()), pointBytes / 4);
    ASSERT_TRUE(f.doc.endUndo());
    ASSERT_TRUE(f.engine.undo(f.doc.id()));
    moveOnePoint(0);
    // setPoints gave the mesh a new array, so the record now holds the one old copy, and little
    // more.
    EXPECT_GE(f.engine.historyBytes(f.doc.id()), pointBytes);
    EXPECT_LT(f.engine.historyBytes(f.doc.id()), pointBytes + pointBytes / 4);

    // A budget of 3.5 copies fits three one-point groups, since each holds about one copy, but not
    // four.
    f.engine.setHistoryBudget(3 * pointBytes + pointBytes / 2);
    std::vector<std::string> states{f.save()};
    for (int i = 1; i <= 6; ++i) {
        moveOnePoint(i);
        states.push_back(f.save());
    }
    // Six groups were made, and the three oldest were dropped to stay within the budget.
    EXPECT_EQ(f.engine.undoSteps(f.doc.id()), 3u);
    EXPECT_LE(f.engine.historyBytes(f.doc.id()), f.engine.historyBudget());
    // i runs 6, 5, 4, so three undos must reach states[5], states[4] and states[3].
    for (size_t i = states.size() - 1; i + 3 >= states.size(); --i) {
        ASSERT_TRUE(f.engine.undo(f.doc.id())) << f.engine.lastError();
        EXPECT_EQ(f.save(), states[i - 1]);
    }
    EXPECT_FALSE(f.engine.canUndo(f.doc.id()));

    // The newest group stays, however large.
    f.engine.setHistoryBudget(1);
    moveOnePoint(7);
    EXPECT_TRUE(f.engine.canUndo(f.doc.id()));
}

TEST(Undo, AMeshSetFromItsOwnPointsKeepsThem) {
    SceneFixture f;
    const MeshArrays grid = quadGrid(3, 3);
    host::PolygonObject mesh = f.addMesh("Grid", grid.points, grid.polygons);
    // Setting a mesh from spans over its own arrays must read them before replacing them;
    // afterwards the arrays are unchanged.
    EXPECT_TRUE(mesh.setPoints(mesh.points()));
    EXPECT_TRUE(mesh.setMesh(mesh.points(), mesh.polygons()));
    EXPECT_EQ(std::vector<host::Vector>(mesh.points().begin(), mesh.points().end()), grid.points);
    EXPECT_EQ(std::vector<host::Polygon>(mesh.polygons().begin(), mesh.polygons().end()), grid.polygons);
}

#ifdef FLUMPET_CHECKED_SPANS
TEST(UndoDeathTest, ASpanKeptAcrossAChangeIsCaught) {
    SceneFixture f;
    const MeshArrays grid = quadGrid(3, 3);
    host::PolygonObject mesh = f.addMesh("Grid", grid.points, grid.polygons);
    ASSERT_TRUE(f.doc.startUndo());
    ASSERT_TRUE(f.doc.addUndo(undo::Change, mesh)); // the record keeps the old points alive
    // The span is taken after the record, so it points at the array that setPoints replaces and
    // only the record keeps.
    const std::span<const host::Vector> stale = mesh.points();
    std::vector<host::Vector> moved(stale.begin(), stale.end());
    moved[0].x = 5;
    ASSERT_TRUE(mesh.setPoints(moved));
    ASSERT_TRUE(f.doc.endUndo());
    // Checked spans must abort when the stale span is read and report use-after-free.
    EXPECT_DEATH({ volatile double x = stale[1].x; (void)x; }, "use-after-free");
}
#endif

TEST(Undo, NestedGroupsFormOneStep) {
    SceneFixture f;
    ASSERT_TRUE(f.doc.startUndo());
    Object a = f.addNull("A");
    ASSERT_TRUE(f.doc.addUndo(undo::NewObject, a));
    // The inner start and end pair is nested in the outer group, so all records form one step.
    ASSERT_TRUE(f.doc.startUndo());
    Object b = f.addNull("B");
    ASSERT_TRUE(f.doc.addUndo(undo::NewObject, b));
    ASSERT_TRUE(f.doc.endUndo());
    ASSERT_TRUE(f.doc.endUndo());
    // One undo removes both A and B, and nothing is left to undo.
    ASSERT_TRUE(f.engine.undo(f.doc.id()));
    EXPECT_FALSE(f.doc.firstObject().alive());
    EXPECT_FALSE(f.engine.canUndo(f.doc.id()));
}

} // namespace
} // namespace flumpet::test
