#pragma once

#include "settools/SetlistLanes.h"

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace selvy {
struct Environment;
}

namespace selvy::setlist {

/// The modification dates of a set file and of its song card; absent where a date cannot be read.
using LaneStamps = std::array<std::optional<std::filesystem::file_time_type>, 2>;

/// Control lanes answered before, keyed by set file and valid while both stamps are unchanged.
/// The owner keeps one for as long as answers may be reused (a review of a set list, a window);
/// it is safe to share between threads.
class LaneCache {
public:
    /// The lanes stored for the set under exactly these stamps; none otherwise.
    std::optional<std::vector<SetlistLanes::ControlLane>> lookup(const std::filesystem::path& setFile, const LaneStamps& stamps) const;
    /// Stores (or replaces) the set's answer.
    void store(const std::filesystem::path& setFile, const LaneStamps& stamps, std::vector<SetlistLanes::ControlLane> lanes);
    size_t size() const;

private:
    struct Entry {
        LaneStamps stamps;
        std::vector<SetlistLanes::ControlLane> lanes;
    };
    mutable std::mutex m_mutex;
    std::map<std::filesystem::path, Entry> m_entries;
};

/// Where the last `cachedControlLanes` answer came from.
enum class LaneSource { cache, card, set, none };

/// The set's control lanes, the song card first: an answer cached under unchanged set and card
/// dates; else a current card (version 11 or later, not older than the set) unless one of its
/// guide lanes lacks `hostsRack`; else the set file itself. Absent when the set cannot be read
/// and no card answers. `source`, when given, says which answered. Never throws; the cache's
/// lock is held only to look up and store, never while files are read.
std::optional<std::vector<SetlistLanes::ControlLane>> cachedControlLanes(const std::filesystem::path& setFile, LaneCache& cache,
                                                                          const Environment& environment,
                                                                          LaneSource* source = nullptr);

}  // namespace selvy::setlist
