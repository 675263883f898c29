/*
 * Lets the user time one lyrics lane against the playing stems, with an optional click. Loading
 * gathers the song in the background, then replaces the empty timing model and gives the stems to
 * the player. Edits go to the timing model with the player's time, and the model hands the changed
 * lane back to be stored in the job copy and passed on to the owner's service. The click is
 * rendered in the background as well and kept with a signature, so switching it on can reuse it.
 * Background work comes back through a weak handle that ends with the controller.
 */
#include "model/LyricsTimingController.h"

#include "model/detail/OffMainThread.h"

#include <algorithm>

namespace kestrova {

namespace ClickLane = preview::ClickLane;

namespace {

// Gives a copy, so the result stays valid when the job's lane is written later. A negative index
// or one past the end gives none.
std::optional<SongText> laneAt(const ConvertJob& job, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= job.textTracks.size()) return std::nullopt;
    return job.textTracks[static_cast<size_t>(index)];
}

}  // namespace

// The timing model starts without a lane and with an empty song, so the other methods have a model
// to call before loading has finished.
LyricsTimingController::LyricsTimingController(ConvertJob job, int trackIndex, std::unique_ptr<preview::AudioOutput> output,
                                               preview::PlayerServices playerServices, LyricsTimingServices services, QObject* parent)
    : QObject(parent),
      m_job(std::move(job)),
      m_trackIndex(trackIndex),
      m_services(std::move(services)),
      m_player(std::make_unique<preview::StemMixPlayer>(std::move(output), std::move(playerServices))),
      m_timing(std::nullopt, LyricsTimingSong{}),
      m_self(std::make_shared<LyricsTimingController*>(this))
{
    // Clamped while still 64 bits wide, so narrowing to int cannot change the value: a stored 900
    // becomes 300, and a missing one 0.
    if (m_services.defaults)
        m_timing.setTapOffsetMs(static_cast<int>(std::clamp<int64_t>(m_services.defaults->integer(tapOffsetKey).value_or(0), -300, 300)));
    connect(m_player.get(), &preview::StemMixPlayer::changed, this, &LyricsTimingController::playerChanged);
}

LyricsTimingController::~LyricsTimingController()
{
    // Dropped first, so that background work finishing from here on finds its weak handle expired
    // instead of a controller being torn down.
    m_self.reset();
    m_player->pause();
}

void LyricsTimingController::runInBackground(std::function<void()> task) const
{
    m_services.runInBackground(std::move(task));
}

// Only the first call loads. The task takes copies of the job and services because it must not
// touch the controller, which may be gone before the task ends.
void LyricsTimingController::load()
{
    if (m_loadStarted) return;
    m_loadStarted = true;
    runInBackground([self = std::weak_ptr(m_self), job = m_job, skipWords = m_services.skipWords, padSetup = m_services.padSetup] {
        LyricsTimingSource source = lyricsTimingSource(job, skipWords);
        ClickLane::PadSetup pads = padSetup ? padSetup() : ClickLane::PadSetup{};
        postBackTo(self, [source = std::move(source), pads = std::move(pads)](LyricsTimingController& controller) mutable {
            controller.loadArrived(std::move(source), std::move(pads));
        });
    });
}

void LyricsTimingController::loadArrived(LyricsTimingSource source, ClickLane::PadSetup pads)
{
    // The offset lives in the model that the next line replaces, so it is carried over by hand;
    // otherwise the stored setting would be lost on loading.
    const int tapOffset = m_timing.tapOffsetMs();
    m_timing = LyricsTiming(laneAt(m_job, m_trackIndex), std::move(source.song), [this](const SongText& lane) { writeLane(lane); });
    m_timing.setTapOffsetMs(tapOffset);
    m_pads = std::move(pads);
    m_problems = source.problems();
    m_loaded = true;
    m_player->load(source.stems);
    emit changed();
    // Does nothing while the stems' length is still unknown; `playerChanged` then starts the
    // render once the mix is ready.
    prerenderClick();
}

// The job's copy is updated before the service is told, so titles and lane copies read the new
// lane from then on. An index outside the job writes to neither.
void LyricsTimingController::writeLane(const SongText& lane)
{
    if (m_trackIndex < 0 || static_cast<size_t>(m_trackIndex) >= m_job.textTracks.size()) return;
    m_job.textTracks[static_cast<size_t>(m_trackIndex)] = lane;
    if (m_services.writeLane) m_services.writeLane(m_trackIndex, lane);
}

std::string LyricsTimingController::title() const
{
    const std::optional<SongText> lane = laneAt(m_job, m_trackIndex);
    if (!lane || lane->name.empty()) return "Time Lyrics";
    return "Time Lyrics \u2014 " + lane->name;
}

// ---- Transport ----------------------------------------------------------------------------------

double LyricsTimingController::playableLength() const { return std::max(m_player->fileDuration() - m_player->audioOffset(), 0.0); }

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
    // The click is rendered as soon as the stems' mix is ready, so switching it on is immediate.
    // A mix found in the cache arrives without a preparation, so its first arrival counts too.
    const bool preparing = m_player->preparingPreview();
    const bool ready = !preparing && playableLength() > 0;
    // A mix from the cache passes because nothing was rendered yet; a prepared one passes on the
    // change that ends its preparation. After that both flags hold it back, so a render that gave
    // no file is not repeated on every tick.
    if (ready && !m_lastClick && !m_prerendering && (m_wasPreparing || !m_prerendered)) prerenderClick();
    m_wasPreparing = preparing;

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
    // Marks take the audible time, the moment the listener hears, rather than the player's
    // position.
    if (!canMark()) return;
    m_timing.markAndNext(m_player->audibleTime());
    emit changed();
}

void LyricsTimingController::insertBlank()
{
    if (playableLength() <= 0) return;
    m_timing.insertBlankAtPlayhead(m_player->audibleTime());
    emit changed();
}

// The model decides whether choosing the row moves the playhead; `changed` is sent either way.
void LyricsTimingController::selectRow(int row)
{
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
    const std::optional<double> seekTo = m_timing.retimeFromHere(row, m_player->position());
    // When the model gives no place to start from, playback stays as it is and nothing is
    // signalled.
    if (!seekTo) return;
    // Seeking comes before playing, so playback starts at the returned time and not where the
    // playhead was.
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

std::vector<int> LyricsTimingController::laneCopySources() const { return timingCopySources(m_job.textTracks, m_trackIndex); }

// A missing lane and a nameless one both read "Untitled".
std::string LyricsTimingController::laneTitle(int index) const
{
    const std::optional<SongText> lane = laneAt(m_job, index);
    return lane && !lane->name.empty() ? lane->name : "Untitled";
}

// Takes the line beats from the job's copy of the lane. An index without a lane changes nothing
// and sends no signal.
void LyricsTimingController::copyTimingFromLane(int index)
{
    const std::optional<SongText> lane = laneAt(m_job, index);
    if (!lane) return;
    m_timing.copyTimingFromLane(lane->lineBeats);
    emit changed();
}

void LyricsTimingController::clearAll()
{
    m_timing.clearAll();
    emit changed();
}

void LyricsTimingController::setTapOffsetMs(int milliseconds)
{
    m_timing.setTapOffsetMs(milliseconds);
    // Stores what the model kept, not the argument, so the saved offset matches the one in use
    // even if the model adjusted it.
    if (m_services.defaults) m_services.defaults->set(tapOffsetKey, m_timing.tapOffsetMs());
    emit changed();
}

// ---- The click ----------------------------------------------------------------------------------

ClickLane::Params LyricsTimingController::clickParams() const { return m_timing.song().clickParams(playableLength(), m_pads); }

// Called when loading arrives and again from `playerChanged`. `m_prerendered` is set only past the
// length check, so a call that came too early does not use up the first render.
void LyricsTimingController::prerenderClick()
{
    if (playableLength() <= 0) return;
    m_prerendered = true;
    m_prerendering = true;
    renderClick(clickParams(), false);
}

// Renders off the controller from copies of the parameters and samples, then stores the file with
// its signature. The switch's render and the background one have separate flags, so one arriving
// does not end the other's waiting state. If both are under way, the later arrival is the one
// kept.
void LyricsTimingController::renderClick(const ClickLane::Params& params, bool fromSwitch)
{
    ++m_clickRenders;
    if (fromSwitch) m_clickRendering = true;
    runInBackground([self = std::weak_ptr(m_self), params, samples = m_services.samples, fromSwitch] {
        std::shared_ptr<const preview::TemporaryRenderFile> file = ClickLane::render(params, samples);
        postBackTo(self, [file = std::move(file), signature = params.signature(), fromSwitch](LyricsTimingController& controller) {
            controller.m_lastClickSig = signature;
            controller.m_lastClick = file;
            if (fromSwitch) controller.m_clickRendering = false;
            else controller.m_prerendering = false;
            // The click may have been switched off during the render. The file is then kept for
            // the next switch but not given to the player.
            if (controller.m_clickOn) {
                controller.m_player->voices().setClick(file, 0);
                // The background render arrives unheard until the next play; the switch's is heard at once.
                if (fromSwitch && controller.m_player->isPlaying()) controller.m_player->play(controller.m_player->position());
            }
            emit controller.changed();
        });
    });
}

void LyricsTimingController::setClickOn(bool on)
{
    if (on == m_clickOn) return;
    // Set before any render starts, so that the arriving file finds the click on and reaches the
    // player.
    m_clickOn = on;
    if (!on) {
        m_player->voices().setClick(std::shared_ptr<const preview::TemporaryRenderFile>(), 0);
        // Playing again from the current position makes the change heard at once; while paused,
        // the next play picks it up.
        if (m_player->isPlaying()) m_player->play(m_player->position());
        emit changed();
        return;
    }
    const ClickLane::Params params = clickParams();
    // The kept file fits only if length, song and pads still give the same signature. Switching
    // on, off and on again with nothing changed therefore renders once, provided the first file
    // has arrived.
    if (m_lastClick && m_lastClickSig == params.signature()) {
        m_player->voices().setClick(m_lastClick, 0);
        if (m_player->isPlaying()) m_player->play(m_player->position());
    } else {
        renderClick(params, true);
    }
    emit changed();
}

}  // namespace kestrova
