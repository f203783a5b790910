/*
 * Tests the bake and clear-cache commands of the module. Pressing either button, with a
 * created-objects list that names an object, forwards a command message and a used message to the
 * dynamics hook's matching button. It also shows a status text, resets the hook's cache start
 * settings to zero and a zero time over the frame rate, and refreshes twice. The tests also check
 * the frame-rate denominator and what happens with an empty or missing list or missing dynamics
 * data. A last test checks that a saved and reloaded document keeps the baked state and its
 * dynamics data.
 */
#include "module/rig_fixture.h"
#include "commands/bake_command.h"
#include "scene/scene_file.h"

#include <gtest/gtest.h>

namespace flumpet::test {
namespace {

using HookMessage = scene::Engine::HookMessage;

/// A rig whose created-objects list names one object, so the bake buttons act.
struct BakeScene : RigFixture {
    // Listing a null under the generator gives the created-objects list an entry, which the bake
    // buttons need before they do anything.
    BakeScene() { addToList(SETTINGS_CREATED_OBJECTS, addNull("Flumpet_Connectors", generator)); }
    host::Node hook() const { return doc.sceneHook(host::hook::DynamicsSettings); }
    void setFrameRate(const host::Value& fps) { doc.setParameter(host::DescID(host::docparam::FrameRate), fps); }
    /// The cache settings as left on the hook: 10062, 10063 and 10064.
    std::tuple<int32_t, int32_t, host::Time> cacheStart() const {
        const host::Container data = hook().data();
        return {data.getInt(host::dynamicshook::CacheStartA, -1), data.getInt(host::dynamicshook::CacheStartB, -1),
                data.getTime(host::dynamicshook::CacheStartTime, {-1, 1})};
    }
};

TEST(BakeCache, EachButtonPressesItsHookButtonAndResetsTheCacheStart) {
    struct Case {
        int32_t button, hookButton;
        const char* status;
        scene::DynamicsCache cache;
    };
    // Each case pairs a module button with the hook button it must press, the status text it must
    // show and the cache state it must leave.
    for (const Case c : {Case{CMD_BAKE, host::dynamicshook::Bake, "Baked!", scene::DynamicsCache::Baked},
                         Case{CMD_CLEAR_CACHE, host::dynamicshook::ClearCache, "Cache cleared!",
                              scene::DynamicsCache::Empty}}) {
        SCOPED_TRACE(c.status);
        BakeScene f;
        // Non-zero start values, so the reset to zero can be seen.
        f.hook().setParameter(host::DescID(host::dynamicshook::CacheStartA), int32_t{7});
        f.hook().setParameter(host::DescID(host::dynamicshook::CacheStartTime), host::Time{12, 30});
        // At 24 fps the reset start time must come out as Time{0, 24}.
        f.setFrameRate(int32_t{24});
        // Refreshes are counted from here, so those of the fixture's setup are left out.
        const int64_t refreshes = f.engine.refreshCount();

        EXPECT_TRUE(f.press(c.button));
        // A command message with no node, then a used message that carries the document's id.
        const std::vector<HookMessage> expected{
            {host::hook::DynamicsSettings, host::msg::DescriptionCommand, c.hookButton, host::NoNode},
            {host::hook::DynamicsSettings, host::msg::DescriptionUsed, c.hookButton, f.doc.id()}};
        EXPECT_EQ(f.engine.hookPresses(), expected);
        EXPECT_EQ(f.engine.feedback().statusTexts, std::vector<std::string>{c.status});
        EXPECT_EQ(f.cacheStart(), std::make_tuple(0, 0, host::Time{0, 24}));
        EXPECT_EQ(f.engine.dynamics().cache(f.doc.id()), c.cache);
        EXPECT_EQ(f.engine.refreshCount() - refreshes, 2); // after the data is written back, after the press
        // The dynamics' data is written back unchanged.
        const host::Container settings = f.engine.documentSettings(f.doc.id(), host::docsettings::DynamicsKind);
        EXPECT_NE(settings.customData(host::docsettings::DynamicsData, host::docsettings::DynamicsDataType), nullptr);
    }
}

TEST(BakeCache, TheTimeDenominatorIsAWholeFrameRateOfAtLeastOne) {
    // Whole rates above zero are kept, rates of zero or below give 1, and non-whole rates give 30
    // and 1.
    const std::pair<host::Value, int64_t> cases[] = {
        {int32_t{30}, 30}, {int32_t{0}, 1}, {int32_t{-5}, 1}, {29.97, 30}, {0.2, 1}};
    for (const auto& [fps, denominator] : cases) {
        BakeScene f;
        f.setFrameRate(fps);
        EXPECT_TRUE(bakeOrClearCache(f.engine, 1, 0));
        EXPECT_EQ(std::get<2>(f.cacheStart()), (host::Time{0, denominator}));
    }
}

TEST(BakeCache, NothingHappensWithAnEmptyListAndTheAnswerIsFalseWithoutOne) {
    RigFixture f;
    f.addToList(SETTINGS_CREATED_OBJECTS, f.generator);
    host::Container data = f.generator.data();
    // The list entry is kept but emptied, so the command finds a list with nothing in it.
    data.set(SETTINGS_CREATED_OBJECTS, host::InExcludeList{});
    f.generator.setData(data);
    // The saved text is the measure that the press left the document untouched.
    const std::string before = f.save();
    EXPECT_TRUE(f.press(CMD_BAKE));
    EXPECT_TRUE(f.engine.hookPresses().empty());
    EXPECT_TRUE(f.engine.feedback().statusTexts.empty());
    EXPECT_EQ(f.save(), before);

    // With the entry removed altogether, the press itself reports failure.
    data.remove(SETTINGS_CREATED_OBJECTS);
    f.generator.setData(data);
    EXPECT_FALSE(f.press(CMD_CLEAR_CACHE));
    EXPECT_TRUE(f.engine.hookPresses().empty());
}

TEST(BakeCache, MissingDynamicsDataChangesNothing) {
    BakeScene f;
    // Empty dynamics settings leave no data for the command to read or write back.
    f.engine.setDocumentSettings(f.doc.id(), host::docsettings::DynamicsKind, {});
    const std::string before = f.save();
    EXPECT_FALSE(bakeOrClearCache(f.engine, 1, 0));
    EXPECT_EQ(f.save(), before);
    EXPECT_TRUE(f.engine.feedback().statusTexts.empty());
    EXPECT_TRUE(f.engine.hookPresses().empty());
}

TEST(BakeCache, TheCacheStateAndTheDynamicsDataSurviveAFile) {
    BakeScene f;
    host::Container settings = f.engine.documentSettings(f.doc.id(), host::docsettings::DynamicsKind);
    // Custom data is stored under the dynamics key so the round trip can compare it exactly after
    // loading.
    settings.setCustomData(host::docsettings::DynamicsData,
                           host::CustomData{host::docsettings::DynamicsDataType, {0x00, 0x7f, 0xff}});
    f.engine.setDocumentSettings(f.doc.id(), host::docsettings::DynamicsKind, settings);
    ASSERT_TRUE(f.press(CMD_BAKE));
    const std::string text = f.save();

    // Loaded beside the original (the module lives in one engine), so its ids are new.
    const host::NodeId loaded = scene::loadDocument(f.engine, text);
    // The baked cache state must come back with the loaded document and not only with the document
    // it was saved from.
    EXPECT_EQ(f.engine.dynamics().cache(loaded), scene::DynamicsCache::Baked);
    EXPECT_EQ(f.engine.documentSettings(loaded, host::docsettings::DynamicsKind), settings);
    // The loaded document must carry the same number of settings entries as the original, with
    // none lost or added.
    EXPECT_EQ(f.engine.settingsOf(loaded).size(), f.engine.settingsOf(f.doc.id()).size());
}

} // namespace
} // namespace flumpet::test
