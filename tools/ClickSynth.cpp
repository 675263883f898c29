// Synthesises the stock click sounds: short, dry metronome ticks, one per note value, each a
// decaying pair of partials over a brief noise transient. Output is deterministic, so the
// shipped click pack is the same on every build.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

struct Tick {
    const char* name;  // the file name tells the click library which note value it plays
    double pitch;      // Hz of the main partial
    double level;      // peak level, 0..1
};

// Accents ring highest and loudest; subdivisions step down so they sit under the beat.
constexpr Tick kTicks[] = {
    {"accent", 2093.0, 0.89},
    {"quarter", 1568.0, 0.79},
    {"eighth", 1244.5, 0.63},
    {"sixteenth", 987.8, 0.50},
};

std::vector<float> synthesise(const Tick& tick)
{
    const int frames = kRate * 70 / 1000;
    std::vector<float> samples(static_cast<size_t>(frames));
    uint32_t noise = 0x2545F491u;  // fixed seed: same bytes every build
    double peak = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double attack = std::min(1.0, t / 0.0008);
        const double body = std::exp(-t / 0.011);
        const double ring = std::exp(-t / 0.004);
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        const double value = attack * (body * std::sin(2 * std::numbers::pi * tick.pitch * t) +
                                       0.35 * ring * std::sin(2 * std::numbers::pi * tick.pitch * 2.76 * t) +
                                       0.25 * std::exp(-t / 0.0015) * white);
        samples[static_cast<size_t>(i)] = static_cast<float>(value);
        peak = std::max(peak, std::abs(value));
    }
    // A short fade to true zero so the sample never ends on a click of its own.
    const int fade = kRate * 5 / 1000;
    for (int i = 0; i < fade; ++i)
        samples[static_cast<size_t>(frames - 1 - i)] *= static_cast<float>(i) / static_cast<float>(fade);
    for (float& s : samples) s = static_cast<float>(s / peak * tick.level);
    return samples;
}

bool writeWav(const std::filesystem::path& file, const std::vector<float>& samples)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out) return false;
    const sf_count_t written = sf_writef_float(out, samples.data(), static_cast<sf_count_t>(samples.size()));
    return sf_close(out) == 0 && written == static_cast<sf_count_t>(samples.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: selvy-click-synth OUTPUT_FOLDER" << std::endl;
        return 2;
    }
    const std::filesystem::path family = std::filesystem::path(argv[1]) / "Classic";
    std::error_code ec;
    std::filesystem::create_directories(family, ec);
    if (ec) {
        std::cerr << "cannot make " << family << ": " << ec.message() << std::endl;
        return 1;
    }
    for (const Tick& tick : kTicks) {
        const auto file = family / (std::string(tick.name) + ".wav");
        if (!writeWav(file, synthesise(tick))) {
            std::cerr << "cannot write " << file << std::endl;
            return 1;
        }
    }
    return 0;
}
