#pragma once

#include <cstdint>
#include <filesystem>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace selvy {

/// A master track could not be transplanted. Codes: 1, the skeleton set has no master track
/// to copy; 2, one of the two master tracks has no mixer. `what()` is the user's sentence.
class MasterTrackTransplantError : public std::runtime_error {
public:
    MasterTrackTransplantError(int code, const std::string& description)
        : std::runtime_error(description), m_code(code) {}
    int code() const { return m_code; }
    static constexpr std::string_view domain() { return "MasterTrackTransplant"; }

private:
    int m_code;
};

/// Replaces a Live 12 `MainTrack` by a native Live 11 `MasterTrack` copied from the Live 11
/// skeleton set, carrying over the mixer's values, the envelopes of mixer parameters (tempo and
/// time signature among them), the output routing and the colour. Live 11 crashes on a
/// `MainTrack` merely renamed, and ignores one left as it is (losing the tempo map).
namespace MasterTrackTransplant {

/// Transplants with the built-in Live 11 skeleton. Returns report lines for a person, the first
/// "transplanted <MainTrack> into a native Live 11 <MasterTrack>"; empty (and nothing changed)
/// when `root` has no LiveSet or no MainTrack. Throws `MasterTrackTransplantError`, and passes
/// on `FileError`, `GzipError` or `XMLParseError` from loading the skeleton; the set is
/// unchanged whenever it throws.
std::vector<std::string> toLive11(pugi::xml_node root);

/// The same with the Live 11 set at `skeleton` as the source of the master track.
std::vector<std::string> toLive11(pugi::xml_node root, const std::filesystem::path& skeleton);

/// Gives every element at and below `element` with an `Id` other than "0" the next free Id,
/// in document order, counting `next` up and recording old -> new in `idMap` (a later old
/// value overwrites an earlier entry). Ids of list-local elements (ClipSlot, ExpressionLane,
/// GroupTrackSlot) are kept; their children are still renumbered.
void renumberIds(pugi::xml_node element, int64_t& next, std::unordered_map<std::string, std::string>& idMap);

}  // namespace MasterTrackTransplant

}  // namespace selvy
