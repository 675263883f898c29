/*
 * Drives a running model through ModelHarness and checks what its services answer, what they store
 * and which signals they emit. One fixture covers build settings, job edits and lane defaults; the
 * other installs the stock packs first and covers voices, clicks and the guide test set. Work such
 * as reading pack folders finishes after the call that asked for it has returned, so tests poll
 * with waitUntil, or drain the file queue and then process events, before they judge a result.
 * Starting the harness again gives a model that reads back what the earlier one stored.
 */
#include "model/JobFixtures.h"
#include "model/ModelHarness.h"
#include "foundation/Text.h"
#include "common/Palette.h"
#include "packs/ClickLibrary.h"
#include "packs/GuidePack.h"

#include <gtest/gtest.h>


#include <mutex>

namespace kestrova {
namespace {

using nlohmann::json;
using testing::ModelHarness;
using testing::readFileBytes;
using testing::waitUntil;

// Starts the model with the harness's default services before each test. A test that needs other
// services, or wants to see stored values read back, calls harness.start again; model() asks the
// harness each time, so it follows the restart.
class ModelBuildOptions : public ::testing::Test {
protected:
    void SetUp() override { harness.start(); }
    ConverterModel& model() { return harness.model(); }
    ModelHarness harness{"options"};
};

TEST_F(ModelBuildOptions, TitleTempoMeterAndSectionsAreAlwaysBuiltAndOscNever)
{
    // Pointers to member functions let one loop switch off each track that has a setter here. What
    // is still on afterwards must come from controlTrackOptions itself.
    for (auto setter : {&ControlTrackSettings::setTrkClick, &ControlTrackSettings::setTrkGuide, &ControlTrackSettings::setTrkLoopGuide,
                        &ControlTrackSettings::setTrkJumpGuide, &ControlTrackSettings::setTrkLyrics, &ControlTrackSettings::setTrkNumbers})
        (model().settings().controlTracks().*setter)(false);
    const ControlTracks options = model().settings().controlTracks().controlTrackOptions();
    EXPECT_TRUE(options.songTitle && options.tempo && options.timeSig && options.sections);
    EXPECT_FALSE(options.click || options.guide || options.loopGuide || options.jumpGuide || options.lyrics || options.numbers || options.osc);
    // The order of this stored list matters as much as its values: ten booleans, with true at
    // indexes 0, 2, 8 and 9 and the six switched-off tracks false. Reordering the entries would
    // change the meaning of settings already saved.
    EXPECT_EQ(harness.defaults().object("ks12.tracks"), json::array({true, false, true, false, false, false, false, false, true, true}));
}

// A raw mode on the job is decisive even with the guide track switched off: 2 gives cues and 5
// gives audio. Only once the job's value is reset does the default mode from the settings show
// through.
TEST_F(ModelBuildOptions, TheJobsGuideModeWinsElseTheSettingsDecide)
{
    ControlTrackSettings& tracks = model().settings().controlTracks();
    ConvertJob job;
    job.guideModeRaw = 2;
    tracks.setTrkGuide(false);
    EXPECT_EQ(tracks.guideModeForJob(job), GuideMode::cues);
    job.guideModeRaw = 5;
    EXPECT_EQ(tracks.guideModeForJob(job), GuideMode::audio);
    tracks.setAbleSetCues(true);
    // Choosing audio as the default leaves both flags as they were set above: ableSetCues stays
    // true and trkGuide stays false.
    tracks.setDefaultGuideMode(GuideMode::audio);
    EXPECT_TRUE(tracks.ableSetCues());
    EXPECT_FALSE(tracks.trkGuide());
    tracks.setDefaultGuideMode(GuideMode::cues);
    job.guideModeRaw.reset();
    EXPECT_EQ(tracks.guideModeForJob(job), GuideMode::cues);
    tracks.setDefaultGuideMode(GuideMode::rack);
    EXPECT_EQ(tracks.guideModeForJob(job), GuideMode::rack);
    // The flag set to true earlier is now stored as false, so choosing cues or rack as the default
    // mode also rewrites this separate setting.
    EXPECT_EQ(harness.defaults().boolValue("ks12.ableSetCues"), false);
}

// Each output is stored as one integer: the stereo external output 1 becomes 1001, the master
// becomes -1 and the external output 2 stays 2. The restart then proves that the integer is
// decoded to the same output.
TEST_F(ModelBuildOptions, OutputsChosenByTheUserAreStored)
{
    model().settings().setClickOutput(Output::extStereo(1));
    model().settings().setGuideOutput(Output::master());
    model().settings().setTracksOutput(Output::ext(2));
    EXPECT_EQ(harness.defaults().integer("ks12.clickOut"), 1001);
    EXPECT_EQ(harness.defaults().integer("ks12.guideOut"), -1);
    EXPECT_EQ(harness.defaults().integer("ks12.tracksOut"), 2);
    const ConverterModel& again = harness.start();
    EXPECT_EQ(again.settings().tracksOutput(), Output::ext(2));
}

// An edit is found by comparing the job's present hash with the one recorded when it was read, not
// by a flag that a change sets. That is why renaming a section and then restoring its name clears
// the edit again.
TEST_F(ModelBuildOptions, ALibraryJobShowsEditsUntilTheyAreUndone)
{
    // Baselines are made as the library makes them: with the template's colours read.
    ASSERT_TRUE(waitUntil([&] { return model().edits().sectionColorsKnown(); }));
    ConvertJob library = testing::fullJob();
    library.loadedFromLibrary = true;
    // Both baselines are taken before the job is handed to the model, and with the same default
    // colours the model will use. With a different colour lookup the hashes could differ without
    // any edit.
    library.appliedHash = library.editHash(model().edits().defaultSectionColor());
    library.appliedContentHash = library.contentHash(model().edits().defaultSectionColor());
    ConvertJob download = testing::fullJob();
    // Edits are looked up by set path, so the second job needs a path of its own. It is not marked
    // as loaded from the library and has no baseline, so it reports no edits; nor does a path that
    // no job has.
    download.alsURL = "/music/Other/MultiTrack.als";
    model().jobs().setJobs({library, download});
    EXPECT_FALSE(model().edits().hasUnappliedEdits(library.alsURL));
    EXPECT_FALSE(model().edits().hasUnappliedEdits(download.alsURL));
    EXPECT_FALSE(model().edits().hasUnappliedEdits("/music/none.als"));

    model().jobs().updateJob(library.id, [](ConvertJob& job) { job.sectionNames[0] = "Outro"; });
    EXPECT_TRUE(model().edits().hasUnappliedEdits(library.alsURL));
    model().jobs().updateJob(library.id, [](ConvertJob& job) { job.sectionNames[0] = "Intro"; });
    EXPECT_FALSE(model().edits().hasUnappliedEdits(library.alsURL));
}

// The colour lookup returns an optional: a name the template lacks gives nothing, while each
// colour found must parse as hex.
TEST_F(ModelBuildOptions, TemplateSectionColoursComeFromTheTemplate)
{
    ASSERT_TRUE(waitUntil([&] { return model().edits().sectionColorsKnown(); })) << "read on the file queue as the model starts";
    EXPECT_FALSE(model().edits().templateColorHex("No Such Section Name"));
    int found = 0;
    for (const char* name : {"Verse", "Chorus", "Intro", "Bridge", "Outro"}) {
        if (const auto hex = model().edits().templateColorHex(name)) {
            ++found;
            EXPECT_TRUE(Palette::parseHex(*hex)) << name;
        }
    }
    // Names without a colour are skipped in the loop, so without this check the test would pass
    // even if the template gave none at all.
    EXPECT_GT(found, 0);
}

// Runs each case on a fresh model in two stages: before the template's colours are read no edit
// may be reported, and after they are read the answer must match the case. The template colour
// used is taken from a first, normally started model, so the test does not depend on a fixed
// value.
TEST_F(ModelBuildOptions, UntilTheTemplatesColoursAreReadAColourNeitherClaimsNorLosesAnEdit)
{
    ASSERT_TRUE(waitUntil([&] { return model().edits().sectionColorsKnown(); }));
    const DefaultSectionColor templateColors = model().edits().defaultSectionColor();
    std::string name;
    std::optional<std::string> standard;
    for (const char* each : {"Verse", "Chorus", "Intro", "Bridge", "Outro"})
        if ((standard = templateColors(each))) {
            name = each;
            break;
        }
    // The loop stops at the first section name that has a colour and leaves both name and colour
    // set. The cases below dereference the colour, so the test has to end here if none was found.
    ASSERT_TRUE(standard) << "the template colours some section";
    // Picks a colour sure to differ from the template's: red #FC393D normally, or #22A5EB when the
    // template's colour is that very red. Comparing parsed values keeps a difference in letter
    // case from counting as another colour.
    const std::string other = Palette::parseHex(*standard) == Palette::parseHex("#FC393D") ? "#22A5EB" : "#FC393D";

    // Each case: the colour the library job was read with, the colour it holds now, and
    // whether that is an edit once the template's colours are known.
    struct Case {
        const char* what;
        std::string applied;
        std::string now;
        bool edited;
    };
    const Case cases[] = {
        {"the template's own colour, as read", *standard, *standard, false},
        {"the template's own colour written in lower case", *standard, selvy::Text::lower(*standard), false},
        {"no colour turned into the template's own", "", *standard, false},
        {"the template's colour changed to another", *standard, other, true},
        {"no colour turned into another", "", other, true},
    };
    ConverterServices services;
    // Keeps the model in the unread state for as long as the test wants, so the first answer can
    // be checked without racing the read at start-up. The colours are then loaded by an explicit
    // call.
    services.readSectionColorsAtStart = false;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        harness.start(services);
        ASSERT_FALSE(model().edits().sectionColorsKnown());
        ConvertJob job = testing::fullJob();
        job.loadedFromLibrary = true;
        job.sectionNames = {name};
        job.sectionBeats = {0};
        job.sectionNotes = {""};
        job.sectionColors = {each.applied};
        // The order matters: the baseline is hashed while the job holds the applied colour, and
        // only then is the present colour put in. Hashed afterwards, the baseline would match the
        // present state and the two edited cases could not be detected.
        job.appliedHash = job.editHash(templateColors);
        job.sectionColors = {each.now};
        model().jobs().setJobs({job});
        EXPECT_FALSE(model().edits().hasUnappliedEdits(job.alsURL)) << "not claimed while the template's colours are unread";

        bool announced = false;
        // Serves as the connection's context. It is declared after the flag and so destroyed
        // before it, which ends the connection before the lambda's reference to the flag goes
        // stale; the next case makes its own pair.
        const QObject listening;
        // Connected before loading is asked for, so the announcement cannot be missed.
        QObject::connect(&model().edits(), &EditsService::sectionColorTableChanged, &listening, [&] { announced = true; });
        model().edits().loadSectionColors();
        ASSERT_TRUE(waitUntil([&] { return announced; }));
        EXPECT_EQ(model().edits().hasUnappliedEdits(job.alsURL), each.edited) << "once read, the answer is the true one";
    }
}

// The voice is resolved in three steps: the job's own, then the override stored for its set path,
// then the application's voice passed in as the argument. Each step is reached by emptying or
// missing the one before it.
TEST_F(ModelBuildOptions, TheJobsVoiceThenTheSetsVoiceThenTheApplications)
{
    model().soundLibrary().setGuideVoice("Stock/English");
    model().songChoices().setSongVoiceOverride({{"/music/A/A.als", "MultiTracks/English"}});
    ConvertJob job;
    job.alsURL = "/music/A/A.als";
    EXPECT_EQ(model().songChoices().guideVoiceForJob(job, model().soundLibrary().guideVoice()), "MultiTracks/English");
    job.guideVoice = "Mine";
    EXPECT_EQ(model().songChoices().guideVoiceForJob(job, model().soundLibrary().guideVoice()), "Mine");
    job.guideVoice.clear();
    // The override is keyed by /music/A/A.als, so moving the job to another path leaves only the
    // application's voice.
    job.alsURL = "/music/B/B.als";
    EXPECT_EQ(model().songChoices().guideVoiceForJob(job, model().soundLibrary().guideVoice()), "Stock/English");
}

TEST_F(ModelBuildOptions, LaneDefaultsAreStoredOnEveryAssignment)
{
    const std::vector<LyricDefault> lanes{LyricDefault{selvy::Uuid::random(), "Chords +LYRICS", false}};
    model().laneDefaults().setLyricDefaults(lanes);
    // Removing the key is what makes the second assignment visible. If the setter skipped equal
    // values, the key would stay missing and the next check would fail.
    harness.defaults().remove("ks12.lyricDefaults.v2");
    model().laneDefaults().setLyricDefaults(lanes);
    EXPECT_TRUE(harness.defaults().object("ks12.lyricDefaults.v2"));
    const CommandDef plain{selvy::Uuid::random(), "/loop/enable", std::nullopt};
    const CommandDef note{selvy::Uuid::random(), "", MidiMsg{false, 60, 100, {}, 1, std::nullopt}};
    model().laneDefaults().setCommandLibrary({plain, note});
    const json stored = json::parse(harness.defaults().string("ks12.commandLibrary.v1").value());
    // A command without a MIDI message must leave the key out rather than store an empty value;
    // reading back then restores it as nullopt, and the equality check after the restart includes
    // the identifiers.
    EXPECT_FALSE(stored[0].contains("midi"));
    EXPECT_TRUE(stored[1].contains("midi"));
    const ConverterModel& again = harness.start();
    EXPECT_EQ(again.laneDefaults().commandLibrary(), (std::vector<CommandDef>{plain, note}));
    EXPECT_EQ(again.laneDefaults().lyricDefaults(), lanes);
}

/// Adds one to `told` whenever any value of the sound library or its pieces tells its signal.
void countEveryValueSignal(ConverterModel& model, int& told)
{
    // The lambda is copied into each connection, but all copies share the caller's counter. The
    // list is kept by hand: a value signal that is not connected here goes unnoticed by the test
    // that expects silence.
    const auto count = [&told] { ++told; };
    using S = SoundLibraryService;
    SoundLibraryService& sounds = model.soundLibrary();
    QObject::connect(&sounds, &S::guidePackURLChanged, count);
    QObject::connect(&sounds, &S::guideVoicesChanged, count);
    QObject::connect(&sounds, &S::guideVoiceChanged, count);
    QObject::connect(&model.songChoices(), &SongChoicesService::songVoiceOverrideChanged, count);
    QObject::connect(&model.songChoices(), &SongChoicesService::timingWarningDismissedChanged, count);
    QObject::connect(&model.clickSounds(), &ClickSoundsService::clickFamiliesChanged, count);
    QObject::connect(&model.clickSounds(), &ClickSoundsService::clickTreeChanged, count);
    QObject::connect(&model.songChoices(), &SongChoicesService::cueOrderChanged, count);
    QObject::connect(&sounds, &S::guidePadOrderChanged, count);
    QObject::connect(&model.clickSounds(), &ClickSoundsService::clickPadFamiliesChanged, count);
    QObject::connect(&model.clickSounds(), &ClickSoundsService::clickPitchesChanged, count);
    QObject::connect(&sounds, &S::ableSetTransferChanged, count);
    QObject::connect(&sounds, &S::guideCueGroupsChanged, count);
    QObject::connect(&sounds, &S::soundWatcherChanged, count);
    QObject::connect(&model.guideTestSet(), &GuideTestSetService::buildingTestChanged, count);
    QObject::connect(&model.templatePads(), &TemplatePads::clickPadsCacheChanged, count);
    QObject::connect(&sounds, &S::guideFamiliesChanged, count);
}

// Starts the model with the stock packs in place and replaces sample preloading with a recorder,
// so tests can see which files would be warmed without loading them.
class SoundLibraryState : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the start, because the model looks for voices and click families as
        // it starts.
        harness.installStockPacks(true);
        ConverterServices services;
        // Called from the model's pool threads, hence the lock; readers in the tests take the same
        // one.
        services.preloadSamples = [this](const std::vector<std::filesystem::path>& files) {
            std::lock_guard lock(mutex);
            warmed.insert(warmed.end(), files.begin(), files.end());
        };
        harness.start(std::move(services));
    }
    void TearDown() override
    {
        // Warm-ups still running on the model's pool write into `warmed`; stopping joins them,
        // and taking their lock once more hands their writes to this thread before the vector
        // goes (the pool's own join is invisible to the race checker).
        harness.stop();
        const std::lock_guard lock(mutex);
    }
    ConverterModel& model() { return harness.model(); }
    SoundLibraryService& sounds() { return harness.model().soundLibrary(); }
    ClickSoundsService& clicks() { return harness.model().clickSounds(); }
    TemplatePads& pads() { return harness.model().templatePads(); }
    GuideTestSetService& guideTest() { return harness.model().guideTestSet(); }
    // Members are destroyed in reverse order, so the harness, declared last, goes before the mutex
    // and the vector that its preload callback uses.
    std::mutex mutex;
    std::vector<std::filesystem::path> warmed;
    ModelHarness harness{"sound"};
};

TEST_F(SoundLibraryState, StartUpOffersTheStockVoiceAndClassicClicksAndWarmsTheirSamples)
{
    EXPECT_EQ(sounds().guideVoice(), "Stock/English");
    EXPECT_NE(std::find(sounds().guideVoices().begin(), sounds().guideVoices().end(), "Stock/English"), sounds().guideVoices().end());
    ASSERT_FALSE(clicks().clickFamilies().empty());
    ASSERT_TRUE(pads().clickPadsCache());
    // Pad names are turned to upper case before the lookup because the family map is keyed that
    // way. A pad without an entry makes at() throw, which fails the test too.
    for (const std::string& pad : *pads().clickPadsCache())
        EXPECT_EQ(selvy::Text::caseInsensitiveCompare(clicks().clickPadFamilies().at(selvy::Text::upper(pad)), "Classic"), 0) << pad;
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return !warmed.empty();
    }));
}

// Sets up two assignments that match no installed family and refreshes. The name with the my:
// prefix marks a user's own click and must survive, while the unknown family must be replaced by
// Classic.
TEST_F(SoundLibraryState, PruningKeepsOwnClicksAndRefillsDeletedFamilies)
{
    ASSERT_TRUE(pads().clickPadsCache() && !pads().clickPadsCache()->empty());
    const std::string pad = selvy::Text::upper(pads().clickPadsCache()->front());
    auto families = clicks().clickPadFamilies();
    families[pad] = "Deleted Family";
    families["MYPAD"] = "my:Ping";
    clicks().setClickPadFamilies(families);
    bool done = false;
    clicks().refreshClickFamilies(model().fileWork(), true, [&] { done = true; });
    // The refresh works on the file queue and reports through its callback, so the map may only be
    // checked once that has run.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(clicks().clickPadFamilies().at("MYPAD"), "my:Ping");
    EXPECT_EQ(selvy::Text::caseInsensitiveCompare(clicks().clickPadFamilies().at(pad), "Classic"), 0);
}

TEST_F(SoundLibraryState, AnOutsideChangeIsAppliedWithoutWritingTheFileBack)
{
    const std::string before = readFileBytes(harness.soundLibraryFile());
    // This copy is changed in memory only and never saved. Had the model written the new values
    // back, the file would differ from the bytes read above.
    selvy::SoundLibrary outside = selvy::SoundLibrary::load(harness.userLibrary());
    outside.guideVoice = "Somebody/Else";
    outside.clickPitches = {{"ACCENT", 2}};
    sounds().applySharedSoundLibrary(outside);
    EXPECT_EQ(sounds().guideVoice(), "Somebody/Else");
    EXPECT_EQ(clicks().clickPitches(), (std::map<std::string, int64_t>{{"ACCENT", 2}}));
    EXPECT_EQ(readFileBytes(harness.soundLibraryFile()), before);

    // Counting starts after the first change has been applied, so only the second one is measured.
    // It differs in nothing but the pad mutes, and none of the connected signals may fire for
    // that.
    int told = 0;
    QObject::connect(&model().convertRun(), &ConvertRunService::convertingChanged, [&] { ++told; });
    QObject::connect(&model().sources(), &SourcesService::scanningInputChanged, [&] { ++told; });
    QObject::connect(&model().sources(), &SourcesService::zipPromptChanged, [&] { ++told; });
    countEveryValueSignal(model(), told);
    outside.clickPadMutes = {{"ACCENT", true}};
    sounds().applySharedSoundLibrary(outside);
    EXPECT_EQ(told, 0);
}

TEST_F(SoundLibraryState, AssigningTheSamePackSavesWithoutTellingObservers)
{
    // With the file deleted, its return proves that assigning an unchanged pack still saves,
    // although the signal stays silent.
    std::filesystem::remove(harness.soundLibraryFile());
    int told = 0;
    QObject::connect(&sounds(), &SoundLibraryService::guidePackURLChanged, [&] { ++told; });
    sounds().setGuidePackURL(sounds().guidePackURL());
    EXPECT_EQ(told, 0);
    // The file is written on the file queue, after what was queued before.
    model().fileWork().waitForDone();
    EXPECT_TRUE(std::filesystem::exists(harness.soundLibraryFile()));
    EXPECT_EQ(selvy::SoundLibrary::load(harness.userLibrary()).packPath, sounds().guidePackURL()->string());
}

TEST_F(SoundLibraryState, AFamilyInstalledElsewhereIsReadOnTheFileQueueAndThenOffered)
{
    const std::vector<std::string> before = sounds().guideVoices();
    // The voice name comes from the folder levels: Mine/Choir, with MAIN inside it, is offered as
    // "Mine/Choir".
    std::filesystem::create_directories(selvy::GuidePack::guideSamplesFolderURL(harness.userLibrary()) / "Mine" / "Choir" / "MAIN");
    int told = 0;
    QObject::connect(&sounds(), &SoundLibraryService::guideFamiliesChanged, [&] { ++told; });
    sounds().guideFamiliesDidChange();
    EXPECT_EQ(sounds().guideVoices(), before) << "the folders are read off the calling thread";
    ASSERT_TRUE(waitUntil([&] { return told == 1; }));
    const auto& voices = sounds().guideVoices();
    EXPECT_NE(std::find(voices.begin(), voices.end(), "Mine/Choir"), voices.end());

    // Nothing new: nothing told.
    sounds().guideFamiliesDidChange();
    // Waiting for the queue lets the reading finish, and processing events delivers what it posted
    // to this thread. Without both, the count could still be 1 merely because the result had not
    // arrived.
    model().fileWork().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
}

// Changing the pack keeps the old voices on show until the new folder has been read, then replaces
// voices and click families together, here with nothing.
TEST_F(SoundLibraryState, AnotherPackChosenLaterIsReadOnTheFileQueue)
{
    const auto stock = sounds().guidePackURL();
    ASSERT_TRUE(stock);
    ASSERT_FALSE(sounds().guideVoices().empty());
    sounds().setGuidePackURL(harness.root() / "No Pack Here");
    EXPECT_FALSE(sounds().guideVoices().empty()) << "the folders are read off the calling thread";
    ASSERT_TRUE(waitUntil([&] { return sounds().guideVoices().empty(); })) << "a folder without a pack offers no family";
    EXPECT_TRUE(clicks().clickFamilies().empty());

    // Two choices in a row: the last one's reading is what shows.
    sounds().setGuidePackURL(harness.root() / "No Pack Either");
    sounds().setGuidePackURL(stock);
    ASSERT_TRUE(waitUntil([&] { return !sounds().guideVoices().empty(); }));
    // The voices are back already, but a late result from the first of the two choices could still
    // empty them. Draining the queue and the events gives it the chance to arrive before the final
    // checks.
    model().fileWork().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sounds().guideVoices().empty());
    EXPECT_FALSE(clicks().clickFamilies().empty());
}

TEST_F(SoundLibraryState, TheGuideTestSetIsBuiltOnceAtATime)
{
    model().settings().setDestination(harness.root());
    bool finished = false;
    bool succeeded = false;
    guideTest().buildGuideTestSet([&](bool ok) {
        finished = true;
        succeeded = ok;
    });
    // The building flag and the status are set before the call returns, which is what lets a
    // second request be recognised at once.
    EXPECT_TRUE(guideTest().buildingTest());
    EXPECT_EQ(model().jobs().status(), "Building the guide test set\u2026");
    bool secondRan = false;
    guideTest().buildGuideTestSet([&](bool) { secondRan = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(succeeded);
    // A request made during a build is dropped, not queued: its callback has not run even when the
    // first build is finished.
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(guideTest().buildingTest());
    EXPECT_EQ(model().jobs().status(), "\u2705 Guide test set built: open it in Ableton and play from the top.");
    EXPECT_TRUE(std::filesystem::exists(harness.root() / "Guide Cue Test.als"));
}

// The destination's parent folder does not exist, so writing fails. The callback must run all the
// same, or callers would wait forever.
TEST_F(SoundLibraryState, ATestSetThatCannotBeWrittenSaysSo)
{
    model().settings().setDestination(harness.root() / "missing" / "folder");
    bool finished = false;
    guideTest().buildGuideTestSet([&](bool) { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the reason after the prefix is left open because it varies.
    EXPECT_EQ(model().jobs().status().rfind("\u26A0\uFE0F Test set failed: ", 0), 0u) << model().jobs().status();
}

TEST(SoundLibraryWatching, AChangeMadeElsewhereReachesTheModel)
{
    ModelHarness harness("watch");
    harness.watch(true);
    ConverterModel& model = harness.start();
    ASSERT_TRUE(model.soundLibrary().hasSoundWatcher());
    // Writes the shared file directly, bypassing the model, so the new pad order can reach the
    // model only through its watcher.
    selvy::SoundLibrary::update(harness.userLibrary(), [](selvy::SoundLibrary& library) { library.guidePadOrder = {"VERSE", "CHORUS"}; });
    EXPECT_TRUE(waitUntil([&] { return model.soundLibrary().guidePadOrder() == std::vector<std::string>{"VERSE", "CHORUS"}; }));
}

// Passing no folder drops the override and its stored key; passing a folder sets the override
// again. Both effects show as soon as the call returns, while the installation itself is reported
// later through the callback.
TEST(SoundLibraryOverride, ReturningToTheDetectedLibraryRemovesTheOverride)
{
    ModelHarness harness("override");
    ConverterModel& model = harness.start();
    EXPECT_TRUE(model.soundLibrary().hasUserLibraryOverride());
    int done = 0;
    model.soundLibrary().reinstallBundledPacks(std::nullopt, [&] { ++done; });
    EXPECT_FALSE(model.soundLibrary().hasUserLibraryOverride());
    EXPECT_FALSE(harness.defaults().object(selvy::GuidePack::userLibraryDefaultsKey));
    model.soundLibrary().reinstallBundledPacks(harness.userLibrary(), [&] { ++done; });
    EXPECT_TRUE(model.soundLibrary().hasUserLibraryOverride());
    // Both installations must report back before the pack folder is checked, since it has to end
    // up in the library chosen last.
    ASSERT_TRUE(waitUntil([&] { return done == 2; }));
    EXPECT_EQ(model.soundLibrary().guidePackURL(), selvy::GuidePack::guideSamplesFolderURL(harness.userLibrary()));
    std::filesystem::remove_all(selvy::GuidePack::standardUserLibraryURL().parent_path().parent_path());
}

}  // namespace
}  // namespace kestrova
