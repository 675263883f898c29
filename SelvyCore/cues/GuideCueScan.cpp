#include "cues/GuideCueScan.h"

#include "audio/AudioFile.h"
#include "cues/GuideCueSelection.h"
#include "cues/GuideSpeechCues.h"
#include "cues/GuideStemCues.h"
#include "cues/PerfCueFingerprints.h"
#include "cues/AltReferences.h"
#include "foundation/Executor.h"

#include <algorithm>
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
    auto makeRun = [&recordings, &made](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) made[i] = GuideCueMatcher::makeTemplate(recordings[i].name, recordings[i].url);
    };
    constexpr size_t recordingsPerPart = 8;
    const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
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
        makeRun(0, recordings.size() / parts);
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& run : pending) {
        try {
            run.get();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    progress.check();
    return made;
}

}  // namespace

std::vector<GuideCueDetection> heardCues(const GuideCueMatcher::GuideFingerprint& guide,
                                         const std::vector<GuideCueMatcher::CueTemplate>& templates,
                                         const std::vector<GuideCueMatcher::CueTemplate>& builtins, const Hearing& hearing)
{
    GuideCueSelection::Options selection;
    selection.threshold = hearing.threshold;
    // Matches a little under the threshold are only looked at as longer cues holding a count.
    auto detections = GuideCueMatcher::detect(guide, templates, hearing.threshold - selection.holderMargin, 0.5, nullptr,
                                              hearing.templateProgress, hearing.executor);
    if (!builtins.empty()) {
        const float threshold = std::max(hearing.builtinThreshold, hearing.threshold);
        auto more = GuideCueMatcher::detect(guide, builtins, threshold, 0.5, nullptr, hearing.builtinProgress, hearing.executor);
        detections.insert(detections.end(), more.begin(), more.end());
    }
    return GuideCueSelection::selectCues(detections, selection);
}

std::vector<GuideCueDetection> audioCues(const std::filesystem::path& guide, const std::vector<GuidePack::NamedFile>& references,
                                         std::string_view family, const AudioOptions& options, const Progress& progress)
{
    progress.step(0, "Reading the guide");
    AudioFile::open(guide);  // says why a guide cannot be read
    std::vector<GuidePack::NamedFile> recordings = references;
    const size_t ownCount = recordings.size();
    if (!family.empty() && !options.userLibrary.empty()) {
        const auto alternates = GuidePack::altReferences(family, options.userLibrary);
        recordings.insert(recordings.end(), alternates.begin(), alternates.end());
    }
    auto made = makeTemplates(recordings, options.executor, progress);
    std::vector<GuideCueMatcher::CueTemplate> templates;
    for (size_t i = 0; i < made.size(); ++i) {
        // A learned take that is one of the built-in fingerprints is matched once, as that.
        if (made[i] && (i < ownCount || !cues::isBundledFingerprint(*made[i])))
            templates.push_back(std::move(*made[i]));
    }
    static const std::vector<GuideCueMatcher::CueTemplate> none;
    const auto& builtins = !options.useBuiltins ? none : options.builtins ? *options.builtins : PerfCueFingerprints::builtin();
    progress.step(0.1, "Reading the guide");
    const auto samples = GuideCueMatcher::loadMono16k(guide);
    progress.step(0.2, "Reading the guide");
    const auto fingerprint = samples ? GuideCueMatcher::fingerprint(GuideCueMatcher::guideLogMel(*samples)) : std::nullopt;
    if (!fingerprint) {
        progress.step(1, "Listened");
        return {};
    }
    progress.step(0.3, "Listening for cues");

    const int total = static_cast<int>(templates.size() + builtins.size());
    // Each template is one pass over the whole guide: the token is checked after every one.
    auto relay = [&](int offset) -> GuideCueMatcher::Progress {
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
    std::vector<GuideCueDetection> cues = heardCues(*fingerprint, templates, builtins, hearing);
    progress.step(1, "Listened");
    return cues;
}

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
