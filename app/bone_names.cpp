/*
 * Turns a joint's name into a body role and a side. `nameWords` splits the name into lower-case
 * words. `classifyBoneName` takes its side from the first side word among them. It then checks
 * every compiled entry of `RoleTable` against the words and keeps the best match, ranked by tier,
 * then by word count, then by table order. `compiledTable` splits and joins the table's words
 * once, on first use, and every later classification shares that table. `limbOf`, `limbSlotOf` and
 * `isBodyRole` then sort a role into a limb, a place in that limb, or the body.
 */
#include "bone_names.h"

#include <array>
#include <cctype>
#include <sstream>

namespace flumpet::app {

namespace {

// Any matches whatever the side. Sided needs a side word in the name and Unsided needs none, so
// "hip" reads as Pelvis alone but as Thigh beside "l" or "left".
enum class SideRule { Any, Sided, Unsided };

struct RoleWords {
    const char*
        words; ///< consecutive words of a name, written apart ("up leg" also matches "UpLeg", "upleg")
    BoneRole role;
    SideRule rule = SideRule::Any;
    bool overHelpers =
        false; ///< wins over Ignored words: a scheme's real bone with a helper's word in its name
};

// The naming schemes artists meet, as data. Where several entries match a name, an entry over
// helpers wins, then an Ignored entry (an "upperarm_twist_01_l" is a helper, not an upper arm),
// then the entry of more words ("LeftForeArm" is a forearm, not an arm), then the earlier one
// ("LeftHandIndex1" is a finger, because fingers come before hands).
constexpr RoleWords RoleTable[] = {
    // Bones that carry a helper's word but are the real ones ("CC_Base_NeckTwist01").
    {"neck twist", BoneRole::Neck, SideRule::Any, true},

    // Tips, helpers, face, hair, clothes: never a slot.
    {"end", BoneRole::Ignored},
    {"nub", BoneRole::Ignored},
    {"tip", BoneRole::Ignored},
    {"effector", BoneRole::Ignored},
    {"head top", BoneRole::Ignored},
    {"twist", BoneRole::Ignored},
    {"roll", BoneRole::Ignored},
    {"ik", BoneRole::Ignored},
    {"pole", BoneRole::Ignored},
    {"target", BoneRole::Ignored},
    {"ctrl", BoneRole::Ignored},
    {"control", BoneRole::Ignored},
    {"helper", BoneRole::Ignored},
    {"mch", BoneRole::Ignored},
    {"org", BoneRole::Ignored},
    {"socket", BoneRole::Ignored},
    {"attach", BoneRole::Ignored},
    {"weapon", BoneRole::Ignored},
    {"prop", BoneRole::Ignored},
    {"jaw", BoneRole::Ignored},
    {"chin", BoneRole::Ignored},
    {"eye", BoneRole::Ignored},
    {"eyes", BoneRole::Ignored},
    {"lid", BoneRole::Ignored},
    {"eye lid", BoneRole::Ignored},
    {"brow", BoneRole::Ignored},
    {"eye brow", BoneRole::Ignored},
    {"lip", BoneRole::Ignored},
    {"lips", BoneRole::Ignored},
    {"cheek", BoneRole::Ignored},
    {"mouth", BoneRole::Ignored},
    {"tongue", BoneRole::Ignored},
    {"teeth", BoneRole::Ignored},
    {"tooth", BoneRole::Ignored},
    {"nose", BoneRole::Ignored},
    {"ear", BoneRole::Ignored},
    {"ears", BoneRole::Ignored},
    {"forehead", BoneRole::Ignored},
    {"temple", BoneRole::Ignored},
    {"face", BoneRole::Ignored},
    {"hair", BoneRole::Ignored},
    {"pony tail", BoneRole::Ignored},
    {"p tail", BoneRole::Ignored},
    {"tail", BoneRole::Ignored},
    {"breast", BoneRole::Ignored},
    {"skirt", BoneRole::Ignored},
    {"cape", BoneRole::Ignored},
    {"cloth", BoneRole::Ignored},
    {"sleeve", BoneRole::Ignored},
    {"heel", BoneRole::Ignored},
    {"corrective", BoneRole::Ignored},

    // The body.
    {"pelvis", BoneRole::Pelvis},
    {"hips", BoneRole::Pelvis},
    {"hip", BoneRole::Pelvis, SideRule::Unsided},
    {"spine", BoneRole::Spine},
    {"chest", BoneRole::Spine},
    {"upper chest", BoneRole::Spine},
    {"torso", BoneRole::Spine},
    {"abdomen", BoneRole::Spine},
    {"belly", BoneRole::Spine},
    {"waist", BoneRole::Spine},
    {"lumbar", BoneRole::Spine},
    {"thorax", BoneRole::Spine},
    {"ribcage", BoneRole::Spine},
    {"body", BoneRole::Spine},
    {"neck", BoneRole::Neck},
    {"head", BoneRole::Head},
    {"skull", BoneRole::Head},

    // Fingers (before hands: "LeftHandIndex1").
    {"finger", BoneRole::Finger},
    {"fingers", BoneRole::Finger},
    {"thumb", BoneRole::Finger},
    {"index", BoneRole::Finger},
    {"middle", BoneRole::Finger},
    {"ring", BoneRole::Finger},
    {"pinky", BoneRole::Finger},
    {"pinkie", BoneRole::Finger},
    {"little", BoneRole::Finger},
    {"digit", BoneRole::Finger},
    {"palm", BoneRole::Finger},
    {"metacarpal", BoneRole::Finger},
    {"knuckle", BoneRole::Finger},

    // Arms.
    {"clavicle", BoneRole::Clavicle},
    {"collar", BoneRole::Clavicle},
    {"collar bone", BoneRole::Clavicle},
    {"shoulder", BoneRole::Clavicle},
    {"scapula", BoneRole::Clavicle},
    {"upper arm", BoneRole::UpperArm},
    {"up arm", BoneRole::UpperArm},
    {"arm upper", BoneRole::UpperArm},
    {"humerus", BoneRole::UpperArm},
    {"shldr", BoneRole::UpperArm},
    {"fore arm", BoneRole::Forearm},
    {"lower arm", BoneRole::Forearm},
    {"low arm", BoneRole::Forearm},
    {"arm lower", BoneRole::Forearm},
    {"elbow", BoneRole::Forearm},
    {"hand", BoneRole::Hand},
    {"wrist", BoneRole::Hand},
    {"arm", BoneRole::Arm},
    {"fore leg", BoneRole::Arm},
    {"front leg", BoneRole::Arm},

    // Legs.
    {"thigh", BoneRole::Thigh},
    {"up leg", BoneRole::Thigh},
    {"upper leg", BoneRole::Thigh},
    {"leg upper", BoneRole::Thigh},
    {"femur", BoneRole::Thigh},
    {"hip", BoneRole::Thigh, SideRule::Sided},
    {"shin", BoneRole::Shin},
    {"calf", BoneRole::Shin},
    {"knee", BoneRole::Shin},
    {"lower leg", BoneRole::Shin},
    {"low leg", BoneRole::Shin},
    {"leg lower", BoneRole::Shin},
    {"shank", BoneRole::Shin},
    {"tibia", BoneRole::Shin},
    {"foot", BoneRole::Foot},
    {"ankle", BoneRole::Foot},
    {"toe", BoneRole::Toe},
    {"toes", BoneRole::Toe},
    {"toe base", BoneRole::Toe},
    {"ball", BoneRole::Toe},
    {"foot ball", BoneRole::Toe},
    {"leg", BoneRole::Leg},
    {"hind leg", BoneRole::Leg},
    {"back leg", BoneRole::Leg},
    {"rear leg", BoneRole::Leg},
};

// A single word of a name that, matched exactly, gives the side; "l" matches only a whole word
// "l", never a letter inside one.
struct SideWord {
    const char* word;
    BodySide side;
};
constexpr SideWord SideTable[] = {
    {"left", BodySide::Left}, {"l", BodySide::Left},    {"lft", BodySide::Left}, {"right", BodySide::Right},
    {"r", BodySide::Right},   {"rgt", BodySide::Right}, {"rt", BodySide::Right},
};

// Splits on whitespace, so each table entry's words must be separated by spaces.
std::vector<std::string> split(const char* words) {
    std::istringstream in(words);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

/// Whether consecutive words of the name, joined, spell the pattern's words joined.
bool contains(const std::vector<std::string>& name, const std::string& joined) {
    // A run starts only at a word's start, so "leg" never matches inside "legacy". Example for
    // {left, up, leg} and "upleg": from "up" the run grows to "upleg" and matches.
    for (size_t first = 0; first < name.size(); ++first) {
        std::string run;
        // Growing stops once the run is as long as the pattern, since a longer run can no longer
        // equal it.
        for (size_t last = first; last < name.size() && run.size() < joined.size(); ++last) {
            run += name[last];
            if (run == joined) return true;
        }
    }
    return false;
}

// One `RoleTable` entry prepared for matching: its words joined without spaces and their count,
// used to break ties.
struct CompiledEntry {
    std::string joined;
    size_t words;
    BoneRole role;
    SideRule rule;
    int tier; ///< 2 over helpers, 1 Ignored, 0 the rest
};

// The table is a function-local static, built on first call and shared by all later calls.
const std::vector<CompiledEntry>& compiledTable() {
    static const std::vector<CompiledEntry> table = [] {
        std::vector<CompiledEntry> out;
        for (const RoleWords& e : RoleTable) {
            const std::vector<std::string> w = split(e.words);
            std::string joined;
            for (const std::string& s : w)
                joined += s;
            // Tier is the first ranking key in `classifyBoneName`. An over-helpers entry (2) beats
            // any Ignored entry (1), which beats every role entry (0).
            out.push_back({joined, w.size(), e.role, e.rule,
                           e.overHelpers                 ? 2
                           : e.role == BoneRole::Ignored ? 1
                                                         : 0});
        }
        return out;
    }();
    return table;
}

} // namespace

std::vector<std::string> nameWords(const std::string& name) {
    // A namespace ("mixamorig:") says nothing about the joint.
    const size_t colon = name.find_last_of(':');
    // With no colon the whole name is used; a trailing colon leaves an empty name and so no words.
    const std::string bare = colon == std::string::npos ? name : name.substr(colon + 1);
    std::vector<std::string> out;
    std::string word;
    // Ends the current word, if any, and starts a new one; called at every boundary and once after
    // the loop.
    const auto flush = [&] {
        if (!word.empty()) out.push_back(word);
        word.clear();
    };
    // The ctype functions need values an unsigned char can hold, hence the cast.
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bare[i]); };
    for (size_t i = 0; i < bare.size(); ++i) {
        const unsigned char c = at(i);
        // Underscores, dots, spaces and other punctuation only separate words and are dropped.
        if (!std::isalnum(c)) {
            flush();
            continue;
        }
        // A non-empty word means the previous character was a letter or digit of the name, so `i -
        // 1` is in range.
        if (!word.empty()) {
            const unsigned char prev = at(i - 1);
            const bool lowerToUpper = std::islower(prev) && std::isupper(c);
            // "LThigh": an upper-case letter that starts a capitalised word ends the one before.
            const bool acronymEnd =
                std::isupper(prev) && std::isupper(c) && i + 1 < bare.size() && std::islower(at(i + 1));
            // Example: "Index1" splits into "index" and "1", and "thigh.L.001" keeps "001" as its
            // own word.
            const bool digitChange = bool(std::isdigit(prev)) != bool(std::isdigit(c));
            if (lowerToUpper || acronymEnd || digitChange) flush();
        }
        // Words are kept lower-case, so table entries must be written in lower case.
        word += static_cast<char>(std::tolower(c));
    }
    flush();
    return out;
}

BoneName classifyBoneName(const std::string& name) {
    const std::vector<std::string> words = nameWords(name);
    BoneName out;
    // The first word that is a side word decides the side, and the loop stops there; "L_arm_R" is
    // Left.
    for (const std::string& w : words) {
        for (const SideWord& s : SideTable)
            if (w == s.word) out.side = s.side;
        if (out.side != BodySide::None) break;
    }
    const CompiledEntry* best = nullptr;
    for (const CompiledEntry& e : compiledTable()) {
        // Entries whose side rule the name fails are not candidates at all.
        if ((e.rule == SideRule::Sided && out.side == BodySide::None) ||
            (e.rule == SideRule::Unsided && out.side != BodySide::None))
            continue;
        // Example: "CC_Base_NeckTwist01" gives cc, base, neck, twist, 01, which match "neck twist"
        // (tier 2) and "twist" (tier 1); the tier-2 Neck wins.
        if (!contains(words, e.joined)) continue;
        // Strict comparisons keep the earlier entry on a full tie. For "LeftHandIndex1", "index"
        // (Finger) and "hand" (Hand) both have tier 0 and one word, so Finger, listed first,
        // stays.
        if (!best || e.tier > best->tier || (e.tier == best->tier && e.words > best->words)) best = &e;
    }
    // With no match, the role stays Unknown; a name of no words also keeps its side None.
    if (best) out.role = best->role;
    return out;
}

// Finger and the body roles fall to None, as do Unknown and Ignored.
LimbKind limbOf(BoneRole role) {
    switch (role) {
    case BoneRole::Clavicle:
    case BoneRole::UpperArm:
    case BoneRole::Forearm:
    case BoneRole::Hand:
    case BoneRole::Arm:
        return LimbKind::Arm;
    case BoneRole::Thigh:
    case BoneRole::Shin:
    case BoneRole::Foot:
    case BoneRole::Toe:
    case BoneRole::Leg:
        return LimbKind::Leg;
    default:
        return LimbKind::None;
    }
}

// Arm and Leg return -1 along with non-limb roles, because only the joint's place in its chain can
// tell which slot they fill.
int limbSlotOf(BoneRole role) {
    switch (role) {
    case BoneRole::Clavicle:
    case BoneRole::Thigh:
        return 0;
    case BoneRole::UpperArm:
    case BoneRole::Shin:
        return 1;
    case BoneRole::Forearm:
    case BoneRole::Foot:
        return 2;
    case BoneRole::Hand:
    case BoneRole::Toe:
        return 3;
    default:
        return -1;
    }
}

bool isBodyRole(BoneRole role) {
    return role == BoneRole::Pelvis || role == BoneRole::Spine || role == BoneRole::Neck ||
           role == BoneRole::Head;
}

} // namespace flumpet::app
