// Each service alone over a defaults store of its own: what it reads, what it stores, what it
// tells. No converter model is made here, so a service that reached into another would not
// build or would read nothing.
#include "foundation/UserDefaults.h"
#include "defaults/ControlTrackSettings.h"
#include "job/ConvertJob.h"
#include "defaults/LaneDefaultsService.h"
#include "osc/OscService.h"
#include "defaults/PlacesService.h"
#include "defaults/SettingsService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kestrova {
namespace {

// Drives the settings, control-track, OSC, places and lane services one at a time over an
// in-memory defaults store. The round-trip tests build a service, change it through its setters
// while lambdas record the signals, and let it go out of scope. A second service over the same
// store must then show the same values, so the store is all that passes between the two. Other
// tests put old or unusual values in the store first and check what a new service makes of them.
TEST(SettingsServiceAlone, StoresEachChoiceAndReadsItBackInANewService)
{
    // Declared outside the inner block, because both services refer to it and it must outlive
    // them.
    selvy::InMemoryDefaults defaults;
    {
        SettingsService settings(defaults);
        int toldClick = 0;
        std::optional<std::filesystem::path> toldDestination;
        QObject::connect(&settings.controlTracks(), &ControlTrackSettings::trkClickChanged, [&](bool) { ++toldClick; });
        QObject::connect(&settings, &SettingsService::destinationChanged,
                         [&](const std::optional<std::filesystem::path>& folder) { toldDestination = folder; });
        settings.controlTracks().setTrkClick(false);
        // The click track starts on, so the first call is a change and is told; this one repeats
        // the value and is not.
        settings.controlTracks().setTrkClick(false);
        EXPECT_EQ(toldClick, 1) << "an equal value is stored but not told";
        settings.setDestination(std::filesystem::path("/music/Library"));
        EXPECT_EQ(toldDestination, std::filesystem::path("/music/Library"));
        settings.setTracksOutput(Output::ext(9));
        settings.controlTracks().setDefaultGuideMode(GuideMode::cues);
        settings.controlTracks().setControlTracksExpanded(true);
    }
    SettingsService again(defaults);
    EXPECT_FALSE(again.controlTracks().trkClick());
    EXPECT_EQ(again.destination(), std::filesystem::path("/music/Library"));
    EXPECT_EQ(again.tracksOutput(), Output::ext(9));
    // Guide and AbleSet cues were not set by name above: choosing the cues guide mode has to leave
    // both on.
    EXPECT_TRUE(again.controlTracks().trkGuide());
    EXPECT_TRUE(again.controlTracks().ableSetCues());
    EXPECT_TRUE(again.controlTracks().controlTracksExpanded());
    EXPECT_EQ(defaults.string("ks12.destination"), "/music/Library");
}

TEST(SettingsServiceAlone, MigratesAGroupTracksOutputAndDropsTheOldTemplateKey)
{
    selvy::InMemoryDefaults defaults;
    defaults.set("ks12.tracksOut", Output::group().code());
    defaults.set("ks12.template", "/old/template.als");
    // The two old keys are treated differently: the template key is removed from the store, while
    // a group output is only read as external stereo 5 and its stored code stays.
    SettingsService settings(defaults);
    EXPECT_EQ(settings.tracksOutput(), Output::extStereo(5));
    EXPECT_FALSE(defaults.object("ks12.template"));
    EXPECT_EQ(defaults.object("ks12.tracksOut"), nlohmann::json(Output::group().code())) << "reading stores nothing back";
}

// A folder stored relative (a settings file edited by hand, an older run given relative folders)
// names whatever lies there for the working folder the app starts in: it is no folder chosen.
TEST(SettingsServiceAlone, AFolderStoredRelativeIsNoFolderChosen)
{
    selvy::InMemoryDefaults defaults;
    defaults.set("ks12.destination", "Library");
    defaults.set("ks12.ableSet", "AbleSet Model");
    const SettingsService settings(defaults);
    EXPECT_EQ(settings.destination(), std::nullopt);
    EXPECT_EQ(settings.ableSetTemplate(), std::nullopt);
}

TEST(ControlTrackSettingsAlone, KeepsEveryToggleInItsStoredFormAndReadsItBack)
{
    selvy::InMemoryDefaults defaults;
    {
        ControlTrackSettings tracks(defaults);
        std::vector<bool> told;
        QObject::connect(&tracks, &ControlTrackSettings::ableSetCuesChanged, [&](bool on) { told.push_back(on); });
        tracks.setTrkClick(false);
        tracks.setTrkLoopGuide(false);
        tracks.setTrkJumpGuide(false);
        tracks.setTrkLyrics(true);
        tracks.setTrkNumbers(true);
        tracks.setDefaultGuideMode(GuideMode::cues);
        // Going from cues to audio turns the guide track off but leaves the cues choice on, so the
        // signal is recorded once, with true, from the call before.
        tracks.setDefaultGuideMode(GuideMode::audio);
        tracks.setCuesGenerateVoice(false);
        tracks.setControlTracksExpanded(true);
        EXPECT_EQ(told, std::vector<bool>{true}) << "Audio leaves the cues choice as it was";
    }
    // The whole array is compared because the toggles are stored by position: inserting or
    // reordering an entry would make stored settings read back wrongly.
    EXPECT_EQ(defaults.object("ks12.tracks"), nlohmann::json::array({true, false, true, false, false, false, true, true, true, true}));
    const ControlTrackSettings again(defaults);
    EXPECT_FALSE(again.trkClick() || again.trkGuide() || again.trkLoopGuide() || again.trkJumpGuide());
    EXPECT_TRUE(again.trkLyrics() && again.trkNumbers() && again.ableSetCues() && again.controlTracksExpanded());
    EXPECT_FALSE(again.cuesGenerateVoice());
    // A job without choices of its own falls back to the default mode, which is the last one set.
    EXPECT_EQ(again.guideModeForJob(ConvertJob{}), GuideMode::audio);
}

TEST(OscServiceAlone, KeepsCommandOffsetAndPresetsAcrossServices)
{
    selvy::InMemoryDefaults defaults;
    {
        OscService osc(defaults, nullptr);
        // With nothing stored, the source list holds the built-in documentation address and
        // nothing else.
        EXPECT_EQ(osc.oscSourceURLs(), std::vector<std::string>{std::string(defaultOSCDocumentationURL)});
        std::string told;
        QObject::connect(&osc, &OscService::oscCommandChanged, [&](const std::string& command) { told = command; });
        osc.appendOSCCommand("/global/play");
        // Appending trims the new command and joins it to the existing text with "; ", so
        // "/global/play" and "  /global/stop " become "/global/play; /global/stop". The signal
        // carries the whole joined text, not the part added.
        osc.appendOSCCommand("  /global/stop ");
        EXPECT_EQ(told, "/global/play; /global/stop");
        osc.setOscOffset(0.5);
        EXPECT_TRUE(osc.addOSCPreset("/mine"));
        // A preset already in the list is refused with false, which is why the new service below
        // finds "/mine" once.
        EXPECT_FALSE(osc.addOSCPreset("/mine"));
    }
    OscService again(defaults, nullptr);
    EXPECT_EQ(again.oscCommand(), "/global/play; /global/stop");
    EXPECT_DOUBLE_EQ(again.oscOffset(), 0.5);
    EXPECT_EQ(again.oscUserPresets(), std::vector<std::string>{"/mine"});
}

TEST(OscServiceAlone, ARefreshWithoutAFetcherEndsAtOnceSayingThePageWasNotReached)
{
    selvy::InMemoryDefaults defaults;
    OscService osc(defaults, nullptr);
    bool done = false;
    // With no fetcher there is nothing to wait for: the callback runs before this call returns,
    // and the refreshing flag is already down.
    osc.refreshOSCCommands([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(osc.oscRefreshing());
    // The message names the address that failed. Its apostrophe and quotation marks are the curly
    // ones, so plain ASCII marks would not match.
    EXPECT_EQ(osc.oscRefreshStatus(),
              "Couldn\u2019t reach the page \u201c" + std::string(defaultOSCDocumentationURL) +
                  "\u201d. Check the address and the network connection, then Refresh again.");
}

TEST(PlacesServiceAlone, MigratesOldReturnsIntoTheDefaultPlaceAndKeepsPlacesAcrossServices)
{
    selvy::InMemoryDefaults defaults;
    const ReturnBus keys{selvy::Uuid::random(), "KEYS", 1003};
    // The old form is one flat list of returns, kept as JSON text under its own key, with no
    // places around it.
    defaults.set("ks12.returns", toJSONArray(std::vector<ReturnBus>{keys}).dump());
    selvy::Uuid added;
    {
        PlacesService places(defaults);
        // The old returns end up inside a single default place, which is also the active one.
        ASSERT_EQ(places.returnPlaces().size(), 1u);
        ASSERT_EQ(places.activePlace().returns.size(), 1u);
        EXPECT_EQ(places.activePlace().returns[0].name, "KEYS");
        std::vector<RenameRule> toldRules, toldPrevious;
        QObject::connect(&places, &PlacesService::renameRulesChanged,
                         [&](const std::vector<RenameRule>& rules, const std::vector<RenameRule>& previous) {
                             toldRules = rules;
                             toldPrevious = previous;
                         });
        const RenameRule first{selvy::Uuid::random(), "Pad", "+G:PADS"};
        places.setRenameRules({first});
        // Replaces the rule set on the line before. The signal gives the new list and the one it
        // replaced, so a listener can tell which results came from the old rules: here an empty
        // list and the "Pad" rule.
        places.setRenameRules({});
        EXPECT_TRUE(toldRules.empty());
        EXPECT_EQ(toldPrevious, std::vector<RenameRule>{first}) << "the rules replaced travel with the change";
        places.setTrackName("BPM", "TEMPO");
        places.addPlace("Club");
        // A place just added becomes the active one, so its id can be read here.
        added = *places.activePlaceID();
    }
    PlacesService again(defaults);
    // Two and not three: the migrated place and "Club". Starting again must not turn the old
    // returns into another place.
    EXPECT_EQ(again.returnPlaces().size(), 2u);
    EXPECT_EQ(again.activePlace().name, "Club");
    EXPECT_EQ(again.activePlaceID(), added);
    // The chosen name comes first in setTrackName and the standard one second, so looking up
    // "TEMPO" gives "BPM". A track without a chosen name, such as "CLICK", gives back its own.
    EXPECT_EQ(again.trackName("TEMPO"), "BPM");
    EXPECT_EQ(again.trackName("CLICK"), "CLICK");
}

TEST(LaneDefaultsServiceAlone, StartsWithTheBuiltInLanesAndKeepsTheUsersOwn)
{
    selvy::InMemoryDefaults defaults;
    {
        LaneDefaultsService lanes(defaults);
        ASSERT_EQ(lanes.lyricDefaults().size(), 2u);
        ASSERT_EQ(lanes.customLaneDefaults().size(), 1u);
        EXPECT_TRUE(lanes.commandLibrary().empty());
        int told = 0;
        QObject::connect(&lanes, &LaneDefaultsService::customLaneDefaultsChanged, [&] { ++told; });
        // The setter replaces the whole list, so the built-in lane is gone and the new service
        // finds one lane, not two.
        lanes.setCustomLaneDefaults({LaneDefault{selvy::Uuid::random(), "Lights +OSC"}});
        EXPECT_EQ(told, 1);
    }
    LaneDefaultsService again(defaults);
    // An ASSERT, because the next line indexes the first lane and must not run on an empty list.
    ASSERT_EQ(again.customLaneDefaults().size(), 1u);
    EXPECT_EQ(again.customLaneDefaults()[0].name, "Lights +OSC");
}

}  // namespace
}  // namespace kestrova
