#include "sources/AlreadyConverted.h"

#include "foundation/FileError.h"
#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace selvy::sources {

namespace fs = std::filesystem;

namespace {

/// The card a file holds; none when it cannot be read or does not decode.
std::optional<songcard::SongCard> cardIn(const fs::path& cardFile)
{
    std::string bytes;
    try {
        // Only a regular file is read: a named pipe under a card's name never blocks the scan.
        bytes = readFile(cardFile);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return songcard::decodeSongCard(bytes);
}

/// Whether a card of the download marks it built: one recording no signature (a card of an
/// earlier version, built from this download whatever its stems are now), or one recording
/// the download's own.
bool marksConverted(const songcard::SongCard& card, const std::string& signature)
{
    return card.sourceSig.empty() || (!signature.empty() && card.sourceSig == signature);
}

/// Whether a card in the song library records the signature and was built from a folder of
/// that name. Signatures are compared only: a library card without one says nothing about
/// which download it was built from.
bool libraryCardRecords(const songcard::SongCard& card, const std::string& signature, const std::string& sourceName)
{
    return !signature.empty() && card.sourceSig == signature && card.source == sourceName;
}

/// Whether a card file lying inside `folder` (or up to two folder levels below it; links to
/// folders not followed) answers `matches`.
template <class Matches>
bool folderHasCard(const fs::path& folder, int depth, const Matches& matches)
{
    for (const FolderListing::Entry& entry : FolderListing::entries(folder)) {
        const std::string& name = entry.name;
        if (name.ends_with(".selvycore.json") || name.ends_with(".kestrova.json"))
            if (const auto card = cardIn(entry.path); card && matches(*card)) return true;
        // A link to a folder is not followed: it may lead anywhere, or back here.
        if (depth <= 1 && entry.isFolder && folderHasCard(entry.path, depth + 1, matches)) return true;
    }
    return false;
}

/// The folder's name, also when its path ends with a separator.
std::string folderName(const fs::path& folder) { return FileNames::standardizedFolder(folder).filename().string(); }

}  // namespace

bool folderHasMatchingCard(const fs::path& folder, int depth, const std::string& signature)
{
    return folderHasCard(folder, depth, [&signature](const songcard::SongCard& card) { return marksConverted(card, signature); });
}

bool isAlreadyConverted(const fs::path& songFolder, const fs::path& setFile, const Environment& environment,
                        const std::optional<fs::path>& library)
{
    const std::string signature = songcard::sourceSignature(songFolder);
    if (const auto card = songcard::readSongCard(setFile, environment); card && marksConverted(*card, signature)) return true;
    if (folderHasMatchingCard(songFolder, 0, signature)) return true;
    if (!library || signature.empty()) return false;
    // A build names the song's source after the folder it builds from: a download's set's own
    // folder, or the folder of stems itself.
    const bool stemFolder = setFile.lexically_normal() == songFolder.lexically_normal();
    const std::string source = folderName(stemFolder ? songFolder : setFile.parent_path());
    const std::string songFolderName = folderName(songFolder);
    return folderHasCard(*library, 0, [&](const songcard::SongCard& card) {
        return libraryCardRecords(card, signature, source) || libraryCardRecords(card, signature, songFolderName);
    });
}

}  // namespace selvy::sources
