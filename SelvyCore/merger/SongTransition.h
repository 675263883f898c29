#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace selvy {

/// A JSON value is not a transition. `what()` says why ("Invalid number of keys found,
/// expected one."); `codingPath()` names the keys leading to the faulty value, empty for
/// the transition object itself.
class SongTransitionDecodingError : public std::runtime_error {
public:
    SongTransitionDecodingError(std::vector<std::string> codingPath, const std::string& message)
        : std::runtime_error(message), m_codingPath(std::move(codingPath)) {}
    const std::vector<std::string>& codingPath() const { return m_codingPath; }

private:
    std::vector<std::string> m_codingPath;
};

/// How a song of a set list joins the song before it. A plain value.
class SongTransition {
public:
    enum class Kind { gap, autoLink, overlap };

    /// The song starts `bars` bars after the previous song ends; a negative number moves it back.
    static SongTransition gap(int64_t bars) { return {Kind::gap, bars, false}; }
    /// The song starts where the previous song ends.
    static SongTransition autoLink() { return {Kind::autoLink, 0, false}; }
    /// The song starts `bars` bars before the previous song ends, crossfaded when asked; below 1
    /// bar it starts where that song ends.
    static SongTransition overlap(int64_t bars, bool crossfade) { return {Kind::overlap, bars, crossfade}; }
    /// A gap of one bar.
    static SongTransition defaultGap() { return gap(1); }

    Kind kind() const { return m_kind; }
    /// The gap's or overlap's bars; 0 for `autoLink`.
    int64_t bars() const { return m_bars; }
    /// The overlap's crossfade; false for the other cases.
    bool crossfade() const { return m_crossfade; }
    bool isOverlap() const { return m_kind == Kind::overlap; }

    /// Why no merge makes this join, as the end of a sentence ("a gap of 5000 bars is longer …");
    /// absent for a join it makes. A gap or an overlap past `Limits::maxTransitionBars` bars, or
    /// a gap below minus that many, would place the song beyond any set. A smaller negative gap
    /// moves the song back and an overlap below 1 bar counts as none: both are joins.
    std::optional<std::string> problem() const;

    /// {"gap":{"bars":n}}, {"overlap":{"bars":n,"crossfade":b}} or {"autoLink":{}}.
    nlohmann::json toJSON() const;
    /// Reads the form `toJSON` writes. Members other than "gap", "autoLink" and "overlap" are
    /// ignored, as are unknown members of the inner object. Throws
    /// `SongTransitionDecodingError` when the value is not an object, holds none or more than
    /// one of the three, or its payload is not an object or lacks or mistypes a required member.
    static SongTransition fromJSON(const nlohmann::json& value);

    bool operator==(const SongTransition&) const = default;

private:
    SongTransition(Kind kind, int64_t bars, bool crossfade) : m_kind(kind), m_bars(bars), m_crossfade(crossfade) {}
    Kind m_kind;
    int64_t m_bars;
    bool m_crossfade;
};

/// Hash of the case and its payload.
size_t hashValue(const SongTransition& transition);

}  // namespace selvy

template <>
struct std::hash<selvy::SongTransition> {
    size_t operator()(const selvy::SongTransition& transition) const noexcept { return selvy::hashValue(transition); }
};

/// Lets `json.get<SongTransition>()` and `json = transition` use the transition's JSON form.
template <>
struct nlohmann::adl_serializer<selvy::SongTransition> {
    static selvy::SongTransition from_json(const nlohmann::json& value) { return selvy::SongTransition::fromJSON(value); }
    static void to_json(nlohmann::json& value, const selvy::SongTransition& transition) { value = transition.toJSON(); }
};
