// The log-mel front end of the cue matcher: loading, trimming, frames and fingerprints.
#include "cues/GuideCueMatcher.h"

#include "cues/detail/AudioInput.h"
#include "cues/detail/VectorMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <kiss_fftr.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>

namespace selvy {

namespace {

constexpr float logFloor = 0.000001f;

// The background of a band: this share of its frames lie at or below it. A band whose
// background is this many times that of the bands around it holds a steady tone.
constexpr double backgroundShare = 0.1;
constexpr float toneRatio = 3.0f;

// The nonzero stretch of one band's triangle, so the band sum skips the zero weights.
struct BandSpan {
    int first = 0;
    int end = 0;
};

struct MelTables {
    std::vector<float> filterBank;
    std::vector<BandSpan> spans;
};

const MelTables& melTables()
{
    static const MelTables tables = [] {
        MelTables made;
        made.filterBank.assign(static_cast<size_t>(GuideCueMatcher::bands * GuideCueMatcher::bins), 0.0f);
        constexpr double melLow = 77.75456466446511;     // mel(50 Hz)
        constexpr double melSpan = 2762.2684820438535;   // mel(8000 Hz) - mel(50 Hz)
        std::vector<int> edge(GuideCueMatcher::bands + 2);
        for (int j = 0; j < GuideCueMatcher::bands + 2; ++j) {
            const double mel = melLow + j * melSpan / 41.0;
            const double hz = 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
            edge[static_cast<size_t>(j)] = static_cast<int>(std::floor(hz * 513.0 / 16000.0));
        }
        for (int m = 0; m < GuideCueMatcher::bands; ++m) {
            const int left = edge[static_cast<size_t>(m)];
            const int centre = edge[static_cast<size_t>(m + 1)];
            const int right = edge[static_cast<size_t>(m + 2)];
            float* row = made.filterBank.data() + static_cast<size_t>(m * GuideCueMatcher::bins);
            BandSpan span{GuideCueMatcher::bins, 0};
            for (int k = 0; k < GuideCueMatcher::bins; ++k) {
                float weight = 0;
                if (k >= left && k < centre)
                    weight = static_cast<float>(k - left) / static_cast<float>(std::max(centre - left, 1));
                else if (k >= centre && k < right)
                    weight = static_cast<float>(right - k) / static_cast<float>(std::max(right - centre, 1));
                row[k] = weight;
                if (weight != 0) {
                    span.first = std::min(span.first, k);
                    span.end = k + 1;
                }
            }
            if (span.end == 0) span.first = 0;
            made.spans.push_back(span);
        }
        return made;
    }();
    return tables;
}

// KissFFT keeps its working buffer inside the set-up, so a set-up serves one thread at a
// time: each log-mel call makes its own (a 512-point set-up is a few kilobytes).
struct FftSetup {
    struct Free {
        void operator()(kiss_fftr_state* state) const { kiss_fftr_free(state); }
    };
    std::unique_ptr<kiss_fftr_state, Free> setup;

    FftSetup() : setup(kiss_fftr_alloc(GuideCueMatcher::frameLength, 0, nullptr, nullptr))
    {
        if (!setup) {
            std::cerr << "The cue matcher could not set up its FFT." << std::endl;
            std::abort();
        }
    }
};

}  // namespace

const std::vector<float>& GuideCueMatcher::melFilterBank() { return melTables().filterBank; }

const std::vector<float>& GuideCueMatcher::hannWindow()
{
    static const std::vector<float> window = [] {
        std::vector<float> made(frameLength);
        for (int n = 0; n < frameLength; ++n)
            made[static_cast<size_t>(n)] =
                static_cast<float>(0.8165 * (1.0 - std::cos(2.0 * std::numbers::pi * n / frameLength)));
        return made;
    }();
    return window;
}

std::optional<std::vector<float>> GuideCueMatcher::loadMono16k(const std::filesystem::path& file, const CancelToken& cancel)
{
    return cues::detail::readFirstChannelAt(file, sampleRate, cancel);
}

std::vector<float> GuideCueMatcher::trimSilence(std::span<const float> samples)
{
    float peak = 0;
    for (const float sample : samples) peak = std::max(peak, std::fabs(sample));
    if (!(peak > 0)) return {samples.begin(), samples.end()};
    const float threshold = 0.03f * peak;
    const auto loud = [threshold](float sample) { return std::fabs(sample) > threshold; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    return {first, last};
}

namespace {

/// Mel band energies of 16 kHz samples, frame after frame (`GuideCueMatcher::bands` a frame).
std::vector<float> melEnergies(std::span<const float> samples)
{
    constexpr int frameLength = GuideCueMatcher::frameLength;
    constexpr int hop = GuideCueMatcher::hop;
    constexpr int bins = GuideCueMatcher::bins;
    constexpr int bands = GuideCueMatcher::bands;
    std::vector<float> padded;
    if (samples.size() < static_cast<size_t>(frameLength)) {
        padded.assign(samples.begin(), samples.end());
        padded.resize(frameLength, 0.0f);
        samples = padded;
    }
    const size_t frameCount = 1 + (samples.size() - frameLength) / hop;
    const auto& window = GuideCueMatcher::hannWindow();
    const auto& tables = melTables();
    const FftSetup fft;

    std::vector<float> out(frameCount * bands);
    std::vector<float> windowed(frameLength);
    std::vector<kiss_fft_cpx> spectrum(bins);
    std::vector<float> power(bins);
    for (size_t i = 0; i < frameCount; ++i) {
        const float* frame = samples.data() + i * hop;
        for (int n = 0; n < frameLength; ++n) windowed[static_cast<size_t>(n)] = frame[n] * window[static_cast<size_t>(n)];
        kiss_fftr(fft.setup.get(), windowed.data(), spectrum.data());
        // KissFFT gives the plain unnormalised DFT; the reference packed real transform
        // yields twice that, so its squared magnitudes are four times ours.
        for (int k = 0; k < bins; ++k) {
            const auto& x = spectrum[static_cast<size_t>(k)];
            power[static_cast<size_t>(k)] = 4.0f * (x.r * x.r + x.i * x.i);
        }
        float* values = out.data() + i * bands;
        for (int m = 0; m < bands; ++m) {
            const BandSpan span = tables.spans[static_cast<size_t>(m)];
            const float* row = tables.filterBank.data() + static_cast<size_t>(m * bins);
            float energy = 0;
            for (int k = span.first; k < span.end; ++k) energy += row[k] * power[static_cast<size_t>(k)];
            values[m] = energy;
        }
    }
    return out;
}

/// Band energies become log-mel values, each frame's mean removed.
std::vector<float> logOfEnergies(std::vector<float> values)
{
    constexpr int bands = GuideCueMatcher::bands;
    for (size_t i = 0; i + bands <= values.size(); i += bands) {
        float mean = 0;
        for (int m = 0; m < bands; ++m) {
            float& value = values[i + static_cast<size_t>(m)];
            value = std::log(value + logFloor);
            mean += value;
        }
        mean /= static_cast<float>(bands);
        for (int m = 0; m < bands; ++m) values[i + static_cast<size_t>(m)] -= mean;
    }
    return values;
}

/// Takes a steady tone (mains hum and its like) out of the guide: hum plays under the whole
/// guide and cues only now and then, so a low share of each band's energies over the guide
/// is what plays under the cues. A band whose share stands well above the bands around it
/// holds a tone; only that excess is taken out of it, so a hum cannot make or break a match.
/// Broadband noise, even in level across neighbouring bands, is left as it is.
void removeSteadyTones(std::vector<float>& energies)
{
    constexpr int bands = GuideCueMatcher::bands;
    constexpr size_t fewestFrames = 50;  // half a second: too little to tell background from a cue
    const size_t frames = energies.size() / bands;
    if (frames < fewestFrames) return;
    std::vector<float> band(frames);
    std::array<float, bands> background{};
    for (int m = 0; m < bands; ++m) {
        for (size_t i = 0; i < frames; ++i) band[i] = energies[i * bands + static_cast<size_t>(m)];
        const auto at = band.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(frames) * backgroundShare);
        std::nth_element(band.begin(), at, band.end());
        background[static_cast<size_t>(m)] = std::isfinite(*at) ? std::max(*at, 0.0f) : 0.0f;
    }
    std::array<float, bands> excess{};
    bool any = false;
    for (int m = 0; m < bands; ++m) {
        // The bands around: the second lowest of the nine centred on this one (fewer at the
        // edges). A hum spreads over the few narrow low bands it falls in; the quieter bands
        // beside them tell the level it stands out from.
        const int from = std::max(0, m - 4);
        const int to = std::min(bands, m + 5);
        std::array<float, 9> around{};
        const auto count = static_cast<size_t>(to - from);
        std::copy(background.begin() + from, background.begin() + to, around.begin());
        std::sort(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(count));
        const float level = around[1];
        const float own = background[static_cast<size_t>(m)];
        if (own > toneRatio * level) {
            excess[static_cast<size_t>(m)] = own - level;
            any = true;
        }
    }
    if (!any) return;
    for (size_t i = 0; i < frames; ++i)
        for (int m = 0; m < bands; ++m) {
            const float taken = excess[static_cast<size_t>(m)];
            if (taken <= 0) continue;
            float& energy = energies[i * bands + static_cast<size_t>(m)];
            energy = std::max(energy - taken, background[static_cast<size_t>(m)] - taken);
        }
}

}  // namespace

std::vector<float> GuideCueMatcher::logMel(std::span<const float> samples)
{
    return logOfEnergies(melEnergies(samples));
}

std::vector<float> GuideCueMatcher::guideLogMel(std::span<const float> samples)
{
    std::vector<float> energies = melEnergies(samples);
    removeSteadyTones(energies);
    return logOfEnergies(std::move(energies));
}

std::optional<GuideCueMatcher::CueTemplate> GuideCueMatcher::makeTemplate(const std::string& name,
                                                                          const std::filesystem::path& file)
{
    const auto samples = loadMono16k(file);
    if (!samples) return std::nullopt;
    auto mel = logMel(trimSilence(*samples));
    if (mel.size() < minTemplateValues) return std::nullopt;
    return CueTemplate{name, std::move(mel)};
}

std::optional<GuideCueMatcher::GuideFingerprint> GuideCueMatcher::fingerprint(std::vector<float> mel)
{
    if (mel.size() < minGuideValues) return std::nullopt;
    GuideFingerprint made;
    made.frames = mel.size() / bands;
    made.mel = std::move(mel);
    made.prefix.resize(made.frames + 1, 0.0);
    for (size_t i = 0; i < made.frames; ++i)
        made.prefix[i + 1] = made.prefix[i] + static_cast<double>(cues::detail::sumOfSquares(made.mel.data() + i * bands, bands));
    made.engFloorPerFrame = 0.05 * made.prefix[made.frames] / static_cast<double>(made.frames);
    if (!std::isfinite(made.engFloorPerFrame)) made.engFloorPerFrame = 0;
    return made;
}

std::optional<GuideCueMatcher::GuideFingerprint> GuideCueMatcher::fingerprint(const std::filesystem::path& guide,
                                                                              const CancelToken& cancel)
{
    const auto samples = loadMono16k(guide, cancel);
    if (!samples) return std::nullopt;
    return fingerprint(guideLogMel(*samples));
}

void to_json(nlohmann::json& json, const GuideCueMatcher::CueTemplate& cueTemplate)
{
    json = nlohmann::json{{"name", cueTemplate.name}, {"mel", cueTemplate.mel}};
}

void from_json(const nlohmann::json& json, GuideCueMatcher::CueTemplate& cueTemplate)
{
    json.at("name").get_to(cueTemplate.name);
    json.at("mel").get_to(cueTemplate.mel);
}

}  // namespace selvy
