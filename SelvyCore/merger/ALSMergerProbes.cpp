/*
 * Pulls times, events, clips and paths out of a set's XML and picks single items from lists of
 * candidates. Texts become numbers through probeNumber or the shared childNumber reader. The sort
 * keys and locator times put 0 in place of an unreadable number, while the clip and event readers
 * pass the absence on to the caller. eventAtOrBefore turns events into records, and latestEvent
 * then picks the one in force. The pickers make one pass and keep the best item so far, so their
 * comparison alone settles ties.
 */
#include "merger/ALSMergerProbes.h"

#include "cuenames/CueNames.h"
#include "foundation/Text.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"

#include <algorithm>

namespace selvy::ALSMerger {

namespace {

// In beats. An event that rounding put a hair past the limit still counts: with a limit of 16, a
// time of 16.0000005 passes and 16.00001 does not.
constexpr double kProbeBeatSlack = 0.000001;

std::optional<double> probeNumber(const char* text) { return music::parseNumber(text); }

/// A locator's `Time` value; missing reads as "0" and an unreadable text counts as 0.
double locatorTime(pugi::xml_node locator)
{
    // pugixml answers a missing child or attribute with a null handle, so the chain needs no
    // checks and ends in the "0" text.
    return probeNumber(locator.child("Time").attribute("Value").as_string("0")).value_or(0);
}

}  // namespace

pugi::xml_node earliestLocator(const std::vector<pugi::xml_node>& locators)
{
    // The null node means that nothing is kept yet. The first locator is therefore taken whatever
    // its time, and the starting 0 in keptTime is not compared with anything.
    pugi::xml_node kept;
    double keptTime = 0;
    for (pugi::xml_node locator : locators) {
        const double time = locatorTime(locator);
        if (!kept || time < keptTime) {
            kept = locator;
            keptTime = time;
        }
    }
    return kept;
}

std::optional<LocatorRecord> earliestRecord(const std::vector<LocatorRecord>& records)
{
    // The record is copied out, so the answer outlives the caller's list, but the element handle
    // inside it still needs its document.
    std::optional<LocatorRecord> kept;
    for (const LocatorRecord& record : records)
        if (!kept || record.time < kept->time) kept = record;
    return kept;
}

bool isSongEndLocator(pugi::xml_node locator)
{
    return cuenames::isSongEndName(locator.child("Name").attribute("Value").value());
}

std::vector<pugi::xml_node> audioClips(const std::vector<pugi::xml_node>& tracks)
{
    std::vector<pugi::xml_node> clips;
    for (pugi::xml_node track : tracks) {
        // A track that is listed twice gives its clips twice; duplicates are not removed.
        std::vector<pugi::xml_node> below = XMLElement::descendantsNamed(track, "AudioClip");
        clips.insert(clips.end(), below.begin(), below.end());
    }
    return clips;
}

std::optional<double> clipStartBeat(pugi::xml_node clip) { return childNumber(clip, "CurrentStart"); }

std::optional<double> clipEndBeat(pugi::xml_node clip, double /*tempo*/)
{
    const std::optional<double> start = childNumber(clip, "CurrentStart");
    const std::optional<double> end = childNumber(clip, "CurrentEnd");
    if (!start || !end) return std::nullopt;
    return end;
}

double timeOf(pugi::xml_node element) { return probeNumber(element.attribute("Time").as_string("0")).value_or(0); }

std::optional<EventRecord> eventAtOrBefore(int64_t position, pugi::xml_node event, std::string_view defaultValue, double limit)
{
    const pugi::xml_attribute time = event.attribute("Time");
    if (!time) return std::nullopt;
    const std::optional<double> t = probeNumber(time.value());
    // Written as a negated "at or before" so that a NaN on either side is turned away too.
    if (!t || !(*t <= limit + kProbeBeatSlack)) return std::nullopt;
    const pugi::xml_attribute value = event.attribute("Value");
    // A Value that is present but empty stays empty; the default stands in only for a missing
    // attribute.
    return EventRecord{*t, position, value ? std::string(value.value()) : std::string(defaultValue)};
}

std::optional<EventRecord> latestEvent(const std::vector<EventRecord>& records)
{
    std::optional<EventRecord> kept;
    // Of records at beats 8, 8 and 4 with positions 0, 1 and 2, the second wins. List order
    // matters only when time and position are both equal, and then the first one stays.
    for (const EventRecord& record : records)
        if (!kept || record.time > kept->time || (record.time == kept->time && record.position > kept->position)) kept = record;
    return kept;
}

std::optional<int64_t> mostCommonCount(const std::map<int64_t, int64_t>& occurrences)
{
    std::optional<int64_t> best;
    int64_t bestTimes = 0;
    // The map yields its counts in ascending order and a later one must occur strictly more often,
    // so {8: 3, 16: 3} gives 8.
    for (const auto& [count, times] : occurrences)
        if (!best || times > bestTimes) {
            best = count;
            bestTimes = times;
        }
    return best;
}

std::optional<double> childNumber(pugi::xml_node element, std::string_view name) { return XMLElement::childNumber(element, name); }

std::optional<std::filesystem::path> sampleFileURL(pugi::xml_node clip)
{
    // A clip without a FileRef needs no test of its own: the reads on the null node give an empty
    // text, which the next check turns into absence.
    const pugi::xml_node fileRef = clip.find_node([](pugi::xml_node node) { return XMLElement::isNamed(node, "FileRef"); });
    const std::string_view path = fileRef.child("Path").attribute("Value").value();
    if (path.empty()) return std::nullopt;
    return std::filesystem::path(path);
}

double interpolate(const std::vector<ValueAtPosition>& points, double position)
{
    if (points.empty()) return 0;
    // Past this line there are at least two points, which the extension at the end relies on when
    // it reads the second last.
    if (points.size() == 1 || position <= points.front().position) return points.front().value;
    // Stops at the first point at or past the position. With value 0 at position 0 and value 2 at
    // position 4, position 3 gives 0 + 3 * 2 / 4 = 1.5.
    for (size_t i = 1; i < points.size(); ++i) {
        const ValueAtPosition& before = points[i - 1];
        const ValueAtPosition& at = points[i];
        if (at.position < position) continue;
        if (at.position > before.position)
            return before.value + (position - before.position) * (at.value - before.value) / (at.position - before.position);
        return at.value;
    }
    // With the same two points the slope is 0.5, so position 6 gives 2 + 2 * 0.5 = 3.
    const ValueAtPosition& last = points.back();
    const ValueAtPosition& previous = points[points.size() - 2];
    const double slope = last.position > previous.position ? (last.value - previous.value) / (last.position - previous.position) : 0;
    return last.value + (position - last.position) * slope;
}

// Equal times compare false both ways, so only a stable sort keeps such elements in their former
// order.
bool byTime(pugi::xml_node first, pugi::xml_node second) { return timeOf(first) < timeOf(second); }

bool byNumericAttribute(pugi::xml_node first, pugi::xml_node second, std::string_view attribute)
{
    // The attribute lookup takes a zero-terminated text, which a string_view does not promise,
    // hence the copy.
    const std::string name(attribute);
    const double a = probeNumber(first.attribute(name.c_str()).as_string("0")).value_or(0);
    const double b = probeNumber(second.attribute(name.c_str()).as_string("0")).value_or(0);
    return a < b;
}

}  // namespace selvy::ALSMerger
