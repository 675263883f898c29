#pragma once

#include "batch/CuesReportSession.h"
#include "songlibrary/views/CuePaletteEditor.h"
#include "songlibrary/views/SongRenameSheet.h"

class QObject;

namespace selvy {
class UserDefaults;
}

namespace kestrova {

struct AppServices;
class LibraryBatchFlows;
class SettingsService;
class SoundLibraryService;
using SongRenameSheetServices = SongRenameSheet::Services;
using CuePaletteEditorServices = CuePaletteEditor::Services;

/// The rename sheet's renamer over the app's services: plans and renames on the workers, the
/// card rebuilt at the set's new place.
SongRenameSheetServices libraryRenameServices(const AppServices& app);

/// The cue palette over the app's sound library, its family cues read on the app's workers.
CuePaletteEditorServices libraryPaletteServices(const AppServices& app);
/// The voice report's pack, User Library and guide voices over the app's sound library, its
/// file work on the app's workers.
CuesReportSession::Services libraryVoiceReportServices(const AppServices& app);

/// Marks the Cues songs as behind whenever what a conversion to the Cues plug-in uses changes
/// outside the library's own switches: the guide voice, the cue palette's groups (every edit of
/// the palette sheet that changes them, and a change read from the shared file) and the
/// generated voice.
void watchCuesSettings(LibraryBatchFlows& flows, SoundLibraryService& sounds, SettingsService& settings);

/// The library's batch flows over the app's services: the Song Library's one runner on its
/// sets, the app's background pool for reads, `defaults` for the conversion's switches. The
/// services and `defaults` must outlive the flows, which `parent` owns.
LibraryBatchFlows* makeLibraryBatchFlows(const AppServices& app, selvy::UserDefaults& defaults, QObject* parent);

}  // namespace kestrova
