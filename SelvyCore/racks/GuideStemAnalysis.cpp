#include "racks/GuideStemAnalysis.h"

#include "cues/GuideCueScan.h"
#include "cues/GuideSlicer.h"
#include "cues/GuideSpeechCues.h"
#include "cues/GuideStemCues.h"
#include "cues/GuideTranscriber.h"
#include "cues/PerfCueFingerprints.h"
#include "foundation/Text.h"
#include "music/TempoSequence.h"
#include "music/TimeSignature.h"
#include "cuenames/CueNameMatching.h"
#include "liveset/Orderings.h"
#include "liveset/TempoAutomation.h"
#include "cues/AltReferences.h"
#include "cuenames/CueLanguages.h"
#include "packs/GuidePackIndex.h"
#include "racks/detail/RackHelpers.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <set>

namespace selvy::racks {

namespace fs = std::filesystem;

namespace {

using detail::kFourFour;
const std::vector<std::string> kAnnouncedCounts = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"};

double half(double beat) { return std::round(beat * 2) / 2; }

/// The song's tempo, sorted once for the beat ↔ seconds conversions (the rules of
/// `liveset::secondsAtBeat` and `liveset::beatAtSeconds`).
class Clock {
public:
    explicit Clock(std::vector<TempoMap::Point> points)
        : m_seconds(points, music::tempoRules::setSeconds), m_beats(std::move(points), music::tempoRules::setBeats)
    {
    }
    double secs(double beat) const { return m_seconds.secondsAt(beat); }
    double beats(double seconds) const { return m_beats.beatAt(seconds); }
    const std::vector<TempoMap::Point>& points() const { return m_beats.points(); }

private:
    music::TempoSequence m_seconds;
    music::TempoSequence m_beats;
};

/// The meter code in force at `beat`: the last change at or before it, else the first
/// change's, else 4/4.
int64_t meterAt(const std::vector<cuenames::MeterChange>& meter, double beat)
{
    for (auto it = meter.rbegin(); it != meter.rend(); ++it)
        if (it->beat <= beat) return it->encoded;
    return meter.empty() ? kFourFour : meter.front().encoded;
}

/// The length of one beat of the meter: a quarter for x/4, an eighth for x/8.
double beatLength(int64_t code) { return 4.0 / static_cast<double>(std::max<int64_t>(1, TimeSignature::fromAbletonEncoded(code).denominator)); }

/// True when a same-named cue (any case) was placed within 4 beats of `beat`.
bool hasCue(const std::vector<liveset::TimedName>& placed, std::string_view name, double beat)
{
    return std::any_of(placed.begin(), placed.end(), [&](const liveset::TimedName& cue) {
        return Text::caseInsensitiveCompare(cue.name, name) == 0 && std::abs(cue.beat.beats() - beat) <= 4;
    });
}

void report(const GuideAnalysisOptions& options, double fraction, const std::string& message)
{
    if (options.progress) options.progress(fraction, message);
}

std::vector<GuidePack::NamedFile> alternateReferences(const GuideAnalysisOptions& options)
{
    if (options.family.empty()) return {};
    try {
        return GuidePack::altReferences(options.family, options.userLibrary);
    } catch (const std::exception&) {
        return {};  // a family path that names no folder has no alternate references
    }
}

/// The templates of the references that say a performance cue, then of the family's
/// alternate takes of those that are no copy of a built-in fingerprint.
std::vector<GuideCueMatcher::CueTemplate> referenceTemplates(const GuideAnalysisOptions& options)
{
    const GuideCueScan::PerformanceNames performance(options.language, options.pack, options.family);
    const std::vector<GuidePack::NamedFile>& references = options.perfReference.empty() ? options.library : options.perfReference;
    std::vector<GuideCueMatcher::CueTemplate> templates;
    for (const GuidePack::NamedFile& reference : references) {
        if (!performance.says(reference.name)) continue;
        if (auto cueTemplate = GuideCueMatcher::makeTemplate(reference.name, reference.url)) templates.push_back(std::move(*cueTemplate));
    }
    for (const GuidePack::NamedFile& reference : alternateReferences(options)) {
        if (!performance.says(reference.name)) continue;
        auto cueTemplate = GuideCueMatcher::makeTemplate(reference.name, reference.url);
        if (cueTemplate && !cues::isBundledFingerprint(*cueTemplate)) templates.push_back(std::move(*cueTemplate));
    }
    return templates;
}

std::vector<GuideCueMatcher::Detection> audioDetections(const fs::path& guideStem, const GuideAnalysisOptions& options)
{
    const std::vector<GuideCueMatcher::CueTemplate> templates = referenceTemplates(options);
    std::vector<GuideCueMatcher::CueTemplate> someBuiltins;
    const std::vector<GuideCueMatcher::CueTemplate>& builtins =
        GuideCueScan::performanceBuiltins(options.builtins ? *options.builtins : PerfCueFingerprints::builtin(), someBuiltins);
    if (templates.empty() && builtins.empty()) return {};

    const std::shared_ptr<const GuideCueMatcher::GuideFingerprint> guide =
        options.fingerprints ? options.fingerprints->of(guideStem, options.cancel) : cues::GuideFingerprints().of(guideStem, options.cancel);
    if (!guide) return {};
    const auto relay = [&](double from, double span) {
        return [&options, from, span](int done, int total) {
            report(options, from + span * done / std::max(total, 1),
                   "Matching cues " + std::to_string(done) + "/" + std::to_string(total));
        };
    };
    // Heard as `kestrova cues detect` hears it: the one threshold for the references.
    GuideCueScan::Hearing hearing;
    hearing.threshold = options.audioThreshold;
    hearing.templateProgress = relay(0.1, 0.5);
    hearing.builtinProgress = relay(0.6, 0.1);
    return GuideCueScan::matches(*guide, templates, builtins, hearing);
}

/// What the guide is listened for, and which of the names heard become cues.
struct SpeechVocabulary {
    /// The performance cues, the family's cue names and the song's own section cues: every
    /// name the guide may say, so that each is heard as itself and none is taken for another.
    std::set<std::string> heard;
    /// The song's section words: the announcements place those, so a section word heard
    /// gives no speech cue.
    cuenames::NameSet sectionKeys;

    /// Whether a name heard becomes a speech cue: no count, no count-in, no section word.
    bool isCue(const std::string& name) const { return cuenames::isSpeechVocabularyWord(name, cuenames::countWords(), sectionKeys); }
};

SpeechVocabulary speechVocabulary(const std::vector<std::string>& sectionLabels, const GuideAnalysisOptions& options)
{
    SpeechVocabulary vocabulary;
    for (const std::string& label : sectionLabels) {
        vocabulary.sectionKeys.insert(cuenames::sectionWordKey(label));
        if (!options.language.empty() && options.language != "en")
            vocabulary.sectionKeys.insert(cuenames::sectionWordKey(GuidePack::translateCueName(label, options.language)));
        if (options.pack && !options.family.empty()) vocabulary.sectionKeys.insert(cuenames::sectionWordKey(options.pack->sampleBaseName(label, options.family)));
    }
    const auto add = [&](const std::string& name) {
        // Counts and count-ins are the recognizer's own words already.
        if (!cuenames::countWords().count(name) && !name.starts_with("COUNTIN")) vocabulary.heard.insert(name);
    };
    for (const std::string& name : cuenames::perfCueNames()) add(name);
    for (const GuidePack::NamedFile& sample : options.library) add(Text::upper(sample.name));
    for (const std::string& label : sectionLabels) add(Text::upper(label));
    return vocabulary;
}

std::vector<GuideSpeechCues::SpokenCue> speechCues(const fs::path& guideStem, const SpeechVocabulary& vocabulary,
                                                   const GuideAnalysisOptions& options)
{
    report(options, 0.75, "Transcribing guide…");
    std::unique_ptr<GuideTranscriber> made;
    GuideTranscriber* transcriber = options.transcriber;
    if (!transcriber) {
        // The built-in recognizer only knows English; other languages are matched through
        // their spellings in the vocabulary.
        made = GuideTranscriberFactory::make("en_US", options.makeTranscriber);
        transcriber = made.get();
    }
    if (!transcriber) return {};
    const std::optional<std::vector<SpokenToken>> tokens = transcriber->transcribeCancellable(
        guideStem, std::vector<std::string>(vocabulary.heard.begin(), vocabulary.heard.end()), Progress{nullptr, options.cancel});
    if (!tokens) return {};
    std::vector<GuideSpeechCues::SpokenCue> cues;
    for (GuideSpeechCues::SpokenCue& cue : GuideSpeechCues::cues(*tokens, vocabulary.heard, 3.0, false, options.language))
        if (vocabulary.isCue(cue.name)) cues.push_back(std::move(cue));
    return cues;
}

std::vector<cuenames::FoundCue> acceptDetections(std::vector<GuideCueMatcher::Detection> audio, const std::vector<GuideSpeechCues::SpokenCue>& speech,
                                       float threshold, const Clock& clock)
{
    std::vector<cuenames::FoundCue> accepted;
    const auto near = [&](double seconds, double window) {
        return std::any_of(accepted.begin(), accepted.end(), [&](const cuenames::FoundCue& cue) { return std::abs(cue.seconds - seconds) <= window; });
    };
    for (GuideCueMatcher::Detection& detection : GuideCueScan::acceptedByScore(std::move(audio), threshold))
        accepted.push_back({std::move(detection.name), detection.seconds, detection.duration, "audio", detection.score});
    for (const GuideSpeechCues::SpokenCue& cue : speech) {
        if (near(cue.seconds, 0.7)) continue;
        const double beat = clock.beats(std::max(0.0, cue.seconds));
        if (liveset::cueHeardNear(accepted, cue.name, clock.points(), beat)) continue;
        accepted.push_back({cue.name, cue.seconds, 0.8, "speech", 0});
    }
    return accepted;
}

/// The phrase a cue heard at `seconds` belongs to: the first that holds it (with 0.3 s of
/// slack either side), else the one starting nearest within 1 s.
std::optional<GuideSlicer::Phrase> phraseFor(const std::vector<GuideSlicer::Phrase>& phrases, double seconds)
{
    for (const GuideSlicer::Phrase& phrase : phrases)
        if (phrase.start - 0.3 <= seconds && seconds <= phrase.end + 0.3) return phrase;
    const GuideSlicer::Phrase* nearest = nullptr;
    for (const GuideSlicer::Phrase& phrase : phrases)
        if (!nearest || std::abs(phrase.start - seconds) < std::abs(nearest->start - seconds)) nearest = &phrase;
    if (nearest && std::abs(nearest->start - seconds) <= 1.0) return *nearest;
    return std::nullopt;
}

}  // namespace

void appendGuideCue(double beat, const std::string& label, std::optional<double> start, std::optional<double> end,
                    const std::string& source, float score, std::vector<PlacedGuideCue>& cues, const std::vector<TempoMap::Point>& tempoPoints)
{
    const double b = half(beat);
    if (!std::isfinite(b) || b < -detail::kBeatEpsilon) return;
    if (std::any_of(cues.begin(), cues.end(), [&](const PlacedGuideCue& cue) { return std::abs(cue.beat - b) < 0.25; })) return;
    const double from = std::max(0.0, start.value_or(liveset::secondsAtBeat(tempoPoints, b)));
    const double to = std::max(from + 0.05, end.value_or(from + 1.0));
    cues.push_back({from, to, b, label, source, score});
}

std::vector<PlacedGuideCue> guideCues(const fs::path& guideStem, const std::vector<TempoMap::Point>& tempoPoints,
                                      const std::vector<liveset::TimedName>& sections, const std::vector<cuenames::MeterChange>& meter,
                                      const GuideAnalysisOptions& options)
{
    report(options, 0.02, "Analyzing guide…");
    const Clock clock(tempoPoints);
    std::vector<liveset::TimedName> kept;
    for (const liveset::TimedName& section : sections) {
        const std::string name = Text::trimHorizontal(section.name);
        if (section.beat.beats() > detail::kBeatEpsilon && !name.empty() && Text::lower(name) != "count off") kept.push_back(section);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const liveset::TimedName& a, const liveset::TimedName& b) { return a.beat < b.beat; });

    std::vector<PlacedGuideCue> placed;
    const auto add = [&](double beat, const std::string& label, std::optional<double> start, std::optional<double> end,
                         const std::string& source, float score) {
        appendGuideCue(beat, label, start, end, source, score, placed, clock.points());
    };

    // Each section is announced one bar before it, the bar measured in the meter the set plays
    // just before the section (where a meter changes at a section, the bar before it is still in
    // the old meter). Announcements are placed before the count words, so that no count word
    // ever takes an announcement's place.
    report(options, 0.05, "Placing section cues…");
    std::vector<std::string> sectionLabels;
    std::optional<int64_t> firstLeadIn;  // the meter of the bar that announces the first section
    for (size_t i = 0; i < kept.size(); ++i) {
        const std::string label = cuenames::sectionCueLabel(kept[i].name, options.library);
        sectionLabels.push_back(label);
        const int64_t leadIn = cuenames::meterBefore(kept[i].beat, meter);
        const double announce = cuenames::sectionAnnouncementBeat(kept[i].beat.beats(), meter);
        if (i == 0) {
            firstLeadIn = leadIn;
            const double step = beatLength(meterAt(meter, announce + detail::kBeatEpsilon));
            add(announce, label, clock.secs(announce), clock.secs(announce + step), "section", 0);
        } else {
            add(announce, label, std::nullopt, std::nullopt, "section", 0);
        }
    }

    // The count-in counts the two bars before the first section as the set plays them, so that
    // the words fall on the click and the bar lines the musician hears: the last bar's beat 1
    // is the first section's announcement, its other beats are counted "TWO" on; "ONE" and "TWO"
    // halve the bar before it. In one meter both bars are one bar of that meter.
    if (firstLeadIn) {
        const double first = kept.front().beat.beats();
        const double lastBar = cuenames::barLength(*firstLeadIn);
        const double step = beatLength(*firstLeadIn);
        const double earlierBar =
            cuenames::barLength(cuenames::meterBefore(kept.front().beat - music::BeatDuration::fromBeats(lastBar), meter));
        add(first - lastBar - earlierBar, "ONE", std::nullopt, std::nullopt, "count", 0);
        add(first - lastBar - earlierBar / 2, "TWO", std::nullopt, std::nullopt, "count", 0);
        const int64_t counts = std::clamp<int64_t>(TimeSignature::fromAbletonEncoded(*firstLeadIn).numerator, 2, 7);
        for (int64_t k = 2; k <= counts; ++k) {
            const double position = first - lastBar + static_cast<double>(k - 1) * step;
            const double start = std::max(0.0, clock.secs(position));
            add(position, kAnnouncedCounts[static_cast<size_t>(k - 1)], start, std::max(start + 0.05, clock.secs(position + step)), "count", 0);
        }
    }
    std::vector<double> fixedBeats;
    for (const PlacedGuideCue& cue : placed) fixedBeats.push_back(cue.beat);

    // Each step reads the whole stem; a stop asked meanwhile is honoured between them.
    options.cancel.throwIfCancelled();
    std::vector<GuideCueMatcher::Detection> audio = audioDetections(guideStem, options);
    options.cancel.throwIfCancelled();
    std::vector<GuideSpeechCues::SpokenCue> speech;
    if (options.useSpeech) speech = speechCues(guideStem, speechVocabulary(sectionLabels, options), options);
    options.cancel.throwIfCancelled();

    report(options, 0.9, "Placing cues…");
    std::vector<cuenames::FoundCue> accepted = acceptDetections(std::move(audio), speech, options.audioThreshold, clock);
    std::stable_sort(accepted.begin(), accepted.end(), [](const cuenames::FoundCue& a, const cuenames::FoundCue& b) { return a.seconds < b.seconds; });
    // A job that shares its guide work may have found the phrases already, beside the fingerprint.
    const std::vector<GuideSlicer::Phrase> phrases =
        options.fingerprints ? *options.fingerprints->phrasesOf(guideStem, options.cancel) : GuideSlicer::phrases(guideStem, {}, options.cancel);

    std::vector<liveset::TimedName> performed;
    std::vector<double> usedPhraseStarts;
    for (const cuenames::FoundCue& cue : accepted) {
        const std::optional<GuideSlicer::Phrase> phrase = phraseFor(phrases, cue.seconds);
        double start = phrase ? phrase->start : cue.seconds;
        // A match is trusted over a phrase that began well before it.
        if (cue.source == "audio" && cue.seconds - start > 0.6) start = cue.seconds;
        start = std::max(0.0, start);
        const double beat = clock.beats(start);
        if (std::any_of(fixedBeats.begin(), fixedBeats.end(), [&](double fixed) { return std::abs(fixed - beat) < 1.0; })) continue;
        if (hasCue(performed, cue.name, beat)) continue;
        performed.push_back({music::BeatPosition::fromBeats(beat), cue.name});

        double end = 0;
        if (phrase) {
            end = std::min(start + 2.0, phrase->end);
            usedPhraseStarts.push_back(phrase->start);
        } else {
            end = cue.duration > 0.05 ? start + cue.duration : start + 1.0;
        }
        add(beat, cue.name, start, std::max(end, start + 0.2), cue.source, cue.score);
    }

    // Spoken stretches nobody named still mark something the guide says.
    if (options.useSpeech) {
        const double after = (kept.empty() ? 0 : clock.secs(kept.front().beat.beats())) + 0.2;
        double lastBeat = -100;
        for (const GuideSlicer::Phrase& phrase : phrases) {
            if (!(phrase.start > after) || !(phrase.end - phrase.start > 0.15)) continue;
            if (std::any_of(usedPhraseStarts.begin(), usedPhraseStarts.end(), [&](double used) { return std::abs(used - phrase.start) <= 0.05; }))
                continue;
            if (std::any_of(placed.begin(), placed.end(),
                            [&](const PlacedGuideCue& cue) { return cue.end + 0.3 > phrase.start && phrase.end > cue.start - 0.3; }))
                continue;
            const double beat = half(clock.beats(std::max(0.0, phrase.start)));
            if (std::any_of(placed.begin(), placed.end(), [&](const PlacedGuideCue& cue) { return std::abs(cue.beat - beat) < 1.0; })) continue;
            if (beat - lastBeat < 2.0) continue;
            add(beat, "", phrase.start, phrase.end, "none", 0);
            lastBeat = beat;
        }
    }

    report(options, 1.0, "Done");
    std::stable_sort(placed.begin(), placed.end(), [](const PlacedGuideCue& a, const PlacedGuideCue& b) { return a.beat < b.beat; });
    return placed;
}

}  // namespace selvy::racks
