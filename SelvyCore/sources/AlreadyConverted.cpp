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

/// Whether a card file decodes and records `signature` (and the source name, when one is
/// asked for). A card without a signature says nothing about which audio it was built from.
bool cardRecords(const fs::path& cardFile, const std::string& signature, const std::optional<std::string>& sourceName)
{
    std::string bytes;
    try {
        // Only a regular file is read: a named pipe under a card's name never blocks the scan.
        bytes = readFile(cardFile);
    } catch (const std::exception&) {
        return false;
    }
    const auto card = songcard::decodeSongCard(bytes);
    return card && !signature.empty() && card->sourceSig == signature && (!sourceName || card->source == *sourceName);
}

/// The folder's name, also when its path ends with a separator.
std::string folderName(const fs::path& folder) { return FileNames::standardizedFolder(folder).filename().string(); }

}  // namespace

bool folderHasMatchingCard(const fs::path& folder, int depth, const std::string& signature, const std::optional<std::string>& sourceName)
{
    if (signature.empty()) return false;
    for (const FolderListing::Entry& entry : FolderListing::entries(folder)) {
        const std::string& name = entry.name;
        if ((name.ends_with(".selvycore.json") || name.ends_with(".kestrova.json")) && cardRecords(entry.path, signature, sourceName))
            return true;
        // A link to a folder is not followed: it may lead anywhere, or back here.
        if (depth <= 1 && entry.isFolder && folderHasMatchingCard(entry.path, depth + 1, signature, sourceName)) return true;
    }
    return false;
}

bool isAlreadyConverted(const fs::path& songFolder, const fs::path& setFile, const Environment& environment,
                        const std::optional<fs::path>& library)
{
    const std::string signature = songcard::sourceSignature(songFolder);
    if (signature.empty()) return false;
    const auto card = songcard::readSongCard(setFile, environment);
    if (card && card->sourceSig == signature) return true;
    if (folderHasMatchingCard(songFolder, 0, signature)) return true;
    if (!library) return false;
    // A build names the song's source after the folder it builds from: a download's set's own
    // folder, or the folder of stems itself.
    const bool stemFolder = setFile.lexically_normal() == songFolder.lexically_normal();
    const std::string source = folderName(stemFolder ? songFolder : setFile.parent_path());
    if (folderHasMatchingCard(*library, 0, signature, source)) return true;
    const std::string songFolderName = folderName(songFolder);
    return songFolderName != source && folderHasMatchingCard(*library, 0, signature, songFolderName);
}

}  // namespace selvy::sources
