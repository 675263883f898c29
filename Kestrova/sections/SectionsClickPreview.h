#pragma once

#include "sections/SectionsClickImport.h"
#include "preview/ClickLane.h"
#include "preview/Mixdown.h"

#include <QObject>
#include <QThreadPool>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

/// "Listen with the band" in the click import: the band from bar 1 with either the click
/// recording itself or the user's own click sounds at the tempo read from it. The run owns the
/// preview's state (stopped, preparing, playing), renders off the GUI thread, and gives the
/// player back to the timeline whenever the preview stops with a restore.
namespace kestrova::sections {

/// What the preview does with the tab's player.
class ClickPreviewPlayer {
public:
    virtual ~ClickPreviewPlayer() = default;
    /// Seconds of the loaded band mix; 0 without one.
    virtual double fileDuration() const = 0;
    virtual void pause() = 0;
    virtual void setLeadSeconds(double seconds) = 0;
    virtual void setAudioOffset(double seconds) = 0;
    virtual double audioOffset() const = 0;
    virtual void clearGuide() = 0;
    /// The click voice: a file at an offset, or none.
    virtual void setClickFile(const std::optional<std::filesystem::path>& file, double offset) = 0;
    /// The click voice: a rendered file the player keeps until it is replaced.
    virtual void setClickRender(std::shared_ptr<const preview::TemporaryRenderFile> render, double offset) = 0;
    virtual void playFromSongStart() = 0;
    /// Puts the timeline's lead-in, click and guide back after the preview.
    virtual void restoreTimeline() = 0;
};

/// Renders the user's click for `params`; runs on a worker thread, null when nothing could be
/// rendered.
using ClickPreviewRenderer = std::function<std::shared_ptr<const preview::TemporaryRenderFile>(const preview::ClickLane::Params&)>;

/// The song's values the preview plays against.
struct ClickPreviewSong {
    bool isManual = true;
    std::optional<double> audioStartSec;  ///< the job's, restored on stop
    double baseBPM = 120;                 ///< the job's tempo
    int meterNum = 4;                     ///< the song's base meter
    int meterDen = 4;
    std::vector<preview::ClickLane::MeterStep> meters;  ///< its meter segments
    preview::ClickLane::PadSetup pads;                  ///< the user's click sounds
};

/// The parameters of the user's click for the preview: bar 1 at 0 s, the tempo of the mode
/// (one steady tempo of at least 1 BPM, or the points read from bar 1 on), bars to the end of the
/// band after bar 1.
preview::ClickLane::Params clickPreviewParams(const ClickImport& import, const ClickPreviewSong& song, double bandSeconds);

/// One preview at a time. Lives on the GUI thread; results of renders that were stopped, or
/// superseded by a newer start, are dropped, and a render that outlives the run touches nothing.
class ClickPreviewRun : public QObject {
    Q_OBJECT
public:
    enum class State { stopped, preparing, playing };
    Q_ENUM(State)

    /// Renders run on `pool`, which the host joins before `player` goes.
    ClickPreviewRun(ClickPreviewPlayer& player, ClickPreviewRenderer renderer, QThreadPool& pool, QObject* parent = nullptr);
    ~ClickPreviewRun() override;

    State state() const { return m_state; }
    bool active() const { return m_state != State::stopped; }

    /// Starts (or starts again) the preview of `import` against the band: nothing without a
    /// click file or hits. `hearOriginal` plays the click file itself from bar 1 at once;
    /// otherwise the user's click is rendered first.
    void start(const ClickImport& import, const ClickPreviewSong& song, bool hearOriginal);
    /// Starts again when preparing or playing (bar 1, nudge, mode or source changed).
    void restartIfActive(const ClickImport& import, const ClickPreviewSong& song, bool hearOriginal);
    /// Stops; with `restore` the player's offset goes back to the song's audio start (a
    /// stem-folder song) or 0 and the timeline gets its voices back. Nothing when stopped.
    void stop(bool restore);

signals:
    void stateChanged(kestrova::sections::ClickPreviewRun::State state);

private:
    void setState(State state);
    void installRender(std::uint64_t generation, std::shared_ptr<const preview::TemporaryRenderFile> render);

    ClickPreviewPlayer& m_player;
    ClickPreviewRenderer m_renderer;
    QThreadPool& m_pool;
    State m_state = State::stopped;
    std::uint64_t m_generation = 0;
    ClickPreviewSong m_song;
    // Worker tasks hold this weakly: a render that ends after the run is gone is dropped.
    std::shared_ptr<ClickPreviewRun*> m_self;
};

}  // namespace kestrova::sections
