#pragma once

#include <string>
#include <string_view>

namespace selvy::cuenames {

/// True when two cue names agree word for word over the shorter one's words, case ignored
/// (upper-cased, split at horizontal white space): "VERSE" matches "Verse 2" and "PRE CHORUS"
/// matches "Pre Chorus 1", but "Verse 1" does not match "Verse 2". False when either name
/// has no words.
bool cueNamesMatch(std::string_view a, std::string_view b);

/// A cue the guide analysis accepted: a match of a recorded cue ("audio") or a transcribed
/// word ("speech").
struct FoundCue {
    std::string name;
    double seconds = 0;   ///< from the start of the guide recording
    double duration = 0;
    std::string source;   ///< "audio" or "speech"
    float score = 0;

    bool operator==(const FoundCue&) const = default;
};

}  // namespace selvy::cuenames
