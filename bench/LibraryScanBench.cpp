// Reading a library of 2,000 songs built by the system (set, current card beside it, project
// info, stems in "_MultiTracks"; the artist has initials of the user's own).
// LibraryScan/2000: `kestrova library scan`, the scan that names every song from its folder.
// LibraryList/2000: `kestrova library list` and the Song Library's card pass, the finished-song
// scan and then every song's card; `list_ms` reads the cards from the scan's listings,
// `unlisted_ms` looks in every song folder again (as a read after a cached list does).
#include "BenchTiming.h"
#include "cards/LibraryCards.h"
#include "foundation/Environment.h"
#include "library/ArtistInitials.h"
#include "library/FinishedSongs.h"
#include "library/LibraryScan.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/// The library of `songs` built songs, made once per run and removed when it ends.
struct BenchLibrary {
    fs::path folder;
    fs::path root;
    selvy::Environment environment;
    int songs = 0;

    explicit BenchLibrary(int count) : songs(count)
    {
        folder = fs::temp_directory_path() / ("kestrova-libraryscan-bench-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        root = folder / "Songs";
        environment.userLibrary = folder / "User Library";
        (void)selvy::ArtistInitials::set("North Choir", "NoCh", environment.userLibrary);
        selvy::songcard::SongCard card;
        card.version = selvy::songcard::SongCard::currentVersion;
        card.liveMajor = 12;
        card.guide = "drumRack";
        card.click = "drumRack";
        card.sections = {{0, "INTRO"}, {16, "VERSE 1"}, {48, "CHORUS"}, {80, "BRIDGE"}};
        const std::string bytes = *selvy::songcard::encodeSongCard(card);
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (int i = 0; i < count; ++i) {
            const std::string title = "Song " + std::to_string(i);
            const fs::path song = root / (title + " - North Choir | Gmaj | 72 BPM | 4:4");
            fs::create_directories(song / "Ableton Project Info");
            fs::create_directories(song / "_MultiTracks");
            for (const char* stem : {"Bass", "Keys"}) std::ofstream(song / "_MultiTracks" / (std::string(stem) + " | " + title + " - NoCh.wav")) << "x";
            const fs::path set = song / (title + " - NoCh.als");
            std::ofstream(set) << "set";
            fs::last_write_time(set, old);
            (void)selvy::songcard::writeSongCard(bytes, set, environment);
        }
    }
    ~BenchLibrary()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    BenchLibrary(const BenchLibrary&) = delete;
    BenchLibrary& operator=(const BenchLibrary&) = delete;
};

const BenchLibrary& benchLibrary()
{
    static const BenchLibrary made(2000);
    return made;
}

void LibraryScan(benchmark::State& state)
{
    const BenchLibrary& library = benchLibrary();
    size_t songs = 0;
    for (auto _ : state) songs = selvy::LibraryScanner::scan(library.root, library.environment.userLibrary).size();
    state.counters["songs"] = static_cast<double>(songs);
}
BENCHMARK(LibraryScan)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void LibraryList(benchmark::State& state)
{
    const BenchLibrary& library = benchLibrary();
    double listed = 0, unlisted = 0;
    size_t current = 0;
    bool listedFirst = true;
    for (auto _ : state) {
        const auto withListings = [&] {
            listed += millisecondsOf([&] {
                selvy::FolderListing::KeptListings kept;
                selvy::cards::LibraryCardRead read;
                read.listed = &kept;
                current = 0;
                for (const auto& song : selvy::LibraryScanner::scanFinishedSongs(library.root, library.environment.userLibrary, &kept).songs)
                    current += selvy::cards::readLibraryCardFacts(song.als, read, library.environment).cardCurrent ? 1 : 0;
            });
        };
        const auto withoutListings = [&] {
            unlisted += millisecondsOf([&] {
                for (const auto& song : selvy::LibraryScanner::scanFinishedSongs(library.root, library.environment.userLibrary).songs)
                    benchmark::DoNotOptimize(selvy::cards::readLibraryCardFacts(song.als, {}, library.environment));
            });
        };
        // Taken in turns, so that neither side always meets the other's warmed caches.
        if (listedFirst) {
            withListings();
            withoutListings();
        } else {
            withoutListings();
            withListings();
        }
        listedFirst = !listedFirst;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["list_ms"] = listed / iterations;
    state.counters["unlisted_ms"] = unlisted / iterations;
    state.counters["current_cards"] = static_cast<double>(current);
}
BENCHMARK(LibraryList)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

}  // namespace
