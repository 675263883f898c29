#pragma once

#include "foundation/Limits.h"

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

// The bounds themselves are stated with every other bound of the core, in Limits.h.
inline constexpr size_t kMaxInflatedBytes = Limits::maxSetInflatedBytes;
inline constexpr size_t kMaxElements = Limits::maxSetElements;
inline constexpr size_t kMaxAttributesPerElement = Limits::maxSetAttributesPerElement;
inline constexpr size_t kMaxDepth = Limits::maxSetDepth;
inline constexpr size_t kMaxNameBytes = Limits::maxSetNameBytes;
inline constexpr double kMaxCardBeat = Limits::maxCardBeat;  // bounds a number as read from a file, before any rounding

/// `name` cut to at most `kMaxNameBytes`, never inside a UTF-8 sequence.
std::string boundedName(std::string_view name);

}  // namespace selvy::SetLimits

namespace selvy {

/// Throws `SetLimitError` naming `source` when the parsed tree goes beyond a bound of
/// `SetLimits` (elements, attributes of one element, nesting depth). Every parse of set text
/// (`ALSDocument::load`, `ALSDocument::parse`, `parseFragment`) runs it, in one pass.
void checkSetBounds(const pugi::xml_document& doc, const std::string& source);

}  // namespace selvy
