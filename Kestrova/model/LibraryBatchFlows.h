#pragma once

// Qt first: moc cannot read the standard library headers the model headers bring in before
// Qt's own have been read.
#include <QObject>

#include "cards/LibraryOpTexts.h"
#include "model/LibraryBatchRunner.h"
#include "model/LibraryBatchTexts.h"
#include "model/LibrarySongOps.h"
#include "racks/CardCheck.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace selvy {
class UserDefaults;
}

namespace kestrova {

class SongLibraryModel;

/// A question the library asks before it rewrites, moves or learns: the dialog shows while it
/// is pending. `name` tells the dialogs apart (it is the dialog's object name).
struct LibraryConfirmation {
    std::string name;
    std::string title;
    std::string message;
    std::string confirm;        ///< the confirming button
    bool destructive = true;
    bool confirmEnabled = true; ///< false while the message is still being found out
    bool operator==(const LibraryConfirmation&) const = default;
};

/// A one-button message of the library ("Card check", "Voices learned").
struct LibraryAlert {
    std::string name;
    std::string title;
    std::string message;
    bool operator==(const LibraryAlert&) const = default;
};

/// The click choice Make consistent compares songs with: the template's click pads and, per
/// upper-cased pad, the base name of the sample it plays now.
struct LibraryClickChoice {
    std::vector<std::string> pads;
    std::map<std::string, std::string> samples;
};

/// What learning voices tells at its end.
struct LibraryLearnResult {
    selvy::cards::LearnTally tally;
};

/// The library's batch operations as the window drives them: each launcher asks first (a
/// pending `confirmation`), the answer starts the run on the library's one runner, progress
/// shows while it works, and a finished run leaves its results for the results sheet. Nothing
/// starts while a run, a learning pass or the library's own work is under way. Reads of files
/// (backups, folder sizes, cards, the click choice) run on the workers. Main thread.
class LibraryBatchFlows : public QObject {
    Q_OBJECT
public:
    struct Services {
        SongLibraryModel* library = nullptr;
        LibraryBatchRunner* runner = nullptr;
        QThreadPool* workers = nullptr;   ///< joined by its owner before the flows go
        selvy::UserDefaults* defaults = nullptr;  ///< "libCuesLoopGuide", "libCuesJumpGuide"; none: both on
        /// The sound choices now (no disk).
        std::function<selvy::SoundLibrary()> sounds;
        /// AbleSet's own voice speaks the cues.
        std::function<bool()> generateVoice;
        /// The song's own guide voice, else the global one.
        std::function<std::string(const std::filesystem::path& set)> songVoice;
        /// Taken on the main thread, run on a worker: the click choice now.
        std::function<std::function<LibraryClickChoice()>()> clickChoiceReader;
        /// On a worker: the card checked against its set; none when the set cannot be read.
        std::function<std::optional<std::vector<selvy::racks::CardMismatch>>(const std::filesystem::path& set)> checkCard;
        /// On a worker: learns the voice `family` from the songs under `root`, its cards of the
        /// songs learned from rebuilt; `progress` may be called from that worker.
        std::function<LibraryLearnResult(const std::filesystem::path& root, const std::string& family,
                                         const std::function<void(const BatchProgress&)>& progress)>
            learn;
        /// Now, as cards stamp it.
        std::function<std::string()> stamp;

        // One song's guide voice.
        /// The song's own guide voice; none when it has none.
        std::function<std::optional<std::string>(const std::filesystem::path& set)> ownVoice;
        /// The guide voices offered, in menu order.
        std::function<std::vector<std::string>()> voices;
        /// Stores the song's own voice; none removes it.
        std::function<void(const std::filesystem::path& set, const std::optional<std::string>& voice)> storeOwnVoice;
        /// On a worker: the User Library, whose guide samples stand in when no guide pack is chosen.
        std::function<std::filesystem::path()> findUserLibrary;
        /// Shows a line in the window's status.
        std::function<void(const std::string&)> status;
    };

    explicit LibraryBatchFlows(Services services, QObject* parent = nullptr);
    ~LibraryBatchFlows() override;

    SongLibraryModel& library() { return *m_services.library; }
    LibraryBatchRunner& runner() { return *m_services.runner; }

    /// A run, a learning pass or a read of the library is under way: nothing else starts.
    bool busy() const;

    // --- Options of the conversion to the Cues plug-in ---------------------------------------
    bool countInSections() const { return m_countInSections; }
    bool loopGuide() const { return m_loopGuide; }
    bool jumpGuide() const { return m_jumpGuide; }
    void setCountInSections(bool on);
    void setLoopGuide(bool on);
    void setJumpGuide(bool on);

    // --- Launchers: each asks first; false when nothing was asked ----------------------------
    /// Every unlocked song still on Drum Racks (`all`: every unlocked listed song).
    bool askCuesConversion(bool all = false);
    /// Every unlocked song on the Cues plug-in.
    bool askDrumRackConversion(bool all = false);
    /// Reads the click choice on a worker, then asks.
    bool askMakeConsistent();
    bool askRestoreAll();
    /// One song back to its backup; the backup is looked at on a worker.
    bool askReset(const std::filesystem::path& set);
    /// One song's card checked against its set on a worker, then the question to rewrite it.
    bool askCardCheck(const std::filesystem::path& set);
    /// One song's folder measured on a worker, then the question to move it to the Trash.
    bool askTrash(const std::filesystem::path& set);
    bool askLearnVoices();

    const std::optional<LibraryConfirmation>& confirmation() const { return m_confirmation; }
    /// Answers the pending question; confirming starts what it asked about.
    void answer(bool confirmed);

    // --- Cue settings, the library's sync and one-song runs ----------------------------------
    /// The Cues options, the cue palette, the guide voice or AbleSet's own voice changed since
    /// a conversion to the Cues plug-in last ran through.
    bool cuesSettingsDirty() const { return m_cuesDirty; }
    void markCuesSettingsDirty();
    /// Asks to convert the unlocked songs on the Cues plug-in again with the settings now;
    /// false when nothing was asked (busy, a question pending, no such song).
    bool askCuesApply();
    /// Some listed song is out of step with the sounds now or has an outdated card, from what
    /// the library holds and the last click choice read (never the disk).
    bool outOfSync() const;
    /// Reads the click choice the check compares with again, on a worker (`syncChanged` after).
    void refreshClickChoice();
    /// The "Guide Family" menu of a listed song.
    std::vector<songops::GuideFamilyEntry> guideFamilyEntries(const std::filesystem::path& set) const;
    /// Gives the song the voice (none: the default one) as a run of one: its cue names re-spelled
    /// after a backup and the voice's recordings installed. The choice is stored when the run
    /// goes through; a song skipped or failed keeps its voice and the results say why. False
    /// when nothing started (busy, a question pending, not listed, locked).
    bool chooseGuideFamily(const std::filesystem::path& set, std::optional<std::string> voice);
    /// Rewrites the song's guide and click racks to the sounds now as a run of one; false when
    /// nothing started. The results show only when the song was skipped or failed.
    bool makeSongConsistent(const std::filesystem::path& set);

    const std::optional<LibraryAlert>& alert() const { return m_alert; }
    void dismissAlert();

    /// Where the run or the learning pass stands; none while neither works.
    const std::optional<BatchProgress>& progress() const { return m_progress; }
    /// Ends the run after the song in hand.
    void stop();

    /// The last finished run, until its results are put away.
    const std::optional<BatchOutcome>& outcome() const { return m_outcome; }
    /// What a conversion to the Cues plug-in left for the voice report; with its `outcome`.
    const std::optional<librarytexts::CuesReport>& cuesReport() const { return m_cuesReport; }
    void dismissResults();

signals:
    void confirmationChanged(const std::optional<kestrova::LibraryConfirmation>& confirmation);
    void alertChanged(const std::optional<kestrova::LibraryAlert>& alert);
    void progressChanged(const std::optional<kestrova::BatchProgress>& progress);
    void outcomeChanged();
    void optionsChanged();
    void busyChanged(bool busy);
    /// The click choice was read again or the Cues settings turned dirty or clean.
    void syncChanged();

private:
    /// Converts the songs to the Cues plug-in with the settings as they are now.
    void startCuesConversion(std::vector<BatchSong> songs, bool generate);
    void ask(LibraryConfirmation confirmation, std::function<void()> onConfirm);
    /// Fills in the pending question named `name` (when it is still the one asked).
    void settle(uint64_t question, const std::string& message, bool confirmEnabled);
    void showAlert(LibraryAlert alert);
    void finishRun(const BatchOutcome& outcome);
    std::optional<BatchSong> listedSong(const std::filesystem::path& set) const;
    std::vector<librarytexts::ConsistencySong> consistencySongs() const;

    Services m_services;
    bool m_countInSections = false;
    bool m_loopGuide = true;
    bool m_jumpGuide = true;
    std::optional<LibraryConfirmation> m_confirmation;
    std::function<void()> m_onConfirm;
    uint64_t m_question = 0;
    std::optional<LibraryAlert> m_alert;
    std::optional<BatchProgress> m_progress;
    std::optional<BatchOutcome> m_outcome;
    std::optional<librarytexts::CuesReport> m_cuesReport;
    /// The report family and voice of the conversion under way.
    std::optional<CuesConversion> m_cuesRun;
    /// A one-song run whose results show only when the song did not go through.
    struct QuietRun {
        std::filesystem::path set;
        bool storesVoice = false;
        std::optional<std::string> voice;
    };
    std::optional<QuietRun> m_quiet;
    std::optional<LibraryClickChoice> m_click;
    bool m_clickReading = false;
    bool m_clickAgain = false;
    bool m_cuesDirty = false;
    bool m_learning = false;
    bool m_reading = false;
    uint64_t m_learnRun = 0;
};

}  // namespace kestrova
