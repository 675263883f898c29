// ICU, opened on first use: most commands handle some text, but a start that only prints usage
// or answers from a file's bytes never maps ICU's libraries and its 30 MB of data.
//
// ICU's headers rename every function to carry the release (u_isalpha becomes u_isalpha_72),
// so these definitions, and the names looked up, are those of the release the headers describe.
// Text is no optional part of the program: without ICU, the first call stops the process with
// a message naming the library.
#include "shims/SharedLibrary.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace {
// Gives the functions below one shared handle to ICU. It is a function rather than a plain global
// object so that nothing is constructed at program start; a global would be set up before `main`
// even in runs that never touch text. The unnamed namespace keeps this helper private to the file,
// while the shims stand outside it because other files must be able to link to them.
selvy::shims::SharedLibrary& libicu()
{
    // C++ constructs a local static once, and threads that arrive during the first call wait for
    // it to finish. Both names are needed: collation (`ucol_…`) lives in ICU's i18n library, while
    // strings, normalization, character properties, break iteration and `UText` are in the common
    // one.
    static selvy::shims::SharedLibrary library({SELVY_SONAME_ICUUC, SELVY_SONAME_ICUI18N});
    return library;
}
}  // namespace

// An entry names the library, return type, function, parameters and arguments, in that order. The
// parameter and argument lists each stand in parentheses so that their commas do not split them
// into further macro arguments. The last list must repeat the parameter names in the same order;
// two swapped lengths of the same type would still compile. Signatures must match ICU's headers,
// which declare the same functions. An ICU function newly used elsewhere needs an entry here, and
// that includes helpers called by ICU's own macros, as `utf8_prevCharSafeBody` is by `U8_PREV`.
SELVY_SHIM(libicu(), UChar*, u_strFromUTF8WithSub,
           (UChar * dest, int32_t capacity, int32_t* length, const char* src, int32_t srcLength, UChar32 sub, int32_t* subs, UErrorCode* status),
           (dest, capacity, length, src, srcLength, sub, subs, status))
SELVY_SHIM(libicu(), char*, u_strToUTF8WithSub,
           (char* dest, int32_t capacity, int32_t* length, const UChar* src, int32_t srcLength, UChar32 sub, int32_t* subs, UErrorCode* status),
           (dest, capacity, length, src, srcLength, sub, subs, status))
SELVY_SHIM(libicu(), int32_t, u_strToUpper,
           (UChar * dest, int32_t capacity, const UChar* src, int32_t length, const char* locale, UErrorCode* status),
           (dest, capacity, src, length, locale, status))
SELVY_SHIM(libicu(), int32_t, u_strToLower,
           (UChar * dest, int32_t capacity, const UChar* src, int32_t length, const char* locale, UErrorCode* status),
           (dest, capacity, src, length, locale, status))
SELVY_SHIM(libicu(), int32_t, u_strCaseCompare,
           (const UChar* a, int32_t aLength, const UChar* b, int32_t bLength, uint32_t options, UErrorCode* status),
           (a, aLength, b, bLength, options, status))
SELVY_SHIM(libicu(), const UNormalizer2*, unorm2_getNFCInstance, (UErrorCode * status), (status))
SELVY_SHIM(libicu(), const UNormalizer2*, unorm2_getNFDInstance, (UErrorCode * status), (status))
SELVY_SHIM(libicu(), int32_t, unorm2_normalize,
           (const UNormalizer2* normalizer, const UChar* src, int32_t length, UChar* dest, int32_t capacity, UErrorCode* status),
           (normalizer, src, length, dest, capacity, status))
SELVY_SHIM(libicu(), int32_t, u_getIntPropertyValue, (UChar32 c, UProperty which), (c, which))
SELVY_SHIM(libicu(), int8_t, u_charType, (UChar32 c), (c))
SELVY_SHIM(libicu(), UBool, u_hasBinaryProperty, (UChar32 c, UProperty which), (c, which))
SELVY_SHIM(libicu(), UBool, u_isUWhiteSpace, (UChar32 c), (c))
SELVY_SHIM(libicu(), UBool, u_isalpha, (UChar32 c), (c))
SELVY_SHIM(libicu(), UBool, u_isdigit, (UChar32 c), (c))
SELVY_SHIM(libicu(), UBool, u_isUUppercase, (UChar32 c), (c))
SELVY_SHIM(libicu(), UBool, u_isULowercase, (UChar32 c), (c))
SELVY_SHIM(libicu(), UChar32, utf8_prevCharSafeBody, (const uint8_t* s, int32_t start, int32_t* i, UChar32 c, UBool strict),
           (s, start, i, c, strict))
SELVY_SHIM(libicu(), UBreakIterator*, ubrk_open,
           (UBreakIteratorType type, const char* locale, const UChar* text, int32_t length, UErrorCode* status),
           (type, locale, text, length, status))
SELVY_SHIM(libicu(), void, ubrk_close, (UBreakIterator * breaks), (breaks))
SELVY_SHIM(libicu(), int32_t, ubrk_first, (UBreakIterator * breaks), (breaks))
SELVY_SHIM(libicu(), int32_t, ubrk_next, (UBreakIterator * breaks), (breaks))
SELVY_SHIM(libicu(), void, ubrk_setUText, (UBreakIterator * breaks, UText* text, UErrorCode* status), (breaks, text, status))
SELVY_SHIM(libicu(), UText*, utext_openUTF8, (UText * text, const char* s, int64_t length, UErrorCode* status), (text, s, length, status))
SELVY_SHIM(libicu(), UText*, utext_close, (UText * text), (text))
SELVY_SHIM(libicu(), UCollator*, ucol_open, (const char* locale, UErrorCode* status), (locale, status))
SELVY_SHIM(libicu(), void, ucol_close, (UCollator * collator), (collator))
SELVY_SHIM(libicu(), void, ucol_setStrength, (UCollator * collator, UCollationStrength strength), (collator, strength))
SELVY_SHIM(libicu(), void, ucol_setAttribute, (UCollator * collator, UColAttribute attribute, UColAttributeValue value, UErrorCode* status),
           (collator, attribute, value, status))
SELVY_SHIM(libicu(), UCollationResult, ucol_strcollUTF8,
           (const UCollator* collator, const char* a, int32_t aLength, const char* b, int32_t bLength, UErrorCode* status),
           (collator, a, aLength, b, bLength, status))
