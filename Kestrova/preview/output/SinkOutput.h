#pragma once

#include "preview/StemMixPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QIODevice>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAudioSink;

namespace kestrova::preview {

/// The mixer as a pull-mode source: each read renders as many frames as fit in the buffer, in
/// the sink's sample format (32-bit float, or 16-bit integer where the device wants it). Never
/// runs dry, so the sink never goes idle while a preview is open.
class MixerDevice : public QIODevice {
    Q_OBJECT
public:
    /// Sees each rendered block as interleaved stereo floats before conversion, with the mixer
    /// frame it begins on.
    using Tap = std::function<void(int64_t firstFrame, const float* interleaved, int64_t frames)>;

    MixerDevice(PreviewMixer& mixer, QAudioFormat::SampleFormat format, QObject* parent = nullptr);
    void setTap(Tap tap) { m_tap = std::move(tap); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    PreviewMixer& m_mixer;
    QAudioFormat::SampleFormat m_format;
    std::vector<float> m_block;
    Tap m_tap;
};

/// The player's sound output: a Qt Multimedia sink in pull mode over the mixer, stereo at
/// 44,100 Hz. Lives on the GUI thread with its player.
class SinkOutput : public AudioOutput {
public:
    /// Plays on `device`; a null device means the system's default output.
    explicit SinkOutput(QAudioDevice device = {});
    ~SinkOutput() override;

    bool start(PreviewMixer& mixer) override;
    void pause() override;
    bool isRunning() const override;
    double latency() const override;
    std::string problem() const override { return m_problem; }

    /// The sink's state and error in words ("active", "idle: underrun", ...), for messages.
    std::string describe() const;
    /// See `MixerDevice::Tap`; applies from the next start.
    void setTap(MixerDevice::Tap tap) { m_tap = std::move(tap); }
    /// The format the sink is asked for on `device`: float when the device takes it.
    static QAudioFormat formatFor(const QAudioDevice& device);

private:
    /// Tells the player, from the event loop, that the sink stopped by itself.
    void watchForRefusal();

    QAudioDevice m_device;
    std::unique_ptr<QAudioSink> m_sink;
    /// The context of the deferred call that reports a refusal: it outlives each sink, so the
    /// report never runs inside the sink's own signal and never after the output is gone.
    std::unique_ptr<QObject> m_reporter;
    /// Counts starts and stops, so a report knows whether its sink is still the one playing.
    uint64_t m_starts = 0;
    std::unique_ptr<MixerDevice> m_source;
    MixerDevice::Tap m_tap;
    std::string m_problem;
};

/// Whether this process has started a sound output (a `SinkOutput`) since it began.
bool soundOutputWasStarted();

/// Ends the process with `code` at once when it has started a sound output, and returns
/// otherwise. Qt Multimedia keeps a PulseAudio context with its own thread for the devices and
/// another for the sinks; static destructors end them after `main`, and disconnect each context
/// without taking its main loop's lock while that thread may still be answering the server's
/// last events (a stream's end changes the sink's state, and the threads ask the server about
/// it). On a busy machine the answer comes late and the exit crashes. A program calls this once
/// everything of its own is gone (its application object included) and its output is written;
/// a leak check asked for at the exit still runs.
void endProcessAfterSoundOutput(int code);

}  // namespace kestrova::preview
