/*
 * Gives the migrations their folder listing, path checks, set loading and undo, with failures
 * returned as values. loadSet keeps the bytes read from disk beside the parsed tree, so that
 * undoWrites can put such bytes back later. WrittenSet only points at its bytes, so their owner
 * must outlive the undo.
 */
#include "library/detail/MigrationSteps.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "liveset/detail/Gzip.h"

#include <algorithm>

namespace selvy::SongLayout::detail {

namespace fs = std::filesystem;

std::optional<std::vector<fs::path>> listFolder(const fs::path& folder, std::error_code& error)
{
    // Hidden entries are content too: a flattening moves them with the rest.
    const auto listed = FolderListing::tryEntries(
        folder, {.skipHidden = false, .kinds = FolderListing::Kinds::all, .order = FolderListing::Order::codePoint}, error);
    if (!listed) return std::nullopt;
    std::vector<fs::path> entries;
    entries.reserve(listed->size());
    for (const FolderListing::Entry& entry : *listed) entries.push_back(entry.path);
    return entries;
}

bool isFinderLitter(std::string_view name)
{
    return name == ".DS_Store" || name.starts_with("._");
}

bool existsAt(const fs::path& path)
{
    // The error_code overload keeps a failed lookup from throwing.
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

bool isLink(const fs::path& path)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

std::optional<LoadedSet> loadSet(const fs::path& path)
{
    // Anything but a file (a folder, a pipe that would block the read) is no set.
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(path, ec))) return std::nullopt;
    try {
        std::string bytes = readFile(path);
        // `bytes` is moved into the result only after inflating and parsing have succeeded, since
        // inflate still reads it here.
        auto document = ALSDocument::parse(selvy::detail::inflate(bytes, path.string()), path.string());
        if (!document.root()) return std::nullopt;
        return LoadedSet{path, std::move(bytes), std::move(document)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::string> undoWrites(const std::vector<WrittenSet>& written)
{
    std::vector<std::string> failed;
    for (const auto& set : written) {
        try {
            // `bytes` must not be null here. A set that cannot be restored is noted by name and
            // the remaining ones are still tried.
            writeFileAtomically(set.at, *set.bytes);
        } catch (const std::exception&) {
            failed.push_back(set.at.filename().string());
        }
    }
    return failed;
}

}  // namespace selvy::SongLayout::detail
