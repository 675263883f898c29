/*
 * Carries families from the flat folder layout to the nested one, on disk and in stored names.
 * `migrateLegacyFamilyFolders` moves the folders, and `migratedFamilyName` applies the same suffix
 * and language rules to a name without touching the disk, so a change to one must be matched in
 * the other. `installedFamilyForLanguage` finds an installed family by language instead of by
 * name.
 */
#include "packs/LegacyFamilies.h"

#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "cuenames/CueLanguages.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/detail/FolderWalk.h"
#include "packs/detail/PackFiles.h"

#include <array>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kStockLanguages{"English", "Spanish", "French", "Portuguese"};
// Both spellings of Portuguese: older packs shipped the misspelt folder.
constexpr std::array<std::string_view, 6> kMultiTracksLanguages{"English", "French", "Portugese", "Portuguese", "Spanish", "German"};
constexpr std::string_view kLoopCommunitySuffix = " (Loop Community)";

// The search restarts at the beginning after each cut, so a match formed by joining the two ends
// is removed too. `part` must not be empty, or the loop would never end.
std::string withoutEvery(std::string text, std::string_view part)
{
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part)) text.erase(at, part.size());
    return text;
}

std::string stockSuffix() { return " " + std::string(legacyStockVoiceName); }

void moveFamilyFolder(std::string_view oldName, const fs::path& newPath, const fs::path& guideSamples)
{
    detail::moveIfFree(guideSamples / oldName, guideSamples / newPath);
}

}  // namespace

void migrateLegacyFamilyFolders(const fs::path& userLibrary)
{
    const fs::path guideSamples = guideSamplesFolderURL(userLibrary);
    for (std::string_view language : kStockLanguages)
        moveFamilyFolder(std::string(language) + stockSuffix(), fs::path("Stock") / language, guideSamples);
    for (std::string_view language : kMultiTracksLanguages)
        moveFamilyFolder(language, fs::path("MultiTracks") / language, guideSamples);
    for (const FolderListing::Entry& entry : FolderListing::entries(guideSamples)) {
        // The suffix begins with a space, so "Praise (Loop Community)" becomes "Loop
        // Community/Praise", while the collection folder "Loop Community" itself does not match.
        if (!entry.name.ends_with(kLoopCommunitySuffix)) continue;
        const std::string name = Text::trimWhitespace(withoutEvery(entry.name, kLoopCommunitySuffix));
        // " (Loop Community)" alone names no pack; it would land on the collection itself.
        if (!PathName::isValidComponent(name)) continue;
        moveFamilyFolder(entry.name, fs::path("Loop Community") / name, guideSamples);
    }
}

// The suffixes are tested before the bare languages: "English Avery" gives "Stock/English", and
// plain "English" gives "MultiTracks/English". A bare language must match in full and in the same
// case.
std::string migratedFamilyName(std::string_view family)
{
    const std::string text(family);
    if (text.ends_with(stockSuffix())) return "Stock/" + withoutEvery(text, stockSuffix());
    if (text.ends_with(kLoopCommunitySuffix)) return "Loop Community/" + Text::trimWhitespace(withoutEvery(text, kLoopCommunitySuffix));
    for (std::string_view language : kMultiTracksLanguages)
        if (text == language) return "MultiTracks/" + text;
    return text;
}

std::optional<std::string> installedFamilyForLanguage(std::string_view family, const fs::path& userLibrary)
{
    const std::string code = languageCode(family);
    for (const std::string& installed : installedFamilies(userLibrary))
        if (languageCode(installed) == code) return installed;
    return std::nullopt;
}

}  // namespace selvy::GuidePack
