#pragma once

#include "app/ScreenshotSteps.h"

namespace kestrova {

class AppShell;

/// The Song Library's pictures: the empty library, then a sample library made from the tour's
/// first built song (an old card, a song saved by Live 11, an AbleSet Cues guide, a tempo
/// change with a name that disagrees with its set, empty lanes and one unconverted download):
/// the list, a song's detail page with its map, its returns and lyric lanes, the options, a
/// tag search and a locked song.
void addLibraryTour(AppShell& shell, const ScreenshotSteps& steps);

}  // namespace kestrova
