/*
 * Turns a recording into timed words with an on-device speech model, and cuts stretches of audio
 * into files of their own. A stored setting decides whether the model-backed transcriber is made.
 * That transcriber and the background preload ask a holder for the engine, so on a shared holder
 * the first to come starts the load and the other waits for it or reuses its engine. The holder
 * reports its progress through a sink that passes each state to the status object's thread.
 */
#include "cuelibrary/SpeechModel.h"

#include "audio/AudioFile.h"
#include "foundation/Executor.h"
#include "foundation/HandedOver.h"
#include "foundation/UserDefaults.h"
#include "foundation/Uuid.h"

#include <QMetaObject>
#include <QPointer>

#include <sndfile.h>

#include <cmath>
#include <limits>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

std::string currentGuideEngine(const selvy::UserDefaults& defaults)
{
    const auto stored = defaults.string(asrEngineKey);
    if (!stored) return "apple";
    if (*stored == "off") return "audio";
    return *stored;
}

void GuideASRStatus::setWhisper(State state)
{
    if (state == m_whisper) return;
    m_whisper = state;
    emit whisperChanged(state);
}

std::shared_ptr<SpeechEngine> loadInstalledSpeechEngine(const std::string& model)
{
    throw SpeechModelUnavailable("The speech model \"" + model +
                                 "\" cannot be loaded: no on-device speech engine is installed. "
                                 "Choose another cue detection in Settings.");
}

SpeechModelHolder::SpeechModelHolder(SpeechEngineLoader loader, StatusSink status)
    : m_loader(std::move(loader)), m_status(std::move(status))
{
}

// The model name matters only to the call that starts a load; with an engine kept or a load
// running it is not looked at. The loader must not ask this holder for the engine, as it would
// wait for itself.
std::shared_ptr<SpeechEngine> SpeechModelHolder::pipeline(const std::string& model)
{
    std::promise<std::shared_ptr<SpeechEngine>> promise;
    {
        std::unique_lock lock(m_mutex);
        if (m_pipe) return m_pipe;
        if (m_loading) {
            // The future is copied under the lock because the loading thread clears the member
            // when it ends. The wait is unlocked, as that thread needs the mutex to finish; get
            // then returns its engine or throws its error.
            const auto running = *m_loading;
            lock.unlock();
            return running.get();
        }
        m_loading = promise.get_future().share();
    }
    if (m_status) m_status(GuideASRStatus::State::loading);
    try {
        std::shared_ptr<SpeechEngine> engine = m_loader(model);
        // A null engine counts as a failure, because a null m_pipe means that nothing is loaded.
        if (!engine) throw SpeechModelUnavailable("The speech engine gave no model.");
        {
            std::lock_guard lock(m_mutex);
            // Both members change under one lock, so no request can find neither an engine nor a
            // running load and start a second one.
            m_pipe = engine;
            m_loading.reset();
        }
        if (m_status) m_status(GuideASRStatus::State::ready);
        promise.set_value(engine);
        return engine;
    } catch (...) {
        {
            std::lock_guard lock(m_mutex);
            m_loading.reset();
        }
        if (m_status) m_status(GuideASRStatus::State::failed);
        // Requests waiting on the shared future fail with this same error instead of a broken
        // promise.
        promise.set_exception(std::current_exception());
        throw;
    }
}

SpeechModelHolder::StatusSink statusSinkFor(GuideASRStatus& status)
{
    QPointer<GuideASRStatus> target(&status);
    return [target](GuideASRStatus::State state) {
        if (!target) return;
        // On the status object's own thread the call runs at once; from any other thread it is
        // queued for the object's event loop.
        QMetaObject::invokeMethod(
            target.data(), selvy::HandedOver([target, state] {
                if (target) target->setWhisper(state);
            }),
            Qt::AutoConnection);
    };
}

std::optional<std::vector<selvy::SpokenToken>> ModelGuideTranscriber::transcribe(const fs::path& audio,
                                                                                const std::vector<std::string>&)
{
    std::vector<TranscriptSegment> segments;
    try {
        const std::shared_ptr<SpeechEngine> engine = m_holder.pipeline(m_model);
        segments = engine->transcribe(audio, TranscriptionOptions{});
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<selvy::SpokenToken> tokens;
    for (const TranscriptSegment& segment : segments) {
        if (!segment.words) continue;
        for (const WordTiming& word : *segment.words) tokens.push_back(selvy::SpokenToken{word.word, word.start});
    }
    if (tokens.empty()) return std::nullopt;
    return tokens;
}

std::unique_ptr<selvy::GuideTranscriber> makeModelTranscriber(const selvy::UserDefaults& defaults, SpeechModelHolder& holder)
{
    // An unset choice is an empty optional and so differs from the text; it gives none, as "apple"
    // does. The transcriber made below keeps a reference to the holder, which must outlive it.
    if (defaults.string(asrEngineKey) != std::optional<std::string>("whisper")) return nullptr;
    return std::make_unique<ModelGuideTranscriber>(std::string(speechModelName), holder);
}

void preloadSpeechModel(std::shared_ptr<SpeechModelHolder> holder, const selvy::Executor& executor)
{
    executor.post([holder = std::move(holder)] {
        try {
            holder->pipeline(std::string(speechModelName));
        } catch (...) {
            // A failed preload shows only in the model's status.
        }
    });
}

std::optional<fs::path> writeAudioSlice(const fs::path& source, double start, double end)
{
    if (!std::isfinite(start) || !std::isfinite(end)) return std::nullopt;
    try {
        selvy::AudioFile file = selvy::AudioFile::open(source);
        const double rate = file.sampleRate();
        if (!(rate > 0)) return std::nullopt;
        // An end at or before the start still gives 0.02 s: from 3 to 1 at 44100 Hz makes 882
        // frames.
        const double wanted = std::max(end - start, 0.02) * rate;
        // Two finite bounds can still lie further apart than a double can hold; the infinite count
        // is turned away here, before the cast to an integer.
        if (!(wanted < static_cast<double>(std::numeric_limits<uint32_t>::max()))) return std::nullopt;
        const auto frameCount = static_cast<int64_t>(wanted);
        if (frameCount <= 0) return std::nullopt;
        const int channels = file.channels();

        // Skip to the start, then read the stretch.
        auto skip = static_cast<int64_t>(std::max(start, 0.0) * rate);
        std::vector<float> scratch(static_cast<size_t>(4096) * static_cast<size_t>(channels));
        while (skip > 0) {
            const int64_t got = file.read(scratch.data(), std::min<int64_t>(skip, 4096));
            if (got <= 0) break;
            skip -= got;
        }
        std::vector<float> samples(static_cast<size_t>(frameCount) * static_cast<size_t>(channels));
        int64_t filled = 0;
        while (filled < frameCount) {
            // Counts are in frames while the buffer holds one float per channel: after 1000 stereo
            // frames, reading goes on at float 2000.
            const int64_t got = file.read(samples.data() + filled * channels, frameCount - filled);
            if (got <= 0) break;
            filled += got;
        }

        if (filled == 0) return std::nullopt;
        std::error_code error;
        const fs::path output = fs::temp_directory_path(error) / ("slice-" + selvy::Uuid::random().text() + ".wav");
        if (error) return std::nullopt;
        SF_INFO info{};
        info.samplerate = static_cast<int>(std::lround(rate));
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* sink = sf_open(output.c_str(), SFM_WRITE, &info);
        const sf_count_t written = sink ? sf_writef_float(sink, samples.data(), filled) : 0;
        // Closing writes the header's sizes: a close that fails leaves a file no reader trusts.
        const bool closed = sink && sf_close(sink) == 0;
        if (written != filled || !closed) {
            // A slice cut short (a full disk, a size limit) is no slice: nothing is left behind.
            fs::remove(output, error);
            return std::nullopt;
        }
        return output;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace kestrova
