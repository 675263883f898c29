#include "songbuild/BuildGuideAnalysis.h"

#include "racks/GuideStemAnalysis.h"

namespace selvy::TemplateSongBuilder {

GuideStemAnalyzer guideStemAnalyzer(std::vector<GuidePack::NamedFile> library)
{
    return [library = std::move(library)](const GuideAnalysisRequest& request) {
        GuideAnalysisOptions options;
        options.useSpeech = request.speechRecognition;
        // The job's guide family speaks the song's guide; the analyzer's own family stands in
        // only when the job named none.
        options.library = request.familyCues.empty() ? library : request.familyCues;
        options.audioThreshold = static_cast<float>(request.threshold);
        options.language = request.language;
        std::vector<MeterChange> meter;
        for (const TimeSignatureEvent& event : request.meters) meter.push_back({event.beat, event.code});
        std::vector<TimedName> rows;
        for (const PlacedGuideCue& cue : guideCues(request.guideStem, request.tempo, request.sections, meter, options))
            if (!cue.label.empty()) rows.push_back({cue.beat, cue.label});
        return rows;
    };
}

}  // namespace selvy::TemplateSongBuilder
