/*
 * Applies stem-name rules and defines equality, default values and JSON forms for the routing
 * presets and lane defaults. Equality compares ids exactly and texts through `sameText`, so two
 * records with the same texts but different ids differ. Each reader checks that it has an object,
 * then takes its required keys, and lets a `strict::DecodeError` pass to the caller; `decodeList`
 * turns that into an absent list. A place reads its buses and rules through their own readers, so
 * one bad entry fails the whole place.
 */
#include "job/Routing.h"

#include "foundation/Text.h"

#include <QChar>
#include <nlohmann/json.hpp>

namespace kestrova {

using nlohmann::json;

namespace {

// Empty text counts as numeric. `QChar::isNumber` takes every Unicode number category, so "½"
// passes as well as "12".
bool isNumericText(std::string_view text)
{
    for (const char32_t c : selvy::Text::codePoints(text))
        if (!QChar::isNumber(c)) return false;
    return true;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size test must come first: with a longer suffix the subtraction would wrap around and
    // `substr` would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Works in a single pass, so a wildcard inside `with` is not replaced again.
std::string replaceAll(std::string_view text, char wildcard, std::string_view with)
{
    std::string out;
    for (const char c : text) {
        if (c == wildcard) out += with;
        else out += c;
    }
    return out;
}

}  // namespace

bool RenameRule::operator==(const RenameRule& other) const
{
    return id == other.id && sameText(pattern, other.pattern) && sameText(replacement, other.replacement);
}

// With pattern "Gtr _" and replacement "Guitar _", the name "gtr 2" leaves the middle "2" and
// gives "Guitar 2"; "GTR" leaves an empty middle and gives "Guitar"; "Gtr Solo" is refused because
// "Solo" is not numeric.
std::optional<std::string> RenameRule::apply(std::string_view name) const
{
    using selvy::Text::trimHorizontal;
    const std::string n = trimHorizontal(name);
    const size_t wildcard = pattern.find('_');
    // Without a wildcard the whole name must match, ignoring case. There is no number to insert,
    // so a "_" in the replacement stays as it is.
    if (wildcard == std::string::npos) {
        if (selvy::Text::caseInsensitiveCompare(n, trimHorizontal(pattern)) != 0) return std::nullopt;
        return trimHorizontal(replacement);
    }
    // Trimming both parts makes spaces beside the wildcard optional: "Gtr _" also matches "Gtr2".
    // A second "_" in the pattern is literal text of the suffix.
    const std::string prefix = trimHorizontal(std::string_view(pattern).substr(0, wildcard));
    const std::string suffix = trimHorizontal(std::string_view(pattern).substr(wildcard + 1));
    const std::string lowered = selvy::Text::lower(n);
    if (!startsWith(lowered, selvy::Text::lower(prefix)) || !endsWith(lowered, selvy::Text::lower(suffix))) return std::nullopt;

    // Lowercasing can change the byte length of a text, so positions found in `lowered` are not
    // used on `n`. The middle is cut from the original name by counting graphemes instead.
    const size_t prefixCount = selvy::Text::graphemeCount(prefix);
    const size_t suffixCount = selvy::Text::graphemeCount(suffix);
    const std::vector<size_t> boundaries = selvy::Text::graphemeBoundaries(n);
    const size_t count = boundaries.size() - 1;
    // Prefix and suffix may overlap in a short name: "aba" passes both tests for "ab_ba" but has 3
    // graphemes, not 4. The check also keeps `count - suffixCount` from wrapping and `from` from
    // passing `to`.
    if (count < prefixCount + suffixCount) return std::nullopt;
    const size_t from = boundaries[prefixCount];
    const size_t to = boundaries[count - suffixCount];
    const std::string middle = trimHorizontal(std::string_view(n).substr(from, to - from));
    if (!middle.empty() && !isNumericText(middle)) return std::nullopt;

    std::string result = replaceAll(replacement, '_', middle);
    // An empty number can leave two spaces, as "Gtr _ L" becomes "Gtr  L". One space is erased per
    // round, so longer runs shrink to a single space too.
    for (size_t at = result.find("  "); at != std::string::npos; at = result.find("  ")) result.erase(at, 1);
    return trimHorizontal(result);
}

bool ReturnPlace::operator==(const ReturnPlace& other) const
{
    return id == other.id && sameText(name, other.name) && returns == other.returns && rules == other.rules;
}

ReturnBus ReturnPlace::defaultBus() { return ReturnBus{selvy::Uuid::random(), "TRACKS +G:TRACKS", 1005}; }

// Each call draws new ids for the place and its bus, so two default places do not compare equal.
ReturnPlace ReturnPlace::defaultPlace() { return ReturnPlace{selvy::Uuid::random(), "Main", {defaultBus()}, {}}; }

bool LyricDefault::operator==(const LyricDefault& other) const
{
    return id == other.id && sameText(name, other.name) && strip == other.strip;
}

bool LaneDefault::operator==(const LaneDefault& other) const { return id == other.id && sameText(name, other.name); }

bool CommandDef::operator==(const CommandDef& other) const
{
    return id == other.id && sameText(name, other.name) && midi == other.midi;
}

json toJSON(const RenameRule& value)
{
    return {{"id", value.id.text()}, {"pattern", value.pattern}, {"replacement", value.replacement}};
}

json toJSON(const ReturnPlace& value)
{
    return {{"id", value.id.text()}, {"name", value.name}, {"returns", toJSONArray(value.returns)}, {"rules", toJSONArray(value.rules)}};
}

json toJSON(const LyricDefault& value) { return {{"id", value.id.text()}, {"name", value.name}, {"strip", value.strip}}; }

json toJSON(const LaneDefault& value) { return {{"id", value.id.text()}, {"name", value.name}}; }

json toJSON(const CommandDef& value)
{
    json out = {{"id", value.id.text()}, {"name", value.name}};
    // The key is left out when there is no MIDI content, which matches the optional read in
    // `commandDefFromJSON`.
    if (value.midi) out["midi"] = toJSON(*value.midi);
    return out;
}

RenameRule renameRuleFromJSON(const json& in)
{
    strict::object(in, "rule");
    // Braced initializers run left to right, so the first bad key in this order is the one
    // reported. They fill the members by position and must follow their declaration order.
    return RenameRule{strict::toUuid(strict::required(in, "id"), "rule id"),
                      strict::toString(strict::required(in, "pattern"), "rule pattern"),
                      strict::toString(strict::required(in, "replacement"), "rule replacement")};
}

ReturnPlace returnPlaceFromJSON(const json& in)
{
    strict::object(in, "place");
    return ReturnPlace{strict::toUuid(strict::required(in, "id"), "place id"),
                       strict::toString(strict::required(in, "name"), "place name"),
                       strict::toList<ReturnBus>(strict::required(in, "returns"), "place returns", returnBusFromJSON),
                       strict::toList<RenameRule>(strict::required(in, "rules"), "place rules", renameRuleFromJSON)};
}

LyricDefault lyricDefaultFromJSON(const json& in)
{
    strict::object(in, "lyric default");
    return LyricDefault{strict::toUuid(strict::required(in, "id"), "lyric default id"),
                        strict::toString(strict::required(in, "name"), "lyric default name"),
                        strict::toBool(strict::required(in, "strip"), "lyric default strip")};
}

LaneDefault laneDefaultFromJSON(const json& in)
{
    strict::object(in, "lane default");
    return LaneDefault{strict::toUuid(strict::required(in, "id"), "lane default id"),
                       strict::toString(strict::required(in, "name"), "lane default name")};
}

CommandDef commandDefFromJSON(const json& in)
{
    strict::object(in, "command");
    CommandDef out{strict::toUuid(strict::required(in, "id"), "command id"),
                   strict::toString(strict::required(in, "name"), "command name"), std::nullopt};
    if (const json* midi = strict::optional(in, "midi")) out.midi = midiMsgFromJSON(*midi);
    return out;
}

}  // namespace kestrova
