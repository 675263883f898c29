#include "preview/ClickAudition.h"

#include "liveset/MidiClipContent.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <cmath>
#include <limits>

namespace kestrova::preview {

ClickAudition::ClickAudition(std::unique_ptr<AudioOutput> output, SampleSource samples,
                             std::function<void(std::function<void()>)> runInBackground, QObject* parent)
    : QObject(parent),
      m_output(std::move(output)),
      m_samples(std::move(samples)),
      m_runInBackground(std::move(runInBackground)),
      m_self(std::make_shared<ClickAudition*>(this))
{
}

ClickAudition::~ClickAudition()
{
    m_self.reset();
    if (m_output && m_output->isRunning()) m_output->pause();
}

std::vector<ClickBar> ClickAudition::twoBars(double bpm, int num, int den)
{
    const double secondsPerBeat = 60.0 / bpm;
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

void ClickAudition::stop()
{
    ++m_request;
    m_mixer.stopAll();
    if (m_output->isRunning()) m_output->pause();
    m_playing = nullptr;
}

void ClickAudition::playBars(double bpm, int num, int den, const PadSamples& samples, const PadPitches& pitches,
                             const std::set<std::string>& muted)
{
    stop();
    if (!(bpm > 0) || !std::isfinite(bpm) || num <= 0 || den <= 0) return;
    if (selvy::liveset::clickNotesForBar(num, den, muted).empty()) return;
    const std::vector<ClickBar> bars = twoBars(bpm, num, den);
    const double duration = 2 * (num * 4.0 / den) * (60.0 / bpm);
    const uint64_t request = m_request;
    auto work = [bars, played = padsPlayed(num, den, samples, muted), pitches, muted, duration, source = m_samples, request,
                 self = std::weak_ptr(m_self)] {
        std::optional<MonoBuffer> buffer =
            renderPadNotes(bars, played, pitches, muted, duration, std::numeric_limits<double>::max(), source);
        std::shared_ptr<const AudioClip> clip =
            buffer ? std::make_shared<const AudioClip>(AudioClip{PreviewMixer::rate, 1, std::move(buffer->samples)}) : nullptr;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, clip = std::move(clip)] {
                const auto owner = self.lock();
                if (!owner || !clip) return;
                ClickAudition& audition = **owner;
                // A later audition (or a stop) has taken over.
                if (request != audition.m_request) return;
                if (!audition.m_output->isRunning() && !audition.m_output->start(audition.m_mixer)) return;
                audition.m_playing = clip;
                audition.m_mixer.schedule(Voice::click, clip, 0, audition.m_mixer.clock());
                emit audition.started();
            },
            Qt::QueuedConnection);
    };
    if (m_runInBackground)
        m_runInBackground(std::move(work));
    else
        QThreadPool::globalInstance()->start(std::move(work));
}

}  // namespace kestrova::preview
