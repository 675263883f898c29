#pragma once

#include "sections/SectionsCueStatus.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

/// The song's own guide recording as the Sections tab uses it: its waveform and spoken phrases
/// read on a worker, the phrases the guide lane's cues claim, the scores of a library song's cues
/// against the family, and teaching the family's voice from its cues. Lives on the GUI thread;
/// work that ends after it has gone touches nothing.
namespace kestrova::sections {

class SectionsController;
struct ScoreRequest;
struct TeachRequest;

/// A guide recording's waveform and spoken phrases (recording seconds).
struct GuideRecording {
    std::vector<float> peaks;
    double duration = 0;
    std::vector<GuidePhrase> phrases;
};

struct GuideRecordingServices {
    /// Runs a task on a worker thread of the host's (a pool it joins as it quits); must be given.
    std::function<void(std::function<void()>)> runInBackground{};
    /// Reads a guide recording; on a worker.
    std::function<GuideRecording(const std::filesystem::path&)> read{};
    /// Scores a library song's detected cues against its recording; on a worker.
    std::function<std::map<selvy::Uuid, float>(const ScoreRequest&)> scoreCues{};
    /// Learns the family's voice from the recording; on a worker.
    std::function<void(const TeachRequest&)> teach{};
};

class SectionsGuideRecording : public QObject {
    Q_OBJECT
public:
    /// Over the song of `controller`, which owns it.
    SectionsGuideRecording(SectionsController& controller, GuideRecordingServices services);
    ~SectionsGuideRecording() override;

    /// The recording the song's load found (none: no strip); reads it when there is one.
    void setStem(std::optional<std::filesystem::path> stem);
    const std::optional<std::filesystem::path>& stem() const { return m_stem; }
    const GuideRecording& contents() const { return m_contents; }
    /// Phrases in song seconds (the recording's start in the song taken off).
    const std::vector<GuidePhrase>& songPhrases() const { return m_songPhrases; }
    const std::set<std::size_t>& claimedPhrases() const { return m_claimed; }
    const std::map<selvy::Uuid, float>& libraryScores() const { return m_libraryScores; }
    bool libraryScoring() const { return m_libraryScoring; }
    bool teaching() const { return m_teaching; }

    /// Scores a library song's cues in the background (after the read, after teaching).
    void scoreLibraryCues();
    /// Teaches the family's voice from these cues; afterwards the scores are computed again.
    /// Nothing starts without a recording, cues, a family or the guide pack in use.
    void teachLaneCues(const std::vector<LaneCue>& cues);

signals:
    /// Something the tab shows of the recording changed.
    void changed();
    /// The library scores changed: the lane's cues are worked out again.
    void scoresChanged();

private:
    void read();
    void updateClaimedPhrases();
    void run(std::function<void()> task) const;

    SectionsController& m_controller;
    GuideRecordingServices m_services;
    std::optional<std::filesystem::path> m_stem;
    GuideRecording m_contents;
    std::vector<GuidePhrase> m_songPhrases;
    std::set<std::size_t> m_claimed;
    std::map<selvy::Uuid, float> m_libraryScores;
    bool m_libraryScoring = false;
    uint64_t m_scoreGeneration = 0;
    bool m_teaching = false;
    std::shared_ptr<SectionsGuideRecording*> m_self;
};

}  // namespace kestrova::sections
