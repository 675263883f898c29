#pragma once

#include "preview/Mixdown.h"
#include "preview/OneShotVoice.h"

#include <QObject>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace kestrova::preview {

/// Plays two bars of a song's click at its tempo and meter with its pads, transpositions and
/// mutes, on a sound output of its own, so the Song Editor can audition a click choice. The
/// render runs on a worker thread; a newer audition replaces one still rendering.
class ClickAudition : public QObject {
    Q_OBJECT
public:
    ClickAudition(std::unique_ptr<AudioOutput> output, SampleSource samples,
                  std::function<void(std::function<void()>)> runInBackground, QObject* parent = nullptr);
    ~ClickAudition() override;

    /// Stops what is sounding, then renders and plays two bars. A tempo, numerator or
    /// denominator that is not above 0 (or not finite) only stops. Only the pads the bar plays
    /// are decoded.
    void playBars(double bpm, int num, int den, const PadSamples& samples, const PadPitches& pitches,
                  const std::set<std::string>& muted);
    /// Silences the audition.
    void stop();

    /// The two bars of an audition, and the pads among `samples` that they play.
    static std::vector<ClickBar> twoBars(double bpm, int num, int den);
    static PadSamples padsPlayed(int num, int den, const PadSamples& samples, const std::set<std::string>& muted);

    /// The buffer now playing (null when silent); for tests.
    std::shared_ptr<const AudioClip> playing() const { return m_voice.playing(); }
    PreviewMixer& mixer() { return m_voice.mixer(); }

signals:
    /// A rendered audition started to sound.
    void started();

private:
    OneShotVoice m_voice;
    SampleSource m_samples;
};

}  // namespace kestrova::preview
