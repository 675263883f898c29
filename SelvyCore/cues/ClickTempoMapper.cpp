/*
 * Measures tempo from a click recording in two steps. The peak envelope gives click times; the
 * gaps between those times, with the beats one click is worth, give the tempo points and the
 * average. The points are built greedily: a stretch grows click by click while its inner clicks
 * stay on an even grid, and the next one starts on the click where it ended. The main tempo is
 * worked out separately, from points and an end beat the caller passes in.
 */
#include "cues/ClickTempoMapper.h"

#include "cues/detail/AudioInput.h"
#include "music/SteadyTempo.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace selvy::ClickTempoMapper {

namespace {

constexpr double minBPM = 20;
constexpr double maxBPM = 400;
constexpr double fallbackBPM = 120;
constexpr double snapBPM = 0.005;

// The tempo of the clicks i … k, clamped, or the fallback when they are not apart in time.
double tempoBetween(const std::vector<double>& t, size_t i, size_t k, double beatsPerClick)
{
    const double span = t[k] - t[i];
    // Clicks at practically the same time would divide by zero or give an absurd tempo.
    if (span <= 0.000001) return fallbackBPM;
    return std::clamp(music::tempoOf(static_cast<double>(k - i) * beatsPerClick, span), minBPM, maxBPM);
}

// True when the clicks i+from … i+to lie within `tolerance` of a grid at `bpm` from `origin`.
bool fitsGrid(const std::vector<double>& t, size_t i, size_t from, size_t to, double origin, double bpm,
              double beatsPerClick, double tolerance)
{
    const double step = music::secondsAtTempo(beatsPerClick, bpm);
    for (size_t m = from; m <= to; ++m) {
        // Each grid time is computed from the origin, not from the previous click, so small errors
        // cannot add up unnoticed.
        if (std::fabs(t[i + m] - (origin + static_cast<double>(m) * step)) > tolerance) return false;
    }
    return true;
}

}  // namespace

std::string_view rawValue(Subdivision subdivision)
{
    return subdivision == Subdivision::quarter ? "quarter" : "eighth";
}

std::optional<Subdivision> subdivisionNamed(std::string_view raw)
{
    for (const Subdivision subdivision : allSubdivisions) {
        if (rawValue(subdivision) == raw) return subdivision;
    }
    return std::nullopt;
}

double beatsPerHit(Subdivision subdivision) { return subdivision == Subdivision::quarter ? 1.0 : 0.5; }

double tidy(double bpm)
{
    const double whole = std::round(bpm);
    // 119.996 becomes 120, while 119.99 is too far from a whole number and stays 119.99.
    if (std::fabs(bpm - whole) <= snapBPM) return whole;
    return std::round(bpm * 100) / 100;
}

std::vector<double> onsetsFromEnvelope(const std::vector<float>& env, double dt, double refractory, float fluxRel,
                                       float envRel, const std::vector<double>& attackSeconds)
{
    if (env.size() < 3) return {};
    const float loudest = *std::max_element(env.begin(), env.end());
    if (!(loudest > 0)) return {};
    std::vector<float> rise(env.size());
    // The first window has no predecessor; its full level counts as a rise so that a click right
    // at the start is found.
    rise[0] = env[0];
    for (size_t b = 1; b < env.size(); ++b) rise[b] = std::max(0.0f, env[b] - env[b - 1]);
    const float largestRise = *std::max_element(rise.begin(), rise.end());
    if (!(largestRise > 0)) return {};

    const double stepsValue = std::round(refractory / dt);
    // At least one step, or the search below would stop advancing. With 0.06 s and windows of
    // 0.005 s it is 12.
    const size_t refractorySteps = stepsValue >= 1 && std::isfinite(stepsValue) ? static_cast<size_t>(stepsValue) : 1;
    const float riseThreshold = fluxRel * largestRise;
    const float levelThreshold = envRel * loudest;

    std::vector<double> onsets;
    size_t b = 0;
    while (b < env.size()) {
        if (rise[b] >= riseThreshold && env[b] >= levelThreshold) {
            const size_t end = std::min(b + refractorySteps, env.size());
            // The threshold may be crossed before the steepest rise, so the largest rise within
            // the refractory stretch marks the click.
            const size_t best = static_cast<size_t>(std::max_element(rise.begin() + static_cast<std::ptrdiff_t>(b),
                                                                     rise.begin() + static_cast<std::ptrdiff_t>(end)) -
                                                    rise.begin());
            const double attack = best < attackSeconds.size() ? attackSeconds[best] : 0.0;
            onsets.push_back(static_cast<double>(best) * dt + attack);
            // Counted from the chosen window, not from the crossing, so that two chosen windows
            // are at least the refractory steps apart.
            b = best + refractorySteps;
        } else {
            ++b;
        }
    }
    return onsets;
}

std::vector<double> detectOnsets(const std::filesystem::path& click, double window, double refractory, float fluxRel,
                                 float envRel)
{
    const auto envelope = cues::detail::peakEnvelope(click, window, chunkFrames, true);
    if (!envelope) return {};
    // Window starts alone would measure a 40-second stretch to ±0.02 BPM.
    std::vector<double> attacks(envelope->attacks.size());
    for (size_t i = 0; i < attacks.size(); ++i) attacks[i] = static_cast<double>(envelope->attacks[i]) / envelope->info.sampleRate;
    return onsetsFromEnvelope(envelope->peaks, envelope->hopSeconds(), refractory, fluxRel, envRel, attacks);
}

std::vector<TempoMap::Point> tempoPoints(const std::vector<double>& t, Subdivision subdivision, double tolerance)
{
    const size_t n = t.size();
    if (n < 2) return {};
    const double a = beatsPerHit(subdivision);
    std::vector<TempoMap::Point> points;
    size_t i = 0;
    double anchor = t[0];
    while (true) {
        // Without a misfit the stretch runs to the last click.
        size_t c = n - 1;
        if (i + 2 < n) {
            for (size_t k = i + 2; k < n; ++k) {
                // The tempo comes from the two end clicks, so only the clicks between them need
                // testing. For quarter clicks at 0, 0.5, 1.0, 1.6, 2.2 and tolerance 0.03,
                // reaching for 1.6 gives 112.5 BPM and expects 0.533 instead of 0.5. The stretch
                // ends at 1.0 with 120 BPM, and a second point at beat 2 has 100 BPM.
                if (!fitsGrid(t, i, 1, k - i - 1, t[i], tempoBetween(t, i, k, a), a, tolerance)) {
                    // At least one click after i, since testing starts at i + 2; this keeps the
                    // outer loop moving forward.
                    c = k - 1;
                    break;
                }
            }
        }
        const double f = tempoBetween(t, i, c, a);
        const double g = std::round(f);
        // The whole tempo is tested from the anchor and on both end clicks too, because its grid
        // need not pass through any of them.
        const bool snapped = g != f && std::fabs(g - f) <= snapBPM && fitsGrid(t, i, 0, c - i, anchor, g, a, tolerance);
        points.push_back({static_cast<double>(i) * a, snapped ? g : f});
        // After a snap the next stretch is measured from where the rounded grid ends, so drift
        // from earlier snaps counts against the tolerance. Otherwise the real click becomes the
        // new reference.
        anchor = snapped ? anchor + music::secondsAtTempo(static_cast<double>(c - i) * a, g) : t[c];
        if (c >= n - 1) break;
        i = c;
    }
    return points;
}

double averageBPM(const std::vector<double>& t, Subdivision subdivision)
{
    if (t.size() < 2 || !(t.back() > t.front())) return fallbackBPM;
    // Five clicks span four gaps: over 2 seconds that is 120 BPM as quarters and 60 as eighths.
    const double bpm = music::tempoOf(static_cast<double>(t.size() - 1) * beatsPerHit(subdivision), t.back() - t.front());
    return tidy(std::clamp(bpm, minBPM, maxBPM));
}

std::optional<double> mainBPM(const std::vector<TempoMap::Point>& points, double endBeat)
{
    if (points.empty()) return std::nullopt;
    std::map<double, double> beatsByTempo;
    for (size_t i = 0; i < points.size(); ++i) {
        const double until = i + 1 < points.size() ? points[i + 1].beat : endBeat;
        // A point beyond the end beat covers nothing rather than a negative length.
        const double covered = std::max(0.0, until - points[i].beat);
        // Tidied tempos share an entry: 120 from beat 0, 90 from 32 and 120.004 from 48, ending at
        // 64, give 120 a total of 48 beats and 90 only 16.
        beatsByTempo[tidy(points[i].bpm)] += covered;
    }
    // The map walks tempos upwards, so the first of equal totals is the lower tempo.
    auto best = beatsByTempo.begin();
    for (auto it = beatsByTempo.begin(); it != beatsByTempo.end(); ++it) {
        if (it->second > best->second) best = it;
    }
    return best->first;
}

Analysis analyze(const std::filesystem::path& click, Subdivision subdivision)
{
    Analysis result;
    // A file that cannot be read gives no onsets, which leaves no tempo points and the fallback
    // average.
    result.onsets = detectOnsets(click, windowSeconds, refractorySeconds, riseFraction, levelFraction);
    result.tempoPoints = tempoPoints(result.onsets, subdivision, toleranceSeconds);
    result.averageBPM = averageBPM(result.onsets, subdivision);
    return result;
}

}  // namespace selvy::ClickTempoMapper
