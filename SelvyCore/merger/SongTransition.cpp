/*
 * Converts a transition to and from its JSON form, checks its bar count and hashes it. Reading
 * finds the single case key first, then hands its payload to the member readers, which throw with
 * the key path of the faulty value. Reading checks shape and types only: a count beyond the limits
 * still decodes, and `problem` has to be asked separately.
 */
#include "merger/SongTransition.h"

#include "foundation/JsonNumbers.h"
#include "foundation/Limits.h"

#include <cmath>

namespace selvy {

using nlohmann::json;

namespace {

constexpr const char* gapKey = "gap";
constexpr const char* autoLinkKey = "autoLink";
constexpr const char* overlapKey = "overlap";

// Never returns, which lets `integerMember` end in a call to it without a return value.
[[noreturn]] void fail(std::vector<std::string> path, const std::string& message)
{
    throw SongTransitionDecodingError(std::move(path), message);
}

// A null member counts as missing. The result refers into `object`, so it is valid only as long as
// that object lives.
const json& requiredMember(const json& object, const std::vector<std::string>& path, const std::string& key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        auto memberPath = path;
        memberPath.push_back(key);
        fail(std::move(memberPath), "No value found for the key \"" + key + "\".");
    }
    return *found;
}

int64_t integerMember(const json& object, const std::vector<std::string>& path, const std::string& key)
{
    const json& value = requiredMember(object, path, key);
    // A whole number written with a fraction part ("2.0") is still a whole number.
    if (const std::optional<int64_t> whole = JsonNumbers::wholeNumber(value, JsonNumbers::Fractions::wholeAccepted)) return *whole;
    auto memberPath = path;
    memberPath.push_back(key);
    fail(std::move(memberPath), "Expected a whole number for the key \"" + key + "\".");
}

bool booleanMember(const json& object, const std::vector<std::string>& path, const std::string& key)
{
    const json& value = requiredMember(object, path, key);
    if (!value.is_boolean()) {
        auto memberPath = path;
        memberPath.push_back(key);
        fail(std::move(memberPath), "Expected true or false for the key \"" + key + "\".");
    }
    return value.get<bool>();
}

}  // namespace

json SongTransition::toJSON() const
{
    switch (m_kind) {
    case Kind::gap: return json{{gapKey, {{"bars", m_bars}}}};
    case Kind::overlap: return json{{overlapKey, {{"bars", m_bars}, {"crossfade", m_crossfade}}}};
    case Kind::autoLink: break;
    }
    // The payload must be an explicit empty object, because `fromJSON` refuses a null one.
    return json{{autoLinkKey, json::object()}};
}

SongTransition SongTransition::fromJSON(const json& value)
{
    if (!value.is_object()) fail({}, "Expected an object for a song transition.");
    const char* found = nullptr;
    int count = 0;
    // Presence alone counts, whatever the value: {"gap":null,"autoLink":{}} holds two keys and is
    // refused.
    for (const char* key : {gapKey, autoLinkKey, overlapKey}) {
        if (value.contains(key)) {
            found = key;
            ++count;
        }
    }
    if (count != 1) fail({}, "Invalid number of keys found, expected one.");

    const std::vector<std::string> path{found};
    const json& payload = value.at(found);
    if (!payload.is_object()) fail(path, "Expected an object for the key \"" + std::string(found) + "\".");
    // Comparing pointers is enough here, since `found` was set from these same constants and not
    // from text in the JSON.
    if (found == gapKey) return gap(integerMember(payload, path, "bars"));
    if (found == overlapKey) {
        // Read in its own statement because the order in which arguments are evaluated is
        // unspecified; when both members are missing, the error names "bars".
        const auto bars = integerMember(payload, path, "bars");
        return overlap(bars, booleanMember(payload, path, "crossfade"));
    }
    return autoLink();
}

// Both limits are inclusive: a gap of exactly plus or minus the maximum is accepted. `autoLink`
// carries 0 bars and passes every test.
std::optional<std::string> SongTransition::problem() const
{
    const std::string most = std::to_string(Limits::maxTransitionBars);
    // A negative gap moves the song back and an overlap below one bar is a seamless join; only
    // a number of bars no set could hold is refused here. Whether a song moved back would start
    // with or before the song before it is known only once that song's length is read.
    if (m_kind == Kind::gap && m_bars > Limits::maxTransitionBars)
        return "a gap of " + std::to_string(m_bars) + " bars is longer than any pause between songs (at most " + most + " bars)";
    if (m_kind == Kind::gap && m_bars < -Limits::maxTransitionBars)
        return "a gap of " + std::to_string(m_bars) + " bars moves the song back further than any song lasts (at least -" + most + " bars)";
    if (m_kind == Kind::overlap && m_bars > Limits::maxTransitionBars)
        return "an overlap of " + std::to_string(m_bars) + " bars is longer than any song it could join (at most " + most + " bars)";
    return std::nullopt;
}

// Hashes the same three fields that the defaulted equality compares, so equal transitions hash
// alike. A field added to the class belongs here too if hashes are to tell it apart.
size_t hashValue(const SongTransition& transition)
{
    size_t seed = std::hash<int>{}(static_cast<int>(transition.kind()));
    auto combine = [&seed](size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<int64_t>{}(transition.bars()));
    combine(std::hash<bool>{}(transition.crossfade()));
    return seed;
}

}  // namespace selvy
