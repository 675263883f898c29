#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace selvy {

/// The Live release a set is made for.
enum class LiveVersion { live11, live12 };

/// Both versions, in order.
inline constexpr std::array<LiveVersion, 2> kAllLiveVersions = {LiveVersion::live11, LiveVersion::live12};

/// "live11" or "live12".
std::string_view rawValue(LiveVersion version);
/// Exactly "live11" or "live12"; absent for any other text.
std::optional<LiveVersion> liveVersionFromRaw(std::string_view raw);
/// "Ableton Live 11" or "Ableton Live 12".
std::string_view label(LiveVersion version);
/// "11" or "12".
std::string_view shortLabel(LiveVersion version);

/// The root attributes stamped for a version, in stamping order.
struct LiveHeader {
    std::string_view majorVersion;
    std::string_view minorVersion;
    std::string_view schemaChangeCount;
    std::string_view creator;
    std::string_view revision;
};
/// The header values of a version.
const LiveHeader& header(LiveVersion version);

}  // namespace selvy
