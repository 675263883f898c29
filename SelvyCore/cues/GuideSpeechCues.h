#pragma once

#include "cues/GuideTranscriber.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

/// Turns timed words from a transcriber into timed cue names: the cue vocabulary spoken as
/// one to three words, known mis-hearings, spelled-out numbers, the guide language's own
/// spellings and one wrong letter in a long word; repeats close together collapse. Pure
/// functions; safe on any thread.
namespace selvy::GuideSpeechCues {

/// A vocabulary name heard at a time.
struct SpokenCue {
    std::string name;
    double seconds = 0;  ///< when the first word that said it began
    bool operator==(const SpokenCue&) const = default;
};

/// The longest pause, in seconds, between two words that still say one cue together. A
/// longer one parts them: "chorus", a pause, then the count "two" on the next beat is the
/// cue CHORUS and a count, never CHORUS 2. Only words whose end is known are parted. Words
/// of one cue follow each other with hardly a breath; a count comes on the next beat, and
/// the built-in recognizer hears words that a silence of 0.18 s parts (less its 40 ms pads
/// either side) as words of separate phrases.
inline constexpr double joinPauseSeconds = 0.08;

/// The cues said in `words` (in spoken order), ascending by time; a cue said again less
/// than `mergeSeconds` after its previous mention is dropped. Count words ("ONE" … "SEVEN")
/// and names beginning "COUNTIN" are left out unless `includeCounts`. `language` other than
/// "en" adds that language's spellings of the cues. Words more than `joinPauseSeconds`
/// apart never make one cue.
std::vector<SpokenCue> cues(const std::vector<SpokenToken>& words, const std::set<std::string>& vocabulary,
                            double mergeSeconds, bool includeCounts, std::string_view language);

/// The text without every character that is not a letter, mark or number of any script.
std::string alphanumericKey(std::string_view text);

/// The Levenshtein distance between two texts, counted in Unicode scalars.
size_t editDistance(std::u32string_view a, std::u32string_view b);

}  // namespace selvy::GuideSpeechCues
