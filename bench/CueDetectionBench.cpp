// Cue detection on a five-minute 44.1 kHz stereo guide stem spoken by the stock guide voice,
// over noise and a chord bed. "xRealTime" is the stem's length divided by the wall time of one
// run; the target is at least 300 for both engines as `kestrova cues detect` runs them (on
// all cores), and the one-core figures show what each core does.
//   WholeStemAudioScan        every stock recording and built-in fingerprint matched everywhere,
//                             on one core, then with the templates in parts on all cores
//   WholeStemSpeechScan       the stem transcribed against the family's cue vocabulary, on the
//                             calling thread, then with its phrases in runs on all cores
//   SongCueScoring            the song's expected cues scored near their beats (the card rebuild)
//   GuideFingerprint          decoding, resampling and log-mel frames alone
#include "cues/GuideCueMatcher.h"
#include "cues/GuideCueScan.h"
#include "cues/GuideStemCues.h"
#include "cues/SphinxGuideTranscriber.h"
#include "cues/detail/AudioInput.h"
#include "foundation/Executor.h"
#include "foundation/Resources.h"
#include "foundation/Text.h"
#include "cuenames/CueNames.h"
#include "cuenames/CueVocabulary.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/ZipArchive.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr double stemSeconds = 300;
constexpr double rate = 44100;
constexpr double bpm = 120;
const std::string family = "Stock/English";

struct Fixture {
    fs::path folder;
    fs::path guide;
    std::optional<selvy::GuidePackIndex> pack;
    std::vector<selvy::GuidePack::NamedFile> references;
    std::vector<selvy::liveset::TimedName> placed;  // beat, cue
    std::string problem;

    ~Fixture()
    {
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
};

void buildFixture(Fixture& made)
{
    const auto archive = selvy::Resources::url("GuidePacks", "zip");
    if (!archive) {
        made.problem = "the stock guide pack resource is missing";
        return;
    }
    made.folder = fs::temp_directory_path() / ("kestrova-cue-bench-" + std::to_string(::getpid()));
    const fs::path library = made.folder / "User Library";
    selvy::ZipArchive::extract(*archive, selvy::GuidePack::guideSamplesFolderURL(library));
    made.pack = selvy::GuidePackIndex::build(selvy::GuidePack::guideSamplesFolderURL(library));
    if (!made.pack) {
        made.problem = "the stock guide pack could not be indexed";
        return;
    }
    made.references = made.pack->cueList(family);

    std::mt19937 rng(17);
    std::normal_distribution<float> noise(0, 1);
    std::uniform_real_distribution<double> uniform(0, 1);
    const auto frames = static_cast<size_t>(stemSeconds * rate);
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double root = (static_cast<int>(t / 2) % 2 == 0) ? 110 : 146.83;
        const double chord = std::sin(2 * std::numbers::pi * root * t) + 0.7 * std::sin(2 * std::numbers::pi * root * 1.5 * t);
        mono[i] = 0.004f * static_cast<float>(chord) + 0.001f * noise(rng);
    }
    double at = 1.5;
    while (true) {
        const auto& cue = made.references[static_cast<size_t>(uniform(rng) * static_cast<double>(made.references.size())) %
                                          made.references.size()];
        const auto samples = selvy::cues::detail::readFirstChannelAt(cue.url, rate);
        const auto heard = selvy::GuideCueMatcher::loadMono16k(cue.url);
        if (!samples || !heard) continue;
        const auto start = static_cast<size_t>(at * rate);
        if (start + samples->size() >= frames) break;
        const float gain = static_cast<float>(std::pow(10.0, (uniform(rng) * 12 - 6) / 20));
        for (size_t i = 0; i < samples->size(); ++i) mono[start + i] += gain * (*samples)[i];
        // The cue's time is where the matcher hears it begin: its first sample above 3 % of the
        // peak at 16 kHz (a soft "f" that is mostly above 8 kHz starts later than in the file).
        float peak = 0;
        for (const float v : *heard) peak = std::max(peak, std::fabs(v));
        const auto first = std::find_if(heard->begin(), heard->end(), [&](float v) { return std::fabs(v) > 0.03f * peak; });
        const double onset = static_cast<double>(first - heard->begin()) / selvy::GuideCueMatcher::sampleRate;
        made.placed.push_back({selvy::music::BeatPosition::fromBeats((at + onset) * bpm / 60), cue.name});
        at += static_cast<double>(samples->size()) / rate + 2.0 + 3.0 * uniform(rng);
    }
    std::vector<float> stereo(frames * 2);
    for (size_t i = 0; i < frames; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    made.guide = made.folder / "Guide.wav";
    selvy::cues::detail::writeWav24(made.guide, stereo, 2, rate);
}

const Fixture& fixture()
{
    static Fixture made;
    static const bool built = [] {
        try {
            buildFixture(made);
        } catch (const std::exception& e) {
            made.problem = e.what();
        }
        return true;
    }();
    (void)built;
    return made;
}

void WholeStemAudioScan(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.problem.empty()) return state.SkipWithError(f.problem.c_str());
    const selvy::ThreadExecutor threads;
    selvy::GuideCueScan::AudioOptions options;
    if (state.range(0) != 0) options.executor = &threads;
    std::vector<selvy::GuideCueDetection> cues;
    for (auto _ : state) {
        cues = selvy::GuideCueScan::audioCues(f.guide, f.references, family, options);
        benchmark::DoNotOptimize(cues.data());
    }
    // Placed cues found with their name (or another spelling of it) within 20 ms.
    size_t right = 0;
    for (const auto& placed : f.placed) {
        const double seconds = placed.beat.beats() * 60 / bpm;
        const bool hit = std::any_of(cues.begin(), cues.end(), [&](const auto& cue) {
            const bool sameCue = selvy::cuenames::cueAlias(cue.name) == selvy::cuenames::cueAlias(placed.name);
            return sameCue && std::fabs(cue.seconds - seconds) <= 0.020;
        });
        right += hit;
    }
    state.counters["xRealTime"] = benchmark::Counter(stemSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["templates"] = static_cast<double>(f.references.size());
    state.counters["placed"] = static_cast<double>(f.placed.size());
    state.counters["detected"] = static_cast<double>(cues.size());
    state.counters["right"] = static_cast<double>(right);
}
BENCHMARK(WholeStemAudioScan)->ArgName("allCores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void WholeStemSpeechScan(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.problem.empty()) return state.SkipWithError(f.problem.c_str());
    std::set<std::string> names(selvy::cuenames::perfCueNames().begin(), selvy::cuenames::perfCueNames().end());
    for (const auto& reference : f.references) names.insert(selvy::Text::upper(reference.name));
    const std::vector<std::string> vocabulary(names.begin(), names.end());
    const selvy::ThreadExecutor threads;
    selvy::SphinxGuideTranscriber::Options options;
    if (state.range(0) != 0) options.executor = &threads;
    selvy::SphinxGuideTranscriber transcriber("en_US", options);
    std::optional<std::vector<selvy::GuideCueDetection>> cues;
    for (auto _ : state) {
        cues = selvy::GuideCueScan::speechCues(f.guide, vocabulary, transcriber);
        if (!cues) return state.SkipWithError("the guide could not be transcribed (is the PocketSphinx model installed?)");
    }
    // Placed cues heard with their name within 200 ms.
    size_t right = 0;
    for (const auto& placed : f.placed) {
        const double seconds = placed.beat.beats() * 60 / bpm;
        right += std::any_of(cues->begin(), cues->end(), [&](const auto& cue) {
            return cue.name == selvy::Text::upper(placed.name) && std::fabs(cue.seconds - seconds) <= 0.2;
        });
    }
    state.counters["xRealTime"] = benchmark::Counter(stemSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["placed"] = static_cast<double>(f.placed.size());
    state.counters["detected"] = static_cast<double>(cues->size());
    state.counters["right"] = static_cast<double>(right);
}
BENCHMARK(WholeStemSpeechScan)->ArgName("allCores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void SongCueScoring(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.problem.empty()) return state.SkipWithError(f.problem.c_str());
    const std::vector<selvy::TempoMap::Point> tempo = {{0, bpm}};
    size_t confirmed = 0;
    for (auto _ : state) {
        const auto scores =
            selvy::cues::scoreExistingCues(f.guide, tempo, f.placed, f.references, &*f.pack, family, f.folder / "User Library");
        confirmed = static_cast<size_t>(std::count_if(scores.begin(), scores.end(), [](float s) { return s >= 0.93f; }));
    }
    state.counters["xRealTime"] = benchmark::Counter(stemSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cues"] = static_cast<double>(f.placed.size());
    state.counters["confirmed"] = static_cast<double>(confirmed);
}
BENCHMARK(SongCueScoring)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void GuideFingerprint(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.problem.empty()) return state.SkipWithError(f.problem.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(selvy::GuideCueMatcher::fingerprint(f.guide));
    state.counters["xRealTime"] = benchmark::Counter(stemSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(GuideFingerprint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
