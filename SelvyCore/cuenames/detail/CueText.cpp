/*
 * Filters cue text character by character: two functions test Unicode categories on whole code
 * points, the third compares single bytes.
 */
#include "cuenames/detail/CueText.h"

#include "foundation/Text.h"

#include <unicode/uchar.h>

namespace selvy::cuenames::detail {

std::string alphanumericKey(std::string_view text)
{
    std::u32string kept;
    for (const char32_t c : Text::codePoints(text)) {
        // The mask has one bit set, that of the character's category, so a single AND tests all
        // three groups.
        const uint32_t mask = U_GET_GC_MASK(static_cast<UChar32>(c));
        if (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) kept.push_back(c);
    }
    return Text::fromCodePoints(kept);
}

bool isNumberCharacter(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

std::string without(std::string_view text, char c)
{
    std::string result;
    result.reserve(text.size());
    for (const char ch : text)
        if (ch != c) result.push_back(ch);
    return result;
}

}  // namespace selvy::cuenames::detail
