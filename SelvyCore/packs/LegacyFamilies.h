#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/// Families of the old flat layout, where every family lay directly in "Guide Samples": the
/// stock voice of a language as "<Language> <legacy voice>", a MultiTracks language under its
/// bare name, a Loop Community pack as "<name> (Loop Community)". The current layout keeps
/// them below "Stock/", "MultiTracks/" and "Loop Community/". Nothing here throws.
namespace selvy::GuidePack {

/// The first name that ended the old stock folders ("English Avery").
inline constexpr std::string_view legacyStockVoiceName = "Avery";

/// Moves the old flat folders of the User Library's Guide Samples to their current paths:
/// the stock folders first, then the MultiTracks languages, then the Loop Community packs.
/// A folder whose new path is taken stays where it is; nothing is ever merged or replaced.
void migrateLegacyFamilyFolders(const std::filesystem::path& userLibrary);

/// The current path of a family name of the old layout (a stored choice); a current name
/// comes back unchanged.
std::string migratedFamilyName(std::string_view family);

/// The first installed family (in family order) that speaks the language `family`'s name
/// says; none when none does.
std::optional<std::string> installedFamilyForLanguage(std::string_view family, const std::filesystem::path& userLibrary);

}  // namespace selvy::GuidePack
