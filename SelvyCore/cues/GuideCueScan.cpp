/*
 * Turns a guide recording into a time-ordered list of performance cues, either by matching sound
 * templates or by reading a transcript. For matching, audioCues filters the recordings by name
 * through PerformanceNames, makes templates from them, fingerprints the guide once, and passes
 * both to matches. That gives overlapping candidates from different templates, which
 * acceptedByScore thins to one per moment before the final sort by time. speechCues is a separate
 * route that shares nothing with this but the result type.
 */
#include "cues/GuideCueScan.h"

#include "audio/AudioFile.h"
#include "cues/GuideSpeechCues.h"
#include "cues/GuideStemCues.h"
#include "cues/PerfCueFingerprints.h"
#include "cues/AltReferences.h"
#include "foundation/Executor.h"
#include "foundation/Text.h"
#include "liveset/Orderings.h"
#include "packs/GuidePackIndex.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <exception>
#include <future>
#include <set>
#include <system_error>
#include <thread>

namespace selvy::GuideCueScan {

namespace {

// The templates of the recordings, in their order (absent where one does not load), made
// in parts at once on the executor when there is one and enough of them.
std::vector<std::optional<GuideCueMatcher::CueTemplate>> makeTemplates(const std::vector<GuidePack::NamedFile>& recordings,
                                                                       const Executor* executor, const Progress& progress)
{
    std::vector<std::optional<GuideCueMatcher::CueTemplate>> made(recordings.size());
    // Each run writes only its own slots of a vector sized beforehand, so parallel runs need no
    // lock, and made[i] still belongs to recordings[i] whichever run ends first.
    auto makeRun = [&recordings, &made](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) made[i] = GuideCueMatcher::makeTemplate(recordings[i].name, recordings[i].url);
    };
    constexpr size_t recordingsPerPart = 8;
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1.
    const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    // Fewer than 16 recordings stay on this thread: 15 / 8 gives 1 part. With 26 recordings and at
    // least three cores there are 3 parts.
    const size_t parts = executor ? std::clamp<size_t>(recordings.size() / recordingsPerPart, 1, cores) : 1;
    if (parts <= 1) {
        for (size_t i = 0; i < recordings.size(); ++i) {
            progress.check();
            makeRun(i, i + 1);
        }
        return made;
    }
    std::vector<std::future<void>> pending;
    for (size_t part = 1; part < parts; ++part) {
        // Multiplying before dividing spreads the remainder and leaves no gap between runs: 26
        // recordings in 3 parts give 0–8, 8–17 and 17–26, upper ends excluded.
        const size_t from = recordings.size() * part / parts;
        const size_t to = recordings.size() * (part + 1) / parts;
        try {
            pending.push_back(runInBackground(*executor, [makeRun, from, to] { makeRun(from, to); }));
        } catch (const std::system_error&) {
            makeRun(from, to);  // no thread to spare: made here
        }
    }
    // The parts write into `made`: they all finish before it is read or left.
    std::exception_ptr failure;
    try {
        // The end of this run equals the start of part 1, since size * 1 / parts is the same
        // division.
        makeRun(0, recordings.size() / parts);
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& run : pending) {
        try {
            run.get();
        } catch (...) {
            // Only the first failure is kept, this thread's own before those of the parts; the
            // loop goes on so that the remaining parts are still waited for.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    // The parallel path checks once, after all parts are done, whereas the sequential path checks
    // before each recording.
    progress.check();
    return made;
}

}  // namespace

PerformanceNames::PerformanceNames(std::string_view language, const GuidePackIndex* pack, std::string_view family)
    : m_translated(cuenames::translatedPerfCueNames(language))
{
    // Without a pack or a family the map stays empty, and says() then relies on the English and
    // translated names alone.
    if (pack && !family.empty()) m_spellings = pack->spellingMap(family);
}

// Tries the name as an English performance cue, then as a translation of one, then as a spelling
// from the pack. The first two look up the upper-case form, the last the form normalizedCueName
// gives.
bool PerformanceNames::says(const std::string& name) const
{
    const std::string upper = Text::upper(name);
    const cuenames::NameSet& performance = cuenames::perfCueNames();
    if (performance.contains(upper)) return true;
    if (const auto english = m_translated.find(upper); english != m_translated.end() && performance.contains(english->second)) return true;
    const auto spelled = m_spellings.find(GuidePack::normalizedCueName(name));
    if (spelled == m_spellings.end()) return false;
    const std::string cue = Text::upper(spelled->second);
    return cue != upper && performance.contains(cue);
}

// Returns a reference to either `all` or `storage`, so both must outlive the result, and `storage`
// must not be changed while it is in use. Copies are made only when some template has to be left
// out.
const std::vector<GuideCueMatcher::CueTemplate>& performanceBuiltins(const std::vector<GuideCueMatcher::CueTemplate>& all,
                                                                     std::vector<GuideCueMatcher::CueTemplate>& storage)
{
    const auto isPerformanceCue = [](const GuideCueMatcher::CueTemplate& builtin) { return cuenames::perfCueNames().contains(Text::upper(builtin.name)); };
    if (std::all_of(all.begin(), all.end(), isPerformanceCue)) return all;
    storage.clear();
    std::copy_if(all.begin(), all.end(), std::back_inserter(storage), isPerformanceCue);
    return storage;
}

std::vector<GuideCueDetection> matches(const GuideCueMatcher::GuideFingerprint& guide,
                                       const std::vector<GuideCueMatcher::CueTemplate>& templates,
                                       const std::vector<GuideCueMatcher::CueTemplate>& builtins, const Hearing& hearing)
{
    auto detections = GuideCueMatcher::detect(guide, templates, hearing.threshold, 0.5, nullptr, hearing.templateProgress, hearing.executor);
    if (!builtins.empty()) {
        // Built-ins may be held to a stricter threshold than the other templates, never a looser
        // one: 0.6 for built-ins with 0.7 in general gives 0.7.
        const float threshold = std::max(hearing.builtinThreshold, hearing.threshold);
        auto more = GuideCueMatcher::detect(guide, builtins, threshold, 0.5, nullptr, hearing.builtinProgress, hearing.executor);
        detections.insert(detections.end(), more.begin(), more.end());
    }
    return detections;
}

// Greedy choice: an earlier detection in the order wins over later ones within 0.6 seconds. Only
// accepted ones block: if the order is 10.0, 10.5, 11.0 seconds, 10.5 is dropped, yet 11.0 stays
// because it is a full second from 10.0.
std::vector<GuideCueDetection> acceptedByScore(std::vector<GuideCueDetection> detections, float threshold)
{
    liveset::orderDetectionsByScore(detections);
    std::vector<GuideCueDetection> accepted;
    for (GuideCueDetection& detection : detections) {
        // Written as a negation so that a NaN score is dropped too.
        if (!(detection.score >= threshold)) continue;
        const bool near = std::any_of(accepted.begin(), accepted.end(),
                                      [&](const GuideCueDetection& taken) { return std::abs(taken.seconds - detection.seconds) <= 0.6; });
        if (!near) accepted.push_back(std::move(detection));
    }
    return accepted;
}

std::vector<GuideCueDetection> audioCues(const std::filesystem::path& guide, const std::vector<GuidePack::NamedFile>& references,
                                         std::string_view family, const AudioOptions& options, const Progress& progress)
{
    progress.step(0, "Reading the guide");
    AudioFile::open(guide);  // says why a guide cannot be read
    const PerformanceNames performance(options.language, options.pack, family);
    std::vector<GuidePack::NamedFile> recordings;
    for (const GuidePack::NamedFile& reference : references)
        if (performance.says(reference.name)) recordings.push_back(reference);
    // Marks where the given references end and the learned takes begin; the template loop below
    // relies on this index, so nothing may be inserted before it.
    const size_t ownCount = recordings.size();
    if (!family.empty() && !options.userLibrary.empty()) {
        for (const GuidePack::NamedFile& alternate : GuidePack::altReferences(family, options.userLibrary))
            if (performance.says(alternate.name)) recordings.push_back(alternate);
    }
    auto made = makeTemplates(recordings, options.executor, progress);
    std::vector<GuideCueMatcher::CueTemplate> templates;
    for (size_t i = 0; i < made.size(); ++i) {
        // A learned take that is one of the built-in fingerprints is matched once, as that.
        if (made[i] && (i < ownCount || !cues::isBundledFingerprint(*made[i])))
            templates.push_back(std::move(*made[i]));
    }
    static const std::vector<GuideCueMatcher::CueTemplate> none;
    std::vector<GuideCueMatcher::CueTemplate> someBuiltins;
    const auto& builtins = !options.useBuiltins ? none
                                                : performanceBuiltins(options.builtins ? *options.builtins : PerfCueFingerprints::builtin(), someBuiltins);
    progress.step(0.1, "Reading the guide");
    const auto samples = GuideCueMatcher::loadMono16k(guide);
    progress.step(0.2, "Reading the guide");
    // A guide that decodes to no samples still yields one padded frame, which is below the five a
    // fingerprint needs, so it ends in the empty result below.
    const auto fingerprint = samples ? GuideCueMatcher::fingerprint(GuideCueMatcher::guideLogMel(*samples)) : std::nullopt;
    if (!fingerprint) {
        progress.step(1, "Listened");
        return {};
    }
    progress.step(0.3, "Listening for cues");

    const int total = static_cast<int>(templates.size() + builtins.size());
    // Each template is one pass over the whole guide: the token is checked after every one.
    auto relay = [&](int offset) -> GuideCueMatcher::Progress {
        // Both passes share one scale. With 10 templates and 30 built-ins, the fifth built-in
        // reports 15 of 40, an overall 0.3 + 0.7 * 0.375 = 0.5625. When there are no templates at
        // all this is never called, so total is not 0 in the division.
        return [&options, &progress, offset, total](int done, int) {
            if (options.progress) options.progress(offset + done, total);
            progress.step(0.3 + 0.7 * static_cast<double>(offset + done) / static_cast<double>(total), "Listening for cues");
        };
    };
    Hearing hearing;
    hearing.threshold = options.threshold;
    hearing.builtinThreshold = options.builtinThreshold;
    hearing.executor = options.executor;
    hearing.templateProgress = relay(0);
    hearing.builtinProgress = relay(static_cast<int>(templates.size()));
    std::vector<GuideCueDetection> cues = acceptedByScore(matches(*fingerprint, templates, builtins, hearing), options.threshold);
    std::stable_sort(cues.begin(), cues.end(), [](const GuideCueDetection& a, const GuideCueDetection& b) { return a.seconds < b.seconds; });
    progress.step(1, "Listened");
    return cues;
}

// Absent means the transcriber gave no words; an empty list means there were words but no cue
// among them.
std::optional<std::vector<GuideCueDetection>> speechCues(const std::filesystem::path& guide,
                                                         const std::vector<std::string>& vocabulary,
                                                         GuideTranscriber& transcriber, std::string_view language,
                                                         const Progress& progress)
{
    progress.step(0, "Transcribing the guide");
    const auto words = transcriber.transcribeCancellable(guide, vocabulary, progress);
    progress.step(1, "Transcribed the guide");
    if (!words) return std::nullopt;
    const std::set<std::string> names(vocabulary.begin(), vocabulary.end());
    std::vector<GuideCueDetection> found;
    for (const auto& cue : GuideSpeechCues::cues(*words, names, 3.0, false, language))
        found.push_back({cue.name, cue.seconds, 0.0f, 0.8});
    return found;
}

}  // namespace selvy::GuideCueScan
