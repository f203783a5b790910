/*
 * Tests the spring builders: boneAxis finds the axis of a joint that points along its bone,
 * createBendTwistSpring makes twist and bend springs, and createSpring makes a pose spring. Each
 * test builds on a fixture scene, then reads back the spring's data, its global frame and whether
 * it sits in the generator's created-object lists. Where undo is checked, the text saved before
 * the build must come back exactly. TwistRig gives a known chain Upper, Lower, End, so the axis
 * codes and the twist angle can be traced from B's rotation.
 */
#include "joint_rig.h"
#include "commands/module_context.h"
#include "joints/joint_frames.h"
#include "joints/springs.h"

namespace flumpet::test {
namespace {

using host::Vector;

/// Two joints A and B, B's bone of length 5 along its Y axis (to its child joint "End").
struct TwistRig : JointRig {
    // Upper sits at the document root, Lower under it and End under Lower, so B's bone runs from
    // Lower to End.
    host::Object a = add(host::type::Joint, "Upper");
    host::Object b = add(host::type::Joint, "Lower", a);
    host::Object end = add(host::type::Joint, "End", b);
    // Members are initialised in declaration order before this body runs, so a, b and end already
    // exist when their positions are set.
    TwistRig() {
        a.setLocalPosition({1, 2, 3});
        b.setLocalPosition({0, 3, 0});
        b.setLocalRotation({0.4, 0, 0}); // a heading leaves B's Y axis where it is
        end.setLocalPosition({0, 5, 0});
    }
    // Passes b both inside the spec and as the parent, so the new spring lands as Lower's last
    // child; endObject lets a test swap End for another object or for B itself.
    bool twist(const host::Object& endObject) {
        return createBendTwistSpring(commandContext(), generator, {host::springkind::Twist, a, b, b, endObject}, b);
    }
};

// End at local (0,5,0) gives +Y and length 5; moving End to (0,0,-2) makes the answer MinusZ.
TEST(BoneAxis, TheJointsAxisAlongItsBone) {
    TwistRig f;
    const BoneAxisInfo info = boneAxis(f.b);
    EXPECT_EQ(info.axis, axisindex::PlusY);
    EXPECT_DOUBLE_EQ(info.length, 5.0);
    // The bone's end is rebuilt as the bone matrix origin plus v3 times the length, so v3 must
    // point along the bone whichever joint axis it came from.
    EXPECT_TRUE(near(info.boneMatrix.off + info.boneMatrix.v3 * info.length, f.end.globalPosition(), 1e-9));
    f.end.setLocalPosition({0, 0, -2});
    EXPECT_EQ(boneAxis(f.b).axis, axisindex::MinusZ);
}

TEST(BoneAxis, NoBoneNoAnswer) {
    TwistRig f;
    // The three cases are a joint without child joints, a non-joint object and an empty object,
    // and each gives axisindex::None.
    EXPECT_EQ(boneAxis(f.end).axis, axisindex::None);             // a joint without child joints
    EXPECT_EQ(boneAxis(f.addNull("Null")).axis, axisindex::None); // not a joint
    EXPECT_EQ(boneAxis(host::Object{}).axis, axisindex::None);
}

TEST(TwistSpring, FollowsABoneOfLengthFiveAlongY) {
    TwistRig f;
    // Saved before the undo group so expectUndoAndRedo can compare the scene after undo with this
    // text.
    const std::string before = f.save();
    ASSERT_TRUE(f.inUndoGroup([&] { return f.twist(f.end); }));
    const host::Object spring = f.b.lastChild();
    // The name is B's name with the spring kind appended.
    EXPECT_EQ(spring.name(), "Lower_Spring_Twist");
    EXPECT_EQ(spring.type(), host::type::Spring);
    const host::Container data = spring.data();
    EXPECT_EQ(data.getInt(host::forceparam::Type, -1), host::springkind::Twist);
    EXPECT_EQ(data.getInt(host::forceparam::AxisA, -1), host::forceaxis::Z); // A's bone runs along its Y
    EXPECT_EQ(data.getInt(host::forceparam::AxisB, -1), host::forceaxis::Z);
    // The angle is stored as a float, so the expectation narrows 0.4 to float and widens it again,
    // which lets EXPECT_EQ compare exactly.
    EXPECT_EQ(data.getFloat(host::springparam::TwistAngle), static_cast<double>(0.4F)); // B's heading

    const host::Matrix m = spring.globalMatrix();
    const Vector bPos = f.b.globalPosition();
    // The spring stands at B and its Z axis points from B to End.
    EXPECT_TRUE(near(m.off, bPos, 1e-9));
    EXPECT_TRUE(near(m.v3, host::normalise(f.end.globalPosition() - bPos), 1e-9));
    // Y across the bone and B's X axis, X across both.
    const Vector bx = f.b.globalMatrix().v1;
    EXPECT_NEAR(host::dot(m.v2, bx), 0.0, 1e-9);
    EXPECT_NEAR(host::length(m.v1), 1.0, 1e-9);
    EXPECT_NEAR(host::dot(m.v1, m.v3), 0.0, 1e-9);
    // A twist spring goes into both created-object lists, unlike the pose spring below, which is
    // only in the settings list.
    EXPECT_GE(f.list(SETTINGS_CREATED_OBJECTS).indexOf(spring.id()), 0);
    EXPECT_GE(f.list(ADDITIONAL_InEx_CREATED_OBJECTS).indexOf(spring.id()), 0);
    f.expectUndoAndRedo(before);
}

struct TwistAxisCase {
    const char* axis;
    Vector along;     // where B's child lies (and A reaches B) in their parents' frames
    Vector rotation;  // B's heading, pitch, bank
    int32_t code;     // 12005 and 12006
    double angle;     // 12111: B's angle about its bone's axis
    bool upIsY;       // the up vector is B's Y axis, else its X axis
};

// A twist spring's codes, angle and up vector for bones along each axis of their joints.
TEST(TwistSpring, FollowsTheAxisTable) {
    // One row for each axis the bone can run along; each row turns B only about that axis.
    const TwistAxisCase cases[] = {
        {"X", {5, 0, 0}, {0, 0.3, 0}, host::forceaxis::Y, 0.3, true},
        {"Y", {0, 5, 0}, {0.4, 0, 0}, host::forceaxis::Z, 0.4, false},
        {"Z", {0, 0, 5}, {0, 0, 0.2}, host::forceaxis::X, 0.2, false},
    };
    for (const TwistAxisCase& c : cases) {
        SCOPED_TRACE(c.axis);
        TwistRig f;
        // B sits at 0.6 of the same direction, so A reaches B along the axis under test; in the Y
        // row B is at (0,3,0) and End at (0,5,0).
        f.b.setLocalPosition(c.along * 0.6);
        f.b.setLocalRotation(c.rotation);
        f.end.setLocalPosition(c.along);
        ASSERT_TRUE(f.twist(f.end));
        const host::Object spring = f.b.lastChild();
        const host::Container data = spring.data();
        EXPECT_EQ(data.getInt(host::forceparam::AxisA, -1), c.code);
        EXPECT_EQ(data.getInt(host::forceparam::AxisB, -1), c.code);
        // Same float rounding as above: 0.3, 0.4 and 0.2 are compared after a round trip through
        // float.
        EXPECT_EQ(data.getFloat(host::springparam::TwistAngle), static_cast<double>(static_cast<float>(c.angle)));
        const host::Matrix m = spring.globalMatrix(), b = f.b.globalMatrix();
        EXPECT_TRUE(near(m.off, b.off, 1e-9));
        EXPECT_TRUE(near(m.v3, host::normalise(f.end.globalPosition() - b.off), 1e-9));
        // The spring's Y axis must be perpendicular to B's Y axis in the X row and to B's X axis
        // in the other rows, and must keep unit length.
        EXPECT_NEAR(host::dot(m.v2, host::normalise(c.upIsY ? b.v2 : b.v1)), 0.0, 1e-9);
        EXPECT_NEAR(host::length(m.v2), 1.0, 1e-9);
    }
}

TEST(TwistSpring, WithoutABoneItAimsAtTheEndObject) {
    TwistRig f;
    // Removing and freeing End leaves B with no child joint, so there is no bone and the spring
    // aims at the loose Target null.
    f.end.remove();
    f.end.free();
    host::Object target = f.addNull("Target");
    target.setLocalPosition({4, 5, -7});
    ASSERT_TRUE(f.twist(target));
    const host::Object spring = f.b.lastChild();
    const Vector bPos = f.b.globalPosition();
    EXPECT_TRUE(near(spring.globalMatrix().v3, host::normalise(target.globalPosition() - bPos), 1e-9));
    // Codes from the child axes instead: A reaches B along +Y, B's end lies along -Z of its frame.
    EXPECT_EQ(spring.data().getInt(host::forceparam::AxisA, -1), host::forceaxis::Z);
    EXPECT_EQ(spring.data().getInt(host::forceparam::AxisB, -1), host::forceaxis::X);
}

// With End gone and B passed as the end object, the direction from B to the end has zero length,
// and the spring copies B's whole frame.
TEST(TwistSpring, EndAtTheJointKeepsTheJointsAxes) {
    TwistRig f;
    f.end.remove();
    f.end.free();
    ASSERT_TRUE(f.twist(f.b));
    const host::Matrix m = f.b.lastChild().globalMatrix();
    const host::Matrix b = f.b.globalMatrix();
    EXPECT_TRUE(near(m.off, b.off, 1e-12));
    EXPECT_TRUE(near(m.v1, b.v1, 1e-12));
    EXPECT_TRUE(near(m.v2, b.v2, 1e-12));
    EXPECT_TRUE(near(m.v3, b.v3, 1e-12));
}

TEST(BendSpring, GoesUnderTheGivenParent) {
    JointRig f;
    // The spring goes under this group, not under B, because the group is passed as the parent.
    const host::Object group = f.addGroup("Flumpet_Springs (frame: 0)");
    // Spine2 gets a known local place, so the expected midpoint between Spine2 and Chest is fixed.
    f.joint("Spine2").setLocalPosition({0, 2, 0});
    const std::string before = f.save();
    ASSERT_TRUE(f.inUndoGroup([&] {
        return createBendTwistSpring(
            commandContext(), f.generator,
            {host::springkind::Bend, f.joint("Spine1"), f.joint("Spine2"), f.joint("Spine2"), f.joint("Chest")}, group);
    }));
    const host::Object spring = group.lastChild();
    EXPECT_EQ(spring.name(), "Spine2_Spring_Bend");
    const host::Container data = spring.data();
    EXPECT_EQ(data.getInt(host::forceparam::Type, -1), host::springkind::Bend);
    // A bend spring has display size 0.5 and no axis codes or twist angle, which the next two
    // checks prove absent.
    EXPECT_EQ(data.getFloat(host::forceparam::DisplaySize), 0.5);
    EXPECT_FALSE(data.has(host::forceparam::AxisA));
    EXPECT_FALSE(data.has(host::springparam::TwistAngle));
    // Anchor halfway from the joint to the end object, in A's space; placed at B.
    const Vector mid = (f.pos("Spine2") + f.pos("Chest")) * 0.5;
    EXPECT_TRUE(near(data.getVector(host::springparam::AnchorA),
                     host::inverse(f.joint("Spine1").globalMatrix()) * mid, 1e-12));
    EXPECT_TRUE(near(spring.globalPosition(), f.pos("Spine2"), 1e-12));
    EXPECT_GE(f.list(ADDITIONAL_InEx_CREATED_OBJECTS).indexOf(spring.id()), 0);

    f.expectUndoAndRedo(before);
}

TEST(PoseSpring, ParametersPlacementListAndUndo) {
    JointRig f;
    // The generator is moved and turned, so an anchor taken in the generator's frame would differ
    // from the expected one in Spine1's space.
    f.generator.setGlobalMatrix({{1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}});
    const host::Object group = f.addGroup("Flumpet_Springs (frame: 0)");
    const std::string before = f.save();
    ASSERT_TRUE(f.inUndoGroup([&] {
        return createSpring(commandContext(), f.generator, group,
                            {3, f.joint("Spine1"), f.joint("Spine2"), f.joint("Spine2"), {0, 0, 0}});
    }));
    const host::Object spring = group.lastChild();
    EXPECT_EQ(spring.name(), "Spine2_Spring");
    const host::Container data = spring.data();
    EXPECT_EQ(data.getInt(host::forceparam::Type, -1), 3);
    EXPECT_EQ(data.getLinkId(host::forceparam::ObjectA), f.joint("Spine1").id());
    EXPECT_EQ(data.getLinkId(host::forceparam::ObjectB), f.joint("Spine2").id());
    EXPECT_EQ(data.getInt(host::springparam::AnchorMode), 1);
    EXPECT_EQ(data.getInt(host::springparam::AnchorBMode, -1), 0);
    EXPECT_EQ(data.getInt(host::springparam::RestMode, -1), 0);
    EXPECT_EQ(data.getInt(host::forceparam::Visible), 1);
    ASSERT_NE(data.find(host::forceparam::DisplaySize), nullptr);
    // DisplaySize is checked as an int32 value of 15 with valuesEqual, while the bend spring's is
    // read with getFloat.
    EXPECT_TRUE(host::valuesEqual(*data.find(host::forceparam::DisplaySize), host::Value{int32_t{15}}));
    // The middle of the bone toward its chain successor, in A's space; the spring at B.
    const Vector mid = (f.pos("Spine2") + f.pos("Chest")) * 0.5;
    EXPECT_TRUE(near(data.getVector(host::springparam::AnchorA),
                     host::inverse(f.joint("Spine1").globalMatrix()) * mid, 1e-12));
    EXPECT_TRUE(near(spring.globalPosition(), f.pos("Spine2"), 1e-12));
    EXPECT_GE(f.list(SETTINGS_CREATED_OBJECTS).indexOf(spring.id()), 0);
    // A pose spring is listed in SETTINGS_CREATED_OBJECTS but not in
    // ADDITIONAL_InEx_CREATED_OBJECTS.
    EXPECT_LT(f.list(ADDITIONAL_InEx_CREATED_OBJECTS).indexOf(spring.id()), 0);

    f.expectUndoAndRedo(before);
}

// Pelvis's matrix leaves the midpoint unchanged, so the anchor in its space equals the global
// midpoint and is compared exactly.
TEST(PoseSpring, AnchorOfAnObjectAtTheOriginIsTheGlobalMidpoint) {
    JointRig f;
    const host::Object group = f.addGroup("Flumpet_Springs (frame: 0)");
    ASSERT_TRUE(createSpring(commandContext(), f.generator, group,
                             {3, f.joint("Pelvis"), f.joint("Spine1"), f.joint("Spine1"), {}}));
    const Vector mid = (f.pos("Spine1") + f.pos("Spine2")) * 0.5;
    EXPECT_EQ(group.lastChild().data().getVector(host::springparam::AnchorA), mid);
}

} // namespace
} // namespace flumpet::test
