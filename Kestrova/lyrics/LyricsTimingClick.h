#pragma once

#include "lyrics/LyricsTiming.h"
#include "preview/ClickLane.h"
#include "preview/StemMixPlayer.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

/// Seconds of song audio the player holds: its mix less the audio before beat 0; never below 0.
double playableSeconds(const preview::StemMixPlayer& player);

/// The click that plays with the stems while a lyric lane is timed: the song's tempo, meter and
/// pads, its render off the sheet's thread at most once per set of parameters, and the switch
/// that hands it to the player. The click is rendered as soon as the stems' mix is ready, so
/// switching it on is immediate. A rendered click is a temporary file owned by this object and
/// the player: it is removed when it is replaced or both have gone. Lives on the GUI thread; a
/// render arriving after this object has gone is dropped.
class LyricsTimingClick : public QObject {
    Q_OBJECT
public:
    struct Services {
        /// Runs a task on a worker thread of the host's (a pool it joins as it quits); must be given.
        std::function<void(std::function<void()>)> runInBackground{};
        /// The decoded pad samples the click is rendered from; runs on a worker thread.
        preview::SampleSource samples{};
    };

    /// `player` must outlive this object.
    LyricsTimingClick(preview::StemMixPlayer& player, Services services, QObject* parent = nullptr);
    ~LyricsTimingClick() override;

    /// The song has loaded: the click follows its tempo and meter and plays the pads found.
    void setSong(LyricsTimingSong song, preview::ClickLane::PadSetup pads);
    /// Renders the click in the background for the audio the player holds now; nothing without audio.
    void prerender();

    bool isOn() const { return m_on; }
    /// The switch can be turned on: audio is loaded.
    bool isEnabled() const { return playableSeconds(m_player) > 0; }
    /// A render started by the switch runs.
    bool isRendering() const { return m_rendering; }
    /// On: the click plays with the stems (at once when a render fits, else once it arrives).
    void setOn(bool on);
    /// The render parameters of the song as loaded, with its pads, over the audio the player holds.
    preview::ClickLane::Params params() const;
    /// Renders started so far.
    int renders() const { return m_renders; }

signals:
    /// The switch, the render under way or the rendered click changed.
    void changed();

private:
    void playerChanged();
    void render(const preview::ClickLane::Params& params, bool fromSwitch);

    preview::StemMixPlayer& m_player;
    Services m_services;
    LyricsTimingSong m_song;
    preview::ClickLane::PadSetup m_pads;
    bool m_wasPreparing = false;
    bool m_prerendered = false;   ///< a background render has started for the loaded mix
    bool m_prerendering = false;  ///< a background render runs
    bool m_on = false;
    bool m_rendering = false;
    int m_renders = 0;
    std::optional<std::size_t> m_lastSignature;
    std::shared_ptr<const preview::TemporaryRenderFile> m_last;
    // Worker results hold this weakly: a result for a click that has gone finds it expired.
    std::shared_ptr<LyricsTimingClick*> m_self;
};

}  // namespace kestrova
