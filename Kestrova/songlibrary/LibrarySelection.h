#pragma once

#include <QObject>

#include "cards/LibraryValues.h"
#include "foundation/Environment.h"
#include "songcard/SongCard.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QThreadPool;

namespace kestrova {

/// A time-signature mark of a song's map.
struct MeterMark {
    double beat = 0;
    std::string label;
    bool operator==(const MeterMark&) const = default;
};

/// A tempo of a song's map: the beat it starts at and its beats per minute.
struct TempoMark {
    double beat = 0;
    double bpm = 0;
    bool operator==(const TempoMark&) const = default;
};

/// What the arrangement map of a song draws besides the sections: its clip lanes, meter and
/// tempo.
struct SongMapData {
    std::vector<selvy::songcard::MapLaneRec> lanes;
    std::vector<MeterMark> meter;
    std::vector<TempoMark> tempo;  ///< the first tempo and each change, in beat order
    bool operator==(const SongMapData&) const = default;
};

/// The Song Library's selected song and what its page reads of songs: the inspection, the map's
/// lanes and meter, the waveform peaks, each keyed by the song's set path and read on a worker
/// once, until it is forgotten. Main thread.
class LibrarySelection : public QObject {
    Q_OBJECT
public:
    struct Services {
        /// The environment songs are read in, taken on the main thread; its User Library is
        /// filled on the worker with `findUserLibrary` when empty.
        std::function<selvy::Environment()> environment;
        std::function<std::filesystem::path()> findUserLibrary;
        /// Taken on the main thread: a reader, run on a worker, of the current click choice as
        /// pad name (upper-cased) → base name of the sample it plays. None: no pad differs.
        std::function<std::function<std::map<std::string, std::string>()>()> clickSamplesReader;
        /// The waveform peaks of a song's map; none when it plays none. Runs on a worker; none:
        /// the map shows no waveform.
        std::function<std::optional<std::vector<float>>(const std::filesystem::path& set)> loadPeaks;
    };

    /// Reads run on `reads` (joined by the owner before this goes) and count the sets they
    /// parse in `setsParsed`.
    LibrarySelection(Services services, QThreadPool& reads, std::atomic<int64_t>& setsParsed, QObject* parent = nullptr);

    /// Sets the map's waveform reader, which the app can make only once its cache exists; reads
    /// started before keep the reader they had.
    void setPeaksReader(decltype(Services::loadPeaks) loadPeaks);

    const std::optional<std::filesystem::path>& selectedSet() const { return m_selected; }
    /// Selects the song of that set (none: no selection) and reads what its page shows.
    void select(std::optional<std::filesystem::path> set);
    /// The song's inspection (sections, cues, click pads out of step); null until read.
    const selvy::cards::SongInspection* inspection(const std::filesystem::path& set) const;
    /// The song's map lanes and meter marks; null until read.
    const SongMapData* mapData(const std::filesystem::path& set) const;
    /// The song's waveform peaks; null until read (never for a song playing no audio).
    const std::vector<float>* mapPeaks(const std::filesystem::path& set) const;
    /// Reads the song's inspection, map and peaks unless held already (card first, set only
    /// when no current card tells them).
    void refreshInspection(const std::filesystem::path& set);
    /// Reads the song's inspection and map again while the page keeps showing what it holds;
    /// each is replaced when its read lands. Reads started before give nothing.
    void readAgain(const std::filesystem::path& set);
    /// Drops the song's held inspection and map lanes, so the next refresh reads them again;
    /// reads started before give nothing.
    void forgetInspection(const std::filesystem::path& set);
    /// `forgetInspection` for every song, after a rewrite of many.
    void forgetAllInspections();

signals:
    void selectionChanged(const std::optional<std::filesystem::path>& set);
    void inspectionChanged(const std::filesystem::path& set);
    void mapDataChanged(const std::filesystem::path& set);
    void mapPeaksChanged(const std::filesystem::path& set);

private:
    Services m_services;
    QThreadPool& m_reads;
    std::atomic<int64_t>& m_setsParsed;
    std::optional<std::filesystem::path> m_selected;
    std::map<std::filesystem::path, selvy::cards::SongInspection> m_inspections;
    std::map<std::filesystem::path, SongMapData> m_maps;
    std::map<std::filesystem::path, std::vector<float>> m_peaks;
    std::set<std::filesystem::path> m_inspectionsReading;
    std::set<std::filesystem::path> m_mapsReading;
    std::set<std::filesystem::path> m_peaksReading;
    /// Per song, how often what was read of it was dropped: a read lands only in the count it
    /// started in.
    std::map<std::filesystem::path, uint64_t> m_dropped;

    void startReads(const std::filesystem::path& set, bool again);
    uint64_t dropCount(const std::filesystem::path& set) const;
};

}  // namespace kestrova
