#pragma once

#include <QObject>

#include "cards/LibraryOpTexts.h"
#include "batch/LibrarySongOps.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class LibraryBatchFlows;

/// What learning voices tells at its end.
struct LibraryLearnResult {
    selvy::cards::LearnTally tally;
};

/// The library's guide voices: learning the chosen voice from every song, and one song's own
/// voice chosen from its "Guide Family" menu. Learning runs on the flows' workers with its
/// progress over the library; a song's voice changes as a quiet run of one on the flows'
/// runner. Owned by `LibraryBatchFlows`. Main thread.
class LibraryVoiceFlows : public QObject {
    Q_OBJECT
public:
    /// `flows` owns these and outlives them.
    explicit LibraryVoiceFlows(LibraryBatchFlows& flows);
    ~LibraryVoiceFlows() override;

    /// Asks to learn the guide voice from the library's songs; false when nothing was asked.
    bool askLearnVoices();
    /// A learning pass is under way.
    bool learning() const { return m_learning; }

    /// The "Guide Family" menu of a listed song.
    std::vector<songops::GuideFamilyEntry> guideFamilyEntries(const std::filesystem::path& set) const;
    /// Gives the song the voice (none: the default one) as a run of one: its cue names re-spelled
    /// after a backup and the voice's recordings installed. The choice is stored first; a song
    /// skipped or failed keeps speaking its old voice and the results say why. False when
    /// nothing started (busy, a question pending, not listed, locked).
    bool chooseGuideFamily(const std::filesystem::path& set, std::optional<std::string> voice);

private:
    LibraryBatchFlows& m_flows;
    bool m_learning = false;
    uint64_t m_learnRun = 0;
};

}  // namespace kestrova
