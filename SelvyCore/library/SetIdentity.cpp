#include "library/SetIdentity.h"

#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "library/LibraryScanner.h"
#include "library/SetTitles.h"
#include "library/SongLayout.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <vector>

namespace selvy::SongBackup {

namespace fs = std::filesystem;

namespace {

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

/// A title as songs are told apart by it: upper-cased, without its braces part, its bracketed
/// groups and its "#" tags (whether tags show in titles is a setting, and changes).
std::string titleKey(std::string_view name)
{
    std::string title;
    int depth = 0;
    for (const char c : name.substr(0, name.find('{'))) {
        if (c == '[') ++depth;
        else if (c == ']' && depth > 0) --depth;
        else if (depth == 0) title += c;
    }
    return Text::upper(Text::trimWhitespace(LibraryScanner::splitTags(title).rest));
}

/// The song folder a stem's stored path names: the folder holding its "_MultiTracks" folder,
/// or that folder's parent for a project folder. None for a file in no stem folder (a
/// download's stem, a tool file every song plays).
std::optional<fs::path> songFolderNamed(const fs::path& stem)
{
    std::optional<fs::path> holder;
    fs::path walked;
    for (const fs::path& part : stem.parent_path()) {
        if (part == SongLayout::stemsFolderName && walked.has_relative_path()) holder = walked;
        walked /= part;
    }
    if (!holder) return std::nullopt;
    return SongLayout::songFolder(*holder / "set.als");
}

/// The part of a stem's file name before its last " | " (the song's short name follows it), or
/// its whole name without the extension when it has no bar.
std::string stemPart(const fs::path& file)
{
    const std::string name = file.stem().string();
    const size_t bar = name.rfind(" | ");
    return bar == std::string::npos ? name : name.substr(0, bar);
}

/// The parts of the stems this song's folder holds, in every stem folder it has.
std::set<std::string> stemPartsIn(const fs::path& songFolder)
{
    std::set<std::string> parts;
    for (const fs::path& stems : SongLayout::stemsDirs(songFolder))
        for (const FolderListing::Entry& entry : FolderListing::entries(stems, {.kinds = FolderListing::Kinds::files}))
            parts.insert(stemPart(entry.name));
    return parts;
}

}  // namespace

SetIdentity identityOf(const ALSDocument& set)
{
    SetIdentity identity;
    const pugi::xml_node liveSet = set.liveSet();
    for (const pugi::xml_node clip : XMLElement::descendantsNamed(XMLElement::firstChildNamed(liveSet, "Tracks"), "AudioClip")) {
        const std::string path = XMLElement::valueAtPath(clip, "SampleRef/FileRef/Path").value_or("");
        if (!path.empty() && fs::path(path).is_absolute()) identity.stems.insert(fs::path(path).lexically_normal());
    }
    for (const pugi::xml_node locator : XMLElement::childrenNamed(XMLElement::elementAtPath(liveSet, "Locators/Locators"), "Locator")) {
        const std::string name = XMLElement::valueAtPath(locator, "Name").value_or("");
        if (!SetTitles::isTitleLocatorName(name)) continue;
        identity.title = titleKey(name);
        break;
    }
    return identity;
}

SetIdentity identityOfSongFolder(const fs::path& file)
{
    std::error_code error;
    const fs::path folder = SongLayout::songFolder(fs::absolute(file, error)).lexically_normal();
    SetIdentity identity;
    identity.fromSet = false;
    const std::string title = titleKey(LibraryScanner::parseAnyName(folder.filename().string()).title);
    if (!title.empty()) identity.title = title;
    return identity;
}

std::optional<std::string> anotherSongsSet(const fs::path& file, const SetIdentity& ours, const SetIdentity& theirs)
{
    std::error_code error;
    const fs::path folder = SongLayout::songFolder(fs::absolute(file, error)).lexically_normal();
    const fs::path library = folder.parent_path();
    std::optional<fs::path> elsewhere;
    std::vector<fs::path> gone;
    for (const fs::path& stem : theirs.stems) {
        if (liesIn(stem, folder)) return std::nullopt;
        // A library moved or copied to another disk keeps its song folders' names, so a stem
        // is found again in this library by its song folder's name and its place in it.
        const std::optional<fs::path> named = songFolderNamed(stem);
        fs::path here;
        if (named) {
            here = (library / named->filename() / stem.lexically_relative(*named)).lexically_normal();
            if (liesIn(here, folder)) return std::nullopt;
        }
        // A file both sets play tells nothing: every song's tempo lane plays the same tool file.
        // Without this song's set, neither does a file of no song folder.
        if (ours.stems.count(stem) || (!named && !ours.fromSet)) continue;
        if (FileNames::isFile(stem)) {
            if (!elsewhere) elsewhere = stem;
        } else if (named && FileNames::isFile(here)) {
            if (!elsewhere) elsewhere = here;
        } else if (named) {
            gone.push_back(stem);
        }
    }
    // Stems that are another song's files make it that song's set, whatever its title says.
    if (elsewhere)
        return "it plays " + quoted(*elsewhere) + ", a file outside this song's folder " + quoted(folder) + ", so it is another song's set";
    const bool sameTitle = ours.title && theirs.title && *ours.title == *theirs.title;
    const auto titles = [&] {
        if (!theirs.title) return std::string(" and it has no title locator");
        if (!ours.title) return std::string();
        return " and its title locator names \"" + *theirs.title + "\" where this song's names \"" + *ours.title + "\"";
    };
    if (!gone.empty() && !sameTitle) {
        // Stems of a song folder that is nowhere now: this song's before a rename took its
        // folder and its stems' names after the bar along (its set and backup with them), or a
        // song of another library. A rename keeps each stem's part before the bar.
        const std::set<std::string> parts = stemPartsIn(folder);
        for (const fs::path& stem : gone)
            if (!parts.count(stemPart(stem.filename())))
                return "it plays " + quoted(stem.filename()) + " of " + quoted(*songFolderNamed(stem)) +
                       ", a song folder this library does not hold, and this song's folder " + quoted(folder) + " holds no such stem" +
                       titles() + ", so it is another song's set";
    }
    if (theirs.stems.empty() && ours.stems.empty() && ours.title && theirs.title && !sameTitle)
        return "its title locator names \"" + *theirs.title + "\" where this song's names \"" + *ours.title + "\", so it is another song's set";
    return std::nullopt;
}

}  // namespace selvy::SongBackup
