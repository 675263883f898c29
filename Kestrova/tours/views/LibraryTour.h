#pragma once

#include "tours/views/ScreenshotSteps.h"

#include <filesystem>
#include <functional>
#include <string>

namespace selvy {
struct Environment;
namespace songcard {
struct SongCard;
}
}  // namespace selvy

namespace kestrova {

class AppShell;

/// The Song Library's pictures: the empty library, then a sample library made from the tour's
/// first built song (an old card, a song saved by Live 11, an AbleSet Cues guide, a tempo
/// change with a name that disagrees with its set, empty lanes and one unconverted download):
/// the list, a song's detail page with its map, its returns and lyric lanes, the options, a
/// tag search and a locked song.
void addLibraryTour(AppShell& shell, const ScreenshotSteps& steps);

/// A copy of a built song's folder in `library` under a song folder name, its card changed by
/// `dress`: the tours' sample libraries are made of these.
std::filesystem::path addTourSong(const std::filesystem::path& builtSet, const std::filesystem::path& library,
                                  const std::string& folderName, const selvy::Environment& environment,
                                  const std::function<void(selvy::songcard::SongCard&)>& dress);

}  // namespace kestrova
