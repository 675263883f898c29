/*
 * Finds the installed guide families on disk and chooses the family and voice to offer by default.
 * The collecting walk tests each folder with isFamilyFolder and either records it or goes one
 * level deeper; installedFamilies then sorts the result. defaultFamily relies on that sorted order
 * for its fallbacks, so a change to the ordering also changes the default. The index methods at
 * the end work on families and voices of the same language, and defaultVoice chooses only among
 * what preferredVoices lets through.
 */
#include "packs/GuideFamilies.h"

#include "foundation/Text.h"
#include "cuenames/CueLanguages.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/detail/FolderWalk.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace selvy {

namespace fs = std::filesystem;

namespace GuidePack {

namespace {

bool hasEnglishLeaf(const std::string& family) { return Text::lower(leafName(family)).rfind("english", 0) == 0; }

// Orders English families before all others, then by Finder order. Names that Finder order holds
// equal are settled by a plain string comparison, so two different paths never tie and the order
// is the same on each run.
bool familyOrderLess(const std::string& a, const std::string& b)
{
    const bool aEnglish = hasEnglishLeaf(a);
    const bool bEnglish = hasEnglishLeaf(b);
    if (aEnglish != bEnglish) return aEnglish;
    const int order = Text::finderCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

}  // namespace

std::vector<std::string> installedFamilies(const fs::path& userLibrary)
{
    std::vector<std::string> result;
    // The empty prefix makes the names relative to Guide Samples, as in "Stock/English".
    collectFamilies(guideSamplesFolderURL(userLibrary), "", 1, result);
    std::stable_sort(result.begin(), result.end(), familyOrderLess);
    return result;
}

void collectFamilies(const fs::path& folder, const std::string& prefix, int depth, std::vector<std::string>& result)
{
    // The first call has depth 1, so "A/B/C" is still found by the call at depth 3, while the call
    // for the folders inside it returns at once.
    if (depth > 3) return;
    for (const FolderListing::Entry& entry : FolderListing::entries(folder)) {
        if (!entry.isFolder) continue;
        // A "MAIN" full of samples would itself pass isFamilyFolder, so these names must be
        // dropped before that test.
        if (entry.name == "MAIN" || entry.name == "_Imported" || entry.name == "_AltRefs") continue;
        const std::string path = prefix.empty() ? entry.name : prefix + "/" + entry.name;
        if (isFamilyFolder(entry.path))
            result.push_back(path);
        else
            collectFamilies(entry.path, path, depth + 1, result);
    }
}

bool isFamilyFolder(const fs::path& folder) { return isDirectory(folder / "MAIN") || holdsAudioDirectly(folder); }

bool isCollectionFolder(const fs::path& folder)
{
    // A family is ruled out first: its own subfolders may hold samples and would otherwise make it
    // look like a collection.
    if (!isDirectory(folder) || isFamilyFolder(folder)) return false;
    for (const FolderListing::Entry& entry : FolderListing::entries(folder))
        if (entry.isFolder && entry.name != "_Imported" && isFamilyFolder(entry.path)) return true;
    return false;
}

bool holdsAudioDirectly(const fs::path& folder)
{
    const auto entries = FolderListing::entries(folder);
    return std::any_of(entries.begin(), entries.end(),
                       [](const FolderListing::Entry& entry) { return isSampleFileName(entry.name); });
}

bool isDirectory(const fs::path& path)
{
    std::error_code ec;
    // symlink_status looks at the link and not at its target, so a link to a folder gives false. A
    // missing or unreadable path also gives false, without throwing.
    return fs::is_directory(fs::symlink_status(path, ec));
}

std::string defaultFamily(const fs::path& userLibrary)
{
    const std::vector<std::string> families = installedFamilies(userLibrary);
    if (families.empty()) return {};
    // Returns the spelling found on disk, not the constant, so the result matches the real folder
    // name.
    for (const std::string& family : families)
        if (Text::caseInsensitiveCompare(family, defaultFamilyName) == 0) return family;
    for (const std::string& family : families)
        if (hasEnglishLeaf(family)) return family;
    return families.front();
}

}  // namespace GuidePack

std::vector<GuidePack::NamedFile> GuidePackIndex::sameLanguageFamilies(std::string_view family,
                                                                       const fs::path& userLibrary) const
{
    const std::string wanted = language(family);
    std::vector<GuidePack::NamedFile> result;
    // Keyed by file path, so a cue listed under several families is returned once, at its first
    // place in family order.
    std::set<std::string> seen;
    for (const std::string& other : GuidePack::installedFamilies(userLibrary)) {
        // Stock families are left out even when the language matches. The given family gets no
        // special treatment: if it is installed outside "Stock/", its own cues are included.
        if (other.rfind("Stock/", 0) == 0) continue;
        if (language(other) != wanted) continue;
        for (const GuidePack::NamedFile& cue : cueList(other))
            if (seen.insert(cue.url.string()).second) result.push_back(cue);
    }
    return result;
}

std::vector<std::string> GuidePackIndex::preferredVoices() const
{
    auto isGuideVoice = [](const std::string& voice) {
        const std::string lower = Text::lower(voice);
        // The length test must come first, because size() - 6 would wrap around for a shorter
        // name.
        return lower.size() >= 6 && lower.compare(lower.size() - 6, 6, " guide") == 0;
    };
    std::vector<std::string> preferred;
    for (const std::string& voice : m_data->voices) {
        if (isGuideVoice(voice)) {
            const std::string language = GuidePack::languageCode(voice);
            // A guide voice is dropped only when an ordinary voice of the same language exists.
            // The last voice of a language therefore stays, and the result is empty only when the
            // pack has no voices.
            const bool hasOther = std::any_of(m_data->voices.begin(), m_data->voices.end(), [&](const std::string& other) {
                return other != voice && !isGuideVoice(other) && GuidePack::languageCode(other) == language;
            });
            if (hasOther) continue;
        }
        preferred.push_back(voice);
    }
    return preferred;
}

std::string GuidePackIndex::defaultVoice() const
{
    const std::vector<std::string> candidates = preferredVoices();
    for (const std::string& voice : candidates)
        if (Text::caseInsensitiveCompare(voice, GuidePack::defaultVoiceName) == 0) return voice;
    for (const std::string& voice : candidates)
        if (Text::lower(voice).rfind("english", 0) == 0) return voice;
    return candidates.empty() ? std::string() : candidates.front();
}

}  // namespace selvy
