#pragma once

#include "liveset/GuideCueMatcherDetection.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace selvy::detail {

/// Ascending numeric order that stays a strict weak order when NaN turns up: NaN goes last.
inline bool numberBefore(double a, double b)
{
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

template <typename T>
concept HasNote = requires(const T& item) {
    { item.note } -> std::convertible_to<long long>;
};

/// The note of a rack entry: its `note` field, or the integer in second place of a
/// (name, note, …) tuple.
template <typename T>
long long noteOf(const T& item)
{
    if constexpr (HasNote<T>)
        return static_cast<long long>(item.note);
    else
        return static_cast<long long>(std::get<1>(item));
}

template <typename T>
concept HasStart = requires(const T& item) {
    { item.start } -> std::convertible_to<double>;
};

/// The start of a clip span: its `start` field, or the first element of a (start, name, end) tuple.
template <typename T>
double startOf(const T& item)
{
    if constexpr (HasStart<T>)
        return static_cast<double>(item.start);
    else
        return static_cast<double>(std::get<0>(item));
}

}  // namespace selvy::detail

/// The orders in which the song builder and the readers of built sets sort their small lists
/// (detections, clips, pads, cue names, custom clips, controller points). The order decides
/// what is considered first and in which sequence things are written into a set, so each one
/// is fixed here. Every sort is stable and in place: elements with equal keys keep the
/// sequence the caller built. A key that is NaN sorts after every number.
namespace selvy::liveset {

/// Cue detections by score, highest first; equal scores keep their sequence.
void orderDetectionsByScore(std::vector<GuideCueDetection>& detections);

/// Anything with a `beat` by beat, ascending: cue placement candidates, cues to write, custom
/// clips (written and read back), timed text lines, controller points.
template <typename T>
    requires requires(const T& item) {
        { item.beat } -> std::convertible_to<double>;
    }
void orderByBeat(std::vector<T>& items)
{
    std::stable_sort(items.begin(), items.end(),
        [](const T& a, const T& b) { return detail::numberBefore(static_cast<double>(a.beat), static_cast<double>(b.beat)); });
}

/// Cue hits by `seconds`, ascending.
template <typename T>
    requires requires(const T& item) {
        { item.seconds } -> std::convertible_to<double>;
    }
void orderBySeconds(std::vector<T>& items)
{
    std::stable_sort(items.begin(), items.end(),
        [](const T& a, const T& b) { return detail::numberBefore(static_cast<double>(a.seconds), static_cast<double>(b.seconds)); });
}

/// A clip element's `Time` attribute as a number; 0 when it is missing or not a number.
double clipTime(pugi::xml_node clip);

/// Clip elements of a lane by `clipTime`, ascending (a clip without a readable time sorts as 0).
void orderClipsByTime(std::vector<pugi::xml_node>& clips);

/// Pad plan entries by `g`, then `c`, then `v`, then `name` in Finder order ("Cue 2" before
/// "Cue 10"), all ascending.
template <typename T>
    requires requires(const T& item) {
        { item.g } -> std::convertible_to<long long>;
        { item.c } -> std::convertible_to<long long>;
        { item.v } -> std::convertible_to<long long>;
        { item.name } -> std::convertible_to<std::string_view>;
    }
void orderPadPlan(std::vector<T>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const T& a, const T& b) {
        if (a.g != b.g) return a.g < b.g;
        if (a.c != b.c) return a.c < b.c;
        if (a.v != b.v) return a.v < b.v;
        return Text::finderLess(a.name, b.name);
    });
}

/// Sample recordings by file name (the last path component) in Finder order.
void orderSampleFiles(std::vector<std::filesystem::path>& files);

/// Rack pad entries (name, note, …) and rack branch entries (with a `note`) by note, ascending.
template <typename T>
void orderByNote(std::vector<T>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const T& a, const T& b) { return detail::noteOf(a) < detail::noteOf(b); });
}

/// Cue names by `numberedNameOrder`: "CHORUS", "VERSE", "CHORUS 1", "VERSE 1", "VERSE 2".
void orderCueNames(std::vector<std::string>& names);

/// Clip spans (start, name, end) by start, ascending.
template <typename T>
void orderClipSpans(std::vector<T>& spans)
{
    std::stable_sort(spans.begin(), spans.end(),
        [](const T& a, const T& b) { return detail::numberBefore(detail::startOf(a), detail::startOf(b)); });
}

/// The names whose flag is on, upper-cased ("click" → "CLICK"). Empty for an empty table.
std::set<std::string> upperCasedEnabledNames(const std::map<std::string, bool>& flags);

}  // namespace selvy::liveset
