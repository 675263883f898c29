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
                                         std::string_view family, const AudioOptions& options)
{
    AudioFile::open(guide);  // says why a guide cannot be read
    std::vector<GuideCueMatcher::CueTemplate> templates;
    for (const auto& reference : references) {
        if (auto made = GuideCueMatcher::makeTemplate(reference.name, reference.url)) templates.push_back(std::move(*made));
    }
    if (!family.empty() && !options.userLibrary.empty()) {
        for (const auto& reference : GuidePack::altReferences(family, options.userLibrary)) {
            auto made = GuideCueMatcher::makeTemplate(reference.name, reference.url);
            if (made && !TemplateSongBuilder::isBundledFingerprint(*made)) templates.push_back(std::move(*made));
        }
    }
    static const std::vector<GuideCueMatcher::CueTemplate> none;
    const auto& builtins = !options.useBuiltins ? none : options.builtins ? *options.builtins : PerfCueFingerprints::builtin();
    const auto fingerprint = GuideCueMatcher::fingerprint(guide);
    if (!fingerprint) return {};

    const int total = static_cast<int>(templates.size() + builtins.size());
    auto relay = [&](int offset) -> GuideCueMatcher::Progress {
        if (!options.progress) return {};
        return [&options, offset, total](int done, int) { options.progress(offset + done, total); };
    };
    GuideCueSelection::Options selection;
    selection.threshold = options.threshold;
    // Matches a little under the threshold are only looked at as longer cues holding a count.
    auto detections = GuideCueMatcher::detect(*fingerprint, templates, options.threshold - selection.holderMargin, 0.5,
                                              nullptr, relay(0));
    if (!builtins.empty()) {
        const float threshold = std::max(options.builtinThreshold, options.threshold);
        auto more = GuideCueMatcher::detect(*fingerprint, builtins, threshold, 0.5, nullptr,
                                            relay(static_cast<int>(templates.size())));
        detections.insert(detections.end(), more.begin(), more.end());
    }
    return GuideCueSelection::selectCues(detections, selection);
}

std::optional<std::vector<GuideCueDetection>> speechCues(const std::filesystem::path& guide,
                                                         const std::vector<std::string>& vocabulary,
                                                         GuideTranscriber& transcriber, std::string_view language)
{
    const auto words = transcriber.transcribe(guide, vocabulary);
    if (!words) return std::nullopt;
    const std::set<std::string> names(vocabulary.begin(), vocabulary.end());
    std::vector<GuideCueDetection> found;
    for (const auto& cue : GuideSpeechCues::cues(*words, names, 3.0, false, language))
        found.push_back({cue.name, cue.seconds, 0.0f, 0.8});
    return found;
}

}  // namespace selvy::GuideCueScan
