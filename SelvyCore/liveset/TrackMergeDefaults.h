#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// Proposes which stem names of several songs belong together when the songs are merged
/// ("Vox" and "Vox 1", "BGV" and "Background Vocals") and which spelling each family takes.
/// Pure functions; none of them fails.
namespace selvy::TrackMergeDefaults {

/// What decides whether two names belong to one family.
struct MergeKey {
    std::string baseKey;                    ///< lower-cased, markers removed, aliases folded
    std::optional<int64_t> trailingNumber;  ///< a last word that is a plain integer
    bool operator==(const MergeKey&) const = default;
};

/// The merge key of a name: "[noshift]", "[no shift]" and "(live)" removed ignoring case,
/// spaces collapsed, trimmed, a last word that is an integer (optional sign, ASCII digits,
/// 64 bits) split off, lower-cased, then "percussion" → "perc", "bgv" and
/// "background vocals" → "bgvs". "Lead Vox 2 [noshift]" gives ("lead vox", 2).
MergeKey stem(std::string_view name);

/// The base key followed by " " and the number in decimal when there is one ("vox 1").
std::string groupKey(const MergeKey& key);

/// Rename table from each name that should change to its family's target. Names whose key is
/// "x" join the family "x 1" when that exists. The target is the first name that is best by:
/// no "(live)", a trailing number, the canonical spelling, fewest characters. A family with one
/// distinct name, or whose target is in `excluded` (as is, or with every "[noshift]" removed
/// ignoring case and then trimmed), yields nothing. Empty for empty input.
std::map<std::string, std::string> pairings(const std::vector<std::string>& names, const std::set<std::string>& excluded);

/// A track name as a song's card knows it, without its no-shift marker: "[noshift]" and
/// "[no shift]" removed ignoring case, each run of two spaces made one in one pass, trimmed of
/// spaces and tabs. "Pad [No Shift]" gives "Pad". The set merge's rule for no-shift names.
std::string noShiftBaseName(std::string_view name);

/// Words (split at spaces) whose letters after the first mix upper and lower case:
/// "BackingVox" counts 1, "Backing Vox" and "BGV" count 0.
size_t gluedWordCount(std::string_view name);

/// `b` when it has strictly fewer glued words than `a`, otherwise `a`.
std::string cleanerSpelling(const std::string& a, const std::string& b);

}  // namespace selvy::TrackMergeDefaults
