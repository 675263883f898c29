/*
 * Builds the small Live sets that the arrange tests run on and reads back what a step did to them.
 * Text goes from the inside out: clipXml makes a clip, trackXml wraps clips in a track, setXml
 * wraps tracks in a set, and parseSet turns the result into a document. On the way back clipStates
 * uses clipsOf to find the clips and valueAt to read their fields. The remaining functions fill
 * plans and segments in memory and touch no XML.
 */
#include "arrange/StepSets.h"

#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"

#include <ostream>

namespace selvy::test::steps {

namespace X = XMLElement;

// The name and the extra children go into the text as they are, so a double quote in a name would
// end its attribute early.
std::string clipXml(const ClipSpec& clip)
{
    const std::string start = music::xmlNumber(clip.start);
    const std::string end = music::xmlNumber(clip.end);
    // Without an explicit loop end the loop spans the clip: a clip from 60 to 70 gets 10. The same
    // number goes into LoopEnd, OutMarker and HiddenLoopEnd, which keeps them in step.
    const std::string loopEnd = music::xmlNumber(clip.loopEnd.value_or(clip.end - clip.start));
    std::string xml = "<" + clip.element;
    if (clip.id) xml += " Id=\"" + std::to_string(*clip.id) + "\"";
    // The start is written twice, as the Time attribute and as CurrentStart. The tests read
    // CurrentStart back.
    xml += " Time=\"" + start + "\"><LomId Value=\"7\" /><LomIdView Value=\"8\" /><CurrentStart Value=\"" + start +
           "\" /><CurrentEnd Value=\"" + end + "\" /><Loop><LoopStart Value=\"0\" /><LoopEnd Value=\"" + loopEnd +
           "\" /><StartRelative Value=\"0\" /><LoopOn Value=\"false\" /><OutMarker Value=\"" + loopEnd +
           "\" /><HiddenLoopStart Value=\"0\" /><HiddenLoopEnd Value=\"" + loopEnd + "\" /></Loop><Name Value=\"" +
           clip.name + "\" /><Color Value=\"5\" />" + clip.extra + "</" + clip.element + ">";
    return xml;
}

std::string trackXml(const std::string& name, const std::vector<ClipSpec>& clips, const std::string& element,
                     const std::string& extra)
{
    std::string body;
    for (const ClipSpec& clip : clips) body += clipXml(clip);
    // Audio tracks hold their arrangement clips under Sample; any other element name gets the MIDI
    // path.
    const std::string lane = element == "AudioTrack" ? "Sample" : "ClipTimeable";
    // The track Id is the same on each call, so tests with several tracks tell them apart by name.
    return "<" + element + " Id=\"900\"><LomId Value=\"3\" /><Name><EffectiveName Value=\"" + name +
           "\" /><UserName Value=\"\" /></Name>" + extra + "<DeviceChain><MainSequencer><" + lane +
           "><ArrangerAutomation><Events>" + body + "</Events></ArrangerAutomation></" + lane +
           "></MainSequencer></DeviceChain></" + element + ">";
}

std::string bareTrackXml(const std::string& name, const std::string& element)
{
    // There is no DeviceChain, so code that looks for arrangement events finds none here.
    return "<" + element + " Id=\"901\"><Name><EffectiveName Value=\"" + name + "\" /></Name></" + element + ">";
}

// The extra XML lands beside Tracks inside LiveSet, which is where a test puts its locators, for
// example.
std::string setXml(const std::vector<std::string>& tracks, const std::string& liveSetExtra)
{
    std::string xml = "<Ableton><LiveSet><Tracks>";
    for (const std::string& track : tracks) xml += track;
    return xml + "</Tracks>" + liveSetExtra + "</LiveSet></Ableton>";
}

ALSDocument parseSet(const std::string& xml) { return ALSDocument::parse(xml, "step set"); }

void PrintTo(const ClipState& clip, std::ostream* out) { *out << "{" << clip.start << "-" << clip.end << " '" << clip.name << "'}"; }

// The returned nodes are handles into the document, not copies, so they are usable only while that
// document lives.
std::vector<pugi::xml_node> clipsOf(pugi::xml_node root, const std::string& prefix)
{
    std::vector<pugi::xml_node> clips;
    const pugi::xml_node events = X::arrangerEvents(liveset::trackNamed(root, prefix));
    for (const pugi::xml_node child : X::childElements(events)) {
        const std::string_view name = child.name();
        // The suffix test takes both MidiClip and AudioClip. The length is checked first because
        // size() - 4 would wrap around for a shorter name and make substr throw.
        if (name.size() >= 4 && name.substr(name.size() - 4) == "Clip") clips.push_back(child);
    }
    return clips;
}

// A start or end that is missing or not a number becomes -999, a value far from the beats used in
// the tests, so the comparison fails visibly instead of passing as beat 0.
std::vector<ClipState> clipStates(pugi::xml_node root, const std::string& prefix)
{
    std::vector<ClipState> states;
    for (const pugi::xml_node clip : clipsOf(root, prefix))
        states.push_back({music::parseNumber(valueAt(clip, "CurrentStart")).value_or(-999),
                          music::parseNumber(valueAt(clip, "CurrentEnd")).value_or(-999), valueAt(clip, "Name")});
    return states;
}

arrange::PlacedSection placed(const std::string& name, int64_t mapIndex, double beat, double endBeat, double srcBeat)
{
    arrange::PlacedSection s;
    s.name = name;
    s.mapIndex = mapIndex;
    s.beat = beat;
    s.endBeat = endBeat;
    s.srcBeat = srcBeat;
    return s;
}

// The sections and the bar map are taken by value and moved in, so a caller can pass temporaries
// without a copy.
arrange::Plan planOf(std::vector<arrange::PlacedSection> placedSections, double outputEnd, double sourceEnd, BarMap barMap)
{
    arrange::Plan plan;
    plan.placed = std::move(placedSections);
    plan.outputEnd = outputEnd;
    plan.sourceEnd = sourceEnd;
    plan.barMap = std::move(barMap);
    return plan;
}

arrange::Segment piece(double srcStart, double srcEnd, double dstStart)
{
    arrange::Segment s;
    s.srcStart = srcStart;
    s.srcEnd = srcEnd;
    s.dstStart = dstStart;
    return s;
}

// Takes a length where piece takes an end: source start 8 with length 4 gives a source end of 12.
// An override left empty stays empty in the segment.
arrange::Segment controlPiece(double srcStart, double length, double dstStart, std::optional<double> bpm,
                              std::optional<TimeSignature> meter)
{
    arrange::Segment s = piece(srcStart, srcStart + length, dstStart);
    s.controlOnly = true;
    s.tempoOverride = bpm;
    s.meterOverride = meter;
    return s;
}

arrange::Plan segmentPlan(std::vector<arrange::Segment> segments)
{
    arrange::Plan plan;
    plan.segments = std::move(segments);
    return plan;
}

// A missing path and an empty value both come back as "", so a test that must tell them apart
// needs another way to look.
std::string valueAt(pugi::xml_node element, const std::string& path) { return X::valueAtPath(element, path).value_or(""); }

}  // namespace selvy::test::steps
