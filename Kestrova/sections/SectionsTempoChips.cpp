/*
 * Turns a job and its timeline into the short texts of the tempo row, and clears a click's tempo
 * map from the job. The click chip is decided first and excludes the others; without it, the base
 * tempo is read from the timeline's first step.
 */
#include "sections/SectionsTempoChips.h"

#include <algorithm>
#include <cmath>

namespace kestrova::sections {

namespace {

std::string wholeNumber(double value)
{
    // std::round rounds halves away from zero; a tempo that does not read shows as 0.
    const double rounded = std::isfinite(value) ? std::round(value) : 0;
    // The clamp comes before the cast because converting a double outside the range of long long
    // is undefined.
    return std::to_string(static_cast<long long>(std::clamp(rounded, -1e15, 1e15)));
}

}  // namespace

TempoChips tempoChips(const ConvertJob& job, const SectionsTimeline& timeline)
{
    TempoChips chips;
    if (job.isManual && !job.tempoPoints.empty()) {
        chips.clickMap = "Click \u00b7 ~" + wholeNumber(std::max(job.meta.bpm, 1.0)) + " BPM \u00b7 " + std::to_string(job.tempoPoints.size()) + " pts";
        return chips;
    }
    const std::vector<TempoStep>& steps = timeline.tempoMap();
    chips.base = (steps.empty() ? std::string("120") : wholeNumber(steps.front().bpm)) + " BPM";
    std::vector<const TempoStep*> changes;
    for (const TempoStep& step : steps)
        if (step.beat > 1e-6) changes.push_back(&step);
    if (changes.size() > tempoChangesShownAtMost) {
        chips.summary = std::to_string(changes.size()) + " tempo changes";
        return chips;
    }
    for (const TempoStep* step : changes) chips.changes.push_back(timeline.barLabel(step->beat) + " \u00b7 " + wholeNumber(step->bpm));
    return chips;
}

std::string baseMeterChip(const SectionsTimeline& timeline)
{
    const auto [num, den] = timeline.baseMeter();
    return std::to_string(num) + "/" + std::to_string(den);
}

bool removeClickTempoMap(ConvertJob& job)
{
    // The audio start is tested for presence, not value, so one set to 0 still counts as something
    // to remove.
    if (job.tempoPoints.empty() && !job.audioStartSec) return false;
    job.tempoPoints.clear();
    job.audioStartSec.reset();
    return true;
}

}  // namespace kestrova::sections
