#pragma once

#include "songcard/CardJSON.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

/// Reading the values of card JSON one key at a time. A reader takes a JSON value and gives
/// the value it holds, or nothing when the JSON has another type; readers of records also
/// take a flag they set when part of the value could not be read.
namespace selvy::songcard::detail {

/// A whole number that fits 64 bits (a number written with a fraction counts when the
/// fraction is 0).
std::optional<int64_t> readInteger(const CardJSON& json);
/// Any JSON number.
std::optional<double> readDouble(const CardJSON& json);
/// A JSON number within the range of a 32-bit float.
std::optional<float> readFloat(const CardJSON& json);
/// JSON true or false.
std::optional<bool> readBool(const CardJSON& json);
/// A JSON string.
std::optional<std::string> readText(const CardJSON& json);

/// Calls a reader with the incomplete flag when it takes one.
template <typename Read>
auto readWith(Read&& read, const CardJSON& json, bool& incomplete)
{
    if constexpr (std::is_invocable_v<Read, const CardJSON&, bool&>)
        return read(json, incomplete);
    else
        return read(json);
}

/// Marks the caller's flag, when it gave one, once a lenient read left something out.
inline void reportIncomplete(bool* incomplete, bool lost)
{
    if (incomplete && lost) *incomplete = true;
}

/// The value of `key` in a lenient object: `fallback` when the key is missing or null, and
/// `fallback` with `incomplete` set when the value does not read.
template <typename T, typename Read>
T lenientKey(const CardJSON& object, std::string_view key, T fallback, Read&& read, bool& incomplete)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return fallback;
    auto value = readWith(read, *found, incomplete);
    if (!value) {
        incomplete = true;
        return fallback;
    }
    return T(std::move(*value));
}

/// The value of an optional `key` in a lenient object: absent when missing or null, absent
/// with `incomplete` set when it does not read.
template <typename T, typename Read>
std::optional<T> optionalKey(const CardJSON& object, std::string_view key, Read&& read, bool& incomplete)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    auto value = readWith(read, *found, incomplete);
    if (!value) incomplete = true;
    return value;
}

/// The value of `key` in a strict record; absent when the key is missing or does not read
/// in full.
template <typename Read>
auto strictKey(const CardJSON& object, std::string_view key, Read&& read) -> decltype(readWith(read, object, std::declval<bool&>()))
{
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    bool incomplete = false;
    auto value = readWith(read, *found, incomplete);
    if (incomplete) return std::nullopt;
    return value;
}

/// The elements of a JSON array that read, in order; absent when the value is not an array.
/// An element that does not read (or reads only in part) sets `incomplete`; elements that do
/// not read at all are added to `unreadable` when it is given.
template <typename T, typename Read>
std::optional<std::vector<T>> readList(const CardJSON& json, Read&& read, bool& incomplete,
                                       std::vector<CardJSON>* unreadable = nullptr)
{
    if (!json.is_array()) return std::nullopt;
    std::vector<T> list;
    for (const CardJSON& element : json) {
        bool elementIncomplete = false;
        auto value = readWith(read, element, elementIncomplete);
        if (value) {
            list.push_back(T(std::move(*value)));
            if (elementIncomplete) incomplete = true;
        } else {
            incomplete = true;
            if (unreadable) unreadable->push_back(element);
        }
    }
    return list;
}

/// Every element of a JSON array, for a strict record: absent when the value is not an array
/// or one element does not read in full.
template <typename T, typename Read>
std::optional<std::vector<T>> readWholeList(const CardJSON& json, Read&& read)
{
    bool incomplete = false;
    auto list = readList<T>(json, std::forward<Read>(read), incomplete);
    if (incomplete) return std::nullopt;
    return list;
}

/// The members of a JSON object whose values read, by name; absent when the value is not an
/// object. A member that does not read sets `incomplete`.
template <typename T, typename Read>
std::optional<std::map<std::string, T>> readMap(const CardJSON& json, Read&& read, bool& incomplete)
{
    if (!json.is_object()) return std::nullopt;
    std::map<std::string, T> map;
    for (const auto& [name, member] : json.items()) {
        bool memberIncomplete = false;
        auto value = readWith(read, member, memberIncomplete);
        if (value && !memberIncomplete) {
            map.emplace(name, T(std::move(*value)));
        } else {
            incomplete = true;
        }
    }
    return map;
}

/// A reader of records of type T through `fromJSON<T>`.
template <typename T>
auto recordReader()
{
    return [](const CardJSON& json, bool& incomplete) { return fromJSON<T>(json, &incomplete); };
}

/// A JSON array of the values, each written with `write`.
template <typename List, typename Write>
CardJSON writeList(const List& list, Write&& write)
{
    CardJSON array = CardJSON::array();
    for (const auto& element : list) array.push_back(write(element));
    return array;
}

}  // namespace selvy::songcard::detail
