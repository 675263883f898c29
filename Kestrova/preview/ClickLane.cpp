/*
 * Turns a song's tempo, meter and pad choices into what a click render needs, and writes that
 * render to a temporary file. tempoSteps and meterSteps put raw changes in order, barGrid lays
 * bars over them, and padSetup gathers samples, transpositions and mutes by pad. Params carries
 * the results to render, and its signature tells whether two sets are alike. Beats are quarter
 * notes throughout, and the functions share no changing state.
 */
#include "preview/ClickLane.h"

#include "convert/TemplateSongBuilder.h"
#include "foundation/Text.h"
#include "music/SteadyTempo.h"
#include "packs/ClickLibrary.h"
#include "packs/GuidePack.h"
#include "packs/OwnRecordings.h"
#include "songbuild/FolderBuild.h"
#include "songbuild/TemplateAssets.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kestrova::preview::ClickLane {

namespace {

// In beats. Bar starts are sums of bar lengths and can pick up rounding, so a bar computed at
// 11.9999999 still takes a meter change at beat 12.
constexpr double kBeatTolerance = 0.000001;

// Mixes one 64-bit word into a running hash (the 64-bit finaliser of MurmurHash3 on the sum).
void feedWord(uint64_t& hash, uint64_t word)
{
    // The running hash goes in shifted as well as plain, so the order of the words counts, not
    // just which words were fed.
    uint64_t x = hash ^ (word + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    hash = x;
}

void feedDouble(uint64_t& hash, double value)
{
    // -0 and 0 hash alike; every NaN keeps its own bits.
    feedWord(hash, std::bit_cast<uint64_t>(value == 0 ? 0.0 : value));
}

void feedText(uint64_t& hash, std::string_view text)
{
    feedWord(hash, text.size());
    // std::hash may give other values in another run of the program, so signatures are for
    // comparing within one run, not for storing.
    feedWord(hash, std::hash<std::string_view>{}(text));
}

int atLeastOne(int value) { return std::max(value, 1); }

}  // namespace

// Covers the six values that render passes on. A further value that affects the sound must be fed
// here too, or two different renders would share a signature.
std::size_t Params::signature() const
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    feedDouble(hash, dur);
    feedDouble(hash, maxSec);
    for (const Bar& bar : bars) {
        feedDouble(hash, bar.sec);
        feedWord(hash, static_cast<uint64_t>(static_cast<int64_t>(bar.num)));
        feedWord(hash, static_cast<uint64_t>(static_cast<int64_t>(bar.den)));
        feedDouble(hash, bar.secPerBeat);
    }
    // The maps and the set are ordered, so equal contents feed equal words in any insertion order.
    for (const auto& [note, file] : samples) {
        feedWord(hash, static_cast<uint64_t>(static_cast<int64_t>(note)));
        feedText(hash, file.native());
    }
    for (const auto& [note, semitones] : pitches) {
        feedWord(hash, static_cast<uint64_t>(static_cast<int64_t>(note)));
        feedWord(hash, static_cast<uint64_t>(static_cast<int64_t>(semitones)));
    }
    for (const std::string& name : muted) feedText(hash, name);
    return static_cast<std::size_t>(hash);
}

// The keys are upper case, so names must be upper-cased before a lookup, as padSetup does.
const std::map<std::string, int, std::less<>>& padNotes()
{
    static const std::map<std::string, int, std::less<>> notes{
        {"ACCENT", 36}, {"QUARTER", 37}, {"EIGHTH", 38}, {"SIXTEENTH", 39}};
    return notes;
}

// `pitches` and `mutes` must be keyed by upper-case names, while `sampleOf` gets the pad's name as
// written. Samples and pitches are stored by note, so only pads with a note have them; mutes are
// stored by name, for other pads too.
PadSetup padSetup(const std::vector<std::string>& pads, const std::map<std::string, int64_t>& pitches,
                  const std::map<std::string, bool>& mutes,
                  const std::function<std::optional<std::filesystem::path>(std::string_view)>& sampleOf)
{
    PadSetup setup;
    for (const std::string& pad : pads) {
        const std::string key = selvy::Text::upper(pad);
        if (const auto note = padNotes().find(key); note != padNotes().end()) {
            // A pad without a file gets no sample entry, yet its pitch is still set below.
            if (auto file = sampleOf ? sampleOf(pad) : std::nullopt)
                setup.samples[note->second] = std::move(*file);
            const auto pitch = pitches.find(key);
            // Clamped before narrowing: 300 becomes 127, and a value too large for int cannot
            // wrap.
            setup.pitches[note->second] =
                pitch == pitches.end() ? 0 : static_cast<int>(std::clamp<int64_t>(pitch->second, -127, 127));
        }
        const auto mute = mutes.find(key);
        // An entry in `mutes` wins either way; without one, only sixteenth pads start muted.
        const bool muted = mute != mutes.end() ? mute->second : selvy::songbuild::isSixteenthPad(pad);
        if (muted) setup.muted.insert(key);
    }
    return setup;
}

std::optional<std::filesystem::path> padSample(std::string_view padName,
                                               const std::map<std::string, std::string>& families,
                                               const std::filesystem::path& userLibrary)
{
    const auto family = families.find(selvy::Text::upper(padName));
    if (family == families.end() || family->second.empty()) return std::nullopt;
    // The role is needed even for the user's own clicks, although only the library lookup uses it.
    // A family "my:Wood" is looked up as "Wood" among the user's recordings.
    const std::optional<std::string> role = selvy::TemplateSongBuilder::clickPadRole(padName);
    if (!role) return std::nullopt;
    const std::string_view name = family->second;
    if (name.starts_with("my:")) return selvy::GuidePack::myClickURL(name.substr(3), userLibrary);
    return selvy::GuidePack::clickSampleURL(selvy::GuidePack::appFolder(userLibrary) / "Click Samples", name, *role);
}

std::map<std::string, std::string> selectedClickSamples(const std::vector<std::string>& templatePads,
                                                        const std::map<std::string, std::string>& families,
                                                        const std::filesystem::path& userLibrary)
{
    std::map<std::string, std::string> samples;
    // Keeps the bare file name: "Block.wav" is stored as "Block". Pads without a file are left
    // out.
    for (const std::string& pad : templatePads)
        if (const auto file = padSample(pad, families, userLibrary)) samples[selvy::Text::upper(pad)] = file->stem().string();
    return samples;
}

std::vector<TempoStep> tempoSteps(const std::vector<TempoStep>& points, double fallback)
{
    if (points.empty()) return {{0, std::max(fallback, 1.0)}};
    std::vector<TempoStep> sorted = points;
    // The sort must be stable: points on the same beat keep their given order, so the later one
    // wins below. 100 and then 120 bpm, both at beat 4, become one step of 120.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TempoStep& a, const TempoStep& b) { return a.beat < b.beat; });
    std::vector<TempoStep> steps;
    for (const TempoStep& point : sorted) {
        if (!steps.empty() && steps.back().beat == point.beat)
            steps.back().bpm = point.bpm;
        else
            steps.push_back(point);
    }
    return steps;
}

// `fixed`, when given, replaces `changes` altogether; even an empty list does, leaving only the
// base meter.
std::vector<MeterStep> meterSteps(int num, int den, const std::optional<std::vector<MeterStep>>& fixed,
                                  const std::vector<MeterStep>& changes)
{
    const MeterStep base{0, atLeastOne(num), atLeastOne(den)};
    const auto byBeat = [](const MeterStep& a, const MeterStep& b) { return a.beat < b.beat; };
    std::vector<MeterStep> steps;
    if (fixed) {
        std::vector<MeterStep> sorted = *fixed;
        std::stable_sort(sorted.begin(), sorted.end(), byBeat);
        if (sorted.empty()) return {base};
        // A first fixed step at beat 8 leaves beats 0 to 8 to the base meter; one at beat 0 takes
        // the place of the base.
        if (sorted.front().beat > kBeatTolerance) steps.push_back(base);
        for (const MeterStep& step : sorted) steps.push_back({step.beat, atLeastOne(step.num), atLeastOne(step.den)});
        return steps;
    }
    steps.push_back(base);
    std::vector<MeterStep> sorted = changes;
    std::stable_sort(sorted.begin(), sorted.end(), byBeat);
    // The base meter holds beat 0 here, so changes at or before it are dropped.
    for (const MeterStep& step : sorted)
        if (step.beat > kBeatTolerance) steps.push_back({step.beat, atLeastOne(step.num), atLeastOne(step.den)});
    return steps;
}

selvy::TempoMap tempoMap(const std::vector<TempoStep>& steps)
{
    std::vector<selvy::TempoMap::Point> points;
    points.reserve(steps.size());
    // NaN needs its own test, because std::max(NaN, 1.0) returns the NaN. Tempos below 1, zero and
    // negative ones included, count as 1.
    for (const TempoStep& step : steps)
        points.push_back({step.beat, std::isnan(step.bpm) ? 1.0 : std::max(step.bpm, 1.0)});
    return selvy::TempoMap::make(std::move(points), 120);
}

// Makes two runs: count-in bars from a negative `from` in the meter num/den, then bars from beat 0
// up to `to` in the meters of the list. Seconds are measured from `from`, so the first count-in
// bar is at 0 s.
std::vector<Bar> barGrid(int num, int den, const std::vector<MeterStep>& meters, const std::vector<TempoStep>& tempo,
                         double from, double to)
{
    if (!std::isfinite(from)) from = 0;
    if (!std::isfinite(to)) to = 0;
    const selvy::TempoMap map = tempoMap(tempo);
    const double origin = map.seconds(from);
    const auto barAt = [&](double beat, int n, int d) {
        return Bar{map.seconds(beat) - origin, n, d, selvy::music::secondsAtTempo(1, map.bpm(beat))};
    };

    std::vector<Bar> bars;
    if (from < -kBeatTolerance) {
        const int n = num > 0 ? num : 1;
        const int d = atLeastOne(den);
        const double length = 4.0 * n / d;
        // From -6 in 4/4 this gives bars at -6 and -2; the next run starts at beat 0 regardless.
        // maxBars bounds both runs together, so a huge range still ends.
        for (double beat = from; beat < -kBeatTolerance && bars.size() < maxBars; beat += length)
            bars.push_back(barAt(beat, n, d));
    }
    if (to - kBeatTolerance > 0) {
        double beat = 0;
        while (bars.size() < maxBars) {
            const MeterStep* meter = meters.empty() ? nullptr : &meters.front();
            // The last step at or before the bar's start wins, which relies on `meters` being
            // sorted. A change inside a bar waits for the next one: at beat 6 in 4/4, the bar at 4
            // keeps its meter and the bar at 8 takes the new one.
            for (const MeterStep& step : meters)
                if (step.beat <= beat + kBeatTolerance) meter = &step;
            const int n = meter ? atLeastOne(meter->num) : atLeastOne(num);
            const int d = meter ? atLeastOne(meter->den) : atLeastOne(den);
            bars.push_back(barAt(beat, n, d));
            beat += 4.0 * n / d;
            // The last bar may run past the end: up to beat 10 in 4/4, bars start at 0, 4 and 8,
            // and 12 stops the loop.
            if (beat >= to - kBeatTolerance) break;
        }
    }
    return bars;
}

std::shared_ptr<const TemporaryRenderFile> render(const Params& params, const SampleSource& source)
{
    const std::optional<MonoBuffer> buffer =
        renderPadNotes(params.bars, params.samples, params.pitches, params.muted, params.dur, params.maxSec, source);
    // Null when nothing could be rendered, which AuxVoices::setClick takes as silence.
    return buffer ? writeTemporaryRender(*buffer, "click") : nullptr;
}

// The latest ENDING cue wins, whatever the order of the lists: at beats 64 and 128 the result is
// 128. Entries without a partner in the other list are ignored.
std::optional<double> endingBeat(const std::vector<std::string>& names, const std::vector<double>& beats)
{
    std::optional<double> ending;
    const std::size_t count = std::min(names.size(), beats.size());
    for (std::size_t i = 0; i < count; ++i)
        if (selvy::songbuild::cueName(names[i]) == "ENDING" && (!ending || beats[i] > *ending)) ending = beats[i];
    return ending;
}

}  // namespace kestrova::preview::ClickLane
