#pragma once

// Qt first: moc cannot read the standard library headers the model headers bring in before
// Qt's own have been read.
#include <QObject>

#include "cards/LibraryOpTexts.h"
#include "model/LibraryBatchRunner.h"
#include "model/LibraryBatchTexts.h"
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

private:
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
    bool m_learning = false;
    bool m_reading = false;
    uint64_t m_learnRun = 0;
};

}  // namespace kestrova
