// Other people's characters that the tests rig as a new user would: each file and how its
// character stands, and so what its fall onto the ground must look like.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace flumpet::test {

/// How a character stands in its file, and so what its fall onto the ground must look like.
enum class Stance {
    Topples,  ///< stands on feet too small to hold it: the head comes down in the time its size gives
    Balanced, ///< stands square on flat box feet: with nothing to tip it, it stays upright
    Lying,    ///< a creature on all fours or a model without a standing pose: no fall time to check
};

struct CharacterCase {
    std::string name;
    std::string file;
    Stance stance;
};

inline void PrintTo(const CharacterCase& c, std::ostream* out) {
    *out << c.name;
}

inline const std::vector<CharacterCase>& characters() {
    static const std::vector<CharacterCase> cases{
        {"BCN", std::string(FLUMPET_TEST_MODELS) + "/X/BCN_Epileptic.X", Stance::Topples},
        {"Wuson", std::string(FLUMPET_TEST_MODELS) + "/X/Testwuson.X", Stance::Lying},
        {"VoxelPlayer",
         std::string(FLUMPET_GAME_MODELS) + "/games/minetest_game/mods/player_api/models/character.b3d",
         Stance::Balanced},
        {"Maidroid", std::string(FLUMPET_GAME_MODELS) + "/mods/maidroid/maidroid/models/maidroid.b3d",
         Stance::Balanced},
        {"SkeletonAnimation", std::string(FLUMPET_TEST_MODELS) + "/FBX/animation_with_skeleton.fbx",
         Stance::Lying},
        {"Huesitos", std::string(FLUMPET_TEST_MODELS) + "/FBX/huesitos.fbx", Stance::Lying},
    };
    return cases;
}

} // namespace flumpet::test
