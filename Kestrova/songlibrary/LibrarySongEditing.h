#pragma once

#include <QObject>

#include "foundation/Environment.h"
#include "foundation/Uuid.h"
#include "library/FinishedSongs.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QThreadPool;

namespace kestrova {

class EditsService;
class JobListService;
class LibrarySelection;
class SongChoicesService;
class SongLibraryModel;
class SoundLibraryService;
class TemplatePads;
struct ConvertJob;

/// The stems the arrangement sheet of a library song previews, from the first of these that
/// holds any: the folder of the song's job (`jobStemsFolder`: its stem override, a manual job's
/// source folder, else "MultiTracks" beside its set), the set's "_MultiTracks", the song
/// folder's "_MultiTracks". Empty when none does. Reads the disk: any thread but the window's.
std::vector<std::filesystem::path> arrangeSheetStems(const std::filesystem::path& set, const std::filesystem::path& songFolder,
                                                     const std::optional<std::filesystem::path>& jobStemsFolder,
                                                     const std::vector<std::string>& skipWords);

/// What a library song's arrangement sheet opens with.
struct ArrangeSheetInput {
    std::string title;  ///< the song's display name
    /// Finds the stems it previews (`arrangeSheetStems`); runs on a worker.
    std::function<std::vector<std::filesystem::path>()> stems;
};

/// Library songs in the Song Editor: opening a song reads its job from the set on a worker,
/// and its edits are written back into the set unless the set was rewritten since it was read.
/// Songs are found, and locked ones told apart, through the library it belongs to. When any
/// write-back ends (one started here or in the Song Editor), what was read of its song is
/// dropped and the selected song is read again. Main thread.
class LibrarySongEditing : public QObject {
    Q_OBJECT
public:
    /// The services it works with; each must outlive it.
    struct Services {
        JobListService* jobs = nullptr;
        EditsService* edits = nullptr;
        SongChoicesService* songChoices = nullptr;  ///< voice overrides
        SoundLibraryService* soundLibrary = nullptr;
        TemplatePads* templatePads = nullptr;
        std::function<selvy::Environment()> environment;
        std::function<std::filesystem::path()> findUserLibrary;
        /// Renders the preview mix of a song's stems folder into the preview cache; none: no
        /// warm-up. Runs on a worker; its answer is not waited for.
        std::function<void(const std::filesystem::path& stemsFolder)> warmPreview;
    };

    /// Reads run on `reads` (joined by the owner before this goes) and count the sets they
    /// parse in `setsParsed`.
    LibrarySongEditing(Services services, const SongLibraryModel& library, LibrarySelection& selection, QThreadPool& reads,
                       std::atomic<int64_t>& setsParsed, QObject* parent = nullptr);

    /// Sets the preview warm-up, which the app can make only once its cache exists.
    void setPreviewWarmUp(decltype(Services::warmPreview) warmPreview);

    /// The first job of the song's set; null when none.
    const ConvertJob* jobFor(const std::filesystem::path& set) const;
    /// The song's library job holds edits not written into its set.
    bool hasUnappliedEdits(const std::filesystem::path& set) const;
    /// Its edits are being written back.
    bool isApplying(const std::filesystem::path& set) const;
    /// Opens the song in the Song Editor: a locked song raises `upgradeSong` instead; a job of
    /// the set is reused (read again when its set was rewritten since and it holds no unapplied
    /// edits); otherwise a job is added and filled from the set on a worker.
    void openInSongEditor(const std::filesystem::path& set);
    /// Writes the song's job's edits back (the set is backed up first); refused, naming the
    /// song, when its set was rewritten since the job was read.
    void applySongEdits(const std::filesystem::path& set);
    /// The arrangement sheet's title and stems for the listed song of that set, taken now from
    /// its listing and its job; none for a song not listed.
    std::optional<ArrangeSheetInput> arrangeSheetInput(const std::filesystem::path& set) const;
    /// The song of the "Saved in an older Ableton version" alert; none when it is not shown.
    const std::optional<selvy::LibraryScanner::FinishedSong>& upgradeSong() const { return m_upgradeSong; }
    void clearUpgradeSong();
    /// The last refusal or failure of an edit apply started here; none when it left none.
    const std::optional<std::string>& applyMessage() const { return m_applyMessage; }
    void clearApplyMessage();

signals:
    void upgradeSongChanged(const std::optional<selvy::LibraryScanner::FinishedSong>& song);
    void applyMessageChanged(const std::optional<std::string>& message);
    /// The song's unapplied-edits or applying state may have changed.
    void editsStateChanged();
    /// A job was opened or added for the song: the window shows the Song Editor on it.
    void songEditorRequested(const selvy::Uuid& jobID);

private:
    void loadJob(const selvy::Uuid& id, const std::filesystem::path& set);
    void applyingChanged(const std::set<selvy::Uuid>& before, const std::set<selvy::Uuid>& now);

    Services m_services;
    const SongLibraryModel& m_library;
    LibrarySelection& m_selection;
    QThreadPool& m_reads;
    std::atomic<int64_t>& m_setsParsed;
    std::optional<selvy::LibraryScanner::FinishedSong> m_upgradeSong;
    std::optional<std::string> m_applyMessage;
    /// When each job this filled was read: the set's time then.
    std::map<selvy::Uuid, std::filesystem::file_time_type> m_jobReadStamps;
    /// The jobs whose edits were being written back when last told.
    std::set<selvy::Uuid> m_applying;
};

}  // namespace kestrova
