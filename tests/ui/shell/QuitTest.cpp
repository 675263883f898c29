// Quit while a Convert run and a scan are working: what the app does once its event loop has
// ended (and the destructors main runs after it) returns, leaves no thread of the app's running,
// and the song in hand is either built or untouched. How long quitting took depends on the
// machine: each test records it as its `quit_ms` property, and bench/ui/WindowFlowBench.cpp
// reports it.
#include "AppPaths.h"
#include "shell/views/AppMain.h"
#include "shell/views/AppShell.h"
#include "shell/views/MainWindow.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/Executor.h"
#include "liveset/ALSDocument.h"
#include "model/ModelHarness.h"
#include "common/OffMainThread.h"
#include "preview/StemMixPlayer.h"
#include "support/FakeAudioOutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

namespace kestrova {

namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

/// The bundled sample's download: "Morning Light", 20 s, six stems and four sections.
selvy::fixtures::DownloadSpec sampleSpec()
{
    selvy::fixtures::DownloadSpec spec;
    spec.folderName = "Morning Light - Harbor Choir - G - 72 BPM";
    spec.seconds = 20;
    spec.locators = {{0, "Intro"}, {8, "Verse 1"}, {16, "Chorus"}, {20, "Bridge"}};
    return spec;
}

/// The threads of this process, by name, one per line.
std::string threadNames()
{
    std::string names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/task", error)) {
        std::string name;
        std::getline(std::ifstream(entry.path() / "comm"), name);
        names += entry.path().filename().string() + " " + name + "\n";
    }
    return names;
}

size_t threadCount()
{
    size_t count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/self/task", error); !error && it != fs::directory_iterator(); it.increment(error)) ++count;
    return count;
}

/// The thread count once joined threads are gone: a joined thread's `wait` returns as its run
/// ends, a moment before the system drops it from the process (longer on a busy machine). Five
/// seconds of waiting for that is still far below a pool's 30 s idle expiry, so a pool nobody
/// joined still shows.
size_t threadCountOnceReaped(size_t expected)
{
    QElapsedTimer waited;
    waited.start();
    while (threadCount() > expected && waited.elapsed() < 5000) QThread::msleep(5);
    return threadCount();
}

/// Notes how long quitting took, for the benchmarks: a figure of the machine, not a claim.
void recordQuitTime(qint64 ms)
{
    std::cout << "[ quit    ] " << ms << " ms" << std::endl;
    ::testing::Test::RecordProperty("quit_ms", static_cast<int>(ms));
}

/// What a song folder in the library holds once its build ended: nothing (no folder), or a
/// whole song whose set opens.
void expectBuiltOrUntouched(const fs::path& library, const std::string& title)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(library, error)) {
        if (!entry.path().filename().string().starts_with(title)) continue;
        std::optional<fs::path> set;
        for (const auto& file : fs::recursive_directory_iterator(entry.path()))
            if (file.path().extension() == ".als") set = file.path();
        ASSERT_TRUE(set.has_value()) << entry.path() << " was left without its set";
        EXPECT_NO_THROW(selvy::ALSDocument::load(*set)) << *set << " was left half-written";
    }
}

/// What the application object's end does: Qt's painter splits large fills over Qt's shared
/// pool, and its idle threads stay until then.
void joinQtSharedPool()
{
    QThreadPool::globalInstance()->waitForDone();
}

}  // namespace

TEST(Quit, WhileAConvertRunAndAScanAreWorkingEndsWithNoThreadLeftAndTheSongBuiltOrUntouched)
{
    joinQtSharedPool();
    const size_t threadsBefore = threadCount();
    const std::string namesBefore = threadNames();

    testing::ModelHarness harness("quit");
    const fs::path downloads = harness.root() / "Downloads";
    const fs::path more = harness.root() / "More Downloads";
    const fs::path library = harness.root() / "Library";
    selvy::fixtures::writeDownload(downloads, sampleSpec());
    // Enough downloads that their scan is still reading when Quit comes.
    for (int i = 0; i < 40; ++i) {
        selvy::fixtures::DownloadSpec spec = sampleSpec();
        spec.folderName = "Song " + std::to_string(i) + " - Harbor Choir - G - 72 BPM";
        spec.seconds = 2;
        selvy::fixtures::writeDownload(more, spec);
    }

    qint64 quitMs = 0;
    {
        auto executor = std::make_unique<selvy::ThreadExecutor>();
        harness.queueSaves(true);
        ConverterServices services;
        services.environment.executor = executor.get();
        ConverterModel& model = harness.start(std::move(services));
        model.settings().setDestination(library);
        auto shell = std::make_unique<AppShell>(model, harness.settings(), harness.root() / "Support");
        shell->openMainWindow();

        model.sources().addSourceFolder(downloads);
        ASSERT_TRUE(waitUntil([&] { return !model.sources().scanningInput() && model.jobs().list().size() == 1 && model.jobs().list()[0].loaded; }));
        model.jobs().updateJob(model.jobs().list()[0].id, [](ConvertJob& job) { job.meta.artist = "Harbor Choir"; });

        // The song is in hand once its build has said its first step.
        bool started = false;
        QObject::connect(&model.convertRun(), &ConvertRunService::convertStep, [&] { started = true; });
        model.convertRun().convert();
        ASSERT_TRUE(waitUntil([&] { return started; }));
        model.sources().addSourceFolder(more);
        ASSERT_TRUE(model.convertRun().converting());
        ASSERT_TRUE(model.sources().scanningInput());

        QElapsedTimer quit;
        quit.start();
        finishQuit(model, *executor, *harness.queue());
        EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0) << "work left on the shared pool";
        // What main's return destroys: the windows, the model, the executor, and last the
        // application object, which joins the idle threads Qt's painter left on its shared pool.
        shell.reset();
        harness.stop();
        executor.reset();
        joinQtSharedPool();
        quitMs = quit.elapsed();
    }
    recordQuitTime(quitMs);
    EXPECT_LE(threadCountOnceReaped(threadsBefore), threadsBefore) << "before:\n" << namesBefore << "after:\n" << threadNames();
    expectBuiltOrUntouched(library, "Morning Light");
}

TEST(Quit, TheAppEndsOnSIGTERMDuringABuildAndLeavesTheSongBuiltOrUntouched)
{
    testing::ScratchFolder root("quit-app");
    const fs::path downloads = root.path() / "downloads";
    const fs::path library = root.path() / "Library";
    const fs::path userLibrary = root.path() / "User Library";
    fs::create_directories(library);
    fs::create_directories(userLibrary);
    // Longer than the sample, so the build is still in hand when the signal comes.
    selvy::fixtures::DownloadSpec spec = sampleSpec();
    spec.seconds = 60;
    selvy::fixtures::writeDownload(downloads, spec);

    // The screenshot tour scans the folder and converts what is ready, as a user would.
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(KESTROVA_APP, {"-platform", "offscreen", "--source", QString::fromStdString(downloads.string()), "--library",
                             QString::fromStdString(library.string()), "--user-library", QString::fromStdString(userLibrary.string()),
                             "--screenshots", QString::fromStdString((root.path() / "shots").string())});
    ASSERT_TRUE(app.waitForStarted());
    const auto building = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(library, error))
            if (entry.path().filename().string().starts_with("Morning Light")) return true;
        return false;
    };
    // The tour reaches the build after its first pictures; three minutes only guard against a
    // tour that never does.
    QElapsedTimer waited;
    waited.start();
    while (!building() && app.state() == QProcess::Running && waited.elapsed() < 180000) QThread::msleep(5);
    ASSERT_EQ(app.state(), QProcess::Running) << "the app ended before its build";
    ASSERT_TRUE(building()) << "no build started";

    QElapsedTimer quit;
    quit.start();
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    // A guard against an app that never ends, not a measure of how fast it does: two minutes are
    // far beyond any quit, on any machine.
    const bool ended = app.waitForFinished(120000);
    const qint64 quitMs = quit.elapsed();
    if (!ended) {
        app.kill();
        app.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the app was still running two minutes after SIGTERM";
    recordQuitTime(quitMs);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "the signal ended the app rather than its Quit";
    expectBuiltOrUntouched(library, "Morning Light");
}

TEST(Quit, JoinsAPreviewRenderStillRunningAndDropsItsResultForThePlayerThatWent)
{
    testing::ModelHarness harness("quit-render");
    harness.queueSaves(true);
    ConverterModel& model = harness.start();
    selvy::ThreadExecutor executor;

    std::atomic<bool> rendering = false;
    std::atomic<bool> rendered = false;
    preview::PlayerServices services;
    services.renderedMix = [&](const preview::PlayerServices::Stems&) -> std::optional<fs::path> {
        rendering = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        rendered = true;
        return std::nullopt;
    };
    services.runInBackground = startsOn(model.backgroundWork());
    services.ownTimer = false;
    auto player = std::make_unique<preview::StemMixPlayer>(
        std::make_unique<testing::FakeAudioOutput>(std::make_shared<testing::FakeAudioOutput::State>()), std::move(services));
    player->load({harness.root() / "Bass.wav"});
    ASSERT_TRUE(waitUntil([&] { return rendering.load(); }));
    // The editor closes while its mix renders, then the app quits.
    player.reset();
    finishQuit(model, executor, *harness.queue());
    EXPECT_TRUE(rendered.load()) << "quitting returned before the render it had to wait for";
    EXPECT_EQ(model.backgroundWork().activeThreadCount(), 0);
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0) << "a render ran on the shared pool";
    // What the render posted finds its player gone and is dropped.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    harness.stop();
}

}  // namespace kestrova
