/*
 * Edits the helper tracks of a merged Live set directly in its XML tree: song title clips, click
 * notes, sends and envelope targets. The entry points don't call each other and keep no state
 * between calls; they share the small lookups in the anonymous namespace. New Ids come from
 * outside: the title clip draws them from an IdSource, while the send fitting counts up from a
 * number it is given and returns the next one, which the caller has to carry on. Repointing
 * envelopes reads the Ids as they stand, so it belongs after any renumbering.
 */
#include "merger/ALSMergerControlLanes.h"

#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "liveset/ControlLanes.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/detail/ElementValues.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace selvy::ALSMerger {

namespace {

// Slack for times that went through decimal text and floating-point division: 2.9999999 still
// counts as 3.
constexpr double kTolerance = 0.000001;

// Tries the MIDI track layout first and falls back to the one below Sample. Callers loop over the
// result unchecked, because pugixml gives a null node no children.
pugi::xml_node clipList(pugi::xml_node track)
{
    if (pugi::xml_node events = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"))
        return events;
    return XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
}

std::string upperName(pugi::xml_node track) { return Text::upper(effectiveName(track).value_or("")); }

/// Sets `Value` of the first child named `name`, only when there is one.
void setExisting(pugi::xml_node parent, const char* name, const std::string& value)
{
    if (pugi::xml_node child = parent.child(name)) XMLElement::setAttributeValue(child, "Value", value);
}

/// Orders the named children by the number in `attribute` (missing as 0), stable, moving them
/// after the element's other children.
void sortChildren(pugi::xml_node parent, const char* name, const char* attribute)
{
    std::vector<std::pair<double, pugi::xml_node>> children;
    // The children are gathered before any is moved, since moving them inside this loop would
    // change the sibling chain it walks.
    for (pugi::xml_node child : parent.children(name)) children.emplace_back(detail::numberIn(child.attribute(attribute)).value_or(0), child);
    std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each move puts the child last, so moving them in sorted order leaves them sorted.
    for (const auto& [key, child] : children) parent.append_move(child);
}

struct Meter {
    double numerator = 4;
    double denominator = 4;
};

/// Live's time-signature code: numerator - 1 + 99 x log2(denominator).
Meter meterOfCode(int64_t code)
{
    // Undoes the code by remainder and quotient. 6/8 is 5 + 99 x 3 = 302: 302 % 99 + 1 = 6 and
    // 2^(302 / 99) = 2^3 = 8. 4/4 is 201 and gives 3 + 1 = 4 and 2^2 = 4.
    Meter meter;
    meter.numerator = static_cast<double>(code % 99 + 1);
    // 6335 is 99 x 64 - 1, so the exponent stays within 0 to 63; other codes get denominator 1. A
    // negative code can still give a numerator of 0 or less, which is why rekeyClickNotes checks
    // the bar length before it divides by it.
    meter.denominator = code < 0 || code > 6335 ? 1 : std::ldexp(1.0, static_cast<int>(code / 99));
    return meter;
}

bool nearWhole(double value)
{
    return std::abs(value - std::round(value)) <= kTolerance;
}

// The order of the tests decides, because a bar start is also a whole pulse and a whole pulse can
// also be a whole eighth. With a pulse of 1, position 0 gives 36, 2 gives 37, 0.5 gives 38 and
// 0.25 gives 39. With a pulse of 1.5, position 1.5 gives 37 and position 1 gives 38.
int clickKey(double position, double pulse)
{
    if (std::abs(position) < kTolerance) return 36;
    if (nearWhole(position / pulse)) return 37;
    if (nearWhole(2 * position)) return 38;
    return 39;
}

}  // namespace

// The clip already on the track serves as the pattern, so whatever is not overwritten below
// carries over from it. The length test is a negated comparison so that a NaN length also becomes
// 1.
void addSongTitleClip(pugi::xml_node tracks, std::string_view title, IdSource& ids, double startBeat, double lengthBeats)
{
    pugi::xml_node titleTrack;
    for (pugi::xml_node track : tracks.children("MidiTrack"))
        if (upperName(track).find("SONG TITLE") != std::string::npos) {
            titleTrack = track;
            break;
        }
    pugi::xml_node list = clipList(titleTrack);
    const pugi::xml_node first = list.child("MidiClip");
    if (!first) return;
    // The start is compared exactly, so a repeated call with the same beat adds no second clip. A
    // clip without a readable Time counts as -1.
    for (pugi::xml_node clip : list.children("MidiClip"))
        if (detail::numberIn(clip.attribute("Time")).value_or(-1) == startBeat) return;

    // A song with nothing in it still gets a title clip Live can hold: a clip must end after it
    // starts, so it lasts at least one beat.
    if (!(lengthBeats >= 1)) lengthBeats = 1;
    pugi::xml_node copy = list.append_copy(first);
    // The copy still has the Ids of the clip it came from, and without fresh ones they would occur
    // twice in the set.
    assignFreshIds(copy, ids);
    const std::string start = NumberFormat::shortest(startBeat);
    const std::string length = NumberFormat::shortest(lengthBeats);
    if (pugi::xml_attribute time = copy.attribute("Time")) time.set_value(start.c_str());
    setExisting(copy, "CurrentStart", start);
    // The clip's place is in set time, but its loop counts from the clip's own start: a song at
    // beat 64 lasting 32 beats gets CurrentStart 64, CurrentEnd 96 and a loop from 0 to 32.
    setExisting(copy, "CurrentEnd", NumberFormat::shortest(startBeat + lengthBeats));
    if (pugi::xml_node loop = copy.child("Loop")) {
        setExisting(loop, "LoopStart", "0");
        setExisting(loop, "LoopEnd", length);
        setExisting(loop, "OutMarker", length);
        setExisting(loop, "HiddenLoopStart", "0");
        setExisting(loop, "HiddenLoopEnd", length);
    }
    setExisting(copy, "Name", Text::upper(title));
    // The copy was appended last, so a song added out of order needs the list put back in time
    // order.
    sortChildren(list, "MidiClip", "Time");
}

void rekeyClickNotes(pugi::xml_node tracks, pugi::xml_node meterEvents)
{
    std::vector<std::pair<double, int64_t>> meters;
    for (pugi::xml_node event : meterEvents.children("EnumEvent")) {
        const std::optional<double> time = detail::numberIn(event.attribute("Time"));
        const std::optional<int64_t> code = music::parseInteger(event.attribute("Value").value());
        if (time && code) meters.emplace_back(*time, *code);
    }
    // Stable, so of two events at one time the later in the document stays later and wins the
    // search below.
    std::stable_sort(meters.begin(), meters.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    for (pugi::xml_node track : tracks.children("MidiTrack")) {
        // A track with no TrackGroupId value is treated as top-level, just like one with -1.
        const pugi::xml_attribute group = track.child("TrackGroupId").attribute("Value");
        if (group && std::string_view(group.value()) != "-1") continue;
        if (!liveset::isControlLane(track, liveset::ControlLane::click)) continue;
        for (pugi::xml_node clip : clipList(track).children("MidiClip")) {
            pugi::xml_node keyTracks = XMLElement::elementAtPath(clip, "Notes/KeyTracks");
            if (!keyTracks) continue;
            // The slack lets a meter change at the clip's start count even when its stored time is
            // a hair later.
            const double reference = detail::numberIn(clip.attribute("Time")).value_or(0) + kTolerance;
            Meter meter;
            if (!meters.empty()) {
                // Starting from the earliest event gives a clip that lies before all of them a
                // meter too.
                auto inForce = meters.front();
                for (const auto& event : meters)
                    if (event.first <= reference) inForce = event;
                meter = meterOfCode(inForce.second);
            }
            // Bar length in quarter-note beats: 6/8 gives 6 x 4 / 8 = 3 and 7/8 gives 3.5.
            const double bar = meter.numerator * 4.0 / std::max(meter.denominator, 1.0);
            // Eighth meters whose numerator divides by 3 pulse in dotted quarters, so 6/8 has
            // pulses at 0 and 1.5; 7/8 keeps a pulse of 1.
            const double pulse = meter.denominator == 8 && std::fmod(meter.numerator, 3) == 0 ? 1.5 : 1.0;

            std::map<int, std::vector<pugi::xml_node>> byKey;
            std::vector<pugi::xml_node> oldKeyTracks;
            for (pugi::xml_node keyTrack : keyTracks.children("KeyTrack")) {
                oldKeyTracks.push_back(keyTrack);
                pugi::xml_node notes = keyTrack.child("Notes");
                std::vector<pugi::xml_node> events;
                for (pugi::xml_node note : notes.children("MidiNoteEvent")) events.push_back(note);
                for (pugi::xml_node note : events) {
                    double position = detail::numberIn(note.attribute("Time")).value_or(0);
                    if (bar > 0) {
                        // fmod keeps the sign, so a note at -0.5 in a four-beat bar stays at -0.5
                        // and is then lifted to 3.5.
                        position = std::fmod(position, bar);
                        if (position < -kTolerance) position += bar;
                    }
                    byKey[clickKey(position, pulse)].push_back(note);
                }
            }
            if (byKey.empty()) continue;
            // The notes move into new key tracks (a move stays inside the document), then the
            // old key tracks go.
            int index = 0;
            for (auto& [key, notes] : byKey) {
                pugi::xml_node keyTrack = keyTracks.append_child("KeyTrack");
                keyTrack.append_attribute("Id").set_value(std::to_string(++index).c_str());
                pugi::xml_node noteList = keyTrack.append_child("Notes");
                // One pad can collect notes from several old key tracks, so they have to be merged
                // by time.
                std::stable_sort(notes.begin(), notes.end(), [](pugi::xml_node a, pugi::xml_node b) {
                    return detail::numberIn(a.attribute("Time")).value_or(0) < detail::numberIn(b.attribute("Time")).value_or(0);
                });
                for (pugi::xml_node note : notes) noteList.append_move(note);
                keyTrack.append_child("MidiKey").append_attribute("Value").set_value(std::to_string(key).c_str());
            }
            // Only now, because removing a key track destroys every note still inside it.
            for (pugi::xml_node old : oldKeyTracks) keyTracks.remove_child(old);
        }
    }
}

std::optional<std::string> clickOrGuideKind(pugi::xml_node track)
{
    const std::optional<std::string> name = effectiveName(track);
    if (!name) return std::nullopt;
    const std::string lower = Text::lower(*name);
    if (lower.find("click") != std::string::npos) return "click";
    if (lower.find("guide") != std::string::npos) return "guide";
    return std::nullopt;
}

int64_t matchSendsToReturns(pugi::xml_node tracks, int64_t firstId)
{
    const std::vector<pugi::xml_node> children = XMLElement::childElements(tracks);
    const size_t returns = static_cast<size_t>(std::count_if(children.begin(), children.end(), [](pugi::xml_node t) { return detail::hasTag(t, "ReturnTrack"); }));
    // The pattern lives in its own document because the loop below may cut the very send it was
    // copied from.
    pugi::xml_document templateHolder;
    pugi::xml_node sendTemplate;
    for (pugi::xml_node track : children)
        if (pugi::xml_node holder = XMLElement::elementAtPath(track, "DeviceChain/Mixer/Sends").child("TrackSendHolder")) {
            sendTemplate = templateHolder.append_copy(holder);
            break;
        }
    int64_t next = firstId;
    for (pugi::xml_node track : children) {
        pugi::xml_node sends = XMLElement::elementAtPath(track, "DeviceChain/Mixer/Sends");
        if (!sends) continue;
        std::vector<pugi::xml_node> holders;
        for (pugi::xml_node holder : sends.children("TrackSendHolder")) holders.push_back(holder);
        // Cutting from the back keeps the earlier sends at their positions.
        while (holders.size() > returns) {
            sends.remove_child(holders.back());
            holders.pop_back();
        }
        while (holders.size() < returns && sendTemplate) {
            pugi::xml_node copy = sends.append_copy(sendTemplate);
            // A copied target must not share its Id with the original. With firstId 500 and two
            // copies holding one target of each kind, the first takes 500 and 501, the second 502
            // and 503, and 504 is returned.
            for (const char* target : {"AutomationTarget", "ModulationTarget"})
                for (pugi::xml_node element : XMLElement::descendantsNamed(copy, target))
                    if (pugi::xml_attribute id = element.attribute("Id")) id.set_value(std::to_string(next++).c_str());
            holders.push_back(copy);
        }
        for (size_t i = 0; i < holders.size(); ++i) XMLElement::setAttributeValue(holders[i], "Id", std::to_string(i));
    }
    return next;
}

// The pairs hold node handles, not Id texts, so they survive a renumbering. Collect them with
// mainTrackEnvelopes while the old Ids still match, renumber, then call this.
void repointEnvelopes(const std::vector<std::pair<pugi::xml_node, pugi::xml_node>>& pairs)
{
    for (const auto& [envelope, target] : pairs) {
        pugi::xml_node pointee = envelope.child("EnvelopeTarget").child("PointeeId");
        const pugi::xml_attribute id = target.attribute("Id");
        if (pointee && id) XMLElement::setAttributeValue(pointee, "Value", id.value());
    }
}

}  // namespace selvy::ALSMerger
