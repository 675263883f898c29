#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Placing chords that stand over a lyric line, by column, in front of the words under them.
/// Shared by the readers of column-aligned charts. Pure; any thread.
namespace selvy::charts::detail {

/// Tells the characters that part words (blanks, and for SongSelect also full stops).
using SeparatorTest = bool (*)(std::string_view character);

/// The lyric's characters joined, with "[chord]" put where each chord lands: at column 0 or
/// less the line's start, at the character count or beyond its end, over a separator the start
/// of the next word, else the start of the word under it. Chords landing on one place stand in
/// column order; of chords of one column the later in `chords` comes first. Linear in the
/// characters and the chords (a sort of the chords aside), however many chords share a word.
std::string placeChords(const std::vector<std::string>& characters, const std::vector<std::pair<size_t, std::string>>& chords,
                        SeparatorTest isSeparator);

}  // namespace selvy::charts::detail
