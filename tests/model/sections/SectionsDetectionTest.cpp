// Guide-cue detection and library cue scores: what the engine asks for, the requests from the
// tab and from the song's set, placements turned into cues, the guard on opening, the sorted
// stem pick, score sources, pairing and re-spelling for a new family.
#include "sections/SectionsDetection.h"
#include "sections/SectionsScores.h"

#include "fixtures/AudioFixtures.h"
#include "packs/GuidePackIndex.h"
#include "support/ParamNames.h"
#include "support/BeatLiterals.h"
#include "model/ModelTestSupport.h"

#include "foundation/Text.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova::sections {

using selvy::music::operator""_beat;
namespace {

namespace fs = std::filesystem;

// Shared starting song: a stem-folder song at 120 BPM in 4/4, so one beat lasts half a second and
// a second is two beats. Tests that need a download must switch isManual off themselves.
ConvertJob detectionJob()
{
    ConvertJob job;
    job.isManual = true;
    job.meta.bpm = 120;
    job.meta.timeSig = "4:4";
    return job;
}

// ---- Engines --------------------------------------------------------------------------------

struct EngineCase {
    std::string label;
    std::string engine;
    GuideEngineChoice choice;
};

// GoogleTest finds this overload through the parameter's namespace and prints the label when a
// case fails; without it the struct would be printed as raw bytes.
void PrintTo(const EngineCase& value, std::ostream* out) { *out << value.label; }

class DetectionEngine : public ::testing::TestWithParam<EngineCase> {};

// Compares the speech flag and the score threshold together, so a row fails if either one is off.
// The 2.0 threshold goes with accepting no recording; the other rows keep the default and differ
// in the speech flag, which "apple" and "whisper" turn on.
TEST_P(DetectionEngine, AsksForSpeechAndAScore) { EXPECT_EQ(guideEngineChoice(GetParam().engine), GetParam().choice); }

const EngineCase kEngineCases[] = {
    {"sections accepts no recording", "sections", {false, 2.0f}},
    {"audio", "audio", {false, selvy::cuenames::defaultAudioThreshold}},
    {"off reads as audio", "off", {false, selvy::cuenames::defaultAudioThreshold}},
    {"apple transcribes", "apple", {true, selvy::cuenames::defaultAudioThreshold}},
    {"whisper transcribes", "whisper", {true, selvy::cuenames::defaultAudioThreshold}},
    {"nothing stored listens for recordings only", "", {false, selvy::cuenames::defaultAudioThreshold}},
    {"unknown text listens for recordings only", "future", {false, selvy::cuenames::defaultAudioThreshold}},
};

// GoogleTest allows only letters, digits and underscores in a parameterised test's name, so labels
// containing spaces need a name generator instead of being used as they stand.
INSTANTIATE_TEST_SUITE_P(Cases, DetectionEngine, ::testing::ValuesIn(kEngineCases), selvy::test::LabelName{});

// ---- Requests -------------------------------------------------------------------------------

struct MeterTextCase {
    std::string label;
    std::string timeSig;
    int64_t code;
};

void PrintTo(const MeterTextCase& value, std::ostream* out) { *out << value.label; }

class DetectionMeterCode : public ::testing::TestWithParam<MeterTextCase> {};

TEST_P(DetectionMeterCode, IsLivesCode) { EXPECT_EQ(meterCodeOfText(GetParam().timeSig), GetParam().code); }

// The valid rows fit numerator minus one, plus 99 for each doubling of the denominator: 6/8 gives
// 5 + 3 × 99 = 302 and 3/4 gives 2 + 2 × 99 = 200. Text that yields no usable meter takes the 4/4
// code, 3 + 198 = 201.
const MeterTextCase kMeterTextCases[] = {
    {"six eight", "6/8", 302},
    {"colon form", "3:4", 200},
    {"unparsable is four four", "waltz", 201},
    {"empty is four four", "", 201},
    {"a zero denominator is four four", "4/0", 201},
};

INSTANTIATE_TEST_SUITE_P(Cases, DetectionMeterCode, ::testing::ValuesIn(kMeterTextCases), selvy::test::LabelName{});

TEST(Detection, TheSetRequestFallsBackToTheSongsMeterAndTempo)
{
    ConvertJob job = detectionJob();
    // A tempo of zero can't place beats, so the request is expected to carry 120 BPM from beat 0.
    // With empty timing passed in, the meter comes from the song's own text, and with no guide
    // voice on the song the family argument is used.
    job.meta.bpm = 0;
    job.meta.timeSig = "6/8";
    const GuideDetectionRequest request = songDetectionRequest(job, "/g.wav", {}, "audio", "Anna");
    EXPECT_EQ(request.meters, (std::vector<selvy::cuenames::MeterChange>{{0, 302}}));
    EXPECT_EQ(request.tempoPoints, (std::vector<selvy::TempoMap::Point>{{0, 120}}));
    EXPECT_EQ(request.family, "Anna");

    // Once the set supplies timing, its locators, meters and tempo replace the song's own values:
    // 90 BPM wins over the fallback, and the meter list passes through with its change at beat 32.
    // The song's guide voice also beats the family argument.
    SetTiming timing;
    timing.locators = {{16_beat, "VERSE"}};
    timing.meters = {{0, 201}, {32, 200}};
    timing.tempo = {{0, 90}};
    job.guideVoice = "Ben";
    const GuideDetectionRequest fromSet = songDetectionRequest(job, "/g.wav", timing, "sections", "Anna");
    EXPECT_EQ(fromSet.sections, timing.locators);
    EXPECT_EQ(fromSet.meters, timing.meters);
    EXPECT_EQ(fromSet.tempoPoints, timing.tempo);
    EXPECT_EQ(fromSet.family, "Ben");
    EXPECT_EQ(fromSet.engine, (GuideEngineChoice{false, 2.0f}));
}

TEST(Detection, TheEditorRequestUsesTheTabsTimingInTheSongsFamily)
{
    ConvertJob job = detectionJob();
    job.guideVoice = "Ben";
    job.sectionNames = {"INTRO", "VERSE", "CHORUS", "BRIDGE", "OUTRO"};
    job.sectionBeats = {0, 8, 24, 40, 56};
    // The tab's tempo differs from the 120 BPM in the song's metadata, so a request built from the
    // metadata instead would fail the check for 100.
    job.tempoPoints = {TempoPoint{.beat = storedBeat(0), .bpm = 100}};
    TimelineSource source;
    source.fileDuration = music::Seconds(120);
    const GuideDetectionRequest request = editorDetectionRequest(job, SectionsTimeline(job, source), "/g.wav", "apple", "Anna");
    ASSERT_EQ(request.sections.size(), 5u);
    EXPECT_EQ(request.sections[2], (selvy::liveset::TimedName{24_beat, "CHORUS"}));
    EXPECT_EQ(request.family, "Ben") << "the song's own family, not the app's";
    ASSERT_FALSE(request.tempoPoints.empty());
    EXPECT_DOUBLE_EQ(request.tempoPoints[0].bpm, 100);
    EXPECT_TRUE(request.engine.useSpeech);
    // Clearing the song's own voice shows the order of choice: the song's family first, then the
    // one passed in.
    job.guideVoice.clear();
    EXPECT_EQ(editorDetectionRequest(job, SectionsTimeline(job, source), "/g.wav", "apple", "Anna").family, "Anna");
}

// ---- Placements -----------------------------------------------------------------------------

TEST(Detection, PlacementsMoveBackByTheAudioStartOfAStemFolderSong)
{
    ConvertJob job = detectionJob();
    job.audioStartSec = 2.0;
    const std::vector<selvy::racks::PlacedGuideCue> placed = {{4.0, 4.5, 8, "CHORUS", "audio", 0.9f}, {5, 5.5, 10, "", "none", 0}};
    // The recording starts 2 s before the song's beat 0, which is 4 beats at 120 BPM. Beat 8
    // becomes 4 and beat 10 becomes 6, while start times still count from the head of the
    // recording. The second placement has no label and the source "none", yet it still becomes a
    // cue.
    const std::vector<GuideCue> cues = cuesFromPlacements(placed, placementShift(job), {{0, 120}});
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_DOUBLE_EQ(cues[0].beat.beats(), 4);
    EXPECT_DOUBLE_EQ(cues[0].start.value(), 4.0) << "seconds of the recording stay";
    EXPECT_DOUBLE_EQ(cues[1].beat.beats(), 6);
    EXPECT_EQ(cues[0].label, "CHORUS");
    EXPECT_EQ(cues[0].source, "audio");
    EXPECT_FLOAT_EQ(cues[0].score, 0.9f);
    EXPECT_TRUE(cues[0].enabled);
    EXPECT_NE(cues[0].id, cues[1].id);

    // A missing audio start and one of zero both mean no shift, so callers have a single "nothing
    // to move" result to handle.
    for (const std::optional<double> start : {std::optional<double>(), std::optional<double>(0.0)}) {
        job.audioStartSec = start;
        EXPECT_EQ(placementShift(job), std::nullopt);
    }
    // The offset is put back first, so the missing shift below can come only from the song no
    // longer being manual.
    job.audioStartSec = 2.0;
    job.isManual = false;
    EXPECT_EQ(placementShift(job), std::nullopt) << "a download's beats are stored as found";
}

// Two separate signs count as an earlier search: the loaded flag and stored cues. The flag matters
// for a search that found nothing, since an empty cue list alone would look like a song never
// searched. Passing true as the second argument detects again despite the flag.
TEST(Detection, OpeningDetectsOnlyASongNeverSearched)
{
    ConvertJob job = detectionJob();
    EXPECT_TRUE(detectsOnOpening(job, false));
    job.guideCuesLoaded = true;
    EXPECT_FALSE(detectsOnOpening(job, false));
    EXPECT_TRUE(detectsOnOpening(job, true));
    // The flag is cleared so that the stored cue by itself has to block detection.
    job.guideCuesLoaded = false;
    job.guideCues = {GuideCue{}};
    EXPECT_FALSE(detectsOnOpening(job, false));
}

// Loading a song is stricter than opening it: a stem-folder song is left alone here even if never
// searched, while detectsOnOpening accepts the same song.
TEST(Detection, TheFirstLoadDetectsOnlyADownloadNeverSearched)
{
    ConvertJob download = detectionJob();
    download.isManual = false;
    EXPECT_TRUE(detectsOnLoad(download));
    download.guideCuesLoaded = true;
    EXPECT_FALSE(detectsOnLoad(download));
    ConvertJob manual = detectionJob();
    manual.isManual = true;
    EXPECT_FALSE(detectsOnLoad(manual)) << "a stem-folder song's guide comes with Import guide";
}

// Two conditions must hold together: the song has a stems folder, and it did not come from the
// library. Each refusal below breaks just one of them.
TEST(Detection, AFamilyChangeDetectsAgainOnlyASongWithAStemFolderNotFromTheLibrary)
{
    ConvertJob download;
    download.alsURL = "/Songs/Song/Song.als";
    EXPECT_TRUE(familyChangeRedetects(download)) << "its stems are in MultiTracks beside the set";
    ConvertJob library = download;
    library.loadedFromLibrary = true;
    EXPECT_FALSE(familyChangeRedetects(library)) << "a library song keeps the cues it was built with";
    ConvertJob folderless;
    folderless.isManual = true;
    EXPECT_FALSE(familyChangeRedetects(folderless)) << "nothing to listen to";
    folderless.stemsDirOverride = "/Stems";
    EXPECT_TRUE(familyChangeRedetects(folderless));
}

TEST(Detection, WhetherASongNamesAStemsFolderAgreesWithItsPathWithoutAskingTheFileSystem)
{
    ConvertJob download;
    download.alsURL = "/Songs/Song/Song.als";
    ConvertJob library = download;
    library.loadedFromLibrary = true;
    ConvertJob unsaved = library;
    unsaved.alsURL.clear();
    ConvertJob manual;
    manual.isManual = true;
    ConvertJob manualWithFolder = manual;
    manualWithFolder.sourceFolder = "/Stems";
    // This override is set but holds an empty path, which is different from having no override.
    // The quick check and the full path must treat that state alike.
    ConvertJob emptyOverride = download;
    emptyOverride.stemsDirOverride = std::filesystem::path();
    ConvertJob overridden = manual;
    overridden.stemsDirOverride = "/Other";
    // The quick check must give the same answer as building the path and testing it for emptiness,
    // for each kind of song listed. A new rule in one of them has to reach the other too.
    for (const ConvertJob& job : {download, library, unsaved, manual, manualWithFolder, emptyOverride, overridden})
        EXPECT_EQ(namesStemsFolder(job), !job.stemsFolderPath().empty()) << job.stemsFolderPath();
    // Agreement alone would also pass if both answers were wrong in the same way, so one known
    // "no" and one known "yes" are pinned.
    EXPECT_FALSE(namesStemsFolder(manual));
    EXPECT_TRUE(namesStemsFolder(library));
}

TEST(Detection, AStemThatCouldNotBeReadIsNoResult)
{
    ConvertJob job = detectionJob();
    GuideCue mine;
    mine.source = "user";
    job.guideCues = {mine};
    EXPECT_TRUE(detectionDropsUserCues(job));
    // With false as the last argument the call refuses the result: the cues stay and the loaded
    // flag stays off, so a later opening may still search. With true, the same empty list is a
    // real answer that wipes the cues and sets the flag.
    EXPECT_FALSE(storeDetectedCues(job, {}, false));
    EXPECT_EQ(job.guideCues.size(), 1u);
    EXPECT_FALSE(job.guideCuesLoaded);
    EXPECT_TRUE(storeDetectedCues(job, {}, true));
    EXPECT_TRUE(job.guideCues.empty());
    EXPECT_TRUE(job.guideCuesLoaded);
    EXPECT_FALSE(detectionDropsUserCues(job));
    // Switching a detected cue off is a user's edit as well, so replacing the cues would lose it
    // even though its source is "audio".
    GuideCue off;
    off.source = "audio";
    off.enabled = false;
    job.guideCues = {off};
    EXPECT_TRUE(detectionDropsUserCues(job));
    // A cue added at the playhead has no source: detection never made it, so it is the user's.
    GuideCue added;
    job.guideCues = {added};
    EXPECT_TRUE(detectionDropsUserCues(job));
    // Enabled cues that carry a source written by detection can be replaced without losing the
    // user's work; "none" belongs here because detection also stores places where it recognised
    // nothing.
    for (const char* heard : {"audio", "speech", "none"}) {
        GuideCue detected;
        detected.source = heard;
        job.guideCues = {detected};
        EXPECT_FALSE(detectionDropsUserCues(job)) << heard;
    }
}

TEST(Detection, TheFirstGuideStemInNameOrder)
{
    kestrova::testing::ScratchFolder dir("detection");
    // "Guide B" is written before "Guide A", so a pick by creation order would fail. The single
    // byte in each file is not audio, which shows that the choice rests on names and never on
    // decoding. The hidden file and the text file must be passed over.
    for (const char* name : {"Guide B.wav", "Guide A.wav", ".guide hidden.wav", "Bass.wav", "guide notes.txt"})
        kestrova::testing::writeFileBytes(dir.path() / name, "x");
    EXPECT_EQ(firstGuideStem(dir.path()), dir.path() / "Guide A.wav");
    EXPECT_EQ(firstGuideStem(dir.path() / "missing"), std::nullopt);
}

// ---- Library scores -------------------------------------------------------------------------

TEST(LibraryScores, StoredConfirmationsScoreByKey)
{
    ConvertJob job = detectionJob();
    job.loadedFromLibrary = true;
    GuideCue chorus;
    chorus.label = "Chorus";
    chorus.beat = storedBeat(16.2);
    GuideCue other;
    other.label = "BRIDGE";
    other.beat = storedBeat(40);
    GuideCue off;
    off.label = "Chorus";
    off.beat = storedBeat(16);
    off.enabled = false;
    job.guideCues = {chorus, other, off};
    // A key joins the rounded beat and the upper-case label, so "Chorus" at 16.2 finds
    // "16.0|CHORUS". BRIDGE has no stored score and gets 0 rather than being left out, while the
    // disabled cue gets no entry although its key matches.
    job.cueConfirmations = {{"16.0|CHORUS", 0.97f}};
    LibraryScoreCache cache;
    EXPECT_EQ(libraryScoreSource(job, cache), ScoreSource::confirmations);
    const CueScores scores = scoresByKey(job, job.cueConfirmations);
    EXPECT_EQ(scores, (CueScores{{chorus.id, 0.97f}, {other.id, 0.0f}}));
}

TEST(LibraryScores, ASharedKeyKeepsTheHigherScoreWhileEachCueKeepsItsOwn)
{
    ConvertJob job = detectionJob();
    GuideCue early;
    early.label = "VERSE";
    early.beat = storedBeat(31.9);
    GuideCue late;
    late.label = "VERSE";
    late.beat = storedBeat(32.1);
    job.guideCues = {early, late};
    // Beats 31.9 and 32.1 both round to 32.0, so the two cues share one key. The keyed map keeps
    // the higher score, 0.95, and the map by id keeps 0.4 and 0.95 apart.
    const LibraryScoreRequest request = libraryScoreRequest(job, "/g.wav", {{0, 120}}, "Anna", "/User Library");
    const std::optional<LibraryScores> paired = pairLibraryScores(request, {0.4f, 0.95f});
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->byKey, (KeyedScores{{"32.0|VERSE", 0.95f}}));
    EXPECT_EQ(paired->byId, (CueScores{{early.id, 0.4f}, {late.id, 0.95f}}));
    // Scores are matched to cues by position, so one score for two cues can't be assigned and the
    // whole result is refused.
    EXPECT_EQ(pairLibraryScores(request, {0.4f}), std::nullopt) << "a count that differs is no result";
}

TEST(LibraryScores, TheCacheServesASongOpenedAgain)
{
    ConvertJob job = detectionJob();
    job.alsURL = "/songs/A/A.als";
    LibraryScoreCache cache;
    // The song has no stored confirmations, so the choice falls to the cache, which is keyed by
    // the set's path. Storing and then forgetting that path moves the answer from run to cache and
    // back.
    EXPECT_EQ(libraryScoreSource(job, cache), ScoreSource::run);
    cache.store(job.alsURL, {{"16.0|CHORUS", 0.9f}});
    EXPECT_EQ(libraryScoreSource(job, cache), ScoreSource::cache);
    cache.forget(job.alsURL);
    EXPECT_EQ(libraryScoreSource(job, cache), ScoreSource::run);
}

TEST(LibraryScores, NeededOnlyOnceForALibrarySongWithEnabledCues)
{
    ConvertJob job = detectionJob();
    job.loadedFromLibrary = true;
    job.guideCues = {GuideCue{}};
    // This is the one combination that asks for scores; each of the next three lines flips a
    // single argument, and any one flip is enough to refuse. The last check disables the only cue,
    // leaving nothing to score.
    EXPECT_TRUE(needsLibraryScores(job, false, false, true));
    EXPECT_FALSE(needsLibraryScores(job, true, false, true));
    EXPECT_FALSE(needsLibraryScores(job, false, true, true));
    EXPECT_FALSE(needsLibraryScores(job, false, false, false));
    job.guideCues[0].enabled = false;
    EXPECT_FALSE(needsLibraryScores(job, false, false, true));
}

TEST(LibraryScores, AnUnreadableStemScoresNothing)
{
    ConvertJob job = detectionJob();
    GuideCue cue;
    cue.label = "CHORUS";
    cue.beat = storedBeat(16);
    job.guideCues = {cue};
    const std::optional<LibraryScores> scores = scoreLibraryCues(libraryScoreRequest(job, "/missing/guide.wav", {{0, 120}}, "", "/missing/User Library"), nullptr);
    // An unreadable stem still yields a result, with 0 for the cue. That keeps it apart from the
    // empty result that pairLibraryScores gives when the counts differ.
    ASSERT_TRUE(scores);
    EXPECT_EQ(scores->byId, (CueScores{{cue.id, 0.0f}}));
}

// A pack of two families: "Anna" records in English, "Stock/Spanish Female" in Spanish.
class Respelling : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A family is named by the folders above MAIN, so one name contains a slash. The PUENTE
        // file repeats the family name in its own name, to show that the whole file name becomes
        // the label.
        for (const char* file : {"Anna/MAIN/CHORUS.wav", "Anna/MAIN/BRIDGE.wav", "Stock/Spanish Female/MAIN/CORO.wav",
                                 "Stock/Spanish Female/MAIN/Spanish Female - PUENTE.wav"})
            selvy::fixtures::writeAudio(m_dir.path() / file, selvy::fixtures::tone(0.1, 440, 8000));
        // The index is built from what is on disk, so it has to come after the files are written.
        m_pack = selvy::GuidePackIndex::build(m_dir.path());
    }
    // Declared before the index so that it is destroyed after it: the folder exists for as long as
    // the index does.
    kestrova::testing::ScratchFolder m_dir{"respelling"};
    std::optional<selvy::GuidePackIndex> m_pack;
};

TEST_F(Respelling, SameFamiliesChangeNothing)
{
    ASSERT_TRUE(m_pack);
    ConvertJob job = detectionJob();
    // Mixed case is deliberate: a pass that respelled the name anyway would be likely to return it
    // in capitals.
    job.sectionNames = {"Chorus"};
    EXPECT_FALSE(relabelCuesForFamily(job, "Anna", "Anna", *m_pack));
    EXPECT_EQ(job.sectionNames[0], "Chorus");
}

TEST_F(Respelling, LabelsFollowTheNewFamilysRecordings)
{
    ASSERT_TRUE(m_pack);
    ConvertJob job = detectionJob();
    GuideCue cue;
    cue.label = "CHORUS";
    cue.beat = storedBeat(16);
    cue.enabled = false;
    job.guideCues = {cue};
    job.sectionNames = {"BRIDGE", "SOLO"};
    job.loopGuideCues = {ManualCue{selvy::Uuid::random(), storedBeat(12), "CHORUS"}};
    EXPECT_TRUE(relabelCuesForFamily(job, "Anna", "Stock/Spanish Female", *m_pack));
    EXPECT_EQ(job.guideCues[0].label, "CORO");
    EXPECT_EQ(job.loopGuideCues[0].label, "CORO");
    // BRIDGE takes the full name of the Spanish recording in capitals, prefix included. SOLO has
    // no recording in this pack and stays as it is.
    EXPECT_EQ(job.sectionNames, (std::vector<std::string>{"SPANISH FEMALE - PUENTE", "SOLO"}));
    // Respelling touches the text alone; position, identity and the off switch must survive, or
    // the user's edits would be lost with a change of voice.
    EXPECT_DOUBLE_EQ(job.guideCues[0].beat.beats(), 16);
    EXPECT_EQ(job.guideCues[0].id, cue.id);
    EXPECT_FALSE(job.guideCues[0].enabled);
    // And back: the Spanish spellings stand for the cues the English family records.
    EXPECT_TRUE(relabelCuesForFamily(job, "Stock/Spanish Female", "Anna", *m_pack));
    EXPECT_EQ(job.guideCues[0].label, "CHORUS");
    EXPECT_EQ(job.sectionNames[0], "BRIDGE");
}

TEST_F(Respelling, AnEmptyFamilyLeavesThatStepOut)
{
    ASSERT_TRUE(m_pack);
    // Respelling has two steps: from the old family's spelling to the cue name, then to the new
    // family's spelling. Without an old family "Coro" is not translated, and Anna has no such
    // recording, so even its letter case stays. Without a new family the result stops at the cue
    // name CHORUS.
    EXPECT_EQ(respellLabel("Coro", "", "Anna", *m_pack), "Coro") << "no previous family: the label is taken as a cue name";
    EXPECT_EQ(respellLabel("Coro", "Stock/Spanish Female", "", *m_pack), "CHORUS");
}

}  // namespace
}  // namespace kestrova::sections
