/*
 * Reduces a set to a comparable summary of its lanes, its sorted locator, tempo and meter times
 * and its scene and track counts, and reports how two summaries differ. Each track becomes one
 * lane with a clip count, its outer bounds and flags for clips out of order or overlapping. The
 * summary holds copies, so it outlives the document it came from. Equality compares the times
 * themselves while the report compares how many there are, so a moved locator makes two snapshots
 * unequal without adding a line to the report.
 */
#include "merger/ALSStructureDiff.h"

#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "liveset/ArrangementReaders.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace selvy::ALSStructureDiff {

namespace {

// Positions closer than this are the same position.
constexpr double kTolerance = 0.000001;

bool sameOptional(const std::optional<double>& a, const std::optional<double>& b)
{
    // Two absent values match; an absent one never matches a number, not even 0.
    if (!a || !b) return !a && !b;
    return *a == *b;  // NaN equals nothing
}

/// A number in the attribute `Value` of the first child named `name`.
std::optional<double> childValue(pugi::xml_node element, const char* name)
{
    const pugi::xml_attribute value = element.child(name).attribute("Value");
    // A missing child gives an empty attribute too, so both cases end here.
    if (!value) return std::nullopt;
    return music::parseNumber(value.value());
}

// Walks the clips in the order they are delivered and does not sort them, since that order is part
// of what is checked.
LaneSummary laneOf(pugi::xml_node track)
{
    LaneSummary lane;
    const pugi::xml_attribute name = XMLElement::elementAtPath(track, "Name/EffectiveName").attribute("Value");
    lane.name = name ? name.value() : "?";
    lane.kind = *track.name() ? track.name() : "?";
    std::optional<std::pair<double, double>> previous;
    for (pugi::xml_node clip : liveset::trackArrangementClips(track)) {
        const std::optional<double> start = childValue(clip, "CurrentStart");
        // A clip lacking a readable start or end is left out entirely: it is not counted and the
        // next clip is not compared with it.
        if (!start) continue;
        const std::optional<double> end = childValue(clip, "CurrentEnd");
        if (!end) continue;
        ++lane.clipCount;
        // Takes the minimum rather than the first clip's start, because the clips may be out of
        // order.
        lane.firstStart = lane.firstStart ? std::min(*lane.firstStart, *start) : *start;
        lane.lastEnd = lane.lastEnd ? std::max(*lane.lastEnd, *end) : *end;
        // Each clip is compared with the one counted just before it. After a clip from 8 to 12,
        // one starting at 4 sets both flags, one at 10 just the overlap, and one at 11.9999995
        // neither, being within the tolerance.
        if (previous) {
            if (*start < previous->first - kTolerance) lane.outOfOrder = true;
            if (*start < previous->second - kTolerance) lane.overlapping = true;
        }
        previous = std::pair(*start, *end);
    }
    return lane;
}

/// Names order as text under canonical equivalence: composed and decomposed spellings of one
/// name sort together, by code point.
std::string orderKey(const std::string& name) { return Text::nfc(name); }

std::vector<double> sorted(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

std::string laneLabel(const std::string& name) { return "lane \"" + name + "\""; }

}  // namespace

bool LaneSummary::operator==(const LaneSummary& other) const
{
    // Names compare byte for byte here, so two spellings of one name are unequal although diff
    // pairs them as one lane.
    return name == other.name && kind == other.kind && clipCount == other.clipCount &&
           sameOptional(firstStart, other.firstStart) && sameOptional(lastEnd, other.lastEnd) &&
           outOfOrder == other.outOfOrder && overlapping == other.overlapping;
}

int64_t Snapshot::totalClips() const
{
    int64_t total = 0;
    for (const LaneSummary& lane : lanes) total += lane.clipCount;
    return total;
}

std::vector<LaneSummary> Snapshot::problemLanes() const
{
    // The lanes are copied and keep their name order; one flag is enough to include a lane.
    std::vector<LaneSummary> problems;
    for (const LaneSummary& lane : lanes)
        if (lane.outOfOrder || lane.overlapping) problems.push_back(lane);
    return problems;
}

bool Snapshot::operator==(const Snapshot& other) const
{
    // The times are compared exactly, without the tolerance used for clips. They must be sorted
    // beforehand, as snapshot does, or the same times in another order would differ.
    return lanes == other.lanes && locatorTimes == other.locatorTimes && tempoTimes == other.tempoTimes &&
           meterTimes == other.meterTimes && sceneCount == other.sceneCount && trackCount == other.trackCount;
}

Snapshot snapshot(pugi::xml_node root)
{
    Snapshot shot;
    std::vector<std::pair<std::string, LaneSummary>> keyed;
    for (pugi::xml_node track : liveset::liveSetTracks(root)) {
        LaneSummary lane = laneOf(track);
        // The key is built from the name before the lane is moved: std::move is just a cast, and
        // the move itself happens inside emplace_back.
        keyed.emplace_back(orderKey(lane.name), std::move(lane));
    }
    // Stable, so lanes sharing a name keep their order in the set, and diff's choice of the first
    // one is repeatable.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, lane] : keyed) shot.lanes.push_back(std::move(lane));

    const pugi::xml_node liveSet = root.child("LiveSet");
    // Missing parents act as empty nodes, so a set without locators gives an empty list. A locator
    // without a readable time is not counted.
    for (pugi::xml_node locator : liveSet.child("Locators").child("Locators").children("Locator"))
        if (const std::optional<double> time = childValue(locator, "Time")) shot.locatorTimes.push_back(*time);
    shot.locatorTimes = sorted(std::move(shot.locatorTimes));
    shot.tempoTimes = sorted(liveset::mainTrackAutomationTimes(root, "Tempo"));
    shot.meterTimes = sorted(liveset::mainTrackAutomationTimes(root, "TimeSignature"));
    shot.sceneCount = static_cast<int64_t>(XMLElement::childElements(liveSet.child("Scenes")).size());
    shot.trackCount = static_cast<int64_t>(XMLElement::childElements(liveSet.child("Tracks")).size());
    return shot;
}

std::optional<Snapshot> snapshotOfFile(const std::filesystem::path& setFile)
{
    try {
        // The document has to stay alive until snapshot returns, because the root node points into
        // it.
        const ALSDocument document = ALSDocument::load(setFile);
        const pugi::xml_node root = document.root();
        if (!root) return std::nullopt;
        return snapshot(root);
    } catch (const std::exception&) {
        // Answered as "no snapshot": a caller comparing versions has nothing to compare.
        return std::nullopt;
    }
}

std::vector<Difference> diff(const Snapshot& before, const Snapshot& after)
{
    std::vector<Difference> lines;
    // Unchanged counts add no line, so equal inputs leave this part of the report empty.
    const auto count = [&lines](const char* what, int64_t b, int64_t a) {
        if (b != a) lines.push_back({what, std::to_string(b), std::to_string(a)});
    };
    count("track count", before.trackCount, after.trackCount);
    count("scene count", before.sceneCount, after.sceneCount);
    count("total clips", before.totalClips(), after.totalClips());
    count("locator count", static_cast<int64_t>(before.locatorTimes.size()), static_cast<int64_t>(after.locatorTimes.size()));
    count("tempo point count", static_cast<int64_t>(before.tempoTimes.size()), static_cast<int64_t>(after.tempoTimes.size()));
    count("meter point count", static_cast<int64_t>(before.meterTimes.size()), static_cast<int64_t>(after.meterTimes.size()));

    // Lanes by name, the first of equal names only; keyed by the name's order so the union
    // comes out sorted.
    using Table = std::map<std::string, std::pair<std::string, const LaneSummary*>>;
    const auto tableOf = [](const Snapshot& shot) {
        Table table;
        // The table points into the snapshot's lanes, which must outlive it; both snapshots are
        // held by the caller for the whole call. try_emplace leaves an existing entry alone, so
        // later lanes of the same name are skipped.
        for (const LaneSummary& lane : shot.lanes) table.try_emplace(orderKey(lane.name), lane.name, &lane);
        return table;
    };
    const Table b = tableOf(before);
    const Table a = tableOf(after);
    std::map<std::string, std::pair<const LaneSummary*, const LaneSummary*>> names;
    // Indexing creates a pair of null pointers, so a lane found on one side leaves the other side
    // null. At least one of the two is always set.
    for (const auto& [key, entry] : b) names[key].first = entry.second;
    for (const auto& [key, entry] : a) names[key].second = entry.second;

    for (const auto& [key, pair] : names) {
        const auto [was, is] = pair;
        if (!was) {
            lines.push_back({laneLabel(is->name), "absent", "added"});
            continue;
        }
        if (!is) {
            lines.push_back({laneLabel(was->name), "present", "REMOVED"});
            continue;
        }
        const std::string label = laneLabel(is->name);
        if (was->clipCount != is->clipCount)
            lines.push_back({label + " clips", std::to_string(was->clipCount), std::to_string(is->clipCount)});
        // A lane without clips counts as ending at -1, so one that ended at 32 and lost its clips
        // is reported as going from 32 to -1.
        const double wasEnd = was->lastEnd.value_or(-1);
        const double isEnd = is->lastEnd.value_or(-1);
        // A NaN end is reported even when both sides have it, since it cannot be shown to be
        // unchanged.
        if (wasEnd != isEnd || std::isnan(wasEnd) || std::isnan(isEnd))
            lines.push_back({label + " last end", NumberFormat::shortest(wasEnd), NumberFormat::shortest(isEnd)});
        // Reports just problems that are new in the later snapshot; those already there or since
        // gone add no line. The overlap check below follows the same rule.
        if (!was->outOfOrder && is->outOfOrder)
            lines.push_back({label + " ORDER", "ascending", "OUT OF ORDER \u2014 Live will silently drop clips"});
        if (!was->overlapping && is->overlapping)
            lines.push_back({label + " OVERLAP", "clean", "clips overlap \u2014 Live rejects or truncates"});
    }
    return lines;
}

}  // namespace selvy::ALSStructureDiff
