#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kestrova::preview {

/// The samples of an audio file as one channel of 32-bit floats at `rate` (the first channel,
/// resampled, the resampler's tail included). None when the file cannot be read, holds no
/// frames, is longer than a 32-bit frame count, or the rate is not a finite number above 0.
std::optional<std::vector<float>> decodeMonoSamples(const std::filesystem::path& file, double rate);

/// Decoded click and cue samples shared by every render of the process, keyed by file: each
/// file is decoded once, renders only copy. One lock guards the map and is never held while
/// decoding, so two callers may decode the same file at once (the last store wins; both
/// results are equal). A file that fails to decode is not remembered and is tried again.
/// Every user decodes at the same rate (44,100 Hz), so the rate is not part of the key.
class SampleCache {
public:
    using Samples = std::shared_ptr<const std::vector<float>>;

    /// The cached samples of `file`, or none.
    Samples lookup(const std::filesystem::path& file) const;
    /// Stores `samples` under `file`, replacing what was there.
    void store(const std::filesystem::path& file, std::vector<float> samples);
    /// Forgets `file` (a new recording was written over it): the next use decodes it again.
    void forget(const std::filesystem::path& file);
    /// The cached samples, decoding and storing them on a miss; none when decoding fails.
    Samples samples(const std::filesystem::path& file, double rate);
    /// Decodes every file not yet cached, in list order (a file named twice is decoded once).
    /// Runs on the caller's thread: callers start it off the GUI thread.
    void preload(const std::vector<std::filesystem::path>& files, double rate);
    /// How many files are cached.
    std::size_t size() const;

private:
    mutable std::mutex m_lock;
    std::map<std::filesystem::path, Samples> m_samples;
};

}  // namespace kestrova::preview
