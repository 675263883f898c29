#pragma once

#include "racks/BarMap.h"
#include "songcard/ArrangementRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selvy::arrange {

/// The built song an arrangement draft arranges: its map sections in song order, their bar
/// numbering, where the song ends and the pad names its spoken guide can say. Fixed for as long
/// as a draft lives; a plain value whose queries are total (a map index outside the map answers
/// none, 0 or null).
class DraftSong {
public:
    DraftSong() = default;
    DraftSong(std::vector<songcard::MapSection> map, BarMap barMap, double songEnd, std::vector<std::string> guidePads);

    const std::vector<songcard::MapSection>& map() const { return m_map; }
    const BarMap& barMap() const { return m_barMap; }
    double songEnd() const { return m_songEnd; }
    const std::vector<std::string>& guidePads() const { return m_guidePads; }

    bool operator==(const DraftSong&) const = default;

    /// The map section at `mapIndex`; null outside the map.
    const songcard::MapSection* section(int64_t mapIndex) const;
    /// (beat, endBeat) of a map section; none out of range or when it has no length.
    std::optional<std::pair<double, double>> mapBeatRange(int64_t mapIndex) const;
    /// Bars the whole map spans.
    int64_t mapBars() const;
    /// Bars a section plays: a click loop's bars and count-in, a song section's bars less its
    /// trims; 0 for a song section whose map index is outside the map.
    int64_t playedBars(const liveset::ArrangedSection& section) const;
    bool hasGuidePads() const { return !m_guidePads.empty(); }
    /// Each guide pad's name without flags and tail, trimmed; one per pad.
    std::vector<std::string> guidePadNames() const;

private:
    std::vector<songcard::MapSection> m_map;
    BarMap m_barMap;
    double m_songEnd = 0;
    std::vector<std::string> m_guidePads;
};

}  // namespace selvy::arrange
