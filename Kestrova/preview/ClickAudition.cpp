/*
 * Renders two bars of click and plays them once through a one-shot voice. playBars stops the old
 * audition, checks its input, works out bars, pads and length, and hands the voice a job that
 * renders them. A render that fails yields a null clip.
 */
#include "preview/ClickAudition.h"

#include "liveset/MidiClipContent.h"
#include "music/SteadyTempo.h"

#include <cmath>
#include <limits>

namespace kestrova::preview {

ClickAudition::ClickAudition(std::unique_ptr<AudioOutput> output, SampleSource samples,
                             std::function<void(std::function<void()>)> runInBackground, QObject* parent)
    : QObject(parent), m_voice(std::move(output), std::move(runInBackground)), m_samples(std::move(samples))
{
}

ClickAudition::~ClickAudition() = default;

// `den` must not be 0; playBars checks that first. In 6/8 a bar is 6 * 4 / 8 = 3 quarter-note
// beats, so at 0.5 s per beat the second bar starts at 1.5 s.
std::vector<ClickBar> ClickAudition::twoBars(double bpm, int num, int den)
{
    const double secondsPerBeat = selvy::music::secondsAtTempo(1, bpm);
    const double barBeats = num * 4.0 / den;
    return {{0, num, den, secondsPerBeat}, {barBeats * secondsPerBeat, num, den, secondsPerBeat}};
}

PadSamples ClickAudition::padsPlayed(int num, int den, const PadSamples& samples, const std::set<std::string>& muted)
{
    std::set<int64_t> notes;
    for (const selvy::liveset::ClipNote& note : selvy::liveset::clickNotesForBar(num, den, muted)) notes.insert(note.note);
    PadSamples played;
    for (const auto& [note, file] : samples)
        if (notes.contains(note)) played.emplace(note, file);
    return played;
}

void ClickAudition::stop() { m_voice.stop(true); }

void ClickAudition::playBars(double bpm, int num, int den, const PadSamples& samples, const PadPitches& pitches,
                             const std::set<std::string>& muted)
{
    stop();
    if (!(bpm > 0) || !std::isfinite(bpm) || num <= 0 || den <= 0) return;
    // With no note left to play, for instance when mutes remove them, nothing is rendered.
    if (selvy::liveset::clickNotesForBar(num, den, muted).empty()) return;
    const std::vector<ClickBar> bars = twoBars(bpm, num, den);
    const double duration = 2 * (num * 4.0 / den) * selvy::music::secondsAtTempo(1, bpm);
    // The job may run after this call has returned, so it captures copies, not the reference
    // parameters.
    m_voice.play(
        Voice::click,
        [bars, played = padsPlayed(num, den, samples, muted), pitches, muted, duration, source = m_samples]()
            -> std::shared_ptr<const AudioClip> {
            // The largest double as maximum leaves `duration` to set the length.
            std::optional<MonoBuffer> buffer =
                renderPadNotes(bars, played, pitches, muted, duration, std::numeric_limits<double>::max(), source);
            if (!buffer) return nullptr;
            return std::make_shared<const AudioClip>(AudioClip{PreviewMixer::rate, 1, std::move(buffer->samples)});
        },
        [this] { emit started(); });
}

}  // namespace kestrova::preview
