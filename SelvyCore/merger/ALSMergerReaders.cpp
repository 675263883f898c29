/*
 * Turns the names, locators, clips and events of a song's set into plain values the merge can
 * compare, and rewrites a few track names in place. Only stripReturnLetters and
 * renameSongNameTrack change the document, both through writeTrackName. songTimeline settles the
 * song's end first, from locators or else from clips, and then collects tempo and meter through
 * eventPairs. The list filters keep the order of their input and hand back handles into the same
 * document, not copies of elements.
 */
#include "merger/ALSMergerReaders.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/TrackMergeDefaults.h"
#include "liveset/XMLElement.h"
#include "merger/detail/ElementValues.h"

#include <algorithm>
#include <iterator>

namespace selvy::ALSMerger {

namespace {

/// Two spaces become one in a single pass from the left (three become two).
std::string halveDoubleSpaces(std::string_view text)
{
    // Each pair writes one space and skips the second, so a run of five becomes three. The length
    // test keeps the look-ahead inside the text.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
}

void writeTrackName(pugi::xml_node track, const std::string& name)
{
    // Both fields are written because trackMatchName prefers UserName: changing the effective name
    // alone would leave the old name in matching. A field the track lacks is not created.
    for (const char* path : {"Name/EffectiveName", "Name/UserName"})
        if (pugi::xml_node element = XMLElement::elementAtPath(track, path)) XMLElement::setAttributeValue(element, "Value", name);
}

std::vector<std::pair<double, std::string>> eventPairs(pugi::xml_node events, const char* name)
{
    std::vector<std::pair<double, std::string>> pairs;
    for (pugi::xml_node event : events.children(name)) {
        const std::optional<double> time = detail::numberIn(event.attribute("Time"));
        const pugi::xml_attribute value = event.attribute("Value");
        // An event without a readable time or without a Value is dropped, not given a default; an
        // empty Value still counts.
        if (time && value) pairs.emplace_back(*time, value.value());
    }
    return pairs;
}

}  // namespace

std::string trackMatchName(pugi::xml_node track)
{
    // Compiled once, on the first call. One capital and the whole run of separators after it go,
    // so "A - Bass" gives "Bass", while "Bass" stays whole because no separator follows the B.
    static const Regex letterPrefix("^[A-Z][-: ]+");
    std::string name = XMLElement::attributeValue(XMLElement::elementAtPath(track, "Name/UserName"), "Value").value_or("");
    // The fallback comes before the prefix is cut, so a user name and an effective name are
    // normalised alike.
    if (name.empty()) name = effectiveName(track).value_or("");
    if (const std::optional<Regex::Match> prefix = letterPrefix.search(name)) name.erase(prefix->start, prefix->end - prefix->start);
    return Text::upper(Text::trimBlanks(name));
}

void stripReturnLetters(pugi::xml_node tracks)
{
    // The dash must follow the letter directly and a non-blank must follow the dash, so "A- Hall"
    // and "M-Bus" keep their names. The look-ahead leaves that next character out of the match, so
    // in "A-Reverb" the match ends at 2 and the rest is "Reverb".
    static const Regex returnLetter("^[A-L]-(?=\\S)");
    for (pugi::xml_node track : tracks.children("ReturnTrack")) {
        const std::optional<std::string> name = effectiveName(track);
        if (!name) continue;
        const std::optional<Regex::Match> letter = returnLetter.search(*name);
        if (!letter) continue;
        const std::string stripped = name->substr(letter->end);
        if (!stripped.empty() && stripped != *name) writeTrackName(track, stripped);
    }
}

std::optional<std::string> renameSongNameTrack(pugi::xml_node track)
{
    const std::optional<std::string> name = effectiveName(track);
    if (!name) return std::nullopt;
    // Only case is ignored. A name with extra blanks does not match and is returned as it is, with
    // nothing written.
    if (Text::upper(*name) != "SONG NAME") return name;
    writeTrackName(track, "SONG TITLE");
    return std::string("SONG TITLE");
}

std::string fillInfoPlaceholder(std::string_view text, const std::optional<std::string>& key)
{
    constexpr std::string_view kPlaceholder = "{INFO}";
    // A text without the placeholder goes back untouched, its own double spaces and outer blanks
    // included; the tidying at the end is only for texts that had one.
    if (text.find(kPlaceholder) == std::string_view::npos) return std::string(text);
    // An empty key counts as no key, so the result does not show a label with nothing after it.
    const std::string replacement = key && !key->empty() ? "{Key: " + *key + "}" : "";
    std::string filled;
    size_t from = 0;
    // The search runs on in the source text, not in the result, so a key that itself contains the
    // placeholder is not filled again and the loop ends.
    for (size_t at = text.find(kPlaceholder); at != std::string_view::npos; at = text.find(kPlaceholder, from)) {
        filled.append(text.substr(from, at - from)).append(replacement);
        from = at + kPlaceholder.size();
    }
    filled.append(text.substr(from));
    // Without a key, "Song {INFO} live" has two spaces left where the placeholder was, and they
    // become one here.
    return std::string(Text::trimBlanks(halveDoubleSpaces(filled)));
}

std::string noShiftBaseName(pugi::xml_node track)
{
    return TrackMergeDefaults::noShiftBaseName(effectiveName(track).value_or(""));
}

SongTimeline songTimeline(pugi::xml_node root)
{
    SongTimeline timeline;
    const pugi::xml_node liveSet = root.child("LiveSet");
    std::vector<double> locators;
    for (pugi::xml_node locator : liveSet.child("Locators").child("Locators").children("Locator")) {
        const std::optional<double> time = detail::numberIn(locator.child("Time").attribute("Value"));
        // A locator needs a readable time and a Name value to count, though that name may be
        // empty.
        if (time && locator.child("Name").attribute("Value")) locators.push_back(*time);
    }
    std::stable_sort(locators.begin(), locators.end());
    // Locators win over clips: with locators at 0 and 128 the end is 128 even if a clip runs to
    // 140. A single locator does not count as an end.
    if (locators.size() >= 2) {
        timeline.end = locators.back();
    } else if (liveSet) {
        // Only clips inside ArrangerAutomation are measured, so clips held elsewhere in the set do
        // not lengthen the song. The maximum starts at 0, which is also the end of a song without
        // clips.
        for (pugi::xml_node automation : XMLElement::descendantsNamed(liveSet, "ArrangerAutomation"))
            for (const char* kind : {"AudioClip", "MidiClip"})
                for (pugi::xml_node clip : XMLElement::descendantsNamed(automation, kind))
                    if (const std::optional<double> end = detail::numberIn(clip.child("CurrentEnd").attribute("Value")))
                        timeline.end = std::max(timeline.end, *end);
    }
    const TempoAndMeterEvents events = tempoAndMeterEvents(root);
    timeline.tempoEvents = eventPairs(events.tempo, "FloatEvent");
    timeline.meterEvents = eventPairs(events.meter, "EnumEvent");
    // Sorted so that the last entry is the latest meter. The sort is stable, so of two events at
    // one time the later in the set gives lastMeterCode. Without meter events the default code
    // stays.
    std::stable_sort(timeline.meterEvents.begin(), timeline.meterEvents.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (!timeline.meterEvents.empty()) timeline.lastMeterCode = timeline.meterEvents.back().second;
    return timeline;
}

std::vector<std::pair<double, std::string>> eventsFromZero(const std::vector<std::pair<double, std::string>>& events)
{
    std::vector<std::pair<double, std::string>> kept;
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept), [](const auto& event) { return event.first >= 0; });
    return kept;
}

std::vector<pugi::xml_node> clipElements(const std::vector<pugi::xml_node>& elements)
{
    std::vector<pugi::xml_node> clips;
    std::copy_if(elements.begin(), elements.end(), std::back_inserter(clips),
                 [](pugi::xml_node e) { return detail::hasTag(e, "AudioClip") || detail::hasTag(e, "MidiClip"); });
    return clips;
}

std::vector<pugi::xml_node> groupTrackElements(const std::vector<pugi::xml_node>& elements)
{
    std::vector<pugi::xml_node> groups;
    std::copy_if(elements.begin(), elements.end(), std::back_inserter(groups), [](pugi::xml_node e) { return detail::hasTag(e, "GroupTrack"); });
    return groups;
}

std::optional<pugi::xml_node> findNamesake(const std::vector<pugi::xml_node>& elements, pugi::xml_node element)
{
    const std::optional<std::string> name = effectiveName(element);
    // Handles are equal only when they point to the same node, so a separate element with
    // identical content is still a namesake.
    for (pugi::xml_node candidate : elements)
        if (candidate != element && effectiveName(candidate) == name) return candidate;
    return std::nullopt;
}

}  // namespace selvy::ALSMerger
