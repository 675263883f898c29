// Template matching over a guide fingerprint.
#include "cues/GuideCueMatcher.h"

#include "cues/detail/VectorMath.h"
#include "foundation/Executor.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <system_error>
#include <thread>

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

namespace {

// One template's matches over the guide, appended to `found`; `scores` is working space.
void detectOne(const GuideCueMatcher::GuideFingerprint& guide, const GuideCueMatcher::CueTemplate& cue, float threshold,
               size_t gapFrames, const GuideCueMatcher::SearchWindows* windows, std::vector<float>& scores,
               std::vector<GuideCueMatcher::Detection>& found)
{
    constexpr size_t bands = GuideCueMatcher::bands;
    const size_t guideFrames = guide.frames;
    const size_t frames = cue.frames();
    const size_t values = frames * bands;
    const double energy = static_cast<double>(cues::detail::sumOfSquares(cue.mel.data(), values));
    const bool usable = cue.mel.size() >= GuideCueMatcher::minTemplateValues && frames < guideFrames &&
                        energy / static_cast<double>(frames) > guide.engFloorPerFrame;
    if (!usable) return;
    const size_t positions = guideFrames - frames + 1;
    scores.assign(positions, 0.0f);
    const double floorEnergy = static_cast<double>(frames) * guide.engFloorPerFrame;
    const double templateNorm = std::sqrt(std::max(energy, 0.000000001));
    for (const auto& [lower, upper] : GuideCueMatcher::searchRanges(windows, cue.name, guideFrames, frames)) {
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

// How many parts the templates are split into to run at once: one per core, up to eight,
// and only when there is enough work (a long guide) to be worth a thread each.
size_t partsFor(size_t guideFrames, size_t templateCount)
{
    constexpr size_t framesWorthAPart = 60 * 100 * 20;  // a minute of guide for twenty templates
    const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    const size_t work = guideFrames * templateCount / framesWorthAPart;
    return std::clamp<size_t>(std::min(work, templateCount), 1, cores);
}

}  // namespace

std::vector<GuideCueMatcher::Detection> GuideCueMatcher::detect(const GuideFingerprint& guide,
                                                                const std::vector<CueTemplate>& templates, float threshold,
                                                                double minGapSeconds, const SearchWindows* windows,
                                                                const Progress& progress, const Executor* executor)
{
    const double gapValue = std::trunc(minGapSeconds * frameRate);
    const size_t gapFrames = gapValue >= 1 && std::isfinite(gapValue) ? static_cast<size_t>(gapValue) : 1;
    const int total = static_cast<int>(templates.size());

    // Each part matches a run of templates in order; the runs joined in order give what one
    // pass over all templates gives.
    auto matchRun = [&guide, &templates, threshold, gapFrames, windows](size_t from, size_t to) {
        std::vector<Detection> found;
        std::vector<float> scores;
        for (size_t index = from; index < to; ++index) detectOne(guide, templates[index], threshold, gapFrames, windows, scores, found);
        return found;
    };

    std::vector<Detection> found;
    const size_t parts = executor ? partsFor(guide.frames, templates.size()) : 1;
    if (parts <= 1) {
        for (size_t index = 0; index < templates.size(); ++index) {
            auto more = matchRun(index, index + 1);
            found.insert(found.end(), more.begin(), more.end());
            if (progress) progress(static_cast<int>(index) + 1, total);
        }
    } else {
        std::vector<std::pair<size_t, size_t>> runs;
        std::vector<std::future<std::vector<Detection>>> pending;
        for (size_t part = 0; part < parts; ++part) {
            const size_t from = templates.size() * part / parts;
            const size_t to = templates.size() * (part + 1) / parts;
            runs.emplace_back(from, to);
            if (part == 0) continue;  // the first run is this thread's own
            try {
                pending.push_back(runInBackground(*executor, [matchRun, from, to] { return matchRun(from, to); }));
            } catch (const std::system_error&) {
                std::promise<std::vector<Detection>> here;  // no thread to spare: run it here
                here.set_value(matchRun(from, to));
                pending.push_back(here.get_future());
            }
        }
        // Progress is reported from this thread, a run at a time. The runs read the guide and
        // the templates: when the progress stops the detection, they finish before it leaves.
        try {
            found = matchRun(runs[0].first, runs[0].second);
            if (progress) progress(static_cast<int>(runs[0].second), total);
            for (size_t part = 1; part < parts; ++part) {
                auto more = pending[part - 1].get();
                found.insert(found.end(), more.begin(), more.end());
                if (progress) progress(static_cast<int>(runs[part].second), total);
            }
        } catch (...) {
            for (auto& run : pending) {
                if (run.valid()) run.wait();
            }
            throw;
        }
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
