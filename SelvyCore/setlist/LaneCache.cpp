/*
 * Answers which control lanes a set has, trying memory first, then the song card, then the set
 * file. An answer from the card or the set is stored under the dates of both files, so a changed
 * date on either makes the entry miss. A failed read is not stored, and the next call tries again.
 */
#include "setlist/LaneCache.h"

#include "foundation/Environment.h"
#include "library/SongCardLocation.h"
#include "settools/GuideConflicts.h"
#include "songcard/SongCardFile.h"

#include <system_error>

namespace selvy::setlist {

namespace {

// An unreadable date becomes an empty stamp instead of an exception. Two empty stamps compare
// equal, so a set without a card can still be answered from the cache.
std::optional<std::filesystem::file_time_type> modified(const std::filesystem::path& file)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(file, error);
    if (error) return std::nullopt;
    return time;
}

// Cards written before guide lanes recorded their instrument cannot say how a guide is voiced.
bool cardIsStale(const std::vector<SetlistLanes::ControlLane>& lanes)
{
    for (const SetlistLanes::ControlLane& lane : lanes) {
        // This asks whether a value is recorded, not what it is: a recorded false is current.
        if (isGuideLaneName(lane.name) && !lane.hostsRack) return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<SetlistLanes::ControlLane>> LaneCache::lookup(const std::filesystem::path& setFile,
                                                                         const LaneStamps& stamps) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(setFile);
    // Any difference is a miss, an older date as much as a newer one.
    if (found == m_entries.end() || found->second.stamps != stamps) return std::nullopt;
    return found->second.lanes;
}

void LaneCache::store(const std::filesystem::path& setFile, const LaneStamps& stamps, std::vector<SetlistLanes::ControlLane> lanes)
{
    const std::lock_guard lock(m_mutex);
    m_entries.insert_or_assign(setFile, Entry{stamps, std::move(lanes)});
}

size_t LaneCache::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::optional<std::vector<SetlistLanes::ControlLane>> cachedControlLanes(const std::filesystem::path& setFile, LaneCache& cache,
                                                                          const Environment& environment, LaneSource* source)
{
    LaneSource ignored = LaneSource::none;
    LaneSource& answeredBy = source ? *source : ignored;
    // Without an existing card this is the path `songCardURL` gives, so a card that later appears
    // there changes the stamp.
    const std::filesystem::path card =
        library::existingSongCardURL(setFile, environment).value_or(library::songCardURL(setFile, environment));
    // Taken before anything is read: if a file changes meanwhile, the answer is filed under the
    // old date and the next lookup misses. Stamps taken afterwards could pass old lanes off as
    // current.
    const LaneStamps stamps{modified(setFile), modified(card)};
    if (auto cached = cache.lookup(setFile, stamps)) {
        answeredBy = LaneSource::cache;
        return cached;
    }
    if (const auto songCard = songcard::readSongCardWithDate(setFile, 11, environment);
        songCard && !cardIsStale(songCard->controlLanes)) {
        cache.store(setFile, stamps, songCard->controlLanes);
        answeredBy = LaneSource::card;
        return songCard->controlLanes;
    }
    auto lanes = SetlistLanes::controlLanesOfSet(setFile);
    if (!lanes) {
        answeredBy = LaneSource::none;
        return std::nullopt;
    }
    // Stored as a copy, because the lanes are still returned below.
    cache.store(setFile, stamps, *lanes);
    answeredBy = LaneSource::set;
    return lanes;
}

}  // namespace selvy::setlist
