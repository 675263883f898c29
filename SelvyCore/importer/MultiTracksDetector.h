#pragma once

#include <optional>
#include <string>
#include <string_view>

/// What a MultiTracks download's folder name says.
namespace selvy::MultiTracksDetector {

/// The naming data of a download folder such as "Song - Artist - Ab - 72 BPM".
struct ParsedName {
    std::string title;
    std::optional<std::string> key;  ///< as written; not validated
    std::optional<double> tempo;     ///< beats per minute
    bool operator==(const ParsedName&) const = default;
};

/// Splits the name at every "-" into trimmed, non-empty pieces. Title: the first piece (the
/// whole name, untouched, when none is left). Key: the next-to-last piece when there are two
/// or more. Tempo: the number before "bpm" (any case) in the last piece, when it reads whole.
/// Never fails.
ParsedName parseDownloadName(std::string_view folderName);

}  // namespace selvy::MultiTracksDetector
