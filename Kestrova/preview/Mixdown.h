#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The offline renderers of the previews: the click and guide voices rendered ahead of time into
/// mono buffers and temporary files, and the stems of a song mixed into one stereo file. None of
/// them reports why it failed: a failure is an absent buffer or file, or false. They run on the
/// caller's thread (never the GUI thread) and share nothing but the decoded samples they are given.
namespace kestrova::preview {

/// The rate of every preview buffer, click and guide voice and mix.
inline constexpr int previewRate = 44100;
/// The longest buffer a renderer makes: a 32-bit frame count (about 27 hours).
inline constexpr int64_t maxPreviewFrames = 4294967295;

/// One channel of 32-bit float samples at `previewRate`, silence where nothing was placed.
struct MonoBuffer {
    std::vector<float> samples{};
    int64_t frames() const { return static_cast<int64_t>(samples.size()); }
};

/// Frames of `seconds` at `previewRate` (truncated); absent when the duration is not finite,
/// negative, or longer than `maxPreviewFrames`.
std::optional<int64_t> previewFrames(double seconds);

/// A zeroed buffer of trunc(seconds × 44,100) frames; absent for a duration `previewFrames` refuses.
std::optional<MonoBuffer> silentMonoBuffer(double seconds);

/// A bar of the click lane, in time order: start in seconds, meter, seconds per quarter-note beat.
struct ClickBar {
    double sec = 0;
    int num = 4;
    int den = 4;
    double secPerBeat = 0.5;
    bool operator==(const ClickBar&) const = default;
};

/// Click pads by MIDI note: 36 accent, 37 quarter, 38 eighth, 39 sixteenth.
using PadSamples = std::map<int, std::filesystem::path>;
/// Transposition of each pad in whole semitones (0 when absent).
using PadPitches = std::map<int, int>;

/// A sample file's decoded samples (one channel, `previewRate`), or null when it cannot be decoded.
/// The process-wide decoded-sample cache provides one, so each file is decoded once per process.
using SampleSource = std::function<std::shared_ptr<const std::vector<float>>(const std::filesystem::path&)>;

/// Places the click pads' samples at the notes of each bar (the core's bar pattern, without the
/// `muted` pads, upper-case names), each pad pitched by its transposition and moved early by its
/// onset so its loudest point lands on the beat, into a buffer of `dur` + 0.6 s, clipped to ±1.
/// Notes later than `maxSec` stay silent. Absent for no bars, a duration not above 0 or too long,
/// or when no pad's sample decodes.
std::optional<MonoBuffer> renderPadNotes(const std::vector<ClickBar>& bars, const PadSamples& samples,
                                         const PadPitches& pitches, const std::set<std::string>& muted, double dur,
                                         double maxSec, const SampleSource& source);

/// A recorded sample placed at a time (seconds) of a guide render.
struct ScheduledSample {
    double time = 0;
    std::filesystem::path file{};
    bool operator==(const ScheduledSample&) const = default;
};

/// Adds each scheduled sample unchanged at its time (negative times at frame 0) into a buffer of
/// `duration` + 2 s, clipped to ±1. Absent for an empty schedule or a duration not above 0 or too long.
std::optional<MonoBuffer> renderSampleSchedule(const std::vector<ScheduledSample>& schedule, double duration,
                                               const SampleSource& source);

/// A rendered voice written to the temporary folder as "ks12-<tag>-<UUID>.caf" (mono 32-bit float,
/// 44,100 Hz). The file is removed when the last owner lets go of it, so renders that are replaced
/// or whose player ends leave nothing behind.
class TemporaryRenderFile {
public:
    explicit TemporaryRenderFile(std::filesystem::path path) : m_path(std::move(path)) {}
    ~TemporaryRenderFile();
    TemporaryRenderFile(const TemporaryRenderFile&) = delete;
    TemporaryRenderFile& operator=(const TemporaryRenderFile&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/// Writes the whole buffer to a new temporary file tagged "click" or "guide"; null when it cannot be
/// written (a partly written file is removed at once).
std::shared_ptr<const TemporaryRenderFile> writeTemporaryRender(const MonoBuffer& buffer, std::string_view tag);

/// Writes the whole buffer as a mono 32-bit float WAV file at 44,100 Hz; false when it cannot.
bool writeMonoWav(const MonoBuffer& buffer, const std::filesystem::path& file);

/// Mixes the stems (any rate, any channel count; unreadable or empty ones are left out) into one
/// stereo 44,100 Hz Apple Lossless file in MPEG-4 at `destination`, one second longer than the
/// longest stem. The mix is written under a hidden ".partial-<UUID>.m4a" name beside the
/// destination, checked to decode, and only then moved into place, so an older file there stays
/// when the render fails. True when the destination holds the new mix.
bool renderStemMix(const std::vector<std::filesystem::path>& stems, const std::filesystem::path& destination);

/// A stem a mix leaves out, and why in the user's words.
struct LeftOutStem {
    std::filesystem::path stem{};
    std::string reason{};
    bool operator==(const LeftOutStem&) const = default;
};

/// The stems `renderStemMix` leaves out of a mix of `stems`, in their order, each opened as the
/// render opens it (its header only; nothing is decoded).
std::vector<LeftOutStem> leftOutStems(const std::vector<std::filesystem::path>& stems);

/// True when the file opens as audio, declares frames and decodes its first block: what a mix file
/// must do before a player is given it.
bool decodesAsAudio(const std::filesystem::path& file);

}  // namespace kestrova::preview
