#pragma once

#include <nlohmann/json.hpp>
#include <optional>

/// The JSON form of song cards and the records they hold. Objects keep their keys in the
/// order they were read or written, so a card written back keeps the order of its file.
namespace selvy::songcard {

/// A JSON value of a card file.
using CardJSON = nlohmann::ordered_json;

/// Reads a record of the card from its JSON value. Lenient records read every key on its
/// own (a missing, null or unreadable key takes its default) and are absent only when the
/// value is not an object; strict records are absent when a key is missing or unreadable.
/// Lists keep the elements they can read. `incomplete`, when given, is set to true when the
/// value held something the record could not take in (an unreadable key or list element);
/// it is never reset.
template <typename T>
std::optional<T> fromJSON(const CardJSON& json, bool* incomplete = nullptr);

}  // namespace selvy::songcard
