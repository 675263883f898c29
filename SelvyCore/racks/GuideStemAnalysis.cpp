#include "racks/GuideStemAnalysis.h"

#include "build/CueLookups.h"
#include "cues/GuideCueMatcher.h"
#include "cues/GuideSlicer.h"
#include "cues/GuideSpeechCues.h"
#include "cues/GuideStemCues.h"
#include "cues/GuideTranscriber.h"
#include "cues/PerfCueFingerprints.h"
#include "foundation/Text.h"
#include "library/TimeSignature.h"
#include "liveset/CueNameMatching.h"
#include "packs/AltReferences.h"
#include "racks/CueVocabulary.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace selvy::TemplateSongBuilder {

namespace {

double half(double beat) { return std::round(beat * 2) / 2; }

/// The meter code in force at `beat`: the last change at or before it, else the first, else 4/4.
int64_t meterAt(const std::vector<TimeSignatureEvent>& meter, double beat)
{
    if (meter.empty()) return 201;
    for (size_t i = meter.size(); i-- > 0;)
        if (meter[i].beat <= beat) return meter[i].code;
    return meter.front().code;
}

struct MeterShape {
    double bar = 4;
    double beat = 1;
    int64_t numerator = 4;
};

MeterShape shapeOf(int64_t code)
{
    const TimeSignature meter = TimeSignature::fromAbletonEncoded(code);
    MeterShape shape;
    shape.numerator = meter.numerator;
    shape.beat = 4.0 / static_cast<double>(std::max<int64_t>(1, meter.denominator));
    shape.bar = meter.denominator > 0 ? TimeSignature::barBeats(meter.numerator, meter.denominator) : 4;
    return shape;
}

bool cueNear(const std::vector<PlacedGuideCue>& cues, double beat)
{
    return std::any_of(cues.begin(), cues.end(), [&](const PlacedGuideCue& cue) { return std::fabs(cue.beat - beat) < 0.25; });
}

/// True when the reference's name is a performance cue, directly or in the guide's language.
bool isPerformanceReference(const std::string& name, const std::map<std::string, std::string>& translated)
{
    const std::string upper = Text::upper(name);
    if (perfCueNames().count(upper)) return true;
    const auto found = translated.find(upper);
    return found != translated.end() && perfCueNames().count(found->second);
}

void report(const GuideCueAnalysis& analysis, double fraction, const std::string& message)
{
    if (analysis.progress) analysis.progress(fraction, message);
}

}  // namespace

void appendGuideCue(double beat, const std::string& label, std::optional<double> start, std::optional<double> end,
                    const std::string& source, float score, std::vector<PlacedGuideCue>& cues,
                    const std::vector<TempoMap::Point>& tempoPoints)
{
    const double b = half(beat);
    if (b < -1e-6 || cueNear(cues, b)) return;
    const double from = std::max(0.0, start ? *start : secondsAtBeat(tempoPoints, b));
    const double to = std::max(end ? *end : from + 1.0, from + 0.05);
    cues.push_back({from, to, b, label, source, score});
}

std::vector<PlacedGuideCue> guideCues(const GuideCueAnalysis& analysis)
{
    const std::vector<TempoMap::Point>& tempo = analysis.tempoPoints;
    auto secs = [&](double beat) { return secondsAtBeat(tempo, beat); };
    auto beats = [&](double seconds) { return beatAtSeconds(tempo, seconds); };
    std::vector<PlacedGuideCue> placed;

    report(analysis, 0.02, "Analyzing guide…");
    std::vector<TimedName> sections;
    for (const TimedName& section : analysis.sections)
        if (section.beat > 1e-6 && !Text::trimWhitespace(section.name).empty() && Text::lower(section.name) != "count off")
            sections.push_back(section);
    std::stable_sort(sections.begin(), sections.end(), [](const TimedName& a, const TimedName& b) { return a.beat < b.beat; });

    // The count-in: the bar two before the first section gives ONE and TWO on its halves,
    // the last bar counts from TWO on its beats; its first beat is the announcement's.
    static const std::vector<std::string> countWords = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"};
    if (!sections.empty()) {
        const double first = sections.front().beat;
        const MeterShape shape = shapeOf(meterAt(analysis.meter, first + 1e-6));
        const double L = shape.bar;
        const double B = shape.beat;
        for (const auto& [word, position] : {std::pair<std::string, double>{"ONE", first - 2 * L}, {"TWO", first - 2 * L + L / 2}}) {
            const double b = half(position);
            if (b < -1e-6 || cueNear(placed, b)) continue;
            const double start = std::max(0.0, secs(b));
            placed.push_back({start, start + 1.0, b, word, "count", 0});
        }
        const int64_t last = std::clamp<int64_t>(shape.numerator, 2, 7);
        for (int64_t k = 2; k <= last; ++k) {
            const double position = first - L + static_cast<double>(k - 1) * B;
            const double b = half(position);
            if (b < -1e-6 || cueNear(placed, b)) continue;
            const double start = std::max(0.0, secs(position));
            placed.push_back({start, std::max(start + 0.05, secs(position + B)), b, countWords[static_cast<size_t>(k - 1)], "count", 0});
        }
    }

    // One announcement per section, a bar (of the meter just before it) ahead of it.
    report(analysis, 0.05, "Placing section cues…");
    for (size_t i = 0; i < sections.size(); ++i) {
        const std::string label = sectionCueLabel(sections[i].name, analysis.library);
        const double P = sections[i].beat - shapeOf(meterAt(analysis.meter, sections[i].beat - 0.001 + 1e-6)).bar;
        const double b = half(P);
        if (b < -1e-6 || cueNear(placed, b)) continue;
        double start = 0;
        double end = 0;
        if (i == 0) {
            start = std::max(0.0, secs(P));
            end = std::max(start + 0.05, secs(P + shapeOf(meterAt(analysis.meter, P + 1e-6)).beat));
        } else {
            start = std::max(0.0, secs(b));
            end = start + 1.0;
        }
        placed.push_back({start, end, b, label, "section", 0});
    }
    std::vector<double> fixedBeats;
    for (const PlacedGuideCue& cue : placed) fixedBeats.push_back(cue.beat);

    // The references the voice may have spoken performance cues with.
    const std::map<std::string, std::string> translated = translatedPerfCueNames(analysis.language);
    std::vector<GuidePack::NamedFile> references;
    for (const GuidePack::NamedFile& file : analysis.perfReference.empty() ? analysis.library : analysis.perfReference)
        if (isPerformanceReference(file.name, translated)) references.push_back(file);
    std::vector<GuideCueMatcher::CueTemplate> templates;
    for (const GuidePack::NamedFile& file : references)
        if (auto made = GuideCueMatcher::makeTemplate(file.name, file.url)) templates.push_back(std::move(*made));
    if (!analysis.family.empty() && !analysis.userLibrary.empty())
        for (const GuidePack::NamedFile& file : GuidePack::altReferences(analysis.family, analysis.userLibrary)) {
            if (!isPerformanceReference(file.name, translated)) continue;
            auto made = GuideCueMatcher::makeTemplate(file.name, file.url);
            if (made && !isBundledFingerprint(*made)) templates.push_back(std::move(*made));
        }
    std::vector<GuideCueMatcher::CueTemplate> builtins;
    for (const GuideCueMatcher::CueTemplate& fingerprint : analysis.builtins ? *analysis.builtins : PerfCueFingerprints::builtin())
        if (perfCueNames().count(Text::upper(fingerprint.name))) builtins.push_back(fingerprint);

    std::vector<GuideCueDetection> detections;
    if (!templates.empty() || !builtins.empty()) {
        // The stem is analysed once and shared by both passes.
        if (const auto guide = GuideCueMatcher::fingerprint(analysis.guideStem)) {
            auto relay = [&](double from, double span) {
                return [&analysis, from, span](int done, int total) {
                    report(analysis, from + span * done / std::max(total, 1),
                           "Matching cues " + std::to_string(done) + "/" + std::to_string(total));
                };
            };
            if (!templates.empty())
                detections = GuideCueMatcher::detect(*guide, templates, analysis.audioThreshold, 0.5, nullptr, relay(0.1, 0.5));
            if (!builtins.empty()) {
                auto more = GuideCueMatcher::detect(*guide, builtins, std::max(builtinAudioThreshold, analysis.audioThreshold), 0.5,
                                                    nullptr, relay(0.6, 0.1));
                detections.insert(detections.end(), more.begin(), more.end());
            }
        }
    }

    std::vector<GuideSpeechCues::SpokenCue> spoken;
    if (analysis.useSpeech) {
        NameSet sectionKeys;
        for (const TimedName& section : sections) sectionKeys.insert(sectionWordKey(sectionCueLabel(section.name, analysis.library)));
        std::set<std::string> vocabulary;
        for (const std::string& name : perfCueNames())
            if (isSpeechVocabularyWord(name, TemplateSongBuilder::countWords(), sectionKeys)) vocabulary.insert(name);
        for (const GuidePack::NamedFile& file : analysis.library)
            if (const std::string name = Text::upper(file.name); isSpeechVocabularyWord(name, TemplateSongBuilder::countWords(), sectionKeys))
                vocabulary.insert(name);
        report(analysis, 0.75, "Transcribing guide…");
        // Transcription stays with the English recogniser: it is the one the system ships.
        const std::unique_ptr<GuideTranscriber> transcriber = GuideTranscriberFactory::make("en_US");
        if (transcriber)
            if (const auto tokens = transcriber->transcribe(analysis.guideStem, {vocabulary.begin(), vocabulary.end()}))
                spoken = GuideSpeechCues::cues(*tokens, vocabulary, 3.0, false, analysis.language);
    }

    // Accepting detections: the strongest audio match wins its neighbourhood; speech only
    // adds what audio did not already hear.
    report(analysis, 0.9, "Placing cues…");
    std::stable_sort(detections.begin(), detections.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    std::vector<FoundCue> accepted;
    for (const GuideCueDetection& detection : detections) {
        if (detection.score < analysis.audioThreshold) continue;
        if (std::any_of(accepted.begin(), accepted.end(), [&](const FoundCue& cue) { return std::fabs(cue.seconds - detection.seconds) < 0.6; }))
            continue;
        accepted.push_back({detection.name, detection.seconds, detection.duration, "audio", detection.score});
    }
    const size_t audioCount = accepted.size();
    for (const GuideSpeechCues::SpokenCue& cue : spoken) {
        if (std::any_of(accepted.begin(), accepted.begin() + static_cast<std::ptrdiff_t>(audioCount),
                        [&](const FoundCue& found) { return std::fabs(found.seconds - cue.seconds) < 0.7; }))
            continue;
        if (cueHeardNear(accepted, cue.name, tempo, beats(std::max(0.0, cue.seconds)))) continue;
        accepted.push_back({cue.name, cue.seconds, 0.8, "speech", 0});
    }

    const std::vector<GuideSlicer::Phrase> phrases = GuideSlicer::phrases(analysis.guideStem, {0.18, 0.12, 0.04, 0.06f, 0.02});
    struct PhraseStart {
        double beat = 0;  // the phrase's start, in seconds, under the name nearestPoint looks for
        size_t index = 0;
    };
    std::vector<PhraseStart> starts;
    for (size_t i = 0; i < phrases.size(); ++i) starts.push_back({phrases[i].start, i});

    std::stable_sort(accepted.begin(), accepted.end(), [](const FoundCue& a, const FoundCue& b) { return a.seconds < b.seconds; });
    std::vector<TimedName> placedPerformance;
    std::vector<double> usedPhraseStarts;
    for (const FoundCue& cue : accepted) {
        const double s = cue.seconds;
        const GuideSlicer::Phrase* phrase = nullptr;
        for (const GuideSlicer::Phrase& candidate : phrases)
            if (candidate.start - 0.3 <= s && s <= candidate.end + 0.3) {
                phrase = &candidate;
                break;
            }
        if (!phrase)
            if (const auto nearest = nearestPoint(starts, s); nearest && std::fabs(nearest->beat - s) <= 1.0) phrase = &phrases[nearest->index];
        double start = phrase ? phrase->start : s;
        if (cue.source == "audio" && s - start > 0.6) start = s;
        start = std::max(0.0, start);
        const double b = beats(start);
        if (std::any_of(fixedBeats.begin(), fixedBeats.end(), [&](double fixed) { return std::fabs(fixed - b) < 1.0; })) continue;
        if (hasCue(placedPerformance, cue.name, b)) continue;
        placedPerformance.push_back({b, cue.name});
        double end = 0;
        if (phrase) {
            end = std::min(start + 2.0, phrase->end);
            usedPhraseStarts.push_back(phrase->start);
        } else {
            end = cue.duration > 0.05 ? start + cue.duration : start + 1.0;
        }
        appendGuideCue(b, cue.name, start, std::max(end, start + 0.2), cue.source, cue.score, placed, tempo);
    }

    // Phrases nothing explains become unlabelled cues the user can name later.
    if (analysis.useSpeech) {
        const double after = sections.empty() ? 0.2 : secs(sections.front().beat) + 0.2;
        double lastUnlabelled = -100;
        for (const GuideSlicer::Phrase& phrase : phrases) {
            if (!(phrase.start > after && phrase.end - phrase.start > 0.15)) continue;
            if (std::any_of(usedPhraseStarts.begin(), usedPhraseStarts.end(), [&](double used) { return std::fabs(used - phrase.start) < 0.05; }))
                continue;
            if (std::any_of(placed.begin(), placed.end(),
                            [&](const PlacedGuideCue& cue) { return cue.end + 0.3 > phrase.start && phrase.end > cue.start - 0.3; }))
                continue;
            const double b = half(beats(std::max(0.0, phrase.start)));
            if (std::any_of(placed.begin(), placed.end(), [&](const PlacedGuideCue& cue) { return std::fabs(cue.beat - b) < 1.0; })) continue;
            if (b - lastUnlabelled < 2.0) continue;
            appendGuideCue(b, "", phrase.start, phrase.end, "none", 0, placed, tempo);
            lastUnlabelled = b;
        }
    }

    report(analysis, 1.0, "Done");
    std::stable_sort(placed.begin(), placed.end(), [](const PlacedGuideCue& a, const PlacedGuideCue& b) { return a.beat < b.beat; });
    return placed;
}

GuideStemAnalyzer guideStemAnalyzer(std::vector<GuidePack::NamedFile> library)
{
    return [library = std::move(library)](const GuideAnalysisRequest& request) {
        GuideCueAnalysis analysis;
        analysis.guideStem = request.guideStem;
        analysis.tempoPoints = request.tempo;
        analysis.sections = request.sections;
        analysis.meter = request.meters;
        analysis.useSpeech = request.speechRecognition;
        analysis.library = library;
        analysis.audioThreshold = static_cast<float>(request.threshold);
        analysis.language = request.language;
        std::vector<TimedName> rows;
        for (const PlacedGuideCue& cue : guideCues(analysis))
            if (!cue.label.empty()) rows.push_back({cue.beat, cue.label});
        return rows;
    };
}

}  // namespace selvy::TemplateSongBuilder
