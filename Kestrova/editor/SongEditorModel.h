#pragma once

#include "job/ConvertJob.h"
#include "editor/SongEditorServices.h"
#include "racks/TimingChecks.h"

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvy {
struct Environment;
}
namespace selvy::ui {
class WaveformPeaks;
}

namespace kestrova {

namespace preview {
class MixCache;
}

/// The Song Editor's tab tags: the value its selected-tab state holds for each tab. There is
/// no tag 1.
namespace SongEditorTag {
inline constexpr int song = 0;
inline constexpr int tracks = 2;
inline constexpr int sections = 3;
inline constexpr int lyrics = 4;
inline constexpr int sectionNotes = 5;
}  // namespace SongEditorTag

/// A timer that calls back each time its interval has passed, until it is destroyed.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
};
/// Starts a repeating timer; the autosave runs on one. Tests give a clock they move by hand.
using RepeatingTimerFactory = std::function<std::unique_ptr<RepeatingTimer>(std::chrono::seconds interval, std::function<void()> tick)>;
/// A Qt timer on the calling thread's loop, exact to the millisecond.
std::unique_ptr<RepeatingTimer> qtRepeatingTimer(std::chrono::seconds interval, std::function<void()> tick);

/// What the Song Editor takes from the app beyond its services: the host's windows, timers and
/// preview mixes.
struct SongEditorHooks {
    /// The autosave's clock; absent: `qtRepeatingTimer`.
    RepeatingTimerFactory timer{};
    /// Opens an app window by its identifier ("trackNameDefaults"); absent: nothing opens.
    std::function<void(const std::string& id)> openWindow{};
    /// Renders (or finds in the cache) the preview mix of exactly these stems; runs on a worker
    /// thread, its answer is not wanted. Absent: nothing is pre-rendered.
    std::function<void(const std::vector<std::filesystem::path>&)> preRender{};
    /// Opens the lyric timing window on a lane of a job; absent: the editor offers no timing.
    std::function<void(const selvy::Uuid& jobID, int lane)> timeLyrics{};
    /// The app's preview mixes, handed on to the tabs that play the song's stems; null: each
    /// such tab keeps its own.
    std::shared_ptr<preview::MixCache> mixCache{};
    /// The app's waveform peak cache, handed on to the tabs that draw the song's audio; null:
    /// each such tab keeps its own.
    std::shared_ptr<selvy::ui::WaveformPeaks> peaks{};
};

/// The build bar of a song waiting to be built, as it shows for a status while a Convert run
/// is or is not under way.
struct BuildBarState {
    std::string caption;
    bool working = false;       ///< progress and "Building…" instead of the button
    std::string buttonLabel;    ///< "BUILD" or "BUILD AGAIN"
    bool enabled = true;
    bool pulsing = false;
    std::string help;
    bool warning = false;       ///< the caption says why the song cannot be built
    bool operator==(const BuildBarState&) const = default;
};

/// The header bar: its text, the apply group and the close button.
struct SongEditorHeader {
    std::string title;           ///< "Song Editor", with " — " and the title when there is one
    bool showApply = false;      ///< the job has unapplied edits
    bool applying = false;       ///< a write-back of the job runs: spinner on, button off
    std::string closeLabel;      ///< "Done" for a reopened song, else "Close"
    bool closeIsDefault = false; ///< Return presses the close button (reopened songs)
    bool operator==(const SongEditorHeader&) const = default;
};

/// The audio files a preview of a song's stems plays: the folder's direct entries that are not
/// hidden, have an audio extension and whose name (without extension) holds none of the skip
/// words, sorted by file name in a file manager's order ("Keys 2.wav" before "Keys 10.wav",
/// case aside). Empty when the folder is missing or cannot be listed. Reads the
/// folder: any thread but the window's.
std::vector<std::filesystem::path> previewStemFiles(const std::filesystem::path& folder, const std::vector<std::string>& skipWords);

/// The per-song editor's state and rules over one job of the job list: which tabs show,
/// the selected tab and the draft saves it triggers (on a change of tab, when the editor goes
/// and every 300 seconds while it shows), the header bar and the write-back, the build bar and
/// its action, the timing banner of a reopened song and the preview pre-render. It reads the
/// job afresh from the job list each time, so edits made anywhere show at once. Main thread; the
/// card read and the stems listing run on worker threads.
class SongEditorModel : public QObject {
    Q_OBJECT
public:
    /// How often the autosave writes the draft.
    static constexpr std::chrono::seconds autosaveInterval{300};

    /// `dismiss` closes the editor's window; the services must outlive the editor.
    SongEditorModel(SongEditorServices services, selvy::Uuid jobID, SongEditorHooks hooks = {}, std::function<void()> dismiss = {},
                    QObject* parent = nullptr);
    /// Saves the draft when the editor was shown (its disappearance).
    ~SongEditorModel() override;

    const SongEditorServices& services() const { return m_services; }
    const selvy::Uuid& jobID() const { return m_jobID; }
    const SongEditorHooks& hooks() const { return m_hooks; }
    /// The job as the job list holds it now; null once the list no longer holds it.
    const ConvertJob* job() const;

    // --- Showing ------------------------------------------------------------------------------
    /// The editor shows: the autosave starts and, once, a reopened song's card is read for the
    /// timing banner. A second call does nothing.
    void appeared();
    /// The editor goes (window closed or another song chosen): the autosave stops and the draft
    /// is saved. Nothing before `appeared` or a second time.
    void disappeared();
    bool isShown() const { return m_shown; }
    /// Closes the editor's window.
    void dismiss();

    /// The job is still being read by the Song Library: the loading view shows.
    bool loading() const;
    /// "Loading “Title”…", or "Loading song…" for an empty title.
    static std::string loadingText(const ConvertJob& job);

    // --- Tabs ---------------------------------------------------------------------------------
    /// Whether the Lyrics & Chords tab shows: lyric lanes on in the model, or a reopened song
    /// that already has text lanes.
    static bool lyricsTabPresent(const ConvertJob& job, bool trkLyrics);
    int editorTab() const { return m_editorTab; }
    /// Selects the tab of that tag; a change (not the same tag again) saves the draft.
    void setEditorTab(int tag);
    /// Whether the track-name defaults were asked for from this editor (the Tracks tab of a
    /// song waiting to be built); setting it opens them.
    bool defaultsOpen() const { return m_defaultsOpen; }
    void setDefaultsOpen(bool open);
    /// Whether the editor's tabs offer the track-name defaults: only for a song waiting to be
    /// built, since a reopened song's names are its set's.
    bool offersRenameDefaults() const;

    // --- Header bar and write-back ------------------------------------------------------------
    static std::string headerTitle(const ConvertJob& job);
    /// The header for the job now: the apply group while it has unapplied edits.
    SongEditorHeader header() const;
    /// "Apply changes": hands the write-back to the model. A write-back that fails leaves its
    /// sentence as the model's warning, so the alert says why nothing was written.
    void applyChanges();
    /// The text of the alert "Some changes weren't written"; none while there is nothing to say.
    std::optional<std::string> applyWarning() const;
    /// The alert was answered (OK or dismissed): the warning is cleared.
    void acknowledgeApplyWarning();

    // --- Build bar ----------------------------------------------------------------------------
    /// Whether the build bar shows (a song not opened from the Song Library).
    bool showsBuildBar() const;
    static BuildBarState buildBarState(ConvertJob::Status status, bool converting);
    /// `buildBarState` for the job now; while the job's tempo or meter is one the build stops
    /// with, BUILD is off and the caption says which it waits for (the Song tab, where it is
    /// mended, gives the build's sentence).
    BuildBarState buildBar() const;
    /// BUILD: saves the draft, asks for the library folder when none is set, takes a built song
    /// back to ready, builds this job alone and closes the editor. Nothing while a Convert run
    /// is under way or while the build would stop at the song's tempo or meter; with the folder
    /// chooser cancelled, only the draft is saved and the editor stays open.
    void buildSong();

    // --- Timing banner ------------------------------------------------------------------------
    /// The reopened song's name against what its set plays, as last read: on open and after
    /// each write-back of this job. Empty for a song waiting to be built or one with no card.
    const std::vector<selvy::racks::TimingMismatch>& timingMismatches() const { return m_mismatches; }
    /// The mismatches of the card of a built set against its song folder's name (the folder
    /// above a " Project" folder); none without a readable card. Reads files: not on the
    /// window's thread.
    static std::vector<selvy::racks::TimingMismatch> readTimingMismatches(const std::filesystem::path& set,
                                                                        const selvy::Environment& environment);

    // --- Preview pre-render -------------------------------------------------------------------
    /// The folder whose stems the preview plays: `stemsDirOverride`, else a stem-folder song's
    /// source folder, else "MultiTracks" beside the set. Reads nothing.
    static std::filesystem::path previewStemsFolder(const ConvertJob& job);
    /// Lists the preview stems and asks for their mix, both on a worker thread; the work is not
    /// stopped when the editor closes. Nothing without stems or a renderer.
    void preRenderPreview();

signals:
    /// Something the editor shows changed: the job, the model's run or write-back state, the
    /// warning, the selected tab or the banner.
    void changed();
    /// The timing banner was read again.
    void timingMismatchesChanged();

private:
    void readTimingBanner();

    SongEditorServices m_services;
    selvy::Uuid m_jobID;
    SongEditorHooks m_hooks;
    std::function<void()> m_dismiss;
    std::unique_ptr<RepeatingTimer> m_autosave;
    bool m_shown = false;
    bool m_gone = false;
    bool m_bannerRead = false;
    bool m_wasApplying = false;
    int m_editorTab = SongEditorTag::song;
    bool m_defaultsOpen = false;
    std::vector<selvy::racks::TimingMismatch> m_mismatches;
    /// The newest banner read; an older one's answer is dropped.
    uint64_t m_bannerTicket = 0;
};

}  // namespace kestrova
