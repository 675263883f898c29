/*
 * Lists the user's own cue and click recordings, copies new ones in, and finds an older sample
 * folder. The listings go through `audioFiles`, which reads the folder on each call, so a
 * recording added by `addMyClick` can be found by the next `myClickURL` without any cache to
 * refresh. `copyRecording` settles and checks the file name before it touches the disk, then
 * copies under a staging name and renames.
 */
#include "packs/OwnRecordings.h"

#include "foundation/FileError.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "foundation/Uuid.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/PackNameError.h"
#include "foundation/detail/Blanks.h"
#include "packs/detail/FolderWalk.h"

#include <algorithm>
#include <system_error>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failCopy(const fs::path& source, const fs::path& target, const std::error_code& error)
{
    throw FileError(target, "Could not copy \"" + source.string() + "\" to \"" + target.string() + "\": " + error.message() + ".");
}

}  // namespace

std::vector<NamedFile> audioFiles(const fs::path& folder)
{
    std::vector<NamedFile> files;
    // Hidden entries are listed as well, which leaves the choice of names to
    // `isOwnRecordingFileName` alone.
    for (const FolderListing::Entry& entry : FolderListing::entries(folder, {.skipHidden = false}))
        // A folder named like a sound is no recording, even behind a link.
        if (isOwnRecordingFileName(entry.name) && !detail::isFolderOrLinkToOne(entry.path))
            files.push_back(NamedFile{detail::baseName(entry.name), entry.path});
    // The stable sort keeps files whose names compare equal in the order of the listing.
    std::stable_sort(files.begin(), files.end(), [](const NamedFile& a, const NamedFile& b) { return Text::finderLess(a.name, b.name); });
    return files;
}

fs::path myCuesFolderURL(const fs::path& userLibrary) { return appSubfolderURL(userLibrary, "My Cues"); }

std::vector<NamedFile> myCues(const fs::path& userLibrary) { return audioFiles(myCuesFolderURL(userLibrary)); }

fs::path myClicksFolderURL(const fs::path& userLibrary) { return appSubfolderURL(userLibrary, "My Clicks"); }

std::vector<NamedFile> myClicks(const fs::path& userLibrary) { return audioFiles(myClicksFolderURL(userLibrary)); }

// Case is ignored, and when several clicks match, the first in the sorted list wins.
std::optional<fs::path> myClickURL(std::string_view name, const fs::path& userLibrary)
{
    for (const NamedFile& click : myClicks(userLibrary))
        if (Text::caseInsensitiveCompare(click.name, name) == 0) return click.url;
    return std::nullopt;
}

// A slash in the name becomes a dash, so the name cannot lead into a subfolder: "Verse/1" with the
// source "take.aif" gives "Verse-1.aif". A blank name falls back to the source's own file name.
fs::path copyRecording(const fs::path& source, std::string_view name, const fs::path& folder)
{
    std::string fileName = detail::trimBlanks(name);
    std::replace(fileName.begin(), fileName.end(), '/', '-');
    if (fileName.empty()) fileName = source.stem().string();
    if (auto problem = PathName::problem(fileName)) throw PackNameError("recording", fileName, *problem);
    const std::string sourceExtension = source.extension().string();
    // An extension of just a dot, as in "take.", counts as none and becomes "wav".
    const std::string extension = sourceExtension.size() > 1 ? sourceExtension.substr(1) : "wav";
    const std::string targetName = fileName + "." + extension;
    // The extension comes from the source and has not been checked yet, so the complete name is
    // tested again.
    if (auto problem = PathName::problem(targetName)) throw PackNameError("recording", targetName, *problem);

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !detail::isFolderOrLinkToOne(folder))
        throw FileError(folder, "Could not create the folder \"" + folder.string() + "\": " +
                                    (ec ? ec.message() : std::string("a file is in the way")) + ".");

    const fs::path target = folder / targetName;
    // The copy lands beside the target first and replaces it in one rename, so the recording
    // already there survives a copy that fails half-way (and a source that is the target).
    const fs::path staging = folder / ("." + targetName + ".copy-" + Uuid::random().text());
    // A copy can report failure without an error code; a general I/O error then stands in, so the
    // message still has a reason.
    if (!fs::copy_file(source, staging, fs::copy_options::overwrite_existing, ec) || ec) {
        std::error_code ignored;
        fs::remove(staging, ignored);
        failCopy(source, target, ec ? ec : std::make_error_code(std::errc::io_error));
    }
    // The staging file is in the target's folder, so the rename stays on one file system.
    fs::rename(staging, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(staging, ignored);
        failCopy(source, target, ec);
    }
    return target;
}

fs::path addMyClick(const fs::path& source, std::string_view name, const fs::path& userLibrary)
{
    return copyRecording(source, name, myClicksFolderURL(userLibrary));
}

fs::path drumRacksSetURL(const fs::path& userLibrary) { return appFolder(userLibrary) / "Click Guide Drum Racks.als"; }

// Each place is checked for the folder itself first, then one level down, so "Downloads/Pack/Click
// and Guide Samples" is found but nothing deeper. The first hit in the order of the places wins.
std::optional<fs::path> findLegacyPackFolder()
{
    const fs::path home = selvy::homeFolder();
    for (const char* place : {"Downloads", "Desktop", "Documents", "Music"}) {
        const fs::path folder = home / place;
        if (detail::isFolderOrLinkToOne(folder / "Click and Guide Samples")) return folder / "Click and Guide Samples";
        for (const FolderListing::Entry& entry : FolderListing::entries(folder))
            if (entry.isFolder && detail::isFolderOrLinkToOne(entry.path / "Click and Guide Samples")) return entry.path / "Click and Guide Samples";
    }
    return std::nullopt;
}

}  // namespace selvy::GuidePack
