#pragma once

#include "preview/OneShotVoice.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace kestrova::preview {

/// Auditions recordings: plays one stretch of one audio file at a time on a sound output of its
/// own and stops on demand. Only the asked stretch is kept and resampled, on a worker thread; a
/// newer play (or a stop) replaces one still decoding. Failures are silent. Main thread only.
class AudioPreviewer : public QObject {
    Q_OBJECT
public:
    /// The shortest stretch a play sounds, in seconds.
    static constexpr double minimumSeconds = 0.02;

    /// The frames of a file a play sounds.
    struct Stretch {
        int64_t startFrame = 0;
        int64_t frameCount = 0;
        bool operator==(const Stretch&) const = default;
    };
    /// The stretch from `start` seconds for `duration` seconds of a file of `fileFrames` frames
    /// at `rate`: a negative or not-a-number start is 0, a duration below 0.02 s or not a
    /// number is 0.02 s, the count stops at the end of the file (at 2^32 − 1 frames at most)
    /// and a file of unknown length (0 frames) plays what is asked. None when nothing is left
    /// to play or the rate is not above 0.
    static std::optional<Stretch> stretch(double start, double duration, double rate, int64_t fileFrames);

    /// `runInBackground` runs the decoding on a worker of the host's; it must be given.
    AudioPreviewer(std::unique_ptr<AudioOutput> output, std::function<void(std::function<void()>)> runInBackground,
                   QObject* parent = nullptr);
    ~AudioPreviewer() override;

    /// Stops what plays, then plays `duration` seconds of `file` from `start` seconds.
    void play(const std::filesystem::path& file, double start, double duration);
    /// Stops what plays; nothing when nothing does.
    void stop();

    /// The stretch now sounding, decoded (null when silent); for tests.
    std::shared_ptr<const AudioClip> playing() const { return m_voice.playing(); }
    PreviewMixer& mixer() { return m_voice.mixer(); }

    /// The stretch of the file as the mixer plays it (its rate, at most two channels); none when
    /// the file cannot be read or nothing is left to play. Any thread.
    static std::shared_ptr<const AudioClip> decodeStretch(const std::filesystem::path& file, double start, double duration);

signals:
    /// A stretch started to sound.
    void started();

private:
    OneShotVoice m_voice;
};

}  // namespace kestrova::preview
