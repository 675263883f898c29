#pragma once

#include "liveset/TempoMap.h"

#include <utility>
#include <vector>

/// Beats and seconds through the merger's tempo points. Arrangement positions are beats; the
/// audio inside a clip is addressed in seconds of its file, so moving, cutting and rewarping
/// clips converts between the two. Tempo points may come unsorted, repeat a beat, lie before
/// beat 0 or hold a tempo of 0 or below; each operation says what those mean. Pure functions.
namespace selvy::ALSMerger {

/// Seconds from beat 0 to `beat`. Points before beat 0 are dropped and the rest sorted
/// (equal beats keep their order, the last of them governing what follows); the first tempo
/// also holds before the first point; 120 BPM without points; a tempo of 0 or below makes its
/// stretch take no time. 0 for a beat of 0 or below.
double secondsAtBeat(const std::vector<TempoMap::Point>& points, double beat);  // merged set times as stored; converted, not placed on a grid

/// The beat at which `secondsAtBeat` first reaches `seconds`, found by bisection below
/// 2^30 beats; 0 when `seconds` is not above 0.
double beatAtSeconds(const std::vector<TempoMap::Point>& points, double seconds);  // merged set times as stored; converted, not placed on a grid

/// The piecewise-linear function through `pairs` (sorted by x, not sorted here) at `x`, with
/// linear extrapolation beyond the ends along the first or last segment. 0 without pairs, the
/// one y with one pair; a segment whose two x are equal answers its first y.
double interpolate(const std::vector<std::pair<double, double>>& pairs, double x);

}  // namespace selvy::ALSMerger
