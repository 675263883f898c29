/*
 * Picks a set's guide stem by file names alone, without opening a file. originalGuideStem lists
 * its candidate folders in order of preference and asks isGuideAudio about each sorted name; the
 * first yes ends the search, so a later folder matters only when those before it hold no guide.
 */
#include "cues/GuideStem.h"

#include "foundation/Text.h"
#include "library/SongLayout.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace selvy::TemplateSongBuilder {

namespace fs = std::filesystem;

bool isGuideAudio(const fs::path& file)
{
    static constexpr std::array<std::string_view, 7> extensions = {".wav", ".aif", ".aiff", ".m4a", ".mp3", ".flac", ".caf"};
    const std::string name = file.filename().string();
    if (name.empty() || name.front() == '.') return false;
    const std::string extension = Text::lower(file.extension().string());
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) return false;
    return Text::lower(file.stem().string()).find("guide") != std::string::npos;
}

std::optional<fs::path> originalGuideStem(const fs::path& setFile)
{
    const fs::path folder = setFile.parent_path();
    const bool nested = SongLayout::isNested(setFile);
    const fs::path song = nested ? folder.parent_path() : folder;
    std::vector<fs::path> places = {folder / SongLayout::stemsFolderName};
    // A set at Song/Live Project/Live.als is searched in Song/Live Project, then Song, each with
    // the stems folder, then in Song/MultiTracks.
    if (nested) places.push_back(song / SongLayout::stemsFolderName);
    places.push_back(song / "MultiTracks");

    for (const fs::path& place : places) {
        std::vector<std::string> names;
        // A listing error ends the loop instead of throwing; names gathered before it are still
        // tried.
        std::error_code error;
        for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error))
            names.push_back(it->path().filename().string());
        Text::sortFinderOrder(names);
        for (const std::string& name : names) {
            if (isGuideAudio(place / name)) return place / name;
        }
    }
    return std::nullopt;
}

}  // namespace selvy::TemplateSongBuilder
