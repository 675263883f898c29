/*
 * Edits automation events and arrangement clips in place by their beat: sets a starting value,
 * cuts, shifts or drops what lies past a point, and shortens click and guide audio at song
 * boundaries. The functions keep no state between calls. Those that remove nodes first collect
 * them in a vector, because a removed node can no longer lead to its sibling. Cuts compare beats
 * with a small tolerance, and audio lengths go through the tempo points where a clip is not
 * warped.
 */
#include "merger/ALSMergerTimeline.h"

#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerTime.h"
#include "merger/ALSMergerTrackList.h"
#include "merger/detail/ElementValues.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace selvy::ALSMerger {

namespace {

// In beats. Positions that went through arithmetic or text can differ in the last digits;
// 16.0000004 still counts as beat 16.
constexpr double kTolerance = 0.000001;

std::vector<pugi::xml_node> namedChildren(pugi::xml_node parent, std::string_view name)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && name == child.name()) found.push_back(child);
    return found;
}

// An event without a readable `Time` counts as lying at beat 0.
double eventTime(pugi::xml_node event) { return detail::numberIn(event.attribute("Time")).value_or(0); }

void setChildNumber(pugi::xml_node element, const char* name, double value)
{
    XMLElement::setAttributeValue(element.child(name), "Value", NumberFormat::shortest(value));
}

pugi::xml_node arrangementClipList(pugi::xml_node track)
{
    if (pugi::xml_node events = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"))
        return events;
    return XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
}

bool isTopLevelAudioOrMidi(pugi::xml_node track)
{
    return (detail::hasTag(track, "AudioTrack") || detail::hasTag(track, "MidiTrack")) && trackGroupId(track) == "-1";
}

/// The audio clips, then the MIDI clips, below each `ArrangerAutomation` of `element`.
std::vector<pugi::xml_node> arrangementClipsBelow(pugi::xml_node element)
{
    std::vector<pugi::xml_node> clips;
    for (pugi::xml_node automation : XMLElement::descendantsNamed(element, "ArrangerAutomation")) {
        for (pugi::xml_node clip : XMLElement::descendantsNamed(automation, "AudioClip")) clips.push_back(clip);
        for (pugi::xml_node clip : XMLElement::descendantsNamed(automation, "MidiClip")) clips.push_back(clip);
    }
    return clips;
}

}  // namespace

// Compares the time exactly, as the starting event carries a fixed constant and not a computed
// beat. If there is none, a new event goes in front of the others.
void setInitialEvent(pugi::xml_node events, std::string_view eventName, std::string_view value)
{
    for (pugi::xml_node event : namedChildren(events, eventName)) {
        const std::optional<double> time = detail::numberIn(event.attribute("Time"));
        if (time && *time == kInitialEventTime) {
            XMLElement::setAttributeValue(event, "Value", value);
            return;
        }
    }
    // The views need not end in a null character, which pugixml's C string parameters require,
    // hence the std::string copies.
    pugi::xml_node event = events.prepend_child(std::string(eventName).c_str());
    event.append_attribute("Id").set_value("0");
    event.append_attribute("Time").set_value(NumberFormat::shortest(kInitialEventTime).c_str());
    event.append_attribute("Value").set_value(std::string(value).c_str());
}

void dropEventsAfter(pugi::xml_node events, std::string_view eventName, double beat)
{
    for (pugi::xml_node event : namedChildren(events, eventName))
        if (eventTime(event) > beat + kTolerance) events.remove_child(event);
}

// Events before `beat` stay and later ones go; of those at `beat` the first stays if `keepOne` is
// set. With events at 8, 16, 16, 20 and beat 16, that leaves 8 and 16, or just 8 without
// `keepOne`.
void cutEventsAt(pugi::xml_node events, std::string_view eventName, bool keepOne, double beat)
{
    bool kept = false;
    for (pugi::xml_node event : namedChildren(events, eventName)) {
        const double time = eventTime(event);
        if (time > beat + kTolerance) {
            events.remove_child(event);
        } else if (std::abs(time - beat) <= kTolerance) {
            if (keepOne && !kept)
                kept = true;
            else
                events.remove_child(event);
        }
    }
}

std::vector<std::pair<double, std::string>> sortEventsByTime(std::vector<std::pair<double, std::string>> pairs)
{
    // The sort has to be stable: eventValueAt depends on the order of events that share a time.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return pairs;
}

// At a jump the order decides: with (4, "a") and (4, "b"), beat 4 answers "a", the first at that
// time, and beat 5 answers "b", the last before it. The starting event is left out, so a beat
// ahead of the first real event yields no value.
std::optional<std::string> eventValueAt(const std::vector<std::pair<double, std::string>>& pairs, double beat)
{
    std::vector<std::pair<double, std::string>> events;
    for (const auto& pair : pairs)
        if (pair.first != kInitialEventTime) events.push_back(pair);
    events = sortEventsByTime(std::move(events));
    for (const auto& [time, value] : events)
        if (std::abs(time - beat) <= kTolerance) return value;
    std::optional<std::string> before;
    for (const auto& [time, value] : events)
        if (time < beat - kTolerance) before = value;
    return before;
}

// With beat 16, a clip from 16 to 20 is removed, one from 12 to 20 now ends at 16, and one from 8
// to 16 stays. A clip lacking either number is left alone.
void trimClipsAt(pugi::xml_node track, double beat)
{
    pugi::xml_node list = arrangementClipList(track);
    for (pugi::xml_node clip : XMLElement::childElements(list)) {
        const std::optional<double> start = XMLElement::childNumber(clip, "CurrentStart");
        const std::optional<double> end = XMLElement::childNumber(clip, "CurrentEnd");
        if (!start || !end) continue;
        if (*start >= beat - kTolerance)
            list.remove_child(clip);
        else if (*end > beat + kTolerance)
            setChildNumber(clip, "CurrentEnd", beat);
    }
}

// A keyword may stand anywhere in the name and in any case, so "My Click L" matches.
bool isControlTrackName(std::string_view name)
{
    static constexpr std::array<std::string_view, 8> kKeywords = {"CLICK", "GUIDE", "TEMPO", "TIME SIG", "TIMESIG", "SECTION", "SONG TITLE", "SONG NAME"};
    const std::string upper = Text::upper(name);
    return std::any_of(kKeywords.begin(), kKeywords.end(), [&upper](std::string_view keyword) { return upper.find(keyword) != std::string::npos; });
}

// Tracks inside a group are not trimmed, whatever their name; a track without a name counts as
// empty text and matches no keyword.
void trimControlTracksAt(pugi::xml_node tracks, double beat)
{
    for (pugi::xml_node track : XMLElement::childElements(tracks))
        if (isTopLevelAudioOrMidi(track) && isControlTrackName(effectiveName(track).value_or(""))) trimClipsAt(track, beat);
}

// Moves whichever of the three positions are present and numeric. `Loop` values stay, since they
// address the clip's content and not the arrangement. Nothing is clamped, so a negative shift can
// lead below 0.
void shiftTimedElement(pugi::xml_node element, double beats)
{
    if (pugi::xml_attribute time = element.attribute("Time"))
        if (const std::optional<double> value = detail::numberIn(time)) time.set_value(NumberFormat::shortest(*value + beats).c_str());
    for (const char* name : {"CurrentStart", "CurrentEnd"})
        if (const std::optional<double> value = XMLElement::childNumber(element, name)) setChildNumber(element, name, *value + beats);
}

// Reaches the clips below each `ArrangerAutomation`, not just the track's main list that
// trimClipsAt uses.
void shiftArrangementClips(pugi::xml_node element, double beats)
{
    for (pugi::xml_node clip : arrangementClipsBelow(element)) shiftTimedElement(clip, beats);
}

void dropClipsPastEnd(const std::vector<pugi::xml_node>& tracks, double endBeat)
{
    for (pugi::xml_node track : tracks)
        for (pugi::xml_node clip : arrangementClipsBelow(track)) {
            const std::optional<double> start = XMLElement::childNumber(clip, "CurrentStart");
            // Half a beat of slack: with an end of 100, a clip starting at 100.5 stays and one at
            // 100.6 goes. A clip that starts earlier and runs past the end is not shortened.
            if (start && *start > endBeat + 0.5) clip.parent().remove_child(clip);
        }
}

// Affects top-level audio tracks with "click" or "guide" in their name. `tempo` has to describe
// the arrangement the clips now stand in, as their start and end are converted as absolute beats.
void cutClickGuideAudio(pugi::xml_node tracks, const std::vector<double>& boundaries, const std::vector<TempoMap::Point>& tempo)
{
    if (boundaries.empty()) return;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        if (!detail::hasTag(track, "AudioTrack") || trackGroupId(track) != "-1") continue;
        const std::optional<std::string> name = effectiveName(track);
        if (!name) continue;
        const std::string lower = Text::lower(*name);
        if (lower.find("click") == std::string::npos && lower.find("guide") == std::string::npos) continue;
        for (pugi::xml_node clip : arrangementClipList(track).children("AudioClip")) {
            const double start = XMLElement::childNumber(clip, "CurrentStart").value_or(0);
            // The end is read again for each boundary, so a cut counts for the next one: a clip
            // from 0 to 100 with boundaries 32 and 64 ends at 32 in either order. Clips reaching a
            // beat or less across a boundary are not cut.
            for (double boundary : boundaries)
                if (start < boundary - 1 && XMLElement::childNumber(clip, "CurrentEnd").value_or(0) > boundary + 1)
                    setChildNumber(clip, "CurrentEnd", boundary);
            const double end = XMLElement::childNumber(clip, "CurrentEnd").value_or(0);
            pugi::xml_node loop = clip.child("Loop");
            if (!(end > start) || !loop) continue;
            const bool warped = std::string_view(clip.child("IsWarped").attribute("Value").value()) == "true";
            const double loopStart = XMLElement::childNumber(loop, "LoopStart").value_or(0);
            // Loop positions are beats in a warped clip and seconds otherwise. A clip over beats 0
            // to 32 at 120 BPM has length 32 when warped and 16 when not.
            const double length = warped ? end - start : secondsAtBeat(tempo, end) - secondsAtBeat(tempo, start);
            // The length can be 0 despite end > start when the tempo there is 0 or below, as such
            // a stretch takes no time.
            if (!(length > 0)) continue;
            const double out = loopStart + length;
            // A marker that already lies within the played length leaves the loop untouched; a
            // missing one is written.
            if (const std::optional<double> marker = XMLElement::childNumber(loop, "OutMarker"); marker && *marker <= out + kTolerance) continue;
            setChildValue(loop, "OutMarker", NumberFormat::shortest(out));
            // These bounds are only ever lowered, so that neither lies beyond the new `OutMarker`.
            for (const char* bound : {"LoopEnd", "HiddenLoopEnd"})
                if (const std::optional<double> value = XMLElement::childNumber(loop, bound); value && *value > out) setChildNumber(loop, bound, out);
        }
    }
}

}  // namespace selvy::ALSMerger
