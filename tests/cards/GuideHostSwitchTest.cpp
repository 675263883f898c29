// Switching a finished song's guide lanes between Drum Racks and AbleSet's Cues plug-in, in
// place, on songs built from the built-in track template.

#include "cards/GuideHostSwitch.h"

#include "songcard/SongCardFile.h"
#include "library/SongCardLocation.h"
#include "cards/SongFixtures.h"
#include "foundation/UserDefaults.h"
#include "library/SongBackup.h"
#include "liveset/LiveVersionRules.h"
#include "liveset/ALSMergerElements.h"
#include "packs/GuidePack.h"
#include "racks/GuideLanes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <regex>

namespace selvy::cards {

namespace X = XMLElement;
namespace fs = std::filesystem;

namespace {

using test::FileStamp;
using test::sampleOfClip;
using test::stampOf;

using GuideHostSwitch = test::DrumRackSongTest;

}  // namespace

// Converts the same song to the plug-in and back. The clip list taken before the first conversion
// is the yardstick for both directions, so a cue lost, moved or left switched off on the way shows
// up as a difference.
TEST_F(GuideHostSwitch, DrumRacksToAbleSetCuesAndBackKeepEveryCue)
{
    const std::vector<test::LaneClip> before = test::guideLaneClips(reopened().root());
    ASSERT_EQ(before.size(), 8u);

    // The returned text is the whole report and is compared word for word. The three callouts it
    // counts are VERSE, CHORUS and OUTRO on +GUIDE, the same three the expected list below marks
    // as disabled.
    EXPECT_EQ(convertToAbleSetCues(set, {.toPlugin = true}, environment),
              "3 lane(s) set to the AbleSet Cues plugin; 3 section callout(s) switched off; now AbleSet Cues");
    {
        const ALSDocument plugin = reopened();
        EXPECT_EQ(test::guideLaneNames(plugin.root()),
                  (std::vector<std::string>{"+GUIDE +OSC [/cues/say] [single] [playing]", "+LOOPGUIDE +OSC [/cues/say] [single] [playing]",
                                            "+JUMPGUIDE +OSC [/cues/say] [single] [playing]"}));
        std::vector<test::LaneClip> expected = before;
        // The flag is assigned for the whole list, so the other clips are required to be active,
        // including a clip on the loop or jump lane that shares a section's name. The lane is
        // still compared as "+GUIDE" although the track now has the longer plug-in name.
        for (test::LaneClip& clip : expected)
            clip.disabled = clip.lane == "+GUIDE" && (clip.name == "VERSE" || clip.name == "CHORUS" || clip.name == "OUTRO");
        EXPECT_EQ(test::guideLaneClips(plugin.root()), expected) << "the plug-in announces the sections itself";
        EXPECT_TRUE(test::pointeeIdFaults(plugin.root()).empty());
    }
    EXPECT_TRUE(fs::is_regular_file(set.parent_path() / "AbleSet/Cues/Custom/SHOUT.wav")) << "the own recording goes where the plug-in plays it";
    EXPECT_TRUE(fs::is_regular_file(SongBackup::url(set)));
    const std::optional<songcard::SongCard> card = songcard::readSongCard(set, environment);
    ASSERT_TRUE(card) << "the card is rebuilt from the converted set";
    // The conversion has to leave a card that agrees with the lanes, because setGuideLaneHost
    // takes its target from the card when one can be read.
    EXPECT_EQ(card->guideKind(), liveset::GuideLaneKind::ableSetCues);
    EXPECT_FALSE(card->updated.empty());

    EXPECT_EQ(convertToAbleSetCues(set, {.toPlugin = false}, environment),
              "3 lane(s) set to the drum rack; 3 section callout(s) switched on; now drum rack");
    const ALSDocument racks = reopened();
    const pugi::xml_node root = racks.root();
    EXPECT_EQ(test::guideLaneNames(root), (std::vector<std::string>{"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}));
    // Equality here covers the disabled flag too, so the three callouts switched off on the way
    // out must be active again.
    EXPECT_EQ(test::guideLaneClips(root), before) << "every cue, jump cues and own recordings included, at its beat";

    // Every clip plays the pad of its cue; the own recording is back on a pad.
    for (pugi::xml_node lane : {test::trackCalled(root, "+GUIDE"), test::trackCalled(root, "+LOOPGUIDE"), test::trackCalled(root, "+JUMPGUIDE")})
        test::expectClipsPlayTheirCuesPads(lane);
    pugi::xml_node shout;
    for (pugi::xml_node clip : X::childElements(X::arrangerEvents(test::trackCalled(root, "+GUIDE"))))
        if (X::valueAtPath(clip, "Name") == "SHOUT") shout = clip;
    // An unmatched search leaves a null node, which tests false. Stopping here keeps the sample
    // lookup below from running on no clip.
    ASSERT_TRUE(shout);
    EXPECT_EQ(fs::path(sampleOfClip(test::trackCalled(root, "+GUIDE"), shout)).filename(), "SHOUT.wav");

    EXPECT_TRUE(test::pointeeIdFaults(root).empty());
    EXPECT_TRUE(LiveVersionRules::validate(set, LiveVersion::live12).empty());
    test::expectLivecheckPasses(set);
}

// With a family named, recordings are taken from that folder in both directions: copied beside the
// set for the plug-in, then put on the pads when the racks return.
TEST_F(GuideHostSwitch, AFamilyVoicesThePluginAndRefillsTheRacks)
{
    const fs::path family = GuidePack::appFolder(library) / "Guide Samples/Stock/English";
    for (const char* cue : {"Verse", "Chorus", "Outro", "Bridge", "One", "Intro"}) fixtures::writeAudio(family / (std::string(cue) + ".wav"), fixtures::tone(0.2, 300));
    const std::vector<test::LaneClip> before = test::guideLaneClips(reopened().root());

    ASSERT_TRUE(convertToAbleSetCues(set, {.toPlugin = true, .family = "Stock/English"}, environment));
    const fs::path custom = set.parent_path() / "AbleSet/Cues/Custom";
    // The copies carry the cue's name in capitals, so Verse.wav arrives as VERSE.wav. SHOUT has no
    // file in the family, so its copy can only come from the song's own recording.
    for (const char* file : {"VERSE.wav", "CHORUS.wav", "OUTRO.wav", "BRIDGE.wav", "SHOUT.wav"}) EXPECT_TRUE(fs::is_regular_file(custom / file)) << file;

    const auto message = convertToAbleSetCues(set, {.toPlugin = false, .family = "Stock/English"}, environment);
    ASSERT_TRUE(message);
    // Only the part about the family is looked for, since the report also carries the lane and
    // callout counts.
    EXPECT_NE(message->find("rack filled from Stock/English"), std::string::npos) << *message;
    const ALSDocument song = reopened();
    EXPECT_EQ(test::guideLaneClips(song.root()), before);
    pugi::xml_node verse;
    for (pugi::xml_node clip : X::childElements(X::arrangerEvents(test::trackCalled(song.root(), "+GUIDE"))))
        if (X::valueAtPath(clip, "Name") == "VERSE") verse = clip;
    // The whole path is compared, not just the file name: the pad has to play the family's own
    // file rather than the VERSE.wav copied into the Custom folder.
    EXPECT_EQ(fs::path(sampleOfClip(test::trackCalled(song.root(), "+GUIDE"), verse)), family / "Verse.wav");
    EXPECT_TRUE(test::pointeeIdFaults(song.root()).empty());
}

// Having nothing to do is reported as an empty optional, not as an empty text, and must cost
// neither a write nor a backup.
TEST_F(GuideHostSwitch, ASwitchThatChangesNothingLeavesTheFileUntouched)
{
    const FileStamp before = stampOf(set);
    EXPECT_EQ(setGuideLaneHost(set, true, environment), std::nullopt) << "the lanes agree";
    EXPECT_EQ(convertToAbleSetCues(set, {.toPlugin = false}, environment), std::nullopt) << "already Drum Racks";
    EXPECT_EQ(stampOf(set), before);
    EXPECT_FALSE(fs::exists(SongBackup::url(set)));

    ASSERT_TRUE(convertToAbleSetCues(set, {.toPlugin = true}, environment));
    // A new stamp is needed because the conversion just above did rewrite the set; the repeat is
    // held to this one.
    const FileStamp converted = stampOf(set);
    EXPECT_EQ(convertToAbleSetCues(set, {.toPlugin = true}, environment), std::nullopt) << "a second conversion finds nothing to do";
    EXPECT_EQ(stampOf(set), converted);
}

// The report must be the one a saving run gives, so the work is carried out in full and only the
// writing is left out. That includes the recordings: no AbleSet folder may appear.
TEST_F(GuideHostSwitch, WithoutSaveOnlyReportsWhatWouldChange)
{
    const FileStamp before = stampOf(set);
    EXPECT_EQ(convertToAbleSetCues(set, {.toPlugin = true, .save = false}, environment),
              "3 lane(s) set to the AbleSet Cues plugin; 3 section callout(s) switched off; now AbleSet Cues");
    EXPECT_EQ(stampOf(set), before);
    EXPECT_FALSE(fs::exists(set.parent_path() / "AbleSet"));
}

TEST_F(GuideHostSwitch, AFailedBackupStopsTheUpdateWithTheSetUnchanged)
{
    fs::create_directories(SongBackup::url(set));  // a folder where the backup must go
    const FileStamp before = stampOf(set);
    EXPECT_THROW(convertToAbleSetCues(set, {.toPlugin = true}, environment), SongBackup::BackupError);
    EXPECT_EQ(stampOf(set), before);
    // The recordings must not be left behind either, as they would belong to a conversion that
    // never took place.
    EXPECT_FALSE(fs::exists(set.parent_path() / "AbleSet"));
}

// Covers both sources of the target kind: first a card that names one, then a card that can't be
// parsed, where the set itself has to answer.
TEST_F(GuideHostSwitch, LanesFollowTheKindTheCardDeclares)
{
    // The loop lane lost its rack: the lanes disagree.
    {
        ALSDocument song = reopened();
        // The node refers into the loaded document, so emptying it changes the song. Taking the
        // first child until none is left avoids stepping on from a node that has just been
        // removed.
        pugi::xml_node devices = X::elementAtPath(test::trackCalled(song.root(), "+LOOPGUIDE"), "DeviceChain/DeviceChain/Devices");
        while (devices.first_child()) devices.remove_child(devices.first_child());
        song.write(set);
    }
    test::writeBytes(library::songCardURL(set, environment), R"({"version":18,"guide":"ableSetCues"})");
    // All three lanes change: two still hold racks and one is empty, while the card asks for the
    // plug-in. Going by the racks that remain would have given the opposite kind.
    EXPECT_EQ(setGuideLaneHost(set, true, environment), "3 lane(s) set to the AbleSet Cues plugin; now AbleSet Cues");

    {
        ALSDocument song = reopened();
        pugi::xml_node devices = X::elementAtPath(test::trackCalled(song.root(), "+LOOPGUIDE +OSC [/cues/say] [single] [playing]"),
                                                  "DeviceChain/DeviceChain/Devices");
        while (devices.first_child()) devices.remove_child(devices.first_child());
        song.write(set);
    }
    test::writeBytes(library::songCardURL(set, environment), "{ not json");
    // Only the emptied loop lane counts. The other two already hold the plug-in, which is also
    // what settles the kind here.
    EXPECT_EQ(setGuideLaneHost(set, true, environment), "1 lane(s) set to the AbleSet Cues plugin; now AbleSet Cues")
        << "without a readable card the set's own kind decides";
}

// Calls the lane switch directly on a document in memory, with the template as the model for the
// new devices. Nothing is written, so the ids are checked just as the switch leaves them.
TEST_F(GuideHostSwitch, NewDevicesGetFreshIdsAndNoLiveObjectIds)
{
    ALSDocument song = reopened();
    const ALSDocument model = ALSDocument::load(Resources::require("TracksTemplate", "als"));
    ASSERT_EQ(switchGuideLaneHosts(song.root(), true, model.root()), 3);
    const pugi::xml_node lane = test::trackCalled(song.root(), "+GUIDE +OSC [/cues/say] [single] [playing]");
    ASSERT_TRUE(lane);
    for (pugi::xml_node lom : X::descendantsNamed(X::elementAtPath(lane, "DeviceChain/DeviceChain/Devices"), "LomId"))
        EXPECT_STREQ(lom.attribute("Value").value(), "0");
    EXPECT_TRUE(test::pointeeIdFaults(song.root()).empty());
    // The counter has to lie strictly above the highest id in use: with a highest id of 500, 501
    // passes and 500 fails, as the next id handed out would then be a duplicate.
    EXPECT_GT(song.liveSet().child("NextPointeeId").attribute("Value").as_llong(), ALSMerger::maxId(song.root()));
}

TEST_F(GuideHostSwitch, AGroupedGuideLaneIsLeftAlone)
{
    ALSDocument song = reopened();
    // Any group id marks the track as a member of a group; 42 needs no matching group track for
    // this check. The result then drops from 3 to 2 and the lane keeps its old name.
    X::setAttributeValue(test::trackCalled(song.root(), "+LOOPGUIDE").child("TrackGroupId"), "Value", "42");
    const ALSDocument model = ALSDocument::load(Resources::require("TracksTemplate", "als"));
    EXPECT_EQ(switchGuideLaneHosts(song.root(), true, model.root()), 2);
    EXPECT_TRUE(test::trackCalled(song.root(), "+LOOPGUIDE"));
}

TEST_F(GuideHostSwitch, AddsAPluginJumpLaneWhenAsked)
{
    {
        ALSDocument song = reopened();
        song.liveSet().child("Tracks").remove_child(test::trackCalled(song.root(), "+JUMPGUIDE"));
        song.write(set);
    }
    // The added lane has its own entry in the report and isn't part of the lane count, which is 2
    // because only the guide and loop lanes were there to convert.
    EXPECT_EQ(convertToAbleSetCues(set, {.toPlugin = true, .addJumpLane = true}, environment),
              "2 lane(s) set to the AbleSet Cues plugin; 3 section callout(s) switched off; JUMPGUIDE plugin lane added; now AbleSet Cues");
    const ALSDocument song = reopened();
    EXPECT_TRUE(test::trackCalled(song.root(), "+JUMPGUIDE +OSC [/cues/say] [single] [playing]"));
    EXPECT_TRUE(test::pointeeIdFaults(song.root()).empty());
}

// The lane name must be followed by a space or the end of the text: "+loopguide x" matches
// whatever its case, while "+GUIDES" runs on with a letter and "Guide" lacks the plus sign.
TEST(GuideLaneName, TheLaneATrackNameBelongsTo)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"+GUIDE", "+GUIDE"},
        {"+loopguide x", "+LOOPGUIDE"},
        {"+JUMPGUIDE +OSC [/cues/say] [single] [playing]", "+JUMPGUIDE"},
        {"+GUIDES", std::nullopt},
        {"+GUIDEX", std::nullopt},
        {"Guide", std::nullopt},
    };
    for (const auto& [name, lane] : cases) EXPECT_EQ(guideLaneName(name), lane) << name;
}

}  // namespace selvy::cards
