/*
 * Decides where a set's song card is written and which existing card is read back. `songCardURL`
 * picks between a name beside the set and a digest-based name in the Cards folder, and
 * `existingSongCardURL` tries that pick first, then the two names beside the set. The overloads
 * that take a folder listing follow the same order but answer from the listing where they can, so
 * a stale listing gives a stale answer.
 */
#include "library/SongCardLocation.h"

#include "foundation/FileNames.h"
#include "foundation/Environment.h"
#include "foundation/Sha256.h"
#include "foundation/Text.h"
#include "importer/MultiTracksDetector.h"
#include "liveset/SetTracks.h"
#include "packs/GuidePack.h"

#include <array>
#include <string>
#include <system_error>

namespace selvy::library {

namespace fs = std::filesystem;

namespace {

/// The set's absolute path with "." and ".." resolved (links not followed), without a
/// trailing slash: the text the card name's digest is taken of.
std::string standardizedPath(const fs::path& setFile)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(setFile, ec);
    if (ec) absolute = setFile;
    // Works on the text alone: "/a/b/../x.als" becomes "/a/x.als", so both spellings give one
    // digest.
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

/// The first 10 lower-case hex digits of the SHA-256 of the text.
std::string digestPrefix(const std::string& text)
{
    // Card names on disk depend on this length and on the exact text hashed; changing either would
    // leave existing library cards unfound.
    return sha256Hex(text).substr(0, 10);
}

using FileNames::isFile;

}  // namespace

fs::path cardsFolder(const Environment& environment)
{
    if (environment.cardsFolder) return *environment.cardsFolder;
    return GuidePack::appFolder(environment.userLibrary) / "Cards";
}

fs::path sidecarCardURL(const fs::path& setFile)
{
    fs::path card = setFile;
    // Only the last extension is replaced: "My.Song.als" gives "My.Song.selvycore.json".
    return card.replace_extension(".selvycore.json");
}

fs::path legacyCardURL(const fs::path& setFile)
{
    fs::path card = setFile;
    return card.replace_extension(".kestrova.json");
}

fs::path libraryCardURL(const fs::path& setFile, const Environment& environment)
{
    // The digest keeps apart sets of the same name in different folders. Moving or renaming a set
    // changes the name computed here.
    const std::string name = setFile.stem().string() + "-" + digestPrefix(standardizedPath(setFile)) + ".selvycore.json";
    return cardsFolder(environment) / name;
}

fs::path songCardURL(const fs::path& setFile, const Environment& environment)
{
    if (liveset::isProjectSetOutsideDownload(setFile)) return sidecarCardURL(setFile);
    return libraryCardURL(setFile, environment);
}

fs::path songCardURL(const fs::path& setFile, const Environment& environment, const std::vector<FolderListing::Entry>& setFolder)
{
    if (liveset::isProjectSetOutsideDownload(setFile, setFolder)) return sidecarCardURL(setFile);
    return libraryCardURL(setFile, environment);
}

bool isMultiTracksSong(const fs::path& setFile)
{
    const fs::path folder = setFile.parent_path();
    std::error_code ec;
    // An error while looking also gives false, so the answer is then "no".
    if (!fs::exists(folder / "Ableton Project Info", ec)) return false;
    if (Text::lower(setFile.filename().string()) == "multitrack.als") return true;
    return MultiTracksDetector::folderHoldsStems(folder / MultiTracksDetector::kStemsFolderName);
}

std::optional<fs::path> existingSongCardURL(const fs::path& setFile, const Environment& environment)
{
    // The order matters: a card at the path used for writing wins over one left beside the set.
    for (const fs::path& candidate : {songCardURL(setFile, environment), sidecarCardURL(setFile), legacyCardURL(setFile)}) {
        if (isFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> existingSongCardURL(const fs::path& setFile, const Environment& environment,
                                            const std::vector<FolderListing::Entry>& setFolder)
{
    const fs::path folder = setFile.parent_path();
    for (const fs::path& candidate : {songCardURL(setFile, environment, setFolder), sidecarCardURL(setFile), legacyCardURL(setFile)}) {
        // The listing covers only the set's own folder, so a card elsewhere has to be looked up on
        // the disk.
        if (candidate.parent_path() != folder) {
            if (isFile(candidate)) return candidate;
            continue;
        }
        const std::string name = candidate.filename().string();
        if (const FolderListing::Entry* beside = FolderListing::named(setFolder, name)) {
            // A folder with the card's name is passed over and the next candidate is tried.
            if (beside->isFile) return candidate;
        } else if (FolderListing::holdsInAnyCase(setFolder, name) && isFile(candidate)) {
            return candidate;  // listed in another letter case, on a disk that ignores case
        }
    }
    return std::nullopt;
}

}  // namespace selvy::library
