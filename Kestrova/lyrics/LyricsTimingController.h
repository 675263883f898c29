#pragma once

#include "job/ConvertJob.h"
#include "lyrics/LyricsTiming.h"
#include "lyrics/LyricsTimingClick.h"
#include "lyrics/LyricsTimingLanes.h"
#include "preview/ClickLane.h"
#include "preview/StemMixPlayer.h"

#include "foundation/UserDefaults.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

/// The user-defaults key of the tap offset in milliseconds, shared by every timing sheet.
inline constexpr std::string_view tapOffsetKey = "timing.tapOffsetMs";

/// What the lyric timing sheet needs from the rest of the application.
struct LyricsTimingServices {
    /// Runs a task on a worker thread of the host's (a pool it joins as it quits); must be given.
    std::function<void(std::function<void()>)> runInBackground{};
    /// The song's click pads (the user's click sounds, the song's mutes); runs on a worker thread.
    std::function<preview::ClickLane::PadSetup()> padSetup{};
    /// The decoded pad samples the click is rendered from; runs on a worker thread.
    preview::SampleSource samples{};
    /// The preview skip words that keep the click and guide stems out of the mix.
    std::vector<std::string> skipWords{};
    /// Writes the lane at the index into the song; runs on the sheet's thread.
    std::function<void(int trackIndex, const SongText& lane)> writeLane{};
    /// Where the tap offset is kept; absent: it starts at 0 and is not kept.
    selvy::UserDefaults* defaults = nullptr;
};

/// The lyric timing sheet's state and actions over one lane of a song: loading the song's stems
/// into a player of its own, its tempo, meter and sections; the marks and rows (`LyricsTiming`)
/// with the player's time; the song's lanes (`lanes`); the click that plays with the stems
/// (`click`); the transport and the row under the playhead. Lives on the GUI thread; the stems
/// listing, the set and the pads are read on a worker, and a result arriving after the sheet has
/// gone is dropped.
class LyricsTimingController : public QObject {
    Q_OBJECT
public:
    LyricsTimingController(ConvertJob job, int trackIndex, std::unique_ptr<preview::AudioOutput> output,
                           preview::PlayerServices playerServices, LyricsTimingServices services, QObject* parent = nullptr);
    /// Pauses the player.
    ~LyricsTimingController() override;

    /// Starts the one load of the sheet; later calls do nothing.
    void load();
    /// The load's results have arrived.
    bool loaded() const { return m_loaded; }

    const LyricsTiming& timing() const { return m_timing; }
    preview::StemMixPlayer& player() { return *m_player; }
    const preview::StemMixPlayer& player() const { return *m_player; }
    /// The song's lanes as the sheet last wrote them, and the one it times.
    const LyricsTimingLanes& lanes() const { return m_lanes; }
    /// The click that plays with the stems.
    LyricsTimingClick& click() { return *m_click; }
    /// What the sheet says is missing (the stems folder, its audio, the song's set); empty once
    /// everything loaded, and before the load.
    const std::vector<std::string>& problems() const { return m_problems; }
    /// The problems, then "Playback failed: …" while the sound device would not play.
    std::vector<std::string> problemLines() const;

    // ---- Transport ----
    /// Seconds of song audio the player holds: its mix less the audio before beat 0.
    double playableLength() const;
    /// Marks are taken at the time heard; while the sound device has failed to play nothing
    /// is heard, so nothing is marked.
    bool canMark() const { return playableLength() > 0 && !m_timing.rows().empty() && !m_player->playbackError(); }
    void togglePlay();
    void restart();
    /// "Done": playback stops.
    void done();
    /// The readout at the time heard now.
    std::string readout() const;
    /// The row under the playhead while playing; −1 for none.
    int playingLine() const { return m_playingLine; }

    // ---- Marks and rows, at the time heard now ----
    void markAndNext();
    void insertBlank();
    void selectRow(int row);
    void jumpToMark(int row, std::optional<double> shownMark);
    void setToPlayhead(int row);
    void clearTiming(int row);
    void retimeFromHere(int row);
    void removeBlank(int row);
    void nudgeChanged(int row, std::optional<double> shownMark, double translation);
    void nudgeEnded(int row);
    void copyTiming(int sourceStart, int targetStart);

    // ---- Header ----
    /// Takes the timing of lane `index` (one of `lanes().copySources()`); nothing past the lanes.
    void copyTimingFromLane(int index);
    bool canClearAll() const { return m_timing.canClearAll(); }
    /// The question the sheet asks before clearing; none when there is nothing to clear.
    std::optional<std::string> clearAllQuestion() const { return m_timing.clearAllQuestion(); }
    /// Clears after the user said yes to `clearAllQuestion`.
    void clearAll();
    int tapOffsetMs() const { return m_timing.tapOffsetMs(); }
    /// Kept for every later sheet; −300 to 300.
    void setTapOffsetMs(int milliseconds);

signals:
    /// Rows, marks, the current row or a header value changed.
    void changed();
    /// The row under the playhead changed while playing (−1 when playback stopped); the list
    /// scrolls a row of 0 or more to its middle.
    void playingLineChanged(int row);

private:
    void loadArrived(LyricsTimingSource source, preview::ClickLane::PadSetup pads);
    void playerChanged();

    ConvertJob m_job;  ///< as the sheet opened, for the load
    LyricsTimingLanes m_lanes;
    LyricsTimingServices m_services;
    std::unique_ptr<preview::StemMixPlayer> m_player;
    // Declared after the player it plays into, so it goes first.
    std::unique_ptr<LyricsTimingClick> m_click;
    LyricsTiming m_timing;
    std::vector<std::string> m_problems;
    bool m_loadStarted = false;
    bool m_loaded = false;
    int m_playingLine = -1;
    // Worker results hold this weakly: a result for a sheet that has gone finds it expired.
    std::shared_ptr<LyricsTimingController*> m_self;
};

}  // namespace kestrova
