// Writing edits into a finished song in place, and the readers of the section views, on a
// song built from the MultiTracks download fixture.

#include "cards/SongUpdates.h"

#include "songbuild/DownloadBuild.h"
#include "cards/SongFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksImporter.h"
#include "library/SongBackup.h"
#include "liveset/LiveVersionRules.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "packs/PackFixtures.h"
#include "racks/ReadSet.h"
#include "racks/SongEnd.h"
#include "packs/HostEnvironment.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"
#include "support/TimingPrinters.h"

#include <gtest/gtest.h>

namespace selvy::cards {

namespace X = XMLElement;
namespace fs = std::filesystem;

using selvy::music::operator""_beat;

namespace {

using test::FileStamp;
using test::stampOf;

// Reads the level as the text stored in the set, with index 0 for the first send. A track with too
// few sends gives "", so a comparison fails instead of reading past the end.
std::string sendLevel(pugi::xml_node track, size_t index)
{
    const auto holders = X::childrenNamed(X::elementAtPath(track, "DeviceChain/Mixer/Sends"), "TrackSendHolder");
    return index < holders.size() ? X::valueAtPath(holders[index], "Send/Manual").value_or("") : "";
}

// Every test starts from a song freshly built in SetUp. Tests prepare it by loading a document,
// changing it and writing it back to `set`; the functions under test take the path, and the
// results are read from disk again. Changes to a reopened document that are not written never
// reach those functions.
struct SongUpdates : ::testing::Test {
    test::TemporaryLibrary library;
    test::TempDir dir;
    InMemoryDefaults defaults;
    Environment environment = environmentFor(library.library(), &defaults);
    fs::path set;

    void SetUp() override { set = build({}); }

    /// Builds the song from the download fixture with the lyric lanes given.
    fs::path build(const std::vector<songbuild::TextTrack>& lyricLanes)
    {
        // At the 72 BPM set below, 20 seconds make 20 * 72 / 60 = 24 beats, the song length that
        // someEdits hands over.
        fixtures::DownloadSpec spec;
        spec.seconds = 20;
        const fixtures::Download download = fixtures::writeDownload(dir.path(), spec);
        songbuild::DownloadBuild job;
        job.downloadSet = download.set;
        job.settings.templateSet = MultiTracksImporter::tracksTemplateURL();
        job.settings.libraryFolder = dir / "Library";
        job.settings.meta = {.title = "Fixture Song", .artist = "Test Band", .key = "Ab", .bpm = 72, .timeSig = "4/4"};
        // This single cue at beat 4 is what later tests look for on +GUIDE: it stays when the
        // edits carry no cues and goes when they do.
        job.guideCues = {{"VERSE", 4, std::nullopt}};
        job.settings.lyricLanes = lyricLanes;
        songbuild::BuildServices services;
        services.userLibrary = library.library();
        services.defaults = &defaults;
        return songbuild::buildFromMultiTracks(job, services);
    }

    ALSDocument reopened() const { return ALSDocument::load(set); }

    /// Edits that change sections, colours, names, mutes and returns.
    SongEdits someEdits() const
    {
        SongEdits edits;
        edits.sections = {{0_beat, "INTRO"}, {4_beat, "PRE-CHORUS"}, {8_beat, "CHORUS"}};
        // Keyed by the section's beat: the note at 8 belongs to the CHORUS starting there, and its
        // clip reads back as "CHORUS {2x}".
        edits.sectionNotes = {{8, "2x"}};
        edits.sectionColors = {{4, 30}, {8, 41}};
        edits.songLength = 24;
        edits.meters = {{0, 201}};
        edits.trackRenames = {{"Keys", "Piano"}};
        edits.stemMutes = {{"Pad", true}};
        edits.stemColors = {{"Bass", 33}};
        edits.returnBuses = {{"MAIN MIX +G:TRACKS", songbuild::AudioOutput::externalStereo(3)}};
        edits.guideCues = {{"CHORUS", 7, std::nullopt}};
        return edits;
    }
};


/// Section edits written into a built song, and the locators a build of the same sections
/// writes.
struct LocatorCase {
    const char* label;
    // The complete list the song should have after the edit, not a difference from the built one.
    std::vector<liveset::TimedName> sections;
    // Notes by the beat of their section, so a key has to equal a start in `sections`.
    std::map<double, std::string> notes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LocatorCase. Failures then show the label instead of raw bytes.
void PrintTo(const LocatorCase& c, std::ostream* os) { *os << c.label; }

// SongUpdates already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
struct SectionLocatorsAfterApply : SongUpdates, ::testing::WithParamInterface<LocatorCase> {
    /// The locators a build of the download with these sections writes.
    std::vector<liveset::TimedName> builtLocators(const LocatorCase& edit)
    {
        fixtures::DownloadSpec spec;
        spec.seconds = 20;
        // The second build gets its own download folder and its own library folder, so it cannot
        // overwrite the song that is being compared with it.
        const fixtures::Download download = fixtures::writeDownload(dir.path() / "Again", spec);
        songbuild::DownloadBuild job;
        job.downloadSet = download.set;
        job.settings.templateSet = MultiTracksImporter::tracksTemplateURL();
        job.settings.libraryFolder = dir / "Built Again";
        job.settings.meta = {.title = "Fixture Song", .artist = "Test Band", .key = "Ab", .bpm = 72, .timeSig = "4/4"};
        job.guideCues = {{"VERSE", 4, std::nullopt}};
        // Only the sections and their notes differ from the job in `build`. Keep the other
        // settings of the two alike, or the locators may differ for reasons unrelated to the edit.
        job.sections = edit.sections;
        job.settings.sectionNotes = edit.notes;
        songbuild::BuildServices services;
        services.userLibrary = library.library();
        services.defaults = &defaults;
        return racks::readSet(songbuild::buildFromMultiTracks(job, services), liveset::locatorList);
    }
};

}  // namespace

TEST_P(SectionLocatorsAfterApply, AreTheOnesABuildOfTheSameSectionsWrites)
{
    const LocatorCase& edit = GetParam();
    // The song ends where its SECTIONS clips end, as the app hands the length over.
    double end = 0;
    for (const liveset::TimedName& locator : racks::readSet(set, liveset::locatorList))
        if (locator.name == "SONG END") end = locator.beat.beats();
    // Without a SONG END locator the length would stay 0 and the edit below would describe an
    // empty song.
    ASSERT_GT(end, 0);
    SongEdits edits;
    edits.sections = edit.sections;
    edits.sectionNotes = edit.notes;
    edits.songLength = end;
    // Handing back the set's own time signatures keeps them out of the comparison.
    edits.meters = racks::readSet(set, liveset::timeSignatureEvents);
    refreshControlStemsAndLanes(set, edits);

    EXPECT_EQ(racks::readSet(set, liveset::locatorList), builtLocators(edit));
    const ALSDocument song = reopened();
    std::vector<std::string> locatorIds;
    for (pugi::xml_node locator : X::childrenNamed(X::elementAtPath(song.liveSet(), "Locators/Locators"), "Locator"))
        locatorIds.push_back(X::attributeValue(locator, "Id").value_or(""));
    for (size_t i = 0; i < locatorIds.size(); ++i) EXPECT_EQ(locatorIds[i], std::to_string(i)) << "locator Ids count from 0 in time order";
    test::expectLivecheckPasses(set);

    // The stamp holds the modification time as well as the bytes, so writing identical content a
    // second time would also show up as a change.
    const FileStamp applied = stampOf(set);
    refreshControlStemsAndLanes(set, edits);
    EXPECT_EQ(stampOf(set), applied) << "the same sections again change nothing";
}

TEST_F(SongUpdates, AnOlderSetsStopLocatorBecomesTheSongEndAndAPlainLocatorIsASection)
{
    // Declared outside the block because the list has to outlive the document it is read from. It
    // is taken after the renames, so it holds STOP and Solo.
    std::vector<liveset::TimedName> before;
    {
        ALSDocument song = reopened();
        for (pugi::xml_node locator : X::descendantsNamed(song.liveSet().child("Locators"), "Locator")) {
            if (X::valueAtPath(locator, "Name") == "SONG END") X::setAttributeValue(locator.child("Name"), "Value", "STOP");
            if (X::valueAtPath(locator, "Time") == "4") X::setAttributeValue(locator.child("Name"), "Value", "Solo");
        }
        song.write(set);
        before = liveset::locatorList(song.root());
    }
    SongEdits edits = someEdits();
    // The renamed STOP is the last locator, so its beat is the song's length.
    edits.songLength = before.back().beat.beats();
    // Beat 4 is no longer a section, which leaves the Solo locator there without one. INTRO at
    // beat 0 gets no locator of its own, so three remain: the title, CHORUS at 8 and the end.
    edits.sections = {{0_beat, "INTRO"}, {8_beat, "CHORUS"}};
    refreshControlStemsAndLanes(set, edits);
    const std::vector<liveset::TimedName> after = racks::readSet(set, liveset::locatorList);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before.front()) << "the title stays";
    EXPECT_EQ(after[1], (liveset::TimedName{8_beat, "> CHORUS {2x}"})) << "a locator without a section goes, whatever its name";
    EXPECT_EQ(after[2], (liveset::TimedName{before.back().beat, "SONG END"}));
}

TEST_F(SongUpdates, ALocatorPlacedInLiveOutlivesAnApplyThatOnlyRecoloursASection)
{
    std::vector<liveset::TimedName> sections;
    double end = 0;
    {
        ALSDocument song = reopened();
        sections = liveset::clipsOnTrack(song.root(), "SECTIONS +CC");
        for (const liveset::TimedName& locator : liveset::locatorList(song.root()))
            if (locator.name == "SONG END") end = locator.beat.beats();
        ASSERT_GE(sections.size(), 2u);
        ASSERT_GT(end, 0);
        int64_t id = 90;
        // Halfway between the second section and the end; with a section at 4 and an end at 24
        // that would be beat 14.
        racks::appendLocator("SOLO", id, X::elementAtPath(song.liveSet(), "Locators/Locators"), (sections[1].beat.beats() + end) / 2);
        song.write(set);
    }
    const std::vector<liveset::TimedName> placed = racks::readSet(set, liveset::locatorList);
    SongEdits edits;
    // These are the set's own sections, so the colour is the only thing that changes. In the test
    // above the sections themselves change, and there a locator without a section is dropped; here
    // SOLO has to survive.
    edits.sections = sections;
    edits.sectionColors = {{sections[1].beat.beats(), 44}};
    edits.songLength = end;
    edits.meters = racks::readSet(set, liveset::timeSignatureEvents);
    refreshControlStemsAndLanes(set, edits);

    EXPECT_EQ(readSectionClipColors(set).at(sections[1].beat), 44);
    EXPECT_EQ(racks::readSet(set, liveset::locatorList), placed) << "every locator stays, SOLO too";
}

// No case spells out its locators, since the expected list comes from a second build. The labels
// become part of the test names, so they must be unique and hold only letters and digits. TAG at
// beat 400 lies far beyond a song of 20 seconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionLocatorsAfterApply,
    ::testing::Values(LocatorCase{"OneAddedNearTheEnd", {{0_beat, "INTRO"}, {4_beat, "VERSE"}, {8_beat, "CHORUS"}, {26_beat, "OUTRO"}}, {}},
                      LocatorCase{"OneRemoved", {{0_beat, "INTRO"}, {8_beat, "CHORUS"}}, {}},
                      LocatorCase{"OneRenamedWithANote", {{0_beat, "INTRO"}, {4_beat, "PRE-CHORUS"}, {8_beat, "CHORUS"}}, {{8, "2x"}}},
                      LocatorCase{"OneMovedAndOnePastTheEnd", {{0_beat, "INTRO"}, {5_beat, "VERSE"}, {8_beat, "CHORUS"}, {400_beat, "TAG"}}, {}},
                      LocatorCase{"NoneLeft", {}, {}}),
    test::LabelName{});

TEST_F(SongUpdates, EditsPatchedInPlaceReadBackAsSet)
{
    // A default ApplyResult means no lane was skipped.
    EXPECT_EQ(refreshControlStemsAndLanes(set, someEdits()), ApplyResult{});
    EXPECT_TRUE(fs::is_regular_file(SongBackup::url(set)));

    const ALSDocument song = reopened();
    const pugi::xml_node root = song.root();
    EXPECT_EQ(liveset::clipsOnTrack(root, "SECTIONS +CC"), (std::vector<liveset::TimedName>{{0_beat, "INTRO"}, {4_beat, "PRE-CHORUS"}, {8_beat, "CHORUS {2x}"}}));
    const std::map<music::BeatPosition, int64_t> colors = readSectionClipColors(set);
    EXPECT_EQ(colors.at(music::BeatPosition::fromBeats(4)), 30);
    EXPECT_EQ(colors.at(music::BeatPosition::fromBeats(8)), 41);

    std::vector<std::string> locatorNames;
    for (const liveset::TimedName& locator : liveset::locatorList(root)) locatorNames.push_back(locator.name);
    EXPECT_NE(std::find(locatorNames.begin(), locatorNames.end(), "> PRE-CHORUS"), locatorNames.end());
    EXPECT_NE(std::find(locatorNames.begin(), locatorNames.end(), "> CHORUS {2x}"), locatorNames.end());

    EXPECT_TRUE(test::trackCalled(root, "Piano"));
    EXPECT_FALSE(test::trackCalled(root, "Keys"));
    // The value is the track's on switch, so it is the reverse of the edit: muting Pad with true
    // is stored as "false".
    EXPECT_EQ(X::valueAtPath(test::trackCalled(root, "Pad"), "DeviceChain/Mixer/Speaker/Manual"), "false");
    EXPECT_EQ(X::valueAtPath(test::trackCalled(root, "Bass"), "Color"), "33");
    // One return: the song's group feeds it and its stems play into the group.
    const pugi::xml_node returnTrack = root.child("LiveSet").child("Tracks").child("ReturnTrack");
    EXPECT_EQ(X::valueAtPath(returnTrack, "Name/EffectiveName"), "MAIN MIX +G:TRACKS");
    // The edit names the output by its first channel, the set by its stereo pair counted from 0:
    // channel 3 opens the second pair, (3 - 1) / 2 = 1, hence S1.
    EXPECT_EQ(X::valueAtPath(returnTrack, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/S1");
    EXPECT_EQ(X::valueAtPath(test::trackCalled(root, "Bass"), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/GroupTrack");
    // The song's group sends to the return at full level. The stems need no send of their own
    // because they already play into the group.
    EXPECT_EQ(sendLevel(test::trackCalled(root, "Fixture Song - TB"), 0), "1");

    std::vector<liveset::TimedName> guide = liveset::clipsOnTrack(root, "+GUIDE");
    // The cues given replace the lane's content: VERSE at 4 from the build is gone and only CHORUS
    // at 7 is left.
    EXPECT_EQ(guide, (std::vector<liveset::TimedName>{{7_beat, "CHORUS"}})) << "the written lane loses its old cues";

    EXPECT_TRUE(test::pointeeIdFaults(root).empty());
    for (const auto& violation : LiveVersionRules::validate(set, LiveVersion::live12)) ADD_FAILURE() << violation.rule << ": " << violation.detail;
    test::expectLivecheckPasses(set);
}

TEST_F(SongUpdates, LyricLanesReplaceTheTemplateLyricTracks)
{
    // A build leaves the template's lyric tracks only as the song's own lanes.
    set = build({{"Lyrics +LYRICS [top+2] [small]", "{Verse}\nold line", true, {}, {}}});
    SongEdits edits = someEdits();
    // The {Chorus} heading ties the text to the section of that name, so the first line lands on
    // beat 8. The chord mark [G] is left out of the clip's name, which turns "Hello [G]world" into
    // "Hello world".
    edits.lyricLanes = {{"Vocals +LYRICS", "{Chorus}\nHello [G]world\nSecond line", true, {}, {}}, {"  ", "ignored", false, {}, {}}};
    refreshControlStemsAndLanes(set, edits);
    const ALSDocument song = reopened();
    EXPECT_FALSE(test::trackCalled(song.root(), "Lyrics +LYRICS [top+2] [small]"));
    EXPECT_FALSE(test::trackCalled(song.root(), "Numbers +LYRICS"));
    const std::vector<liveset::TimedName> lines = liveset::clipsOnTrack(song.root(), "Vocals +LYRICS");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (liveset::TimedName{8_beat, "Hello world"}));
    EXPECT_EQ(lines[1].name, "Second line");
    EXPECT_TRUE(test::pointeeIdFaults(song.root()).empty());
}

TEST_F(SongUpdates, EmptyGuideCuesLeaveTheGuideLaneAlone)
{
    SongEdits edits = someEdits();
    // An empty list means "leave the lane as it is", not "clear it". The VERSE cue from the build
    // therefore stays at beat 4 although the sections around it change.
    edits.guideCues.clear();
    refreshControlStemsAndLanes(set, edits);
    EXPECT_EQ(liveset::clipsOnTrack(reopened().root(), "+GUIDE"), (std::vector<liveset::TimedName>{{4_beat, "VERSE"}}));
}

TEST_F(SongUpdates, CustomLanesTheSetCannotHoldAreReportedAndTheRestIsSaved)
{
    {
        ALSDocument song = reopened();
        // With this track gone the set can hold neither custom lane. The update must not fail
        // because of that: it names both lanes, in the order given, and still saves the other
        // edits.
        song.liveSet().child("Tracks").remove_child(test::trackCalled(song.root(), "OSC Commands +OSC"));
        song.write(set);
    }
    SongEdits edits = someEdits();
    edits.customLanes = {{"Lights +OSC", {{2, "/lights/on", {}, std::nullopt}}}, {"Fog", {{3, "/fog", {}, std::nullopt}}}};
    const ApplyResult result = refreshControlStemsAndLanes(set, edits);
    EXPECT_TRUE(result.customLanesSkipped);
    EXPECT_EQ(result.skippedLaneNames, (std::vector<std::string>{"Lights +OSC", "Fog"}));
    EXPECT_TRUE(test::trackCalled(reopened().root(), "Piano")) << "the other edits are saved";
}

TEST_F(SongUpdates, AWriterErrorStopsTheUpdateBeforeAnythingIsWritten)
{
    {
        ALSDocument song = reopened();
        // The section edits have no lane to go to now, so the update throws a BuildError.
        song.liveSet().child("Tracks").remove_child(test::trackCalled(song.root(), "SECTIONS +CC"));
        song.write(set);
    }
    const FileStamp before = stampOf(set);
    EXPECT_THROW(refreshControlStemsAndLanes(set, someEdits()), liveset::BuildError);
    EXPECT_EQ(stampOf(set), before);
    // No backup exists either, so the edits are worked out in full before the backup is made, and
    // the set is replaced last.
    EXPECT_FALSE(fs::exists(SongBackup::url(set)));
}

TEST_F(SongUpdates, AFailedBackupStopsEveryRewriteWithTheSetUnchanged)
{
    // A folder in the backup's place makes every backup fail. The locators are then altered so
    // that each of the three functions has something to write; on a song already in order they
    // would return without needing a backup.
    fs::create_directories(SongBackup::url(set));
    {
        ALSDocument song = reopened();
        // A STOP at the end to rename, and locators that no longer match their sections.
        for (pugi::xml_node locator : X::descendantsNamed(song.liveSet().child("Locators"), "Locator"))
            if (X::valueAtPath(locator, "Name") == "SONG END") X::setAttributeValue(locator.child("Name"), "Value", "STOP");
            else if (X::valueAtPath(locator, "Name").value_or("").starts_with(">")) X::setAttributeValue(locator.child("Name"), "Value", "> X");
        song.write(set);
    }
    // Taken once, after the preparation, and compared after all three calls, so a write by any one
    // of them would show.
    const FileStamp before = stampOf(set);
    EXPECT_THROW(refreshControlStemsAndLanes(set, someEdits()), SongBackup::BackupError);
    EXPECT_THROW(renameLocatorsFromSections(set), SongBackup::BackupError);
    EXPECT_THROW(ensureSongEndInPlace(set, true), SongBackup::BackupError);
    EXPECT_EQ(stampOf(set), before);
}

TEST_F(SongUpdates, LocatorsAndSongEndPatchedInPlace)
{
    // With nothing to correct, both functions have to report that and leave even the file's
    // modification time alone.
    const FileStamp untouched = stampOf(set);
    EXPECT_EQ(renameLocatorsFromSections(set), 0) << "the locators already match";
    EXPECT_EQ(ensureSongEndInPlace(set, true), std::nullopt);
    EXPECT_EQ(stampOf(set), untouched);
    EXPECT_EQ(readSongEndStatus(set).kind, racks::SongEndStatus::Kind::ok);

    {
        ALSDocument song = reopened();
        for (pugi::xml_node locator : X::descendantsNamed(song.liveSet().child("Locators"), "Locator"))
            if (X::valueAtPath(locator, "Name") == "SONG END") X::setAttributeValue(locator.child("Name"), "Value", "STOP");
            else if (X::valueAtPath(locator, "Name").value_or("").starts_with(">")) X::setAttributeValue(locator.child("Name"), "Value", "> X");
        song.write(set);
    }
    // Stamped after the locators were renamed, so the check below sees only what the call without
    // save does.
    const FileStamp edited = stampOf(set);
    const auto note = ensureSongEndInPlace(set, false);
    ASSERT_TRUE(note);
    EXPECT_EQ(stampOf(set), edited) << "without save nothing is written";
    // Saving returns the same note as the trial run, so a caller can show the note first and save
    // afterwards.
    EXPECT_EQ(ensureSongEndInPlace(set, true), note);
    EXPECT_EQ(readSongEndStatus(set).kind, racks::SongEndStatus::Kind::ok);

    EXPECT_GT(renameLocatorsFromSections(set), 0);
    // The names come back from the SECTIONS clips, which were left alone; "> X" was put on the
    // section locators only to give the call work.
    for (const liveset::TimedName& locator : racks::readSet(set, liveset::locatorList)) EXPECT_NE(locator.name, "> X");
    EXPECT_TRUE(fs::is_regular_file(SongBackup::url(set)));
}

TEST_F(SongUpdates, SectionsClipsRebuiltFromTheLocators)
{
    const FileStamp untouched = stampOf(set);
    EXPECT_EQ(rebuildSectionsClipsInPlace(set), 0) << "every song already has its clips";
    EXPECT_EQ(stampOf(set), untouched);

    // Read while the clips are still there; the last check uses it to show that the song had clips
    // before they were removed.
    const std::vector<liveset::TimedName> before = liveset::clipsOnTrack(reopened().root(), "SECTIONS +CC");
    {
        ALSDocument song = reopened();
        pugi::xml_node clips = X::arrangerEvents(test::trackCalled(song.root(), "SECTIONS +CC"));
        while (clips.first_child()) clips.remove_child(clips.first_child());
        song.write(set);
    }
    EXPECT_GT(rebuildSectionsClipsInPlace(set), 0);
    EXPECT_FALSE(liveset::clipsOnTrack(reopened().root(), "SECTIONS +CC").empty());
    EXPECT_FALSE(before.empty());
}

TEST_F(SongUpdates, SectionColourReaders)
{
    // This reader goes by section name, as a palette, while readSectionClipColors goes by the beat
    // of each clip.
    const std::map<std::string, int64_t> palette = readSectionColors(MultiTracksImporter::tracksTemplateURL());
    EXPECT_TRUE(palette.count("VERSE"));
    // A set that does not exist gives an empty map from both readers rather than an exception.
    EXPECT_TRUE(readSectionColors(dir / "missing.als").empty());
    EXPECT_TRUE(readSectionClipColors(dir / "missing.als").empty());
    // One colour per clip. The sizes can only agree while no two clips start on the same beat, as
    // the beat is the key.
    EXPECT_EQ(readSectionClipColors(set).size(), liveset::clipsOnTrack(reopened().root(), "SECTIONS +CC").size());
}

TEST_F(SongUpdates, TheClickStemFollowsItsKeep)
{
    // Reads the saved file on each call. Only audio tracks count, with upper and lower case
    // treated alike; the song's CLICK rack track has the word in its name too and must not be
    // taken for the stem.
    const auto clickTracks = [&] {
        size_t count = 0;
        const ALSDocument song = reopened();  // the nodes below live as long as their document
        for (pugi::xml_node track : X::childElements(song.liveSet().child("Tracks")))
            if (X::isNamed(track, "AudioTrack") && Text::lower(X::valueAtPath(track, "Name/EffectiveName").value_or("")).find("click") != std::string::npos)
                ++count;
        return count;
    };
    ASSERT_EQ(clickTracks(), 0u) << "the build left the download's click stem out";
    SongEdits edits = someEdits();
    edits.clickKeep = songbuild::StemKeep::playing;
    refreshControlStemsAndLanes(set, edits);
    EXPECT_EQ(clickTracks(), 1u);
    // An empty keep is a third state beside playing and leaveOut: it makes no decision, so the
    // stem brought in by the previous update stays.
    edits.clickKeep.reset();
    refreshControlStemsAndLanes(set, edits);
    EXPECT_EQ(clickTracks(), 1u) << "no keep: the click stem stays as it is";
    edits.clickKeep = songbuild::StemKeep::leaveOut;
    refreshControlStemsAndLanes(set, edits);
    EXPECT_EQ(clickTracks(), 0u);
}

TEST_F(SongUpdates, NoRackToRefreshLeavesTheFileUntouched)
{
    {
        ALSDocument song = reopened();
        pugi::xml_node tracks = song.liveSet().child("Tracks");
        // These are the three tracks whose racks the rebuild refreshes, as the next test's count
        // of 3 shows. Without them it has to return 0 and make neither a rewrite nor a backup.
        for (const char* name : {"CLICK", "+GUIDE", "+LOOPGUIDE"}) tracks.remove_child(test::trackCalled(song.root(), name));
        song.write(set);
    }
    const FileStamp before = stampOf(set);
    EXPECT_EQ(rebuildGuideRack(set, "", {}, {}, {}, {}, environment), 0);
    EXPECT_EQ(stampOf(set), before);
    EXPECT_FALSE(fs::exists(SongBackup::url(set)));
}

TEST_F(SongUpdates, GuideAndClickRacksRebuiltFromTheTemplate)
{
    EXPECT_EQ(rebuildGuideRack(set, "", {}, {}, {{"ACCENT", 2}}, {{"EIGHTH", true}}, environment), 3) << "+GUIDE, +LOOPGUIDE and CLICK";
    const ALSDocument song = reopened();
    // Racks taken from the template bring Ids of their own, which must not clash with those in the
    // song and must stay below the set's NextPointeeId.
    EXPECT_TRUE(test::pointeeIdFaults(song.root()).empty());
    EXPECT_TRUE(fs::is_regular_file(SongBackup::url(set)));
    for (const auto& violation : LiveVersionRules::validate(set, LiveVersion::live12)) ADD_FAILURE() << violation.rule << ": " << violation.detail;
}

}  // namespace selvy::cards
