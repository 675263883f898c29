#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

/// A family's cue aliases: for a cue, the name under which the family holds the recording to
/// play instead ("PRE-CHORUS" → "Chorus"), kept in "aliases.json" in the family's folder.
/// Nothing here throws or reports; callable from any thread (two writers of one family's
/// file race, the later write wins).
namespace selvy::GuidePack {

/// The members of an aliases file when it is one JSON object of text values; absent when the
/// file is missing, unreadable or of any other form.
std::optional<std::map<std::string, std::string>> readAliasesFile(const std::filesystem::path& file);

/// The aliases of a family exactly as stored; empty when the file is missing or unreadable,
/// or the family path cannot name a folder.
std::map<std::string, std::string> aliases(std::string_view family, const std::filesystem::path& userLibrary);

/// Sets (or, for an absent or blank target, removes) the alias of one cue: the key is the cue
/// trimmed and upper-cased, the value the target trimmed. Rewrites the file atomically, or
/// deletes it when no alias is left. A damaged file is replaced by the result. Failures are
/// ignored.
void setAlias(std::string_view family, std::string_view cueName, const std::optional<std::string>& target,
              const std::filesystem::path& userLibrary);

}  // namespace selvy::GuidePack
