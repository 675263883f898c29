#pragma once

#include "sections/lanes/SectionsLaneCues.h"
#include "preview/ClickLane.h"
#include "preview/Mixdown.h"

#include <QObject>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The click and guide tracks the Sections tab plays with the song's stems. Each render is
/// kept with a signature of what it was made from, and a request with the same signature reuses
/// it; a track is rendered again only when its inputs changed or its last render failed.
namespace kestrova::sections {

using RenderFile = std::shared_ptr<const preview::TemporaryRenderFile>;

/// What the guide track says: each sample at its second from the start of the lead-in, over
/// the lead-in and the song's audio.
struct GuideSchedule {
    std::vector<preview::ScheduledSample> events;
    double length = 0;
    bool operator==(const GuideSchedule&) const = default;
    std::size_t signature() const;
};

/// The sample of a cue: its trimmed upper-cased label, else its spoken cue name, in `samples`.
std::optional<std::filesystem::path> guideSampleFile(std::string_view label, const std::map<std::string, std::filesystem::path>& samples);

/// The schedule of the lane's cues that are on and have a sample.
GuideSchedule guidePreviewSchedule(const std::vector<LaneCue>& cues, const SectionsTimeline& timeline,
                                   const std::map<std::string, std::filesystem::path>& samples, double audioSeconds);

/// The click's render parameters over the lead-in and the song's audio.
preview::ClickLane::Params clickPreviewParams(const SectionsTimeline& timeline, const preview::ClickLane::PadSetup& pads, double audioSeconds);

/// The player the tracks go to.
class PreviewPlayerPort {
public:
    virtual ~PreviewPlayerPort() = default;
    virtual void setClick(RenderFile file, double offset) = 0;
    virtual void setGuide(RenderFile file) = 0;
    virtual bool isPlaying() const = 0;
    virtual double position() const = 0;
    virtual void play(double from) = 0;
};

/// How tracks are rendered; both run on a worker thread. Null for a render that failed.
struct PreviewRenderers {
    std::function<RenderFile(const preview::ClickLane::Params&)> click;
    std::function<RenderFile(const GuideSchedule&)> guide;
    /// Runs a task on a worker thread of the host's (a pool it joins as it quits); must be given.
    std::function<void(std::function<void()>)> runInBackground{};
};

/// The tab's two extra tracks. Lives on the GUI thread; renders run on workers, and a render
/// that finishes after a newer one started is dropped (its file goes with it), so an older
/// render never replaces newer files and `rendering` clears only with the newest.
class SectionsPreviews : public QObject {
    Q_OBJECT
public:
    /// What the tracks would play now; each is asked for only while its track is on.
    struct Sources {
        std::function<preview::ClickLane::Params()> click;
        std::function<GuideSchedule()> guide;
        /// The click's timing without its pads, and a task that looks the pads up (their files)
        /// on a worker: neither the first previews nor a switch or refresh reads a file on the
        /// GUI thread. Absent: `click`.
        std::function<preview::ClickLane::Params()> clickTiming{};
        std::function<std::function<preview::ClickLane::PadSetup()>()> clickPads{};
    };

    SectionsPreviews(PreviewPlayerPort& player, PreviewRenderers renderers, Sources sources, QObject* parent = nullptr);
    ~SectionsPreviews() override;

    bool clickOn() const { return m_clickOn; }
    bool guideOn() const { return m_guideOn; }
    /// A render of both tracks is under way.
    bool rendering() const { return m_rendering; }
    /// Renders started so far (for the tab's status and for tests).
    int clickRenders() const { return m_clickRenders; }
    int guideRenders() const { return m_guideRenders; }

    void setClickOn(bool on);
    void setGuideOn(bool on);
    /// Brings both tracks up to date: reuses renders whose signature still fits, renders the
    /// others, and restarts playback at the same position so the change is heard. A click whose
    /// pads are looked up on a worker is reused or rendered from there.
    void refreshPreviewAudio();
    /// Brings only the guide up to date (after a cue or section edit); does not restart playback.
    void refreshGuidePreview();
    /// Renders both tracks once the song first has audio, whether or not they are on, so that
    /// the first press of Click or Guide plays at once; reuses nothing and shows no `rendering`.
    /// A track that is on goes to the player when its render is back. A guide with nothing to
    /// say is neither rendered nor remembered.
    void prepareInitialPreviews();
    /// Forgets the guide render (the guide family changed).
    void forgetGuide();

signals:
    void renderingChanged(bool rendering);

private:
    struct Cached {
        std::optional<std::size_t> signature;
        RenderFile file;
        /// The signature of a click's timing without its pads.
        std::optional<std::size_t> timing{};
        bool usable(std::size_t sig) const { return signature == sig && file != nullptr; }
    };
    void run(std::function<void()> task) const;
    void handToPlayer(const RenderFile& click, const RenderFile& guide, bool restart);
    void setRendering(bool on);

    PreviewPlayerPort& m_player;
    PreviewRenderers m_renderers;
    Sources m_sources;
    bool m_clickOn = false;
    bool m_guideOn = false;
    bool m_rendering = false;
    Cached m_click;
    Cached m_guide;
    uint64_t m_fullGeneration = 0;
    /// The newest full refresh, read by its workers: an older one skips its renders.
    std::shared_ptr<std::atomic<uint64_t>> m_newestFull = std::make_shared<std::atomic<uint64_t>>(0);
    uint64_t m_guideGeneration = 0;
    int m_clickRenders = 0;
    int m_guideRenders = 0;
    std::shared_ptr<SectionsPreviews*> m_self;
};

}  // namespace kestrova::sections
