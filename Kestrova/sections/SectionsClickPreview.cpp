/*
 * Plays the band from the import's bar 1 with a click voice beside it. start() moves the player to
 * bar 1, then either plays the recording at once or has clickPreviewParams() describe a click that
 * a pool task renders. The result returns to installRender(), which starts playback if the
 * generation still matches. Both start() and stop() raise that number, which is how an outdated
 * render is recognised.
 */
#include "sections/SectionsClickPreview.h"

#include "common/OffMainThread.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>

namespace kestrova::sections {

namespace ctm = selvy::ClickTempoMapper;
namespace lane = preview::ClickLane;

namespace {

// Bar 1 in the recording, from the hit chosen (the first when the choice is no hit).
double previewBarOne(const ClickImport& import)
{
    const std::vector<double> aligned = alignedClickOnsets(import.onsets, effectiveStartIndex(import), import.nudge);
    return aligned.empty() ? 0 : aligned.front();
}

}  // namespace

lane::Params clickPreviewParams(const ClickImport& import, const ClickPreviewSong& song, double bandSeconds)
{
    const std::size_t start = effectiveStartIndex(import);
    std::vector<lane::TempoStep> points;
    if (import.mode == ClickTempoMode::normalize) {
        // A steady tempo being typed may stand at 0 for a moment: the preview clicks at 1 BPM.
        points.push_back({0, std::max(import.normalizeBPM, 1.0)});
    } else if (start != 0) {
        // With a later hit as bar 1 the tempo is worked out anew from the aligned hits. With start
        // 0 the stored points serve as they are, whatever the nudge.
        for (const auto& point : ctm::tempoPoints(alignedClickOnsets(import.onsets, start, import.nudge), import.subdivision,
                                                  ctm::toleranceSeconds))
            points.push_back({point.beat, point.bpm});
    } else {
        for (const auto& point : import.tempoPoints) points.push_back({point.beat, point.bpm});
    }
    const double base = import.averageBPM.value_or(std::max(song.baseBPM, 1.0));
    const std::vector<lane::TempoStep> steps = lane::tempoSteps(points, base);
    const double remaining = std::max(0.0, bandSeconds);
    // The bar grid needs its end in beats, not seconds: 187.5 s at a steady 120 BPM ends at beat
    // 375.
    const double endBeat = std::max(0.0, lane::tempoMap(steps).beat(remaining));

    lane::Params params;
    params.dur = remaining;
    params.maxSec = remaining;
    params.bars = lane::barGrid(song.meterNum, song.meterDen, song.meters, steps, 0, endBeat);
    params.samples = song.pads.samples;
    params.pitches = song.pads.pitches;
    params.muted = song.pads.muted;
    return params;
}

ClickPreviewRun::ClickPreviewRun(ClickPreviewPlayer& player, ClickPreviewRenderer renderer, QThreadPool& pool, QObject* parent)
    : QObject(parent), m_player(player), m_renderer(std::move(renderer)), m_pool(pool), m_self(std::make_shared<ClickPreviewRun*>(this))
{
}

// Leaves the player as it is, so an owner that wants the timeline back calls stop(true) first.
ClickPreviewRun::~ClickPreviewRun() = default;

void ClickPreviewRun::setState(State state)
{
    if (m_state == state) return;
    m_state = state;
    emit stateChanged(state);
}

void ClickPreviewRun::start(const ClickImport& import, const ClickPreviewSong& song, bool hearOriginal)
{
    if (!import.source || import.onsets.empty()) return;
    // Whatever an earlier start is still rendering is superseded.
    const std::uint64_t generation = ++m_generation;
    // Kept so that stop() can restore the audio start as it was when the preview began.
    m_song = song;
    const double barOne = previewBarOne(import);
    m_player.pause();
    m_player.setLeadSeconds(0);
    // Must precede the render branch, which reads audioOffset() back to find how much of the band
    // is left.
    m_player.setAudioOffset(barOne);

    if (hearOriginal) {
        setState(State::playing);
        m_player.clearGuide();
        // The recording gets the same offset as the band, so both begin at bar 1. A rendered click
        // already begins there and takes offset 0.
        m_player.setClickFile(import.source, barOne);
        m_player.playFromSongStart();
        return;
    }

    // A 200 s mix with bar 1 at 12.5 s leaves 187.5 s. Without a mix the difference can be
    // negative, which clickPreviewParams() raises to 0.
    const lane::Params params = clickPreviewParams(import, song, m_player.fileDuration() - m_player.audioOffset());
    // Set before the task starts, since installRender() accepts a file only while preparing. The
    // player stays paused until then.
    setState(State::preparing);
    std::weak_ptr<ClickPreviewRun*> self = m_self;
    kestrova::detail::startHandedOver(m_pool, [self, generation, params, renderer = m_renderer] {
        std::shared_ptr<const preview::TemporaryRenderFile> render = renderer ? renderer(params) : nullptr;
        postBackTo(self, [generation, render = std::move(render)](ClickPreviewRun& run) mutable { run.installRender(generation, std::move(render)); });
    });
}

void ClickPreviewRun::installRender(std::uint64_t generation, std::shared_ptr<const preview::TemporaryRenderFile> render)
{
    // A stop, or a newer start, while this one rendered: its file is not used (and goes away).
    if (generation != m_generation || m_state != State::preparing) return;
    setState(State::playing);
    m_player.clearGuide();
    if (render) m_player.setClickRender(std::move(render), 0);
    else m_player.setClickFile(std::nullopt, 0);
    m_player.playFromSongStart();
}

void ClickPreviewRun::restartIfActive(const ClickImport& import, const ClickPreviewSong& song, bool hearOriginal)
{
    // Goes straight to start() without a stop, so the timeline is not restored in between.
    if (active()) start(import, song, hearOriginal);
}

void ClickPreviewRun::stop(bool restore)
{
    // Leaves the offset alone when no preview runs, so callers may stop freely.
    if (!active()) return;
    ++m_generation;
    setState(State::stopped);
    m_player.pause();
    // Without a restore the player stays paused with the preview's offset and click voice.
    if (!restore) return;
    m_player.setAudioOffset(m_song.isManual ? m_song.audioStartSec.value_or(0) : 0);
    m_player.restoreTimeline();
}

}  // namespace kestrova::sections
