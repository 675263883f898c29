// The Song tab's rules over a real model: tag text and tags in step, the colour shown, the guide
// choice's caption and highlight against the main screen's switches, the stems that keep their
// pitch, the click pads' defaults and the meter and tempo texts of the click preview; and, for
// a song already built, the choices its build made shown as it was built and not taken.
#include "songtab/ClickPreviewTempo.h"
#include "model/ModelHarness.h"
#include "songtab/SongTabModel.h"
#include "common/OffMainThread.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

namespace songtabtest {

namespace fs = std::filesystem;
using testing::waitUntil;

/// Runs the tab's background work at once on the calling thread, so a test knows it is done
/// once the queued answer is delivered.
void runNow(std::function<void()> task) { task(); }

// Opens a song tab over a one-job list in a real model. Tests act on the tab and then read the job
// back from the list, or change the job in the list and read the tab.
class SongTabRules : public ::testing::Test {
protected:
    void SetUp() override { harness.start(); }

    /// Lists the job and opens a tab model over it; the guide stem check has come back.
    SongTabModel& open(ConvertJob job)
    {
        // The id is kept before the job is moved into the list, since job() and edit() find the
        // job by it.
        jobID = job.id;
        // The list is replaced, not added to, so a second open() in a test drops the first job.
        harness.model().jobs().setJobs({std::move(job)});
        // Assigning here destroys the tab of an earlier open(), so a reference from that call must
        // not be used after a new one.
        tab = std::make_unique<SongTabModel>(harness.model().jobs(), harness.model().templatePads(), harness.model().settings(), jobID, runNow);
        // runNow has already done the stem check inside the constructor. Its answer is still
        // queued, and this delivers it before the test reads anything.
        QCoreApplication::processEvents();
        return *tab;
    }
    // The list's pointer is dereferenced unchecked, so this is only for tests whose job is still
    // listed.
    const ConvertJob& job() { return *harness.model().jobs().job(jobID); }
    // Changes the job through the list and not through the tab, as another view would.
    void edit(const std::function<void(ConvertJob&)>& change) { harness.model().jobs().updateJob(jobID, change); }

    // Declared before the tab so that it is destroyed after it: the tab is built over this
    // harness's jobs, pads and settings.
    testing::ModelHarness harness{"songtab"};
    selvy::Uuid jobID;
    std::unique_ptr<SongTabModel> tab;
};

// --- Tags ---------------------------------------------------------------------------------------

struct TagCase {
    std::string name;
    // No value means the job has no tags at all, which the cases keep apart from an empty list.
    std::optional<std::vector<std::string>> before;
    std::string typed;
    std::optional<std::vector<std::string>> stored;
    // The text once Return is pressed: each stored tag led by # and parted by one space.
    std::string afterReturn;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of its raw bytes. The other PrintTo functions here do the same for their types.
void PrintTo(const TagCase& value, std::ostream* out) { *out << value.name; }

class TagText : public SongTabRules, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TagText, TypingStoresTheCleanTagsAndReturnShowsThem)
{
    const TagCase& c = GetParam();
    ConvertJob song;
    song.tags = c.before;
    SongTabModel& model = open(song);
    model.setTagsText(c.typed);
    EXPECT_EQ(job().tags, c.stored);
    // The field keeps what was typed until Return.
    EXPECT_EQ(model.tagsText(), c.typed);
    // Plays the part of Return: the field is rewritten from the tags the job holds.
    model.showJobTags();
    EXPECT_EQ(model.tagsText(), c.afterReturn);
}

// Commas, spaces and # all part tags, so "live Live #LIVE" reads as three, of which the first
// spelling is stored. The last two rows differ in what the job held before: clearing {"old"}
// leaves an empty list, while empty text over no tags leaves no value.
const TagCase kTagCases[] = {
    {"CommasSpacesAndHash", std::nullopt, "Worship, fast #Live", std::vector<std::string>{"Worship", "fast", "Live"}, "#Worship #fast #Live"},
    {"RepeatsInAnyCaseKeepTheFirst", std::nullopt, "live Live #LIVE", std::vector<std::string>{"live"}, "#live"},
    {"SlashAndColonBecomeUnderscores", std::nullopt, "a/b:c", std::vector<std::string>{"a_b_c"}, "#a_b_c"},
    {"LeadingDashesDropped", std::nullopt, "--x", std::vector<std::string>{"x"}, "#x"},
    {"ClearingStoresAnEmptyList", std::vector<std::string>{"old"}, "", std::vector<std::string>{}, ""},
    {"EmptyOverAbsentChangesNothing", std::nullopt, "", std::nullopt, ""},
};

// GoogleTest builds test names from these strings, so a case's name must be unique in its table
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TagText, ::testing::ValuesIn(kTagCases),
                         [](const ::testing::TestParamInfo<TagCase>& testCase) { return testCase.param.name; });

TEST_F(SongTabRules, TagsTextStartsFromTheJobAndFollowsEditsFromElsewhere)
{
    ConvertJob song;
    song.tags = std::vector<std::string>{"opener", "fast"};
    SongTabModel& model = open(song);
    EXPECT_EQ(model.tagsText(), "#opener #fast");
    // Typing that reads as the same tags is never rewritten under the cursor.
    model.setTagsText("opener,  fast");
    // The text reads as "opener" and "fast", which the job already holds, so the extra space
    // stays.
    EXPECT_EQ(model.tagsText(), "opener,  fast");
    model.setTagsText("opener, fast, slo");
    EXPECT_EQ(model.tagsText(), "opener, fast, slo");
    EXPECT_EQ(job().tags, (std::vector<std::string>{"opener", "fast", "slo"}));
    // Another view changes the tags: the text shows them.
    edit([](ConvertJob& j) { j.tags = std::vector<std::string>{"closer"}; });
    // "opener, fast, slo" no longer reads as the job's tags, so the typed text gives way to them.
    EXPECT_EQ(model.tagsText(), "#closer");
}

TEST_F(SongTabRules, TagsInTitleAbsentIsOn)
{
    SongTabModel& model = open(ConvertJob{});
    EXPECT_TRUE(model.tagsInTitle());
    model.setTagsInTitle(false);
    EXPECT_EQ(job().tagsInTitle, false);
    EXPECT_FALSE(model.tagsInTitle());
}

// --- Colour -------------------------------------------------------------------------------------

struct ColorCase {
    std::string name;
    // Three states: no value leaves the colour to the title, an empty string means none on
    // purpose, and a name is the song's own.
    std::optional<std::string> color;
    std::string title;
    std::optional<std::string> shown;
};
void PrintTo(const ColorCase& value, std::ostream* out) { *out << value.name; }

class ColorShown : public SongTabRules, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorShown, JobColourElseTheTitlesAttribute)
{
    const ColorCase& c = GetParam();
    ConvertJob song;
    song.color = c.color;
    song.meta.title = c.title;
    EXPECT_EQ(open(song).shownColor(), c.shown);
}

// With "My Song [teal]", no value shows teal, "" shows nothing and "red" shows red. A bracket
// counts only if it holds a colour name, so "[Live]" gives none.
const ColorCase kColorCases[] = {
    {"AbsentTakesTheTitles", std::nullopt, "My Song [teal]", "teal"},
    {"EmptyShowsNone", "", "My Song [teal]", std::nullopt},
    {"OwnColourWins", "red", "My Song [teal]", "red"},
    {"AbsentWithoutAttribute", std::nullopt, "My Song", std::nullopt},
    {"BracketThatIsNoColour", std::nullopt, "My Song [Live]", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, ColorShown, ::testing::ValuesIn(kColorCases),
                         [](const ::testing::TestParamInfo<ColorCase>& testCase) { return testCase.param.name; });

TEST_F(SongTabRules, ClearingTheColourHidesTheTitlesAndPickingStoresTheName)
{
    ConvertJob song;
    song.meta.title = "My Song [teal]";
    SongTabModel& model = open(song);
    model.pickColor(std::nullopt);
    // An empty string is stored, not an absent value. With no value the title's [teal] would show
    // again.
    EXPECT_EQ(job().color, std::optional<std::string>(""));
    EXPECT_EQ(model.shownColor(), std::nullopt);
    model.pickColor("blue");
    EXPECT_EQ(job().color, std::optional<std::string>("blue"));
    EXPECT_EQ(model.shownColor(), std::optional<std::string>("blue"));
}

// --- Guide --------------------------------------------------------------------------------------

struct GuideCase {
    std::string name;
    // The job's stored number: 0 is Audio, 1 is Drum Rack. No value, or a number that is no mode,
    // such as 7 or -1, follows the main screen.
    std::optional<int64_t> raw;
    bool trkGuide;
    bool ableSetCues;
    // Whether the song's folder holds Guide.wav.
    bool guideStem;
    GuideMode highlighted;
    std::string caption;
    // Whether the tab offers to go back to the main screen's setting, which is expected just where
    // the song has a valid choice of its own.
    bool follow;
};
void PrintTo(const GuideCase& value, std::ostream* out) { *out << value.name; }

// Adds a song with a real folder on disk, because the guide stem check looks at the files there.
class GuideChoice : public SongTabRules, public ::testing::WithParamInterface<GuideCase> {
protected:
    /// A stem-folder song whose folder holds a guide recording or not.
    ConvertJob stemSong(bool guideStem)
    {
        ConvertJob song;
        song.isManual = true;
        song.sourceFolder = harness.root() / "Stems";
        // The folder has to exist before the stems are written and before open() runs the check on
        // it.
        fs::create_directories(song.sourceFolder);
        testing::writeFileBytes(song.sourceFolder / "Drums.wav", "x");
        // This file is the only difference between a song with a guide stem and one without.
        if (guideStem) testing::writeFileBytes(song.sourceFolder / "Guide.wav", "x");
        return song;
    }
};

const std::string kFollowing = "Following the Guide setting on the main screen. Pick one to set it for this song.";
// Replaces kOwn when the song itself is set to Audio but has no guide stem. A song that follows
// the main screen keeps kFollowing even without a stem.
const std::string kNoStem = "This song has no guide stem: pick Drum Rack or AbleSet Cues.";
const std::string kOwn = "Set for this song.";

TEST_P(GuideChoice, HighlightCaptionAndAudioState)
{
    const GuideCase& c = GetParam();
    // The switches are set before the tab is opened, so the first state it shows already rests on
    // them.
    harness.model().settings().controlTracks().setTrkGuide(c.trkGuide);
    harness.model().settings().controlTracks().setAbleSetCues(c.ableSetCues);
    ConvertJob song = stemSong(c.guideStem);
    song.guideModeRaw = c.raw;
    SongTabModel& model = open(song);
    // Can be read without waiting, since open() has delivered the check's answer.
    EXPECT_EQ(model.guide().hasGuideAudio(), c.guideStem);
    // Each option is compared, so a second highlighted one fails as surely as a missing one.
    for (const auto& option : SongGuideChoice::guideModeOptions())
        EXPECT_EQ(model.guide().guideOptionHighlighted(option.mode), option.mode == c.highlighted) << option.title;
    EXPECT_EQ(model.guide().guideCaption(), c.caption);
    EXPECT_EQ(model.guide().showsFollowMainScreen(), c.follow);
    // Audio is the first option. It is the one that needs a recording in the song, so its enabled
    // state and help text are tied to the stem.
    const SongGuideChoice::GuideOption& audio = SongGuideChoice::guideModeOptions().front();
    EXPECT_EQ(model.guide().guideOptionEnabled(GuideMode::audio), c.guideStem);
    EXPECT_EQ(model.guide().guideOptionHelp(audio), c.guideStem ? audio.help : "This song has no guide stem to play");
}

// Without a choice of the song's own, the guide switch off gives Audio whatever the cues switch
// says. With the guide on, cues on gives AbleSet Cues and cues off gives Drum Rack. So 7 with
// guide on and cues off highlights Drum Rack, and -1 with the guide off highlights Audio.
const GuideCase kGuideCases[] = {
    {"MainScreenCues", std::nullopt, true, true, true, GuideMode::cues, kFollowing, false},
    {"MainScreenRack", std::nullopt, true, false, true, GuideMode::rack, kFollowing, false},
    {"MainScreenGuideOff", std::nullopt, false, true, true, GuideMode::audio, kFollowing, false},
    {"OwnRackOverMainScreenCues", 1, true, true, true, GuideMode::rack, kOwn, true},
    {"OwnAudioWithGuideStem", 0, true, true, true, GuideMode::audio, kOwn, true},
    {"OwnAudioWithoutGuideStem", 0, true, true, false, GuideMode::audio, kNoStem, true},
    {"OutOfRangeFollowsMainScreen", 7, true, false, false, GuideMode::rack, kFollowing, false},
    {"NegativeFollowsMainScreen", -1, false, false, true, GuideMode::audio, kFollowing, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, GuideChoice, ::testing::ValuesIn(kGuideCases),
                         [](const ::testing::TestParamInfo<GuideCase>& testCase) { return testCase.param.name; });

TEST_F(SongTabRules, PickingAGuideModeSetsItAndFollowingClearsIt)
{
    harness.model().settings().controlTracks().setTrkGuide(true);
    harness.model().settings().controlTracks().setAbleSetCues(true);
    SongTabModel& model = open(ConvertJob{});
    EXPECT_TRUE(model.guide().guideOptionHighlighted(GuideMode::cues));
    EXPECT_EQ(model.guide().guideCaption(), kFollowing);
    model.guide().chooseGuideMode(GuideMode::rack);
    EXPECT_EQ(job().guideModeRaw, std::optional<int64_t>(1));
    EXPECT_TRUE(model.guide().guideOptionHighlighted(GuideMode::rack));
    EXPECT_EQ(model.guide().guideCaption(), kOwn);
    EXPECT_TRUE(model.guide().showsFollowMainScreen());
    model.guide().followMainScreen();
    // Following removes the song's number and does not store the main screen's present mode. A
    // stored mode would keep the later switch change from showing.
    EXPECT_EQ(job().guideModeRaw, std::nullopt);
    EXPECT_TRUE(model.guide().guideOptionHighlighted(GuideMode::cues));
    // A later change of the main screen shows at once.
    int changes = 0;
    // The signal is only required to come at least once; how often it comes for one switch is left
    // open.
    QObject::connect(&model.guide(), &SongGuideChoice::mainScreenGuideModeChanged, [&] { ++changes; });
    // With the guide still on, turning cues off moves the followed mode from AbleSet Cues to Drum
    // Rack.
    harness.model().settings().controlTracks().setAbleSetCues(false);
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(model.guide().guideOptionHighlighted(GuideMode::rack));
}

// Builds its own tab instead of calling open(), whose runNow would finish the check before the
// first read. Here the check goes to the harness's background work, so the state before its answer
// can be seen.
TEST_F(SongTabRules, GuideStemCheckRunsOffTheCallingThread)
{
    ConvertJob song;
    song.isManual = true;
    song.sourceFolder = harness.root() / "No guide";
    fs::create_directories(song.sourceFolder);
    jobID = song.id;
    harness.model().jobs().setJobs({song});
    SongTabModel model(harness.model().jobs(), harness.model().templatePads(), harness.model().settings(), jobID,
                       startsOn(harness.model().backgroundWork()));
    // Until the check comes back, Audio stays available.
    EXPECT_TRUE(model.guide().hasGuideAudio());
    // The folder is empty, so the answer turns the guide audio off. waitUntil is needed because
    // that answer comes from another thread.
    EXPECT_TRUE(waitUntil([&] { return !model.guide().hasGuideAudio(); }));
}

// --- Don't transpose ----------------------------------------------------------------------------

TEST_F(SongTabRules, EightStemsFillOneColumnNineSplitFiveAndFour)
{
    std::vector<std::string> eight{"A", "B", "C", "D", "E", "F", "G", "H"};
    // Eight is the most a single column takes.
    EXPECT_EQ(SongTabModel::noShiftColumns(eight), (std::vector<std::vector<std::string>>{eight}));
    std::vector<std::string> nine = eight;
    nine.push_back("I");
    // Nine names are split in order, and the first column takes the odd one.
    EXPECT_EQ(SongTabModel::noShiftColumns(nine),
              (std::vector<std::vector<std::string>>{{"A", "B", "C", "D", "E"}, {"F", "G", "H", "I"}}));
    // No stems still give one column, an empty one, not an empty list of columns.
    EXPECT_EQ(SongTabModel::noShiftColumns({}), (std::vector<std::vector<std::string>>{{}}));
}

TEST_F(SongTabRules, StemNamesLeaveOutClickGuideAndRepeats)
{
    ConvertJob song;
    song.stems = {"Click", "Drums", "Bass", "Guide", "Drums", "Keys"};
    SongTabModel& model = open(song);
    // The order of the job's stems is kept, and the second "Drums" is dropped in favour of the
    // first.
    EXPECT_EQ(model.stemNames(), (std::vector<std::string>{"Drums", "Bass", "Keys"}));
}

TEST_F(SongTabRules, CountReadsNoneUnlessAListedStemKeepsItsPitch)
{
    ConvertJob song;
    song.stems = {"Drums", "Bass", "Keys"};
    // Neither name is among the song's stems, so neither may count, although the job's set is not
    // empty.
    song.noShift = {"Perc", "Click"};
    SongTabModel& model = open(song);
    EXPECT_EQ(model.noShiftCount(), "none");
    model.setKeepsPitch("Drums", true);
    model.setKeepsPitch("Bass", true);
    // The set now holds four names, but only Drums and Bass are listed stems. The 3 is the number
    // of stems listed.
    EXPECT_EQ(model.noShiftCount(), "2 of 3");
    EXPECT_TRUE(job().noShift.contains("Drums"));
    model.setKeepsPitch("Drums", false);
    EXPECT_FALSE(job().noShift.contains("Drums"));
    EXPECT_EQ(model.noShiftCount(), "1 of 3");
    EXPECT_FALSE(model.noShiftOpen());
    model.setNoShiftOpen(true);
    EXPECT_TRUE(model.noShiftOpen());
}

// --- Click pads ---------------------------------------------------------------------------------

struct PadCase {
    std::string name;
    std::string pad;
    // Keyed by the pad's name in upper case. True means muted, the opposite of the on state the
    // tab shows.
    std::map<std::string, bool> mutes;
    bool on;
};
void PrintTo(const PadCase& value, std::ostream* out) { *out << value.name; }

class PadDefaults : public SongTabRules, public ::testing::WithParamInterface<PadCase> {};

// An entry under the pad's upper-cased name decides. Without one, a pad is on unless it is a
// sixteenth, known by either spelling in the cases.
TEST_P(PadDefaults, OnUnlessMutedOrTheSixteenth)
{
    const PadCase& c = GetParam();
    ConvertJob song;
    song.clickMutes = c.mutes;
    EXPECT_EQ(open(song).padIsOn(c.pad), c.on);
}

// "Eighth" is looked up as EIGHTH, finds true and is off. "Quarter" is looked up as QUARTER,
// misses the entry stored as "Quarter" and stays on by default. A stored false for SIXTEENTH
// overrides the sixteenth's default of off.
const PadCase kPadCases[] = {
    {"AccentStartsOn", "Accent", {}, true},
    {"SixteenthStartsOff", "SIXTEENTH", {}, false},
    {"SixteenthsByNumberStartOff", "16ths", {}, false},
    {"EntryUnderTheUpperCasedName", "Eighth", {{"EIGHTH", true}}, false},
    {"CheckedSixteenthStaysOn", "Sixteenth", {{"SIXTEENTH", false}}, true},
    {"EntryOfAnotherCaseIsNotRead", "Quarter", {{"Quarter", true}}, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, PadDefaults, ::testing::ValuesIn(kPadCases),
                         [](const ::testing::TestParamInfo<PadCase>& testCase) { return testCase.param.name; });

TEST_F(SongTabRules, TouchingAPadStoresAnEntryUnderItsUpperCasedName)
{
    SongTabModel& model = open(ConvertJob{});
    model.setPadOn("SIXTEENTH", true);
    // Turning a pad on stores false under its name and does not remove the entry: without one the
    // sixteenth would fall back to off.
    EXPECT_EQ(job().clickMutes, (std::map<std::string, bool>{{"SIXTEENTH", false}}));
    model.setPadOn("Eighth", false);
    EXPECT_EQ(job().clickMutes.at("EIGHTH"), true);
    // Reading upper-cases the name too, so "eighth" finds the entry that "Eighth" stored.
    EXPECT_FALSE(model.padIsOn("eighth"));
}

TEST_F(SongTabRules, ClickPadsComeFromTheTemplateOnceAndShowOnlyWithTheClickOn)
{
    harness.model().settings().controlTracks().setTrkClick(true);
    int announced = 0;
    // Connected before the tab is opened, so the announcement of the first load cannot be missed.
    QObject::connect(&harness.model().templatePads(), &TemplatePads::clickPadsCacheChanged, [&] { ++announced; });
    SongTabModel& model = open(ConvertJob{});
    // The template's pads arrive later, even though the tab runs its own work at once, so the
    // cache has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return harness.model().templatePads().clickPadsCache().has_value(); }));
    EXPECT_FALSE(model.clickPads().empty());
    EXPECT_TRUE(model.showsClickSounds());
    EXPECT_EQ(announced, 1);
    // A second tab takes the cached list and reads nothing.
    SongTabModel second(harness.model().jobs(), harness.model().templatePads(), harness.model().settings(), jobID, runNow);
    bool done = false;
    // With the cache filled, the callback runs before loadClickPads returns, which is why done is
    // checked without waiting. The count staying at 1 shows that the list was not loaded and
    // announced again.
    harness.model().templatePads().loadClickPads([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(announced, 1);
    // Only the section is hidden by the switch.
    harness.model().settings().controlTracks().setTrkClick(false);
    EXPECT_FALSE(model.showsClickSounds());
}

// --- Preview texts ------------------------------------------------------------------------------

struct MeterCase {
    std::string name;
    std::string text;
    ClickPreviewTempo::Meter meter;
    // Whether this meter plays at 120 BPM. The tempo is valid in each case, so the meter alone
    // decides.
    bool plays;
};
void PrintTo(const MeterCase& value, std::ostream* out) { *out << value.name; }

// Needs no harness, since the functions under test work on their arguments alone.
class PreviewMeter : public ::testing::TestWithParam<MeterCase> {};

// The text is cut at colons and slashes, and the first two whole numbers become the meter. A lone
// number gets 4 below it, and text with no number at all reads as 4/4.
TEST_P(PreviewMeter, ReadsTheWholeNumbersBetweenColonsAndSlashes)
{
    const MeterCase& c = GetParam();
    EXPECT_EQ(ClickPreviewTempo::previewMeter(c.text), c.meter);
    EXPECT_EQ(ClickPreviewTempo::previewPlays(120, c.meter), c.plays);
}

// "//5::8" leaves the pieces 5 and 8 and so gives 5/8. In "4 / 4" the pieces carry spaces and are
// no numbers, so its 4/4 is the fallback. A number too big for an int reads as 0, which keeps its
// place as the numerator and stops the preview. Numerators of 0, -3 and 100 are read as they stand
// and refused only by previewPlays.
const MeterCase kMeterCases[] = {
    {"NumeratorAlone", "7", {7, 4}, true},
    {"Colon", "3:4", {3, 4}, true},
    {"Slash", "3/4", {3, 4}, true},
    {"Compound", "6/8", {6, 8}, true},
    {"NoNumber", "x", {4, 4}, true},
    {"SpacesDoNotRead", "4 / 4", {4, 4}, true},
    {"Empty", "", {4, 4}, true},
    {"EmptyPiecesDropped", "//5::8", {5, 8}, true},
    {"ZeroNumerator", "0/4", {0, 4}, false},
    {"NegativeNumerator", "-3/4", {-3, 4}, false},
    {"PastLivesMeters", "100/4", {100, 4}, false},
    {"PastAnInt", "99999999999/4", {0, 4}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, PreviewMeter, ::testing::ValuesIn(kMeterCases),
                         [](const ::testing::TestParamInfo<MeterCase>& testCase) { return testCase.param.name; });

TEST(PreviewTexts, TempoPrintedShortestAndOnlyAPositiveTempoPlays)
{
    EXPECT_EQ(ClickPreviewTempo::previewTitle(120), "Preview at 120 BPM");
    // A fraction is printed only where there is one: 120 has no ".0", while 92.5 keeps its half.
    EXPECT_EQ(ClickPreviewTempo::previewTitle(92.5), "Preview at 92.5 BPM");
    // A tempo that cannot play still gets a title, as the two functions judge it separately.
    EXPECT_EQ(ClickPreviewTempo::previewTitle(0), "Preview at 0 BPM");
    EXPECT_FALSE(ClickPreviewTempo::previewPlays(0, {4, 4}));
    EXPECT_FALSE(ClickPreviewTempo::previewPlays(-120, {4, 4}));
    // NaN compares false with everything, so a check written as "refuse if zero or below" would
    // let it through.
    EXPECT_FALSE(ClickPreviewTempo::previewPlays(std::nan(""), {4, 4}));
    EXPECT_TRUE(ClickPreviewTempo::previewPlays(92.5, {4, 4}));
}

// --- A song already built -----------------------------------------------------------------------

const std::string kBuiltGuideNote =
    "A built song plays the guide it was built with. Drum Rack and Cues above the Song Library's song list switch the library's songs "
    "between the two.";
const std::string kBuiltNoShiftNote = "Which stems keep their pitch is set as a song is built: a built song keeps what it was built with.";
const std::string kBuiltCopyFolderNote = "A folder is copied in as a song is built. For a built song, add or remove it in the song's "
                                         "folder: Show in File Manager in the song's menu in the Song Library.";

/// A song reopened from the Song Library: built with a Drum Rack guide, its drums keeping
/// their pitch.
ConvertJob builtSong(std::optional<GuideMode> guide = GuideMode::rack)
{
    ConvertJob song = ConvertJob::forLibrarySong("/library/Quiet Hymn", "/library/Quiet Hymn/Quiet Hymn.als");
    song.loaded = true;
    song.stems = {"Drums", "Bass", "Keys"};
    // One of the three stems, so the count reads "1 of 3" for as long as no edit is taken.
    song.noShift = {"Drums"};
    // Kept apart from guideModeRaw, which stays without a value: one is what the build used, the
    // other what the user picks for a build to come.
    song.builtGuideMode = guide;
    return song;
}

/// An edit of a choice a song's build makes, which writing edits back into a built song does
/// not rewrite.
struct BuildChoiceEdit {
    const char* label;
    // Makes the edit through the tab's own setters, since it is there that a built song's edits
    // are turned away.
    std::function<void(SongTabModel&)> edit;
};
void PrintTo(const BuildChoiceEdit& value, std::ostream* out) { *out << value.label; }

class BuiltSongBuildChoices : public SongTabRules, public ::testing::WithParamInterface<BuildChoiceEdit> {};

// Runs one edit on a built song, then checks that neither the job's stored choices nor what the
// tab shows has moved. Each edit is held against all the choices, so one that spills over into
// another is caught too.
TEST_P(BuiltSongBuildChoices, AreNotTakenAndTheTabShowsTheSongAsBuilt)
{
    // The main screen's guide is one the song was not built with.
    harness.model().settings().controlTracks().setTrkGuide(true);
    // With both switches on the main screen stands for AbleSet Cues, so a tab that wrongly
    // followed it would not highlight Drum Rack.
    harness.model().settings().controlTracks().setAbleSetCues(true);
    SongTabModel& model = open(builtSong());
    int told = 0;
    QObject::connect(&model, &SongTabModel::changed, [&] { ++told; });
    GetParam().edit(model);
    // Holds for Drum Rack picked again as well: choosing the mode already shown must not store a
    // 1.
    EXPECT_EQ(job().guideModeRaw, std::nullopt);
    EXPECT_EQ(job().noShift, (std::set<std::string>{"Drums"}));
    EXPECT_EQ(job().copyFolder, std::nullopt);
    for (const auto& option : SongGuideChoice::guideModeOptions())
        EXPECT_EQ(model.guide().guideOptionHighlighted(option.mode), option.mode == GuideMode::rack) << option.title;
    // Keeping Bass would make this "2 of 3", and letting Drums go would make it "none".
    EXPECT_EQ(model.noShiftCount(), "1 of 3");
    EXPECT_EQ(model.copyFolderName(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, BuiltSongBuildChoices,
    ::testing::Values(BuildChoiceEdit{"Audio picked", [](SongTabModel& m) { m.guide().chooseGuideMode(GuideMode::audio); }},
                      BuildChoiceEdit{"AbleSet Cues picked", [](SongTabModel& m) { m.guide().chooseGuideMode(GuideMode::cues); }},
                      BuildChoiceEdit{"Drum Rack picked again", [](SongTabModel& m) { m.guide().chooseGuideMode(GuideMode::rack); }},
                      BuildChoiceEdit{"the main screen followed", [](SongTabModel& m) { m.guide().followMainScreen(); }},
                      BuildChoiceEdit{"Bass kept in pitch", [](SongTabModel& m) { m.setKeepsPitch("Bass", true); }},
                      BuildChoiceEdit{"Drums let go", [](SongTabModel& m) { m.setKeepsPitch("Drums", false); }},
                      BuildChoiceEdit{"a folder chosen", [](SongTabModel& m) { m.setCopyFolder(fs::path("/music/AbleSet/Setup A")); }}),
    selvy::test::LabelName{});

/// The guide a song was built with, against the main screen's.
struct BuiltGuideCase {
    const char* label;
    // No value stands for a song built without a guide lane.
    std::optional<GuideMode> built;
    bool trkGuide;
    bool ableSetCues;
};
void PrintTo(const BuiltGuideCase& value, std::ostream* out) { *out << value.label; }

class BuiltSongGuide : public SongTabRules, public ::testing::WithParamInterface<BuiltGuideCase> {};

TEST_P(BuiltSongGuide, IsTheOneItWasBuiltWithOfferedForNoPick)
{
    const BuiltGuideCase& c = GetParam();
    harness.model().settings().controlTracks().setTrkGuide(c.trkGuide);
    harness.model().settings().controlTracks().setAbleSetCues(c.ableSetCues);
    SongTabModel& model = open(builtSong(c.built));
    for (const auto& option : SongGuideChoice::guideModeOptions()) {
        // An optional without a value equals no mode, so for the song with no guide lane this
        // expects nothing highlighted.
        EXPECT_EQ(model.guide().guideOptionHighlighted(option.mode), c.built == option.mode) << option.title;
        // The mode the song was built with is disabled too: its highlight informs and cannot be
        // clicked.
        EXPECT_FALSE(model.guide().guideOptionEnabled(option.mode)) << option.title;
    }
    EXPECT_FALSE(model.guide().choosable());
    EXPECT_EQ(model.guide().guideCaption(), kBuiltGuideNote);
    EXPECT_FALSE(model.guide().showsFollowMainScreen());
}

// The main screen stands for another mode than the built one in each row: Cues against Drum Rack,
// Audio against AbleSet Cues, Drum Rack against Audio. A tab that read the switches would
// highlight the wrong option, or one at all in the last row.
INSTANTIATE_TEST_SUITE_P(Guides, BuiltSongGuide,
                         ::testing::Values(BuiltGuideCase{"Drum Rack under the main screen's Cues", GuideMode::rack, true, true},
                                           BuiltGuideCase{"AbleSet Cues under the main screen's guide off", GuideMode::cues, false, false},
                                           BuiltGuideCase{"Audio under the main screen's Drum Rack", GuideMode::audio, true, false},
                                           BuiltGuideCase{"no guide lane under the main screen's Cues", std::nullopt, true, true}),
                         selvy::test::LabelName{});

TEST_F(SongTabRules, OnlyABuiltSongSaysWhereItsPitchAndFolderChoicesChange)
{
    ConvertJob waiting;
    waiting.stems = {"Drums"};
    SongTabModel& model = open(waiting);
    EXPECT_TRUE(model.guide().choosable());
    EXPECT_TRUE(model.noShiftEditable());
    EXPECT_TRUE(model.copyFolderEditable());
    EXPECT_EQ(model.noShiftNote(), "");
    EXPECT_EQ(model.copyFolderNote(), "");

    // This open() destroys the tab behind model, so all that concerns the waiting song has to be
    // checked above.
    SongTabModel& built = open(builtSong());
    EXPECT_FALSE(built.noShiftEditable());
    EXPECT_FALSE(built.copyFolderEditable());
    EXPECT_EQ(built.noShiftNote(), kBuiltNoShiftNote);
    EXPECT_EQ(built.copyFolderNote(), kBuiltCopyFolderNote);
    // Click pads are written back into a built song, so they stay the song's to change.
    built.setPadOn("Accent", false);
    // Turning the pad off stores true, for muted, under the upper-cased name.
    EXPECT_EQ(job().clickMutes.at("ACCENT"), true);
}

// --- AbleSet folder and a job that is gone -------------------------------------------------------

TEST_F(SongTabRules, CopyFolderShowsItsLastNameAndClears)
{
    SongTabModel& model = open(ConvertJob{});
    EXPECT_EQ(model.copyFolderName(), std::nullopt);
    model.setCopyFolder(fs::path("/music/AbleSet/Setup A/"));
    // The path ends in a slash, for which std::filesystem's filename() is empty. The tab has to
    // show the last named part all the same.
    EXPECT_EQ(model.copyFolderName(), std::optional<std::string>("Setup A"));
    model.setCopyFolder(std::nullopt);
    EXPECT_EQ(job().copyFolder, std::nullopt);
}

// The list can lose a job while its tab is still open, so the tab has to look the job up anew and
// cope with finding none.
TEST_F(SongTabRules, AJobThatIsGoneReadsEmptyAndTakesNoEdits)
{
    SongTabModel& model = open(ConvertJob{});
    harness.model().jobs().setJobs({});
    // Asks the tab, because the fixture's job() would dereference the null pointer here.
    EXPECT_EQ(model.job(), nullptr);
    // Both edits have no job to go to and must simply do nothing. The reads after them give the
    // same values as a job with nothing set: no stems kept in pitch, no colour, tags in the title
    // on.
    model.setTagsText("a b");
    model.setPadOn("Accent", false);
    EXPECT_EQ(model.noShiftCount(), "none");
    EXPECT_EQ(model.shownColor(), std::nullopt);
    EXPECT_TRUE(model.tagsInTitle());
}

}  // namespace songtabtest

}  // namespace kestrova
