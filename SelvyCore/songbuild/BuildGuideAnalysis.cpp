#include "songbuild/BuildGuideAnalysis.h"

#include "cues/PerfCueFingerprints.h"
#include "racks/GuideStemAnalysis.h"

namespace selvy::songbuild {

GuideStemAnalyzer guideStemAnalyzer(std::vector<GuidePack::NamedFile> library,
                                    std::shared_ptr<const cues::GuideFingerprints> fingerprints)
{
    return [library = std::move(library), fingerprints = std::move(fingerprints)](const GuideAnalysisRequest& request) {
        racks::GuideAnalysisOptions options;
        options.fingerprints = fingerprints.get();
        options.useSpeech = request.speechRecognition;
        // The job's guide family speaks the song's guide; the analyzer's own family stands in
        // only when the job named none.
        options.library = request.familyCues.empty() ? library : request.familyCues;
        options.audioThreshold = static_cast<float>(request.threshold);
        options.language = request.language;
        options.cancel = request.cancel;
        std::vector<cuenames::MeterChange> meter;
        for (const liveset::TimeSignatureEvent& event : request.meters) meter.push_back({event.beat, event.code});
        std::vector<liveset::TimedName> rows;
        for (const racks::PlacedGuideCue& cue : racks::guideCues(request.guideStem, request.tempo, request.sections, meter, options))
            if (!cue.label.empty()) rows.push_back({music::BeatPosition::fromBeats(cue.beat), cue.label});
        return rows;
    };
}

GuideStemPreparer guideStemPreparer(std::shared_ptr<const cues::GuideFingerprints> fingerprints)
{
    return [fingerprints = std::move(fingerprints)](const std::filesystem::path& guideStem, const Executor& background,
                                                    const CancelToken& cancel) {
        std::vector<std::future<void>> work;
        if (!fingerprints) return work;
        // The fingerprint and the phrases each read the stem; side by side they take as long
        // as the longer of the two. A failure is met again, and reported, by the analysis; so
        // is a stop, which the build's own steps answer.
        work.push_back(runInBackground(background, [fingerprints, guideStem, cancel] {
            try {
                fingerprints->of(guideStem, cancel);
            } catch (const Cancelled&) {
            }
        }));
        work.push_back(runInBackground(background, [fingerprints, guideStem, cancel] {
            try {
                fingerprints->phrasesOf(guideStem, cancel);
            } catch (const Cancelled&) {
            }
        }));
        // The built-in performance-cue fingerprints are read once per process, on first use.
        work.push_back(runInBackground(background, [] { PerfCueFingerprints::builtin(); }));
        return work;
    };
}

}  // namespace selvy::songbuild
