/*
 * Reads tempo and meter changes out of a set's XML and converts between beats and seconds over
 * them. Both readers follow one path: find the parameter, take its own arrangement events or else
 * those of the envelope aimed at it, parse each event, then normalise the list. Only the tempo
 * reader falls back to a fixed value. The search for an unreadable tempo walks the same elements
 * as the tempo reader, so its numbering fits what that reader saw. Nothing is cached: each call
 * searches the XML again, and each conversion builds a new tempo sequence.
 */
#include "liveset/TempoAutomation.h"

#include "music/TimeSignature.h"
#include "music/SetNumbers.h"
#include "music/TempoSequence.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace selvy::liveset {

namespace {

/// An event's beat: its `Time`, 0 when missing, unreadable or negative (Live parks the
/// value before the song start at a large negative time).
double eventBeat(pugi::xml_node event)
{
    const std::optional<std::string> time = XMLElement::attributeValue(event, "Time");
    const std::optional<double> beat = time ? music::parseNumber(*time) : std::nullopt;
    // NaN needs its own test because `NaN < 0` is false. Let through, it would break the ordering
    // that the sort in `normalizeEvents` relies on.
    if (!beat || std::isnan(*beat) || *beat < 0) return 0;
    return *beat;
}

/// Sorts by beat (stable), drops repeats of the value last kept and starts the list at beat 0.
template <typename Event, typename Value>
void normalizeEvents(std::vector<Event>& events, Value Event::*value)
{
    // Stability matters for a jump stored as two events on one beat: 120 then 140 at beat 8 must
    // stay in document order, or the tempo after the jump would be the wrong one.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.beat < b.beat; });
    std::vector<Event> kept;
    kept.reserve(events.size());
    for (Event& event : events) {
        // Compares with the last kept event, not with every earlier one, so 120, 120, 140, 120
        // becomes 120, 140, 120 and a return to an old value survives.
        if (kept.empty() || !(event.*value == kept.back().*value)) kept.push_back(std::move(event));
    }
    // Runs after the repeats are dropped, so the copy stays next to its source: a first event of
    // 100 at beat 16 gives 100 at beat 0 and 100 at beat 16.
    if (!kept.empty() && kept.front().beat > 0) {
        Event first = kept.front();
        first.beat = 0;
        kept.insert(kept.begin(), first);
    }
    events = std::move(kept);
}

/// The song's `Tempo` parameter: the first below root › `LiveSet`; empty without one.
pugi::xml_node tempoParameter(pugi::xml_node root)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return {};
    return XMLElement::findNamedInSet(liveSet, "Tempo", [](pugi::xml_node) { return true; });
}

/// The tempo's events as stored: its own arrangement automation, else the envelope aimed at it.
std::vector<pugi::xml_node> tempoEventElements(pugi::xml_node root, pugi::xml_node tempo)
{
    std::vector<pugi::xml_node> elements = XMLElement::childrenNamed(XMLElement::elementAtPath(tempo, "ArrangerAutomation/Events"), "FloatEvent");
    // The envelope is consulted only when the parameter has no events of its own, so the two
    // sources are never mixed. Any depth below the envelope counts, whereas the parameter's own
    // events must be direct children of `Events`.
    if (elements.empty())
        if (const pugi::xml_node envelope = envelopeAimedAt(XMLElement::firstChildNamed(root, "LiveSet"), tempo))
            elements = XMLElement::descendantsNamed(envelope, "FloatEvent");
    return elements;
}

// Gives nothing when the code is missing or is no integer, so the caller can leave the event out
// instead of inventing a meter.
std::optional<TimeSignatureEvent> readTimeSignatureEvent(pugi::xml_node event)
{
    const std::optional<std::string> value = XMLElement::attributeValue(event, "Value");
    const std::optional<int64_t> code = value ? music::parseInteger(*value) : std::nullopt;
    if (!code) return std::nullopt;
    return TimeSignatureEvent{eventBeat(event), *code};
}

}  // namespace

pugi::xml_node envelopeAimedAt(pugi::xml_node liveSet, pugi::xml_node parameter)
{
    const std::optional<std::string> id = XMLElement::attributeValue(XMLElement::firstChildNamed(parameter, "AutomationTarget"), "Id");
    if (!id) return {};
    return XMLElement::findNamedInSet(liveSet, "AutomationEnvelope", [&](pugi::xml_node node) {
        // Ids are compared as text. An envelope without a `PointeeId` yields an empty optional,
        // which never equals an Id that is present.
        return XMLElement::valueAtPath(node, "EnvelopeTarget/PointeeId") == *id;
    });
}

pugi::xml_node timeSignatureParameter(pugi::xml_node root)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return {};
    return XMLElement::findNamedInSet(liveSet, "TimeSignature", [](pugi::xml_node node) {
        return XMLElement::firstChildNamed(node, "Manual") && XMLElement::firstChildNamed(node, "AutomationTarget");
    });
}

std::vector<TempoMap::Point> tempoEvents(pugi::xml_node root)
{
    const pugi::xml_node tempo = tempoParameter(root);
    if (!tempo) return {};
    const std::vector<pugi::xml_node> eventElements = tempoEventElements(root, tempo);

    std::vector<TempoMap::Point> events;
    events.reserve(eventElements.size());
    for (pugi::xml_node element : eventElements) {
        const std::optional<std::string> value = XMLElement::attributeValue(element, "Value");
        const std::optional<double> bpm = value ? music::parseNumber(*value) : std::nullopt;
        // Zero, negative and infinite tempos pass here; `TempoMap::make` drops them later. NaN has
        // to go now, since it equals nothing and would defeat the dropping of repeats.
        if (!bpm || std::isnan(*bpm)) continue;
        events.push_back({eventBeat(element), *bpm});
    }
    normalizeEvents(events, &TempoMap::Point::bpm);
    // The fixed tempo below is reached not only without automation but also when every stored
    // event was passed over as unreadable.
    if (!events.empty()) return events;

    const std::optional<std::string> manual = XMLElement::valueAtPath(tempo, "Manual");
    const std::optional<double> fixed = manual ? music::parseNumber(*manual) : std::nullopt;
    if (fixed && *fixed > 0) return {{0, *fixed}};
    return {};
}

std::optional<UnreadableTempoPoint> firstUnreadableTempoPoint(pugi::xml_node root)
{
    const pugi::xml_node tempo = tempoParameter(root);
    if (!tempo) return std::nullopt;
    const std::vector<pugi::xml_node> elements = tempoEventElements(root, tempo);
    for (size_t i = 0; i < elements.size(); ++i) {
        const std::optional<std::string> value = XMLElement::attributeValue(elements[i], "Value");
        // An event without a `Value` is passed over but still counted: with a missing value, "120"
        // and "nan" in that order, the reported number is 3.
        if (!value) continue;
        const std::optional<double> bpm = music::parseNumber(*value);
        if (!bpm || !std::isfinite(*bpm)) return UnreadableTempoPoint{i + 1, music::StoredBeatPosition::fromBeats(eventBeat(elements[i])), *value};
    }
    return std::nullopt;
}

std::vector<TimeSignatureEvent> timeSignatureEvents(pugi::xml_node root)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return {};

    std::vector<pugi::xml_node> eventElements;
    // Looks for a `TimeSignature` that really holds an event, not merely for the first one, so
    // elements without automation earlier in the set do not hide it.
    const pugi::xml_node automated = XMLElement::findNamedInSet(liveSet, "TimeSignature", [](pugi::xml_node node) {
        return bool(XMLElement::elementAtPath(node, "ArrangerAutomation/Events/EnumEvent"));
    });
    // Once an automated parameter is found the envelope is not tried, even if none of the
    // parameter's codes can be read; the result is then empty.
    if (automated) {
        eventElements = XMLElement::childrenNamed(XMLElement::elementAtPath(automated, "ArrangerAutomation/Events"), "EnumEvent");
    } else {
        // Clips carry `TimeSignature` elements of their own; the set's parameter is the one
        // with a fixed value and an automation target.
        const pugi::xml_node envelope = envelopeAimedAt(liveSet, timeSignatureParameter(root));
        if (!envelope) return {};
        eventElements = XMLElement::childrenNamed(XMLElement::elementAtPath(envelope, "Automation/Events"), "EnumEvent");
    }

    std::vector<TimeSignatureEvent> events;
    events.reserve(eventElements.size());
    for (pugi::xml_node element : eventElements) {
        if (const std::optional<TimeSignatureEvent> event = readTimeSignatureEvent(element)) events.push_back(*event);
    }
    // Normalising comes after the unreadable codes are gone, so the event repeated at beat 0 is
    // the first readable one.
    normalizeEvents(events, &TimeSignatureEvent::code);
    return events;
}

std::vector<TimeSignatureLabel> timeSignatureLabels(const std::vector<TimeSignatureEvent>& events)
{
    std::vector<TimeSignatureLabel> labels;
    labels.reserve(events.size());
    for (const TimeSignatureEvent& event : events)
        labels.push_back({event.beat, TimeSignature::fromAbletonEncoded(event.code).description()});
    return labels;
}

double secondsAtBeat(const std::vector<TempoMap::Point>& points, double beat)
{
    // This direction and `beatAtSeconds` use different rules: here the points may come unsorted
    // and slow tempos are raised to 1 bpm, there neither is done. Swapping the rules would change
    // results for such input.
    return music::TempoSequence(points, music::tempoRules::setSeconds).secondsAt(beat);
}

double beatAtSeconds(const std::vector<TempoMap::Point>& sortedPoints, double seconds)
{
    return music::TempoSequence(sortedPoints, music::tempoRules::setBeats).beatAt(seconds);
}

bool cueHeardNear(const std::vector<cuenames::FoundCue>& cues, std::string_view cueName, const std::vector<TempoMap::Point>& points,
                  double beat)
{
    return std::any_of(cues.begin(), cues.end(), [&](const cuenames::FoundCue& cue) {
        if (cue.source != "audio" || !cuenames::cueNamesMatch(cue.name, cueName)) return false;
        // A negative time is raised to 0 first, because `beatAtSeconds` would otherwise
        // extrapolate to a beat before the song. That call also means `points` must be sorted by
        // beat.
        const double heardAt = beatAtSeconds(points, std::max(cue.seconds, 0.0));
        // At a constant 120 bpm a cue heard at 10 seconds lies on beat 20, so it counts for any
        // `beat` from 16 to 24.
        return std::fabs(heardAt - beat) <= 4;
    });
}

}  // namespace selvy::liveset
