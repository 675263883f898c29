// The Song Library's reads of songs, run on workers.
#include "songlibrary/SongLibraryReads.h"

#include "songlibrary/SongLibraryModel.h"

#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "liveset/TempoAutomation.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "racks/ClickRack.h"
#include "racks/ReadSet.h"
#include "racks/SetReaders.h"
#include "songcard/SongCardFile.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace kestrova::SongLibraryReads {

namespace fs = std::filesystem;

namespace {

/// The card version from which a card holds the song's map lanes and meter.
constexpr int64_t kMapCardVersion = 8;
/// Threads reading cards at once, and the songs that make one more worth starting.
constexpr size_t kCardReaders = 4;
constexpr size_t kSongsPerCardReader = 64;

// The first of two overloads that bring cues to one type, so an inspection has the same shape
// whether its cues come from a card's records or from the clips of a parsed set.
std::vector<selvy::cards::LibraryCue> cuesOf(const std::vector<selvy::songcard::CueRec>& records)
{
    std::vector<selvy::cards::LibraryCue> cues;
    for (const auto& record : records) cues.push_back({record.beat, record.name});
    return cues;
}

std::vector<selvy::cards::LibraryCue> cuesOf(const std::vector<selvy::liveset::TimedName>& clips)
{
    std::vector<selvy::cards::LibraryCue> cues;
    for (const auto& clip : clips) cues.push_back({clip.beat.beats(), clip.name});
    return cues;
}

// Gives no card both when the reader finds none and when it throws a std::exception, so the two
// callers have a single fallback: parse the set.
std::optional<selvy::songcard::SongCard> quietCard(const fs::path& set, int64_t minimumVersion, const selvy::Environment& environment)
{
    try {
        return selvy::songcard::readSongCardWithDate(set, minimumVersion, environment);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// The tempi a map shows: the first and then each point whose tempo differs from the one in
/// force, in beat order (a repeated tempo is no change).
std::vector<TempoMark> tempoMarks(std::vector<TempoMark> points)
{
    // The sort is stable, so points on the same beat keep the order they came in, and the later of
    // them is compared with the earlier below.
    std::stable_sort(points.begin(), points.end(), [](const TempoMark& a, const TempoMark& b) { return a.beat < b.beat; });
    std::vector<TempoMark> marks;
    for (const TempoMark& point : points) {
        // Points without a finite beat or a finite tempo above zero are dropped before the
        // comparison, so they can never become the tempo in force.
        if (!std::isfinite(point.beat) || !std::isfinite(point.bpm) || !(point.bpm > 0)) continue;
        // Compared with the last mark kept, not the last point seen: 120, 120, 90, 120 gives 120,
        // 90, 120.
        if (!marks.empty() && std::abs(point.bpm - marks.back().bpm) < 1e-6) continue;
        marks.push_back(point);
    }
    return marks;
}

}  // namespace

// Works in two phases over one `read` request: several threads fill `found` from the cards, then,
// once they have joined, this thread alone rebuilds the cards that were not current and replaces
// their facts.
std::map<fs::path, selvy::cards::LibraryCardFacts> runPass(const PassInputs& inputs, const std::function<void(const LibraryProgress&)>& progress,
                                                          std::atomic<int64_t>& setsParsed)
{
    std::optional<selvy::GuidePackIndex> pack;
    if (!inputs.guideVoice.empty())
        pack = selvy::GuidePackIndex::build(inputs.guidePack ? *inputs.guidePack
                                                             : selvy::GuidePack::guideSamplesFolderURL(inputs.environment.userLibrary));
    selvy::cards::LibraryCardRead read;
    read.stamp = inputs.stamp;
    read.guideVoice = inputs.guideVoice;
    // `read` only borrows the index and the listings. The index lives in `pack` until this
    // function returns, and `inputs` holds the listings for as long as the caller keeps it.
    read.pack = pack ? &*pack : nullptr;
    read.listed = inputs.listed.get();

    // Reading the cards changes nothing, so a large library reads them on a few threads at
    // once; rebuilds below stay one after another.
    std::vector<selvy::cards::LibraryCardFacts> found(inputs.songs.size());
    // Each `next++` hands an index to exactly one thread, so no two threads write the same element
    // of `found`. That vector has its full size from the start, so nothing moves under them and no
    // lock is needed.
    std::atomic<size_t> next{0};
    const auto readCards = [&] {
        for (size_t i = next++; i < inputs.songs.size(); i = next++)
            found[i] = selvy::cards::readLibraryCardFacts(inputs.songs[i].als, read, inputs.environment);
    };
    // The calling thread reads too, so at most three helpers are started: none for 63 songs, one
    // for 64, two for 128, three from 192 on.
    const size_t helpers = std::min<size_t>(kCardReaders - 1, inputs.songs.size() / kSongsPerCardReader);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < helpers; ++i) threads.emplace_back(readCards);
    // Run here as well, so the whole list is read even when no helper was started.
    readCards();
    // The helpers use `found`, `next` and `read` by reference. All must have ended before `found`
    // is moved from and `read` is changed below.
    for (std::thread& thread : threads) thread.join();

    std::map<fs::path, selvy::cards::LibraryCardFacts> facts;
    std::vector<const selvy::LibraryScanner::FinishedSong*> stale;
    for (size_t i = 0; i < inputs.songs.size(); ++i) {
        // `cardCurrent` has to be read before the next line moves the facts away. The pointers
        // kept in `stale` stay valid because `inputs.songs` is not changed here.
        if (!found[i].cardCurrent) stale.push_back(&inputs.songs[i]);
        facts.insert_or_assign(inputs.songs[i].als, std::move(found[i]));
    }
    // Set only now that no helper is reading the request; from here on the same call refreshes the
    // cards.
    read.refreshCards = true;
    for (size_t i = 0; i < stale.size(); ++i) {
        // Tells how many are done before this one: three stale songs report 0, 1 and 2 of 3.
        // Nothing is reported after the last, and nothing at all when every card was current.
        progress(LibraryProgress{static_cast<int64_t>(i), static_cast<int64_t>(stale.size()), stale[i]->displayName});
        selvy::cards::LibraryCardFacts rebuilt = selvy::cards::readLibraryCardFacts(stale[i]->als, read, inputs.environment);
        if (rebuilt.setParsed) ++setsParsed;
        facts[stale[i]->als] = std::move(rebuilt);
    }
    return facts;
}

selvy::cards::SongInspection readInspection(const fs::path& set, const std::map<std::string, std::string>& clickSamples,
                                            const selvy::Environment& environment, std::atomic<int64_t>& setsParsed)
{
    selvy::cards::SongInspection inspection;
    // A minimum version of 0 turns no card away for its age in versions. The off pads are worked
    // out on each call against `clickSamples`, so a new click choice needs no new card.
    if (const auto card = quietCard(set, 0, environment)) {
        inspection.sections = cuesOf(card->sections);
        inspection.cues = cuesOf(card->cues);
        inspection.clickOffPads = selvy::cards::clickOffPads(card->clickPads, clickSamples);
        return inspection;
    }
    // Counted before the set is opened, so an attempt that fails counts as well.
    ++setsParsed;
    // An xml_node is only a handle into its document, so the reader turns all it needs into plain
    // values before it returns.
    return selvy::racks::readSet(set, [&](pugi::xml_node root) {
        selvy::cards::SongInspection read;
        read.sections = cuesOf(selvy::liveset::clipsOnTrack(root, "SECTIONS +CC"));
        read.cues = cuesOf(selvy::liveset::clipsOnTrack(root, "+GUIDE"));
        read.clickOffPads = selvy::cards::clickOffPads(selvy::racks::clickPadSamples(root), clickSamples);
        return read;
    });
}

SongMapData readMapData(const fs::path& set, const selvy::Environment& environment, std::atomic<int64_t>& setsParsed)
{
    SongMapData data;
    if (const auto card = quietCard(set, kMapCardVersion, environment)) {
        data.lanes = card->mapLanes;
        for (const auto& mark : card->mapMeter) data.meter.push_back({mark.beat, mark.label});
        std::vector<TempoMark> points;
        for (const auto& point : card->tempoMap) points.push_back({point.beat, point.bpm});
        // Both ways into this function, card and set, pass their points through tempoMarks, so the
        // same rules for order and repeats hold for either source.
        data.tempo = tempoMarks(std::move(points));
        return data;
    }
    ++setsParsed;
    return selvy::racks::readSet(set, [](pugi::xml_node root) {
        SongMapData read;
        for (const auto& lane : selvy::racks::arrangementLanes(root)) {
            selvy::songcard::MapLaneRec record;
            record.name = lane.name;
            record.isCustom = lane.isCustom;
            for (const auto& cue : lane.cues) record.clips.push_back({cue.beat, cue.name, cue.length});
            read.lanes.push_back(std::move(record));
        }
        for (const auto& label : selvy::racks::timeSignatureLabelsOf(root)) read.meter.push_back({label.beat, label.text});
        std::vector<TempoMark> points;
        for (const auto& point : selvy::liveset::tempoEvents(root)) points.push_back({point.beat, point.bpm});
        read.tempo = tempoMarks(std::move(points));
        return read;
    });
}

std::optional<fs::file_time_type> setStamp(const fs::path& set)
{
    std::error_code error;
    // The overload with an error code reports a missing or unreadable file through `error` instead
    // of throwing, and that becomes an empty result.
    const auto time = fs::last_write_time(set, error);
    if (error) return std::nullopt;
    return time;
}

}  // namespace kestrova::SongLibraryReads
