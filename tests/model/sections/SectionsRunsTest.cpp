// The Sections tab's worker runs over fakes: the click import's analysis (newer readings
// supersede older ones, one that ends after the panel closed touches nothing, fewer than two hits
// never reach the song) and its preview, the guide-cue detection (a stem that could not be read
// stores nothing, the editor's path moves cues back by the audio start, a re-match asks first
// once the user dragged a detected cue) and the crop sheet's "Use crop".
#include "sections/SectionsClickImportRun.h"
#include "sections/SectionsCropRun.h"
#include "sections/SectionsDetectionRun.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <deque>
#include <fstream>

namespace kestrova::sections {
namespace {

namespace fs = std::filesystem;

/// Tasks wait here until the test runs them, in any order.
struct TaskQueue {
    // Waiting work in the order it was handed over: index 0 is the oldest task. Tests pick an
    // index to decide which task ends first.
    std::deque<std::function<void()>> tasks;
    // Stands in for a background thread. The returned function stores the task and runs nothing,
    // so a test can look at the state while work is still pending. It captures this queue by
    // pointer, so the queue must outlive every object that was given the runner.
    std::function<void(std::function<void()>)> runner()
    {
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    void runAt(std::size_t index)
    {
        // The task leaves the queue before it runs, because running it may push new tasks and the
        // deque must be consistent by then. Later tasks move down one place: after runAt(1) the
        // older task is still at index 0.
        auto task = std::move(tasks[index]);
        tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(index));
        task();
        // Results that a task posts to the event loop arrive here, so after runAt() a test can
        // check what the task's end did.
        QCoreApplication::processEvents();
    }
    // Runs tasks oldest first until none is left, including those added by tasks along the way.
    // The last processEvents() also delivers pending events when the queue was empty from the
    // start.
    void settle()
    {
        while (!tasks.empty()) runAt(0);
        QCoreApplication::processEvents();
    }
};

// Records what the preview asks of the player: the audio offset, the click file, and how often
// playing started and the timeline was given back. Calls that no test checks do nothing.
class FakeClickPlayer : public ClickPreviewPlayer {
public:
    double fileDuration() const override { return 60; }
    void pause() override {}
    void setLeadSeconds(double) override {}
    void setAudioOffset(double seconds) override { offset = seconds; }
    double audioOffset() const override { return offset; }
    void clearGuide() override {}
    // Keeps the file so a test can see that the recording itself was handed over; the second
    // argument is ignored.
    void setClickFile(const std::optional<fs::path>& file, double) override { click = file; }
    void setClickRender(std::shared_ptr<const preview::TemporaryRenderFile>, double) override {}
    void playFromSongStart() override { ++plays; }
    void restoreTimeline() override { ++restores; }
    double offset = 0;
    std::optional<fs::path> click;
    int plays = 0;
    int restores = 0;
};

// Builds an analysis of evenly spaced hits. With the defaults, 4 hits fall at 1.0, 1.5, 2.0 and
// 2.5 s, and the average is 60 / 0.5 = 120 BPM.
ClickAnalysis steadyHits(std::size_t count, double spacing = 0.5, double first = 1.0)
{
    ClickAnalysis analysis;
    for (std::size_t i = 0; i < count; ++i) analysis.onsets.push_back(first + spacing * static_cast<double>(i));
    analysis.averageBPM = 60 / spacing;
    // A tempo needs an interval between two hits, so a single hit gets no tempo point.
    if (count > 1) analysis.tempoPoints = {{0, 60 / spacing}};
    return analysis;
}

// Members are destroyed in reverse order of declaration, so the run goes before the binding,
// player, thread pool and queue it works with. Keep the run declared after them.
class ClickImportRunTest : public ::testing::Test {
protected:
    // Called by each test rather than from SetUp(), so that a test can first change the job the
    // binding is built from, such as its click mutes.
    void make()
    {
        job.isManual = true;
        job.meta.bpm = 100;
        job.meta.timeSig = "4:4";
        binding = std::make_unique<SectionsJobBinding>(job);
        ClickImportServices services;
        services.runInBackground = queue.runner();
        services.previewPool = &previewRenders;
        // The file name picks the outcome: bad.wav fails with a problem, one.wav gives 1 hit,
        // b.wav gives 8 and other names give 4. The differing counts tell a test whose reading was
        // kept.
        services.analyze = [](const fs::path& file, ClickSubdivision) {
            ClickAnalysisResult result;
            if (file.filename() == "bad.wav") result.problem = "\u201cbad.wav\u201d could not be read.";
            else result.analysis = steadyHits(file.filename() == "one.wav" ? 1 : file.filename() == "b.wav" ? 8 : 4);
            return result;
        };
        // Notes the mutes of each read and returns an empty setup, since the tests check when and
        // with what the sounds are read, not the sounds.
        services.padSetup = [this](const std::map<std::string, bool>& mutes) {
            padReads.push_back(mutes);
            return preview::ClickLane::PadSetup{};
        };
        run = std::make_unique<ClickImportRun>(*binding, player, nullptr, std::move(services));
    }

    /// The song as another view (the Song tab) leaves it, with these click mutes.
    void muteElsewhere(std::map<std::string, bool> mutes)
    {
        ConvertJob changed = binding->job();
        changed.clickMutes = std::move(mutes);
        binding->replace(changed);
    }

    ConvertJob job;
    TaskQueue queue;
    // Outlives the run, whose preview renders on it.
    QThreadPool previewRenders;
    FakeClickPlayer player;
    std::unique_ptr<SectionsJobBinding> binding;
    std::unique_ptr<ClickImportRun> run;
    /// The click mutes each read of the user's click sounds was given.
    std::vector<std::map<std::string, bool>> padReads;
};

TEST_F(ClickImportRunTest, ANewerReadingSupersedesAnOlderOne)
{
    make();
    run->open(fs::path("a.wav"));
    run->chooseFile("b.wav");
    // Both readings must be waiting before they are run out of order; otherwise index 1 would be
    // out of range.
    ASSERT_EQ(queue.tasks.size(), 2u);
    queue.runAt(1);  // b's reading ends first
    queue.runAt(0);  // a's ends late and is dropped
    EXPECT_FALSE(run->analyzing());
    EXPECT_EQ(run->import().source, fs::path("b.wav"));
    // 8 hits are b.wav's; a late result from a.wav would have left 4.
    EXPECT_EQ(run->import().hitCount, 8u);
}

TEST_F(ClickImportRunTest, TheClickSoundsFollowTheMutesTheSongHasNow)
{
    using Mutes = std::map<std::string, bool>;
    // A mute present when the run is built. It is replaced before the import opens, so the
    // expected single read with Lo alone shows that the mutes are taken at opening.
    job.clickMutes = {{"Hi", true}};
    make();
    // Muted elsewhere after the tab opened, before the import opens.
    muteElsewhere({{"Lo", true}});
    run->open(fs::path("a.wav"));
    queue.settle();
    // Exactly one read is expected for the opening. It also makes sure that the later back() has
    // an element.
    ASSERT_EQ(padReads, (std::vector<Mutes>{{{"Lo", true}}}));

    // Muted elsewhere while the import is open: the sounds are read again with the new mutes.
    muteElsewhere({{"Lo", false}});
    queue.settle();
    EXPECT_EQ(padReads.back(), (Mutes{{"Lo", false}}));

    // Unchanged mutes read nothing again.
    run->chooseFile("b.wav");
    queue.settle();
    // The two reads are the opening and the changed mute; choosing another file with the same
    // mutes adds none.
    EXPECT_EQ(padReads.size(), 2u);
}

TEST_F(ClickImportRunTest, SoundsReadForMutesTheSongNoLongerHasAreDropped)
{
    make();
    run->open(fs::path("a.wav"));
    // The queue has not run yet, so the song changes between the request and its result. The last
    // read must carry the new mutes.
    muteElsewhere({{"Hi", true}});  // while the first reading is under way
    queue.settle();
    EXPECT_EQ(padReads.back(), (std::map<std::string, bool>{{"Hi", true}}));
    // The sounds kept are the newest: opening again reads none.
    const std::size_t reads = padReads.size();
    run->chooseFile("b.wav");
    queue.settle();
    EXPECT_EQ(padReads.size(), reads);
}

TEST_F(ClickImportRunTest, AReadingThatEndsAfterThePanelClosedOrWentTouchesNothing)
{
    make();
    run->open(fs::path("a.wav"));
    // Closing leaves the reading in the queue. Its result arrives during settle() and must not
    // fill the import, so hitCount stays empty.
    run->close();
    queue.settle();
    EXPECT_FALSE(run->import().hitCount);

    run->open(fs::path("a.wav"));
    // Destroys the run while its task is still queued, so neither the task nor its delivery may
    // use the run afterwards.
    run.reset();
    queue.settle();  // the run has gone: its result is dropped without a crash
    EXPECT_EQ(binding->job().tempoPoints.size(), 0u);
}

TEST_F(ClickImportRunTest, FewerThanTwoHitsOrAnUnreadableFileNeverReachTheSong)
{
    make();
    // The serialized song serves as a snapshot: comparing the bytes notices a change in any stored
    // field, not just in the tempo.
    const std::string before = binding->job().draftBytes();
    // Both files go through the same run, so the second pass also covers choosing a file after a
    // failure. one.wav is read but has too few hits; bad.wav is not read at all.
    for (const char* file : {"one.wav", "bad.wav"}) {
        SCOPED_TRACE(file);
        run->chooseFile(file);
        queue.settle();
        ASSERT_TRUE(run->problem().has_value());
        EXPECT_NE(run->problem()->find(file), std::string::npos);
        EXPECT_FALSE(run->canApply());
        // apply() returns a problem when it refuses and nothing when it has written the song. It
        // refuses by itself, even if a caller skips canApply().
        EXPECT_TRUE(run->apply().has_value());
        EXPECT_EQ(binding->job().draftBytes(), before);
    }
}

// Works on b.wav's 8 hits, which run from 1.0 to 4.5 s in steps of 0.5 s. The test follows one
// import from listening through a new bar 1 to the written song.
TEST_F(ClickImportRunTest, ApplyWritesTheChosenBarOneAndGivesThePlayerBack)
{
    make();
    run->open(fs::path("b.wav"));
    queue.settle();
    // With the original chosen, the player gets the recording itself through setClickFile(), which
    // the fake records.
    run->setHearOriginal(true);
    run->toggleListen();
    EXPECT_EQ(run->preview().state(), ClickPreviewRun::State::playing);
    EXPECT_EQ(player.click, fs::path("b.wav"));
    // Bar 1 starts out on the first hit, at 1.0 s.
    EXPECT_DOUBLE_EQ(player.offset, 1.0);

    // A new bar 1 restarts the preview there.
    run->setBarOne(2, 0.01);
    // One play came from toggleListen() and one from the restart at the new bar 1.
    EXPECT_EQ(player.plays, 2);
    EXPECT_DOUBLE_EQ(player.offset, 2.01);

    run->setMode(ClickTempoMode::normalize);
    run->setNormalizeBPM(120);
    EXPECT_FALSE(run->apply().has_value());
    EXPECT_EQ(run->preview().state(), ClickPreviewRun::State::stopped);
    // A single restore in total: applying gives the timeline back, while the restart for the new
    // bar 1 did not.
    EXPECT_EQ(player.restores, 1);
    const ConvertJob& song = binding->job();
    EXPECT_EQ(song.clickImportURL, fs::path("b.wav"));
    ASSERT_TRUE(song.audioStartSec.has_value());
    EXPECT_DOUBLE_EQ(*song.audioStartSec, 2.01);
    EXPECT_DOUBLE_EQ(song.meta.bpm, 120);
    // Hits before bar 1 are left out: of 8 hits, indexes 2 to 7 remain, which makes 6 markers.
    // Normalizing describes the tempo by these markers and the fixed 120 BPM, so no tempo points
    // are stored.
    EXPECT_EQ(song.warpMarkers.size(), 6u);
    EXPECT_TRUE(song.tempoPoints.empty());
}

TEST_F(ClickImportRunTest, ASubdivisionChangeStopsThePreviewAndReadsAgain)
{
    make();
    run->open(fs::path("a.wav"));
    queue.settle();
    run->setHearOriginal(true);
    run->toggleListen();
    // The old hits belong to the old subdivision, so they are dropped at once instead of staying
    // until the new reading ends. In between the run is analyzing and has no hits.
    run->setSubdivision(ClickSubdivision::eighth);
    EXPECT_EQ(run->preview().state(), ClickPreviewRun::State::stopped);
    EXPECT_EQ(player.restores, 1);
    EXPECT_TRUE(run->analyzing());
    EXPECT_FALSE(run->hasHits());
    queue.settle();
    EXPECT_TRUE(run->hasHits());
}

// ---- Detection --------------------------------------------------------------------------------

class NullPlayer : public SectionsPlayerPort {
public:
    void setClick(RenderFile, double) override {}
    void setGuide(RenderFile) override {}
    bool isPlaying() const override { return false; }
    double position() const override { return 0; }
    void play(double) override {}
    void loadStems(const std::vector<fs::path>&) override {}
    void pause() override {}
    // The offset is the one value this player keeps, so that audioOffset() answers with what was
    // last set; it reports a 60 s file that is not playing.
    void setAudioOffset(double seconds) override { offset = seconds; }
    void setLeadSeconds(double) override {}
    double fileDuration() const override { return 60; }
    double audioOffset() const override { return offset; }
    void setPosition(double) override {}
    void seek(double) override {}
    double offset = 0;
};

// Places a cue as at 120 BPM, where a beat lasts half a second: placed(8, ...) starts at 4 s and
// ends at 4.5 s.
selvy::racks::PlacedGuideCue placed(double beat, const std::string& label)
{
    return {beat / 2, beat / 2 + 0.5, beat, label, "audio", 0.9f};
}

class GuideDetectionRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random name gives each test its own folder, so tests running side by side do not find
        // each other's stems.
        dir = fs::temp_directory_path() / ("detection-run-" + selvy::Uuid::random().text());
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // The run refers to the controller, so it has to go first. The folder is removed last, and
        // a failure to remove it is ignored rather than thrown.
        run.reset();
        controller.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // The controller and the detection share one queue, so a test controls the order of all their
    // background work. Job fields a test needs are set before this call.
    void make()
    {
        PreviewRenderers renderers;
        renderers.runInBackground = queue.runner();
        SectionsServices services;
        services.runInBackground = queue.runner();
        controller = std::make_unique<SectionsController>(job, player, std::move(renderers), std::move(services));
        DetectionServices detection;
        detection.runInBackground = queue.runner();
        detection.engine = [] { return std::string("audio"); };
        // Differs from the voice a test gives the song, so the recorded request shows which of the
        // two was used.
        detection.appVoice = [] { return std::string("App"); };
        // Records each request when its task runs, not when it is queued; the order in asked is
        // therefore the order in which tests run the tasks.
        detection.analyze = [this](const GuideDetectionRequest& request) {
            asked.push_back(request);
            GuideDetectionResult result;
            if (request.guideStem.filename() == "unreadable.wav") result.problem = "\u201cunreadable.wav\u201d could not be read.";
            else result.placements = {placed(8, request.guideStem.stem().string())};
            return result;
        };
        run = std::make_unique<GuideDetectionRun>(*controller, std::move(detection));
    }

    fs::path dir;
    ConvertJob job;
    NullPlayer player;
    TaskQueue queue;
    std::vector<GuideDetectionRequest> asked;
    std::unique_ptr<SectionsController> controller;
    std::unique_ptr<GuideDetectionRun> run;
};

TEST_F(GuideDetectionRunTest, AStemThatCouldNotBeReadStoresNothingAndSaysSo)
{
    // A cue that is already there, to show that a failed detection does not clear the list.
    job.guideCues = {GuideCue{}};
    job.guideCues.front().label = "VERSE";
    make();
    run->detectFile(dir / "unreadable.wav");
    EXPECT_TRUE(run->detecting());
    queue.settle();
    EXPECT_FALSE(run->detecting());
    ASSERT_TRUE(run->problem().has_value());
    EXPECT_NE(run->problem()->find("unreadable.wav"), std::string::npos);
    EXPECT_EQ(controller->job().guideCues.size(), 1u);
    // A failed reading does not count as loaded, unlike a detection that stored its cues.
    EXPECT_FALSE(controller->job().guideCuesLoaded);
}

TEST_F(GuideDetectionRunTest, TheEditorsPathMovesCuesBackByTheAudioStartAndTheNewestRunWins)
{
    job.isManual = true;
    job.meta.bpm = 120;
    job.meta.timeSig = "4:4";
    job.audioStartSec = 2.0;
    job.guideVoice = "Song";
    make();
    run->detectFile(dir / "older.wav");
    run->detectFile(dir / "newer.wav");
    // The newer run ends first. The older one then ends late with a cue labelled "older", which
    // must not replace the stored one.
    queue.runAt(1);
    queue.runAt(0);
    queue.settle();
    const ConvertJob& song = controller->job();
    ASSERT_EQ(song.guideCues.size(), 1u);
    EXPECT_EQ(song.guideCues.front().label, "newer");
    EXPECT_DOUBLE_EQ(song.guideCues.front().beat.beats(), 4);  // beat 8 is 4 s; 2 s of audio come before bar 1
    EXPECT_TRUE(song.guideCuesLoaded);
    // The song's own family, not the app's.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().family, "Song");
}

TEST_F(GuideDetectionRunTest, OpeningDetectsFromTheFirstGuideStemInNameOrder)
{
    // b is written before a, so the order of creation cannot give the expected answer. In byte
    // order the capital D sorts first, so Drums.wav would win if the name were not also checked
    // for "guide". The content does not matter, as the fake does not read it.
    for (const char* name : {"b Guide.wav", "a guide.wav", "Drums.wav"}) std::ofstream(dir / name) << "x";
    make();
    run->autoDetect(dir, false);
    queue.settle();
    // One stem is analyzed, although two names contain "guide".
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().guideStem.filename(), "a guide.wav");
    EXPECT_DOUBLE_EQ(controller->job().guideCues.front().beat.beats(), 8);  // the set's timeline: no shift

    // Loaded once: opening again does not search.
    run->autoDetect(dir, false);
    EXPECT_TRUE(queue.tasks.empty());
}

TEST_F(GuideDetectionRunTest, AReMatchAsksFirstOnceTheUserDraggedADetectedCue)
{
    for (const char* name : {"guide.wav"}) std::ofstream(dir / name) << "x";
    make();
    run->autoDetect(dir, true);
    queue.settle();
    // Freshly detected cues stand where the detection put them, so a re-match would lose nothing.
    EXPECT_FALSE(run->wouldDropUserCues());

    const selvy::Uuid id = controller->job().guideCues.front().id;
    // Moves the cue from beat 8 to 12 through the controller, as a drag would. The cue keeps its
    // id, by which movedCues() reports it.
    controller->edit([](ConvertJob& song) { song.guideCues.front().beat = storedBeat(12); });
    EXPECT_TRUE(run->wouldDropUserCues());
    EXPECT_EQ(run->movedCues().count(id), 1u);

    // rematch() does not ask by itself: it replaces the moved cue and beat 8 is back. A caller has
    // to check wouldDropUserCues() before calling it.
    run->rematch(dir);
    queue.settle();
    EXPECT_FALSE(run->wouldDropUserCues());
    EXPECT_DOUBLE_EQ(controller->job().guideCues.front().beat.beats(), 8);
}

TEST_F(GuideDetectionRunTest, AReMatchForANewFamilySupersedesTheRunStillListeningInTheOldOne)
{
    std::ofstream(dir / "guide.wav") << "x";
    make();
    std::string voice = "Old";
    // Replaces the run from make() with one whose app voice can change during the test. The voice
    // is captured by reference, so each new detection sees its current value.
    run = std::make_unique<GuideDetectionRun>(*controller, [&] {
        DetectionServices detection;
        detection.runInBackground = queue.runner();
        detection.engine = [] { return std::string("audio"); };
        detection.appVoice = [&voice] { return voice; };
        detection.analyze = [this](const GuideDetectionRequest& request) {
            asked.push_back(request);
            GuideDetectionResult result;
            // The family decides both the label and the beat, 4 for Old and 8 for New, so a result
            // shows which family it was detected in.
            result.placements = {placed(request.family == "Old" ? 4 : 8, request.family)};
            return result;
        };
        return detection;
    }());
    run->autoDetect(dir, false);
    voice = "New";
    run->rematch(dir);
    // Both detections are still queued at this point, so no cues have been stored yet.
    EXPECT_TRUE(controller->job().guideCues.empty());
    // The New detection ends first and the Old one after it. The late end must neither store cues
    // nor leave the run detecting.
    queue.runAt(1);
    queue.runAt(0);
    queue.settle();
    EXPECT_FALSE(run->detecting());
    ASSERT_EQ(controller->job().guideCues.size(), 1u);
    EXPECT_EQ(controller->job().guideCues.front().label, "New") << "the old family's cues never land";
    EXPECT_TRUE(controller->job().guideCuesLoaded);
}

// ---- Crop ------------------------------------------------------------------------------------

TEST(CueCropRunTest, ACropThatCouldNotBeStoredLeavesTheSongAsItWas)
{
    ConvertJob job;
    GuideCue cue;
    cue.label = "VERSE";
    cue.start = storedSeconds(1);
    cue.end = storedSeconds(2);
    job.guideCues = {cue};
    SectionsJobBinding binding(job);
    TaskQueue queue;
    CropServices services;
    services.runInBackground = queue.runner();
    // Captured by reference, so clearing it later lets the same run succeed on its second try.
    bool fail = true;
    services.save = [&](const CueCropRecording& crop) {
        CueCropSaved saved;
        if (fail) saved.problem = "The crop starts past the end of \u201c" + crop.recording.filename().string() + "\u201d.";
        else saved.stored = fs::path("VERSE_Imported.wav");
        return saved;
    };
    CueCropRun run(binding, services);
    QString problem;
    std::optional<fs::path> stored;
    QObject::connect(&run, &CueCropRun::failed, [&](const QString& said) { problem = said; });
    QObject::connect(&run, &CueCropRun::applied, [&](const selvy::Uuid&, const std::optional<fs::path>& file) { stored = file; });

    const std::string before = binding.job().draftBytes();
    // The refusal comes from the flag; the fake does not look at 300 and 301. The save waits in
    // the queue, which is why saving() can be seen as true.
    run.useCrop(cue, CueCropRecording{"guide.wav", 300, 301, "VERSE", "Mia", {}});
    EXPECT_TRUE(run.saving());
    queue.settle();
    EXPECT_TRUE(problem.contains("guide.wav"));
    EXPECT_EQ(binding.job().draftBytes(), before);

    fail = false;
    // After a failure the same run accepts another crop. This one is stored, so the cue's start
    // moves from 1 to 1.2 s and its source becomes "user".
    run.useCrop(cue, CueCropRecording{"guide.wav", 1.2, 1.8, "VERSE", "Mia", {}});
    queue.settle();
    EXPECT_EQ(stored, fs::path("VERSE_Imported.wav"));
    EXPECT_DOUBLE_EQ(binding.job().guideCues.front().start.value(), 1.2);
    EXPECT_EQ(binding.job().guideCues.front().source, "user");
}

TEST(CueCropRunTest, ALoadKeepsTheHandlesTheUserMovedAndReachesNoClosedSheet)
{
    CropSheet shown = makeCropSheet("guide.wav", 20, 22, "VERSE", 0, 120, std::nullopt);
    // The handle the user moved while the sheet was still loading.
    shown.trimStart = 20.4;
    CropSheet loaded = makeCropSheet("guide.wav", 20, 22, "VERSE", 0, 120, 180);
    // The load brings a window of 19 to 21.5 s. The moved handle at 20.4 lies inside and stays,
    // the end handle is pulled in to 21.5, and the peaks are taken over.
    loaded.windowStart = 19;
    loaded.windowEnd = 21.5;
    loaded.peaks = {0.1f, 0.5f};
    takeLoadedCropSheet(shown, loaded);
    EXPECT_DOUBLE_EQ(shown.trimStart, 20.4);
    EXPECT_DOUBLE_EQ(shown.trimEnd, 21.5);  // kept within the fitted window
    EXPECT_EQ(shown.peaks.size(), 2u);

    ConvertJob job;
    SectionsJobBinding binding(job);
    TaskQueue queue;
    CropServices services;
    services.runInBackground = queue.runner();
    services.load = [](const CropSheet& asked) { return asked; };
    CueCropRun run(binding, services);
    int delivered = 0;
    auto receiver = std::make_unique<QObject>();
    run.load(shown, receiver.get(), [&](const CropSheet&) { ++delivered; });
    // The receiver goes while the load is still queued; the run itself stays alive. Its end alone
    // must keep the callback from being called.
    receiver.reset();
    queue.settle();
    EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace kestrova::sections
