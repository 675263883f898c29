#pragma once

#include <string>
#include <string_view>

/// Re-spelling of the cue words in a section label, keeping its markers and suffixes.
namespace selvy::CueNameSpelling {

/// The label with its cue words in canonical spelling: a leading ">" run with its spaces
/// stays in front, a "+LOOP" part and a "{...}" part stay at the end (each after one space,
/// "+LOOP" first), and the words between go through `normalizedCueName`. A label whose
/// words differ from their spelling only in letter case, or have none, comes back
/// unchanged. Never fails.
std::string canonicalName(std::string_view label);

}  // namespace selvy::CueNameSpelling
