#pragma once

#include "job/JobParts.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Stem-name rules and routing presets, and the small lists that seed new lanes. Plain
/// values with their JSON forms (lists stored as JSON data in the settings). Readers throw
/// `strict::DecodeError` when a required key is missing or of the wrong type.
namespace kestrova {

/// A stem-name rule. The first "_" of `pattern` stands for a track number: a possibly empty
/// run of numeric characters between the pattern's prefix and suffix (compared ignoring
/// case); every "_" of `replacement` receives it.
struct RenameRule {
    selvy::Uuid id = selvy::Uuid::random();
    std::string pattern;
    std::string replacement;
    bool operator==(const RenameRule& other) const;

    /// The rule's new name for the track, or absent when the rule does not match. The result
    /// is trimmed and may be empty.
    std::optional<std::string> apply(std::string_view name) const;
};

/// A routing preset: the return buses a song gets and the rules sending stems to them.
struct ReturnPlace {
    selvy::Uuid id = selvy::Uuid::random();
    std::string name;
    std::vector<ReturnBus> returns;
    std::vector<RenameRule> rules;
    bool operator==(const ReturnPlace& other) const;

    /// "TRACKS +G:TRACKS" on the stereo pair 5/6, with a fresh id.
    static ReturnBus defaultBus();
    /// "Main" with one default bus and no rules, with fresh ids.
    static ReturnPlace defaultPlace();
};

/// A default text lane.
struct LyricDefault {
    selvy::Uuid id = selvy::Uuid::random();
    std::string name;
    bool strip = false;
    bool operator==(const LyricDefault& other) const;
};

/// A default custom lane.
struct LaneDefault {
    selvy::Uuid id = selvy::Uuid::random();
    std::string name;
    bool operator==(const LaneDefault& other) const;
};

/// A saved clip of the command library.
struct CommandDef {
    selvy::Uuid id = selvy::Uuid::random();
    std::string name;
    std::optional<MidiMsg> midi;
    bool operator==(const CommandDef& other) const;
};

nlohmann::json toJSON(const RenameRule& value);
nlohmann::json toJSON(const ReturnPlace& value);
nlohmann::json toJSON(const LyricDefault& value);
nlohmann::json toJSON(const LaneDefault& value);
nlohmann::json toJSON(const CommandDef& value);
RenameRule renameRuleFromJSON(const nlohmann::json& json);
ReturnPlace returnPlaceFromJSON(const nlohmann::json& json);
LyricDefault lyricDefaultFromJSON(const nlohmann::json& json);
LaneDefault laneDefaultFromJSON(const nlohmann::json& json);
CommandDef commandDefFromJSON(const nlohmann::json& json);

/// The list a stored JSON array decodes to; absent when it does not decode as a whole.
template <class T>
std::optional<std::vector<T>> decodeList(const nlohmann::json& stored, T (*read)(const nlohmann::json&));

}  // namespace kestrova

#include "common/JsonFields.h"

template <class T>
std::optional<std::vector<T>> kestrova::decodeList(const nlohmann::json& stored, T (*read)(const nlohmann::json&))
{
    try {
        return strict::toList<T>(stored, "list", read);
    } catch (const strict::DecodeError&) {
        return std::nullopt;
    }
}
