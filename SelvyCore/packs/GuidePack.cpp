/*
 * Works out where the Ableton User Library is and builds the paths of the system's folders inside
 * it. userLibraryURL tries the stored path, then Live's newest Library.cfg, then the standard
 * place, and each source answers none to pass the question on. The subfolder and family paths are
 * all built on appFolder, which may rename an older folder, so even asking for a path can change
 * the disk. Family names are checked piece by piece before they are joined to a path. The blank
 * audio file is the one item created here on demand.
 */
#include "packs/GuidePack.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/FolderListing.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "packs/PackNameError.h"
#include "packs/detail/SilentAiff.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

namespace {

// The link itself is examined, so a link whose target is gone still counts as existing. A failed
// query counts as nothing there.
bool somethingExists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

/// The Library.cfg file the newest Live version wrote: the latest modification date wins,
/// the first in listing order among equal dates.
std::optional<fs::path> newestLibraryConfig(const fs::path& home)
{
    // The file system's own order is arbitrary; Finder order makes "the first" repeatable.
    const std::vector<std::string> entries = FolderListing::names(home / "Library/Preferences/Ableton", {.skipHidden = false});

    std::optional<fs::path> newest;
    fs::file_time_type newestDate = fs::file_time_type::min();
    for (const std::string& entry : entries) {
        const fs::path config = home / "Library/Preferences/Ableton" / entry / "Library.cfg";
        if (!somethingExists(config)) continue;
        std::error_code dateError;
        fs::file_time_type date = fs::last_write_time(config, dateError);
        // A file with an unreadable date gets the oldest one possible, so it loses to any dated
        // file but can still be chosen when there is nothing better.
        if (dateError) date = fs::file_time_type::min();
        // The first file needs the !newest test, because its date may equal the starting minimum.
        // The strict comparison keeps the earlier entry when dates are equal.
        if (!newest || date > newestDate) {
            newest = config;
            newestDate = date;
        }
    }
    return newest;
}

/// The ProjectPath text of a Library.cfg: the first `ProjectPath Value="…"` after
/// "<UserLibrary>", taken literally (entities are not decoded).
std::optional<std::string> projectPath(std::string_view text)
{
    const size_t library = text.find("<UserLibrary>");
    if (library == std::string_view::npos) return std::nullopt;
    constexpr std::string_view attribute = "ProjectPath Value=\"";
    // The search starts behind the tag, so a ProjectPath that belongs to an earlier part of the
    // file is not taken.
    const size_t at = text.find(attribute, library + std::string_view("<UserLibrary>").size());
    if (at == std::string_view::npos) return std::nullopt;
    const size_t start = at + attribute.size();
    const size_t end = text.find('"', start);
    // A missing closing quote or an empty value ends the search with none; no later ProjectPath is
    // tried.
    if (end == std::string_view::npos || end == start) return std::nullopt;
    return std::string(text.substr(start, end - start));
}

}  // namespace

std::optional<fs::path> userLibraryFromDefaults(const UserDefaults& defaults)
{
    const std::optional<std::string> stored = defaults.string(userLibraryDefaultsKey);
    if (!stored || stored->empty()) return std::nullopt;
    const fs::path folder(*stored);
    // A relative folder was stored from a working folder no one knows now; read from this
    // process's, samples would be written into sets under a path that finds them nowhere else.
    if (!folder.is_absolute() || !somethingExists(folder)) return std::nullopt;
    return folder;
}

void setUserLibraryFromDefaults(UserDefaults& defaults, const std::optional<fs::path>& folder)
{
    if (folder)
        defaults.set(userLibraryDefaultsKey, folder->string());
    else
        defaults.remove(userLibraryDefaultsKey);
}

std::optional<fs::path> userLibraryFromConfig(const fs::path& home)
{
    const std::optional<fs::path> config = newestLibraryConfig(home);
    if (!config) return std::nullopt;
    std::string text;
    try {
        text = readFile(*config);
    } catch (const FileError&) {
        return std::nullopt;
    }
    // The text becomes a path, so a file that is not valid UTF-8 is treated like an unreadable
    // one.
    if (!Text::isValidUtf8(text)) return std::nullopt;
    const std::optional<std::string> path = projectPath(text);
    if (!path) return std::nullopt;

    const fs::path project(*path);
    if (somethingExists(project / "User Library")) return project / "User Library";
    // "Presets" directly inside marks the named folder as the library itself. It is tested second,
    // so a "User Library" folder inside wins when both exist.
    if (somethingExists(project / "Presets")) return project;
    return project / "User Library";
}

fs::path userLibraryURL(const UserDefaults& defaults)
{
    // Library.cfg is searched for and read only when no usable path is stored, so a stored path
    // also saves the disk work.
    if (auto stored = userLibraryFromDefaults(defaults)) return *stored;
    if (auto configured = userLibraryFromConfig(selvy::homeFolder())) return *configured;
    return standardUserLibraryURL();
}

fs::path standardUserLibraryURL() { return selvy::homeFolder() / "Music/Ableton/User Library"; }

fs::path appFolder(const fs::path& userLibrary)
{
    const fs::path current = userLibrary / "SelvyCore";
    // When the current folder exists, an older one beside it is left untouched; the two are never
    // merged.
    if (somethingExists(current)) return current;
    const fs::path legacy = userLibrary / "Corvanta";
    if (somethingExists(legacy)) {
        std::error_code ignored;
        fs::rename(legacy, current, ignored);
    }
    // The current name is returned even when neither folder exists or the rename failed, so
    // callers must be ready for a path with nothing at it.
    return current;
}

fs::path appSubfolderURL(const fs::path& userLibrary, std::string_view name)
{
    return appFolder(userLibrary) / fs::path(std::string(name));
}

fs::path guideSamplesFolderURL(const fs::path& userLibrary) { return appSubfolderURL(userLibrary, "Guide Samples"); }

std::vector<std::string> familyPathComponents(std::string_view family)
{
    std::vector<std::string> components;
    size_t start = 0;
    // The condition is <= so that an empty family still runs once and reaches the error below. For
    // "Stock//English", start goes 0, 6, 7, 15; the piece at 6 is empty and dropped, and 15 is
    // past the length of 14, which ends the loop.
    while (start <= family.size()) {
        const size_t slash = std::min(family.find('/', start), family.size());
        const std::string_view piece = family.substr(start, slash - start);
        if (!piece.empty()) {
            // Each piece is checked before it is kept, so one bad level refuses the whole family
            // and no partial path comes back.
            if (auto problem = PathName::problem(piece)) throw PackNameError("family", family, *problem);
            components.emplace_back(piece);
        }
        start = slash + 1;
    }
    if (components.empty()) throw PackNameError("family", family, "the name is empty");
    return components;
}

fs::path familyFolderURL(std::string_view family, const fs::path& userLibrary)
{
    // This runs before the family is checked, so an older system folder may be renamed even when
    // the call then throws.
    fs::path folder = guideSamplesFolderURL(userLibrary);
    for (const std::string& component : familyPathComponents(family)) folder /= component;
    return folder;
}

fs::path familySubfolderURL(std::string_view family, const fs::path& userLibrary, std::string_view subfolder)
{
    // The subfolder is checked first; when both names are unusable, the error is about the
    // subfolder.
    if (auto problem = PathName::problem(subfolder)) throw PackNameError("folder", subfolder, *problem);
    return familyFolderURL(family, userLibrary) / std::string(subfolder);
}

fs::path mainFolderURL(std::string_view family, const fs::path& userLibrary)
{
    return familySubfolderURL(family, userLibrary, "MAIN");
}

fs::path importedFolderURL(std::string_view family, const fs::path& userLibrary)
{
    return familySubfolderURL(family, userLibrary, "_Imported");
}

fs::path toolsFolderURL(const fs::path& userLibrary) { return appSubfolderURL(userLibrary, "Tools"); }

std::optional<fs::path> blankAudioFileURL(const fs::path& userLibrary)
{
    const fs::path folder = toolsFolderURL(userLibrary);
    const fs::path file = folder / "Blank Audio File (Tempo).aif";
    std::error_code ec;
    // Only a regular file can stand in for a sample; anything else there makes creation fail.
    if (fs::is_regular_file(file, ec)) return file;
    fs::create_directories(folder, ec);
    if (ec) return std::nullopt;
    try {
        // 44100 frames at 44100 per second make one second, in two channels.
        writeFileAtomically(file, detail::silentAiff(44100, 44100, 2));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Checked again after writing, so a path is returned only when a regular file is really there.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

}  // namespace selvy::GuidePack
