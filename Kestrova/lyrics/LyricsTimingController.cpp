/*
 * Connects the timing sheet's actions to the lane's rows and marks, the stem player and the click.
 * Loading runs on a worker and posts its result back, which replaces the empty timing object,
 * gives the click its song and then loads the stems. After that an edit passes the player's time
 * into the timing object, carries out any seek it returns and emits changed. Edited lanes come
 * back through a writer callback that stores them and forwards them to the host. Player changes
 * are reduced to a signal for the line under the playhead.
 */
#include "lyrics/LyricsTimingController.h"

#include "common/OffMainThread.h"

#include <algorithm>

namespace kestrova {

namespace ClickLane = preview::ClickLane;

// The lanes are built from m_job because the job argument has been moved from by then, and the
// click keeps a reference to the player, which therefore has to exist first. The timing object
// starts without a lane, so it has no rows and writes nothing until the load arrives.
LyricsTimingController::LyricsTimingController(ConvertJob job, int trackIndex, std::unique_ptr<preview::AudioOutput> output,
                                               preview::PlayerServices playerServices, LyricsTimingServices services, QObject* parent)
    : QObject(parent),
      m_job(std::move(job)),
      m_lanes(m_job.textTracks, trackIndex),
      m_services(std::move(services)),
      m_player(std::make_unique<preview::StemMixPlayer>(std::move(output), std::move(playerServices))),
      m_click(std::make_unique<LyricsTimingClick>(*m_player, LyricsTimingClick::Services{m_services.runInBackground, m_services.samples})),
      m_timing(std::nullopt, LyricsTimingSong{}),
      m_self(std::make_shared<LyricsTimingController*>(this))
{
    // Clamping happens in 64 bits before the cast, so an oversized stored number cannot wrap: 450
    // becomes 300, and no stored value gives 0.
    if (m_services.defaults)
        m_timing.setTapOffsetMs(static_cast<int>(std::clamp<int64_t>(m_services.defaults->integer(tapOffsetKey).value_or(0), -300, 300)));
    connect(m_player.get(), &preview::StemMixPlayer::changed, this, &LyricsTimingController::playerChanged);
}

LyricsTimingController::~LyricsTimingController()
{
    // A load still running on the worker is dropped once this handle has expired.
    m_self.reset();
    m_player->pause();
}

void LyricsTimingController::load()
{
    if (m_loadStarted) return;
    m_loadStarted = true;
    // The worker gets copies of everything it needs and reaches the controller only through the
    // posted result.
    m_services.runInBackground([self = std::weak_ptr(m_self), job = m_job, skipWords = m_services.skipWords, padSetup = m_services.padSetup] {
        LyricsTimingSource source = lyricsTimingSource(job, skipWords);
        ClickLane::PadSetup pads = padSetup ? padSetup() : ClickLane::PadSetup{};
        postBackTo(self, [source = std::move(source), pads = std::move(pads)](LyricsTimingController& controller) mutable {
            controller.loadArrived(std::move(source), std::move(pads));
        });
    });
}

void LyricsTimingController::loadArrived(LyricsTimingSource source, ClickLane::PadSetup pads)
{
    // The offset lives in the timing object that is about to be replaced, so it is carried over,
    // including a change made while loading.
    const int tapOffset = m_timing.tapOffsetMs();
    // Opening an old-form lane can call this writer during construction, before m_timing is
    // assigned, so it must not use m_timing. The host hears of a lane only when storeTimed returns
    // true.
    m_timing = LyricsTiming(m_lanes.lane(m_lanes.timedIndex()), std::move(source.song), [this](const SongText& lane) {
        if (m_lanes.storeTimed(lane) && m_services.writeLane) m_services.writeLane(m_lanes.timedIndex(), lane);
    });
    m_timing.setTapOffsetMs(tapOffset);
    // The click needs its song before the stems load, because a player change can start a render
    // from these parameters. The song is taken from m_timing, as source.song has been moved away.
    m_click->setSong(m_timing.song(), std::move(pads));
    m_problems = source.problems();
    m_loaded = true;
    m_player->load(source.stems);
    emit changed();
    // Without audio yet this does nothing, and the click's own handler starts the render when the
    // mix is ready.
    m_click->prerender();
}

// ---- Transport ----------------------------------------------------------------------------------

double LyricsTimingController::playableLength() const { return playableSeconds(*m_player); }

std::vector<std::string> LyricsTimingController::problemLines() const
{
    // Working on a copy keeps a playback error out of m_problems, so it is listed only as long as
    // the player reports it.
    std::vector<std::string> lines = m_problems;
    if (m_player->playbackError()) lines.push_back(*m_player->playbackError());
    return lines;
}

void LyricsTimingController::togglePlay()
{
    if (m_player->isPlaying()) m_player->pause();
    else m_player->play(m_player->position());
}

void LyricsTimingController::restart() { m_player->seek(0); }

void LyricsTimingController::done() { m_player->pause(); }

std::string LyricsTimingController::readout() const { return m_timing.song().readoutText(m_player->audibleTime()); }

void LyricsTimingController::playerChanged()
{
    // The list follows the playhead once per line change, not on every tick.
    int line = -1;
    if (m_player->isPlaying()) line = m_timing.lineAt(m_player->audibleTime());
    else if (m_playingLine == -1) return;
    if (line == m_playingLine) return;
    m_playingLine = line;
    emit playingLineChanged(line);
}

// ---- Marks and rows -----------------------------------------------------------------------------

void LyricsTimingController::markAndNext()
{
    if (!canMark()) return;
    // Taps are stamped with the audible time, since the user reacts to what is heard.
    m_timing.markAndNext(m_player->audibleTime());
    emit changed();
}

void LyricsTimingController::insertBlank()
{
    if (playableLength() <= 0 || m_player->playbackError()) return;
    m_timing.insertBlankAtPlayhead(m_player->audibleTime());
    emit changed();
}

void LyricsTimingController::selectRow(int row)
{
    // Only a marked row yields a time; an unmarked one still becomes current, so changed is
    // emitted either way.
    if (const std::optional<double> seekTo = m_timing.selectRow(row)) m_player->seek(*seekTo);
    emit changed();
}

void LyricsTimingController::jumpToMark(int row, std::optional<double> shownMark)
{
    if (const std::optional<double> seekTo = m_timing.jumpToMark(row, shownMark)) m_player->seek(*seekTo);
    emit changed();
}

void LyricsTimingController::setToPlayhead(int row)
{
    m_timing.setToPlayhead(row, m_player->audibleTime());
    emit changed();
}

void LyricsTimingController::clearTiming(int row)
{
    m_timing.clearTiming(row);
    emit changed();
}

void LyricsTimingController::retimeFromHere(int row)
{
    // At a steady 120 bpm a mark on beat 16 starts playback at beat 12, which is 6 s. A row
    // outside the list gives no time, and then nothing plays or is signalled.
    const std::optional<double> seekTo = m_timing.retimeFromHere(row, m_player->position());
    if (!seekTo) return;
    m_player->seek(*seekTo);
    m_player->play();
    emit changed();
}

void LyricsTimingController::removeBlank(int row)
{
    m_timing.removeBlank(row);
    emit changed();
}

void LyricsTimingController::nudgeChanged(int row, std::optional<double> shownMark, double translation)
{
    // A translation of 36 points moves the mark by 1.5 beats. The audible time matters only for an
    // unmarked row, and the lane is not written until nudgeEnded.
    m_timing.nudgeChanged(row, shownMark, translation, m_player->audibleTime());
    emit changed();
}

void LyricsTimingController::nudgeEnded(int row)
{
    m_timing.nudgeEnded(row);
    emit changed();
}

void LyricsTimingController::copyTiming(int sourceStart, int targetStart)
{
    m_timing.copyTiming(sourceStart, targetStart);
    emit changed();
}

// ---- Header -------------------------------------------------------------------------------------

void LyricsTimingController::copyTimingFromLane(int index)
{
    // Held as a copy, so the source beats stay intact while the timing object writes the timed
    // lane back into m_lanes.
    const std::optional<SongText> lane = m_lanes.lane(index);
    if (!lane) return;
    m_timing.copyTimingFromLane(lane->lineBeats);
    emit changed();
}

void LyricsTimingController::clearAll()
{
    // Clears without asking, so the caller has to put the timing object's question to the user
    // first.
    m_timing.clearAll();
    emit changed();
}

void LyricsTimingController::setTapOffsetMs(int milliseconds)
{
    m_timing.setTapOffsetMs(milliseconds);
    // The value is read back from the timing object, so the setting stored is the offset in
    // effect.
    if (m_services.defaults) m_services.defaults->set(tapOffsetKey, m_timing.tapOffsetMs());
    emit changed();
}

}  // namespace kestrova
