/*
 * Rewrites the file paths stored inside Live sets after folders have moved. repointSets walks a
 * whole folder tree and swaps old folder prefixes for new ones, while healOldUserLibraryPaths
 * works on one set and changes a link only when its old target is gone and the new one is there.
 * Both edit the parsed document in memory and count the changes; outside apply mode that count is
 * the whole result. In apply mode the set is backed up before it is written, and a set that cannot
 * be loaded is passed over without an error.
 */
#include "library/SongLayoutMigrations.h"

#include "foundation/FileNames.h"
#include "foundation/Text.h"
#include "library/detail/MigrationSteps.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <array>
#include <utility>

namespace selvy::SongLayout {

namespace fs = std::filesystem;

namespace {

// The slashes at both ends confine a match to a whole folder name inside an absolute path. The
// relative forms have no leading slash because they are tested at the start of the value.
constexpr std::string_view kLegacyFolder = "/User Library/Corvanta/";
constexpr std::string_view kCurrentFolder = "/User Library/SelvyCore/";
constexpr std::string_view kLegacyRelative = "Corvanta/";
constexpr std::string_view kCurrentRelative = "SelvyCore/";

/// Folders that hold stems, backups, Live's project data or samples: many files, no sets.
bool isPassedOver(const fs::path& entry)
{
    // Compared with the lowercased name, so entries here must be lower case: "_MultiTracks" on
    // disk matches "_multitracks".
    static constexpr std::array<std::string_view, 4> names = {"backup", "_multitracks", "ableton project info", "samples"};
    const auto name = Text::lower(entry.filename().string());
    return std::find(names.begin(), names.end(), name) != names.end();
}

// An empty folder and one that cannot be listed both give an empty vector; `listed` is what tells
// them apart.
std::vector<fs::path> sortedListing(const MigrationFiles& files, const fs::path& folder, bool& listed)
{
    std::error_code error;
    auto entries = files.list(folder, error);
    listed = entries.has_value();
    if (!entries) return {};
    return std::move(*entries);
}

std::string replacingAll(std::string text, std::string_view what, std::string_view with)
{
    // The search resumes behind the inserted text, so a replacement that contains `what` is not
    // replaced again. `what` must not be empty, since an empty text is found at every position.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

Repointing repointSets(const fs::path& root, const std::vector<FolderMove>& moves, Mode mode,
                       const MigrationFiles& files)
{
    Repointing result;
    if (moves.empty()) return result;

    std::vector<std::pair<std::string, std::string>> prefixes;
    // The closing slash ends the prefix at a folder boundary: a move from "/a/Song" tests for
    // "/a/Song/" and so leaves "/a/Song 2/bass.wav" alone.
    for (const auto& move : moves)
        prefixes.emplace_back(detail::standardized(move.from) + "/", detail::standardized(move.to) + "/");

    bool listed = false;
    // Depth first, each folder's entries in name order, so the result does not depend on the
    // order the file system lists them in.
    std::vector<std::pair<std::vector<fs::path>, size_t>> stack;
    stack.emplace_back(sortedListing(files, root, listed), 0);
    if (!listed) return result;

    while (!stack.empty()) {
        auto& [entries, next] = stack.back();
        if (next == entries.size()) {
            stack.pop_back();
            continue;
        }
        // `entry` must be a copy: the emplace_back below can reallocate the stack and leave
        // `entries` and `next` dangling. `next` advances before a subfolder is pushed, so the walk
        // resumes at the following sibling afterwards.
        const fs::path entry = entries[next++];
        const auto name = entry.filename().string();
        if (name.starts_with('.') || isPassedOver(entry)) continue;

        std::error_code ec;
        const auto status = fs::symlink_status(entry, ec);
        if (ec) continue;
        // Links are never followed: a link to a folder can loop, and a link to a set would be
        // replaced by a file on writing.
        if (fs::is_directory(status)) {
            auto children = sortedListing(files, entry, listed);
            if (listed) stack.emplace_back(std::move(children), 0);
            continue;
        }
        if (!fs::is_regular_file(status) || FileNames::lowerExtension(entry) != "als") continue;

        auto loaded = detail::loadSet(entry);
        if (!loaded) continue;
        int count = 0;
        for (const auto& path : XMLElement::descendantsNamed(loaded->document.root(), "Path")) {
            const auto value = XMLElement::attributeValue(path, "Value");
            if (!value) continue;
            // The first matching move wins and ends the search, so one value is never moved twice.
            // With moves /A to /B and /B to /C, "/A/x.wav" becomes "/B/x.wav" and stays there.
            for (const auto& [oldPrefix, newPrefix] : prefixes) {
                if (!value->starts_with(oldPrefix)) continue;
                XMLElement::setAttributeValue(path, "Value", newPrefix + value->substr(oldPrefix.size()));
                ++count;
                break;
            }
        }
        if (count == 0) continue;

        // Without a backup the set is not written. Either failure lists the set under `failed`
        // only, and the walk goes on with the next entry.
        if (mode == Mode::apply) {
            try {
                files.backUp(entry);
            } catch (const std::exception& error) {
                result.failed.push_back({entry, "couldn't back up " + name + ": " + error.what()});
                continue;
            }
            try {
                files.writeSet(loaded->document, entry);
            } catch (const std::exception& error) {
                result.failed.push_back({entry, "couldn't write " + name + ": " + error.what()});
                continue;
            }
        }
        result.sets.push_back({entry, count});
    }
    return result;
}

int healOldUserLibraryPaths(const fs::path& set, Mode mode, const MigrationFiles& files)
{
    auto loaded = detail::loadSet(set);
    if (!loaded) return 0;

    int count = 0;
    for (const auto& fileRef : XMLElement::descendantsNamed(loaded->document.root(), "FileRef")) {
        const auto pathElement = XMLElement::firstChildNamed(fileRef, "Path");
        const auto value = XMLElement::attributeValue(pathElement, "Value");
        if (!value || value->find(kLegacyFolder) == std::string::npos) continue;
        // The old place still works, or the new one does not: either way the link stays.
        if (detail::existsAt(*value)) continue;
        // For example "/Users/a/Music/User Library/Corvanta/kick.wav" is tried as
        // "/Users/a/Music/User Library/SelvyCore/kick.wav".
        const auto healed = replacingAll(*value, kLegacyFolder, kCurrentFolder);
        if (!detail::existsAt(healed)) continue;

        XMLElement::setAttributeValue(pathElement, "Value", healed);
        const auto relativeElement = XMLElement::firstChildNamed(fileRef, "RelativePath");
        const auto relative = XMLElement::attributeValue(relativeElement, "Value");
        // A relative path that does not begin with the old folder is left as it is; the absolute
        // path alone then carries the change.
        if (relative && relative->starts_with(kLegacyRelative)) {
            XMLElement::setAttributeValue(relativeElement, "Value",
                                          std::string(kCurrentRelative) + relative->substr(kLegacyRelative.size()));
        }
        ++count;
    }
    if (mode == Mode::plan || count == 0) return count;

    // Only what reached the disk counts: a set left unwritten repointed nothing.
    try {
        files.backUp(set);
        files.writeSet(loaded->document, set);
    } catch (const std::exception&) {
        return 0;
    }
    return count;
}

}  // namespace selvy::SongLayout
