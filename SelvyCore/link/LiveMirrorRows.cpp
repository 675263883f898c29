/*
 * Walks a set's inputs in order and builds the set-list rows for its songs and click loops. Each
 * transition is measured from the end of the input before, in bars of the length in force there,
 * so previousEnd and barBeats travel from one pass of the loop to the next. Songs go through
 * readSong, and the reading is then reduced to the shortest form that still describes it. Where a
 * reading fails, the hint's wishes stand in for it.
 */
#include "link/LiveMirror.h"

#include "link/detail/BarLengths.h"

#include <cmath>

namespace selvy::link::LiveMirror {

namespace {

using liveset::ArrangedSection;

SongTransition transitionOf(const Input& input, size_t position, std::optional<double> previousEnd, double barBeats)
{
    const SongTransition asked = input.hint ? input.hint->transition : SongTransition::gap(1);
    // Without an earlier end or a usable bar length there is no distance to measure, so the hint's
    // transition stands, or a one-bar gap without a hint.
    if (position == 0 || !previousEnd || !(barBeats > 0) || !std::isfinite(barBeats)) return asked;
    const double distance = input.start - *previousEnd;
    const int64_t bars = std::max<int64_t>(1, barCount(std::fabs(distance), barBeats));
    // Starts within 0.05 beats of the previous end count as joined. Beyond that the sign decides:
    // with a previous end of 64 and 4-beat bars, a start at 72 is a two-bar gap and a start at 60
    // a one-bar overlap.
    if (std::fabs(distance) < 0.05) return asked.isOverlap() && input.hint ? asked : SongTransition::autoLink();
    if (distance > 0) return SongTransition::gap(bars);
    return SongTransition::overlap(bars, input.hint && asked.isOverlap() ? asked.crossfade() : false);
}

std::optional<double> endOf(const Input& input)
{
    if (input.songEnd) return input.songEnd;
    if (!input.lane.empty()) return input.lane.back().e;
    return std::nullopt;
}

/// True when the sections play the map as built: every map section once, in order, untouched.
bool playsAsBuilt(const std::vector<ArrangedSection>& sections, const std::vector<PhysicalSection>& physical, size_t mapCount)
{
    if (sections.size() != mapCount) return false;
    for (size_t k = 0; k < sections.size(); ++k) {
        const ArrangedSection& s = sections[k];
        if (s.mapIndex != static_cast<int64_t>(k) || s.trimStartBars != 0 || s.trimEndBars != 0 || s.loopCount != 0 || s.countIn ||
            !s.renameTo.empty())
            return false;
    }
    // Skipped entries are left out of the sections, so a list that matches the map can still hide
    // one; calling it as built would lose that entry.
    for (const PhysicalSection& entry : physical)
        if (entry.skipped) return false;
    return true;
}

}  // namespace

std::vector<Row> read(const std::vector<Input>& inputs, bool keepTrailingLoops)
{
    std::vector<Row> rows;
    std::optional<double> previousEnd;
    double barBeats = 4.0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input& input = inputs[i];
        // Must run before this pass updates previousEnd and barBeats, which still describe the
        // input before.
        const SongTransition transition = transitionOf(input, i, previousEnd, barBeats);
        const std::optional<ArrangedSection> askedLoop = input.hint ? input.hint->clickLoop : std::nullopt;

        if (input.isClickLoop) {
            rows.emplace_back(ClickLoopRow{clickLoopSection(input.lane, input.title, input.key.value_or(""), askedLoop), transition,
                                           static_cast<int64_t>(i)});
            previousEnd = endOf(input);
            barBeats = clickLoopBarBeats(input.lane, askedLoop);
            continue;
        }
        // A song without a map still moves the end on, so the next distance is measured from it,
        // but the bar length stays as it was.
        if (!input.map || input.map->empty()) {
            previousEnd = endOf(input);
            continue;
        }

        const std::optional<SongReading> reading = readSong(input.lane, *input.map, input.hint, keepTrailingLoops);
        SongRow row;
        row.input = static_cast<int64_t>(i);
        row.transition = transition;
        if (!reading) {
            if (input.hint) {
                row.sections = input.hint->sections;
                row.viaAbleSet = input.hint->viaAbleSet;
                row.arrangement = input.hint->arrangement;
            }
            rows.emplace_back(std::move(row));
            barBeats = detail::mapSectionBarBeats(input.map->back());
            previousEnd = endOf(input);
            continue;
        }

        for (const PhysicalSection& entry : reading->physical)
            if (!entry.skipped) row.sections.push_back(entry.instance);
        // An empty list stands for the map as built. Clearing has to come before the comparison
        // with the hint below, or a hint with empty sections would not match and its arrangement
        // name would be dropped.
        if (playsAsBuilt(row.sections, reading->physical, input.map->size())) row.sections.clear();
        bool marked = false;
        for (const PhysicalSection& entry : reading->physical) marked = marked || entry.skipped || entry.instance.loopCount > 0;
        row.viaAbleSet = marked || (input.hint && input.hint->viaAbleSet);
        if (input.hint && input.hint->sections == row.sections) row.arrangement = input.hint->arrangement;
        row.baseline = reading->physical;
        row.hiddenTail = reading->hiddenTail;
        rows.emplace_back(std::move(row));

        if (reading->trailingLoop) {
            const ArrangedSection& loop = *reading->trailingLoop;
            // The split-off loop has no input of its own, hence the absent index and the fixed
            // one-bar gap.
            rows.emplace_back(ClickLoopRow{loop, SongTransition::gap(1), std::nullopt});
            if (loop.clickLoopNumerator >= 1 && loop.clickLoopDenominator > 0)
                barBeats = detail::meterBarBeats(loop.clickLoopNumerator, loop.clickLoopDenominator).value_or(barBeats);
        } else {
            barBeats = reading->lastBarBeats;
        }
        previousEnd = endOf(input);
    }
    return rows;
}

}  // namespace selvy::link::LiveMirror
