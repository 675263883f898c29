#include "editor/views/SongEditorTabs.h"

#include "lyrics/views/LyricsTab.h"
#include "tracks/views/ReturnsEditor.h"
#include "tracks/views/SectionNotesSheet.h"
#include "sections/views/SectionsTab.h"
#include "songtab/views/SongTab.h"

namespace kestrova {

std::vector<SongEditorTab> songEditorTabs()
{
    std::vector<SongEditorTab> tabs;
    // Song: tag 0, "Song", "info.circle".
    tabs.push_back(SongTab::entry());
    // Tracks: tag 2, "Tracks", "slider.horizontal.3".
    tabs.push_back(ReturnsEditor::entry());
    // Sections: tag 3, "Sections", "waveform.path".
    tabs.push_back(SectionsTab::entry());
    // Lyrics & Chords: tag 4, "text.alignleft".
    tabs.push_back(LyricsTab::entry());
    // Section Notes: tag 5, "Section Notes", "quote.bubble".
    tabs.push_back(SectionNotesSheet::entry());
    return tabs;
}

}  // namespace kestrova
