/*
 * Checks the path from the stored engine choice to the words heard in a guide, and the cutting of
 * audio slices. A holder loads an engine through a function it is given, keeps it once loaded and
 * reports its state, and a transcriber asks the holder for the engine and turns its segments into
 * words, or into no answer. Scripted and failing loaders replace a real model, so the tests can
 * decide when a load ends and how. The slice tests cut stretches out of a ramp whose sample values
 * show where each cut began.
 */
#include "foundation/Executor.h"
#include "foundation/UserDefaults.h"
#include "model/ModelTestSupport.h"
#include "cuelibrary/SpeechModel.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <ostream>
#include <thread>

namespace kestrova {
namespace {

using testing::ScratchFolder;

/// Returns once the thread `tid` of this process is blocked waiting on a futex (a mutex, a
/// condition or a future), as the kernel tells it. Where the kernel does not tell, it waits a
/// generous while instead.
void waitUntilBlocked(pid_t tid)
{
    // The limit of 60000 tries of one millisecond each is about a minute, so a thread that never
    // blocks cannot hang the test.
    for (int tries = 0; tries < 60000; ++tries) {
        long call = -1;
        // The first field of this file is the number of the system call the thread is blocked in.
        // Whatever does not read as a number, such as the word given for a running thread, ends
        // the loop and leaves the fixed wait below.
        if (!(std::ifstream("/proc/self/task/" + std::to_string(tid) + "/syscall") >> call)) break;
        if (call == SYS_futex) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// One stored setting and what must follow from it. An empty `stored` leaves the key unset, which
// is a different case from a stored value that is not text.
struct EngineCase {
    std::string name;
    std::optional<nlohmann::json> stored;
    std::string engine;
    bool modelTranscriber;
};

// GoogleTest finds this by the type's namespace and prints the case name in messages, where it
// would otherwise dump raw bytes.
void PrintTo(const EngineCase& value, std::ostream* out) { *out << value.name; }

class EngineChoice : public ::testing::TestWithParam<EngineCase> {};

TEST_P(EngineChoice, ReadsTheStoredChoice)
{
    selvy::InMemoryDefaults defaults;
    if (GetParam().stored) defaults.set(asrEngineKey, *GetParam().stored);
    SpeechModelHolder holder;
    EXPECT_EQ(currentGuideEngine(defaults), GetParam().engine);
    const auto transcriber = makeModelTranscriber(defaults, holder);
    EXPECT_EQ(transcriber != nullptr, GetParam().modelTranscriber);
    if (transcriber) {
        // The cast relies on the transcriber made here being a ModelGuideTranscriber, as its type
        // is not checked at run time.
        EXPECT_EQ(static_cast<ModelGuideTranscriber&>(*transcriber).model(), "small.en");
    }
}

// Only "whisper" yields a transcriber backed by a model. The older "off" is read as "audio", an
// unknown text comes back unchanged, and a number is treated like nothing stored and gives
// "apple".
const EngineCase kEngineCases[] = {
    {"NothingStored", std::nullopt, "apple", false},
    {"OlderOff", nlohmann::json("off"), "audio", false},
    {"Whisper", nlohmann::json("whisper"), "whisper", true},
    {"Sections", nlohmann::json("sections"), "sections", false},
    {"OtherTextComesBack", nlohmann::json("future"), "future", false},
    {"NotText", nlohmann::json(3), "apple", false},
};

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EngineChoice, ::testing::ValuesIn(kEngineCases),
                         [](const ::testing::TestParamInfo<EngineCase>& testCase) { return testCase.param.name; });

/// An engine that hears the words it is given.
class ScriptedEngine : public SpeechEngine {
public:
    explicit ScriptedEngine(std::vector<TranscriptSegment> segments) : m_segments(std::move(segments)) {}
    std::vector<TranscriptSegment> transcribe(const std::filesystem::path&, const TranscriptionOptions& options) override
    {
        // Checked inside the engine, so each transcription in these tests also proves that English
        // and word times were asked for.
        EXPECT_EQ(options.language, "en");
        EXPECT_TRUE(options.wordTimestamps);
        return m_segments;
    }

private:
    std::vector<TranscriptSegment> m_segments;
};

// The same failure shows in two ways: the transcriber turns it into no answer, while the holder
// throws. Each request starts a new load, so loading and failed are reported twice.
TEST(SpeechModel, TheShippedEngineFailsToLoadAndTheTranscriberAnswersNothing)
{
    std::vector<GuideASRStatus::State> states;
    SpeechModelHolder holder(loadInstalledSpeechEngine, [&](GuideASRStatus::State state) { states.push_back(state); });
    ModelGuideTranscriber transcriber("small.en", holder);
    EXPECT_FALSE(transcriber.transcribe("/nowhere/guide.wav", {"VERSE"}));
    EXPECT_THROW(holder.pipeline("small.en"), SpeechModelUnavailable);
    EXPECT_EQ(states, (std::vector<GuideASRStatus::State>{GuideASRStatus::State::loading, GuideASRStatus::State::failed,
                                                         GuideASRStatus::State::loading, GuideASRStatus::State::failed}));
}

TEST(SpeechModel, ALoadedEngineIsKeptAndItsWordsComeBackInOrder)
{
    std::atomic<int> loads = 0;
    SpeechModelHolder holder([&](const std::string&) {
        ++loads;
        // Three segments, of which the middle one has no word list. It is skipped, so two words
        // come back, and the leading space of " verse" is kept as the engine gave it.
        return std::make_shared<ScriptedEngine>(std::vector<TranscriptSegment>{
            {std::vector<WordTiming>{{" verse", 1.5, 1.9, 0.9f}}}, {std::nullopt}, {std::vector<WordTiming>{{"chorus", 9, 9.5, 0.8f}}}});
    });
    ModelGuideTranscriber transcriber("small.en", holder);
    const auto first = transcriber.transcribe("guide.wav", {});
    const auto second = transcriber.transcribe("guide.wav", {});
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ((*first)[0].text, " verse");
    EXPECT_EQ((*first)[0].start, 1.5);
    EXPECT_EQ((*first)[1].text, "chorus");
    EXPECT_TRUE(second);
    // Both transcriptions share one load, because the holder keeps the engine.
    EXPECT_EQ(loads, 1);
}

// One segment without words must give the same absent answer as a failed load, so a caller has a
// single case to handle.
TEST(SpeechModel, NoWordsIsNoAnswerNotAnEmptyList)
{
    SpeechModelHolder holder([](const std::string&) { return std::make_shared<ScriptedEngine>(std::vector<TranscriptSegment>{{std::nullopt}}); });
    EXPECT_FALSE(ModelGuideTranscriber("small.en", holder).transcribe("guide.wav", {}));
}

// The first load is held open until a second request is waiting on it, then fails. Both requests
// must get that one failure, and a third request, made afterwards, must load again and succeed.
TEST(SpeechModel, ARequestDuringALoadWaitsForItAndAFailedLoadIsTriedAgain)
{
    std::atomic<int> loads = 0;
    std::atomic<bool> release = false;
    SpeechModelHolder holder([&](const std::string&) -> std::shared_ptr<SpeechEngine> {
        // Kept in a local so that the outcome depends on which load this is, and not on the
        // counter's value after the wait.
        const int attempt = ++loads;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (attempt == 1) throw SpeechModelUnavailable("first load fails");
        return std::make_shared<ScriptedEngine>(std::vector<TranscriptSegment>{});
    });
    std::atomic<int> failures = 0;
    std::thread first([&] {
        try {
            holder.pipeline("small.en");
        } catch (const SpeechModelUnavailable&) {
            ++failures;
        }
    });
    while (loads == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<pid_t> waiter = 0;
    std::thread waiting([&] {
        // The kernel's thread number is needed, since the files under /proc are named by it.
        // std::thread::id does not give it.
        waiter = static_cast<pid_t>(::syscall(SYS_gettid));
        try {
            holder.pipeline("small.en");
        } catch (const SpeechModelUnavailable&) {
            ++failures;
        }
    });
    // The second request is waiting on the load in hand (however late a busy machine ran it)
    // before the load ends.
    while (waiter == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Were the load to end before the second request reached the holder, that request would start
    // a load of its own and the count below would be 2.
    waitUntilBlocked(waiter);
    release = true;
    first.join();
    waiting.join();
    EXPECT_EQ(loads, 1);
    // One failure for each thread, though just one load ran.
    EXPECT_EQ(failures, 2);
    EXPECT_TRUE(holder.pipeline("small.en"));
    EXPECT_EQ(loads, 2);
}

// The status starts as idle, so setting idle tells nothing. The first loading is told and the
// repeated one is not, which makes one.
TEST(SpeechModel, TheStatusTellsOnlyOfChanges)
{
    GuideASRStatus status;
    int told = 0;
    QObject::connect(&status, &GuideASRStatus::whisperChanged, [&] { ++told; });
    status.setWhisper(GuideASRStatus::State::idle);
    status.setWhisper(GuideASRStatus::State::loading);
    status.setWhisper(GuideASRStatus::State::loading);
    EXPECT_EQ(told, 1);
}

// The worker has ended before the status is looked at, yet nothing has been seen: the states wait
// for this thread's event loop. They then arrive in the order they were reported, with none lost.
TEST(SpeechModel, StatesReportedFromAWorkerReachTheStatusOnItsThread)
{
    GuideASRStatus status;
    std::vector<GuideASRStatus::State> seen;
    QObject::connect(&status, &GuideASRStatus::whisperChanged, [&](GuideASRStatus::State state) { seen.push_back(state); });
    SpeechModelHolder holder(loadInstalledSpeechEngine, statusSinkFor(status));
    std::thread worker([&] { EXPECT_FALSE(ModelGuideTranscriber("small.en", holder).transcribe("guide.wav", {})); });
    worker.join();
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(testing::waitUntil([&] { return status.whisper() == GuideASRStatus::State::failed; }));
    EXPECT_EQ(seen, (std::vector<GuideASRStatus::State>{GuideASRStatus::State::loading, GuideASRStatus::State::failed}));
}

TEST(SpeechModel, APreloadThatFailsShowsOnlyInTheStatus)
{
    std::atomic<int> failed = 0;
    auto holder = std::make_shared<SpeechModelHolder>(loadInstalledSpeechEngine, [&](GuideASRStatus::State state) {
        if (state == GuideASRStatus::State::failed) ++failed;
    });
    selvy::InlineExecutor executor;
    // The task runs inside this call, so the count can be read right after it, and an exception
    // escaping from the preload would fail the test here.
    preloadSpeechModel(holder, executor);
    EXPECT_EQ(failed, 1);
}

/// Keeps posted tasks until `runAll`, as a busy pool would.
class HeldTasks : public selvy::Executor {
public:
    void post(std::function<void()> task) const override { m_tasks.push_back(std::move(task)); }
    // The tasks run in the order they were posted. A task must not post to this same executor, as
    // that would change the list while it is being walked.
    void runAll() const
    {
        for (auto& task : m_tasks) task();
        m_tasks.clear();
    }

private:
    // Mutable because post() is const in the interface but has to store the task.
    mutable std::vector<std::function<void()>> m_tasks;
};

TEST(SpeechModel, APreloadKeepsItsHolderAliveAfterTheStarterLetsGo)
{
    // The app starts the preload and may be quitting before a busy pool gets to it.
    std::atomic<int> loads = 0;
    // Declared outside the block, so the posted task outlives the starter's pointer to the holder.
    HeldTasks executor;
    {
        auto holder = std::make_shared<SpeechModelHolder>([&](const std::string& model) -> std::shared_ptr<SpeechEngine> {
            ++loads;
            throw SpeechModelUnavailable(model);
        });
        preloadSpeechModel(holder, executor);
    }
    // The starter's pointer is gone by now. The load can still run because the task shares
    // ownership of the holder, and the exception its loader throws must not leave the task.
    executor.runAll();
    EXPECT_EQ(loads, 1);
}

/// A one-second mono ramp at 1000 Hz: sample i holds i / 1000.
std::filesystem::path writeRamp(const std::filesystem::path& folder)
{
    const auto file = folder / "ramp.wav";
    SF_INFO info{};
    // At 1000 Hz a time in seconds times 1000 is the frame number, and float samples keep the ramp
    // values free of rounding to whole numbers, so the first sample of a slice tells its start.
    info.samplerate = 1000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sink = sf_open(file.c_str(), SFM_WRITE, &info);
    std::vector<float> samples(1000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) / 1000.0f;
    sf_writef_float(sink, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(sink);
    return file;
}

// A stretch in seconds, with the frame count and first sample expected of the slice. An empty
// expectation means that the stretch is refused.
struct SliceCase {
    std::string name;
    double start;
    double end;
    std::optional<std::pair<int64_t, float>> framesAndFirst;
};

void PrintTo(const SliceCase& value, std::ostream* out) { *out << value.name; }

class AudioSlices : public ::testing::TestWithParam<SliceCase> {};

TEST_P(AudioSlices, CopyTheStretchOrRefuse)
{
    ScratchFolder folder("slice");
    const auto source = writeRamp(folder.path());
    const auto slice = writeAudioSlice(source, GetParam().start, GetParam().end);
    ASSERT_EQ(slice.has_value(), GetParam().framesAndFirst.has_value());
    // A refused stretch has no file to open, and the check above has already confirmed that a
    // refusal was expected.
    if (!slice) return;
    EXPECT_EQ(slice->filename().string().rfind("slice-", 0), 0u);
    EXPECT_EQ(slice->extension(), ".wav");
    SF_INFO info{};
    SNDFILE* file = sf_open(slice->c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    float first = 0;
    sf_readf_float(file, &first, 1);
    sf_close(file);
    EXPECT_EQ(info.frames, GetParam().framesAndFirst->first);
    EXPECT_NEAR(first, GetParam().framesAndFirst->second, 1e-6);
    // The slice is a new file that belongs to the caller, so the test has to delete it.
    std::filesystem::remove(*slice);
}

const SliceCase kSliceCases[] = {
    {"MiddleStretch", 0.25, 0.5, std::pair<int64_t, float>{250, 0.25f}},
    {"EndBeforeStartTakesTheShortestStretch", 0.5, 0.1, std::pair<int64_t, float>{20, 0.5f}},
    {"NegativeStartReadsFromTheStart", -1, 0.1, std::pair<int64_t, float>{1000, 0.0f}},
    {"PastTheEndIsCutShort", 0.9, 2, std::pair<int64_t, float>{100, 0.9f}},
    {"StartBeyondTheFile", 5, 6, std::nullopt},
    {"NotANumberStart", std::nan(""), 1, std::nullopt},
    {"InfiniteEnd", 0, std::numeric_limits<double>::infinity(), std::nullopt},
    {"TooLongForTheFrameCount", 0, 1e10, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, AudioSlices, ::testing::ValuesIn(kSliceCases),
                         [](const ::testing::TestParamInfo<SliceCase>& testCase) { return testCase.param.name; });

TEST(AudioSlices, AnUnreadableSourceGivesNothing) { EXPECT_FALSE(writeAudioSlice("/nowhere/guide.wav", 0, 1)); }

// A crop's slice that the disk takes only part of (full, or a size limit reached) is no slice,
// and nothing of it is left in the temporary folder.
TEST(AudioSlices, AStretchThatCannotBeWrittenWholeLeavesNoFileBehind)
{
    ScratchFolder folder("slice");
    const auto source = writeRamp(folder.path());
    ScratchFolder temporary("slice-temporary");
    const char* const before = std::getenv("TMPDIR");
    // Copied because changing the variable below may invalidate the pointer that getenv returned.
    const std::string kept = before ? before : "";
    setenv("TMPDIR", temporary.path().c_str(), 1);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The 1000 frames need more than 1024 bytes even at two bytes a sample, so the write breaks
    // off partway. Only the soft limit is lowered: the hard limit stays, which allows the old
    // value to be put back.
    const rlimit small{1024, limit.rlim_max};
    // By default this signal ends the process when a file grows past the limit. Ignored, it lets
    // the write fail with an error that the code under test can handle.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const auto slice = writeAudioSlice(source, 0, 1);
    // The limit, the signal handler and the variable apply to the whole process, so they are
    // restored before any check runs. An assertion that returned early above this point would
    // leave them changed for later tests.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    if (before) setenv("TMPDIR", kept.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_FALSE(slice.has_value());
    // The folder was made for this test alone, so anything in it would be a leftover of the broken
    // write.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

}  // namespace
}  // namespace kestrova
