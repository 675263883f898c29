#pragma once

#include "foundation/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// Strict reading of the job model's JSON: a required key must be present, non-null and of
/// its type; an optional key that is missing or null is absent; an integer field takes only
/// whole numbers. Every failure throws `DecodeError`, which fails the whole document.
namespace kestrova::strict {

using Json = nlohmann::json;

/// A document that does not have the shape the job model needs; the message says where.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The object itself, or throws when the value is not an object.
const Json& object(const Json& value, std::string_view what);
/// The key's value; throws when it is missing or null.
const Json& required(const Json& object, std::string_view key);
/// The key's value; null when it is missing or null.
const Json* optional(const Json& object, std::string_view key);

bool toBool(const Json& value, std::string_view what);
int64_t toInt(const Json& value, std::string_view what);
double toDouble(const Json& value, std::string_view what);
std::string toString(const Json& value, std::string_view what);
selvy::Uuid toUuid(const Json& value, std::string_view what);
const Json& toArray(const Json& value, std::string_view what);
std::vector<std::string> toStrings(const Json& value, std::string_view what);
std::vector<double> toDoubles(const Json& value, std::string_view what);
std::vector<bool> toBools(const Json& value, std::string_view what);
std::set<std::string> toStringSet(const Json& value, std::string_view what);
std::map<std::string, std::string> toStringMap(const Json& value, std::string_view what);
std::map<std::string, int64_t> toIntMap(const Json& value, std::string_view what);
std::map<std::string, bool> toBoolMap(const Json& value, std::string_view what);

/// A file URL's text: "file://" and the percent-encoded absolute path; a folder (an existing
/// directory) ends with "/".
std::string fileURLText(const std::filesystem::path& path);
/// The path of a "file://" URL text with an absolute path; throws for any other text.
std::filesystem::path toFileURL(const Json& value, std::string_view what);

/// Reads a list of records with `read` applied to each element.
template <class T, class Read>
std::vector<T> toList(const Json& value, std::string_view what, Read read)
{
    std::vector<T> out;
    for (const Json& element : toArray(value, what)) out.push_back(read(element));
    return out;
}

}  // namespace kestrova::strict
