/*
 * Plays a mixer through a Qt audio sink that pulls its sound. start() wraps the mixer in a
 * MixerDevice and gives it to a new sink, whose reads render a block, show it to the tap if one is
 * set and convert it to the sink's sample format. pause() destroys both objects, so the output
 * counts as running only while a sink exists. A counter raised by starts and stops ties a late
 * failure report to its own sink. A process-wide flag, set by start(), decides whether
 * endProcessAfterSoundOutput() ends the process.
 */
#include "preview/output/SinkOutput.h"

#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KESTROVA_LEAK_CHECK_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define KESTROVA_LEAK_CHECK_AT_EXIT 1
#endif
#endif
#ifdef KESTROVA_LEAK_CHECK_AT_EXIT
#include <sanitizer/lsan_interface.h>
#endif

namespace kestrova::preview {

namespace {

int bytesPerSample(QAudioFormat::SampleFormat format) { return format == QAudioFormat::Int16 ? 2 : 4; }

std::atomic<bool> startedAnOutput{false};

}  // namespace

MixerDevice::MixerDevice(PreviewMixer& mixer, QAudioFormat::SampleFormat format, QObject* parent)
    : QIODevice(parent), m_mixer(mixer), m_format(format == QAudioFormat::Int16 ? QAudioFormat::Int16 : QAudioFormat::Float)
{
}

qint64 MixerDevice::bytesAvailable() const
{
    // An endless source: the sink may always read a full buffer.
    return std::numeric_limits<qint32>::max() + QIODevice::bytesAvailable();
}

// Renders whole frames only. With stereo floats a frame takes 8 bytes, so a request for 1003 bytes
// renders 125 frames, returns 1000 and leaves the last 3 bytes unwritten. Room for less than one
// frame returns 0 before the mixer is touched.
qint64 MixerDevice::readData(char* data, qint64 maxSize)
{
    const qint64 frameBytes = PreviewMixer::channels * bytesPerSample(m_format);
    const qint64 frames = maxSize / frameBytes;
    if (frames <= 0) return 0;
    const auto samples = static_cast<std::size_t>(frames * PreviewMixer::channels);
    if (m_block.size() < samples) m_block.resize(samples);
    // Read before rendering, because the tap is given the frame the block begins on.
    const int64_t first = m_mixer.clock();
    m_mixer.render(m_block.data(), frames);
    if (m_tap) m_tap(first, m_block.data(), frames);
    if (m_format == QAudioFormat::Float) {
        std::memcpy(data, m_block.data(), samples * sizeof(float));
    } else {
        auto* out = reinterpret_cast<int16_t*>(data);
        // Clamping before scaling keeps the result within the 16-bit range: 1.5 becomes 32767
        // instead of overflowing, and -0.5 becomes -16384 after rounding.
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = static_cast<int16_t>(std::lround(std::clamp(m_block[i], -1.0f, 1.0f) * 32767.0f));
    }
    return frames * frameBytes;
}

// The default output is looked up once, here, so later starts keep to that device even if the
// system's default changes.
SinkOutput::SinkOutput(QAudioDevice device)
    : m_device(device.isNull() ? QMediaDevices::defaultAudioOutput() : device), m_reporter(std::make_unique<QObject>())
{
}

// Stops the sink explicitly because m_source is declared after m_sink: member destruction alone
// would free the source while the sink still points to it.
SinkOutput::~SinkOutput() { pause(); }

QAudioFormat SinkOutput::formatFor(const QAudioDevice& device)
{
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(PreviewMixer::rate));
    format.setChannelCount(PreviewMixer::channels);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isNull() && !device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

bool SinkOutput::start(PreviewMixer& mixer)
{
    pause();
    m_problem.clear();
    if (m_device.isNull()) {
        m_problem = "this computer lists no sound output";
        return false;
    }
    // Set before the sink is created, so a device that then refuses to open counts as a start too.
    startedAnOutput.store(true);
    const QAudioFormat format = formatFor(m_device);
    m_source = std::make_unique<MixerDevice>(mixer, format.sampleFormat());
    // The tap is copied, so m_tap remains for the next start, and it is set before the sink can
    // begin reading.
    m_source->setTap(m_tap);
    m_source->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(m_device, format);
    m_sink->start(m_source.get());
    if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        std::string failure = "stopped at once";
        switch (m_sink->error()) {
        case QAudio::NoError: break;
        case QAudio::OpenError: failure = "would not open"; break;
        case QAudio::IOError: failure = "failed to read or write"; break;
        case QAudio::UnderrunError: failure = "ran out of sound to play"; break;
        case QAudio::FatalError: failure = "stopped with a fatal error"; break;
        }
        // Written while the sink's error has already been read and before pause() destroys the
        // sink; pause() leaves m_problem alone, so the caller can read it after the false.
        m_problem = "the sound device \u201C" + m_device.description().toStdString() + "\u201D " + failure;
        pause();
        return false;
    }
    watchForRefusal();
    return true;
}

void SinkOutput::watchForRefusal()
{
    // A sound server may take the stream and refuse it a moment later (none running, the
    // device gone): the sink then stops with an error while the player thinks it plays.
    const uint64_t started = ++m_starts;
    // The captured count identifies this sink. On a new output, start() raises it to 1 through
    // pause() and this method to 2; a later pause() makes it 3, so a report still holding 2 is
    // dropped.
    QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_reporter.get(), [this, started](QAudio::State state) {
        if (state != QAudio::StoppedState || started != m_starts || !m_sink || m_sink->error() == QAudio::NoError) return;
        m_problem = "the sound device \u201C" + m_device.description().toStdString() + "\u201D stopped playing";
        QMetaObject::invokeMethod(
            m_reporter.get(),
            [this, started] {
                // Checked again because a pause or a new start may have run while this call waited
                // in the event loop.
                if (started != m_starts || !m_sink) return;
                // Let go of the dead sink first, so the next start opens the device afresh.
                pause();
                stoppedByItself();
            },
            Qt::QueuedConnection);
    });
}

void SinkOutput::pause()
{
    // Stopping drops what the device still buffers, so a restart never replays old frames. A
    // refusal still on its way from the sink stopped here is not reported.
    ++m_starts;
    // The sink goes before the source, since it holds a plain pointer to it. With no sink this
    // does nothing, so repeated calls are fine.
    if (m_sink) m_sink->stop();
    m_sink.reset();
    m_source.reset();
}

bool SinkOutput::isRunning() const { return m_sink != nullptr; }

double SinkOutput::latency() const
{
    if (!m_sink) return 0;
    const QAudioFormat format = m_sink->format();
    const int frameBytes = format.bytesPerFrame();
    if (frameBytes <= 0 || format.sampleRate() <= 0) return 0;
    // What the device has queued but not yet played.
    const qint64 queued = std::max<qint64>(m_sink->bufferSize() - m_sink->bytesFree(), 0);
    // Bytes to frames to seconds: 35,280 queued bytes of stereo float are 4,410 frames, or 0.1 s
    // at 44,100 Hz.
    return static_cast<double>(queued) / frameBytes / format.sampleRate();
}

}  // namespace kestrova::preview

namespace kestrova::preview {

std::string SinkOutput::describe() const
{
    if (!m_sink) return "stopped";
    std::string text;
    switch (m_sink->state()) {
    case QAudio::ActiveState: text = "active"; break;
    case QAudio::SuspendedState: text = "suspended"; break;
    case QAudio::StoppedState: text = "stopped"; break;
    case QAudio::IdleState: text = "idle"; break;
    }
    switch (m_sink->error()) {
    case QAudio::NoError: break;
    case QAudio::OpenError: text += ": the device would not open"; break;
    case QAudio::IOError: text += ": the device failed to read or write"; break;
    case QAudio::UnderrunError: text += ": underrun"; break;
    case QAudio::FatalError: text += ": fatal error"; break;
    }
    return text + ", " + std::to_string(m_sink->processedUSecs()) + " us processed";
}

}  // namespace kestrova::preview

namespace kestrova::preview {

bool soundOutputWasStarted() { return startedAnOutput.load(); }

void endProcessAfterSoundOutput(int code)
{
    if (!soundOutputWasStarted()) return;
    std::cout.flush();
    std::cerr.flush();
    // _exit() skips stdio's own flushing as well as destructors, so buffered C output has to be
    // written here; a file stream the program still holds open is not flushed by this.
    std::fflush(nullptr);
#ifdef KESTROVA_LEAK_CHECK_AT_EXIT
    // The sanitizer's own check runs from the exit handlers this skips.
    __lsan_do_leak_check();
#endif
    ::_exit(code);
}

}  // namespace kestrova::preview
