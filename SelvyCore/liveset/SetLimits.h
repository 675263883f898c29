#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>

/// The bounds a set read from outside must keep. A real Live set stays far inside every one of
/// them (the largest sets seen inflate to tens of MB, hold under a million elements, nest under
/// 40 deep and carry under ten attributes per element); a file beyond one is refused when it is
/// loaded (`SetLimitError`, a kind of `XMLParseError`), with a sentence naming the file and the
/// bound, instead of exhausting memory or the stack later on. A set that memory cannot hold is
/// refused the same way.
namespace selvy::SetLimits {

/// Bytes of XML a set may inflate to.
inline constexpr size_t kMaxInflatedBytes = size_t{512} << 20;
/// Elements a set may hold.
inline constexpr size_t kMaxElements = 8'000'000;
/// Attributes one element may carry.
inline constexpr size_t kMaxAttributesPerElement = 256;
/// How deep elements may nest (the root is depth 1). Removing, copying and walking a subtree
/// is then safe whatever the walk, recursive ones included.
inline constexpr size_t kMaxDepth = 256;
/// Bytes of a name (track, clip, locator, creator) the program reads from a set; longer names
/// are cut at a character boundary where they are read.
inline constexpr size_t kMaxNameBytes = 1024;
/// The latest beat a song card places: a time beyond it is no arrangement position.
inline constexpr double kMaxCardBeat = 1.0e9;

/// `name` cut to at most `kMaxNameBytes`, never inside a UTF-8 sequence.
std::string boundedName(std::string_view name);

}  // namespace selvy::SetLimits

namespace selvy {

/// Throws `SetLimitError` naming `source` when the parsed tree goes beyond a bound of
/// `SetLimits` (elements, attributes of one element, nesting depth). Every parse of set text
/// (`ALSDocument::load`, `ALSDocument::parse`, `parseFragment`) runs it, in one pass.
void checkSetBounds(const pugi::xml_document& doc, const std::string& source);

}  // namespace selvy
