/*
 * Works out which stems a downloaded song package contains and in what order. packageStems scans
 * the "MultiTracks" folder beside the set, lets the set's own audio tracks decide the order, and
 * appends the files no track plays in name order. The file names are then reduced to base names,
 * with click and guide stems and repeated names left out. The folder decides what exists and the
 * set only how it is ordered.
 */
#include "build/DownloadStems.h"

#include "build/SetFiles.h"
#include "foundation/Text.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace selvy::TemplateSongBuilder {

namespace {

constexpr std::array<std::string_view, 5> kStemExtensions = {".m4a", ".wav", ".aif", ".aiff", ".mp3"};

bool isStemFile(const std::string& name)
{
    // macOS side files such as "._Bass.wav" carry the extension of the audio file they belong to
    // and would pass the test below.
    if (name.starts_with("._")) return false;
    const std::string extension = Text::lower(fs::path(name).extension().string());
    return std::find(kStemExtensions.begin(), kStemExtensions.end(), extension) != kStemExtensions.end();
}

/// The file name each audio track of the set plays, in track order.
std::vector<std::string> playedFileNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    const pugi::xml_node tracks = XMLElement::elementAtPath(root, "LiveSet/Tracks");
    for (pugi::xml_node track : XMLElement::childrenNamed(tracks, "AudioTrack")) {
        // Only the first SampleRef in depth-first order counts, so a track contributes at most one
        // name, and none when it holds no sample.
        const pugi::xml_node sampleRef = track.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "SampleRef"); });
        if (std::optional<std::string> name = XMLElement::valueAtPath(sampleRef, "FileRef/Name")) names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace

std::vector<std::string> packageStems(const fs::path& downloadSet)
{
    const fs::path folder = downloadSet.parent_path() / "MultiTracks";
    std::vector<std::string> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (isStemFile(name)) files.push_back(std::move(name));
    }
    // A missing folder and a failure halfway through the scan both end here; a partial list is
    // dropped rather than returned.
    if (error) return {};
    // Directory iteration has no defined order, so sorting keeps the unreferenced files in the
    // same order on every run.
    std::sort(files.begin(), files.end());

    std::vector<std::string> ordered;
    std::set<std::string> referenced;
    const std::set<std::string> present(files.begin(), files.end());
    for (const std::string& name : readSet(downloadSet, playedFileNames)) {
        if (!present.count(name)) continue;
        ordered.push_back(name);
        referenced.insert(name);
    }
    for (const std::string& name : files)
        if (!referenced.count(name)) ordered.push_back(name);

    std::vector<std::string> stems;
    std::set<std::string> seen;
    for (const std::string& name : ordered) {
        const std::string base = fs::path(name).stem().string();
        const std::string lower = Text::lower(base);
        // The words match anywhere in the name and in any case: "Click Track" and "Vocal GUIDE"
        // are both dropped.
        if (lower.find("click") != std::string::npos || lower.find("guide") != std::string::npos) continue;
        // "Bass.wav" and "Bass.mp3" share the base name "Bass", which is kept once, at its first
        // position; the comparison is case-sensitive.
        if (seen.insert(base).second) stems.push_back(base);
    }
    return stems;
}

}  // namespace selvy::TemplateSongBuilder
