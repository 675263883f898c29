/*
 * Reads a set's locators and time-signature automation and cuts the timeline into songs. Locators
 * and meter events are first gathered into lists sorted by beat. Title beats are then paired with
 * the song end or next title that closes them, and each pair with a finite length becomes a region
 * with its title, sections and meter. The later loops rely on the sorting, since they stop at the
 * first match or keep the last one.
 */
#include "library/SetlistRegions.h"

#include "cuenames/CueNames.h"
#include "foundation/Text.h"
#include "music/SetNumbers.h"
#include "liveset/ArrangementReaders.h"
#include "liveset/XMLElement.h"
#include "library/SetTitles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace selvy::SetlistRegions {

namespace {

// Slack in beats for comparing stored positions: a locator this close to a song's start or end
// counts as lying on it, not inside the song.
constexpr double kTolerance = 1e-6;

struct Mark {
    double beat;
    std::string name;
};

struct MeterEvent {
    double time;
    // Live's meter code exactly as the event stores it, handed on undecoded; 3/4 is 2 + 99 * 2 =
    // 200.
    int64_t encoded;
};

std::vector<Mark> sortedLocators(pugi::xml_node liveSet)
{
    const pugi::xml_node list = XMLElement::elementAtPath(liveSet, "Locators/Locators");
    std::vector<Mark> marks;
    for (const pugi::xml_node locator : XMLElement::childrenNamed(list, "Locator")) {
        const auto time = XMLElement::valueAtPath(locator, "Time");
        const auto beat = time ? music::parseNumber(*time) : std::nullopt;
        // A locator without a readable time is dropped; placed at beat 0 instead, it could open or
        // close a song there.
        if (!beat) continue;
        marks.push_back({*beat, XMLElement::valueAtPath(locator, "Name").value_or("")});
    }
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.beat < b.beat; });
    return marks;
}

// Only the time-signature envelope carries meters: other enumerations automated on the main
// track (a device's mode switch, say) would otherwise read as bogus meter changes.
std::vector<MeterEvent> sortedMeterEvents(pugi::xml_node root)
{
    std::vector<MeterEvent> events;
    for (const pugi::xml_node event : liveset::mainTrackAutomationEvents(root, "TimeSignature")) {
        if (!XMLElement::isNamed(event, "EnumEvent")) continue;
        const auto time = XMLElement::attributeValue(event, "Time");
        const auto value = XMLElement::attributeValue(event, "Value");
        if (!time || !value) continue;
        const auto beat = music::parseNumber(*time);
        const auto encoded = music::parseInteger(*value);
        if (!beat || !encoded) continue;
        events.push_back({*beat, *encoded});
    }
    // Events at equal times keep their document order, so the later one wins when the meter at a
    // song's start is looked up.
    std::stable_sort(events.begin(), events.end(),
                     [](const MeterEvent& a, const MeterEvent& b) { return a.time < b.time; });
    return events;
}

bool isSongEnd(const std::string& name) { return cuenames::isSongEndName(name); }

}  // namespace

std::vector<Region> regions(pugi::xml_node root)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return {};
    const std::vector<Mark> marks = sortedLocators(liveSet);
    if (marks.empty()) return {};
    const std::vector<MeterEvent> meterEvents = sortedMeterEvents(root);

    std::vector<double> starts;
    std::vector<double> songEnds;
    for (const Mark& mark : marks) {
        if (isSongEnd(mark.name))
            songEnds.push_back(mark.beat);
        else if (SetTitles::isTitleLocatorName(mark.name))
            starts.push_back(mark.beat);
    }
    // Without a title locator the first locator opens the only song, which still needs a song end
    // after it.
    if (starts.empty()) starts.push_back(marks.front().beat);

    std::vector<Region> result;
    for (size_t i = 0; i < starts.size(); ++i) {
        const double start = starts[i];
        const double next = i + 1 < starts.size() ? starts[i + 1] : std::numeric_limits<double>::infinity();
        double end = next;
        for (const double songEnd : songEnds) {
            // The first song end after the start wins because the list is sorted. With titles at 0
            // and 64 and a song end at 60, the first song spans 0 to 60 and beats 60 to 64 belong
            // to no song. An end a hair past the next title is cut back to that title.
            if (start + kTolerance < songEnd && songEnd <= next + kTolerance) {
                end = std::min(next, songEnd);
                break;
            }
        }
        // Of several titles on one beat only the last opens a song; a song that no "SONG END"
        // closes has no known length.
        if (!(end > start) || std::isinf(end)) continue;

        Region region;
        region.startBeat = start;
        region.endBeat = end;
        for (const Mark& mark : marks) {
            if (std::fabs(mark.beat - start) > kTolerance) continue;
            const auto parts = SetTitles::parseTitle(mark.name);
            // A name without a brace group does not parse, as when the first locator stands in for
            // a missing title; its whole name is then the title.
            region.title = parts ? parts->title : mark.name;
            break;
        }
        for (const Mark& mark : marks) {
            if (!(mark.beat > start + kTolerance && mark.beat < end - kTolerance)) continue;
            if (isSongEnd(mark.name)) continue;
            if (!mark.name.starts_with('>') && mark.name.find('{') != std::string::npos) continue;
            // ">> Chorus" becomes "Chorus"; a name that is empty or holds only ">" signs gives a
            // section with an empty name.
            const size_t markers = mark.name.find_first_not_of('>');
            region.sections.push_back(
                {mark.beat, markers == std::string::npos ? std::string() : std::string(Text::trimBlanks(std::string_view(mark.name).substr(markers)))});
        }

        // The meter at the start is the last event at or before it: with 201 at beat 0 and 200 at
        // beat 32, a song starting at 32 opens in 200. When no event is that early the first one
        // is used, and without events 4/4.
        int64_t first = 201;
        if (!meterEvents.empty()) {
            first = meterEvents.front().encoded;
            for (const MeterEvent& event : meterEvents)
                if (event.time <= start + kTolerance) first = event.encoded;
        }
        region.meter.push_back({start, first});
        // An event at the start is already in the first point, and one at the end belongs to
        // whatever follows.
        for (const MeterEvent& event : meterEvents)
            if (event.time > start + kTolerance && event.time < end - kTolerance)
                region.meter.push_back({event.time, event.encoded});

        result.push_back(std::move(region));
    }
    return result;
}

}  // namespace selvy::SetlistRegions
