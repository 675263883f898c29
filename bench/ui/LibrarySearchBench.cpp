// The Song Library's search as the window runs it on every key typed, over 2,000 songs:
//   LibrarySearchEntries   the search texts of every song, made once per list change
//   LibraryFilterKeystroke one filter pass for a query that keeps a few songs
//   LibraryListTyping      the list model following a whole typed word ("song 1199"), one
//                          filter and reset per key, as the search field drives it
// The target: a keystroke stays far under the 100 ms the window may spend on one turn of its
// loop; `worst_key_ms` reports the slowest key of the typed word.
#include "songlibrary/views/LibrarySongList.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>

namespace {

namespace rules = selvy::ui::LibraryRules;

constexpr int songCount = 2000;

struct Songs {
    std::vector<selvy::LibraryScanner::FinishedSong> songs;
    std::vector<kestrova::LibraryRow> rows;
    std::vector<rules::SearchEntry> entries;

    Songs()
    {
        for (int i = 0; i < songCount; ++i) {
            selvy::LibraryScanner::FinishedSong song;
            song.title = "Song " + std::to_string(10000 + i) + (i % 7 == 0 ? " #live" : "");
            song.artist = i % 3 == 0 ? "Harbor Choir" : "The Band";
            song.key = "C";
            song.bpm = "120";
            song.timeSig = "4/4";
            song.displayName = song.title + " - " + song.artist + " | C | 120 BPM | 4/4";
            song.als = "/library/" + song.displayName + "/" + song.title + ".als";
            song.nameTags = i % 7 == 0 ? std::vector<std::string>{"live"} : std::vector<std::string>{};
            songs.push_back(song);
            kestrova::LibraryRow row;
            row.set = song.als;
            row.title = rules::titleLine(song);
            rows.push_back(row);
            entries.push_back(rules::searchEntry(song, i % 5 == 0 ? std::vector<std::string>{"Worship"} : std::vector<std::string>{}));
        }
    }
};

const Songs& songs()
{
    static const Songs made;
    return made;
}

void LibrarySearchEntries(benchmark::State& state)
{
    const Songs& all = songs();
    for (auto _ : state) {
        std::vector<rules::SearchEntry> entries;
        entries.reserve(all.songs.size());
        for (const auto& song : all.songs) entries.push_back(rules::searchEntry(song, {"Worship"}));
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(LibrarySearchEntries)->Unit(benchmark::kMillisecond);

void LibraryFilterKeystroke(benchmark::State& state)
{
    const Songs& all = songs();
    for (auto _ : state) benchmark::DoNotOptimize(rules::filterIndexes(all.entries, "song 119", {"live"}));
}
BENCHMARK(LibraryFilterKeystroke)->Unit(benchmark::kMicrosecond);

void LibraryListTyping(benchmark::State& state)
{
    const Songs& all = songs();
    kestrova::LibrarySongListModel model;
    model.setRows(all.rows, all.entries);
    const std::string word = "song 1199";
    double worst = 0;
    for (auto _ : state) {
        for (size_t length = 1; length <= word.size(); ++length) {
            QElapsedTimer key;
            key.start();
            model.setSearch(word.substr(0, length));
            worst = std::max(worst, static_cast<double>(key.nsecsElapsed()) / 1e6);
        }
        model.setSearch({});
    }
    state.counters["worst_key_ms"] = worst;
}
BENCHMARK(LibraryListTyping)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
