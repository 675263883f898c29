#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kestrova::preview {

/// Decoded audio held in memory: interleaved 32-bit floats.
struct AudioClip {
    double rate = 0;
    int channels = 0;
    std::vector<float> samples{};

    int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
    double seconds() const { return rate > 0 ? static_cast<double>(frames()) / rate : 0; }
};

/// The three voices of a preview: the stem mix, the click recording and the guide recording.
enum class Voice { mix = 0, click = 1, guide = 2 };

/// Sums the preview's voices into the output, sample by sample, on the output's own pull: every
/// voice is placed at a frame of the mixer's clock (the frames it has handed out), so voices
/// that are told to start together start on the same sample whatever the device's buffering.
/// `render` runs on the audio thread; the scheduling calls run on the player's thread. Both take
/// one short lock; nothing is allocated while rendering.
class PreviewMixer {
public:
    /// The output format: stereo 32-bit float at 44,100 Hz. Mono voices play on both channels.
    static constexpr int channels = 2;
    static constexpr double rate = 44100;

    /// Places `clip` from its frame `fromFrame` on, starting at the mixer's frame `atFrame`; a
    /// voice already placed is replaced. A clip whose rate is not the mixer's is not placed.
    void schedule(Voice voice, std::shared_ptr<const AudioClip> clip, int64_t fromFrame, int64_t atFrame);
    /// Silences every voice.
    void stopAll();
    /// Where a voice is placed: its clip's first frame and the mixer frame it starts on.
    struct Placement {
        bool placed = false;
        int64_t fromFrame = 0;
        int64_t atFrame = 0;
        bool operator==(const Placement&) const = default;
    };
    Placement placement(Voice voice) const;
    /// True while `voice` is placed and has frames left.
    bool isScheduled(Voice voice) const;
    /// The frames handed out so far.
    int64_t clock() const;

    /// Writes `frames` interleaved stereo frames to `out` and advances the clock.
    void render(float* out, int64_t frames);

private:
    struct Slot {
        std::shared_ptr<const AudioClip> clip{};
        int64_t fromFrame = 0;
        int64_t atFrame = 0;
    };
    mutable std::mutex m_lock;
    Slot m_slots[3]{};
    int64_t m_clock = 0;
};

}  // namespace kestrova::preview
