#pragma once

#include "sections/SectionsController.h"
#include "sections/SectionsDetection.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

/// Finding the cues a song's own guide recording says, as the Sections tab runs it: from a guide
/// file the user chose (over the tab's sections, meters and tempo) or, when the tab opens or the
/// user re-matches, from the song's stem folder and set. The listening runs on a worker; a newer
/// run supersedes an older one, and one that ends after the tab has gone touches nothing. The run
/// also notes which guide cues the user dragged, so that a re-match can ask before it throws
/// away cues the user placed, moved or switched off. Lives on the GUI thread.
namespace kestrova::sections {

/// What listening to a guide stem gave.
struct GuideDetectionResult {
    std::vector<selvy::racks::PlacedGuideCue> placements;
    /// Why the stem could not be read (the file named); then there is no result.
    std::optional<std::string> problem;
};

struct DetectionServices {
    /// Runs a task on a worker thread of the host's (a pool it joins as it quits); must be given.
    std::function<void(std::function<void()>)> runInBackground{};
    /// Listens to the stem for the request; on a worker.
    std::function<GuideDetectionResult(const GuideDetectionRequest&)> analyze{};
    /// The song set's locators, meters and tempo (empty when it cannot be read); on a worker.
    std::function<SetTiming(const std::filesystem::path& set)> readSetTiming{};
    /// The detection engine setting and the app's guide voice; on the GUI thread.
    std::function<std::string()> engine{};
    std::function<std::string()> appVoice{};
};

class GuideDetectionRun : public QObject {
    Q_OBJECT
public:
    GuideDetectionRun(SectionsController& controller, DetectionServices services, QObject* parent = nullptr);
    ~GuideDetectionRun() override;

    bool detecting() const { return m_detecting; }
    /// Why the last run stored nothing; absent after a run that stored its cues.
    const std::optional<std::string>& problem() const { return m_problem; }
    /// Whether storing a new detection now would throw away cues the user placed, moved or
    /// switched off: the caller asks first.
    bool wouldDropUserCues() const;
    /// The guide cues the user dragged since they were detected.
    const std::set<selvy::Uuid>& movedCues() const { return m_moved; }

    /// Detects from a guide file the user chose, over the tab's timeline.
    void detectFile(const std::filesystem::path& guideStem);
    /// Detects from the first guide stem of the song's stem folder and the song's set. Without
    /// `force` nothing runs when the song holds cues or was searched before.
    void autoDetect(const std::filesystem::path& stemFolder, bool force);
    /// Forgets the song's cues and detects again from its folder (the family changed, or the
    /// user asked). A run under way is superseded: it listens in the family from before.
    void rematch(const std::filesystem::path& stemFolder);

signals:
    void changed();

private:
    void start(std::function<GuideDetectionRequest()> request, bool shifted, bool fromFolder, const std::filesystem::path& folder);
    void finish(std::uint64_t generation, GuideDetectionResult result, bool shifted, const std::vector<selvy::TempoMap::Point>& tempo,
                bool found);
    void guideCuesChanged();
    void run(std::function<void()> task) const;

    SectionsController& m_controller;
    DetectionServices m_services;
    bool m_detecting = false;
    std::optional<std::string> m_problem;
    std::uint64_t m_generation = 0;
    // What the user did to the detected cues: each cue's beat as last seen, and the cues moved.
    std::map<selvy::Uuid, double> m_beats;
    std::set<selvy::Uuid> m_moved;
    bool m_storing = false;
    std::shared_ptr<GuideDetectionRun*> m_self;
};

}  // namespace kestrova::sections
