#pragma once

#include "preview/Mixdown.h"
#include "preview/PreviewMixer.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace kestrova::preview {

/// The click and guide recordings a player lays over its stems' mix. Each is decoded (mono, at
/// the mixer's rate) on a worker thread; a newer request for a voice drops the result of an
/// older one, and a rendered voice's temporary file is kept until the voice is replaced or the
/// voices end, when it is removed. Knows nothing of playing: the player asks for the decoded
/// clips and is told when one arrives. Lives on the GUI thread.
class AuxVoices : public QObject {
    Q_OBJECT
public:
    /// `runInBackground` runs a task on a worker thread of the host's (a pool the host joins).
    explicit AuxVoices(std::function<void(std::function<void()>)> runInBackground, QObject* parent = nullptr);
    ~AuxVoices() override;

    /// Replaces the click recording, which plays `offset` seconds further in than the guide (not
    /// finite counts as 0); none silences it.
    void setClick(const std::optional<std::filesystem::path>& file, double offset);
    /// Replaces the guide recording; none silences it.
    void setGuide(const std::optional<std::filesystem::path>& file);
    /// The same with a rendered voice, kept on disk while it is the voice; null silences it.
    void setClick(std::shared_ptr<const TemporaryRenderFile> render, double offset);
    void setGuide(std::shared_ptr<const TemporaryRenderFile> render);

    bool hasClick() const { return m_clips[index(Voice::click)] != nullptr; }
    bool hasGuide() const { return m_clips[index(Voice::guide)] != nullptr; }
    double clickOffset() const { return m_clickOffset; }
    /// The decoded recording of `Voice::click` or `Voice::guide`; null while none is set, while
    /// it decodes, or when it could not be read.
    const std::shared_ptr<const AudioClip>& clip(Voice voice) const { return m_clips[index(voice)]; }

    /// A playback starts now: a recording asked for before it that arrives later joins it.
    void playbackStarted() { ++m_playSerial; }

signals:
    /// A recording was asked for or taken away: `voice` is silent until one arrives.
    void cleared(Voice voice);
    /// The recording of `voice` arrived. `joinsPlayback` when it was asked for before the newest
    /// playback started, which then plays without it.
    void arrived(Voice voice, bool joinsPlayback);

private:
    static std::size_t index(Voice voice) { return static_cast<std::size_t>(voice); }
    void request(Voice voice, const std::optional<std::filesystem::path>& file, std::shared_ptr<const TemporaryRenderFile> render);
    void decoded(Voice voice, uint64_t request, std::shared_ptr<const AudioClip> clip);

    std::function<void(std::function<void()>)> m_runInBackground;
    std::shared_ptr<const AudioClip> m_clips[3];
    std::shared_ptr<const TemporaryRenderFile> m_renders[3];
    double m_clickOffset = 0;
    // Each request for a voice takes a new number; a decode carrying an older one is dropped.
    uint64_t m_request[3]{};
    // Which playback a request came before: one that arrives later joins the playback started
    // after it, in step with the others.
    uint64_t m_playSerial = 0;
    uint64_t m_requestedBeforePlay[3]{};
    // Worker tasks hold this weakly and post their results to the application object; a result
    // arriving after the voices are gone finds it expired and is dropped.
    std::shared_ptr<AuxVoices*> m_self;
};

}  // namespace kestrova::preview
