// The Song Library's selected song and its page's reads.
#include "songlibrary/LibrarySelection.h"

#include "songlibrary/SongLibraryReads.h"
#include "common/OffMainThread.h"

#include <QThreadPool>

namespace kestrova {

namespace fs = std::filesystem;

// Keeps the selected song and three caches keyed by set path, and fills the caches from worker
// reads that land back here. Selecting a song announces it first, then starts whatever
// `startReads` finds neither held nor already running. A drop count per song ties an inspection or
// map read to the moment it started: reading again raises the count, as does forgetting while a
// read runs, and a result that carries the old count is discarded. The pool and the parse counter
// are held by reference, so the owner must keep both alive.
LibrarySelection::LibrarySelection(Services services, QThreadPool& reads, std::atomic<int64_t>& setsParsed, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_reads(reads), m_setsParsed(setsParsed)
{
}

void LibrarySelection::setPeaksReader(decltype(Services::loadPeaks) loadPeaks) { m_services.loadPeaks = std::move(loadPeaks); }

void LibrarySelection::select(std::optional<fs::path> set)
{
    // Selecting the same song again sends no signal, but it does retry what is missing, such as
    // peaks whose read gave none.
    if (m_selected == set) {
        if (set) refreshInspection(*set);
        return;
    }
    m_selected = std::move(set);
    emit selectionChanged(m_selected);
    if (m_selected) refreshInspection(*m_selected);
}

const selvy::cards::SongInspection* LibrarySelection::inspection(const fs::path& set) const
{
    const auto found = m_inspections.find(set);
    return found == m_inspections.end() ? nullptr : &found->second;
}

const SongMapData* LibrarySelection::mapData(const fs::path& set) const
{
    const auto found = m_maps.find(set);
    return found == m_maps.end() ? nullptr : &found->second;
}

const std::vector<float>* LibrarySelection::mapPeaks(const fs::path& set) const
{
    const auto found = m_peaks.find(set);
    return found == m_peaks.end() ? nullptr : &found->second;
}

void LibrarySelection::refreshInspection(const fs::path& set) { startReads(set, false); }

void LibrarySelection::readAgain(const fs::path& set)
{
    // What was read before stays shown; reads still running started before whatever made the
    // song worth reading again, so they land nowhere.
    ++m_dropped[set];
    // Without clearing these marks the inserts in `startReads` would fail and no new read would
    // begin. The count is raised beforehand, so the new reads capture the new value.
    m_inspectionsReading.erase(set);
    m_mapsReading.erase(set);
    startReads(set, true);
}

uint64_t LibrarySelection::dropCount(const fs::path& set) const
{
    const auto found = m_dropped.find(set);
    return found == m_dropped.end() ? 0 : found->second;
}

void LibrarySelection::startReads(const fs::path& set, bool again)
{
    const selvy::Environment environment = m_services.environment ? m_services.environment() : selvy::Environment{};
    const auto findUserLibrary = m_services.findUserLibrary;
    // Captures a copy of the finder and not `this`, so a worker can run it.
    const auto withUserLibrary = [findUserLibrary](selvy::Environment env) {
        if (env.userLibrary.empty() && findUserLibrary) env.userLibrary = findUserLibrary();
        return env;
    };
    std::atomic<int64_t>* parsed = &m_setsParsed;
    const uint64_t dropped = dropCount(set);

    // The insert comes last, so the mark is set only when a read really starts. Peaks ignore both
    // `again` and the drop count: once held, they stay.
    if (m_services.loadPeaks && !m_peaks.count(set) && m_peaksReading.insert(set).second) {
        runOffMainThread(
            this, m_reads, [set, load = m_services.loadPeaks] { return load(set); },
            [this, set](std::optional<std::vector<float>> peaks) {
                m_peaksReading.erase(set);
                // A song playing no audio gets no entry, so a later selection tries again.
                if (!peaks) return;
                m_peaks[set] = std::move(*peaks);
                emit mapPeaksChanged(set);
            });
    }
    if ((again || !m_maps.count(set)) && m_mapsReading.insert(set).second) {
        runOffMainThread(
            this, m_reads, [set, environment, withUserLibrary, parsed] {
                return SongLibraryReads::readMapData(set, withUserLibrary(environment), *parsed);
            },
            [this, set, dropped](SongMapData data) {
                // If a read started at count 0 and `readAgain` ran since, 0 meets 1 and the result
                // is dropped. The reading mark is left alone, as it may now belong to the newer
                // read.
                if (dropCount(set) != dropped) return;
                m_mapsReading.erase(set);
                m_maps[set] = std::move(data);
                emit mapDataChanged(set);
            });
    }
    if ((again || !m_inspections.count(set)) && m_inspectionsReading.insert(set).second) {
        std::function<std::map<std::string, std::string>()> samples;
        if (m_services.clickSamplesReader) samples = m_services.clickSamplesReader();
        runOffMainThread(
            this, m_reads, [set, samples = std::move(samples), environment, withUserLibrary, parsed] {
                return SongLibraryReads::readInspection(set, samples ? samples() : std::map<std::string, std::string>{},
                                                        withUserLibrary(environment), *parsed);
            },
            [this, set, dropped](selvy::cards::SongInspection read) {
                if (dropCount(set) != dropped) return;
                m_inspectionsReading.erase(set);
                m_inspections[set] = std::move(read);
                emit inspectionChanged(set);
            });
    }
}

void LibrarySelection::forgetInspection(const fs::path& set)
{
    m_inspections.erase(set);
    m_maps.erase(set);
    // The sum makes both erases run, where `||` would stop at the first hit. The count rises only
    // if a read was running, since otherwise there is no late result to refuse.
    if (m_inspectionsReading.erase(set) + m_mapsReading.erase(set) > 0) ++m_dropped[set];
}

void LibrarySelection::forgetAllInspections()
{
    // Paths are copied out first, because `forgetInspection` erases from the very containers they
    // come from.
    std::set<fs::path> held(m_inspectionsReading.begin(), m_inspectionsReading.end());
    held.insert(m_mapsReading.begin(), m_mapsReading.end());
    for (const auto& entry : m_inspections) held.insert(entry.first);
    for (const auto& entry : m_maps) held.insert(entry.first);
    for (const fs::path& set : held) forgetInspection(set);
}

}  // namespace kestrova
