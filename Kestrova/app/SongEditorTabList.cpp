#include "app/SongEditorTabs.h"

namespace kestrova {

std::vector<SongEditorTab> songEditorTabs()
{
    std::vector<SongEditorTab> tabs;
    return tabs;
}

}  // namespace kestrova
