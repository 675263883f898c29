/*
 * Carries out Unicode operations on UTF-8 strings through ICU. Case mapping, normalisation and
 * case-insensitive comparison convert to UTF-16 first, and the results that are text come back
 * through toUtf8, with one shared helper sizing the output buffers. Trimming, validation and code
 * point conversion walk the bytes directly with ICU's UTF-8 macros. Where ICU reports a failure,
 * several operations fall back to a simpler answer, such as the unchanged text or a count of code
 * points, rather than throw.
 */
#include "foundation/Text.h"

#include <algorithm>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

// ICU's C interface only: the shims open ICU on first use through it (its C++ classes cannot be
// forwarded), so a command that never handles text pays nothing for ICU and its data.
namespace selvy::Text {

namespace {

constexpr UChar32 kReplacement = 0xFFFD;

/// Runs an ICU call that fills a buffer of `capacity` and returns the length it needs, growing
/// the buffer once when it was too small.
template <typename Char, typename Fill>
std::basic_string<Char> filled(int32_t guess, Fill fill, UErrorCode& status)
{
    // An empty text gives a guess of 0, so the buffer is kept at one unit or more.
    std::basic_string<Char> out(static_cast<size_t>(std::max<int32_t>(guess, 1)), Char());
    int32_t length = fill(out.data(), static_cast<int32_t>(out.size()), status);
    // On overflow ICU still returns the full length needed, so the second call gets exactly that
    // room. The status has to be cleared first, because ICU functions return at once when handed a
    // failure. Having no space left for a terminating NUL is only a warning, which U_FAILURE does
    // not count.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.assign(static_cast<size_t>(length), Char());
        length = fill(out.data(), length, status);
    }
    // The empty result alone does not tell failure from empty output; callers that care must look
    // at the status.
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

/// UTF-16 of the text; ill-formed bytes become U+FFFD.
std::u16string toUnicode(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    // The first guess is enough: UTF-8 never has fewer bytes than the UTF-16 form has units. "é"
    // is 2 bytes and 1 unit, an emoji of 4 bytes is 2 units.
    return filled<char16_t>(
        static_cast<int32_t>(text.size()),
        [&](char16_t* out, int32_t capacity, UErrorCode& error) {
            int32_t length = 0;
            u_strFromUTF8WithSub(out, capacity, &length, text.data(), static_cast<int32_t>(text.size()), kReplacement, nullptr, &error);
            return length;
        },
        status);
}

std::string toUtf8(std::u16string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    // One UTF-16 unit takes at most 3 bytes, and a surrogate pair takes 4 for its two units, so
    // three times the length always holds the result.
    return filled<char>(
        static_cast<int32_t>(text.size()) * 3,
        [&](char* out, int32_t capacity, UErrorCode& error) {
            int32_t length = 0;
            u_strToUTF8WithSub(out, capacity, &length, text.data(), static_cast<int32_t>(text.size()), kReplacement, nullptr, &error);
            return length;
        },
        status);
}

// The instance function returns a normalizer that ICU owns and shares, so it is not closed here. A
// failure gives back the original bytes, while success has ill-formed bytes replaced by U+FFFD.
std::string normalize(std::string_view text, const UNormalizer2* (*instance)(UErrorCode*))
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = instance(&status);
    if (U_FAILURE(status)) return std::string(text);
    const std::u16string source = toUnicode(text);
    // The 8 spare units let short texts grow without a second pass: decomposing "é" turns 1 unit
    // into 2. Larger growth is left to the retry in filled.
    const std::u16string result = filled<char16_t>(
        static_cast<int32_t>(source.size()) + 8,
        [&](char16_t* out, int32_t capacity, UErrorCode& error) {
            return unorm2_normalize(normalizer, source.data(), static_cast<int32_t>(source.size()), out, capacity, &error);
        },
        status);
    if (U_FAILURE(status)) return std::string(text);
    return toUtf8(result);
}

/// Upper or lower case by the root locale's rules.
std::string changeCase(std::string_view text, int32_t (*map)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*))
{
    const std::u16string source = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string result = filled<char16_t>(
        static_cast<int32_t>(source.size()) + 8,
        [&](char16_t* out, int32_t capacity, UErrorCode& error) {
            // The empty locale name means the root locale, whereas a null would mean the system's
            // default. So "i" becomes "I" even on a Turkish system.
            return map(out, capacity, source.data(), static_cast<int32_t>(source.size()), "", &error);
        },
        status);
    if (U_FAILURE(status)) return std::string(text);
    return toUtf8(result);
}

// Returns null when the collator cannot be opened. That outcome is kept like a success, so opening
// is not tried again and finderCompare uses its fallback from then on.
const UCollator* finderCollator()
{
    // Made once and never closed: ICU is opened on first use, so its own clean-up at exit runs
    // before any static of ours would, and a collator closed after it would touch freed data.
    static const UCollator* const collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* made = ucol_open("", &status);
        if (U_FAILURE(status) || !made) {
            if (made) ucol_close(made);
            return static_cast<UCollator*>(nullptr);
        }
        // Secondary strength compares base letters and accents but ignores case, so "song" and
        // "SONG" compare equal.
        ucol_setStrength(made, UCOL_SECONDARY);
        ucol_setAttribute(made, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        return made;
    }();
    return collator;
}

using BreakIterator = std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)>;

/// A grapheme cluster iterator by the root locale's rules over `text` (UTF-16, or none yet).
BreakIterator characterBreaks(const char16_t* text, int32_t length, UErrorCode& status)
{
    // The iterator keeps a pointer to the UTF-16 text instead of a copy, so the string must
    // outlive it.
    return BreakIterator(ubrk_open(UBRK_CHARACTER, "", text, length, &status), ubrk_close);
}

}  // namespace

std::string upper(std::string_view text) { return changeCase(text, u_strToUpper); }
std::string lower(std::string_view text) { return changeCase(text, u_strToLower); }

std::string nfc(std::string_view text) { return normalize(text, unorm2_getNFCInstance); }
std::string nfd(std::string_view text) { return normalize(text, unorm2_getNFDInstance); }

std::string foldDiacritics(std::string_view text)
{
    // Decomposing first splits "é" into "e" and U+0301, so the loop can drop the mark alone. A
    // letter with no canonical decomposition, such as "ø", passes through unchanged.
    std::u32string points = codePoints(nfd(text));
    std::u32string kept;
    kept.reserve(points.size());
    for (char32_t c : points) {
        if (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GENERAL_CATEGORY_MASK) & U_GC_M_MASK) continue;
        kept.push_back(c);
    }
    // Recomposing also rejoins what the decomposition split without using marks, such as Hangul
    // syllables.
    return nfc(fromCodePoints(kept));
}

bool isHorizontalSpace(char32_t c)
{
    // The tab needs its own test because Unicode classes it as a control, not a space separator.
    // The no-break space U+00A0 is a separator and passes.
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)) && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK); }
bool isDigit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)); }
// The property is wider than the category of upper-case letters: the Roman numeral U+2167 passes
// here but is not a letter for isLetter.
bool isUppercase(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)); }
bool isLowercase(char32_t c) { return u_isULowercase(static_cast<UChar32>(c)); }

// A single visible code point makes the answer false: U+200B followed by U+0301 gives true, "e"
// followed by U+0301 gives false.
bool showsNothing(std::string_view text)
{
    const auto drawsNothing = [](char32_t point) {
        const auto c = static_cast<UChar32>(point);
        const uint32_t category = U_GET_GC_MASK(c);
        // A mark is drawn on the character before it; with nothing visible before it, nothing.
        if (category & (U_GC_M_MASK | U_GC_CC_MASK)) return true;
        if (u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
        // Format characters draw nothing, save the marks that print a sign over the digits
        // after them (the Arabic number sign and its kind).
        if ((category & U_GC_CF_MASK) && !u_hasBinaryProperty(c, UCHAR_PREPENDED_CONCATENATION_MARK)) return true;
        // Ordinary characters whose glyph is empty: the Hangul fillers are default-ignorable
        // above, the blank Braille pattern is a symbol.
        return point == U'\u2800';
    };
    const std::u32string points = codePoints(text);
    return std::all_of(points.begin(), points.end(), drawsNothing);
}

size_t graphemeCount(std::string_view text)
{
    if (text.empty()) return 0;
    const std::u16string s = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    const BreakIterator breaks = characterBreaks(s.data(), static_cast<int32_t>(s.size()), status);
    // The fallback counts code points, so "e" plus a combining accent then counts 2.
    if (U_FAILURE(status) || !breaks) return codePoints(text).size();
    size_t count = 0;
    // Each step lands on the end of one cluster: "ab" has boundaries 0, 1 and 2, the steps return
    // 1 and 2, and the count is 2.
    ubrk_first(breaks.get());
    while (ubrk_next(breaks.get()) != UBRK_DONE) ++count;
    return count;
}

namespace {

template <typename Pred>
std::string trimWith(std::string_view text, Pred drop)
{
    // Walk code points from each end; only whole code points are removed.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // A negative value marks an ill-formed sequence. It ends the walk, so broken bytes stay in
        // the result as they were.
        if (c < 0 || !drop(static_cast<char32_t>(c))) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // The backward step is bounded by start, so it cannot re-enter what the first loop
        // removed. A text that is dropped entirely leaves start at length and gives an empty
        // string.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !drop(static_cast<char32_t>(c))) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

}  // namespace

std::string trimHorizontal(std::string_view text) { return trimWith(text, isHorizontalSpace); }
std::string trimWhitespace(std::string_view text) { return trimWith(text, isWhitespace); }

std::string_view trimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // The view points into the caller's text. With a non-blank character known to exist, the
    // second search cannot fail: for " ab\t" first is 1, last is 2, and 2 characters are kept.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::u32string codePoints(std::string_view text)
{
    std::u32string out;
    // There are never more code points than bytes, so the string does not reallocate.
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string fromCodePoints(std::u32string_view points)
{
    std::string out;
    out.reserve(points.size());
    for (char32_t c : points) {
        uint8_t buffer[4];
        int32_t length = 0;
        UBool error = false;
        U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
        // Surrogates and values above U+10FFFF have no UTF-8 form. They are written as the three
        // bytes of U+FFFD, which keeps the output valid.
        if (error) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // The macro also rejects overlong forms, encoded surrogates and sequences cut off by the
        // end of the text.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::vector<size_t> graphemeBoundaries(std::string_view text)
{
    std::vector<size_t> bounds{0};
    if (text.empty()) return bounds;
    UErrorCode status = U_ZERO_ERROR;
    // Reading the UTF-8 in place avoids mapping UTF-16 positions back to bytes. The handle has no
    // owner object, so both exits below close it.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    const BreakIterator it = characterBreaks(nullptr, 0, status);
    // A failed status passes through the calls unchanged, so the one check below covers opening
    // the text, creating the iterator and joining the two.
    if (U_SUCCESS(status)) ubrk_setUText(it.get(), utext, &status);
    if (U_FAILURE(status)) {
        // Without a break iterator every code point stands alone.
        utext_close(utext);
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const int32_t length = static_cast<int32_t>(text.size());
        int32_t i = 0;
        while (i < length) {
            U8_FWD_1(bytes, i, length);
            bounds.push_back(static_cast<size_t>(i));
        }
        return bounds;
    }
    // UTF-8 UText indices are byte offsets into the text.
    for (int32_t b = ubrk_next(it.get()); b != UBRK_DONE; b = ubrk_next(it.get())) bounds.push_back(static_cast<size_t>(b));
    utext_close(utext);
    // Keeps the promise that the last bound is the text's size, so neighbouring bounds cover every
    // byte. "e", U+0301 and "x" take 1 + 2 + 1 bytes and give 0, 3, 4.
    if (bounds.back() != text.size()) bounds.push_back(text.size());
    return bounds;
}

int finderCompare(std::string_view a, std::string_view b)
{
    if (const UCollator* collator = finderCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status)) return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
    }
    // The fallback compares digits one by one, so "Song 10" then sorts before "Song 2".
    return caseInsensitiveCompare(a, b);
}

int caseInsensitiveCompare(std::string_view a, std::string_view b)
{
    const std::u16string left = toUnicode(a);
    const std::u16string right = toUnicode(b);
    UErrorCode status = U_ZERO_ERROR;
    // Full folding can change lengths, so "straße" equals "STRASSE". Texts that differ after
    // folding are ordered by UTF-16 code unit, not by any language's alphabet.
    const int result = u_strCaseCompare(left.data(), static_cast<int32_t>(left.size()), right.data(), static_cast<int32_t>(right.size()),
                                        U_FOLD_CASE_DEFAULT, &status);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

void sortFinderOrder(std::vector<std::string>& names)
{
    // Stability shows because names differing only in case compare equal: "Song 10", "song 2",
    // "Song 2" becomes "song 2", "Song 2", "Song 10".
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return finderLess(a, b); });
}

namespace {

/// Byte length of the line break that starts at `at`, 0 when none does.
size_t lineBreakLength(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    if (c >= 0x0A && c <= 0x0D) return 1;
    // These tests match the UTF-8 bytes directly: U+0085 is C2 85, U+2028 and U+2029 are E2 80 A8
    // and E2 80 A9. The size checks keep a sequence cut off at the end from being read past the
    // view.
    if (c == 0xC2 && at + 1 < text.size() && byte(at + 1) == 0x85) return 2;
    if (c == 0xE2 && at + 2 < text.size() && byte(at + 1) == 0x80 && (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) return 3;
    return 0;
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t length = lineBreakLength(text, at);
        if (length == 0) {
            // Moving by single bytes cannot find a false break inside a character, since no
            // continuation byte equals any of the starting bytes tested for.
            ++at;
            continue;
        }
        lines.push_back(text.substr(start, at - start));
        at += length;
        start = at;
    }
    // The rest is added even when empty, so "a\nb\n" gives "a", "b" and "", and an empty text
    // gives one empty line.
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace selvy::Text
