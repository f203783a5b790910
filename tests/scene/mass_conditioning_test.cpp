// What the solver is handed for a rig's masses: light bodies raised toward their joined
// neighbours, every axis given some inertia, and nothing else touched.
#include "scene/dynamics/mass_conditioning.h"

#include <gtest/gtest.h>

namespace flumpet::test {
namespace {

using scene::SolverMass;

TEST(MassConditioning, RaisesLightBodiesAlongTheirChainAndNothingElse) {
    // A torso of 1000, then a neck joint and a head of a thousandth each, and a hand that no
    // connector joins; the ratio is ten.
    std::vector<SolverMass> bodies{{1000.0, {500.0, 500.0, 500.0}, 1.0},
                                   {1e-3, {2e-3, 3e-3, 4e-3}, 0.0},
                                   {1e-3, {1e-3, 1e-3, 1e-3}, 0.0},
                                   {1e-3, {1e-3, 1e-3, 1e-3}, 0.0}};
    scene::conditionMasses(bodies, {{0, 1}, {1, 2}}, 10.0);
    EXPECT_DOUBLE_EQ(bodies[0].mass, 1000.0);
    EXPECT_DOUBLE_EQ(bodies[1].mass, 100.0); // a tenth of the torso
    EXPECT_DOUBLE_EQ(bodies[2].mass, 10.0);  // a tenth of the raised neck
    EXPECT_DOUBLE_EQ(bodies[3].mass, 1e-3);  // joined to nothing
    // A raised body keeps the balance of its shape: its inertia grows with its mass.
    EXPECT_DOUBLE_EQ(bodies[1].inertia[0], 2e-3 * 1e5);
    EXPECT_DOUBLE_EQ(bodies[1].inertia[2], 4e-3 * 1e5);
    EXPECT_EQ(bodies[0].inertia, (std::array<double, 3>{500.0, 500.0, 500.0}));
}

TEST(MassConditioning, ABodyBetweenTwoIsRaisedByTheHeavierAndBodiesWithinTheRatioStayAsTheyAre) {
    std::vector<SolverMass> bodies{{2.0, {1, 1, 1}, 0.0}, {0.1, {1, 1, 1}, 0.0}, {30.0, {1, 1, 1}, 0.0}, {9.0, {1, 1, 1}, 0.0}};
    scene::conditionMasses(bodies, {{0, 1}, {1, 2}, {2, 3}}, 10.0);
    EXPECT_DOUBLE_EQ(bodies[1].mass, 3.0);
    EXPECT_DOUBLE_EQ(bodies[0].mass, 2.0);
    EXPECT_DOUBLE_EQ(bodies[3].mass, 9.0);
    EXPECT_DOUBLE_EQ(bodies[1].inertia[1], 30.0); // 1 grown thirtyfold with the mass
}

TEST(MassConditioning, NoAxisTurnsMoreEasilyThanARodOfTheBodysLength) {
    // A needle of mass 3 and length 2, all its mass on its axis: about the axis it has no
    // inertia. A rod of that length end over end has m l^2 / 12 = 1; a tenth of it is the floor.
    std::vector<SolverMass> bodies{{3.0, {0.0, 1.0, 1.0}, 2.0}};
    scene::conditionMasses(bodies, {}, 10.0);
    EXPECT_DOUBLE_EQ(bodies[0].inertia[0], 0.1);
    EXPECT_DOUBLE_EQ(bodies[0].inertia[1], 1.0);
    EXPECT_DOUBLE_EQ(bodies[0].mass, 3.0);
}

} // namespace
} // namespace flumpet::test
