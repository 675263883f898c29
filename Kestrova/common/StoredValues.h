#pragma once

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

/// Reading stored values the way the settings store's typed getters read them, shared by the
/// services that each keep their own keys.
namespace kestrova::stored {

using Json = nlohmann::json;

/// A Boolean read leniently: a Boolean, a non-zero number, or "true"/"yes"/"1" text.
inline bool looseBool(const std::optional<Json>& value)
{
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    if (value->is_string()) {
        const std::string text = selvy::Text::lower(value->get<std::string>());
        return text == "true" || text == "yes" || text == "1";
    }
    return false;
}

/// A number read leniently: a number, a Boolean as 0 or 1, numeric text; 0 otherwise.
inline double looseDouble(const Json& value)
{
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        double parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        if (error == std::errc() && end == text.data() + text.size() && std::isfinite(parsed)) return parsed;
    }
    return 0;
}

/// An integer read leniently: a number truncated, a Boolean as 0 or 1, numeric text; 0 otherwise.
inline int64_t looseInteger(const Json& value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return 0;
        return value.get<int64_t>();
    }
    const double number = looseDouble(value);
    if (!std::isfinite(number) || std::fabs(number) > 9.2e18) return 0;
    return static_cast<int64_t>(number);
}

/// A stored file or folder; absent when the text is empty or a relative path. A relative path
/// was written from a working folder no one knows now: taken as given it would name whatever
/// lies there for the process that reads it.
inline std::optional<std::filesystem::path> storedPath(const std::optional<std::string>& text)
{
    if (!text || text->empty()) return std::nullopt;
    std::filesystem::path path(*text);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

/// The strings of an array whose elements are all strings; absent otherwise.
inline std::optional<std::vector<std::string>> stringArray(const std::optional<Json>& value)
{
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const Json& element : *value) {
        if (!element.is_string()) return std::nullopt;
        out.push_back(element.get<std::string>());
    }
    return out;
}

/// The JSON a data key holds (its text parsed); absent when it holds no parseable text.
inline std::optional<Json> jsonData(const std::optional<Json>& value)
{
    if (!value || !value->is_string()) return std::nullopt;
    try {
        return Json::parse(value->get<std::string>());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

inline std::optional<std::map<std::string, std::string>> stringDictionary(const Json& value)
{
    if (!value.is_object()) return std::nullopt;
    std::map<std::string, std::string> out;
    for (const auto& [key, element] : value.items()) {
        if (!element.is_string()) return std::nullopt;
        out[key] = element.get<std::string>();
    }
    return out;
}

/// Stores JSON as text under a data key; a failed write keeps the stored value while the
/// service holds the new one.
inline void storeJSONData(selvy::UserDefaults& defaults, std::string_view key, const Json& value)
{
    try {
        defaults.set(key, value.dump());
    } catch (const std::exception&) {
    }
}

template <class T>
bool valuesDiffer(const T& a, const T& b)
{
    return !(a == b);
}

inline bool valuesDiffer(const double& a, const double& b) { return a != b || std::isnan(a) || std::isnan(b); }

/// Stores the value (also when equal) and answers whether it differs from the one held before,
/// so the caller tells its listeners only of real changes.
template <class T>
bool assign(T& member, T value)
{
    const bool differs = valuesDiffer(member, value);
    member = std::move(value);
    return differs;
}

}  // namespace kestrova::stored
