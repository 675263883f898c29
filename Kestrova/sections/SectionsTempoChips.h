#pragma once

#include "sections/SectionsTimeline.h"

#include <optional>
#include <string>
#include <vector>

/// What the time-signature and tempo row says about the song's tempo: the base tempo and its
/// changes (a count instead of seven or more), or the tempo map a click recording gave a
/// stem-folder song; and taking that map away again. Plain values over a job.
namespace kestrova::sections {

/// From this many changes on, the row shows their count instead of each.
inline constexpr std::size_t tempoChangesShownAtMost = 6;

struct TempoChips {
    /// "Click · ~120 BPM · 12 pts": a stem-folder song with a click tempo map shows only this.
    std::optional<std::string> clickMap;
    std::string base;                    ///< "120 BPM"
    std::vector<std::string> changes;    ///< "17.1 · 140", at most `tempoChangesShownAtMost`
    std::optional<std::string> summary;  ///< "7 tempo changes"
    bool operator==(const TempoChips&) const = default;
};

/// The tempo chips of the song on its timeline; tempos are rounded half away from zero, and a
/// step at beat 0 is the base, never a change.
TempoChips tempoChips(const ConvertJob& job, const SectionsTimeline& timeline);

/// "4/4": the song's base meter.
std::string baseMeterChip(const SectionsTimeline& timeline);

/// "Remove click tempo map": the click's tempo points and audio start go; its warp markers stay.
/// False when there was nothing to remove.
bool removeClickTempoMap(ConvertJob& job);

}  // namespace kestrova::sections
