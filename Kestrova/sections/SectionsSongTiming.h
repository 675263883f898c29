#pragma once

#include "job/ConvertJob.h"
#include "sections/SectionsTimeline.h"

#include <string>
#include <vector>

namespace selvy {
struct Environment;
}

/// Where a downloaded song's tempo and meters come from when the Sections tab loads it: its
/// song card when that is recent enough and holds a tempo map, else its set. A card or a set
/// that cannot be read is named (with the song) for the tab to show; the song itself is never
/// changed. Reads files: on a worker.
namespace kestrova::sections {

/// The oldest card version whose tempo and meter maps the timeline takes.
inline constexpr int64_t songTimingCardVersion = 18;

struct SongTiming {
    std::vector<TempoStep> tempo;       ///< empty: the song's own tempo holds
    std::vector<MeterStep> meters;      ///< empty: the song's own meter holds
    std::vector<std::string> problems;  ///< a card or set that could not be read, named
    bool operator==(const SongTiming&) const = default;
};

/// The meter of a Live time-signature code (numerator − 1 + 99 × log2 of the denominator);
/// codes out of range are held to the nearest meter Live can write.
MeterStep meterOfLiveCode(double beat, int64_t code);

/// The timing of a song that is not a stem-folder song (empty for one, and for a song without
/// a set). A card that exists but does not decode is named and the set read instead; a set that
/// cannot be read is named and gives empty lists.
SongTiming readSongTiming(const ConvertJob& job, const selvy::Environment& environment);

}  // namespace kestrova::sections
