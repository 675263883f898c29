#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Comparing track and stem names, and choosing colours by name. Pure functions.
namespace selvy::MultiTracksImporter {

/// The key under which stems, tracks and colours are compared: parenthesised parts, stand-alone
/// numbers and the whole words "group" and "track" (any case) removed, white space runs made
/// one blank, trimmed, lower-cased. "Electric Gtr 2 (Lead)" gives "electric gtr"; "Track 12" "".
std::string normalizedTrackName(std::string_view name);

/// A name with what a match yields, such as a reference track's colour index.
struct NamedCandidate {
    std::string name;
    int payload = 0;
    bool operator==(const NamedCandidate&) const = default;
};

/// True when `a`'s normalised name has more characters than `b`'s.
bool longerNormalizedName(const NamedCandidate& a, const NamedCandidate& b);

/// The payload of the candidate that names the same track: the first whose normalised name
/// equals the name's; else, longest normalised name first (ties in given order), the first
/// whose words all occur among the name's words; else the first one-word candidate that is a
/// prefix of one of the name's words or has one as its prefix (both at least 3 characters).
/// Absent when no stage matches.
std::optional<int> bestTrackMatch(std::string_view name, const std::vector<NamedCandidate>& candidates);

/// The colour of a name: the one already assigned to its normalised name, else the next free
/// colour in turn (free[assigned count modulo free count], 0 when `freeColors` is empty),
/// which is then recorded in `assigned`.
int colorForName(std::string_view name, std::map<std::string, int>& assigned, const std::vector<int>& freeColors);

}  // namespace selvy::MultiTracksImporter
