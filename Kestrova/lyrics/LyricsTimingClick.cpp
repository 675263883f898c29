/*
 * Renders the timing click on a worker and hands the finished file to the player's voices while
 * the switch is on. A render starts when the player has audio ready, or when the switch goes on
 * and the kept file's signature does not match the current parameters. Both routes end in one
 * posted-back result that replaces the kept file and its signature together. The song and pads
 * have to be set before a render for it to follow them.
 */
#include "lyrics/LyricsTimingClick.h"

#include "common/OffMainThread.h"

#include <algorithm>

namespace kestrova {

namespace ClickLane = preview::ClickLane;

// A 200 s file with a 2 s offset gives 198; a file shorter than its offset gives 0, which callers
// read as having no audio.
double playableSeconds(const preview::StemMixPlayer& player) { return std::max(player.fileDuration() - player.audioOffset(), 0.0); }

LyricsTimingClick::LyricsTimingClick(preview::StemMixPlayer& player, Services services, QObject* parent)
    : QObject(parent), m_player(player), m_services(std::move(services)), m_self(std::make_shared<LyricsTimingClick*>(this))
{
    connect(&m_player, &preview::StemMixPlayer::changed, this, &LyricsTimingClick::playerChanged);
}

// Expiring the handle first makes a render that is still running find nobody to post back to.
LyricsTimingClick::~LyricsTimingClick() { m_self.reset(); }

void LyricsTimingClick::setSong(LyricsTimingSong song, ClickLane::PadSetup pads)
{
    m_song = std::move(song);
    m_pads = std::move(pads);
}

ClickLane::Params LyricsTimingClick::params() const { return m_song.clickParams(playableSeconds(m_player), m_pads); }

void LyricsTimingClick::playerChanged()
{
    // A mix found in the cache arrives without a preparation, so its first arrival counts too.
    const bool preparing = m_player.preparingPreview();
    const bool ready = !preparing && playableSeconds(m_player) > 0;
    // Once a file is kept, player changes start no further render; outdated parameters are then
    // caught in setOn by the signature.
    if (ready && !m_last && !m_prerendering && (m_wasPreparing || !m_prerendered)) prerender();
    m_wasPreparing = preparing;
}

void LyricsTimingClick::prerender()
{
    if (playableSeconds(m_player) <= 0) return;
    m_prerendered = true;
    m_prerendering = true;
    render(params(), false);
}

void LyricsTimingClick::render(const ClickLane::Params& params, bool fromSwitch)
{
    ++m_renders;
    if (fromSwitch) m_rendering = true;
    // Parameters and sample source are captured by value, so the worker never reads members that
    // the GUI thread may change meanwhile.
    m_services.runInBackground([self = std::weak_ptr(m_self), params, samples = m_services.samples, fromSwitch] {
        std::shared_ptr<const preview::TemporaryRenderFile> file = ClickLane::render(params, samples);
        postBackTo(self, [file = std::move(file), signature = params.signature(), fromSwitch](LyricsTimingClick& click) {
            // The signature belongs to the parameters rendered, not to those current on arrival,
            // so a song changed in between is seen as a mismatch.
            click.m_lastSignature = signature;
            click.m_last = file;
            if (fromSwitch) click.m_rendering = false;
            else click.m_prerendering = false;
            if (click.m_on) {
                click.m_player.voices().setClick(file, 0);
                // The background render arrives unheard until the next play; the switch's is heard at once.
                if (fromSwitch && click.m_player.isPlaying()) click.m_player.play(click.m_player.position());
            }
            emit click.changed();
        });
    });
}

void LyricsTimingClick::setOn(bool on)
{
    if (on == m_on) return;
    m_on = on;
    if (!on) {
        // Only the player's voice is emptied; m_last stays, so switching on again with unchanged
        // parameters needs no render.
        m_player.voices().setClick(std::shared_ptr<const preview::TemporaryRenderFile>(), 0);
        if (m_player.isPlaying()) m_player.play(m_player.position());
        emit changed();
        return;
    }
    const ClickLane::Params current = params();
    if (m_last && m_lastSignature == current.signature()) {
        m_player.voices().setClick(m_last, 0);
        if (m_player.isPlaying()) m_player.play(m_player.position());
    } else {
        render(current, true);
    }
    emit changed();
}

}  // namespace kestrova
