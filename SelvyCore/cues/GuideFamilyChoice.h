#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// The guide family that can speak most of a song's section names. Pure; never fails.
namespace selvy::GuidePack {

/// A name's comparison key: trimmed, upper-cased, "-" as a blank, white-space runs as one
/// blank.
std::string familyNameKey(std::string_view name);

/// The family among `candidates` (or all families of the pack) whose cue list shares the
/// most keys with the section names. `current` stays when no family shares a name, when the
/// names are blank, or when it ties for the best; otherwise the first tied family in code-point
/// order, preferring those of `current`'s vendor (the part before its first "/").
std::string familySpeaking(const GuidePackIndex& pack, const std::vector<std::string>& names, const std::string& current,
                           const std::optional<std::vector<std::string>>& candidates = std::nullopt);

}  // namespace selvy::GuidePack
