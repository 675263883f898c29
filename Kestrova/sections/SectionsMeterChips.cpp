/*
 * Words a meter change for its chip and edits the job's changes by id. A menu choice ends in
 * setMeterChange too, so one set of limits guards both ways in.
 */
#include "sections/SectionsMeterChips.h"

#include "foundation/Limits.h"

#include <algorithm>
#include <iterator>

namespace kestrova::sections {

std::string meterChipText(const SectionsTimeline& timeline, const MeterChange& change)
{
    return timeline.barLabel(change.beat.beats()) + " \u00b7 " + std::to_string(change.num) + "/" + std::to_string(change.den);
}

bool setMeterChange(ConvertJob& job, const selvy::Uuid& id, int64_t num, int64_t den)
{
    // A power of two has one bit set, which den & (den - 1) clears: 8 & 7 is 0, but 6 & 5 is 4.
    // Zero would pass that test, so den >= 1 is asked first.
    const bool powerOfTwo = den >= 1 && (den & (den - 1)) == 0;
    if (num < 1 || num > selvy::Limits::maxMeterNumerator || !powerOfTwo || den > selvy::Limits::maxMeterDenominator) return false;
    const auto found = std::find_if(job.meterChanges.begin(), job.meterChanges.end(), [&](const MeterChange& change) { return change.id == id; });
    if (found == job.meterChanges.end()) return false;
    found->num = num;
    found->den = den;
    return true;
}

bool setMeterChangeToCommonMeter(ConvertJob& job, const selvy::Uuid& id, std::size_t index)
{
    if (index >= std::size(commonMeters)) return false;
    return setMeterChange(job, id, commonMeters[index].num, commonMeters[index].den);
}

bool removeMeterChange(ConvertJob& job, const selvy::Uuid& id)
{
    const auto removed = std::erase_if(job.meterChanges, [&](const MeterChange& change) { return change.id == id; });
    return removed > 0;
}

}  // namespace kestrova::sections
