#pragma once

#include <QObject>

#include "batch/LibraryBatchTexts.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class LibraryBatchFlows;

/// The click choice Make consistent compares songs with: the template's click pads and, per
/// upper-cased pad, the base name of the sample it plays now.
struct LibraryClickChoice {
    std::vector<std::string> pads;
    std::map<std::string, std::string> samples;
};

/// Keeping the library's songs in step and in order: Make consistent (every song or one), the
/// check that tells whether some song is out of step, a song's card rewritten, songs back to
/// their backups, and a song's folder moved to the Trash. Each launcher asks through the
/// flows' question and runs on their runner; reads of the click choice, backups, cards and
/// folder sizes run on the flows' workers. Owned by `LibraryBatchFlows`. Main thread.
class LibraryUpkeepFlows : public QObject {
    Q_OBJECT
public:
    /// `flows` owns these and outlives them.
    explicit LibraryUpkeepFlows(LibraryBatchFlows& flows);
    ~LibraryUpkeepFlows() override;

    /// Reads the click choice on a worker, then asks; false when nothing was asked.
    bool askMakeConsistent();
    /// Rewrites the song's guide and click racks to the sounds now as a run of one; false when
    /// nothing started. The results show only when the song was skipped or failed.
    bool makeSongConsistent(const std::filesystem::path& set);
    /// Some listed song is out of step with the sounds now or has an outdated card, from what
    /// the library holds and the last click choice read (never the disk).
    bool outOfSync() const;
    /// Reads the click choice the check compares with again, on a worker (`clickChoiceChanged`
    /// after).
    void refreshClickChoice();

    /// Every listed song back to its backup; false when nothing was asked.
    bool askRestoreAll();
    /// One song back to its backup; the backup is looked at on a worker.
    bool askReset(const std::filesystem::path& set);
    /// One song's card checked against its set on a worker, then the question to rewrite it.
    bool askCardCheck(const std::filesystem::path& set);
    /// One song's folder measured on a worker, then the question to move it to the Trash.
    bool askTrash(const std::filesystem::path& set);

    /// A read of the click choice before Make consistent or a move to the Trash is under way.
    bool reading() const { return m_reading; }

signals:
    /// The click choice the sync check compares with was read again.
    void clickChoiceChanged();

private:
    std::vector<librarytexts::ConsistencySong> consistencySongs() const;
    void setReading(bool on);

    LibraryBatchFlows& m_flows;
    std::optional<LibraryClickChoice> m_click;
    bool m_clickReading = false;
    bool m_clickAgain = false;
    bool m_reading = false;
};

}  // namespace kestrova
