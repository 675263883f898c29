/*
 * Lays up to three clips over a silent output block and keeps the frame clock their placements are
 * measured against. The scheduling calls only exchange slots under the lock; each render works out
 * from the clock which part of a clip falls inside its block, then moves the clock on. A clip that
 * has run out stays in its slot, silent, until it is replaced or stopped.
 */
#include "preview/PreviewMixer.h"

#include <algorithm>

namespace kestrova::preview {

void PreviewMixer::schedule(Voice voice, std::shared_ptr<const AudioClip> clip, int64_t fromFrame, int64_t atFrame)
{
    // A missing or unsuitable clip still goes through the swap below, so the call empties the
    // voice instead of leaving the earlier clip sounding.
    if (clip && (clip->rate != rate || clip->channels < 1)) clip = nullptr;
    Slot slot{std::move(clip), std::max<int64_t>(fromFrame, 0), atFrame};
    {
        const std::lock_guard lock(m_lock);
        std::swap(m_slots[static_cast<int>(voice)], slot);
    }
    // `slot` now holds the replaced clip, released here outside the lock.
}

void PreviewMixer::stopAll()
{
    // The clips are released outside the lock, away from the audio thread's path.
    Slot released[3];
    {
        const std::lock_guard lock(m_lock);
        for (int i = 0; i < 3; ++i) released[i] = std::exchange(m_slots[i], Slot{});
    }
}

PreviewMixer::Placement PreviewMixer::placement(Voice voice) const
{
    const std::lock_guard lock(m_lock);
    const Slot& slot = m_slots[static_cast<int>(voice)];
    return slot.clip ? Placement{true, slot.fromFrame, slot.atFrame} : Placement{};
}

bool PreviewMixer::isScheduled(Voice voice) const
{
    const std::lock_guard lock(m_lock);
    const Slot& slot = m_slots[static_cast<int>(voice)];
    if (!slot.clip) return false;
    // Before the start frame this is 0, so a voice that is still waiting counts as scheduled.
    const int64_t played = std::max<int64_t>(m_clock - slot.atFrame, 0);
    return slot.fromFrame + played < slot.clip->frames();
}

int64_t PreviewMixer::clock() const
{
    const std::lock_guard lock(m_lock);
    return m_clock;
}

void PreviewMixer::render(float* out, int64_t frames)
{
    if (frames <= 0) return;
    std::fill(out, out + frames * channels, 0.0f);
    const std::lock_guard lock(m_lock);
    const int64_t blockStart = m_clock;
    for (const Slot& slot : m_slots) {
        if (!slot.clip) continue;
        const AudioClip& clip = *slot.clip;
        const int64_t clipFrames = clip.frames();
        // The first output frame of this block the voice sounds on, and the clip frame there.
        const int64_t firstOut = std::max<int64_t>(slot.atFrame - blockStart, 0);
        if (firstOut >= frames) continue;
        // With a block of 512 frames at clock 1000 and a clip placed from its frame 500 at frame
        // 1200, `firstOut` is 200, `firstClip` 500 and up to 312 frames sound; the next block, at
        // 1512, goes on at clip frame 812.
        const int64_t firstClip = slot.fromFrame + (blockStart + firstOut - slot.atFrame);
        const int64_t count = std::min(frames - firstOut, clipFrames - firstClip);
        if (count <= 0) continue;
        const float* source = clip.samples.data() + firstClip * clip.channels;
        float* target = out + firstOut * channels;
        if (clip.channels == 1) {
            for (int64_t i = 0; i < count; ++i) {
                target[2 * i] += source[i];
                target[2 * i + 1] += source[i];
            }
        } else {
            const int step = clip.channels;
            for (int64_t i = 0; i < count; ++i) {
                target[2 * i] += source[i * step];
                target[2 * i + 1] += source[i * step + 1];
            }
        }
    }
    // The clock also advances through silence, so a placement ahead of it is reached even when
    // nothing else plays.
    m_clock += frames;
}

}  // namespace kestrova::preview
