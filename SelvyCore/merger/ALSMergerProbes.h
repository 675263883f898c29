#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// Readers of times in a song's set: its first locator, whether it marks its own end, where
/// its clips start and end, the tempo in force at a beat, the usual clip-slot count, a clip's
/// sample file, and a lookup along warp points. Read only; none fails: a missing element,
/// attribute or number gives nothing or the stated default.
namespace selvy::ALSMerger {

/// An automation event as the merge lists them: its time, its place in the list, its value.
struct EventRecord {
    double time = 0;
    int64_t position = 0;
    std::string value = {};
    bool operator==(const EventRecord&) const = default;
};

/// A locator as the merge lists a song's locators: the element, its time, its place, its name.
struct LocatorRecord {
    pugi::xml_node locator = {};
    double time = 0;
    int64_t position = 0;
    std::string name = {};
};

/// One point of a lookup: the value found at a position (warp markers: seconds at a beat).
struct ValueAtPosition {
    double value = 0;
    double position = 0;
    bool operator==(const ValueAtPosition&) const = default;
};

/// The locator with the smallest `Time` value (missing or unreadable counts as 0); the
/// earlier one on equal times; empty for an empty list.
pugi::xml_node earliestLocator(const std::vector<pugi::xml_node>& locators);

/// The record with the smallest time, the earlier one on equal times; absent for none.
std::optional<LocatorRecord> earliestRecord(const std::vector<LocatorRecord>& records);

/// True when the locator's `Name` value names the song end (`cuenames::isSongEndName`).
bool isSongEndLocator(pugi::xml_node locator);

/// The `AudioClip` elements below each track, track by track, in document order.
std::vector<pugi::xml_node> audioClips(const std::vector<pugi::xml_node>& tracks);

/// The clip's `CurrentStart` value; absent when missing or unreadable.
std::optional<double> clipStartBeat(pugi::xml_node clip);

/// Where the clip ends in the arrangement: its `CurrentEnd` value, absent when it or
/// `CurrentStart` is missing or unreadable. `CurrentEnd` is an arrangement beat for warped
/// and unwarped clips alike, so the song tempo never scales it; the tempo is taken only so
/// that callers state which song the clip belongs to.
std::optional<double> clipEndBeat(pugi::xml_node clip, double tempo);

/// The element's "Time" attribute as a number; 0 when missing or unreadable.
double timeOf(pugi::xml_node element);

/// The event as a record when its "Time" reads as a number at or before `limit` (with 1e-6
/// beat of slack); its "Value", or `defaultValue` when it has none. Absent otherwise.
std::optional<EventRecord> eventAtOrBefore(int64_t position, pugi::xml_node event, std::string_view defaultValue, double limit);

/// The latest record: greatest time, and on equal times the greatest position.
std::optional<EventRecord> latestEvent(const std::vector<EventRecord>& records);

/// The count that occurs most often (the smallest of equally frequent counts); absent for none.
std::optional<int64_t> mostCommonCount(const std::map<int64_t, int64_t>& occurrences);

/// The `Value` of the element's first child `name` as a number; absent without an element,
/// child, value or number.
std::optional<double> childNumber(pugi::xml_node element, std::string_view name);

/// The path in the clip's first `FileRef` › `Path` value; absent when that text is empty or
/// missing (a later `FileRef` does not stand in).
std::optional<std::filesystem::path> sampleFileURL(pugi::xml_node clip);

/// The value at `position` along points ordered by position: the first value before the first
/// point, linear between points (the right point's value where two share a position), and
/// the last segment extended past the end (flat when its positions are equal). Needs two
/// points or more; one point answers its value, none 0.
double interpolate(const std::vector<ValueAtPosition>& points, double position);

/// Orders elements by their "Time" attribute (`timeOf`).
bool byTime(pugi::xml_node first, pugi::xml_node second);

/// Orders elements by the named attribute as a number (missing or unreadable counts as 0).
bool byNumericAttribute(pugi::xml_node first, pugi::xml_node second, std::string_view attribute);

}  // namespace selvy::ALSMerger
