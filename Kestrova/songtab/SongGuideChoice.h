#pragma once

#include <QObject>

#include "job/JobParts.h"
#include "foundation/Uuid.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class JobListService;
class ControlTrackSettings;

/// The guide choice of one song in the Song tab: the song's own guide mode or the main
/// screen's, whether the song has a guide stem to play (Audio needs one), and the captions and
/// help of the choices. Choosing writes the job in the model at once. The guide stem check asks
/// the file system on a worker thread and comes back here. A job that is gone follows the main
/// screen, and choosing then changes nothing. Main thread.
class SongGuideChoice : public QObject {
    Q_OBJECT
public:
    /// Runs a task on a worker thread of the host's (a pool the app joins as it quits).
    using Background = std::function<void(std::function<void()>)>;

    /// One guide choice of the tab, in the order the tab shows them.
    struct GuideOption {
        GuideMode mode;
        std::string title;
        std::string icon;
        std::string help;
    };
    /// Audio, Drum Rack, AbleSet Cues.
    static const std::vector<GuideOption>& guideModeOptions();

    /// Starts the guide stem check. `jobs` and `settings` must outlive the choice.
    SongGuideChoice(JobListService& jobs, const ControlTrackSettings& settings, selvy::Uuid jobID, Background background, QObject* parent = nullptr);

    /// Starts true; the guide stem check sets it when it comes back.
    bool hasGuideAudio() const { return m_hasGuideAudio; }
    /// Asks the song's stem folders again, on a worker, whether they hold a guide recording;
    /// `hasGuideAudio` keeps its value until the answer comes back. The choice asks once itself.
    void checkGuideStem();
    /// Whether the song takes a guide choice: not a song already built, whose guide is the
    /// lanes and devices its set was built with, which writing its edits back does not rebuild
    /// (the Song Library's Drum Rack and Cues convert them). A job that is gone takes none.
    bool choosable() const;
    /// The song's own guide mode; none when it has none or an unknown value (it follows the
    /// main screen).
    std::optional<GuideMode> ownGuideMode() const;
    /// The mode the song is built with: its own, else the main screen's.
    GuideMode effectiveGuideMode() const;
    /// The song's effective mode; for a song already built, the guide its set plays (none
    /// without a guide lane), whatever the main screen says.
    bool guideOptionHighlighted(GuideMode mode) const;
    /// False for audio while the song has no guide stem, and for every mode of a song already
    /// built.
    bool guideOptionEnabled(GuideMode mode) const;
    std::string guideOptionHelp(const GuideOption& option) const;
    /// Whose guide the song plays; for a song already built, where its guide changes.
    std::string guideCaption() const;
    /// Whether "Follow the main screen's setting" shows: while the song's own choice can go.
    bool showsFollowMainScreen() const { return choosable() && ownGuideMode().has_value(); }
    /// Both change nothing while the song takes no choice.
    void chooseGuideMode(GuideMode mode);
    void followMainScreen();

signals:
    /// The guide stem check came back with another answer.
    void hasGuideAudioChanged(bool hasGuideAudio);
    /// The main screen's Guide or AbleSet Cues switch changed, and with it the mode a song
    /// without its own follows (`effectiveGuideMode`). It carries no value: Qt cannot stream an
    /// enum held in 64 bits, which every signal argument must allow.
    void mainScreenGuideModeChanged();

private:
    /// The mode the main screen's switches choose.
    GuideMode mainScreenGuideMode() const;
    /// The job while it is a song already built; null for one still to build or one gone.
    const ConvertJob* builtJob() const;

    JobListService& m_jobs;
    const ControlTrackSettings& m_settings;
    selvy::Uuid m_jobID;
    Background m_background;
    bool m_hasGuideAudio = true;
};

}  // namespace kestrova
