#include "library/AbleSetFolder.h"

#include "foundation/FolderListing.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "foundation/Uuid.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace selvy::AbleSetFolder {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view folderNameOfAbleSet = "AbleSet";
/// The song builder writes the cue recordings of a song's folder itself.
constexpr std::string_view cuesEntry = "Cues";

bool isHidden(std::string_view name) { return name.starts_with('.'); }

bool isBackup(std::string_view name)
{
    const std::string lowered = Text::lower(name);
    return lowered.ends_with(".bak") || (lowered.ends_with(".zip") && lowered.find("backup") != std::string::npos);
}

bool isBackupOrHidden(std::string_view name) { return isHidden(name) || isBackup(name); }

bool isPresent(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

/// The path without a trailing separator, so that its last component is its name.
fs::path withoutTrailingSeparator(fs::path path)
{
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

fs::path absolutePath(const fs::path& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return withoutTrailingSeparator(error ? path : absolute);
}

/// Where a path leads, every link on the way followed.
fs::path followed(const fs::path& path)
{
    const fs::path absolute = absolutePath(path);
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

/// Where the entry itself lies: the links leading to its folder followed, a link at its own
/// name not (deleting or copying the entry touches the link, not what it points at).
fs::path located(const fs::path& path)
{
    const fs::path absolute = absolutePath(path);
    const fs::path name = absolute.filename();
    if (name.empty() || name == "." || name == "..") return followed(absolute);
    return followed(absolute.parent_path()) / name;
}

bool isSymlink(const fs::path& path)
{
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

/// True when copying `source` to `destination` would delete or write into the source itself:
/// the two are one entry, or one lies inside the other. The model folder may be, or lie
/// inside, the song's own folder.
bool isTangled(const fs::path& source, const fs::path& destination)
{
    const fs::path target = located(destination);
    for (const fs::path& from : std::array{located(source), followed(source)})
        if (PathName::isContained(from, target) || PathName::isContained(target, from)) return true;
    // Another path to the same entry (a bind mount, a hard link).
    std::error_code error;
    return !isSymlink(destination) && fs::equivalent(source, destination, error) && !error;
}

/// A name in `folder` that nothing uses yet, for an entry on its way in or out; hidden, so
/// listings pass it over, and short whatever the entry's own name.
fs::path freeSibling(const fs::path& folder, std::string_view purpose)
{
    for (;;) {
        fs::path candidate = folder / (".kestrova-" + std::string(purpose) + "-" + Uuid::random().text());
        std::error_code error;
        if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
    }
}

bool entryExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

/// Puts the finished copy `staging` in place of `destination`. The old entry is moved aside
/// first and deleted only once the copy stands in its place; when the swap fails, the old
/// entry is put back and the copy removed.
void swapInto(const fs::path& staging, const fs::path& destination, const fs::path& source)
{
    std::error_code error;
    std::error_code ignored;
    if (!entryExists(destination)) {
        fs::rename(staging, destination, error);
        if (!error) return;
        fs::remove_all(staging, ignored);
        throw fs::filesystem_error("cannot copy", source, destination, error);
    }
    const fs::path aside = freeSibling(destination.parent_path(), "replaced");
    fs::rename(destination, aside, error);
    if (error) {
        fs::remove_all(staging, ignored);
        throw fs::filesystem_error("cannot replace", source, destination, error);
    }
    fs::rename(staging, destination, error);
    if (error) {
        fs::rename(aside, destination, ignored);
        fs::remove_all(staging, ignored);
        throw fs::filesystem_error("cannot replace", source, destination, error);
    }
    fs::remove_all(aside, ignored);
}

/// Replaces `folder`/`name` with a copy of `source` (a folder as a whole tree, links copied as
/// links so that a link out of the model cannot lead the copy round in a loop). The copy is
/// made beside the entry and swapped in only when it is complete, so a copy that fails leaves
/// the entry it would have replaced as it was. False, and nothing touched, when the copy would
/// clash with its own source.
bool replaceEntry(const fs::path& source, const fs::path& folder, const std::string& name)
{
    const fs::path destination = folder / name;
    if (isTangled(source, destination)) return false;

    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw fs::filesystem_error("cannot create the folder", folder, error);

    const fs::path staging = freeSibling(folder, "copying");
    fs::copy(source, staging, fs::copy_options::copy_symlinks | fs::copy_options::recursive, error);
    if (error) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw fs::filesystem_error("cannot copy", source, destination, error);
    }
    swapInto(staging, destination, source);
    return true;
}

/// Deletes the paths of `removedAfterCopy` that lie in the part folder just copied; never
/// through a link, which would reach the model's own file.
void removeAfterCopy(const fs::path& destination, const std::string& partFolder)
{
    const std::string prefix = partFolder + "/";
    for (const std::string& relative : removedAfterCopy()) {
        if (!relative.starts_with(prefix)) continue;
        fs::path step = destination;
        bool throughLink = false;
        for (const fs::path& component : fs::path(relative).parent_path()) {
            step /= component;
            throughLink = throughLink || isSymlink(step);
        }
        if (throughLink) continue;
        std::error_code ignored;
        fs::remove_all(destination / relative, ignored);
    }
}

/// The part's entries, one by one, into the part's folder of the song's AbleSet folder.
void copyEntries(Part part, const fs::path& partFolder, const fs::path& destination,
                 const SoundLibrary::AbleSetTransfer& transfer, std::vector<std::string>& copied)
{
    const std::string folder(folderName(part));
    for (const std::string& name : FolderListing::names(partFolder, {.skipHidden = false})) {
        if (isBackupOrHidden(name) || !transfer.includes(part, name)) continue;
        if (replaceEntry(partFolder / name, destination / folder, name)) copied.push_back(folder + "/" + name);
    }
}

bool isPartFolderName(std::string_view name)
{
    return std::ranges::any_of(SoundLibrary::AbleSetTransfer::allParts, [&](Part part) { return folderName(part) == name; });
}

fs::path sourceOr(const std::optional<std::string>& source, const fs::path& root)
{
    return source && !source->empty() ? fs::path(*source) : root;
}

}  // namespace

const NameSet& markerNames()
{
    static const NameSet names{"Canvases", "Custom Styles", "Scripting", "Settings", "Setlists"};
    return names;
}

const NameSet& skippedEntries()
{
    static const NameSet names{"Settings", "Project File Cache", "Setlists"};
    return names;
}

const NameSet& removedAfterCopy()
{
    static const NameSet paths{"Scripting/shared-variables.json"};
    return paths;
}

std::optional<fs::path> locate(const fs::path& folder)
{
    if (folder.empty()) return std::nullopt;
    const fs::path base = withoutTrailingSeparator(folder);
    if (base.filename() == folderNameOfAbleSet) return base;
    if (const fs::path inside = base / folderNameOfAbleSet; isPresent(inside)) return inside;

    const std::vector<std::string> names = FolderListing::names(base, {.skipHidden = false});
    if (std::ranges::any_of(names, [](const std::string& name) { return markerNames().contains(name); })) return base;
    for (const std::string& name : names)
        if (const fs::path inside = base / name / folderNameOfAbleSet; isPresent(inside)) return inside;
    return std::nullopt;
}

std::vector<std::string> partFiles(Part part, const fs::path& folder)
{
    const auto ableSet = locate(folder);
    if (!ableSet) return {};
    std::vector<std::string> names = FolderListing::names(*ableSet / folderName(part), {.skipHidden = false});
    std::erase_if(names, [](const std::string& name) { return isBackupOrHidden(name); });
    return names;
}

std::vector<std::string> canvasNames(const fs::path& folder)
{
    const auto ableSet = locate(folder);
    if (!ableSet) return {};
    std::vector<std::string> names = FolderListing::names(*ableSet / folderName(Part::canvases), {.skipHidden = false});
    std::erase_if(names, [](const std::string& name) { return isHidden(name) || !name.ends_with(".json"); });
    return names;
}

std::vector<std::string> buildFolder(const fs::path& root, const fs::path& projectFolder,
                                     const SoundLibrary::AbleSetTransfer& transfer)
{
    const fs::path destination = projectFolder / folderNameOfAbleSet;
    std::vector<std::string> copied;

    for (Part part : SoundLibrary::AbleSetTransfer::allParts) {
        if (!transfer.isEnabled(part)) continue;
        const auto ableSet = locate(transfer.sourceURL(part).value_or(root));
        if (!ableSet) continue;
        const std::string folder(folderName(part));
        const fs::path partFolder = *ableSet / folder;
        if (!isPresent(partFolder)) continue;

        if (hasNameList(part)) {
            copyEntries(part, partFolder, destination, transfer, copied);
        } else if (replaceEntry(partFolder, destination, folder)) {
            copied.push_back(folder);
            removeAfterCopy(destination, folder);
        }
    }

    const auto ableSet = locate(sourceOr(transfer.source, root));
    if (!ableSet) return copied;
    for (const std::string& name : FolderListing::names(*ableSet, {.skipHidden = false})) {
        if (isBackupOrHidden(name) || isPartFolderName(name) || skippedEntries().contains(name) || name == cuesEntry)
            continue;
        copyEntry(*ableSet / name, destination, name, copied);
    }
    return copied;
}

void copyEntry(const fs::path& source, const fs::path& destinationFolder, const std::string& name,
               std::vector<std::string>& copied)
{
    if (replaceEntry(source, destinationFolder, name)) copied.push_back(name);
}

bool isComputerSpecific(std::string_view name)
{
    const std::string lowered = Text::lower(name);
    return lowered.starts_with("specific-") || lowered.starts_with("computer-specific");
}

}  // namespace selvy::AbleSetFolder
