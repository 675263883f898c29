#include "library/SongNameRoom.h"

#include "foundation/Text.h"
#include "library/SongBackup.h"
#include "library/SongCardLocation.h"
#include "library/SongLayout.h"

namespace selvy::SongNameRoom {

namespace fs = std::filesystem;

namespace {

/// The title as a message quotes it: its first 40 characters, then "…" when there are more.
std::string quotedTitle(std::string_view title)
{
    constexpr size_t kShown = 40;
    const std::vector<size_t> bounds = Text::graphemeBoundaries(title);
    if (bounds.size() <= kShown + 1) return "\"" + std::string(title) + "\"";
    return "\"" + std::string(title.substr(0, bounds[kShown])) + "\u2026\"";
}

/// The fewest characters taken off the end of `title` that free at least `bytes` bytes of the
/// names, and the bytes those characters hold; none when the whole title frees fewer. A title
/// cut so that it ends in blanks loses them too (every name holds the title trimmed), so those
/// blanks count as freed without being counted as characters to take.
std::optional<std::pair<size_t, size_t>> charactersToTake(std::string_view title, size_t bytes)
{
    const std::vector<size_t> bounds = Text::graphemeBoundaries(title);
    for (size_t taken = 1; taken + 1 < bounds.size(); ++taken) {
        const size_t cut = bounds[bounds.size() - 1 - taken];
        const size_t freed = title.size() - Text::trimHorizontal(title.substr(0, cut)).size();
        if (freed >= bytes) return std::make_pair(taken, title.size() - cut);
    }
    return std::nullopt;
}

}  // namespace

std::vector<WrittenName> namesBesideSet(const fs::path& setFile, std::string_view shortName)
{
    std::vector<WrittenName> names{{"the set", setFile.filename().string()}};
    const std::string backup = SongBackup::url(setFile).filename().string();
    for (std::string& name : SongBackup::namesWrittenBeside(setFile))
        names.push_back({name == backup ? "the set's backup" : "a file kept beside the set's backup", std::move(name)});
    names.push_back({"the song card", library::sidecarCardURL(setFile).filename().string()});
    names.push_back({"the project folder", std::string(shortName) + std::string(SongLayout::projectSuffix)});
    return names;
}

std::optional<std::string> problem(const LibraryConverter::Meta& meta, const fs::path& setFile, std::string_view shortName,
                                   const std::vector<WrittenName>& others)
{
    WrittenName longest{"the song folder", {}};
    size_t longestBytes = LibraryConverter::fullFolderNameBytes(meta);
    std::vector<WrittenName> names = namesBesideSet(setFile, shortName);
    names.insert(names.end(), others.begin(), others.end());
    for (const WrittenName& written : names)
        if (written.name.size() > longestBytes) {
            longest = written;
            longestBytes = written.name.size();
        }
    if (longestBytes <= kMaxNameBytes) return std::nullopt;

    const size_t excess = longestBytes - kMaxNameBytes;
    const std::string title = Text::trimHorizontal(meta.title);
    const std::string why = "The title " + quotedTitle(title) + " is too long for the names of the song's files: " + longest.what +
                            " would be named with " + std::to_string(longestBytes) + " bytes, and a file name holds at most " +
                            std::to_string(kMaxNameBytes) + ".";
    if (const std::optional<std::pair<size_t, size_t>> take = charactersToTake(title, excess)) {
        const auto [characters, bytes] = *take;
        return why + " Shorten the title by " + std::to_string(characters) + (characters == 1 ? " character" : " characters") +
               (bytes == characters ? std::string() : " (" + std::to_string(bytes) + " bytes)") + ".";
    }
    return why + " Give the song a shorter title, artist, key, tempo or meter.";
}

}  // namespace selvy::SongNameRoom
