#include "app/SongEditorTabs.h"

#include "app/SectionsTab.h"
#include "app/SongTab.h"

namespace kestrova {

std::vector<SongEditorTab> songEditorTabs()
{
    std::vector<SongEditorTab> tabs;
    // Song: tag 0, "Song", "info.circle".
    tabs.push_back(SongTab::entry());
    // Sections: tag 2, "Sections", "waveform".
    tabs.push_back(SectionsTab::entry());
    return tabs;
}

}  // namespace kestrova
