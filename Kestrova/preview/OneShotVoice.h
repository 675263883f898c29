#pragma once

#include "preview/PreviewMixer.h"
#include "preview/StemMixPlayer.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrova::preview {

/// One clip at a time on a sound output of its own: the clip is made on a worker thread, and a
/// newer play (or a stop) takes over from one still being made, which is then dropped unheard.
/// The auditions of the previews (a click's two bars, a stretch of a recording) share it.
/// Main thread only.
class OneShotVoice {
public:
    /// `runInBackground` makes the clips on a worker of the host's (a pool the host joins before
    /// its caches go); it must be given.
    OneShotVoice(std::unique_ptr<AudioOutput> output, std::function<void(std::function<void()>)> runInBackground);
    ~OneShotVoice();
    OneShotVoice(const OneShotVoice&) = delete;
    OneShotVoice& operator=(const OneShotVoice&) = delete;

    /// Silences what sounds and drops a clip still being made; with `pauseOutput` the output
    /// pauses too.
    void stop(bool pauseOutput);
    /// Makes a clip with `make` on a worker and, unless a later play or a stop took over or
    /// `make` gave none, plays it on `voice` from now and calls `started` on the main thread.
    void play(Voice voice, std::function<std::shared_ptr<const AudioClip>()> make, std::function<void()> started);

    /// The clip now sounding (null when silent).
    std::shared_ptr<const AudioClip> playing() const { return m_playing; }
    PreviewMixer& mixer() { return m_mixer; }

private:
    PreviewMixer m_mixer;
    std::unique_ptr<AudioOutput> m_output;
    std::function<void(std::function<void()>)> m_runInBackground;
    std::shared_ptr<const AudioClip> m_playing;
    uint64_t m_request = 0;
    std::shared_ptr<OneShotVoice*> m_self;
};

}  // namespace kestrova::preview
