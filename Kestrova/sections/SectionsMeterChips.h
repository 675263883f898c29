#pragma once

#include "sections/SectionsTimeline.h"

#include <cstddef>
#include <string>

/// The chips of a stem-folder song's meter changes: each shows where the change is and its
/// meter, and its menu sets one of the common meters or deletes the change.
namespace kestrova::sections {

/// A meter the chip's menu offers.
struct CommonMeter {
    int num = 4;
    int den = 4;
};
/// The common meters, in the menu's order.
inline constexpr CommonMeter commonMeters[] = {{4, 4}, {3, 4}, {2, 4}, {6, 8}, {12, 8}, {9, 8}, {5, 4}, {7, 8}};

/// "bar.beat · n/d", e.g. "17.1 · 3/4".
std::string meterChipText(const SectionsTimeline& timeline, const MeterChange& change);

/// Sets the change's meter in one write, numerator and denominator together, so nothing that
/// watches the job sees half a meter (6/4 on the way from 4/4 to 6/8). False, and nothing
/// written, when no change has the id or the meter is none Live writes (1 to 99 over a power of
/// two up to 16).
bool setMeterChange(ConvertJob& job, const selvy::Uuid& id, int64_t num, int64_t den);
/// `setMeterChange` with entry `index` of `commonMeters`; false for an index past them.
bool setMeterChangeToCommonMeter(ConvertJob& job, const selvy::Uuid& id, std::size_t index);
/// Removes every change with the id; the others keep their order. False when there was none.
bool removeMeterChange(ConvertJob& job, const selvy::Uuid& id);

}  // namespace kestrova::sections
