// How a job and a run's settings become the song build's inputs.
#include "cards/SongCardRebuild.h"
#include "job/BuildInputs.h"
#include "lyrics/LyricsTiming.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// ---- Outputs ------------------------------------------------------------------------------

struct OutputCase {
    // gtest appends this to the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    std::string name;
    Output output;
    // The route comes first and the two label texts follow, so each row pins a path together with
    // the words shown for it.
    BuilderOutput expected;
};

// gtest finds this through the argument's type, so it has to stay in the same namespace as
// OutputCase. Without it a failed case would be printed as raw bytes instead of by name.
void PrintTo(const OutputCase& value, std::ostream* out) { *out << value.name; }

class OutputConversion : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputConversion, RoutesAndLabelsTheSamePair) { EXPECT_EQ(builderOutput(GetParam().output), GetParam().expected); }

// Routes count from zero and labels from one, so mono 3 is M2. For stereo the index is (start - 1)
// / 2 in whole numbers: start 5 gives 2, and start 4 gives 3 / 2 = 1, so S1. The label then
// follows from the index, here 2 * 1 + 1 and 2 * 1 + 2, which is "3/4". Start 0 still has to land
// in S0.
const OutputCase kOutputCases[] = {
    {"MonoThree", Output::ext(3), {"AudioOut/External/M2", "Ext. Out", "3"}},
    {"StereoFromOne", Output::extStereo(1), {"AudioOut/External/S0", "Ext. Out", "1/2"}},
    {"StereoFromFive", Output::extStereo(5), {"AudioOut/External/S2", "Ext. Out", "5/6"}},
    // The stored start 4 is routed to the pair 3/4; the label names that pair, not "4/5".
    {"EvenStereoStartNamesThePairItLandsIn", Output::extStereo(4), {"AudioOut/External/S1", "Ext. Out", "3/4"}},
    {"StereoFromZeroIsTheFirstPair", Output::extStereo(0), {"AudioOut/External/S0", "Ext. Out", "1/2"}},
    {"Master", Output::master(), BuilderOutput::main()},
    {"Group", Output::group(), BuilderOutput::groupTrack()},
    {"SendsOnly", Output::sendsOnly(), {"AudioOut/None", "Sends Only", ""}},
    // The writer names the track from the set it routes into.
    {"IntoATrack", Output::track(738), {"AudioOut/Track.738/TrackIn", "", "Track In"}},
};

// The lambda turns the row's name into the last part of the test's name, as in
// Cases/OutputConversion.RoutesAndLabelsTheSamePair/Master, so a filter can pick one row.
INSTANTIATE_TEST_SUITE_P(Cases, OutputConversion, ::testing::ValuesIn(kOutputCases),
                         [](const ::testing::TestParamInfo<OutputCase>& testCase) { return testCase.param.name; });

TEST(ConvertInputs, AReturnOnAnEvenStereoStartIsLabelledByThePairItLandsIn)
{
    ConvertJob job;
    // Code 1004 has to behave like stereo start 4 in the table above. The settings test further
    // down pins the neighbouring code 1003 to externalStereo(3), and both starts fall into the
    // pair 3/4.
    job.returns = {ReturnBus{.name = "PADS", .outputCode = 1004}};
    // This must stop the test on failure, because the next line indexes the first element.
    ASSERT_EQ(job.returnBusSpecs().size(), 1u);
    EXPECT_EQ(job.returnBusSpecs()[0].second, (BuilderOutput{"AudioOut/External/S1", "Ext. Out", "3/4"}));
}

// ---- Meter text and count-in --------------------------------------------------------------

struct MeterCase {
    std::string name;
    std::string text;
    // Numerator and denominator after the repairs, so a row with unreadable or non-positive pieces
    // lists the values put in their place.
    std::pair<int64_t, int64_t> meter;
    bool countInOn;
    bool beforeSong;
    int64_t bars;
    // Counted in quarter-note beats: bars * numerator * 4 / denominator. Two bars of 6/8 are 2 * 6
    // * 4 / 8 = 6, not 12.
    double countInBeats;
};

void PrintTo(const MeterCase& value, std::ostream* out) { *out << value.name << " \"" << value.text << "\""; }

class MeterText : public ::testing::TestWithParam<MeterCase> {};

// The same text goes in twice, once straight to the parser and once through a job, so the two
// readers cannot drift apart. The count-in length is then derived from that job's meter.
TEST_P(MeterText, GivesTheMeterAndTheCountInBeforeTheSong)
{
    const MeterCase& c = GetParam();
    EXPECT_EQ(meterOfText(c.text), c.meter);
    ConvertJob job;
    job.meta.timeSig = c.text;
    // The lyric timing's click and bars read the same meter.
    EXPECT_EQ(jobTimeSignature(job), std::make_pair(static_cast<int>(c.meter.first), static_cast<int>(c.meter.second)));
    // Both switches have to be on for the count-in to take up beats ahead of the song. The last
    // two rows of the table turn off one each and expect 0, whatever the number of bars.
    job.countInOn = c.countInOn;
    job.countInBeforeSong = c.beforeSong;
    job.countInBars = c.bars;
    EXPECT_DOUBLE_EQ(countInBeatsBeforeSong(job), c.countInBeats);
}

// An unreadable piece becomes 4, while a number below one is raised to 1. So "x/8" is 4/8, "-3/4"
// is 1/4, and "0:0" is 1/1, whose single bar lasts 1 * 4 / 1 = 4 beats. The odd seven bars of
// "x/7/8" keep the result whole: 7 * 4 * 4 / 7 = 16. A fraction such as "3.5" counts as unreadable
// and is not rounded.
const MeterCase kMeterCases[] = {
    {"SixEightTwoBars", "6/8", {6, 8}, true, true, 2, 6},
    {"ColonFormReadsAlike", "6:8", {6, 8}, true, true, 2, 6},
    {"EmptyIsFourFour", "", {4, 4}, true, true, 1, 4},
    {"ZeroZeroIsOneOne", "0:0", {1, 1}, true, true, 1, 4},
    {"OneNumberIsOverFour", "3", {3, 4}, true, true, 1, 3},
    // Pieces keep their places: an unreadable numerator is 4, and the next piece stays the denominator.
    {"UnreadablePiecesKeepTheirPlace", "x/7/8", {4, 7}, true, true, 7, 16},
    {"UnreadableNumeratorIsFour", "x/8", {4, 8}, true, true, 1, 2},
    {"UnreadableDenominatorIsFour", "3/x", {3, 4}, true, true, 1, 3},
    {"LeadingBlankIsTrimmed", " 3/4", {3, 4}, true, true, 1, 3},
    {"BlanksAroundTheSlashAreTrimmed", "3 / 4", {3, 4}, true, true, 1, 3},
    {"TabsAroundTheColonAreTrimmed", "\t6\t:\t8 ", {6, 8}, true, true, 1, 3},
    {"TwelveEight", "12:8", {12, 8}, true, true, 1, 6},
    {"PiecesPastTheSecondAreIgnored", "2/4/8", {2, 4}, true, true, 1, 2},
    {"DoubledSeparatorIsOne", "4::4", {4, 4}, true, true, 1, 4},
    {"NegativeNumeratorIsOne", "-3/4", {1, 4}, true, true, 1, 1},
    {"PlusSignReads", "+5/4", {5, 4}, true, true, 1, 5},
    {"DecimalIsNoWholeNumber", "3.5/4", {4, 4}, true, true, 1, 4},
    {"CountInOffGivesNoBeats", "4/4", {4, 4}, false, true, 2, 0},
    {"CountInAfterTheStartGivesNoBeats", "4/4", {4, 4}, true, false, 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, MeterText, ::testing::ValuesIn(kMeterCases),
                         [](const ::testing::TestParamInfo<MeterCase>& testCase) { return testCase.param.name; });

// ---- Per-job values -----------------------------------------------------------------------

struct JobValuesCase {
    // Each member has a default, so a row spells out just what it changes. Designated initialisers
    // must follow the declaration order, which is why the inputs stand before the expected values
    // here and in the rows.
    std::string name{};
    std::optional<GuideMode> mode{};      ///< the job's own guide mode in the run
    // The run-wide switches below apply when the job has no mode of its own; a mode can override
    // them.
    bool settingsGuide = true;
    bool settingsAbleSetCues = false;
    bool settingsClick = true;
    bool cuesGenerateVoice = false;
    // Unset differs from false: unset leaves the choice to the build, while false drops the stem
    // altogether.
    std::optional<bool> keepClickStem{};
    std::optional<bool> clickStemMuted{};
    std::optional<bool> keepGuideStem{};
    std::optional<bool> guideStemMuted{};
    // Expected:
    bool guideOn = true;
    bool ableSetCues = false;
    // The pack is withheld when the cues are on and generate their own voice. Voice generation
    // alone is not enough: the rack row has it set with the cues off and still gets the pack.
    bool getsPack = true;
    // With the generated click and guide on, the stems that carry the same sounds are kept but
    // muted, so nothing is heard twice.
    StemKeep click = StemKeep::muted;
    StemKeep guide = StemKeep::muted;
};

void PrintTo(const JobValuesCase& value, std::ostream* out) { *out << value.name; }

class JobValues : public ::testing::TestWithParam<JobValuesCase> {};

TEST_P(JobValues, FollowTheGuideModeAndTheStemChoices)
{
    const JobValuesCase& c = GetParam();
    ConvertJob job;
    job.keepClickStem = c.keepClickStem;
    job.clickStemMuted = c.clickStemMuted;
    job.keepGuideStem = c.keepGuideStem;
    job.guideStemMuted = c.guideStemMuted;
    ConvertSnapshot snapshot;
    snapshot.controls.guide = c.settingsGuide;
    snapshot.controls.ableSetCues = c.settingsAbleSetCues;
    snapshot.controls.click = c.settingsClick;
    snapshot.cuesGenerateVoice = c.cuesGenerateVoice;
    // The run always offers a pack here, so a result without one can only come from the decision
    // under test.
    snapshot.guidePack = fs::path("/packs/Guide");
    // The map is filled only for rows with a mode, since a job without an entry is what makes the
    // run's settings apply.
    if (c.mode) snapshot.guideModes[job.id] = *c.mode;

    const JobBuildValues values = jobBuildValues(job, snapshot);
    EXPECT_EQ(values.guideOn, c.guideOn);
    EXPECT_EQ(values.ableSetCues, c.ableSetCues);
    // The decision is returned twice, as a plain value and inside the controls, and the two must
    // agree or parts of the build would follow different guide settings.
    EXPECT_EQ(values.controls.guide, c.guideOn);
    EXPECT_EQ(values.controls.ableSetCues, c.ableSetCues);
    EXPECT_EQ(values.guidePack.has_value(), c.getsPack);
    EXPECT_EQ(values.clickStemKeep, c.click);
    EXPECT_EQ(values.guideStemKeep, c.guide);
}

// Rack mode turns the guide on even though the settings have it off, and cues mode turns the cues
// on the same way. Audio mode switches off only the guide and leaves the cue setting alone. For
// the stems, a keep choice of false beats any mute choice, and an explicit mute choice of false
// beats the default muting: the last row has both generated tracks on and still expects both stems
// to play.
const JobValuesCase kJobValueCases[] = {
    {.name = "NoModeFollowsTheSettings"},
    {.name = "AudioModeHasNoGeneratedGuideSoItsStemPlays", .mode = GuideMode::audio, .guideOn = false, .guide = StemKeep::playing},
    {.name = "AudioModeKeepsTheAbleSetCuesSetting", .mode = GuideMode::audio, .settingsAbleSetCues = true, .guideOn = false,
     .ableSetCues = true, .guide = StemKeep::playing},
    {.name = "RackModeTurnsTheCuesOff", .mode = GuideMode::rack, .settingsGuide = false, .settingsAbleSetCues = true,
     .cuesGenerateVoice = true},
    {.name = "CuesModeWithGeneratedVoiceGetsNoPack", .mode = GuideMode::cues, .cuesGenerateVoice = true, .ableSetCues = true,
     .getsPack = false},
    {.name = "CuesModeWithoutGeneratedVoiceGetsThePack", .mode = GuideMode::cues, .ableSetCues = true},
    {.name = "ClickToggleOffLeavesTheClickStemPlaying", .settingsClick = false, .click = StemKeep::playing},
    {.name = "KeepFalseLeavesTheStemOutWhateverElse", .keepClickStem = false, .clickStemMuted = true, .keepGuideStem = false,
     .click = StemKeep::leaveOut, .guide = StemKeep::leaveOut},
    {.name = "KeepTrueUsesTheMutedChoice", .keepClickStem = true, .clickStemMuted = false, .guideStemMuted = false,
     .click = StemKeep::playing, .guide = StemKeep::playing},
};

INSTANTIATE_TEST_SUITE_P(Cases, JobValues, ::testing::ValuesIn(kJobValueCases),
                         [](const ::testing::TestParamInfo<JobValuesCase>& testCase) { return testCase.param.name; });

// The pads of the run decide which keys exist, and the job's entries only change their values.
// Keys come out in upper case.
TEST(ConvertInputs, ClickMutesDefaultToLeavingOutTheSixteenthPadsAndTakeTheJobsChoice)
{
    ConvertJob job;
    // SIXTEENTH overrides a default of true and ACCENT a default of false, so both directions are
    // covered. The third entry matches no pad of the run and must not reach the result.
    job.clickMutes = {{"ACCENT", true}, {"SIXTEENTH", false}, {"NOT A PAD", true}};
    ConvertSnapshot snapshot;
    // "Sixteenth" and "16ths" are both spellings that default to muted. The job says nothing about
    // the second, so it shows the default, as "Quarter" does for an ordinary pad.
    snapshot.clickPads = {"Accent", "Quarter", "Sixteenth", "16ths"};
    const JobBuildValues values = jobBuildValues(job, snapshot);
    EXPECT_EQ(values.clickMutes,
              (std::map<std::string, bool>{{"ACCENT", true}, {"QUARTER", false}, {"SIXTEENTH", false}, {"16THS", true}}));
}

// The same job and snapshot are converted twice. The first pass has no choices in the job and
// shows the run's values, the second adds an opposite choice for each.
TEST(ConvertInputs, VoiceSamplesGuideSwitchesAndOscComeFromTheJobElseTheRun)
{
    ConvertJob job;
    ConvertSnapshot snapshot;
    snapshot.defaultVoice = "Stock/English";
    // Sample maps are keyed by voice name, so changing the voice must also change the samples. The
    // two maps share no label, which makes a mix-up visible.
    snapshot.sampleMaps["Stock/English"] = {{"CHORUS", "/s/chorus.wav"}};
    snapshot.sampleMaps["Mine"] = {{"VERSE", "/m/verse.wav"}};
    snapshot.oscCommand = "/global/play";
    snapshot.controls.loopGuide = true;
    snapshot.controls.jumpGuide = false;

    JobBuildValues values = jobBuildValues(job, snapshot);
    EXPECT_EQ(values.voice, "Stock/English");
    EXPECT_EQ(values.samples.count("CHORUS"), 1u);
    EXPECT_EQ(values.oscCommand, "/global/play");
    EXPECT_TRUE(values.controls.loopGuide);
    EXPECT_FALSE(values.controls.jumpGuide);

    snapshot.voices[job.id] = "Mine";
    job.osc = "/global/stop";
    // Each switch is set against the run's value, true against false and the reverse, so a job's
    // explicit false has to win as well as its true.
    job.loopGuideOn = false;
    job.jumpGuideOn = true;
    values = jobBuildValues(job, snapshot);
    EXPECT_EQ(values.voice, "Mine");
    EXPECT_EQ(values.samples.count("VERSE"), 1u);
    EXPECT_EQ(values.oscCommand, "/global/stop");
    EXPECT_FALSE(values.controls.loopGuide);
    EXPECT_TRUE(values.controls.jumpGuide);
}

// ---- Builds -------------------------------------------------------------------------------

ConvertJob jobWithCues()
{
    ConvertJob job;
    job.sourceFolder = "/downloads/Song";
    job.alsURL = "/downloads/Song/MultiTrack.als";
    // One cue for each path: a padded label to match, a disabled cue, a label of blanks only, and
    // a label for which the tests below supply no recording.
    job.guideCues = {GuideCue{.beat = storedBeat(4), .label = " chorus "},
                     GuideCue{.beat = storedBeat(8), .label = "verse", .enabled = false},
                     GuideCue{.beat = storedBeat(12), .label = " \t"},
                     GuideCue{.beat = storedBeat(16), .label = "Bridge"}};
    job.perfCues = {ManualCue{.beat = storedBeat(2), .label = "Build"}};
    job.loopGuideCues = {ManualCue{.beat = storedBeat(6), .label = "Chorus"}};
    job.jumpGuideCues = {ManualCue{.beat = storedBeat(10), .label = "verse"}};
    return job;
}

// The lookup key is the label trimmed and in upper case, so " chorus " finds CHORUS, yet the entry
// keeps the label as typed. A label without a sample still yields an entry, just without a
// recording.
TEST(ConvertInputs, GuideCuesOfADownloadSkipDisabledAndBlankOnesAndKeepTheirLabels)
{
    const std::map<std::string, fs::path> samples{{"CHORUS", "/s/chorus.wav"}};
    const auto entries = guideCueEntries(jobWithCues(), samples);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (selvy::songbuild::CueEntry{" chorus ", 4, fs::path("/s/chorus.wav")}));
    EXPECT_EQ(entries[1], (selvy::songbuild::CueEntry{"Bridge", 16, std::nullopt}));
}

TEST(ConvertInputs, ADownloadWithoutSectionNamesKeepsItsOwnSectionsAndAStemFolderPassesNone)
{
    ConvertJob job = jobWithCues();
    ConvertSnapshot snapshot;
    // The samples are handed in directly, so this test does not depend on how a voice is chosen.
    const JobBuildValues values{.samples = {{"CHORUS", "/s/chorus.wav"}, {"VERSE", "/s/verse.wav"}}};
    auto download = downloadBuild(job, snapshot, values);
    // An unset value leaves the set's own sections in place, which differs from an empty list,
    // which would mean no sections.
    EXPECT_FALSE(download.sections.has_value());
    EXPECT_EQ(download.downloadSet, job.alsURL);
    EXPECT_EQ(download.loopGuideCues.front().recording, fs::path("/s/chorus.wav"));
    EXPECT_EQ(download.settings.jumpGuideCues.front().recording, fs::path("/s/verse.wav"));
    EXPECT_EQ(download.performanceCues.front().name, "Build");
    auto folder = folderBuild(job, snapshot, values);
    EXPECT_TRUE(folder.sectionStarts.empty());
    EXPECT_FALSE(folder.settings.jumpGuideCues.front().recording.has_value()) << "a stem folder's jump cues have no recording";

    // Names and beats are paired by position up to the shorter list. "Lost" has no beat to stand
    // on, so two sections remain.
    job.sectionNames = {"Intro", "Verse", "Lost"};
    job.sectionBeats = {0, 16};
    download = downloadBuild(job, snapshot, values);
    ASSERT_TRUE(download.sections.has_value());
    EXPECT_EQ(*download.sections, (std::vector<selvy::liveset::TimedName>{{selvy::music::BeatPosition::fromBeats(0), "Intro"}, {selvy::music::BeatPosition::fromBeats(16), "Verse"}}));
}

// Tempo, warp and meter data sit in the job as stored records and must reach the build as plain
// numbers.
TEST(ConvertInputs, AStemFolderBuildCarriesItsTimingAndExtraFolder)
{
    ConvertJob job;
    job.isManual = true;
    job.sourceFolder = "/stems/Song";
    job.meta.timeSig = "6/8";
    job.countInOn = true;
    job.countInBars = 2;
    job.tempoPoints = {TempoPoint{.beat = storedBeat(0), .bpm = 90}, TempoPoint{.beat = storedBeat(32), .bpm = 120}};
    job.warpMarkers = {WarpPoint{.sec = storedSeconds(1.5), .beat = storedBeat(3)}};
    job.warpModes = {{"Drums", 0}, {"Pad", 6}};
    job.audioStartSec = 0.25;
    // The first change is 7/8 while the song's text says 6/8. The count-in below has to use the
    // text: 2 * 6 * 4 / 8 = 6 beats, where 7/8 would give 7.
    job.meterChanges = {MeterChange{.beat = storedBeat(0), .num = 7, .den = 8}, MeterChange{.beat = storedBeat(14), .num = 4, .den = 4},
                        MeterChange{.beat = storedBeat(20), .num = 3, .den = 0}};
    job.copyFolder = fs::path("/stems/Song/Extras");
    ConvertSnapshot snapshot;
    const auto build = folderBuild(job, snapshot, {});
    EXPECT_EQ(build.tempoPoints, (std::vector<selvy::TempoMap::Point>{{0, 90}, {32, 120}}));
    ASSERT_EQ(build.warpMarkers.size(), 1u);
    EXPECT_DOUBLE_EQ(build.warpMarkers[0].seconds, 1.5);
    EXPECT_DOUBLE_EQ(build.warpMarkers[0].beats, 3);
    EXPECT_EQ(build.warpModes, (std::map<std::string, int>{{"Drums", 0}, {"Pad", 6}}));
    EXPECT_DOUBLE_EQ(build.audioStartSec, 0.25);
    // Both codes fit numerator - 1 + 99 * log2(denominator): 7/8 gives 6 + 297 = 303 and 4/4 gives
    // 3 + 198 = 201.
    EXPECT_EQ(build.meterChanges, (std::vector<selvy::liveset::TimeSignatureEvent>{{0, 303}, {14, 201}}))
        << "a meter without a positive denominator has no code and is left out";
    EXPECT_DOUBLE_EQ(build.countIn.beats(), 6);
    EXPECT_EQ(build.copyFolder, job.copyFolder);
}

// Most values are copied through unchanged; the return's output code is converted on the way, and
// the lyric lanes depend on a control.
TEST(ConvertInputs, SettingsTakeTheJobsChoicesAndTheRunsSettings)
{
    ConvertJob job;
    job.mutedStems = std::set<std::string>{"Pad"};
    job.trackColors = std::map<std::string, int64_t>{{"Bass", 12}};
    job.trackRenames = {{"Bass", "BASS GTR"}};
    job.noShift = {"Drums"};
    job.returns = {ReturnBus{.name = "VOX", .outputCode = 1003}};
    job.trackReturns = {{"Vocals", "VOX"}};
    job.stems = {"Vocals"};
    job.textTracks = {SongText{.name = "Lyrics", .body = "la"}};
    job.tagsInTitle = false;
    job.countInSectionsDuringPlayback = false;
    ConvertSnapshot snapshot;
    snapshot.templateSet = "/t/TracksTemplate.als";
    snapshot.destination = "/library";
    snapshot.tracksOutput = builderOutput(Output::extStereo(5));
    snapshot.oscOffset = 0.125;
    snapshot.trackNames = {{"CLICK", "Klick"}};
    snapshot.sectionColors[job.id] = {{0, 3}};
    snapshot.laneMatchesTitle = false;

    JobBuildValues values;
    // Lyrics are off for the first pass though the job has a text track, so the empty lane list
    // comes from the switch and not from a lack of text.
    values.controls.lyrics = false;
    auto settings = songSettings(job, snapshot, values);
    EXPECT_EQ(settings.templateSet, snapshot.templateSet);
    EXPECT_EQ(settings.libraryFolder, snapshot.destination);
    EXPECT_EQ(settings.mutedStems, *job.mutedStems);
    EXPECT_EQ(settings.stemColors, *job.trackColors);
    EXPECT_EQ(settings.stemRenames, job.trackRenames);
    EXPECT_EQ(settings.noShift, job.noShift);
    ASSERT_EQ(settings.returnBuses.size(), 1u);
    EXPECT_EQ(settings.returnBuses[0].name, "VOX");
    EXPECT_EQ(settings.returnBuses[0].output, BuilderOutput::externalStereo(3));
    EXPECT_EQ(settings.tracksOutput, BuilderOutput::externalStereo(5));
    EXPECT_EQ(settings.oscOffset, 0.125);
    EXPECT_EQ(settings.trackNames, snapshot.trackNames);
    EXPECT_EQ(settings.sectionColors, (std::map<double, int64_t>{{0, 3}}));
    EXPECT_TRUE(settings.lyricLanes.empty()) << "lyric lanes only when the lyrics control track is on";
    // The comparison is with a set optional holding false, so a job's explicit no cannot pass for
    // no choice.
    EXPECT_EQ(settings.tagsInTitle, std::optional<bool>(false));
    EXPECT_FALSE(settings.laneFollowsTitle);
    EXPECT_FALSE(settings.countInsDuringPlayback);
    EXPECT_FALSE(settings.clickSamplesFolder.has_value());

    // Only this switch changes before the second conversion, and the one text track then gives one
    // lane.
    values.controls.lyrics = true;
    settings = songSettings(job, snapshot, values);
    EXPECT_EQ(settings.lyricLanes.size(), 1u);
}

// Voice and guide switches come from the resolved values, the tags from the job itself. The two
// switches differ so that swapping them would fail.
TEST(ConvertInputs, TheCardTakesTheVoiceTheGuideSwitchesAndTheTags)
{
    ConvertJob job;
    job.tags = std::vector<std::string>{"opener"};
    job.tagsInTitle = false;
    JobBuildValues values;
    values.voice = "Mine";
    values.controls.loopGuide = false;
    values.controls.jumpGuide = true;
    selvy::cards::CardInputs inputs;
    fillCardInputs(inputs, job, values);
    EXPECT_EQ(inputs.voice, "Mine");
    EXPECT_EQ(inputs.loopGuide, std::optional<bool>(false));
    EXPECT_EQ(inputs.jumpGuide, std::optional<bool>(true));
    EXPECT_EQ(inputs.tags, job.tags);
    EXPECT_EQ(inputs.tagsInTitle, std::optional<bool>(false));
}

}  // namespace
}  // namespace kestrova
