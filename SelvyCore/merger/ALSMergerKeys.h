#pragma once

#include <string>
#include <string_view>

/// Key names inside set texts ("{Key: F#m}" in locator names) moved to another key when a song
/// is transposed for a set list.
namespace selvy::ALSMerger {

/// The key name moved by `semitones`: a note letter (either case), an optional "#" or "b" and
/// any rest kept as it is ("m", " major"). Written with sharps only when the input had "#",
/// else with flats; leading spaces are dropped. Text that is no key name comes back unchanged.
std::string transposeKeyName(std::string_view key, int semitones);

/// Every "Key:" token of the text ("Key:", blanks, then the key up to a "}" or "/") with its
/// key moved by `semitones`; the rest of the text unchanged.
std::string transposeKeysInText(std::string_view text, int semitones);

}  // namespace selvy::ALSMerger
