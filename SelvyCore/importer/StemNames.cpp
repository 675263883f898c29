/*
 * Lists the files of a stems folder in the order a set plays them, and can reduce them to base
 * names. The folder decides which files appear and the set only their order, so a played name that
 * the folder lacks drops out. The overloads for a set on disk and for an open one differ in how
 * they supply the played names: each passes a callback to one shared ordering routine. The
 * base-name functions filter that result afterwards, which leaves the order intact.
 */
#include "importer/StemNames.h"

#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "importer/MultiTracksDetector.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace selvy::MultiTracksImporter {

namespace fs = std::filesystem;

namespace {

}  // namespace

std::vector<std::string> audioFileNames(const std::vector<std::string>& names, const std::vector<std::string>& extensions)
{
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        // "._Bass.wav" would pass the extension test below, although such AppleDouble files hold
        // macOS metadata and no sound.
        if (name.starts_with("._")) continue;
        const std::string lower = Text::lower(name);
        // Only the comparison uses lower case; the name is kept as spelled, because it is later
        // matched exactly against the names in the set.
        if (std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) { return lower.ends_with(e); })) kept.push_back(name);
    }
    return kept;
}

// Equality is exact, case included: "bass.wav" does not match "Bass.wav".
std::vector<std::string> keepListed(const std::vector<std::string>& first, const std::vector<std::string>& second)
{
    std::vector<std::string> kept;
    for (const std::string& item : first) {
        if (std::find(second.begin(), second.end(), item) != second.end()) kept.push_back(item);
    }
    return kept;
}

std::vector<std::string> trackFileNames(pugi::xml_node liveSet)
{
    std::vector<std::string> names;
    const pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
    for (pugi::xml_node track : XMLElement::childrenNamed(tracks, "AudioTrack")) {
        // `find_node` searches depth first and stops at the first hit, so later samples on the
        // same track have no say in the order.
        const pugi::xml_node sampleRef = track.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "SampleRef"); });
        if (auto name = XMLElement::valueAtPath(sampleRef, "FileRef/Name"); sampleRef && name) names.push_back(std::move(*name));
    }
    return names;
}

namespace {

/// The folder's audio files: those `played` names first, in its order, then the others by name.
/// Absent when the folder cannot be listed.
std::optional<std::vector<std::string>> stemFilesPlayedFirst(const fs::path& setFile, std::string_view stemsFolder,
                                                             const std::function<std::vector<std::string>()>& playedFiles)
{
    // Hidden names count: only AppleDouble files are passed over.
    const auto listing = FolderListing::tryNames(setFile.parent_path() / fs::path(std::string(stemsFolder)),
                                                 {.skipHidden = false, .order = FolderListing::Order::codePoint});
    // Returns before `playedFiles` runs, so an unlistable folder spares the cost of loading the
    // set.
    if (!listing) return std::nullopt;
    const std::vector<std::string> files = audioFileNames(*listing, MultiTracksDetector::stemExtensions());
    const std::vector<std::string> played = playedFiles();
    // With Drums, Lost, Bass played and Bass, Drums, Keys in the folder, this gives Drums, Bass,
    // and the loop adds Keys. A file played by two tracks appears twice.
    std::vector<std::string> ordered = keepListed(played, files);
    for (const std::string& file : files) {
        if (std::find(played.begin(), played.end(), file) == played.end()) ordered.push_back(file);
    }
    return ordered;
}

}  // namespace

std::vector<std::string> stemFilesInSetOrder(const fs::path& setFile, std::string_view stemsFolder)
{
    return stemFilesPlayedFirst(setFile, stemsFolder, [&]() -> std::vector<std::string> {
               try {
                   // The loaded document is a temporary that lasts until this expression ends; the
                   // names are returned as strings of their own, so they outlive it.
                   return trackFileNames(ALSDocument::load(setFile).liveSet());
               } catch (const std::exception&) {
                   // An unreadable set plays nothing: the folder's own order stands.
                   return {};
               }
           }).value_or(std::vector<std::string>{});
}

std::vector<std::string> stemFilesInSetOrder(const SetView& set, std::string_view stemsFolder)
{
    return stemFilesPlayedFirst(set.file(), stemsFolder, [&] { return trackFileNames(set.liveSet()); }).value_or(std::vector<std::string>{});
}

namespace {

/// The base names of stem files, click and guide recordings left out.
std::vector<std::string> playbackStemNames(const std::vector<std::string>& files)
{
    std::vector<std::string> names;
    for (const std::string& file : files) {
        std::string base = withoutExtension(file);
        const std::string lower = Text::lower(base);
        // These two words are fixed here, independent of the user's preview skip words, and match
        // anywhere in the name: "Guide Vox" is left out.
        if (lower.find("click") != std::string::npos || lower.find("guide") != std::string::npos) continue;
        names.push_back(std::move(base));
    }
    return names;
}

}  // namespace

std::vector<std::string> stemNamesInSetOrder(const fs::path& setFile, std::string_view stemsFolder)
{
    return playbackStemNames(stemFilesInSetOrder(setFile, stemsFolder));
}

std::vector<std::string> stemNamesInSetOrder(const SetView& set, std::string_view stemsFolder)
{
    return playbackStemNames(stemFilesInSetOrder(set, stemsFolder));
}

// Cuts at the last dot alone: "Bass.01.wav" gives "Bass.01", and ".wav" gives an empty string.
std::string withoutExtension(std::string_view fileName)
{
    const size_t dot = fileName.rfind('.');
    return std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
}

}  // namespace selvy::MultiTracksImporter
