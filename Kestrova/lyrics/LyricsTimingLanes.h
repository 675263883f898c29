#pragma once

#include "job/JobParts.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova {

/// The lyric lanes of the song a timing sheet works on, and which of them it times: the names
/// its header shows, the lanes it can copy timing from, and the timed lane as last written. A
/// plain value; the sheet writes the song itself.
class LyricsTimingLanes {
public:
    LyricsTimingLanes(std::vector<SongText> lanes, int timedIndex);

    /// The lane at `index`; none below 0 or past the lanes.
    std::optional<SongText> lane(int index) const;
    /// The index of the lane being timed, as the sheet was opened for it.
    int timedIndex() const { return m_timedIndex; }
    /// "Time Lyrics", and " — " with the timed lane's name when it has one.
    std::string title() const;
    /// The other lanes holding timing, by index.
    std::vector<int> copySources() const;
    /// The lane's name as the copy menu shows it: "Untitled" for an empty name or a lane past the lanes.
    std::string laneTitle(int index) const;
    /// Keeps `lane` as the timed lane; false, keeping nothing, when the timed index is past the lanes.
    bool storeTimed(const SongText& lane);

private:
    std::vector<SongText> m_lanes;
    int m_timedIndex = 0;
};

}  // namespace kestrova
