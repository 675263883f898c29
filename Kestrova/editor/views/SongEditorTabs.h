#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "SelvyCore/foundation/Uuid.h"
#include "editor/SongEditorServices.h"

class QWidget;

namespace kestrova {

struct ConvertJob;
namespace preview {
class MixCache;
}
}  // namespace kestrova
namespace selvy::ui {
class WaveformPeaks;
}
namespace kestrova {

/// What a Song Editor tab is built over: the editor's services and the id of the job it edits. A
/// tab reads the job with `services.jobs.job(jobID)` and writes it with `services.jobs.updateJob(jobID, …)`,
/// so every edit lands in the app's job list at once. `dismiss` closes the editor window.
struct SongEditorTabContext {
    SongEditorServices services;
    selvy::Uuid jobID;
    std::function<void()> dismiss;
    /// Opens the track-name defaults for a song waiting to be built; empty for a song reopened
    /// from the Song Library, whose tabs then offer no way there.
    std::function<void()> openRenameDefaults{};
    /// Opens the lyric timing window on lane `lane` of the job; empty: the tab offers no timing.
    std::function<void(int lane)> timeLyrics{};
    /// The app's preview mixes, shared by every window that plays a song's stems; null: a tab
    /// that plays them keeps a cache of its own.
    std::shared_ptr<preview::MixCache> mixCache{};
    /// The app's waveform peak cache, shared the same way; null: a tab that draws the song's
    /// audio keeps a cache of its own over the support folder.
    std::shared_ptr<selvy::ui::WaveformPeaks> peaks{};
};

/// One tab of the Song Editor. Tabs join the editor by being listed in `songEditorTabs()`, so a new
/// tab never edits the editor's own code. `tag` is the value the editor's selected-tab state holds
/// for it; tabs are shown in ascending tag order. `present`, when set, decides whether the tab is
/// shown for a job (the editor re-asks when the job or the settings change).
struct SongEditorTab {
    int tag = 0;
    QString title;
    QString symbol;
    std::function<QWidget*(const SongEditorTabContext&, QWidget* parent)> make;
    std::function<bool(const ConvertJob&, const SongEditorServices&)> present;
    /// While `present` leaves the tab out, a tab of the same title in its place says this: how
    /// to turn the tab on. Empty: an absent tab leaves no trace.
    QString absentHint;
};

/// The tabs the app's Song Editor shows, in tag order.
std::vector<SongEditorTab> songEditorTabs();

}  // namespace kestrova
