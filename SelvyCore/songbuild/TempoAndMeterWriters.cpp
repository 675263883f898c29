/*
 * Rewrites the control tracks of a parsed Live set so that its clips and the automation behind
 * them follow one list of tempo or meter points. Each point opens a segment that runs to the next
 * point, the last one to the song's end, and a segment of some length becomes a copy of a palette
 * clip from the same track. The same list becomes automation events, with the first value parked
 * far before beat 0. Edits happen in place under the caller's root, and nothing here saves them.
 * The two readers go the other way, from a set file to a list of points.
 */
#include "songbuild/TempoAndMeterWriters.h"

#include "songbuild/SetFiles.h"
#include "songbuild/TemplateAssets.h"
#include "songbuild/detail/ClipModels.h"
#include "foundation/Text.h"
#include "music/TimeSignature.h"
#include "liveset/BuildError.h"
#include "liveset/SetTracks.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "racks/ClipWriters.h"
#include "racks/MeterAutomation.h"
#include "racks/TimingChecks.h"

#include <algorithm>
#include <string>

namespace selvy::songbuild {

namespace {

/// Where song-wide automation parks the value that holds from the beginning of time.
constexpr double kBeginningOfTime = -63072000;

struct AutomationEvent {
    double time = 0;
    std::string value;
};

// The predicate accepts every element, so the name alone decides.
pugi::xml_node firstBelow(pugi::xml_node liveSet, std::string_view name)
{
    return XMLElement::findNamedInSet(liveSet, name, [](pugi::xml_node) { return true; });
}

/// The events element of the envelope aimed at the parameter's automation target; empty
/// when the parameter has no target id or no envelope aims at it.
pugi::xml_node envelopeEvents(pugi::xml_node root, pugi::xml_node parameter)
{
    return XMLElement::elementAtPath(liveset::envelopeAimedAt(XMLElement::firstChildNamed(root, "LiveSet"), parameter), "Automation/Events");
}

void writeEvents(pugi::xml_node events, std::string_view elementName, const std::vector<AutomationEvent>& list)
{
    // Old events go first, so the list passed in becomes the whole content and Ids can start again
    // at 0. List order becomes document order; nothing is sorted here, so callers must pass times
    // that never fall.
    detail::removeChildren(events);
    int64_t id = 0;
    for (const AutomationEvent& event : list) {
        pugi::xml_node element = XMLElement::addChildNamed(events, elementName);
        XMLElement::setAttributeValue(element, "Id", std::to_string(id++));
        XMLElement::setAttributeValue(element, "Time", music::xmlNumber(event.time));
        XMLElement::setAttributeValue(element, "Value", event.value);
    }
}

std::vector<TempoMap::Point> tempoPointsOrDefault(const std::vector<TempoMap::Point>& points, double bpm)
{
    if (points.empty()) return {{0, bpm}};
    std::vector<TempoMap::Point> sorted = points;
    // A stable sort keeps points on the same beat in the order given, so the last of them is the
    // one that holds: the clip loop skips the earlier ones as empty segments, and the automation
    // leaves that beat with the last tempo.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TempoMap::Point& a, const TempoMap::Point& b) { return a.beat < b.beat; });
    return sorted;
}

}  // namespace

void writeSongTitleClip(pugi::xml_node root, std::string_view title, music::BeatPosition end)
{
    const pugi::xml_node track = liveset::requireTrack(XMLElement::firstChildNamed(root, "LiveSet"), "SONG TITLE");
    pugi::xml_node container = detail::requireClipContainer(track, "SONG TITLE");
    detail::removeChildren(container);
    // The new clip lives in a temporary document that is freed when this statement ends;
    // append_copy makes a deep copy before that.
    container.append_copy(racks::makeMidiClip(Text::upper(title), end.beats())->document_element());
}

void writeTempoTrack(pugi::xml_node root, const std::vector<TempoMap::Point>& points, bool writeClips, music::BeatPosition songEnd, double bpm)
{
    const pugi::xml_node track = liveset::requireTrack(XMLElement::firstChildNamed(root, "LiveSet"), "TEMPO");
    pugi::xml_node container = detail::requireClipContainer(track, "TEMPO");
    // Still copied from after the container has been emptied, so it must be a clip that sits
    // outside that container.
    const pugi::xml_node palette = racks::slotClip(track, "AudioClip");
    if (!palette) throw liveset::BuildError::clipContainerNotFound("TEMPO palette clip");
    detail::removeChildren(container);

    const std::vector<TempoMap::Point> segments = tempoPointsOrDefault(points, bpm);
    if (writeClips) {
        int64_t id = 1;
        for (size_t i = 0; i < segments.size(); ++i) {
            const double start = segments[i].beat;
            const double end = i + 1 < segments.size() ? segments[i + 1].beat : songEnd.beats();
            // Points at 0, 16 and 16 with the song ending at 48 give the spans 0-16, 16-16 and
            // 16-48; the middle one is skipped here. Ids count only the clips written, so they run
            // 1, 2 without a gap. The negated form also skips a NaN.
            if (!(start < end)) continue;
            pugi::xml_node clip = container.append_copy(racks::makeTempoClip(palette, segments[i].bpm, start, end)->document_element());
            XMLElement::setAttributeValue(clip, "Id", std::to_string(id++));
        }
    }
    setTempoManual(root, bpm);
    // Takes the list as given, because it applies the default and the sort itself. Like the manual
    // value above, it is written even when writeClips is false.
    writeTempoAutomation(root, points, songEnd, bpm);
    // Comes last so that the clips copied above are already in the tree it is given.
    rebaseTemplateSampleRefs(root);
}

void setTempoManual(pugi::xml_node root, double bpm)
{
    const pugi::xml_node tempo = firstBelow(XMLElement::firstChildNamed(root, "LiveSet"), "Tempo");
    if (pugi::xml_node manual = XMLElement::firstChildNamed(tempo, "Manual")) XMLElement::setAttributeValue(manual, "Value", music::xmlNumber(bpm));
}

void writeTempoAutomation(pugi::xml_node root, const std::vector<TempoMap::Point>& points, music::BeatPosition end, double bpm)
{
    // The steps are the automation's own times and are compared with the end as numbers.
    const double endBeat = end.beats();
    const pugi::xml_node tempo = firstBelow(XMLElement::firstChildNamed(root, "LiveSet"), "Tempo");
    const pugi::xml_node events = tempo ? envelopeEvents(root, tempo) : pugi::xml_node();
    if (!events) return;

    const std::vector<TempoMap::Point> steps = tempoPointsOrDefault(points, bpm);
    std::vector<AutomationEvent> list;
    // The first tempo holds from here whatever beat its point has: a list that starts at beat 8
    // also sets the tempo before beat 8.
    list.push_back({kBeginningOfTime, music::xmlNumber(steps.front().bpm)});
    // Live ramps between two float events, so a jump needs the old and the new value on the same
    // beat. Points (0, 120) and (16, 90) with the end at 32 give 120 parked, 120 and 90 at 16,
    // then 90 at 32.
    for (size_t k = 1; k < steps.size(); ++k) {
        list.push_back({steps[k].beat, music::xmlNumber(steps[k - 1].bpm)});
        list.push_back({steps[k].beat, music::xmlNumber(steps[k].bpm)});
    }
    // The closing event carries the tempo in force at the song's end and takes its place in
    // time: a point at or past the end must not put an earlier event after later ones.
    double closingBPM = steps.front().bpm;
    for (const TempoMap::Point& point : steps)
        if (point.beat <= endBeat) closingBPM = point.bpm;
    // The search starts behind the parked event, which therefore stays first. The strict
    // comparison puts the closing event after a pair on the same beat: with a jump from 120 to 90
    // at 16, an end of 16 closes with 90 behind the pair, an end of 8 closes with 120 before it.
    const auto after = std::find_if(list.begin() + 1, list.end(), [&](const AutomationEvent& e) { return e.time > endBeat; });
    list.insert(after, {endBeat, music::xmlNumber(closingBPM)});
    writeEvents(events, "FloatEvent", list);
}

void writeTimeSignatureClips(pugi::xml_node root, const std::vector<liveset::TimeSignatureEvent>& givenMeters, bool writeClips,
                             music::BeatPosition songEnd)
{
    // Meters are used in the order given; unlike tempo points they are not sorted here, so they
    // must come by rising beat.
    const std::vector<liveset::TimeSignatureEvent> meters = givenMeters.empty() ? std::vector<liveset::TimeSignatureEvent>{{0, 201}} : givenMeters;
    racks::writeTimeSignatureAutomation(root, meters);
    if (pugi::xml_node manual = XMLElement::firstChildNamed(liveset::timeSignatureParameter(root), "Manual"))
        XMLElement::setAttributeValue(manual, "Value", std::to_string(meters.front().code));

    const pugi::xml_node track = liveset::requireTrack(XMLElement::firstChildNamed(root, "LiveSet"), "TIME SIG");
    pugi::xml_node container = detail::requireClipContainer(track, "TIME SIG");
    const pugi::xml_node palette = racks::slotClip(track, "MidiClip");
    if (!palette) return;
    detail::removeChildren(container);
    // Tested after the container is emptied, so a call without clips still removes the old ones.
    if (!writeClips) return;

    int64_t id = 1;
    for (size_t i = 0; i < meters.size(); ++i) {
        const double start = meters[i].beat;
        const double end = i + 1 < meters.size() ? meters[i + 1].beat : songEnd.beats();
        if (!(start < end)) continue;
        const TimeSignature meter = TimeSignature::fromAbletonEncoded(meters[i].code);
        pugi::xml_node clip = container.append_copy(palette);
        XMLElement::setAttributeValue(clip, "Id", std::to_string(id++));
        XMLElement::setAttributeValue(clip, "Time", music::xmlNumber(start));
        detail::setValueIfPresent(clip, "CurrentStart", music::xmlNumber(start));
        // Start and end are places in the arrangement, while the loop values below count from the
        // clip's own start: a meter from 16 to 48 gets 16 and 48 here, but 32 for LoopEnd and
        // OutMarker.
        detail::setValueIfPresent(clip, "CurrentEnd", music::xmlNumber(end));
        detail::setValueIfPresent(clip, "Loop/LoopEnd", music::xmlNumber(end - start));
        detail::setValueIfPresent(clip, "Loop/OutMarker", music::xmlNumber(end - start));
        detail::setValueIfPresent(clip, "Name", TimeSignature::description(meter.numerator, meter.denominator));
    }
}

// Returns the same kind of list that writeTimeSignatureClips takes.
std::vector<liveset::TimeSignatureEvent> readTimeSignatures(const std::filesystem::path& setFile)
{
    return racks::readSet(setFile, [](pugi::xml_node root) { return liveset::timeSignatureEvents(root); });
}

std::vector<TempoMap::Point> readTempoEvents(const std::filesystem::path& setFile)
{
    return racks::readSet(setFile, [](pugi::xml_node root) { return liveset::tempoEvents(root); });
}

}  // namespace selvy::songbuild
