#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// Choosing the guide family that can speak most of a song's section names.
namespace selvy::GuidePack {

/// The key names are compared by: trimmed, upper-cased, every "-" a blank, every run of white
/// space one blank ("Pre-Chorus" and "PRE  CHORUS" give "PRE CHORUS").
std::string familyNameKey(std::string_view name);

/// The family among `candidates` (the pack's families when absent) whose cue list shares the
/// most keys with `names`. `current` wins a tie and comes back when no family shares a name or
/// no name is given; among other tied families those of `current`'s vendor (the text before
/// its first "/") come first, then code-point order. Never fails.
std::string familySpeaking(const GuidePackIndex& pack, const std::vector<std::string>& names, std::string_view current,
                           const std::optional<std::vector<std::string>>& candidates = std::nullopt);

/// Another name of `familySpeaking`, used by the song card.
inline std::string bestFamily(const GuidePackIndex& pack, const std::vector<std::string>& names, std::string_view current,
                              const std::optional<std::vector<std::string>>& candidates = std::nullopt)
{
    return familySpeaking(pack, names, current, candidates);
}

}  // namespace selvy::GuidePack
