// Template matching over a guide fingerprint.
#include "cues/GuideCueMatcher.h"

#include "cues/detail/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace selvy {

namespace {

constexpr double secondsPerFrame = GuideCueMatcher::hop / GuideCueMatcher::sampleRate;

// One template's matches: positions ranked by score, each kept when no kept one lies closer
// than `spacing` frames.
void collectMatches(const std::vector<float>& scores, float threshold, size_t spacing, const std::string& name,
                    double duration, std::vector<GuideCueMatcher::Detection>& out)
{
    std::vector<size_t> ranked;
    for (size_t p = 0; p < scores.size(); ++p) {
        if (scores[p] >= threshold) ranked.push_back(p);
    }
    // Stable: equal scores keep the lower position first.
    std::stable_sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });
    std::vector<bool> blocked(scores.size(), false);
    for (const size_t p : ranked) {
        if (blocked[p]) continue;
        out.push_back({name, static_cast<double>(p) * secondsPerFrame, scores[p], duration});
        const size_t from = p >= spacing - 1 ? p - (spacing - 1) : 0;
        const size_t to = std::min(scores.size(), p + spacing);
        std::fill(blocked.begin() + static_cast<std::ptrdiff_t>(from), blocked.begin() + static_cast<std::ptrdiff_t>(to), true);
    }
}

}  // namespace

std::vector<std::pair<size_t, size_t>> GuideCueMatcher::searchRanges(const SearchWindows* windows, const std::string& name,
                                                                     size_t guideFrames, size_t templateFrames)
{
    const size_t positions = guideFrames >= templateFrames ? guideFrames - templateFrames + 1 : 0;
    const std::vector<std::pair<double, double>>* entry = nullptr;
    if (windows) {
        const auto found = windows->find(name);
        if (found != windows->end() && !found->second.empty()) entry = &found->second;
    }
    if (!entry) return {{0, positions}};
    // Seconds become frame indices by truncation, as positions are 10 ms apart.
    auto frameOf = [](double seconds) -> double { return std::trunc(seconds * frameRate); };
    std::vector<std::pair<size_t, size_t>> ranges;
    for (const auto& [start, end] : *entry) {
        const double lowerValue = std::max(0.0, frameOf(start));
        const double upperValue = std::min(frameOf(end) + 1, static_cast<double>(positions));
        const double lowerClamped = std::min(lowerValue, static_cast<double>(positions));
        const auto lower = static_cast<size_t>(std::isfinite(lowerClamped) ? lowerClamped : 0);
        const auto upper = std::max(lower, static_cast<size_t>(std::isfinite(upperValue) ? std::max(upperValue, 0.0) : 0));
        ranges.emplace_back(lower, upper);
    }
    return ranges;
}

std::vector<GuideCueMatcher::Detection> GuideCueMatcher::detect(const GuideFingerprint& guide,
                                                                const std::vector<CueTemplate>& templates, float threshold,
                                                                double minGapSeconds, const SearchWindows* windows,
                                                                const Progress& progress)
{
    const size_t guideFrames = guide.frames;
    const double gapValue = std::trunc(minGapSeconds * frameRate);
    const size_t gapFrames = gapValue >= 1 && std::isfinite(gapValue) ? static_cast<size_t>(gapValue) : 1;
    const int total = static_cast<int>(templates.size());

    std::vector<Detection> found;
    std::vector<float> scores;
    for (size_t index = 0; index < templates.size(); ++index) {
        const CueTemplate& cue = templates[index];
        const size_t frames = cue.frames();
        const size_t values = frames * bands;
        const double energy = static_cast<double>(cues::detail::sumOfSquares(cue.mel.data(), values));
        const bool usable = cue.mel.size() >= minTemplateValues && frames < guideFrames &&
                            energy / static_cast<double>(frames) > guide.engFloorPerFrame;
        if (usable) {
            const size_t positions = guideFrames - frames + 1;
            scores.assign(positions, 0.0f);
            const double floorEnergy = static_cast<double>(frames) * guide.engFloorPerFrame;
            const double templateNorm = std::sqrt(std::max(energy, 0.000000001));
            for (const auto& [lower, upper] : searchRanges(windows, cue.name, guideFrames, frames)) {
                for (size_t p = lower; p < upper; ++p) {
                    const double windowEnergy = guide.prefix[p + frames] - guide.prefix[p];
                    const double denominator = std::sqrt(std::max(windowEnergy, floorEnergy)) * templateNorm;
                    // No dot product can exceed the product of the two norms: a quiet window
                    // whose best possible score stays under the threshold is left at 0, which
                    // no acceptance can tell apart from its real score (guides are mostly quiet).
                    if (threshold > 0 && denominator > 0 &&
                        std::sqrt(std::max(windowEnergy, 0.0)) * std::sqrt(energy) < (threshold - 0.001) * denominator)
                        continue;
                    const float dot = cues::detail::dotProduct(guide.mel.data() + p * bands, cue.mel.data(), values);
                    // A silent guide has no energy floor; its windows score 0 rather than 0/0.
                    const double score = denominator > 0 ? std::min(static_cast<double>(dot) / denominator, 1.0) : 0.0;
                    scores[p] = std::isfinite(score) ? static_cast<float>(score) : 0.0f;
                }
            }
            const double duration = static_cast<double>(frames) * secondsPerFrame;
            collectMatches(scores, threshold, std::max(gapFrames, frames), cue.name, duration, found);
        }
        if (progress) progress(static_cast<int>(index) + 1, total);
    }
    std::stable_sort(found.begin(), found.end(), [](const Detection& a, const Detection& b) { return a.seconds < b.seconds; });
    return found;
}

std::vector<GuideCueMatcher::Detection> GuideCueMatcher::detect(const std::filesystem::path& guide,
                                                                const std::vector<CueFile>& cues, float threshold,
                                                                double minGapSeconds, const Progress& progress)
{
    std::vector<CueTemplate> templates;
    for (const auto& cue : cues) {
        if (auto made = makeTemplate(cue.name, cue.url)) templates.push_back(std::move(*made));
    }
    const auto fingerprinted = fingerprint(guide);
    if (!fingerprinted) return {};
    return detect(*fingerprinted, templates, threshold, minGapSeconds, nullptr, progress);
}

std::vector<GuideCueMatcher::Detection> GuideCueMatcher::detect(const std::filesystem::path& guide,
                                                                const std::vector<CueTemplate>& templates, float threshold,
                                                                double minGapSeconds, const Progress& progress)
{
    const auto fingerprinted = fingerprint(guide);
    if (!fingerprinted) return {};
    return detect(*fingerprinted, templates, threshold, minGapSeconds, nullptr, progress);
}

}  // namespace selvy
