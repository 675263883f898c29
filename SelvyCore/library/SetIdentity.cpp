#include "library/SetIdentity.h"

#include "foundation/AtomicFile.h"
#include "foundation/FolderListing.h"
#include "foundation/Sha256.h"
#include "foundation/Text.h"
#include "library/SongLayout.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <sstream>

namespace selvy::SongBackup {

namespace fs = std::filesystem;

namespace {

/// A record holds one line per backup ever made in the folder; one far larger is no record.
constexpr uintmax_t kMaxRecordBytes = 1 << 20;

std::string quoted(const fs::path& path)
{
    return "\"" + path.string() + "\"";
}

/// Whether `path` lies below `folder` (both as given, lexically normal).
bool liesIn(const fs::path& path, const fs::path& folder)
{
    const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end() && pathAt != path.end();
}

}  // namespace

std::optional<fs::path> songFolderNamedBy(const fs::path& stem)
{
    std::optional<fs::path> holder;
    fs::path walked;
    for (const fs::path& part : stem.parent_path()) {
        if (part == SongLayout::stemsFolderName && walked.has_relative_path()) holder = walked;
        walked /= part;
    }
    if (!holder) return std::nullopt;
    return SongLayout::librarySongFolder(*holder / "set.als");
}

namespace {

fs::path songFolderOf(const fs::path& file)
{
    std::error_code error;
    return SongLayout::librarySongFolder(fs::absolute(file, error)).lexically_normal();
}

/// The record's text: empty when there is none; none when something is there that cannot be
/// read as a record (a link, a folder, a file far too large or unreadable), which is never
/// written over.
std::optional<std::string> recordText(const fs::path& record)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(record, error);
    if (!fs::exists(status)) return std::string();
    if (!fs::is_regular_file(status) || fs::file_size(record, error) > kMaxRecordBytes || error) return std::nullopt;
    std::ifstream in(record, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool holdsLine(const std::string& text, const std::string& line)
{
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);)
        if (each == line) return true;
    return false;
}

/// The line recording `bytes` as a backup of the song in the folder named `songFolderName`.
std::string recordLine(std::string_view bytes, const std::string& songFolderName)
{
    return sha256Hex(bytes) + " " + sha256Hex(Text::nfc(songFolderName));
}

std::string songFolderName(const fs::path& file)
{
    return songFolderOf(file).filename().string();
}

}  // namespace

fs::path recordURL(const fs::path& file)
{
    return SongLayout::librarySongFolder(file) / ".selvycore-backups";
}

bool recordBackup(const fs::path& file, std::string_view bytes, const std::vector<std::string>& alsoAs)
{
    const fs::path record = recordURL(file);
    std::optional<std::string> text = recordText(record);
    if (!text) return false;
    std::vector<std::string> names{songFolderName(file)};
    names.insert(names.end(), alsoAs.begin(), alsoAs.end());
    std::string added;
    for (const std::string& name : names) {
        const std::string line = recordLine(bytes, name);
        if (!holdsLine(*text, line) && !holdsLine(added, line)) added += line + "\n";
    }
    if (added.empty()) return true;
    if (!text->empty() && text->back() != '\n') *text += '\n';
    try {
        writeFileAtomically(record, *text + added);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool isRecorded(const fs::path& file, std::string_view bytes)
{
    const std::optional<std::string> text = recordText(recordURL(file));
    return text && holdsLine(*text, recordLine(bytes, songFolderName(file)));
}

std::optional<fs::path> recordedAsAnotherFolders(const fs::path& file, std::string_view bytes)
{
    const std::optional<std::string> text = recordText(recordURL(file));
    if (!text || text->empty()) return std::nullopt;
    const std::string digest = sha256Hex(bytes) + " ";
    std::set<std::string> songs;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(digest)) songs.insert(line.substr(digest.size()));
    if (songs.empty()) return std::nullopt;
    // The folders of this library as it lies now: a record copied along with a song folder names
    // the folder it was copied from, wherever the library has moved since.
    const fs::path folder = songFolderOf(file);
    for (const FolderListing::Entry& entry : FolderListing::entries(folder.parent_path(), {.skipHidden = false, .kinds = FolderListing::Kinds::folders}))
        if (entry.name != folder.filename() && songs.contains(sha256Hex(Text::nfc(entry.name)))) return entry.path;
    return std::nullopt;
}

std::set<fs::path> stemsOf(const ALSDocument& set)
{
    std::set<fs::path> stems;
    for (const pugi::xml_node clip : XMLElement::descendantsNamed(XMLElement::firstChildNamed(set.liveSet(), "Tracks"), "AudioClip")) {
        const std::string path = XMLElement::valueAtPath(clip, "SampleRef/FileRef/Path").value_or("");
        if (!path.empty() && fs::path(path).is_absolute()) stems.insert(fs::path(path).lexically_normal());
    }
    return stems;
}

std::optional<std::string> notThisSongs(const fs::path& file, const std::set<fs::path>& stems)
{
    const fs::path folder = songFolderOf(file);
    const fs::path library = folder.parent_path();
    // A library moved or copied to another disk keeps its song folders' names, so a stem is
    // found again in this library by its song folder's name and its place in it.
    for (const fs::path& stem : stems) {
        if (liesIn(stem, folder)) return std::nullopt;
        const std::optional<fs::path> named = songFolderNamedBy(stem);
        if (named && liesIn((library / named->filename() / stem.lexically_relative(*named)).lexically_normal(), folder)) return std::nullopt;
    }
    // A song folder renamed by hand keeps its stems where they lay in it: a backup every stem of
    // whose song folder lies at the same place in this one plays this folder's own stems. Only
    // while that folder is gone: a folder still there is another song's (a copy of this one, or
    // a song of the same short name), and the backup plays its stems, not these.
    bool placedHere = false;
    for (const fs::path& stem : stems) {
        const std::optional<fs::path> named = songFolderNamedBy(stem);
        if (!named) continue;
        // The folder the path names is looked for where the path says and in this library as it
        // lies now: after the library moved, the absolute path leads nowhere even while the
        // folder it names, the original of a copy, is still there.
        std::error_code error;
        placedHere = !fs::exists(fs::symlink_status(*named, error)) && !fs::exists(fs::symlink_status(library / named->filename(), error)) &&
                     fs::is_regular_file(folder / stem.lexically_relative(*named), error);
        if (!placedHere) break;
    }
    if (placedHere) return std::nullopt;
    // Named by a stem of a song folder when it plays one: the likeliest to tell whose it is.
    const auto named = std::find_if(stems.begin(), stems.end(), [](const fs::path& stem) { return songFolderNamedBy(stem).has_value(); });
    const std::string plays = stems.empty() ? std::string("it plays no audio file")
                                            : "it plays " + quoted(named != stems.end() ? *named : *stems.begin());
    return "it is not the copy made when this song was first rewritten, and it plays no file of this song's folder " +
           quoted(folder) + " (" + plays + ")";
}

}  // namespace selvy::SongBackup
