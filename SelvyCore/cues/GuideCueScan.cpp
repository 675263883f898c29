#include "cues/GuideCueScan.h"

#include "audio/AudioFile.h"
#include "cues/GuideCueSelection.h"
#include "cues/GuideSpeechCues.h"
#include "cues/GuideStemCues.h"
#include "cues/PerfCueFingerprints.h"
#include "cues/AltReferences.h"

#include <set>

namespace selvy::GuideCueScan {

std::vector<GuideCueDetection> audioCues(const std::filesystem::path& guide, const std::vector<GuidePack::NamedFile>& references,
                                         std::string_view family, const AudioOptions& options, const Progress& progress)
{
    progress.step(0, "Reading the guide");
    AudioFile::open(guide);  // says why a guide cannot be read
    std::vector<GuideCueMatcher::CueTemplate> templates;
    for (const auto& reference : references) {
        progress.check();
        if (auto made = GuideCueMatcher::makeTemplate(reference.name, reference.url)) templates.push_back(std::move(*made));
    }
    if (!family.empty() && !options.userLibrary.empty()) {
        for (const auto& reference : GuidePack::altReferences(family, options.userLibrary)) {
            progress.check();
            auto made = GuideCueMatcher::makeTemplate(reference.name, reference.url);
            if (made && !TemplateSongBuilder::isBundledFingerprint(*made)) templates.push_back(std::move(*made));
        }
    }
    static const std::vector<GuideCueMatcher::CueTemplate> none;
    const auto& builtins = !options.useBuiltins ? none : options.builtins ? *options.builtins : PerfCueFingerprints::builtin();
    progress.step(0.1, "Reading the guide");
    const auto samples = GuideCueMatcher::loadMono16k(guide);
    progress.step(0.2, "Reading the guide");
    const auto fingerprint = samples ? GuideCueMatcher::fingerprint(GuideCueMatcher::logMel(*samples)) : std::nullopt;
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
    GuideCueSelection::Options selection;
    selection.threshold = options.threshold;
    // Matches a little under the threshold are only looked at as longer cues holding a count.
    auto detections = GuideCueMatcher::detect(*fingerprint, templates, options.threshold - selection.holderMargin, 0.5,
                                              nullptr, relay(0), options.executor);
    if (!builtins.empty()) {
        const float threshold = std::max(options.builtinThreshold, options.threshold);
        auto more = GuideCueMatcher::detect(*fingerprint, builtins, threshold, 0.5, nullptr,
                                            relay(static_cast<int>(templates.size())), options.executor);
        detections.insert(detections.end(), more.begin(), more.end());
    }
    std::vector<GuideCueDetection> cues = GuideCueSelection::selectCues(detections, selection);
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
