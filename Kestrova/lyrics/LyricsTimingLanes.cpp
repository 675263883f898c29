/*
 * Lookups by index go through lane(), which hands back a copy or nothing, so both titles fall back
 * to fixed text for an index outside the lanes.
 */
#include "lyrics/LyricsTimingLanes.h"

#include "lyrics/LyricsTiming.h"

namespace kestrova {

LyricsTimingLanes::LyricsTimingLanes(std::vector<SongText> lanes, int timedIndex) : m_lanes(std::move(lanes)), m_timedIndex(timedIndex) {}

std::optional<SongText> LyricsTimingLanes::lane(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_lanes.size()) return std::nullopt;
    return m_lanes[static_cast<size_t>(index)];
}

std::string LyricsTimingLanes::title() const
{
    const std::optional<SongText> timed = lane(m_timedIndex);
    if (!timed || timed->name.empty()) return "Time Lyrics";
    return "Time Lyrics \u2014 " + timed->name;
}

std::vector<int> LyricsTimingLanes::copySources() const { return timingCopySources(m_lanes, m_timedIndex); }

std::string LyricsTimingLanes::laneTitle(int index) const
{
    const std::optional<SongText> found = lane(index);
    return found && !found->name.empty() ? found->name : "Untitled";
}

// Replaces the entry in this object's own vector, so a later title() or copySources() answers from
// the new lane, including a changed name.
bool LyricsTimingLanes::storeTimed(const SongText& lane)
{
    if (m_timedIndex < 0 || static_cast<size_t>(m_timedIndex) >= m_lanes.size()) return false;
    m_lanes[static_cast<size_t>(m_timedIndex)] = lane;
    return true;
}

}  // namespace kestrova
