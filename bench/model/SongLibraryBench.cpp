// The Song Library over 2,000 finished songs whose cards are current. LibraryRescan: a rescan
// and the pass that follows it, until every song is classified, against reading and decoding
// the same cards alone (`cards_ms`); target rescan_ms ≤ 1.5 × cards_ms with `sets_parsed` 0
// (sets the pass opened to rebuild a card). The cards alone and the bare folder scan are timed
// at the niceness the model's workers run at, so a busy machine slows both sides alike.
// LibraryWatch: starting the folder watcher on that library (a watch on every folder, set up
// on a worker): its start time and watch count.
#include "foundation/UserDefaults.h"
#include "library/FinishedSongs.h"
#include "shell/ConverterModel.h"
#include "songlibrary/SongLibraryModel.h"
#include "common/OffMainThread.h"
#include "packs/GuidePack.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"

#include <QCoreApplication>

#include "../BenchTiming.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// `done` is tested before the first wait, so a condition that already holds returns at once. There
// is no timeout: the condition must become true through work that posts an event to this thread,
// or the call keeps waiting.
void runUntil(const std::function<bool()>& done)
{
    // Sleeps until the model posts its next result, as the app's event loop does.
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

/// A card as a built song of four sections with a guide and a custom lane carries.
selvy::songcard::SongCard benchCard(int index)
{
    selvy::songcard::SongCard card;
    // The card has to carry the current version to count as current; LibraryRescan relies on this
    // when it counts `cardCurrent` songs.
    card.version = selvy::songcard::SongCard::currentVersion;
    card.liveMajor = 12;
    // Every third song, starting with index 0, gets the other guide kind: 667 of 2,000.
    card.guide = index % 3 == 0 ? "ableSetCues" : "drumRack";
    card.click = "drumRack";
    card.voice = "Stock/Alex";
    card.sections = {{0, "INTRO"}, {16, "VERSE 1"}, {48, "CHORUS"}, {80, "BRIDGE"}};
    card.cues = card.sections;
    card.clickPads = {{"ACCENT", "accent"}, {"QUARTER", "quarter"}, {"EIGHTH", "eighth"}, {"SIXTEENTH", "sixteenth"}};
    card.mapLanes = {{"+GUIDE", false, {{0, "INTRO", 4}, {16, "VERSE 1", 4}, {48, "CHORUS", 4}, {80, "BRIDGE", 4}}},
                     {"Lights +OSC", true, {{0, "/lights/1", 1}, {48, "/lights/2", 1}}}};
    card.mapMeter = {{0, "4/4"}};
    return card;
}

// Builds the songs on disk once, then hands out a new library model over them for each
// measurement. The libraries point into this host and its converter model, so the host must
// outlive them and stay at one address.
struct LibraryHost {
    explicit LibraryHost(const fs::path& folder, int songs) : root(folder)
    {
        fs::create_directories(root / "User Library");
        // Set before the model is constructed over the same defaults, so that the model finds the
        // temporary User Library from the start.
        defaults.set(selvy::GuidePack::userLibraryDefaultsKey, (root / "User Library").string());
        kestrova::ConverterServices services;
        services.defaults = &defaults;
        // Both switches are off so that installing packs and watching the sound library add no
        // work beside what is timed.
        services.installStockPacks = false;
        services.watchSoundLibrary = false;
        model = std::make_unique<kestrova::ConverterModel>(std::move(services));
        const selvy::Environment environment = model->buildEnvironment();
        for (int i = 0; i < songs; ++i) {
            const std::string title = "Song " + std::to_string(i);
            // Each song gets a folder of its own, which gives the scanner and the watcher one
            // folder per song to deal with.
            const fs::path set = root / "Songs" / (title + " | Band | Gmaj | 72 BPM | 4:4") / (title + ".als");
            fs::create_directories(set.parent_path());
            // The set holds a single byte, so what is known about a song's sections and guide has
            // to come from its card.
            std::ofstream(set) << "x";
            // The encoded card is dereferenced at once, so benchCard must stay a card that
            // encodeSongCard accepts.
            selvy::songcard::writeSongCard(*selvy::songcard::encodeSongCard(benchCard(i)), set, environment);
            sets.push_back(set);
        }
    }

    // Each call makes a fresh model, so no facts held in memory by an earlier one shorten the next
    // measurement.
    std::unique_ptr<kestrova::SongLibraryModel> library(bool watch)
    {
        kestrova::SongLibraryModel::Services services;
        services.defaults = &defaults;
        services.settings = &model->settings();
        services.jobs = &model->jobs();
        services.edits = &model->edits();
        services.songChoices = &model->songChoices();
        services.soundLibrary = &model->soundLibrary();
        services.templatePads = &model->templatePads();
        services.environment = [this] { return model->workerEnvironment(); };
        services.findUserLibrary = [userLibrary = root / "User Library"] { return userLibrary; };
        services.watch = watch;
        auto made = std::make_unique<kestrova::SongLibraryModel>(std::move(services));
        made->setLibraryRootPath((root / "Songs").string());
        return made;
    }

    fs::path root;
    // Declared before `model`, which keeps a pointer to it: members are destroyed in reverse
    // order, so the defaults outlive the model.
    selvy::InMemoryDefaults defaults;
    std::unique_ptr<kestrova::ConverterModel> model;
    std::vector<fs::path> sets;
};

void LibraryRescan(benchmark::State& state)
{
    // The process id keeps simultaneous runs apart, and the removal below clears what an earlier
    // process with the same id may have left.
    const fs::path root = fs::temp_directory_path() / ("kestrova-librarybench-" + std::to_string(getpid()));
    fs::remove_all(root);
    LibraryHost host(root, static_cast<int>(state.range(0)));
    const selvy::Environment environment = host.model->buildEnvironment();
    double rescanTotal = 0, cardsTotal = 0, scanTotal = 0, listedTotal = 0;
    int64_t parsed = 0;
    size_t classified = 0;
    bool rescanFirst = true;
    for (auto _ : state) {
        const auto rescanOnce = [&] {
            auto library = host.library(false);
            // The clock starts after the library is made, so its construction isn't counted.
            const auto start = std::chrono::steady_clock::now();
            library->rescan();
            runUntil([&] { return !library->scanning(); });
            listedTotal += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // A refresh that is pending isn't refreshing yet, so both are checked; otherwise the
            // wait could end between the scan and its pass. `start` is unchanged, so this total
            // includes the listing time above.
            runUntil([&] { return !library->scanning() && !library->pass().refreshing() && !library->pass().refreshPending(); });
            rescanTotal += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            parsed = library->setsParsed();
            classified = 0;
            // A set without facts counts as 0, so `classified` equals the number of songs only
            // when the pass reached each of them and found its card current.
            for (const fs::path& set : host.sets) classified += library->pass().facts(set) && library->pass().facts(set)->cardCurrent ? 1 : 0;
        };
        scanTotal += millisecondsOf([&] {
            const kestrova::BackgroundNiceness nicer;
            benchmark::DoNotOptimize(selvy::LibraryScanner::scanFinishedSongs(root / "Songs", root / "User Library"));
        });
        const auto cardsOnce = [&] {
            // Lives only as long as this lambda, so the lowered priority doesn't carry over into a
            // rescan that follows.
            const kestrova::BackgroundNiceness nicer;
            cardsTotal += millisecondsOf([&] {
                for (const fs::path& set : host.sets) benchmark::DoNotOptimize(selvy::songcard::readSongCardWithDate(set, 6, environment));
            });
        };
        // The two sides swap places each iteration, so neither always gains from files the other
        // has just brought into the system's cache.
        if (rescanFirst) {
            rescanOnce();
            cardsOnce();
        } else {
            cardsOnce();
            rescanOnce();
        }
        rescanFirst = !rescanFirst;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["rescan_ms"] = rescanTotal / iterations;
    state.counters["cards_ms"] = cardsTotal / iterations;
    // Dividing the totals gives the same ratio as dividing the averages: 600 ms against 400 ms
    // over 4 iterations is 150 to 100, or 1.5.
    state.counters["ratio"] = rescanTotal / cardsTotal;
    state.counters["scan_only_ms"] = scanTotal / iterations;
    state.counters["listed_ms"] = listedTotal / iterations;
    // This and `classified` come from the last iteration's rescan and are not averaged.
    state.counters["sets_parsed"] = static_cast<double>(parsed);
    state.counters["classified"] = static_cast<double>(classified);
    fs::remove_all(root);
}
// An even number of iterations gives each order the same share, two and two.
BENCHMARK(LibraryRescan)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void LibraryWatch(benchmark::State& state)
{
    const fs::path root = fs::temp_directory_path() / ("kestrova-librarywatch-" + std::to_string(getpid()));
    fs::remove_all(root);
    LibraryHost host(root, static_cast<int>(state.range(0)));
    double startSeconds = 0;
    int64_t watches = 0;
    for (auto _ : state) {
        auto library = host.library(true);
        library->showScreen();
        // The watches are set up on a worker, so the count can still be 0 after showScreen
        // returns; the scan and pass must end too before the figures are read.
        runUntil([&] { return library->watchCount() > 0 && !library->scanning() && !library->pass().refreshing(); });
        // The library's own measure is used because the loop's time also covers making the
        // library, scanning and the pass.
        startSeconds += library->watchStartSeconds();
        watches = library->watchCount();
        library->hideScreen();
    }
    // Seconds become milliseconds per start: 0.3 s over 3 iterations gives 100.
    state.counters["watch_start_ms"] = 1000 * startSeconds / static_cast<double>(state.iterations());
    state.counters["watch_count"] = static_cast<double>(watches);
    fs::remove_all(root);
}
BENCHMARK(LibraryWatch)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
