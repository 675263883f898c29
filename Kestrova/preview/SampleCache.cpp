/*
 * Decodes audio files to mono samples and keeps them in a locked map for the process. A request
 * looks in the map first, decodes outside the lock on a miss, stores the result and reads it back
 * from the map. Callers get shared pointers to constant samples, so a vector in use outlives being
 * replaced or forgotten.
 */
#include "preview/SampleCache.h"

#include "audio/AudioFile.h"
#include "cues/detail/AudioInput.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrova::preview {

std::optional<std::vector<float>> decodeMonoSamples(const std::filesystem::path& file, double rate)
{
    if (!std::isfinite(rate) || rate <= 0) return std::nullopt;
    // The declared length is checked before anything is decoded, so a huge file is refused
    // without reading it.
    const std::optional<selvy::AudioFile::Declared> declared = selvy::AudioFile::declared(file);
    if (!declared) return std::nullopt;
    constexpr double maxFrames = static_cast<double>(std::numeric_limits<uint32_t>::max());
    // The higher of the two rates counts, so both the source and the resampled frames must fit:
    // 50,000 seconds at 96,000 Hz make 4.8 billion frames and are refused, though 44,100 Hz would
    // need only 2.2 billion.
    if (std::isfinite(declared->seconds) && declared->seconds * std::max(declared->sampleRate, rate) > maxFrames)
        return std::nullopt;
    std::optional<std::vector<float>> samples = selvy::cues::detail::readFirstChannelAt(file, rate);
    if (!samples || samples->empty()) return std::nullopt;
    return samples;
}

void SampleCache::forget(const std::filesystem::path& file)
{
    const std::lock_guard lock(m_lock);
    m_samples.erase(file);
}

SampleCache::Samples SampleCache::lookup(const std::filesystem::path& file) const
{
    const std::lock_guard lock(m_lock);
    const auto found = m_samples.find(file);
    return found == m_samples.end() ? nullptr : found->second;
}

void SampleCache::store(const std::filesystem::path& file, std::vector<float> samples)
{
    // Built before the lock is taken, so allocating does not keep other callers waiting.
    auto shared = std::make_shared<const std::vector<float>>(std::move(samples));
    const std::lock_guard lock(m_lock);
    m_samples[file] = std::move(shared);
}

SampleCache::Samples SampleCache::samples(const std::filesystem::path& file, double rate)
{
    if (Samples cached = lookup(file)) return cached;
    std::optional<std::vector<float>> decoded = decodeMonoSamples(file, rate);
    if (!decoded) return nullptr;
    store(file, std::move(*decoded));
    // Reading the map again lets callers that decoded the same file at once share the vector
    // stored last.
    return lookup(file);
}

void SampleCache::preload(const std::vector<std::filesystem::path>& files, double rate)
{
    for (const std::filesystem::path& file : files) samples(file, rate);
}

std::size_t SampleCache::size() const
{
    const std::lock_guard lock(m_lock);
    return m_samples.size();
}

}  // namespace kestrova::preview
