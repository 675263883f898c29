#pragma once

#include "link/LiveScene.h"
#include "songcard/ArrangementRecords.h"

#include <cstdint>
#include <optional>

/// Bar lengths in beats, kept finite and positive so that no bar count divides by zero or
/// turns an infinite or not-a-number quotient into an integer.
namespace selvy::link::detail {

/// numerator × 4 / denominator; absent when that is no finite positive number ("4/0", "0/4").
std::optional<double> meterBarBeats(int64_t numerator, int64_t denominator);

/// The bar length of the record's `sig`; absent without a `sig`, when it does not read, or when
/// it gives no usable bar length.
std::optional<double> recordBarBeats(const LiveSectionInfo& record);

/// A map section's length over its bar count (at least 1); 4 when it has no length or that is
/// no finite positive number.
double mapSectionBarBeats(const songcard::MapSection& section);

}  // namespace selvy::link::detail
