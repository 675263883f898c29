// The Sections tab's controller over a fake player, renderers and files: the job binding, the
// click and guide previews and their reuse, the load, the guide family, the guide recording's
// phrases, and work that finishes after the tab has gone.
#include "sections/SectionsController.h"
#include "sections/lanes/SectionsGuideLanes.h"
#include "sections/SectionsSectionList.h"
#include "sections/SectionsWaveform.h"
#include "fixtures/AudioFixtures.h"
#include "packs/GuidePackIndex.h"
#include "songcard/SongCard.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <deque>
#include <fstream>

namespace kestrova::sections {
namespace {

namespace fs = std::filesystem;

// Stands in for the playing engine with plain fields. Nothing moves by itself: a test sets
// `playing` and `pos` to pretend that the song runs, and reads the lists to see what it was asked
// to do.
class FakePlayer : public SectionsPlayerPort {
public:
    void setClick(RenderFile file, double) override
    {
        // A null file takes the track off the player, so the tests read a null `click` or `guide`
        // as silent.
        click = std::move(file);
        ++clickSets;
    }
    void setGuide(RenderFile file) override
    {
        guide = std::move(file);
        ++guideSets;
    }
    bool isPlaying() const override { return playing; }
    double position() const override { return pos; }
    // Notes where playback was asked to begin but leaves `playing` as it is; a test that needs a
    // running song sets that itself.
    void play(double from) override { plays.push_back(from); }
    void loadStems(const std::vector<fs::path>& files) override
    {
        stems = files;
        // No stems, or a mix that is still to come, give a length of 0, which stands for a player
        // without audio. Otherwise it is 60 s at once.
        duration = files.empty() || mixLater ? 0 : 60;
    }
    void pause() override { playing = false; }
    void setAudioOffset(double seconds) override { offset = seconds; }
    void setLeadSeconds(double seconds) override { lead = seconds; }
    double fileDuration() const override { return duration; }
    double audioOffset() const override { return offset; }
    void setPosition(double seconds) override { pos = seconds; }
    // Moves the position as `setPosition` does, but is also listed, so a test can tell a real seek
    // from a playhead that was only moved.
    void seek(double seconds) override
    {
        pos = seconds;
        seeks.push_back(seconds);
    }

    RenderFile click;
    RenderFile guide;
    int clickSets = 0;
    int guideSets = 0;
    bool playing = false;
    double pos = 0;
    std::vector<double> plays;
    std::vector<double> seeks;
    std::vector<fs::path> stems;
    // Set from the start, so the player claims to have audio even before the stems are loaded. One
    // test below depends on this to ask for a render before the load.
    double duration = 60;
    bool mixLater = false;  ///< the mix is made after the stems are handed over
    double offset = 0;
    double lead = 0;
};

// Runs the controller on the test's thread alone. Background work goes into `queue` and waits
// there until the test runs it, so a test can choose the order in which tasks end. The song and
// the switches in the fields are set before `make()` or `loaded()` builds the controller.
class SectionsControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random name keeps tests that run at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("sections-controller-" + selvy::Uuid::random().text());
        fs::create_directories(dir);
        job.isManual = true;
        job.meta.bpm = 120;
        job.meta.timeSig = "4:4";
        // VERSE is the one word the fake sample map records, so this cue gives the guide something
        // to say.
        job.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(8), "VERSE"}};
    }
    void TearDown() override
    {
        // The controller goes first, then the tasks it left behind, which are destroyed without
        // being run.
        controller.reset();
        queue.clear();
        // With an error code the removal reports a failure instead of throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    RenderFile renderFile(const std::string& tag)
    {
        // The running number is shared by clicks and guides, so each render has a file of its own
        // and none overwrites another.
        const fs::path file = dir / (tag + "-" + std::to_string(++files) + ".caf");
        // The file is really written, and closed at the end of this statement, so tests can see on
        // disk whether a dropped render took its file with it.
        std::ofstream(file) << "x";
        return std::make_shared<preview::TemporaryRenderFile>(file);
    }

    void make()
    {
        PreviewRenderers renderers;
        // The same queue serves the previews here and the services below, so an index given to
        // `runTask` counts both kinds of task in the order they were added.
        renderers.runInBackground = [this](std::function<void()> task) { queue.push_back(std::move(task)); };
        renderers.click = [this](const preview::ClickLane::Params&) -> RenderFile {
            // Counted before the outcome is known, so a failed render counts as well.
            ++clickRenders;
            return failClick ? nullptr : renderFile("click");
        };
        renderers.guide = [this](const GuideSchedule&) -> RenderFile {
            ++guideRenders;
            return renderFile("guide");
        };
        SectionsServices services;
        services.runInBackground = [this](std::function<void()> task) { queue.push_back(std::move(task)); };
        services.readSong = [this](const ConvertJob&) {
            ++songReads;
            SongFiles read = songFiles;
            // The stems are only names; no such files are written, which keeps the folder free for
            // counting render files.
            read.stems = {dir / "a.wav", dir / "b.wav"};
            return read;
        };
        services.laneSettings = [](const ConvertJob&) { return GuideLaneSettings{1, true, true}; };
        // The song's own voice wins, and an empty one falls back to Settings. `appVoice` is read
        // at each call, so a test changes the Settings voice by assigning it.
        services.guideFamily = [this](const ConvertJob& song) { return song.guideVoice.empty() ? appVoice : song.guideVoice; };
        services.sampleMap = [this](const std::string& family) {
            ++sampleReads;
            lastFamily = family;
            // The file's name carries the family, as in "Ana-verse.wav", so a test can tell whose
            // samples arrived. Only VERSE has a recording.
            return std::map<std::string, fs::path>{{"VERSE", dir / (family + "-verse.wav")}};
        };
        services.padSetup = [this](const ConvertJob& song) {
            ++padLookups;
            // `pad` is read when the task runs and not when it is queued. A new name gives a
            // different setup, which is how the tests make a click sound change.
            preview::ClickLane::PadSetup setup{.samples = {{36, dir / pad}}};
            // The song maps a name to a flag, so an entry that is present but false is not a mute.
            for (const auto& [name, muted] : song.clickMutes)
                if (muted) setup.muted.insert(name);
            return setup;
        };
        services.readGuide = [](const fs::path&) {
            GuideRecording recording;
            recording.peaks = {0.5f};
            recording.duration = 60;
            // Seconds in the recording itself. The test of a later audio start expects them moved
            // into song time.
            recording.phrases = {{6, 7}};
            return recording;
        };
        services.scoreCues = [this](const ScoreRequest& request) {
            ++scoreRuns;
            std::map<selvy::Uuid, float> scores;
            // Each guide cue in the request gets the same score, so the number of scores tells how
            // many cues were sent.
            for (const GuideCue& cue : request.song.guideCues) scores[cue.id] = 0.5f;
            return scores;
        };
        services.teach = [this](const TeachRequest&) { ++teachRuns; };
        services.guidePack = [this] {
            ++packReads;
            return pack;
        };
        // Only a test of the spellings reads their pack: the other tests count the queue's tasks.
        if (spellLabels)
            services.spellingPack = [this] {
                // Counted apart from `packReads`, which belongs to the re-spelling of a library
                // song's labels.
                ++spellingPackReads;
                return pack;
            };
        controller = std::make_unique<SectionsController>(job, player, std::move(renderers), std::move(services));
    }

    /// A pack with three families that spell the chorus their own ways.
    void writePack()
    {
        // The family is the path above MAIN and may be nested, as in "Stock/Spanish Female". The
        // three files record one word as CHORUS, CORO and "Cleo - CHORUS", the last with its
        // family's name in front.
        for (const char* file : {"Anna/MAIN/CHORUS.wav", "Stock/Spanish Female/MAIN/CORO.wav", "Cleo/MAIN/Cleo - CHORUS.wav"})
            selvy::fixtures::writeAudio(dir / "pack" / file, selvy::fixtures::tone(0.1, 440, 8000));
        std::optional<selvy::GuidePackIndex> index = selvy::GuidePackIndex::build(dir / "pack");
        // A failed assertion here leaves this helper but not the test that called it; `pack` then
        // stays null.
        ASSERT_TRUE(index);
        pack = std::make_shared<const selvy::GuidePackIndex>(std::move(*index));
    }

    /// A finished song from the library in `family`, its cues spelled as the family records them.
    void libraryJob(const std::string& family, const std::string& label)
    {
        // The song is not manual and is marked as loaded from the library. Its three cue lists get
        // the same label at beats 16, 8 and 24, so one list missed by a re-spelling shows up.
        job.isManual = false;
        job.loadedFromLibrary = true;
        job.guideVoice = family;
        GuideCue cue;
        cue.label = label;
        cue.beat = storedBeat(16);
        job.guideCues = {cue};
        job.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(8), label}};
        job.jumpGuideCues = {ManualCue{selvy::Uuid::random(), storedBeat(24), label}};
    }

    /// The labels of the song's guide, performance and Jump Guide cues.
    std::vector<std::string> labels() const
    {
        // Reads the controller's song and not the fixture's `job`, which an edit made in the
        // controller does not change. Each of the three lists must hold a cue, or `at` throws.
        const ConvertJob& song = controller->job();
        return {song.guideCues.at(0).label, song.perfCues.at(0).label, song.jumpGuideCues.at(0).label};
    }

    /// Runs every queued task and delivers the results.
    void settle()
    {
        // A delivered result may queue further tasks, so delivering and running take turns until
        // the queue is empty. The limit of 100 rounds ends the loop if tasks keep bringing new
        // ones.
        for (int round = 0; round < 100; ++round) {
            QCoreApplication::processEvents();
            if (queue.empty()) break;
            while (!queue.empty()) {
                auto task = std::move(queue.front());
                // Taken off before it runs, since the task may itself add to the queue.
                queue.pop_front();
                task();
            }
        }
        QCoreApplication::processEvents();
    }

    /// Runs one queued task (by its place in the queue) and delivers its result.
    void runTask(std::size_t index)
    {
        auto task = std::move(queue[index]);
        // The tasks behind this one move up by a place, so running index 1 twice runs the second
        // and the third while the first keeps waiting.
        queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(index));
        task();
        QCoreApplication::processEvents();
    }

    // For the fixture's plain song this also renders the first previews, so a test that starts
    // here finds one click and one guide render made already, with both tracks still off.
    void loaded()
    {
        make();
        controller->loadSong();
        settle();
    }

    fs::path dir;
    ConvertJob job;
    FakePlayer player;
    std::unique_ptr<SectionsController> controller;
    std::deque<std::function<void()>> queue;
    std::string pad = "accent.wav";
    std::string appVoice = "Mia";  ///< the voice chosen in Settings
    std::string lastFamily;
    bool failClick = false;
    int clickRenders = 0;
    int guideRenders = 0;
    int songReads = 0;
    int padLookups = 0;  ///< the pads' files, looked up only by queued tasks
    int sampleReads = 0;
    int packReads = 0;
    int scoreRuns = 0;  ///< library scorings started on a worker
    int teachRuns = 0;
    int files = 0;
    std::shared_ptr<const selvy::GuidePackIndex> pack;
    SongFiles songFiles;  ///< what the song's read finds besides its stems
    bool spellLabels = false;  ///< the controller reads `pack` to spell labels in the family
    int spellingPackReads = 0;
};

TEST_F(SectionsControllerTest, TogglingTheClickReusesItsRender)
{
    loaded();
    SectionsPreviews& previews = controller->previews();
    previews.setClickOn(true);
    settle();
    previews.setGuideOn(true);
    settle();
    // Still the one render from the load: switching a track on takes the render made ahead.
    EXPECT_EQ(clickRenders, 1);
    EXPECT_EQ(guideRenders, 1);
    const RenderFile first = player.click;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(player.guide, nullptr);

    // As if the song were under way, so that taking the click off has to carry on from the same
    // place, 12.5 s.
    player.playing = true;
    player.pos = 12.5;
    previews.setClickOn(false);
    EXPECT_EQ(player.click, nullptr);
    EXPECT_EQ(player.plays.back(), 12.5);
    previews.setClickOn(true);
    settle();
    EXPECT_EQ(clickRenders, 1);
    EXPECT_EQ(guideRenders, 1);
    // The very same render object, not an equal one made anew.
    EXPECT_EQ(player.click, first);
    EXPECT_FALSE(previews.rendering());
}

TEST_F(SectionsControllerTest, SwitchingTheClickLooksItsPadsUpInTheBackgroundAndSkipsAnOvertakenRender)
{
    loaded();
    SectionsPreviews& previews = controller->previews();
    // The load has looked the pads up already, so the switch is measured against this count and
    // not against 0.
    const int before = padLookups;
    previews.setClickOn(true);
    previews.setGuideOn(true);
    EXPECT_EQ(padLookups, before) << "the pads are looked up by the queued task, not by the switch";
    settle();
    EXPECT_GT(padLookups, before);
    EXPECT_EQ(clickRenders, 1) << "the pads did not change: the first render plays";
    EXPECT_NE(player.click, nullptr);
    EXPECT_FALSE(previews.rendering());

    // Two refreshes for new sounds: the older, overtaken before it ran, renders nothing.
    pad = "other.wav";
    previews.refreshPreviewAudio();
    pad = "newer.wav";
    previews.refreshPreviewAudio();
    settle();
    // One from the load and one for both refreshes together. The older task ran too, but it found
    // itself overtaken and did not call the renderer.
    EXPECT_EQ(clickRenders, 2);
    EXPECT_FALSE(previews.rendering());
    previews.setClickOn(false);
    previews.setClickOn(true);
    settle();
    EXPECT_EQ(clickRenders, 2) << "the newest render is the one remembered";
}

TEST_F(SectionsControllerTest, AClickSoundChangeRendersTheClickOnly)
{
    loaded();
    SectionsPreviews& previews = controller->previews();
    previews.setGuideOn(true);
    previews.setClickOn(true);
    settle();
    // The click's new sound must leave this count alone, even though the guide is on and plays
    // through the same previews.
    const int guidesBefore = guideRenders;
    pad = "other.wav";
    previews.refreshPreviewAudio();
    settle();
    EXPECT_EQ(clickRenders, 2);
    EXPECT_EQ(guideRenders, guidesBefore);

    // With the guide off, a full render drops the guide's render: turning it on renders it.
    previews.setGuideOn(false);
    pad = "third.wav";
    previews.refreshPreviewAudio();
    settle();
    EXPECT_EQ(clickRenders, 3);
    previews.setGuideOn(true);
    settle();
    // The guide's cues never changed; it is rendered again because its earlier render was given up
    // while it was off.
    EXPECT_EQ(guideRenders, guidesBefore + 1);
}

TEST_F(SectionsControllerTest, AFailedRenderIsRenderedAgain)
{
    // The first preview fails, the switch renders again and fails, the refresh succeeds.
    failClick = true;
    loaded();
    // The failed first preview. Since nothing came of it, there is nothing to reuse and the switch
    // below has to try again.
    EXPECT_EQ(clickRenders, 1);
    controller->previews().setClickOn(true);
    settle();
    EXPECT_EQ(clickRenders, 2);
    EXPECT_EQ(player.click, nullptr);
    failClick = false;
    controller->previews().refreshPreviewAudio();
    settle();
    EXPECT_EQ(clickRenders, 3);
    EXPECT_NE(player.click, nullptr);
}

TEST_F(SectionsControllerTest, ALateRenderIsDroppedAndRenderingClearsWithTheNewest)
{
    loaded();
    SectionsPreviews& previews = controller->previews();
    int renderingChanges = 0;
    QObject::connect(&previews, &SectionsPreviews::renderingChanged, [&](bool) { ++renderingChanges; });
    pad = "other.wav";          // not the sound of the first preview
    previews.setClickOn(true);  // render one, held in the queue
    pad = "newer.wav";
    previews.refreshPreviewAudio();  // render two
    // Nothing has run yet: both renders wait, the older at index 0 and the newer at index 1.
    ASSERT_EQ(queue.size(), 2u);
    runTask(1);  // the newer render finishes first
    // The older task is still waiting, but its result no longer counts, so the newest one's end
    // also ends the rendering state.
    EXPECT_FALSE(previews.rendering());
    const RenderFile newest = player.click;
    ASSERT_NE(newest, nullptr);
    const fs::path newestFile = newest->path();

    runTask(0);  // the older one ends late
    EXPECT_EQ(player.click, newest);
    EXPECT_FALSE(previews.rendering());
    // On once and off once. The second request came while rendering was on already, and the late
    // result changed nothing.
    EXPECT_EQ(renderingChanges, 2);
    // The late render's file went with it; the newest stays while the player holds it.
    EXPECT_TRUE(fs::exists(newestFile));
    // Nothing else is written into this folder, so one entry means that the click and guide files
    // from the load are gone as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(SectionsControllerTest, AnOpenedSongRendersBothPreviewsBeforeEitherIsOn)
{
    make();
    int renderingChanges = 0;
    QObject::connect(&controller->previews(), &SectionsPreviews::renderingChanged, [&](bool) { ++renderingChanges; });
    controller->loadSong();
    settle();
    EXPECT_EQ(clickRenders, 1);
    EXPECT_EQ(guideRenders, 1);
    // The signal is connected before the load, so a rendering state shown for the first previews
    // would have been counted.
    EXPECT_EQ(renderingChanges, 0) << "the first previews show no rendering";
    EXPECT_EQ(player.click, nullptr) << "a track that is off stays off";
    EXPECT_EQ(player.guide, nullptr);

    // Switched on, each plays the render made ahead; showing the tab again renders nothing.
    controller->previews().setClickOn(true);
    controller->previews().setGuideOn(true);
    // Showing the tab and hearing from the player are repeated here with the load long done; the
    // counts below must not move.
    controller->loadSong();
    controller->playerChanged();
    settle();
    EXPECT_EQ(clickRenders, 1);
    EXPECT_EQ(guideRenders, 1);
    EXPECT_NE(player.click, nullptr);
    EXPECT_NE(player.guide, nullptr);
}

TEST_F(SectionsControllerTest, TheFirstPreviewsWaitForTheMixAndSkipAGuideWithNothingToSay)
{
    job.perfCues.clear();  // no cue the family can speak
    make();
    // The player keeps reporting a length of 0 after the stems are handed over, so it has nothing
    // yet to preview against.
    player.mixLater = true;
    controller->loadSong();
    settle();
    controller->playerChanged();  // the mix is still being made
    settle();
    EXPECT_EQ(clickRenders, 0);

    player.duration = 60;  // the mix arrives
    controller->playerChanged();
    // The player may report more than once; the second report must not start the first previews
    // again.
    controller->playerChanged();
    settle();
    EXPECT_EQ(clickRenders, 1);
    EXPECT_EQ(guideRenders, 0);
    // The guide has no render to reuse: switched on, it asks for one, which says nothing.
    controller->previews().setGuideOn(true);
    settle();
    // The count stays at 0: with no cue to speak, the renderer is not even called and the track
    // stays off.
    EXPECT_EQ(guideRenders, 0);
    EXPECT_EQ(player.guide, nullptr);
}

TEST_F(SectionsControllerTest, ARefreshOvertakingTheFirstPreviewsWins)
{
    // The refresh ends first; the first previews, ending late, are dropped.
    make();
    controller->loadSong();
    // The load queues the samples and the song's files in this order. Each run removes its task,
    // so index 0 is the next one each time.
    runTask(0);  // the family's samples
    runTask(0);  // the song's files: the first previews start
    ASSERT_EQ(queue.size(), 1u);
    controller->previews().setClickOn(true);
    ASSERT_EQ(queue.size(), 2u);
    // The refresh, queued behind the first previews, is run ahead of them.
    runTask(1);
    const RenderFile refreshed = player.click;
    ASSERT_NE(refreshed, nullptr);
    runTask(0);
    // The same object as before, so the first previews' own render did not replace it.
    EXPECT_EQ(player.click, refreshed);
    EXPECT_FALSE(controller->previews().rendering());
}

TEST_F(SectionsControllerTest, TheFirstPreviewsOvertakingARefreshEndItsRendering)
{
    make();
    controller->previews().setClickOn(true);  // the player says it has audio before the load
    ASSERT_TRUE(controller->previews().rendering());
    controller->loadSong();
    // The refresh holds index 0, the samples and the song's files follow. With the samples gone
    // the files move up to index 1, hence the same index twice.
    runTask(1);  // the family's samples; the refresh waits
    runTask(1);  // the song's files: the first previews start
    ASSERT_EQ(queue.size(), 2u);
    runTask(1);
    const RenderFile prepared = player.click;
    ASSERT_NE(prepared, nullptr);
    // The refresh has not run, yet the click is already answered by the first previews. Waiting
    // for the refresh would show a rendering that brings nothing new.
    EXPECT_FALSE(controller->previews().rendering());
    runTask(0);
    EXPECT_EQ(player.click, prepared);
    EXPECT_FALSE(controller->previews().rendering());
}

TEST_F(SectionsControllerTest, EditsThatChangeWhatTheGuideSaysRefreshIt)
{
    loaded();
    controller->previews().setGuideOn(true);
    settle();
    const int before = guideRenders;
    const selvy::Uuid cue = controller->job().perfCues.front().id;
    // The cue moves from beat 8 to 12. The label and the samples are the same, so the new place
    // alone has to cause the render.
    controller->edit([&](ConvertJob& song) { song.perfCues.front().beat = storedBeat(12); });
    settle();
    EXPECT_EQ(guideRenders, before + 1);
    EXPECT_EQ(controller->job().perfCues.front().id, cue);
    controller->edit([&](ConvertJob& song) { song.perfCues.clear(); });
    settle();
    // With no cue left the guide has nothing to say, so it is taken off the player although it is
    // still switched on.
    EXPECT_EQ(player.guide, nullptr);
}

TEST_F(SectionsControllerTest, TheBindingAnnouncesOnlyRealChangesAndWritesOnlyTheirFields)
{
    make();
    SectionsJobBinding& binding = controller->binding();
    std::vector<JobField> seen;
    std::vector<std::vector<JobField>> written;
    QObject::connect(&binding, &SectionsJobBinding::fieldChanged, [&](JobField field) { seen.push_back(field); });
    QObject::connect(&binding, &SectionsJobBinding::edited, [&](const std::vector<JobField>& fields) { written.push_back(fields); });
    // The label is VERSE already, so the edit writes a value equal to the old one. It reports no
    // change and neither signal is sent.
    EXPECT_FALSE(binding.edit([](ConvertJob& song) { song.perfCues.front().label = "VERSE"; }));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(written.empty());
    const uint64_t revision = binding.revision();
    EXPECT_TRUE(binding.edit([](ConvertJob& song) {
        song.countInOn = true;
        song.sectionNames = {"VERSE"};
    }));
    // One edit of two fields: `edited` comes once with both, while `fieldChanged` comes once for
    // each, in the same order.
    const std::vector<JobField> changed{JobField::countIn, JobField::sections};
    ASSERT_EQ(written, std::vector<std::vector<JobField>>{changed});
    EXPECT_GT(binding.revision(), revision);
    EXPECT_EQ(seen, changed);

    // The one job meanwhile took edits of other tabs: writing the edit's fields keeps them.
    ConvertJob one = job;
    one.meta.bpm = 96;
    one.meta.timeSig = "3:4";
    one.clickMutes = {{"ACCENT", true}};
    one.trackRenames = {{"Drums", "Kit"}};
    copyJobFields(one, binding.job(), written.front());
    EXPECT_TRUE(one.countInOn);
    EXPECT_EQ(one.sectionNames, std::vector<std::string>{"VERSE"});
    EXPECT_EQ(one.meta.bpm, 96);
    EXPECT_EQ(one.meta.timeSig, "3:4");
    EXPECT_EQ(one.clickMutes.at("ACCENT"), true);
    EXPECT_EQ(one.trackRenames.at("Drums"), "Kit");
}

TEST_F(SectionsControllerTest, ASongChangedOnAnotherTabIsTheTabsAtOnceAndIsHeard)
{
    struct Row {
        const char* name;
        std::function<void(ConvertJob&)> change;
        // The fields expected to be announced, in order. An empty list is a change the tab does
        // not follow, though its copy of the song still takes it.
        std::vector<JobField> announced;
        bool clickRendered;
    };
    const std::vector<Row> rows = {
        {"click mutes", [](ConvertJob& song) { song.clickMutes["ACCENT"] = true; }, {JobField::clickMutes}, true},
        {"tempo", [](ConvertJob& song) { song.meta.bpm = 96; }, {JobField::baseTempo}, true},
        {"meter", [](ConvertJob& song) { song.meta.timeSig = "3:4"; }, {JobField::baseMeter}, true},
        {"guide choice", [](ConvertJob& song) { song.guideModeRaw = 2; }, {JobField::guideMode}, false},
        {"section notes", [](ConvertJob& song) { song.sectionNotes = {"soft start"}; }, {JobField::sections}, false},
        {"a field the tab does not show", [](ConvertJob& song) { song.trackRenames["Drums"] = "Kit"; }, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        job.sectionNames = {"INTRO"};
        job.sectionBeats = {0};
        loaded();
        controller->previews().setClickOn(true);
        settle();
        // Counted after the switch, so each row is judged by the renders its own change adds.
        const int renders = clickRenders;
        std::vector<JobField> seen;
        int written = 0;
        QObject::connect(&controller->binding(), &SectionsJobBinding::fieldChanged, [&](JobField field) { seen.push_back(field); });
        QObject::connect(&controller->binding(), &SectionsJobBinding::edited, [&] { ++written; });
        // A copy is changed and handed over whole, as another tab would do it, so the binding has
        // to find out by comparison which fields differ.
        ConvertJob elsewhere = controller->job();
        row.change(elsewhere);
        controller->binding().replace(elsewhere);
        settle();
        EXPECT_EQ(seen, row.announced);
        EXPECT_EQ(written, 0) << "a change from elsewhere is not written back";
        EXPECT_EQ(controller->job().meta.bpm, elsewhere.meta.bpm);
        EXPECT_EQ(controller->job().meta.timeSig, elsewhere.meta.timeSig);
        EXPECT_EQ(controller->job().clickMutes, elsewhere.clickMutes);
        EXPECT_EQ(controller->job().guideModeRaw, elsewhere.guideModeRaw);
        EXPECT_EQ(controller->job().sectionNotes, elsewhere.sectionNotes);
        EXPECT_EQ(controller->job().trackRenames, elsewhere.trackRenames);
        // The mutes, the tempo and the meter alter how the click sounds and bring one render each;
        // the guide choice, the notes and the rename bring none.
        EXPECT_EQ(clickRenders, renders + (row.clickRendered ? 1 : 0));
        // Ends the controller while `seen` and `written` still exist, since the connected
        // functions hold references to them.
        controller.reset();
        clickRenders = 0;
    }
}

TEST_F(SectionsControllerTest, LoadsOnceAndReChoosingTheFamilyRunsTheFamilyChange)
{
    loaded();
    controller->loadSong();
    settle();
    // The second load reads nothing: the song's files are read once for a controller.
    EXPECT_EQ(songReads, 1);
    EXPECT_EQ(player.stems.size(), 2u);
    EXPECT_EQ(controller->laneFamily(), "Mia");
    controller->previews().setGuideOn(true);
    settle();
    ASSERT_NE(player.guide, nullptr);
    const int reads = sampleReads;
    const int guideSets = player.guideSets;
    // The whole song as one serialised value, so any field that the family change touched would
    // show below.
    const std::string before = controller->job().draftBytes();
    // "Default" while the song follows Settings already: the family change runs all the same.
    controller->chooseGuideVoice("");
    // Checked before the queue runs, so an old guide cannot be heard while the samples are being
    // read.
    EXPECT_EQ(player.guide, nullptr) << "the guide's preview is forgotten and taken off the player";
    EXPECT_GT(player.guideSets, guideSets);
    // Returns false because the family is the same, but the samples are read again all the same,
    // as the count below shows.
    EXPECT_FALSE(controller->guideFamilyChanged()) << "the family in use again";
    settle();
    // One read for the choice of the default voice and one for the announced family change.
    EXPECT_EQ(sampleReads, reads + 2) << "the family's samples are read again each time";
    EXPECT_EQ(controller->laneFamily(), "Mia");
    EXPECT_EQ(controller->job().draftBytes(), before) << "the song itself is the same";

    controller->chooseGuideVoice("Ana");
    settle();
    // Together with the file's name in the next check this shows that the new family was asked for
    // and that its samples arrived.
    EXPECT_EQ(lastFamily, "Ana");
    EXPECT_EQ(controller->guideSamples().begin()->second, dir / "Ana-verse.wav");
}

TEST_F(SectionsControllerTest, ANewVoiceInSettingsIsHeardOnlyInASongThatFollowsIt)
{
    loaded();
    controller->previews().setGuideOn(true);
    settle();
    const int renders = guideRenders;
    appVoice = "Ana";
    // Settings has a new voice and the song has none of its own, so the family changes and the
    // result is true.
    EXPECT_TRUE(controller->settingsVoiceChanged()) << "the song follows Settings";
    settle();
    EXPECT_EQ(controller->laneFamily(), "Ana");
    EXPECT_EQ(guideRenders, renders + 1) << "the guide speaks with the new family's samples";
    EXPECT_NE(player.guide, nullptr);

    // A song with a family of its own keeps it, and its previews are reused.
    controller->chooseGuideVoice("Bo");
    settle();
    const int reads = sampleReads;
    const int settled = guideRenders;
    appVoice = "Cy";
    EXPECT_FALSE(controller->settingsVoiceChanged()) << "the song speaks in its own family";
    settle();
    EXPECT_EQ(controller->laneFamily(), "Bo");
    // No samples are read and, below, no guide is rendered: a family that did not change costs no
    // work.
    EXPECT_EQ(sampleReads, reads);
    EXPECT_EQ(guideRenders, settled);
}

TEST_F(SectionsControllerTest, AFamilyReadOvertakenByANewerOneIsDropped)
{
    loaded();
    controller->chooseGuideVoice("Ana");
    controller->chooseGuideVoice("Bo");
    // One read of samples for each choice. The song is not from the library and the guide is off,
    // so nothing else is queued and the indices are plain.
    ASSERT_EQ(queue.size(), 2u);
    // Bo's samples arrive first. Ana's come late and must not replace them.
    runTask(1);
    runTask(0);
    EXPECT_EQ(controller->guideSamples().begin()->second, dir / "Bo-verse.wav");
}

TEST_F(SectionsControllerTest, ALibrarySongsLabelsFollowTheNewFamilyOnceThePackIsRead)
{
    writePack();
    libraryJob("Anna", "CHORUS");
    loaded();
    int edits = 0;
    // Connected after the load, so only the edits of the family change are counted.
    QObject::connect(controller.get(), &SectionsController::jobEdited, [&] { ++edits; });
    controller->chooseGuideVoice("Stock/Spanish Female");
    EXPECT_EQ(labels()[0], "CHORUS") << "the pack is read on a worker first";
    settle();
    EXPECT_EQ(packReads, 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"CORO", "CORO", "CORO"}));
    EXPECT_DOUBLE_EQ(controller->job().guideCues[0].beat.beats(), 16);
    // The voice is stored at once, while the labels have to wait for the pack, so the change takes
    // two edits. All three cue lists are re-spelled within the second.
    EXPECT_EQ(edits, 2) << "the family, then the labels, each written back once";

    // Settings' voice, followed once the song gives up its own family.
    appVoice = "Cleo";
    // An empty voice hands the choice back to Settings, which says Cleo by now, so the labels
    // follow that family.
    controller->chooseGuideVoice("");
    settle();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Cleo - CHORUS", "Cleo - CHORUS", "Cleo - CHORUS"}));
    appVoice = "Anna";
    // Nothing in the song is edited here by the test; the new Settings voice alone has to bring
    // the labels along.
    EXPECT_TRUE(controller->settingsVoiceChanged());
    settle();
    EXPECT_EQ(labels(), (std::vector<std::string>{"CHORUS", "CHORUS", "CHORUS"}));
}

TEST_F(SectionsControllerTest, ARespellingOvertakenByANewerFamilyIsDroppedAndTheNewerStartsFromTheSongsSpelling)
{
    writePack();
    libraryJob("Cleo", "Cleo - CHORUS");
    loaded();
    controller->chooseGuideVoice("Anna");
    // The re-spelling is the last task that the choice queued. Its index stays valid below,
    // because the only task run before it sits further back in the queue.
    const std::size_t first = queue.size() - 1;
    controller->chooseGuideVoice("Stock/Spanish Female");
    // The newer result lands first; the older one, late, must not spell the song in Anna's words.
    runTask(queue.size() - 1);
    // Had the newer change taken the labels for Anna's plain CHORUS, it would have looked up a
    // word the song does not hold.
    EXPECT_EQ(labels()[0], "CORO") << "re-spelled from Cleo's words, which the song still had";
    runTask(first);
    settle();
    EXPECT_EQ(labels(), (std::vector<std::string>{"CORO", "CORO", "CORO"}));

    // Changed back before the pack came: the song keeps the spelling it has.
    controller->chooseGuideVoice("Anna");
    // Two family changes with no task run between them end where they began, so the labels must
    // come out unchanged and not pass through Anna's spelling.
    controller->chooseGuideVoice("Stock/Spanish Female");
    settle();
    EXPECT_EQ(labels()[0], "CORO");
}

TEST_F(SectionsControllerTest, OnlyALibrarySongWithAPackIsRespelled)
{
    writePack();
    libraryJob("Anna", "CHORUS");
    // The same song and pack as in the other re-spelling tests. Only this flag differs, so it
    // alone decides that the pack is not read.
    job.loadedFromLibrary = false;
    loaded();
    controller->chooseGuideVoice("Stock/Spanish Female");
    settle();
    EXPECT_EQ(packReads, 0) << "a download is detected again instead";
    EXPECT_EQ(labels()[0], "CHORUS");

    // The old controller goes before the fixture's song and pack are changed for the second half.
    controller.reset();
    job.loadedFromLibrary = true;
    pack = nullptr;
    loaded();
    controller->chooseGuideVoice("Stock/Spanish Female");
    settle();
    // The pack is asked for this time but comes back null, and the labels have to survive that.
    EXPECT_EQ(packReads, 1);
    EXPECT_EQ(labels()[0], "CHORUS") << "no pack: nothing to spell by";
}

TEST_F(SectionsControllerTest, WorkFinishingAfterTheTabWentAwayTouchesNothing)
{
    make();
    controller->loadSong();
    controller->previews().setClickOn(true);
    ASSERT_FALSE(queue.empty());
    // The tasks outlive the controller that queued them. Running them must not reach it or hand
    // anything to the player.
    controller.reset();
    settle();
    EXPECT_TRUE(player.stems.empty());
    EXPECT_EQ(player.click, nullptr);
}

TEST_F(SectionsControllerTest, ALibrarySongsCuesAreScoredOnceAfterItsRecordingIsRead)
{
    libraryJob("Mia", "VERSE");
    // The recording of the guide is what the cues are scored against, so without it the load would
    // start no scoring.
    songFiles.guideStem = dir / "guide.wav";
    loaded();
    EXPECT_EQ(scoreRuns, 1);
    EXPECT_FALSE(controller->recording().libraryScoring());
    // One score for the one guide cue of `libraryJob`; its performance and Jump Guide cues are not
    // scored.
    EXPECT_EQ(controller->recording().libraryScores().size(), 1u);
    // The same recording found again (an import) keeps the scores it has.
    controller->recording().setStem(dir / "guide.wav");
    settle();
    EXPECT_EQ(scoreRuns, 1);
}

TEST_F(SectionsControllerTest, ALibrarySongWithoutEnabledGuideCuesIsNeverScored)
{
    libraryJob("Mia", "VERSE");
    // The recording is there and the cue exists, so being disabled is the only reason left for not
    // scoring.
    job.guideCues.front().enabled = false;
    songFiles.guideStem = dir / "guide.wav";
    make();
    controller->loadSong();
    bool sawScoring = false;
    // Runs one task at a time and looks at the state after each. After a full `settle` a scoring
    // that had begun and ended would leave no trace in the flag.
    while (!queue.empty()) {
        runTask(0);
        sawScoring = sawScoring || controller->recording().libraryScoring();
    }
    settle();
    EXPECT_FALSE(sawScoring);
    EXPECT_EQ(scoreRuns, 0);
}

TEST_F(SectionsControllerTest, TeachingThatEndsWhileScoringRunsStartsNoSecondScoring)
{
    writePack();
    // Teaching starts only with a pack that was read as the song loaded, so this test needs both
    // the pack and its reading.
    spellLabels = true;
    libraryJob("Mia", "VERSE");
    songFiles.guideStem = dir / "guide.wav";
    make();
    controller->loadSong();
    while (!queue.empty() && !controller->recording().libraryScoring()) runTask(0);
    // The loop stops as soon as the scoring is announced. Its task is queued but has not run,
    // which is why the count is still 0.
    ASSERT_TRUE(controller->recording().libraryScoring());
    ASSERT_EQ(scoreRuns, 0);
    // The scoring task waits in the queue while a teaching runs and ends.
    controller->recording().teachLaneCues(controller->laneCues());
    ASSERT_TRUE(controller->recording().teaching());
    // The teaching task is the newest in the queue. Running it first lets the teaching end while
    // the older scoring task still waits.
    runTask(queue.size() - 1);
    EXPECT_EQ(teachRuns, 1);
    EXPECT_FALSE(controller->recording().teaching());
    settle();
    // Only the scoring that was waiting already. The end of the teaching must not have queued
    // another one.
    EXPECT_EQ(scoreRuns, 1);
    EXPECT_FALSE(controller->recording().libraryScoring());
    EXPECT_EQ(controller->recording().libraryScores().size(), 1u);
}

TEST_F(SectionsControllerTest, TeachingWithoutAGuidePackNeverStartsAndKeepsTheSongsConfirmations)
{
    libraryJob("Mia", "VERSE");
    // The key is made from the label and the beat, so it has to match the guide cue of
    // `libraryJob`, VERSE at beat 16.
    const std::map<std::string, float> confirmed{{selvy::songcard::cueConfirmationKey("VERSE", 16), 0.5f}};
    job.cueConfirmations = confirmed;
    songFiles.guideStem = dir / "guide.wav";
    spellLabels = true;  // the pack in use is read as the song loads: here none loads
    loaded();
    ASSERT_FALSE(controller->recording().libraryScores().empty());
    controller->recording().teachLaneCues(controller->laneCues());
    // Refused at once, before anything is queued. The scores and the confirmations are therefore
    // not cleared for a teaching that cannot happen.
    EXPECT_FALSE(controller->recording().teaching());
    settle();
    EXPECT_EQ(teachRuns, 0);
    EXPECT_EQ(controller->job().cueConfirmations, confirmed);
    EXPECT_FALSE(controller->recording().libraryScores().empty());

    // With the pack there, the same press teaches, and the song's confirmations go with the old voice.
    controller.reset();
    writePack();
    loaded();
    controller->recording().teachLaneCues(controller->laneCues());
    EXPECT_TRUE(controller->recording().teaching());
    settle();
    EXPECT_EQ(teachRuns, 1);
    EXPECT_TRUE(controller->job().cueConfirmations.empty());
}

TEST_F(SectionsControllerTest, PhrasesOfARecordingStartingLaterAreMatchedInSongTime)
{
    job.isManual = true;
    job.audioStartSec = 2;
    job.guideImportURL = dir / "guide.wav";
    loaded();
    ASSERT_EQ(controller->recording().songPhrases().size(), 1u);
    // The song's bar 1 is 2 s into the audio, so the phrase recorded from 6 to 7 s is heard from 4
    // to 5 s of the song.
    EXPECT_DOUBLE_EQ(controller->recording().songPhrases().front().start, 4);
    EXPECT_DOUBLE_EQ(controller->recording().songPhrases().front().end, 5);
}

TEST_F(SectionsControllerTest, LeavingPausesAndKeepsTheRenders)
{
    loaded();
    controller->previews().setClickOn(true);
    settle();
    player.playing = true;
    controller->leaveTab();
    // The fake's `pause` clears this flag, so it shows that leaving the tab paused the player.
    EXPECT_FALSE(player.playing);
    EXPECT_NE(player.click, nullptr);
}

TEST_F(SectionsControllerTest, TurningTheLoopGuideLaneOnSeedsItOnceAndBringsKeptCuesBack)
{
    job.loopGuideOn = false;
    job.sectionNames = {"INTRO", "VERSE", "CHORUS", "OUTRO"};
    job.sectionBeats = {0, 16, 48, 80};
    loaded();
    ASSERT_TRUE(controller->job().loopGuideCues.empty()) << "a lane that is off is not seeded by the load";

    controller->edit([](ConvertJob& song) { turnOnLoopGuideLane(song); });
    std::vector<std::pair<double, std::string>> cues;
    for (const ManualCue& cue : controller->job().loopGuideCues) cues.emplace_back(cue.beat.beats(), cue.label);
    // Each cue lies 4 beats before its section ends: VERSE runs from 16 to 48 and is announced at
    // 44, CHORUS from 48 to 80 and is announced at 76. The first and the last section get no cue.
    EXPECT_EQ(cues, (std::vector<std::pair<double, std::string>>{{44, "VERSE"}, {76, "CHORUS"}}));

    // Removed, one cue moved meanwhile, and added back: the lane's own cues return, none derived.
    std::optional<LaneSel> selection;
    controller->edit([&](ConvertJob& song) {
        removeGuideLane(song, LaneSel::Kind::loopGuide, selection);
        // The removed lane leaves its cues in the song, so there is still a first one to move.
        // Beat 40 is no place the seeding would choose, so it tells a kept cue from a derived one.
        song.loopGuideCues.front().beat = storedBeat(40);
    });
    const std::vector<ManualCue> kept = controller->job().loopGuideCues;
    controller->edit([](ConvertJob& song) { turnOnLoopGuideLane(song); });
    EXPECT_EQ(controller->job().loopGuideCues, kept);

    // A lane emptied by hand is not refilled by turning the Jump Guide lane on.
    controller->edit([](ConvertJob& song) { song.loopGuideCues.clear(); });
    // The two lanes are turned on by separate functions, and this one must seed no cues for the
    // other lane.
    controller->edit([](ConvertJob& song) { turnOnJumpGuideLane(song); });
    EXPECT_TRUE(controller->job().loopGuideCues.empty());
}

TEST_F(SectionsControllerTest, AStemFolderSongKeepsItsFoundRecordingsDropsCountInSectionsAndShowsNoStripUntilAGuideIsImported)
{
    job.sectionNames = {"COUNT-IN", "Verse 1", "CHORUS"};
    job.sectionBeats = {0, 8, 24};
    // One colour fewer than there are sections. The dropped COUNT-IN takes its empty colour along,
    // "ff0000" stays with the verse, and the list is filled up to the number of names that remain.
    job.sectionColors = {"", "ff0000"};
    songFiles.stemsFolder = dir;
    songFiles.foundClick = dir / "Click.wav";
    songFiles.foundGuide = dir / "Guide.wav";
    loaded();
    EXPECT_EQ(controller->job().sectionNames, (std::vector<std::string>{"VERSE 1", "CHORUS"})) << "written whole, upper-cased";
    // The beats left are the old ones: removing the count-in does not move the song towards 0.
    EXPECT_EQ(controller->job().sectionBeats, (std::vector<double>{8, 24}));
    EXPECT_EQ(controller->job().sectionColors, (std::vector<std::string>{"ff0000", ""}));
    EXPECT_EQ(controller->foundClick(), dir / "Click.wav");
    EXPECT_EQ(controller->foundGuide(), dir / "Guide.wav");
    EXPECT_EQ(controller->stemsFolder(), dir);
    EXPECT_FALSE(controller->recording().stem().has_value()) << "a guide found is not yet the song's recording";

    int edits = 0;
    QObject::connect(controller.get(), &SectionsController::jobEdited, [&] { ++edits; });
    controller->importGuide(dir / "Guide.wav");
    // The import is one edit, and it takes effect before the recording has been read.
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(controller->job().guideImportURL, dir / "Guide.wav");
    EXPECT_EQ(controller->recording().stem(), dir / "Guide.wav");
    // The path is known at once, but the peaks arrive only when the queued read has run, so a view
    // has to cope with a recording that has no contents yet.
    EXPECT_TRUE(controller->recording().contents().peaks.empty()) << "read on a worker";
    settle();
    EXPECT_FALSE(controller->recording().contents().peaks.empty());
}

TEST_F(SectionsControllerTest, OnlyAStemFolderSongLosesItsCountInSectionsAndFindsRecordings)
{
    // A song whose sections hold no count-in is not written at all.
    job.sectionNames = {"intro"};
    job.sectionBeats = {0};
    loaded();
    // Still in lower case: the names are written in capitals only when a count-in section is
    // dropped.
    EXPECT_EQ(controller->job().sectionNames, (std::vector<std::string>{"intro"}));

    controller.reset();
    job.isManual = false;
    job.alsURL = dir / "Song.als";
    job.sectionNames = {"COUNT-IN", "VERSE"};
    job.sectionBeats = {0, 8};
    songFiles.foundClick = dir / "Click.wav";
    loaded();
    // This song comes from a set and is not manual, so its count-in is a section like any other
    // and stays.
    EXPECT_EQ(controller->job().sectionNames, (std::vector<std::string>{"COUNT-IN", "VERSE"}));
    EXPECT_FALSE(controller->foundClick().has_value()) << "a download's click is its own track";
}

TEST_F(SectionsControllerTest, AScrubWhilePlayingPausesAndPlaysOnFromWhereItIsLetGo)
{
    loaded();
    player.playing = true;
    controller->scrub(5, false);
    EXPECT_FALSE(player.playing) << "the player's clock must not pull the playhead back";
    // The scrub has paused the player itself, so the controller has to remember that the song was
    // running in order to play on later.
    EXPECT_TRUE(controller->wasPlaying());
    EXPECT_DOUBLE_EQ(player.pos, 5);
    controller->scrub(6.5, false);
    EXPECT_DOUBLE_EQ(player.pos, 6.5);
    EXPECT_TRUE(player.seeks.empty()) << "no audio is scheduled while the pointer moves";
    // The second argument says that the pointer was let go. Only then does the player seek, once,
    // and start again from 6.5 s.
    controller->scrub(6.5, true);
    EXPECT_EQ(player.seeks, (std::vector<double>{6.5}));
    EXPECT_EQ(player.plays, (std::vector<double>{6.5}));
    EXPECT_FALSE(controller->wasPlaying());

    // A scrub that starts paused leaves the song paused.
    controller->scrub(2, false);
    controller->scrub(3, true);
    EXPECT_DOUBLE_EQ(player.pos, 3);
    // Still the single start from the first scrub, so letting go of a paused song did not set it
    // playing.
    EXPECT_EQ(player.plays.size(), 1u);
}

TEST_F(SectionsControllerTest, TheSongsNewAudioStartMovesThePlayerAtOnce)
{
    loaded();
    controller->edit([](ConvertJob& song) { song.audioStartSec = 1.5; });
    EXPECT_DOUBLE_EQ(player.offset, 1.5) << "stems, click and guide play from the new bar 1";
    // With no audio start stored, the offset falls back to 0 and does not keep the last value.
    controller->edit([](ConvertJob& song) { song.audioStartSec.reset(); });
    EXPECT_DOUBLE_EQ(player.offset, 0);

    controller.reset();
    job.isManual = false;
    job.alsURL = dir / "Song.als";
    loaded();
    controller->edit([](ConvertJob& song) { song.audioStartSec = 1.5; });
    // The start is stored in the song as before, but a song that is not manual must not shift the
    // player by it.
    EXPECT_DOUBLE_EQ(player.offset, 0) << "a download's audio starts at its set's start";
}

TEST_F(SectionsControllerTest, SectionNamesFollowTheFamilysSpellingOnceItIsRead)
{
    writePack();
    spellLabels = true;
    appVoice = "Cleo";
    job.sectionNames = {"CHORUS", "SOLO"};
    job.sectionBeats = {0, 8};
    make();
    // Before the pack arrives a name is given back as it was asked for, so callers need no case of
    // their own for the wait.
    EXPECT_EQ(controller->familySpelling("CHORUS"), "CHORUS") << "before the pack is read";
    controller->loadSong();
    const uint64_t revision = controller->spellingRevision();
    settle();
    EXPECT_EQ(spellingPackReads, 1);
    // Views that have drawn names already can tell by the higher number that the spelling has
    // changed.
    EXPECT_GT(controller->spellingRevision(), revision);
    EXPECT_EQ(controller->familySpelling("chorus"), "Cleo - CHORUS") << "case aside";
    EXPECT_EQ(controller->familySpelling("SOLO"), "SOLO") << "a word the family does not record";

    // The family's word has a colour of its own: the section takes it and is no custom name.
    const SectionColorLookup colors = [](std::string_view name) -> std::optional<std::string> {
        return name == "Cleo - CHORUS" ? std::optional<std::string>("aabbcc") : std::nullopt;
    };
    // Asks the controller at each call and stores no spelling, so `preset` below follows the
    // family when it changes.
    const FamilySpelling spelled = [this](std::string_view name) { return controller->familySpelling(name); };
    const ConvertJob& song = controller->job();
    EXPECT_EQ(sectionColorHex(song, 0, colors, spelled), "aabbcc");
    const HasPresetColor preset = presetColorOrFamilyForm([&](std::string_view name) { return colors(name).has_value(); }, spelled);
    EXPECT_FALSE(hasCustomSectionName(song, 0, preset));
    // SOLO has no colour under its own name and the family has no other word for it, so it counts
    // as a custom name.
    EXPECT_TRUE(hasCustomSectionName(song, 1, preset));

    // Another family spells it its own way; one without a pack family, not at all.
    const uint64_t before = controller->spellingRevision();
    controller->chooseGuideVoice("Stock/Spanish Female");
    EXPECT_GT(controller->spellingRevision(), before);
    // No task has been run since the choice: the pack is in memory, so the new family's spelling
    // applies at once.
    EXPECT_EQ(controller->familySpelling("CHORUS"), "CORO");
    // CORO has no colour in this lookup, so the section that had a preset colour under Cleo is a
    // custom name now.
    EXPECT_TRUE(hasCustomSectionName(controller->job(), 0, preset));
    controller->chooseGuideVoice("Nobody");
    EXPECT_EQ(controller->familySpelling("CHORUS"), "CHORUS");
    settle();
    EXPECT_EQ(spellingPackReads, 1) << "the pack is read once";
}

TEST_F(SectionsControllerTest, ALibrarySongsLoopGuideKeepsItsSetsCuesThroughARenameAndANewSection)
{
    // A song built with a Loop Guide, opened from the library: the tab leaves its set's cues as
    // they are, whatever is done to its sections.
    libraryJob("Mia", "CHORUS");
    job.sectionNames = {"INTRO", "VERSE", "BRIDGE", "CHORUS"};
    job.sectionBeats = {0, 16, 48, 80};
    job.loopGuideCues = {ManualCue{selvy::Uuid::random(), storedBeat(44), "VERSE"}, ManualCue{selvy::Uuid::random(), storedBeat(76), "BRIDGE"}};
    loaded();
    // The ids are compared too, so cues that were derived anew with the same beats and labels
    // would not pass.
    const std::vector<ManualCue> stored = job.loopGuideCues;
    ASSERT_EQ(controller->job().loopGuideCues, stored) << "opening the song changes nothing";

    // The section at index 2 was BRIDGE, and one of the cues says that word. The cue keeps it
    // although no section has the name any more.
    controller->edit([](ConvertJob& song) { song.sectionNames[2] = "INSTRUMENTAL"; });
    EXPECT_EQ(controller->job().loopGuideCues, stored);

    controller->edit([](ConvertJob& song) {
        // Names and beats are parallel lists, so a new section needs an entry in both.
        song.sectionNames.push_back("OUTRO");
        song.sectionBeats.push_back(112);
    });
    EXPECT_EQ(controller->job().loopGuideCues, stored);
}

TEST_F(SectionsControllerTest, AFamilyWhoseNameSaysItsLanguageSpellsTheLane)
{
    // No pack is read in this test, so the Spanish word can come only from the family's name and
    // the words the program itself knows.
    job.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(8), "CHORUS"}};
    loaded();
    EXPECT_EQ(controller->laneLanguage(), "en");
    EXPECT_EQ(controller->laneCues().back().label, "CHORUS");

    const uint64_t spelled = controller->spellingRevision();
    // The word Spanish in the name is what gives the language; the fixture's other voices have no
    // such word and stay with "en".
    controller->chooseGuideVoice("Stock/Spanish Female");
    settle();
    EXPECT_EQ(controller->laneLanguage(), "es");
    EXPECT_EQ(controller->laneCues().back().label, "CORO") << "the lane speaks the family's words";
    EXPECT_EQ(controller->job().perfCues.front().label, "CHORUS") << "the song keeps the name as stored";
    EXPECT_GT(controller->spellingRevision(), spelled) << "views that spell names look again";

    // Back to the Settings voice. Because the song kept CHORUS as stored, the lane can show it
    // again without translating anything back.
    controller->chooseGuideVoice("");
    settle();
    EXPECT_EQ(controller->laneLanguage(), "en");
    EXPECT_EQ(controller->laneCues().back().label, "CHORUS");
}

TEST_F(SectionsControllerTest, APackThatDetectedAFamilysLanguageSpellsTheLaneOnceItIsRead)
{
    // "Ana" says nothing of its language; the pack heard Spanish in its recordings.
    spellLabels = true;
    for (const char* file : {"Ana/MAIN/CORO.wav", "Ana/MAIN/VERSO.wav", "Ana/MAIN/PUENTE.wav"})
        selvy::fixtures::writeAudio(dir / "pack" / file, selvy::fixtures::tone(0.1, 440, 8000));
    std::optional<selvy::GuidePackIndex> index = selvy::GuidePackIndex::build(dir / "pack");
    ASSERT_TRUE(index);
    // Checked on the index itself first, so a failure below points to the controller and not to
    // the pack's detection.
    ASSERT_EQ(index->language("Ana"), "es") << "the pack hears Spanish in Ana's recordings";
    pack = std::make_shared<const selvy::GuidePackIndex>(std::move(*index));
    job.guideVoice = "Ana";
    job.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(8), "CHORUS"}};
    make();
    controller->loadSong();
    // The family's name gives no hint, so the default language holds until the pack has been read.
    EXPECT_EQ(controller->laneLanguage(), "en") << "before the pack is read";
    settle();
    EXPECT_EQ(controller->laneLanguage(), "es");
    EXPECT_EQ(controller->laneCues().back().label, "CORO");
}

TEST_F(SectionsControllerTest, AnAppliedCropReadsTheSamplesAgainAndRendersTheGuideAnew)
{
    loaded();
    controller->previews().setGuideOn(true);
    settle();
    const int reads = sampleReads;
    const int renders = guideRenders;
    ASSERT_NE(player.guide, nullptr);

    // The crop was filed under a name the map already had: the map reads the same, its file
    // holds a new recording.
    controller->cropApplied();
    settle();
    // One read of the family's samples, although the family itself did not change.
    EXPECT_EQ(sampleReads, reads + 1);
    EXPECT_EQ(lastFamily, "Mia");
    // A render is normally reused while the guide's samples and cues compare equal, as they do
    // here. An applied crop therefore has to drop the old render itself, or the old recording
    // would go on playing.
    EXPECT_EQ(guideRenders, renders + 1) << "the guide is rendered again with the new recording";
    EXPECT_NE(player.guide, nullptr);
}

}  // namespace
}  // namespace kestrova::sections
