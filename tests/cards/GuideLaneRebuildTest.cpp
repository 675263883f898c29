// Converting a finished song's guide lanes to AbleSet Cues plug-in lanes and back by putting
// the template's lanes in their place, on songs built from the built-in track template.

#include "cards/GuideLaneRebuild.h"
#include "cards/LibraryCards.h"
#include "support/BeatLiterals.h"

#include "songcard/SongCardFile.h"
#include "library/SongCardLocation.h"
#include "cards/SongFixtures.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksImporter.h"
#include "library/SongBackup.h"
#include "liveset/SetClips.h"
#include "liveset/LiveVersionRules.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/PackFixtures.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "songbuild/BuildFixtures.h"
#include "songbuild/DownloadBuild.h"
#include "songbuild/TemplateLanes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::cards {

namespace X = XMLElement;
namespace fs = std::filesystem;

using selvy::music::operator""_beat;

namespace {

// The full track name matters because it carries the plug-in lane's OSC settings; the rack lane is
// plain "+GUIDE".
const std::string kPluginGuide = "+GUIDE +OSC [/cues/say] [single] [playing]";

// The two conversions most tests start from. Neither names a guide family, so a test that wants
// recordings from a pack has to set the pack and family itself.
struct GuideLaneRebuild : test::DrumRackSongTest {
    AbleSetCuesLanes toPlugin() const
    {
        return {.templateSet = MultiTracksImporter::tracksTemplateURL(), .calloutsOff = true, .loopLane = true, .jumpLane = true};
    }
    // No jump lane is asked for here, yet the round trip expects +JUMPGUIDE to survive: jump cues
    // already in the song are enough to keep it.
    DrumRackLanes toRacks() const { return {.templateSet = MultiTracksImporter::tracksTemplateURL(), .loopLane = true}; }
};

/// A song built from the download fixture with a guide family that speaks its cues.
struct FreshSongCueRecordings : ::testing::Test {
    // The order of these members matters. They are initialised from top to bottom, and the
    // environment is built from the library and the defaults while the pack path is built from the
    // temporary folder.
    test::TemporaryLibrary library;
    test::TempDir dir;
    InMemoryDefaults defaults;
    Environment environment = environmentFor(library.library(), &defaults);
    fs::path pack = dir / "Pack";
    const std::string family = "Stock/English";

    void SetUp() override { GuidePack::setUserLibraryFromDefaults(defaults, library.library()); }

    /// How many recordings the library's inspection finds missing for the song, its card
    /// brought up to date first as the inspection does.
    std::optional<int64_t> missingRecordings(const fs::path& set, const GuidePackIndex& index) const
    {
        LibraryCardRead read;
        read.refreshCards = true;
        // A fixed time keeps the result independent of the clock.
        read.stamp = "2026-01-01T00:00:00Z";
        read.guideVoice = family;
        // The index is lent by address, so it has to outlive the read; the caller's reference
        // guarantees that for the length of this call.
        read.pack = &index;
        return readLibraryCardFacts(set, read, environment).missingCueFiles;
    }
};

}  // namespace

// Follows one song through build, conversion to the plug-in and conversion back, and asks for the
// number of missing recordings after each step, so a failure tells which step lost one.
TEST_F(FreshSongCueRecordings, ASongJustBuiltConvertedToCuesAndBackMissesNoRecording)
{
    // The family covers the cues this test lays, so a missing recording can only mean that the
    // song's own files or pads were not filled.
    for (const char* cue : {"Intro", "Verse", "Chorus", "Bridge", "Tag"})
        fixtures::writeAudio(pack / family / (std::string(cue) + ".wav"), fixtures::tone(0.2, 300));
    const std::optional<GuidePackIndex> index = GuidePackIndex::build(pack);
    ASSERT_TRUE(index);
    fixtures::DownloadSpec spec;
    spec.seconds = 12;
    songbuild::DownloadBuild job = test::fixtureDownloadJob(fixtures::writeDownload(dir.path(), spec).set, dir / "Library");
    job.settings.guidePack = pack;
    job.settings.guideVoice = family;
    job.guideCues = {{"VERSE", 4, std::nullopt}};
    // Cues that only the loop lane speaks: their recordings are looked for all the same.
    job.loopGuideCues = {{"BRIDGE", 9, std::nullopt}, {"TAG", 12, std::nullopt}};
    songbuild::BuildServices services;
    services.userLibrary = library.library();
    services.defaults = &defaults;
    const fs::path set = songbuild::buildFromMultiTracks(job, services);
    const fs::path custom = set.parent_path() / "AbleSet/Cues/Custom";
    EXPECT_TRUE(fs::is_regular_file(custom / "BRIDGE.wav"));
    // The comparison is with an optional holding 0, so an empty answer fails as well: the
    // recordings must have been counted, not skipped.
    EXPECT_EQ(missingRecordings(set, *index), std::optional<int64_t>{0}) << "a song just built";

    AbleSetCuesLanes toCues{.templateSet = MultiTracksImporter::tracksTemplateURL(), .guidePack = pack, .family = family, .loopLane = true};
    rebuildGuideLanes(set, toCues, environment);
    // TAG is only cued on the loop lane. Its copy shows that the conversion gathers cue names from
    // that lane as well as from +GUIDE.
    EXPECT_TRUE(fs::is_regular_file(custom / "TAG.wav"));
    EXPECT_EQ(missingRecordings(set, *index), std::optional<int64_t>{0}) << "converted to AbleSet Cues";

    rebuildLoopAndJumpGuides(set, {.templateSet = MultiTracksImporter::tracksTemplateURL(), .guidePack = pack, .family = family, .loopLane = true},
                             environment);
    EXPECT_EQ(missingRecordings(set, *index), std::optional<int64_t>{0}) << "converted back to Drum Racks";
}

// The round trip made by putting template lanes in place of the song's own. The cues have to be
// carried across to the new lanes, so the clip list from before is compared after each direction.
TEST_F(GuideLaneRebuild, DrumRacksToAbleSetCuesAndBackKeepEveryCue)
{
    const std::vector<test::LaneClip> before = test::guideLaneClips(reopened().root());
    ASSERT_EQ(before.size(), 8u);

    EXPECT_EQ(rebuildGuideLanes(set, toPlugin(), environment), CueRecordingReport{}) << "no family: nothing to report";
    {
        const ALSDocument plugin = reopened();
        EXPECT_EQ(test::guideLaneNames(plugin.root()),
                  (std::vector<std::string>{kPluginGuide, "+LOOPGUIDE +OSC [/cues/say] [single] [playing]",
                                            "+JUMPGUIDE +OSC [/cues/say] [single] [playing]"}));
        std::vector<test::LaneClip> expected = before;
        // Start from the old list and change only the flag: beats, names and lanes must come
        // through as they were, and clips other than the three section callouts must be active.
        for (test::LaneClip& clip : expected)
            clip.disabled = clip.lane == "+GUIDE" && (clip.name == "VERSE" || clip.name == "CHORUS" || clip.name == "OUTRO");
        EXPECT_EQ(test::guideLaneClips(plugin.root()), expected) << "section callouts off, the count, the own cue and jump cues kept";
        EXPECT_TRUE(test::pointeeIdFaults(plugin.root()).empty());
    }
    EXPECT_TRUE(fs::is_regular_file(set.parent_path() / "AbleSet/Cues/Custom/SHOUT.wav"));
    {
        const std::optional<songcard::SongCard> card = songcard::readSongCard(set, environment);
        ASSERT_TRUE(card) << "the card is rebuilt from the new set";
        EXPECT_EQ(card->guideKind(), liveset::GuideLaneKind::ableSetCues);
        EXPECT_TRUE(card->loopGuide);
        EXPECT_TRUE(card->jumpGuide);
        EXPECT_FALSE(card->updated.empty());
    }

    // From here the song holds plug-in lanes, so its own recording has to be brought back onto a
    // pad of the new rack.
    rebuildLoopAndJumpGuides(set, toRacks(), environment);
    {
        const std::optional<songcard::SongCard> card = songcard::readSongCard(set, environment);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->guideKind(), liveset::GuideLaneKind::drumRack);
        EXPECT_TRUE(card->jumpGuide) << "the song keeps its jump cues";
    }
    const ALSDocument racks = reopened();
    const pugi::xml_node root = racks.root();
    EXPECT_EQ(test::guideLaneNames(root), (std::vector<std::string>{"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}));
    EXPECT_EQ(test::guideLaneClips(root), before) << "every cue back at its beat, callouts active";

    const pugi::xml_node guide = test::trackCalled(root, "+GUIDE");
    EXPECT_EQ(fs::path(test::sampleOfClip(guide, test::clipNamed(guide, "SHOUT"))).filename(), "SHOUT.wav")
        << "the own recording plays from a pad of its own";
    EXPECT_TRUE(test::pointeeIdFaults(root).empty());
    EXPECT_TRUE(LiveVersionRules::validate(set, LiveVersion::live12).empty());
    test::expectLivecheckPasses(set);
}

// A batch hands every song the template's lanes read once: each conversion then reads the
// song's set once, writes it once and makes the card from the set it holds.
TEST_F(GuideLaneRebuild, WithTheTemplateReadOnceAConversionReadsAndWritesTheSetOnce)
{
    // The conversions receive a bare pointer to these lanes, so this owner has to stay alive until
    // both have run.
    const std::shared_ptr<const songbuild::TemplateLanes> lanes = songbuild::TemplateLanes::load(MultiTracksImporter::tracksTemplateURL());
    AbleSetCuesLanes plugin = toPlugin();
    plugin.sources.templateLanes = lanes.get();
    DrumRackLanes racks = toRacks();
    racks.sources.templateLanes = lanes.get();
    const std::vector<test::LaneClip> before = test::guideLaneClips(reopened().root());

    // The counters keep running, so each conversion is measured as a difference from a fresh
    // reading. Loading the clip list has to come before this line or it would be counted as well.
    SetFileCounts start = setFileCounts();
    rebuildGuideLanes(set, plugin, environment);
    // One load is the song itself. A second would mean that the template, or the set just written,
    // had been read from disk again.
    EXPECT_EQ(setFileCounts().loads - start.loads, 1u);
    EXPECT_EQ(setFileCounts().writes - start.writes, 1u);
    std::optional<songcard::SongCard> card = songcard::readSongCardWithDate(set, songcard::SongCard::currentVersion, environment);
    ASSERT_TRUE(card) << "a card as new as the set";
    EXPECT_EQ(card->guideKind(), liveset::GuideLaneKind::ableSetCues);

    // Taken anew after the card check, so that only the second rebuild is measured.
    start = setFileCounts();
    rebuildLoopAndJumpGuides(set, racks, environment);
    // Once: the backup the first rebuild made is held to the set as the rewrite read it.
    EXPECT_EQ(setFileCounts().loads - start.loads, 1u);
    EXPECT_EQ(setFileCounts().writes - start.writes, 1u);
    card = songcard::readSongCardWithDate(set, songcard::SongCard::currentVersion, environment);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->guideKind(), liveset::GuideLaneKind::drumRack);
    EXPECT_EQ(test::guideLaneClips(reopened().root()), before) << "the same lanes as a conversion that reads the template itself";
}

TEST_F(GuideLaneRebuild, ADrumRackSongRebuiltInPlaceKeepsItsOwnRecordingOnAPad)
{
    // No recording beside the set: the own cue's recording is only on the rack being replaced.
    const std::vector<test::LaneClip> before = test::guideLaneClips(reopened().root());
    rebuildLoopAndJumpGuides(set, toRacks(), environment);
    const ALSDocument song = reopened();
    EXPECT_EQ(test::guideLaneClips(song.root()), before) << "the own cue stays switched on";
    const pugi::xml_node guide = test::trackCalled(song.root(), "+GUIDE");
    // The full path is compared: with no copy beside the set, the new pad must point at the very
    // file the replaced rack played.
    EXPECT_EQ(fs::path(test::sampleOfClip(guide, test::clipNamed(guide, "SHOUT"))), recording);
    for (const char* lane : {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}) {
        SCOPED_TRACE(lane);
        test::expectClipsPlayTheirCuesPads(test::trackCalled(song.root(), lane));
    }
}

// Two halves: with callouts left on no clip may be disabled, and with callouts switched off a
// count-in must still stay on.
TEST_F(GuideLaneRebuild, CalloutsStayActiveWhenAskedAndCountInsAlways)
{
    {
        ALSDocument song = reopened();
        test::layCueClips(song.root(), {{"+GUIDE", "INTRO", 4, "COUNT-IN"}});
        song.write(set);
    }
    AbleSetCuesLanes conversion = toPlugin();
    conversion.calloutsOff = false;
    rebuildGuideLanes(set, conversion, environment);
    for (const test::LaneClip& clip : test::guideLaneClips(reopened().root())) EXPECT_FALSE(clip.disabled) << clip;

    // The first half left plug-in lanes in the set. Writing the song afresh gives the second half
    // Drum Racks to start from.
    test::writeDrumRackSong(set, recording);
    {
        ALSDocument song = reopened();
        // COUNT-IN is made a section here, so its clip has a section's name just as VERSE does.
        // Without an exception for count-ins both would be switched off.
        test::writeSections(song.root(), {{0, "COUNT-IN"}, {16, "VERSE"}});
        test::layCueClips(song.root(), {{"+GUIDE", "INTRO", 4, "COUNT-IN"}});
        song.write(set);
    }
    rebuildGuideLanes(set, toPlugin(), environment);
    const ALSDocument song = reopened();
    const pugi::xml_node guide = test::trackCalled(song.root(), kPluginGuide);
    EXPECT_EQ(X::valueAtPath(test::clipNamed(guide, "COUNT-IN"), "Disabled"), "false");
    // The counterpart to the line above: VERSE being off proves that callouts really were switched
    // off in this run.
    EXPECT_EQ(X::valueAtPath(test::clipNamed(guide, "VERSE"), "Disabled"), "true");
}

TEST_F(GuideLaneRebuild, ALoopLaneWithoutLoopCuesCallsTheSectionsOut)
{
    {
        ALSDocument song = reopened();
        // The lane itself stays and only its clips go, so the rebuild has no loop cues to carry
        // over and must make them from the sections.
        X::arrangerEvents(test::trackCalled(song.root(), "+LOOPGUIDE")).remove_children();
        test::writeSections(song.root(), {{0, "INTRO"}, {16, "VERSE"}, {48, "CHORUS"}});
        song.write(set);
    }
    rebuildGuideLanes(set, toPlugin(), environment);
    const std::vector<liveset::TimedName> loop = liveset::clipsOnTrack(reopened().root(), "+LOOPGUIDE");
    // The one cue lies 48 - 4 = 44, four beats before CHORUS, and names VERSE, the section that
    // ends there. The change at beat 16 gives no cue at 12 for INTRO.
    EXPECT_EQ(loop, (std::vector<liveset::TimedName>{{44_beat, "VERSE"}})) << "the section at beat 0 is no callout; the first names nothing";
}

// The report deals with cues that are neither sections nor counts: which of them have no
// recording, and which recording serves each of the others.
TEST_F(GuideLaneRebuild, AFamilyReportsTheRecordingsItHas)
{
    const fs::path pack = dir / "Pack";
    for (const char* cue : {"Verse", "Chorus", "One", "Drums In"}) fixtures::writeAudio(pack / "Stock/English" / (std::string(cue) + ".wav"), fixtures::tone(0.2, 300));
    {
        ALSDocument song = reopened();
        // One added cue lacks a recording in the family and the other has one, so both sides of
        // the report are filled.
        test::layCueClips(song.root(), {{"+GUIDE", "BRIDGE", 30}, {"+GUIDE", "DRUMS IN", 64}});
        song.write(set);
    }
    AbleSetCuesLanes conversion = toPlugin();
    conversion.guidePack = pack;
    conversion.family = "Stock/English";
    const CueRecordingReport report = rebuildGuideLanes(set, conversion, environment);
    // OUTRO has no recording in this family either, but as a section callout it is left out. SHOUT
    // is listed although the song has its own recording, because the family doesn't hold it.
    EXPECT_EQ(report.missingCues, (std::vector<std::string>{"BRIDGE", "SHOUT"})) << "sections and counts are not reported";
    EXPECT_EQ(report.recordings, (std::vector<std::string>{"Drums In"}));
    // The key is the cue as the song spells it and the value is the recording's name without its
    // extension, so the two may differ in case.
    EXPECT_EQ(report.recordingByCue, (std::map<std::string, std::string>{{"DRUMS IN", "Drums In"}}));
    // VERSE is absent from the report, yet its recording is still copied for the plug-in to play.
    EXPECT_TRUE(fs::is_regular_file(set.parent_path() / "AbleSet/Cues/Custom/VERSE.wav"));
}

TEST_F(GuideLaneRebuild, ASongWithoutSectionsOrCuesGetsEmptyLanes)
{
    {
        ALSDocument song = reopened();
        // The sections have to go too, since a loop lane without cues would otherwise be filled
        // with callouts made from them.
        for (const char* lane : {"SECTIONS +CC", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"})
            X::arrangerEvents(test::trackCalled(song.root(), lane)).remove_children();
        song.write(set);
    }
    AbleSetCuesLanes conversion = toPlugin();
    conversion.jumpLane = false;
    rebuildGuideLanes(set, conversion, environment);
    const ALSDocument song = reopened();
    EXPECT_TRUE(test::guideLaneClips(song.root()).empty());
    // The song had a jump lane, now without clips. With none asked for and no jump cues to keep,
    // it is dropped instead of being converted.
    EXPECT_EQ(test::guideLaneNames(song.root()), (std::vector<std::string>{kPluginGuide, "+LOOPGUIDE +OSC [/cues/say] [single] [playing]"}));
}

// Three failures at different points: the backup, a lane the template lacks, and a file that is no
// song. The first two are checked against the same stamp, so neither may touch the set.
TEST_F(GuideLaneRebuild, FailuresLeaveTheSetAsItWas)
{
    const test::FileStamp before = test::stampOf(set);

    fs::create_directories(SongBackup::url(set));
    EXPECT_THROW(rebuildGuideLanes(set, toPlugin(), environment), SongBackup::BackupError);
    EXPECT_THROW(rebuildLoopAndJumpGuides(set, toRacks(), environment), SongBackup::BackupError);
    EXPECT_EQ(test::stampOf(set), before);
    // The folder has to go before the next case, or that one would stop at the backup as well and
    // never reach the missing lane. Its absence also lets the later check show that no backup was
    // made.
    fs::remove(SongBackup::url(set));

    // A template without the plug-in loop lane: writing the loop cues fails before the save.
    ALSDocument reduced = ALSDocument::load(MultiTracksImporter::tracksTemplateURL());
    reduced.liveSet().child("Tracks").remove_child(test::trackCalled(reduced.root(), "+LOOPGUIDE +OSC [/cues/say] [single] [playing]"));
    // The reduced template is saved in the temporary folder, leaving the built-in one as it is for
    // other tests.
    reduced.write(dir / "Reduced.als");
    AbleSetCuesLanes conversion = toPlugin();
    conversion.templateSet = dir / "Reduced.als";
    // Caught by hand because the error's kind and payload are checked as well as its type.
    // Reaching the line after the call means nothing was thrown, which has to be recorded as a
    // failure.
    try {
        rebuildGuideLanes(set, conversion, environment);
        ADD_FAILURE() << "no error";
    } catch (const liveset::BuildError& error) {
        EXPECT_EQ(error.kind(), liveset::BuildError::Kind::trackNotFound);
        EXPECT_EQ(error.payload(), "+LOOPGUIDE");
    }
    EXPECT_EQ(test::stampOf(set), before);
    // The failure comes before the backup step, so a conversion that can't succeed leaves no stray
    // backup beside the song.
    EXPECT_FALSE(fs::exists(SongBackup::url(set)));

    test::writeBytes(dir / "NoLiveSet.als", "");
    // A well-formed document with the right root but no LiveSet element, so it loads and the error
    // must come from the rebuild, with the missing element's name as payload.
    ALSDocument::parse("<Ableton/>", "empty").write(dir / "NoLiveSet.als");
    try {
        rebuildGuideLanes(dir / "NoLiveSet.als", toPlugin(), environment);
        ADD_FAILURE() << "no error";
    } catch (const liveset::BuildError& error) {
        EXPECT_EQ(error.payload(), "LiveSet");
    }
}

}  // namespace selvy::cards
