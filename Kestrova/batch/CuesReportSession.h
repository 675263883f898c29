#pragma once

#include <QObject>

#include "batch/CuesReportSheet.h"
#include "batch/LibraryBatchTexts.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QThreadPool;

namespace kestrova {

/// The voice report of one conversion to the Cues plug-in while its sheet shows: the family's
/// recordings the menus offer, the recordings chosen in the sheet (`cueMatches`), and the two
/// things the sheet changes on disk, a cue matched to a recording and a recording added for a
/// cue. Every read and write runs on the workers, one after another in the order asked; the
/// choice itself shows at once. Main thread.
class CuesReportSession : public QObject {
    Q_OBJECT
public:
    struct Services {
        /// Where the family is read and the files written; none: nothing is read or written.
        QThreadPool* workers = nullptr;
        /// The User Library; called on a worker.
        std::function<std::filesystem::path()> userLibrary;
        /// The guide pack's root folder now; none when no pack is set. Main thread.
        std::function<std::optional<std::filesystem::path>()> guidePack;
        /// The guide voices read again, the family chosen when it is one of them. Main thread.
        std::function<void(const std::string& family)> refreshVoices;
    };

    /// Starts reading the family's recordings and aliases.
    CuesReportSession(librarytexts::CuesReport report, Services services, QObject* parent = nullptr);

    const librarytexts::CuesReport& report() const { return m_report; }
    /// cue → the recording chosen for it in this sheet.
    const std::map<std::string, std::string>& cueMatches() const { return m_cueMatches; }
    /// The family's recordings in Finder order; empty until read, and without a pack.
    const std::vector<std::string>& recordings() const { return m_recordings; }
    /// Whether a recording can be added: a guide pack is set.
    bool canAddRecording() const;
    /// Whether file work asked for is still going on.
    bool working() const { return m_running || !m_queue.empty(); }
    /// What went wrong with the sheet's file work, one sentence each, latest last.
    const std::vector<std::string>& problems() const { return m_problems; }

    /// The cue's recording as the sheet shows it: its choice here, else the run's; none.
    std::optional<std::string> currentRecording(const std::string& cue) const;
    /// Whether the cue's menu marks the recording "in use".
    bool recordingInUse(const std::string& recording, const std::string& cue) const;
    /// The other cues that play the cue's current recording.
    std::vector<std::string> cuesSharingRecording(const std::string& cue) const;

    /// Gives the cue the recording: shown at once, then the alias is stored and the recording
    /// copied into every converted song.
    void matchCue(const std::string& cue, const std::string& recording);
    /// Adds `file` to the family as the cue's recording (trimmed cue name); the guide voices
    /// are read again once it is in. A file that cannot be a recording is refused with its
    /// reason in `problems`.
    void addRecording(const std::string& cue, const std::filesystem::path& file);

signals:
    /// Anything shown changed: a choice, the recordings read, a problem, the work state.
    void changed();

private:
    /// What one step on the worker leaves: the family read afresh and what went wrong.
    struct Step {
        std::vector<std::string> recordings;
        std::map<std::string, std::string> aliases;
        std::vector<std::string> problems;
        bool imported = false;
    };
    using Work = std::function<Step(const std::filesystem::path& userLibrary, const std::optional<std::filesystem::path>& pack)>;
    void enqueue(Work work);
    void startNext();
    void refreshDerived();

    librarytexts::CuesReport m_report;
    Services m_services;
    std::map<std::string, std::string> m_cueMatches;
    std::vector<std::string> m_recordings;
    std::map<std::string, std::string> m_aliases;
    std::vector<std::string> m_problems;
    cuesreport::SharingIndex m_sharing;
    std::set<std::string> m_inUse;
    std::deque<Work> m_queue;
    bool m_running = false;
};

}  // namespace kestrova
