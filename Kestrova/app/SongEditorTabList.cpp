#include "app/SongEditorTabs.h"

#include "app/LyricsTab.h"
#include "app/SongTab.h"

namespace kestrova {

std::vector<SongEditorTab> songEditorTabs()
{
    std::vector<SongEditorTab> tabs;
    // Song: tag 0, "Song", "info.circle".
    tabs.push_back(SongTab::entry());
    // Lyrics & Chords: tag 4, "text.alignleft".
    tabs.push_back(LyricsTab::entry());
    return tabs;
}

}  // namespace kestrova
