#pragma once

#include "cues/GuideTranscriber.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class Executor;
class UserDefaults;
}  // namespace selvy

/// The cue-detection engine choice and the on-device speech-model transcriber: the holder
/// that loads the model once and shares it, and the status the views show. No speech-model
/// engine can be installed on this platform, so the engine this program ships reports a load
/// failure: the transcriber then answers no words and cue detection falls back to its other
/// means. It never makes up a transcript.
namespace kestrova {

/// The settings key of the engine choice.
inline constexpr std::string_view asrEngineKey = "ks12.asrEngine";
/// The model every transcriber of this program asks for.
inline constexpr std::string_view speechModelName = "small.en";

/// The stored engine choice: "sections", "audio", "apple" (when nothing is stored) or
/// "whisper"; an older "off" reads as "audio"; other text comes back unchanged.
std::string currentGuideEngine(const selvy::UserDefaults& defaults);

/// The state of the speech model, for the views. Lives on the main thread; assigning the
/// state it holds tells nobody.
class GuideASRStatus : public QObject {
    Q_OBJECT
public:
    enum class State { idle, loading, ready, failed };
    Q_ENUM(State)

    explicit GuideASRStatus(QObject* parent = nullptr) : QObject(parent) {}
    State whisper() const { return m_whisper; }
    void setWhisper(State state);

signals:
    void whisperChanged(kestrova::GuideASRStatus::State state);

private:
    State m_whisper = State::idle;
};

/// What a transcription asks of the engine.
struct TranscriptionOptions {
    std::string task = "transcribe";
    std::string language = "en";
    bool detectLanguage = false;
    double temperature = 0;
    double temperatureIncrement = 0.2;
    int temperatureFallbacks = 5;
    int topK = 5;
    bool prefillPrompt = true;
    bool wordTimestamps = true;
    bool suppressBlank = false;
    double windowClipSeconds = 1.0;
    double compressionRatioThreshold = 2.4;
    double logProbThreshold = -1.0;
    double firstTokenLogProbThreshold = -1.5;
    double noSpeechThreshold = 0.6;
    bool chunkByVoiceActivity = true;
    bool verbose = false;
};

/// One word the engine heard.
struct WordTiming {
    std::string word;
    double start = 0;
    double end = 0;
    float probability = 0;
};

/// One segment of an engine result; absent word timings add no words.
struct TranscriptSegment {
    std::optional<std::vector<WordTiming>> words;
};

/// A loaded speech-to-text engine. `transcribe` throws on failure.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    /// The results' segments, in result order.
    virtual std::vector<TranscriptSegment> transcribe(const std::filesystem::path& audio, const TranscriptionOptions& options) = 0;
};

/// A speech model that could not be loaded; the message says why.
class SpeechModelUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Makes and loads the engine for a model name; throws when it cannot.
using SpeechEngineLoader = std::function<std::shared_ptr<SpeechEngine>(const std::string& model)>;

/// The loader this program ships: no on-device engine is installed, so it always throws
/// `SpeechModelUnavailable`.
std::shared_ptr<SpeechEngine> loadInstalledSpeechEngine(const std::string& model);

/// Loads the speech model once and shares it. A request while a load runs waits for that
/// load; a failed load is forgotten, so the next request loads again. Thread-safe; the status
/// callback is called from the requesting thread (the app posts it to the main thread).
class SpeechModelHolder {
public:
    using StatusSink = std::function<void(GuideASRStatus::State)>;
    explicit SpeechModelHolder(SpeechEngineLoader loader = loadInstalledSpeechEngine, StatusSink status = {});

    /// The loaded engine, loading it when needed. Throws the load's error.
    std::shared_ptr<SpeechEngine> pipeline(const std::string& model);

private:
    SpeechEngineLoader m_loader;
    StatusSink m_status;
    std::mutex m_mutex;
    std::shared_ptr<SpeechEngine> m_pipe;
    std::optional<std::shared_future<std::shared_ptr<SpeechEngine>>> m_loading;
};

/// A status sink that hands each state to `status` on the thread it lives on (the main
/// thread), so the holder may report from any thread; nothing is reported once `status` is gone.
SpeechModelHolder::StatusSink statusSinkFor(GuideASRStatus& status);

/// The core's transcriber over the shared speech model. Answers none when the model cannot be
/// loaded, the transcription fails or no word was heard; the cue words are not used.
class ModelGuideTranscriber : public selvy::GuideTranscriber {
public:
    ModelGuideTranscriber(std::string model, SpeechModelHolder& holder) : m_model(std::move(model)), m_holder(holder) {}
    const std::string& model() const { return m_model; }
    std::optional<std::vector<selvy::SpokenToken>> transcribe(const std::filesystem::path& audio,
                                                             const std::vector<std::string>& contextualStrings) override;

private:
    std::string m_model;
    SpeechModelHolder& m_holder;
};

/// The factory the app installs: a transcriber for "small.en" when the stored choice is
/// exactly "whisper", else none (the core's own recognizer is used).
std::unique_ptr<selvy::GuideTranscriber> makeModelTranscriber(const selvy::UserDefaults& defaults, SpeechModelHolder& holder);

/// Starts loading the model in the background; the result and any error are dropped. The task
/// shares the holder, so it may run after its starter has let go of it.
void preloadSpeechModel(std::shared_ptr<SpeechModelHolder> holder, const selvy::Executor& executor);

/// Copies the stretch from `start` to `end` seconds (at least 0.02 s; reading from 0 for a
/// negative start) into a new "slice-<UUID>.wav" in the temporary folder, as 32-bit float.
/// Absent when the file cannot be read or written, a bound is not a finite number, or the
/// stretch does not fit 2^32 frames. The caller owns the file.
std::optional<std::filesystem::path> writeAudioSlice(const std::filesystem::path& source, double start, double end);

}  // namespace kestrova
