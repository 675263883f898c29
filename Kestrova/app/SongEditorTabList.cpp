#include "app/SongEditorTabs.h"

#include "app/SongTab.h"

namespace kestrova {

std::vector<SongEditorTab> songEditorTabs()
{
    std::vector<SongEditorTab> tabs;
    // Song: tag 0, "Song", "info.circle".
    tabs.push_back(SongTab::entry());
    return tabs;
}

}  // namespace kestrova
