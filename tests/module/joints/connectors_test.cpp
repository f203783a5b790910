/*
 * Tests where connectors stand, how they turn and what they store. ConnectorRig makes a group
 * under the generator and builds into it in two ways: createSkeletonConnector, which takes a pole
 * point and reports success, and createConnector, which also aims at a child joint and returns the
 * object. Parameterised cases check the axis codes each type stores for a bone that reaches its
 * child along X, Y or Z, and that frames sit just past the joint with Z along the bone and Y
 * rolled toward the pole, whether or not the generator is moved. Further tests cover hinge frames
 * on bent, straight, nearly straight and non-finite input, planar and slider connectors, hand
 * placement, stored parameters, list membership, undo and a removed group.
 */
#include "joint_rig.h"
#include "commands/module_context.h"
#include "joints/connectors.h"
#include "joints/joint_frames.h"

namespace flumpet::test {
namespace {

using host::Vector;

struct ConnectorRig : JointRig {
    // Made once per fixture; every helper builds into it, and the skeleton helper reads its result
    // back as the group's last child.
    host::Object group = addGroup();

    /// The skeleton builder's connector for bone B (pole from the chain, as the builder does).
    host::Object skeleton(int32_t type, const std::string& a, const std::string& b, Vector pole) {
        // createSkeletonConnector reports only success, so the object is taken from the group;
        // after a failure lastChild is an older connector or none.
        EXPECT_TRUE(createSkeletonConnector(commandContext(), generator, group, settings(type, a, b, pole)));
        return group.lastChild();
    }
    host::Object skeleton(int32_t type, const std::string& a, const std::string& b) {
        // With no child joint, the pole comes from polePoint with an empty object.
        return skeleton(type, a, b, polePoint(commandContext().slots, generator, joint(b), {}));
    }
    /// createConnector between A and the bone B, aimed at child.
    host::Object single(int32_t type, const std::string& a, const std::string& b, const std::string& child) {
        // The pole is computed with the child joint, which is set on the settings as well.
        ConnectorSettings s =
            settings(type, a, b, polePoint(commandContext().slots, generator, joint(b), joint(child)));
        s.child = joint(child);
        return createConnector(commandContext(), generator, s, group);
    }
    /// Between A and the bone B, limits 20, 60 and 120 degrees.
    ConnectorSettings settings(int32_t type, const std::string& a, const std::string& b, Vector pole) {
        ConnectorSettings s;
        s.type = type;
        s.objectA = joint(a);
        s.objectB = s.bone = joint(b);
        // The fourth entry is stored as PrimaryAngleFlag: 0 here, and 1 when the parameter test
        // sets it.
        s.limits = {degrees(20), degrees(60), degrees(120), 0};
        s.pole = pole;
        return s;
    }
};

/// Unit direction from one joint to another.
Vector direction(const Vector& from, const Vector& to) {
    return host::normalise(to - from);
}

/// The frame's axes are unit length and perpendicular to each other.
void expectOrthonormal(const host::Matrix& m) {
    // Axes must be unit length within 1e-9.
    for (const Vector& v : {m.v1, m.v2, m.v3})
        EXPECT_NEAR(host::length(v), 1.0, 1e-9);
    EXPECT_NEAR(host::dot(m.v1, m.v2), 0.0, 1e-9);
    EXPECT_NEAR(host::dot(m.v2, m.v3), 0.0, 1e-9);
    EXPECT_NEAR(host::dot(m.v1, m.v3), 0.0, 1e-9);
}

// --- Axis codes --------------------------------------------------------------------------------

struct CodeCase {
    const char* what;
    Vector child;  // Spine2's local position under Spine1
    bool skeleton; // createSkeletonConnector, else createConnector
    int32_t type;
    int32_t code; // -1: left at the host's defaults
};

void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << c.what;
}

class ConnectorAxisCodes : public testing::TestWithParam<CodeCase> {};

TEST_P(ConnectorAxisCodes, FollowTheAxisTheBoneReachesItsChildAlong) {
    ConnectorRig f;
    const CodeCase& c = GetParam();
    // Spine2 is Spine1's child, so its local offset decides the axis along which Spine1 reaches
    // it.
    f.joint("Spine2").setLocalPosition(c.child);
    const host::Object connector =
        c.skeleton ? f.skeleton(c.type, "Pelvis", "Spine1") : f.single(c.type, "Pelvis", "Spine1", "Spine2");
    ASSERT_TRUE(connector.alive());
    const host::Container data = connector.data();
    // -1 means the axis parameters are missing from the data altogether, not merely zero.
    if (c.code < 0) {
        EXPECT_FALSE(data.has(host::forceparam::AxisA));
        EXPECT_FALSE(data.has(host::forceparam::AxisB));
    } else {
        EXPECT_EQ(data.getInt(host::forceparam::AxisA, -1), c.code);
        EXPECT_EQ(data.getInt(host::forceparam::AxisB, -1), c.code);
    }
}

// Each offset is 2 long and lies along a single axis.
constexpr Vector alongZ{0, 0, 2}, alongY{0, 2, 0}, alongX{2, 0, 0};
// The two builders differ on the same bone: a hinge along Z gets code 1 from the skeleton builder
// but 2 from createConnector, and sliders and planars from createConnector leave both axes unset.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectorAxisCodes,
    testing::Values(CodeCase{"skeleton ragdoll, Z", alongZ, true, 3, 1},
                    CodeCase{"skeleton hinge, Z", alongZ, true, 0, 1},
                    CodeCase{"skeleton hinge, Y", alongY, true, 0, 2},
                    CodeCase{"skeleton planar, X", alongX, true, 6, 2},
                    CodeCase{"ragdoll, Z", alongZ, false, 3, 1}, CodeCase{"ragdoll, X", alongX, false, 3, 2},
                    CodeCase{"hinge, Z", alongZ, false, 0, 2}, CodeCase{"hinge, Y", alongY, false, 0, 1},
                    CodeCase{"hinge, X", alongX, false, 0, 0}, CodeCase{"slider, Z", alongZ, false, 4, -1},
                    CodeCase{"planar, Z", alongZ, false, 6, -1}));

// --- Frames in world space ---------------------------------------------------------------------

struct GeneratorCase {
    const char* what;
    host::Matrix global;
};

void PrintTo(const GeneratorCase& c, std::ostream* os) {
    *os << c.what;
}

class ConnectorUnderAPlacedGenerator : public testing::TestWithParam<GeneratorCase> {};

TEST_P(ConnectorUnderAPlacedGenerator, SitsAtTheJointWithZAlongTheBoneAndYTowardThePole) {
    ConnectorRig f;
    f.generator.setGlobalMatrix(GetParam().global);
    // A slanted bone that lies along no axis.
    f.joint("Spine2").setLocalPosition({0, 0.5, 2});
    // Taken without a child and given to both builders; createConnector computes its own pole, and
    // its Y must still turn toward this one.
    const Vector pole = polePoint(commandContext().slots, f.generator, f.joint("Spine1"), {});
    for (const bool skeleton : {true, false}) {
        const host::Object connector =
            skeleton ? f.skeleton(3, "Pelvis", "Spine1", pole) : f.single(3, "Pelvis", "Spine1", "Spine2");
        const host::Matrix m = connector.globalMatrix();
        const Vector bone = f.pos("Spine1"), child = f.pos("Spine2");
        // The connector stands 1% of the bone-to-child vector past the joint, away from the child:
        // with the child 2.06 away, that is 0.0206 back.
        EXPECT_TRUE(near(m.off, bone + (bone - child) * 0.01, 1e-9)) << skeleton;
        expectOrthonormal(m);
        EXPECT_NEAR(host::dot(m.v3, direction(bone, child)), 1.0, 1e-9);
        // The roll turns Y toward the pole, across the bone.
        const Vector towardPole = pole - m.off;
        // Removing the part along Z leaves the direction to the pole across the bone.
        const Vector across = host::normalise(towardPole - m.v3 * host::dot(towardPole, m.v3));
        EXPECT_NEAR(host::dot(m.v2, across), 1.0, 1e-6);
    }
}

host::Matrix placed() {
    // A rotation with an offset, so a frame built in local space instead of world space would
    // fail.
    host::Matrix m = host::rotationFromHpb({0.7, -0.3, 1.1});
    m.off = {5, -2, 3};
    return m;
}
INSTANTIATE_TEST_SUITE_P(Generators, ConnectorUnderAPlacedGenerator,
                         testing::Values(GeneratorCase{"at the origin", {}},
                                         GeneratorCase{"moved and rotated", placed()}));

TEST(HingeConnector, BentKneeTurnsAboutTheLimbsNormal) {
    ConnectorRig f;
    f.generator.setGlobalMatrix(placed());
    // The ankle moves forward off the leg's line, which bends the knee.
    f.joint("Ankle_L").setLocalPosition({0, 0.6, 0.8});
    const Vector pole = hingePolePoint(f.joint("Knee_L"), f.joint("Hip_L"), f.joint("Ankle_L"));
    const host::Object knee = f.skeleton(0, "Hip_L", "Knee_L", pole);
    const host::Matrix m = knee.globalMatrix();
    expectOrthonormal(m);
    const Vector hip = f.pos("Hip_L"), k = f.pos("Knee_L"), ankle = f.pos("Ankle_L");
    // The knee connector stands 1% past the knee, away from the ankle.
    EXPECT_TRUE(near(m.off, k + (k - ankle) * 0.01, 1e-9));
    const Vector normal = host::normalise(host::cross(hip - k, ankle - k));
    // Z is the hinge axis, the normal of the plane through hip, knee and ankle; either sign
    // passes.
    EXPECT_NEAR(std::abs(host::dot(m.v3, normal)), 1.0, 1e-9);
    // Y lies in the limb's plane, toward the pole.
    EXPECT_NEAR(host::dot(m.v2, normal), 0.0, 1e-9);
    // Y lies on the pole's side, not merely in the plane.
    EXPECT_GT(host::dot(m.v2, pole - m.off), 0.0);
}

TEST(HingeConnector, StraightKneeStillGetsAWholeFrame) {
    // The hinge pole of a straight limb lies on the limb itself.
    ConnectorRig f;
    const Vector pole = hingePolePoint(f.joint("Knee_L"), f.joint("Hip_L"), f.joint("Ankle_L"));
    const host::Object knee = f.skeleton(0, "Hip_L", "Knee_L", pole);
    const host::Matrix m = knee.globalMatrix();
    expectOrthonormal(m);
    // X along the bone (up to the small roll toward the substitute pole), Z across it.
    EXPECT_GT(host::dot(m.v1, direction(f.pos("Knee_L"), f.pos("Ankle_L"))), 0.999);
    EXPECT_NEAR(host::dot(m.v3, direction(f.pos("Knee_L"), f.pos("Ankle_L"))), 0.0, 1e-9);
}

TEST(HingeConnector, NearlyStraightKneeIsTurnedLikeAStraightOne) {
    // Rounding noise off the limb's line must not decide the hinge axis.
    ConnectorRig f;
    const auto kneeFrame = [&] {
        const Vector pole = hingePolePoint(f.joint("Knee_L"), f.joint("Hip_L"), f.joint("Ankle_L"));
        return f.skeleton(0, "Hip_L", "Knee_L", pole).globalMatrix();
    };
    const host::Matrix straight = kneeFrame();
    // Offset parts of only 1e-9 off the limb's line; the frame must match the straight one within
    // 1e-6.
    f.joint("Ankle_L").setLocalPosition({1e-9, 1, -1e-9});
    const host::Matrix nearly = kneeFrame();
    EXPECT_TRUE(near(nearly.v1, straight.v1, 1e-6));
    EXPECT_TRUE(near(nearly.v2, straight.v2, 1e-6));
    EXPECT_TRUE(near(nearly.v3, straight.v3, 1e-6));
}

TEST(HingeConnector, NonFinitePoleNeverReachesTheMatrix) {
    ConnectorRig f;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN pole must still give a finite, orthonormal frame.
    const host::Object knee = f.skeleton(0, "Hip_L", "Knee_L", {nan, 0, 0});
    EXPECT_TRUE(host::isFinite(knee.globalMatrix()));
    expectOrthonormal(knee.globalMatrix());
}

TEST(PlanarConnector, KeepsIdentityAxesTurnedOnlyByTheRoll) {
    ConnectorRig f;
    f.generator.setGlobalMatrix(placed());
    const host::Object connector = f.single(6, "Spine1", "Spine2", "Chest");
    // In generator space (the group sits at the generator's origin).
    const host::Matrix local = connector.localMatrix();
    // In generator space a planar connector's Z stays the generator's Z.
    EXPECT_TRUE(near(local.v3, (Vector{0, 0, 1}), 1e-12));
    // The pole is brought into generator space to compare with the local frame.
    const Vector pole = host::inverse(f.generator.globalMatrix()) *
                        polePoint(commandContext().slots, f.generator, f.joint("Spine2"), f.joint("Chest"));
    // The angle from generator Y to the pole, rounded to float; the connector's Y must be turned
    // from generator Y by that much.
    const auto w = static_cast<float>(host::angleBetween({0, 1, 0}, pole - local.off));
    EXPECT_NEAR(host::angleBetween(local.v2, {0, 1, 0}), w, 1e-6);
    EXPECT_TRUE(
        near(connector.globalPosition(), f.pos("Spine2") + (f.pos("Spine2") - f.pos("Chest")) * 0.01, 1e-9));
}

TEST(SliderConnector, SitsBetweenTheBodiesWithLinearLimits) {
    ConnectorRig f;
    f.joint("Spine2").setLocalPosition({0, 1, 1});
    const host::Object connector = f.single(4, "Spine1", "Spine2", "Chest");
    const Vector a = f.pos("Spine1"), b = f.pos("Spine2");
    // Spine2 lies at (0, 1, 1) under Spine1, so the bone is √2 ≈ 1.414 long and half is about
    // 0.707.
    const double half = host::length(b - a) / 2;
    // A slider stands midway between the two bodies, not at the joint.
    EXPECT_TRUE(near(connector.globalPosition(), (a + b) * 0.5, 1e-9));
    EXPECT_NEAR(host::dot(connector.globalMatrix().v3, direction(a, b)), 1.0, 1e-9);
    const host::Container data = connector.data();
    EXPECT_NEAR(data.getFloat(host::connectorparam::LinearMin), -half, 1e-6);
    EXPECT_NEAR(data.getFloat(host::connectorparam::LinearMax), half, 1e-6);
    // Display size is a quarter of the bone, about 0.354 here.
    EXPECT_NEAR(data.getFloat(host::forceparam::DisplaySize), half / 2, 1e-6);
    EXPECT_EQ(data.getInt(host::connectorparam::LinearMode, -1), 0);
    EXPECT_EQ(data.getInt(host::connectorparam::LinearMinOn), 1);
    EXPECT_EQ(data.getInt(host::connectorparam::LinearMaxOn), 1);
}

TEST(SliderConnector, AnEndBoneAimsFromItsParentAndGetsNoLimits) {
    ConnectorRig f;
    // Ankle_L is an end bone: it stands 1% past the ankle, Z runs from Knee_L toward Toe_L, and no
    // linear limits are written.
    const host::Object connector = f.single(4, "Knee_L", "Ankle_L", "Toe_L");
    const Vector ankle = f.pos("Ankle_L");
    EXPECT_TRUE(near(connector.globalPosition(), ankle + (ankle - f.pos("Toe_L")) * 0.01, 1e-9));
    EXPECT_NEAR(host::dot(connector.globalMatrix().v3, direction(f.pos("Knee_L"), f.pos("Toe_L"))), 1.0,
                1e-9);
    EXPECT_FALSE(connector.data().has(host::connectorparam::LinearMin));
    EXPECT_FALSE(connector.data().has(host::connectorparam::LinearMax));
}

TEST(SkeletonConnector, HandSitsFourPercentTowardTheForearm) {
    ConnectorRig f;
    f.joint("Hand_L").setLocalPosition({0.3, 1, 0});
    const Vector hand = f.pos("Hand_L"), forearm = f.pos("Forearm_L");
    const host::Object connector = f.skeleton(3, "Forearm_L", "Hand_L");
    // With the forearm 1.044 away, the skeleton connector moves about 0.042 toward it from the
    // hand.
    EXPECT_TRUE(near(connector.globalPosition(), hand + (forearm - hand) * 0.04, 1e-9));
    // An end bone's frame runs from its start bone to the child (the hand itself here).
    EXPECT_NEAR(host::dot(connector.globalMatrix().v3, direction(forearm, hand)), 1.0, 1e-9);
    // createConnector places a hand like every other bone.
    const host::Object single = f.single(3, "Forearm_L", "Hand_L", "Hand_L");
    // With the child equal to the bone, the 1% step is zero, so the connector stands exactly at
    // the hand.
    EXPECT_TRUE(near(single.globalPosition(), hand, 1e-12));
}

TEST(CreateConnector, AChildEqualToTheBoneGivesIdentityAxesBeforeTheRoll) {
    ConnectorRig f;
    const host::Object connector = f.single(3, "Spine2", "Chest", "Chest");
    const host::Matrix m = connector.localMatrix();
    expectOrthonormal(m);
    // With no bone-to-child direction to go by, the local axes stay identity before the roll, so Z
    // is (0, 0, 1).
    EXPECT_TRUE(near(m.v3, (Vector{0, 0, 1}), 1e-12));
}

// --- Parameters, lists and undo ----------------------------------------------------------------

TEST(SkeletonConnector, ParametersListAndUndo) {
    ConnectorRig f;
    const std::string before = f.save();
    // Creation runs inside one undo group so that a single undo removes it.
    const bool made = f.inUndoGroup([&] {
        ConnectorSettings s = f.settings(0, "Pelvis", "Hip_L",
                                         polePoint(commandContext().slots, f.generator, f.joint("Hip_L"), {}));
        s.limits = {degrees(80), 0.0F, degrees(155), 1};
        s.rotation = {0, -0.29670597283903605, 0};
        return createSkeletonConnector(commandContext(), f.generator, f.group, s);
    });
    ASSERT_TRUE(made);
    const host::Object connector = f.group.lastChild();
    EXPECT_EQ(connector.name(), "Hip_L_Connector");
    EXPECT_EQ(connector.type(), host::type::Connector);
    const host::Container data = connector.data();
    EXPECT_EQ(data.getInt(host::forceparam::Type, -1), 0);
    EXPECT_EQ(data.getLinkId(host::forceparam::ObjectA), f.joint("Pelvis").id());
    EXPECT_EQ(data.getLinkId(host::forceparam::ObjectB), f.joint("Hip_L").id());
    EXPECT_EQ(data.getFloat(host::connectorparam::PrimaryAngle), static_cast<double>(degrees(80)));
    EXPECT_EQ(data.getFloat(host::connectorparam::AngleStart, -1), 0.0);
    EXPECT_EQ(data.getFloat(host::connectorparam::AngleEnd), static_cast<double>(degrees(155)));
    EXPECT_EQ(data.getInt(host::connectorparam::PrimaryAngleFlag), 1);
    EXPECT_EQ(data.getInt(host::connectorparam::FixedAngle), 89);
    EXPECT_EQ(data.getInt(host::connectorparam::AngularLimit), 1);
    EXPECT_EQ(data.getInt(host::forceparam::Visible), 1);
    ASSERT_NE(data.find(host::forceparam::DisplaySize), nullptr);
    // The skeleton builder stores display size as the integer 5; createConnector stores a double.
    EXPECT_TRUE(host::valuesEqual(*data.find(host::forceparam::DisplaySize), host::Value{int32_t{5}}));

    // The skeleton builder lists its connector only under the created objects, not in the extra
    // list that createConnector also fills.
    EXPECT_GE(f.list(SETTINGS_CREATED_OBJECTS).indexOf(connector.id()), 0);
    EXPECT_LT(f.list(ADDITIONAL_InEx_CREATED_OBJECTS).indexOf(connector.id()), 0);

    f.expectUndoAndRedo(before);
}

TEST(CreateConnector, ParametersListsAndUndo) {
    ConnectorRig f;
    f.joint("Spine2").setLocalPosition({0, 2, 0});
    const std::string before = f.save();
    const host::Object connector = f.inUndoGroup([&] { return f.single(3, "Pelvis", "Spine1", "Spine2"); });
    ASSERT_TRUE(connector.alive());
    EXPECT_EQ(connector.parent().id(), f.group.id());
    EXPECT_EQ(connector.name(), "Spine1_Connector");
    const host::Container data = connector.data();
    // A quarter of the bone's length, as a float.
    const auto* size = data.find(host::forceparam::DisplaySize);
    ASSERT_NE(size, nullptr);
    ASSERT_TRUE(std::holds_alternative<double>(*size));
    // Spine2 is 2 from Spine1, so a quarter gives 0.5.
    EXPECT_EQ(std::get<double>(*size), 0.5);
    // The second limit, 60 degrees, rounded through float.
    EXPECT_EQ(data.getFloat(host::connectorparam::AngleStart), static_cast<double>(degrees(60)));
    EXPECT_EQ(data.getInt(host::connectorparam::PrimaryAngleFlag, -1), 0);
    EXPECT_GE(f.list(SETTINGS_CREATED_OBJECTS).indexOf(connector.id()), 0);
    EXPECT_GE(f.list(ADDITIONAL_InEx_CREATED_OBJECTS).indexOf(connector.id()), 0);

    f.expectUndoAndRedo(before);
    // The handle kept before the undo is alive again after redo.
    EXPECT_TRUE(connector.alive()); // redo brings the same object back
}

TEST(CreateConnector, AGroupThatIsGoneLeavesNothingBehind) {
    ConnectorRig f;
    f.group.remove();
    f.group.free();
    const int32_t created = f.list(SETTINGS_CREATED_OBJECTS).count();
    // With its group gone, createConnector returns a dead object and adds nothing to the created
    // list.
    EXPECT_FALSE(f.single(3, "Pelvis", "Spine1", "Spine2").alive());
    EXPECT_EQ(f.list(SETTINGS_CREATED_OBJECTS).count(), created);
}

} // namespace
} // namespace flumpet::test
