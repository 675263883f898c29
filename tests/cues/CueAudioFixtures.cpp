/*
 * Builds the audio the cue tests listen to, so that no recordings need to be stored. distinctCues
 * takes each cue from speak and falls back to syntheticCue when that gives nothing. writeGuideStem
 * then mixes cues over a chord bed and noise, and answers where it put them, which is what a test
 * compares detections with. Random choices come from generators with fixed seeds, so a build of
 * the tests repeats its stems. Both stem writers mix in mono first and copy the result to every
 * channel at the end.
 */
#include "cues/CueAudioFixtures.h"

#include "cues/GuideCueMatcher.h"
#include "cues/detail/AudioInput.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace selvy::test {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

bool haveEspeak()
{
    // The shell is asked once per process, on the first call, and the answer is kept.
    static const bool found = run("command -v espeak-ng >/dev/null 2>&1").exitCode == 0;
    return found;
}

}  // namespace

void writeWav(const std::filesystem::path& file, const std::vector<float>& interleaved, double rate, int channels)
{
    std::filesystem::create_directories(file.parent_path());
    cues::detail::writeWav24(file, interleaved, channels, rate);
}

std::optional<std::vector<float>> speak(const std::string& text, double rate)
{
    if (!haveEspeak()) return std::nullopt;
    TempDir dir;
    const auto file = dir / "spoken.wav";
    const auto result = run("espeak-ng -v en-us+f3 -s 150 -w " + shellQuote(file.string()) + " " + shellQuote(text));
    if (result.exitCode != 0) return std::nullopt;
    // The samples are in memory before TempDir goes out of scope, so the spoken file is not needed
    // afterwards.
    auto samples = cues::detail::readFirstChannelAt(file, rate);
    if (!samples) return std::nullopt;
    return GuideCueMatcher::trimSilence(*samples);
}

std::vector<float> syntheticCue(int seed, double rate)
{
    // Unsigned arithmetic wraps instead of overflowing, so a large seed is fine.
    std::mt19937 rng(static_cast<unsigned>(seed) * 7919u + 13u);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<float> out;
    // Three to five syllables for seeds from 0 up: seed 5 gives 3 + 2 = 5.
    const int syllables = 3 + seed % 3;
    for (int s = 0; s < syllables; ++s) {
        // Five values are drawn per syllable, and none depends on the rate. One seed therefore
        // gives the same syllables at 16000 and at 44100 Hz. Another draw here would change every
        // syllable after it.
        const double length = 0.12 + 0.12 * uniform(rng);
        const double f0 = 110 + 110 * uniform(rng);
        const double glide = (uniform(rng) - 0.5) * 60;
        const double formant1 = 300 + 600 * uniform(rng);
        const double formant2 = 900 + 1800 * uniform(rng);
        const size_t count = static_cast<size_t>(length * rate);
        double phase = 0;
        for (size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double f = f0 + glide * t / length;
            // The phase is summed up sample by sample because the pitch glides; computing it from
            // t and the current pitch would bend the glide.
            phase += twoPi * f / rate;
            double value = 0;
            // Harmonics stop below half the sample rate, where they would fold back as false
            // tones.
            for (int h = 1; h * f < std::min(7000.0, rate / 2); ++h) {
                const double hz = h * f;
                const double weight = std::exp(-std::pow((hz - formant1) / 150, 2)) +
                                      0.6 * std::exp(-std::pow((hz - formant2) / 250, 2)) + 0.02 / h;
                value += weight * std::sin(h * phase);
            }
            // Half a sine wave brings each syllable in from zero and back to it, so its edges
            // don't click.
            const double envelope = std::sin(std::numbers::pi * t / length);
            out.push_back(static_cast<float>(0.2 * envelope * value));
        }
        out.insert(out.end(), static_cast<size_t>(0.04 * rate), 0.0f);
    }
    return GuideCueMatcher::trimSilence(out);
}

std::vector<CueSound> distinctCues(double rate)
{
    static const std::vector<std::string> names = {"VERSE",     "CHORUS",       "BRIDGE",        "INTRO",
                                                   "OUTRO",     "BUILD",        "DRUMS IN",      "LAST TIME",
                                                   "TAG",       "INSTRUMENTAL", "KEY CHANGE UP", "BREAKDOWN",
                                                   "VAMP",      "INTERLUDE",    "TURNAROUND",    "HITS"};
    std::vector<CueSound> cues;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string spoken = names[i];
        std::transform(spoken.begin(), spoken.end(), spoken.begin(), [](unsigned char c) { return std::tolower(c); });
        auto samples = speak(spoken, rate);
        // The fallback is decided cue by cue, with the index as seed, so no two synthetic cues
        // share one.
        cues.push_back({names[i], samples ? std::move(*samples) : syntheticCue(static_cast<int>(i), rate)});
    }
    return cues;
}

std::vector<PlacedCue> writeGuideStem(const std::filesystem::path& file, const std::vector<CueSound>& cues,
                                      const GuideMix& mix)
{
    // Noise and placement draw from the same generator, noise first. Another length or rate
    // therefore moves the cues as well.
    std::mt19937 rng(mix.seed);
    std::normal_distribution<float> noise(0, 1);
    std::uniform_real_distribution<double> uniform(0, 1);
    const size_t frames = static_cast<size_t>(mix.seconds * mix.rate);
    std::vector<float> mono(frames);

    // A chord bed: three partials of a chord that changes every two seconds.
    static const double roots[] = {110, 146.83, 130.81, 98};
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / mix.rate;
        const double root = roots[static_cast<size_t>(t / 2) % 4];
        const double chord = std::sin(twoPi * root * t) + 0.7 * std::sin(twoPi * root * 1.26 * t) +
                             0.6 * std::sin(twoPi * root * 1.5 * t) + 0.3 * std::sin(twoPi * root * 2 * t);
        // 2.6 is the sum of the four weights (1 + 0.7 + 0.6 + 0.3), which keeps the bed within
        // musicLevel.
        mono[i] = static_cast<float>(mix.musicLevel * chord / 2.6) + static_cast<float>(mix.noiseLevel) * noise(rng);
    }

    std::vector<PlacedCue> placed;
    double at = 1.0 + uniform(rng);
    while (true) {
        // `cues` must not be empty, as the index is taken modulo its size.
        const auto& cue = cues[static_cast<size_t>(uniform(rng) * static_cast<double>(cues.size())) % cues.size()];
        const size_t start = static_cast<size_t>(at * mix.rate);
        // The first cue that would run past the end finishes the stem; no shorter one is tried.
        if (start + cue.samples.size() >= frames) break;
        const double gainDb = (uniform(rng) * 2 - 1) * mix.gainSpreadDb;
        // With a spread of 6 dB the gain lies between about 0.25 and 1.
        const float gain = static_cast<float>(0.5 * std::pow(10.0, gainDb / 20));
        for (size_t i = 0; i < cue.samples.size(); ++i) mono[start + i] += gain * cue.samples[i];
        // The time is worked out from the whole sample the cue starts on, not from the drawn time.
        placed.push_back({cue.name, static_cast<double>(start) / mix.rate});
        const double length = static_cast<double>(cue.samples.size()) / mix.rate;
        // Starts are usually 0.5 to 1.5 spacings apart, 2.25 s to 6.75 s at 4.5 s, but a long cue
        // still gets 1.2 s of quiet after it.
        at += std::max(length + 1.2, mix.cueSpacing * (0.5 + uniform(rng)));
    }

    std::vector<float> interleaved(frames * static_cast<size_t>(mix.channels));
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < mix.channels; ++c) interleaved[i * static_cast<size_t>(mix.channels) + static_cast<size_t>(c)] = mono[i];
    }
    writeWav(file, interleaved, mix.rate, mix.channels);
    return placed;
}

void writeClickStem(const std::filesystem::path& file, const std::vector<double>& times, double rate, int accentEvery,
                    int channels)
{
    // One second is left after the last click. Without clicks the stem is one second of silence.
    const double end = times.empty() ? 1.0 : times.back() + 1.0;
    const size_t frames = static_cast<size_t>(end * rate);
    std::vector<float> mono(frames, 0.0f);
    for (size_t n = 0; n < times.size(); ++n) {
        // An accentEvery of 0 means no accents; testing it first also keeps the modulo from
        // dividing by zero.
        const float level = accentEvery > 0 && n % static_cast<size_t>(accentEvery) == 0 ? 0.8f : 0.4f;
        const size_t start = static_cast<size_t>(std::llround(times[n] * rate));
        for (size_t i = 0; i < static_cast<size_t>(0.03 * rate) && start + i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            // The burst fades with a time constant of 6 ms and is under 1 % when it is cut at 30
            // ms. The phase of 0.5 makes its very first sample non-zero, so the click starts at
            // once.
            mono[start + i] += level * static_cast<float>(std::exp(-t / 0.006) * std::sin(twoPi * 1000 * t + 0.5));
        }
    }
    std::vector<float> interleaved(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) interleaved[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = mono[i];
    }
    writeWav(file, interleaved, rate, channels);
}

}  // namespace selvy::test
