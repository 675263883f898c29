/*
 * Works out what duplicating or deleting a section would touch, leaving the set itself as it is.
 * The file overload of `plan` opens the document and hands its root to the other overload, which
 * does the work in a fixed order. It picks the section, then its song region, then the section's
 * end, since the end of the last section comes from the region. Span and shift follow from that,
 * and clips, locators and automation points are then sorted into before, inside, across or after
 * the span.
 */
#include "settools/SectionSplice.h"

#include "library/SetlistRegions.h"
#include "liveset/ControlLanes.h"
#include "liveset/ArrangementReaders.h"
#include "liveset/SetClips.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"
#include "racks/BarMap.h"
#include "racks/ReadSet.h"

#include <algorithm>
#include <cstdio>

namespace selvy::SectionSplice {

namespace {


constexpr double kEpsilon = 1e-6;
// Sections are laid on bar lines, but a set's clips drift by rounding; a 32nd of a beat is
// still "on the bar".
constexpr music::BeatDuration kBarTolerance = music::BeatDuration::fromTicks(music::ticksPerBeat / 32);

// A missing child and one whose text is no number both come back empty, so callers need a single
// test to skip the element.
std::optional<double> numberAt(pugi::xml_node element, std::string_view child)
{
    const auto text = XMLElement::valueAtPath(element, child);
    return text ? music::parseNumber(*text) : std::nullopt;
}

// `format` must hold exactly one conversion, for a double. `snprintf` cuts the text at 95
// characters rather than overrun the buffer.
std::string offsetWarning(const char* format, double offset)
{
    char text[96];
    std::snprintf(text, sizeof text, format, offset);
    return text;
}

}  // namespace

// The enumerator is `remove` because `delete` is a C++ keyword; the raw text can still be
// "delete".
std::string_view rawValue(Operation operation) { return operation == Operation::duplicate ? "duplicate" : "delete"; }

std::optional<Operation> operationFromRaw(std::string_view raw)
{
    if (raw == "duplicate") return Operation::duplicate;
    if (raw == "delete") return Operation::remove;
    return std::nullopt;
}

// The steps below depend on each other: sorting comes before the choice of section, and region
// before end.
std::optional<Plan> plan(pugi::xml_node root, Operation operation, music::BeatPosition beat)
{
    if (!root) return std::nullopt;
    const BarMap bars = BarMap::fromSetRoot(root, kBarTolerance);

    std::vector<liveset::TimedName> sections = liveset::clipsOnTrack(root, liveset::ControlLane::sections);
    std::stable_sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });
    // The list's size stands for "not found". The loop keeps the last section that starts at or
    // before `beat`: with starts 0, 16 and 32, beat 20 gives index 1, and so does beat 16. Of
    // sections sharing a start, the last one wins.
    size_t index = sections.size();
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].beat <= beat) index = i;
    if (index == sections.size()) return std::nullopt;

    Plan result;
    result.operation = operation;
    result.sectionName = sections[index].name;
    result.startBeat = sections[index].beat;

    const std::vector<SetlistRegions::Region> regions = SetlistRegions::regions(root);
    // The loop has no break, so the last match wins. With regions 0–64 and 64–128 listed in that
    // order, a section at 64 passes both tests through the slack and lands in the second song. The
    // pointer refers into `regions`, which must outlive it.
    const SetlistRegions::Region* region = nullptr;
    for (const SetlistRegions::Region& candidate : regions)
        if (candidate.startBeat - kEpsilon <= result.startBeat.beats() && result.startBeat.beats() < candidate.endBeat + kEpsilon) region = &candidate;
    if (region) result.songTitle = region->title;

    // A section ends where the next one starts, whatever the length of its own clip. The last
    // section runs to its song's end; without a song it gets no length and is turned away below.
    if (index + 1 < sections.size())
        result.endBeat = sections[index + 1].beat;
    else
        result.endBeat = region ? music::BeatPosition::fromBeats(region->endBeat) : result.startBeat;
    // Only the last section can fail here, because a following section starts after `beat` and so
    // after this one.
    if (!(result.endBeat > result.startBeat)) return std::nullopt;
    // For a section from 16 to 32 this is +16 to duplicate and -16 to delete.
    result.shift = operation == Operation::duplicate ? result.endBeat - result.startBeat : result.startBeat - result.endBeat;

    // The set's clips, locators and automation are measured against the span as numbers.
    const double s = result.startBeat.beats();
    const double e = result.endBeat.beats();

    const BarMap::Position p0 = bars.position(result.startBeat);
    const BarMap::Position p1 = bars.position(result.endBeat);
    result.startBar = p0.bar;
    // The end position is already in the bar after the section, so the plain difference counts its
    // bars: bar 5 to bar 9 is four bars.
    result.barCount = std::max<int64_t>(0, p1.bar - p0.bar);

    if (!p0.isOnBar) result.warnings.push_back(offsetWarning("section starts %.4f beats off the bar line", p0.offset.beats()));
    if (!p1.isOnBar) result.warnings.push_back(offsetWarning("section ends %.4f beats off the bar line", p1.offset.beats()));
    if (!region) result.warnings.push_back("section is not inside any song region");
    if (region && std::abs(e - region->endBeat) <= kEpsilon && regions.size() > 1)
        result.warnings.push_back("section runs to this song's end; later songs shift with it");

    for (const pugi::xml_node track : liveset::liveSetTracks(root)) {
        const pugi::xml_attribute laneAttribute = XMLElement::elementAtPath(track, "Name/EffectiveName").attribute("Value");
        const std::string lane = laneAttribute ? laneAttribute.value() : "?";
        for (const pugi::xml_node clip : liveset::trackArrangementClips(track)) {
            const auto start = numberAt(clip, "CurrentStart");
            const auto end = numberAt(clip, "CurrentEnd");
            // A clip without two readable times is left out of every count.
            if (!start || !end) continue;
            // The order of these tests matters. For a section 16–32, a clip 0–16 is passed over,
            // 32–48 is shifted and 16–24 is in range. What remains crosses at least one edge: a
            // clip 8–40 is cut at 16 and again at 32.
            if (*end <= s + kEpsilon) continue;
            if (*start >= e - kEpsilon) {
                ++result.clipsShifted;
            } else if (*start >= s - kEpsilon && *end <= e + kEpsilon) {
                ++result.clipsInRange;
            } else {
                // The cut starts out at the section's start; the same record is reused for the end
                // edge with only `cutAt` changed. The values must follow the member order of
                // `ClipCut`.
                ClipCut cut{lane, XMLElement::valueAtPath(clip, "Name").value_or(""), *start, *end, result.startBeat,
                            XMLElement::valueAtPath(clip, "IsWarped").value_or("") == "true"};
                if (*start < s - kEpsilon) result.cuts.push_back(cut);
                if (*end > e + kEpsilon) {
                    cut.cutAt = result.endBeat;
                    result.cuts.push_back(cut);
                }
            }
        }
    }

    const pugi::xml_node locators = XMLElement::elementAtPath(XMLElement::firstChildNamed(root, "LiveSet"), "Locators/Locators");
    for (const pugi::xml_node locator : XMLElement::childrenNamed(locators, "Locator"))
        if (const auto time = numberAt(locator, "Time"); time && *time >= e - kEpsilon) ++result.locatorsShifted;

    // Points follow the same rule as locators: one exactly at the section's end counts as after
    // it, one inside the section is not counted.
    const auto countFrom = [e](const std::vector<double>& times) {
        return static_cast<int64_t>(std::count_if(times.begin(), times.end(), [e](double t) { return t >= e - kEpsilon; }));
    };
    result.tempoPointsShifted = countFrom(liveset::mainTrackAutomationTimes(root, "Tempo"));
    result.meterPointsShifted = countFrom(liveset::mainTrackAutomationTimes(root, "TimeSignature"));
    return result;
}

std::optional<Plan> plan(const std::filesystem::path& setFile, Operation operation, music::BeatPosition beat)
{
    // The document must stay open while `plan` walks its nodes. The result holds only copied text
    // and numbers, so it can outlive the document.
    const std::optional<ALSDocument> document = racks::openSetQuietly(setFile);
    if (!document) return std::nullopt;
    return plan(document->root(), operation, beat);
}

}  // namespace selvy::SectionSplice
