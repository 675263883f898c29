/*
 * Turns what a simple PDF font says about its codes into text, and measures text set in the
 * standard fonts. encodingMap fills a code table from a named base encoding, then lays the
 * differences over it, reading each glyph name through glyphNameText, which splits it into
 * components and resolves them by table, ligature or hex digits. The width side is separate:
 * StandardFontMetrics::named picks a face from the font name, and widthOf adds up per-character
 * widths for that face. The glyph map is built at run time, on first use, and stays constant
 * afterwards.
 */
#include "charts/PdfFontText.h"

#include "foundation/Text.h"

#include <array>
#include <map>

namespace selvy::charts {

namespace {

// ---------------------------------------------------------------------------------------
// Glyph names
// ---------------------------------------------------------------------------------------

const std::map<std::string_view, char32_t>& namedGlyphs()
{
    // Built once, on the first call; C++ guards the initialisation of a local static, so several
    // threads may arrive here together. The keys are views, so whatever they point at must outlive
    // the map: string literals do, and names made at run time need storage of their own.
    static const std::map<std::string_view, char32_t> glyphs = [] {
        std::map<std::string_view, char32_t> g = {
            {"space", U' '},           {"exclam", U'!'},          {"quotedbl", U'"'},        {"numbersign", U'#'},
            {"dollar", U'$'},          {"percent", U'%'},         {"ampersand", U'&'},       {"quotesingle", U'\''},
            {"quoteright", U'\u2019'}, {"parenleft", U'('},       {"parenright", U')'},      {"asterisk", U'*'},
            {"plus", U'+'},            {"comma", U','},           {"hyphen", U'-'},          {"period", U'.'},
            {"slash", U'/'},           {"zero", U'0'},            {"one", U'1'},             {"two", U'2'},
            {"three", U'3'},           {"four", U'4'},            {"five", U'5'},            {"six", U'6'},
            {"seven", U'7'},           {"eight", U'8'},           {"nine", U'9'},            {"colon", U':'},
            {"semicolon", U';'},       {"less", U'<'},            {"equal", U'='},           {"greater", U'>'},
            {"question", U'?'},        {"at", U'@'},              {"bracketleft", U'['},     {"backslash", U'\\'},
            {"bracketright", U']'},    {"asciicircum", U'^'},     {"underscore", U'_'},      {"grave", U'`'},
            {"quoteleft", U'\u2018'},  {"braceleft", U'{'},       {"bar", U'|'},             {"braceright", U'}'},
            {"asciitilde", U'~'},      {"quotedblleft", U'\u201C'}, {"quotedblright", U'\u201D'},
            {"quotesinglbase", U'\u201A'}, {"quotedblbase", U'\u201E'}, {"endash", U'\u2013'}, {"emdash", U'\u2014'},
            {"bullet", U'\u2022'},     {"ellipsis", U'\u2026'},   {"dagger", U'\u2020'},     {"daggerdbl", U'\u2021'},
            {"perthousand", U'\u2030'}, {"guillemotleft", U'\u00AB'}, {"guillemotright", U'\u00BB'},
            {"guilsinglleft", U'\u2039'}, {"guilsinglright", U'\u203A'}, {"exclamdown", U'\u00A1'},
            {"questiondown", U'\u00BF'}, {"cent", U'\u00A2'},     {"sterling", U'\u00A3'},   {"yen", U'\u00A5'},
            {"Euro", U'\u20AC'},       {"currency", U'\u00A4'},   {"florin", U'\u0192'},     {"section", U'\u00A7'},
            {"paragraph", U'\u00B6'},  {"periodcentered", U'\u00B7'}, {"degree", U'\u00B0'}, {"copyright", U'\u00A9'},
            {"registered", U'\u00AE'}, {"trademark", U'\u2122'},  {"plusminus", U'\u00B1'},  {"multiply", U'\u00D7'},
            {"divide", U'\u00F7'},     {"minus", U'\u2212'},      {"onehalf", U'\u00BD'},    {"onequarter", U'\u00BC'},
            {"threequarters", U'\u00BE'}, {"ordfeminine", U'\u00AA'}, {"ordmasculine", U'\u00BA'}, {"mu", U'\u00B5'},
            {"logicalnot", U'\u00AC'}, {"brokenbar", U'\u00A6'},  {"nbspace", U'\u00A0'},    {"fraction", U'\u2044'},
            {"circumflex", U'\u02C6'}, {"tilde", U'\u02DC'},      {"macron", U'\u00AF'},     {"breve", U'\u02D8'},
            {"dotaccent", U'\u02D9'},  {"ring", U'\u02DA'},       {"cedilla", U'\u00B8'},    {"hungarumlaut", U'\u02DD'},
            {"ogonek", U'\u02DB'},     {"caron", U'\u02C7'},      {"acute", U'\u00B4'},      {"dieresis", U'\u00A8'},
            {"onesuperior", U'\u00B9'}, {"twosuperior", U'\u00B2'}, {"threesuperior", U'\u00B3'},
            {"AE", U'\u00C6'},         {"ae", U'\u00E6'},         {"OE", U'\u0152'},         {"oe", U'\u0153'},
            {"Oslash", U'\u00D8'},     {"oslash", U'\u00F8'},     {"Lslash", U'\u0141'},     {"lslash", U'\u0142'},
            {"Eth", U'\u00D0'},        {"eth", U'\u00F0'},        {"Thorn", U'\u00DE'},      {"thorn", U'\u00FE'},
            {"germandbls", U'\u00DF'}, {"dotlessi", U'\u0131'},   {"Scaron", U'\u0160'},     {"scaron", U'\u0161'},
            {"Zcaron", U'\u017D'},     {"zcaron", U'\u017E'},     {"Ydieresis", U'\u0178'},  {"ydieresis", U'\u00FF'},
            {"flat", U'\u266D'},       {"sharp", U'\u266F'},      {"musicflatsign", U'\u266D'}, {"musicsharpsign", U'\u266F'},
        };
        // The accented capitals of Latin-1; each small letter lies 0x20 above its capital.
        static const std::array<std::pair<std::string_view, char32_t>, 29> accented = {{
            {"Agrave", 0xC0}, {"Aacute", 0xC1}, {"Acircumflex", 0xC2}, {"Atilde", 0xC3}, {"Adieresis", 0xC4},
            {"Aring", 0xC5}, {"Ccedilla", 0xC7}, {"Egrave", 0xC8}, {"Eacute", 0xC9}, {"Ecircumflex", 0xCA},
            {"Edieresis", 0xCB}, {"Igrave", 0xCC}, {"Iacute", 0xCD}, {"Icircumflex", 0xCE}, {"Idieresis", 0xCF},
            {"Ntilde", 0xD1}, {"Ograve", 0xD2}, {"Oacute", 0xD3}, {"Ocircumflex", 0xD4}, {"Otilde", 0xD5},
            {"Odieresis", 0xD6}, {"Ugrave", 0xD9}, {"Uacute", 0xDA}, {"Ucircumflex", 0xDB}, {"Udieresis", 0xDC},
            {"Yacute", 0xDD}, {"Aogonek", 0x104}, {"Eogonek", 0x118}, {"Ccaron", 0x10C},
        }};
        // Owns the characters behind the small-letter keys, hence static like the map.
        static std::vector<std::string> smallNames;
        // Without the reservation a growing vector would move its strings. Short ones such as
        // "eacute" usually keep their characters inside the string object, so the views already in
        // the map would dangle. One push per accented entry keeps the count within the reserved
        // size.
        smallNames.reserve(accented.size());
        // Eacute, 0xC9, also yields eacute at 0xE9; Ccaron, 0x10C, yields ccaron at 0x10D. A pair
        // that follows neither step, such as Ydieresis 0x178 and ydieresis 0xFF, has to be listed
        // in full above.
        for (const auto& [name, capital] : accented) {
            g.emplace(name, capital);
            std::string small(name);
            small[0] = static_cast<char>(small[0] - 'A' + 'a');
            smallNames.push_back(std::move(small));
            // Latin-1's small letters lie 0x20 above; those of Latin Extended-A right after.
            g.emplace(smallNames.back(), capital < 0x100 ? capital + 0x20 : capital + 1);
        }
        return g;
    }();
    return glyphs;
}

std::optional<char32_t> hexScalar(std::string_view digits)
{
    // Six digits reach at most 0xFFFFFF, so the sum below cannot overflow 32 bits.
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    char32_t value = 0;
    for (char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;  // glyph names write their hex digits in capitals
        value = value * 16 + static_cast<char32_t>(digit);
    }
    // Surrogates, 0xD800 to 0xDFFF, are halves of UTF-16 pairs and no characters by themselves;
    // they have no valid UTF-8 form.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return value;
}

// Resolves one part of a glyph name, with no dot or underscore left in it. The plain tests run
// first, so the hex forms see just those names that no table entry claims.
std::optional<std::u32string> componentText(std::string_view name)
{
    // Letters name themselves. Digits do not: the glyph is called "five", and a part spelled "5"
    // gives nothing.
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return std::u32string(1, static_cast<char32_t>(name[0]));
    if (const auto hit = namedGlyphs().find(name); hit != namedGlyphs().end()) return std::u32string(1, hit->second);
    // Spelled out as separate letters, so "ffi" gives three characters and words containing it can
    // be compared with typed text.
    for (std::string_view ligature : {"ff", "fi", "fl", "ffi", "ffl"})
        if (name == ligature) return std::u32string(ligature.begin(), ligature.end());
    // "uni" takes groups of four digits, one character per group: "uni00410042" has eight digits
    // after the prefix and gives "AB". A single bad group rejects the whole name.
    if (name.starts_with("uni") && name.size() > 3 && (name.size() - 3) % 4 == 0) {
        std::u32string text;
        for (size_t at = 3; at < name.size(); at += 4) {
            const auto scalar = hexScalar(name.substr(at, 4));
            if (!scalar) return std::nullopt;
            text += *scalar;
        }
        return text;
    }
    // Four to six digits for one character, so "u1F3B5" works where a four-digit group would be
    // too short. A name like "ubreve" passes the length test but fails in hexScalar on its small
    // letters.
    if (name.starts_with("u") && name.size() >= 5 && name.size() <= 7)
        if (const auto scalar = hexScalar(name.substr(1))) return std::u32string(1, *scalar);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Base encodings: the upper halves that differ from plain ASCII
// ---------------------------------------------------------------------------------------

/// Windows code page 1252's 0x80–0x9F; 0 where it has no character.
constexpr std::array<char32_t, 32> kWinAnsiHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

/// The Mac OS Roman letters and signs of 0x80–0xFF that text uses; 0 for the rest.
constexpr std::array<char32_t, 128> kMacRomanHigh = {
    0xC4,   0xC5,   0xC7,   0xC9,   0xD1,   0xD6,   0xDC,   0xE1,   0xE0,   0xE2,   0xE4,   0xE3,   0xE5,   0xE7,   0xE9,   0xE8,
    0xEA,   0xEB,   0xED,   0xEC,   0xEE,   0xEF,   0xF1,   0xF3,   0xF2,   0xF4,   0xF6,   0xF5,   0xFA,   0xF9,   0xFB,   0xFC,
    0x2020, 0xB0,   0xA2,   0xA3,   0xA7,   0x2022, 0xB6,   0xDF,   0xAE,   0xA9,   0x2122, 0xB4,   0xA8,   0,      0xC6,   0xD8,
    0,      0xB1,   0,      0,      0xA5,   0xB5,   0,      0,      0,      0,      0,      0xAA,   0xBA,   0,      0xE6,   0xF8,
    0xBF,   0xA1,   0xAC,   0,      0x0192, 0,      0,      0xAB,   0xBB,   0x2026, 0xA0,   0xC0,   0xC3,   0xD5,   0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0xF7,   0,      0xFF,   0x0178, 0x2044, 0xA4,   0x2039, 0x203A, 0,      0,
    0x2021, 0xB7,   0x201A, 0x201E, 0x2030, 0xC2,   0xCA,   0xC1,   0xCB,   0xC8,   0xCD,   0xCE,   0xCF,   0xCC,   0xD3,   0xD4,
    0,      0xD2,   0xDA,   0xDB,   0xD9,   0x0131, 0x02C6, 0x02DC, 0xAF,   0x02D8, 0x02D9, 0x02DA, 0xB8,   0x02DD, 0x02DB, 0x02C7};

/// Adobe's standard encoding from 0xA1 on; 0 where it has no character.
constexpr std::array<char32_t, 95> kStandardHigh = {
    /* A1 */ 0xA1,   0xA2,   0xA3,   0x2044, 0xA5,   0x0192, 0xA7,   0xA4,   0x27,   0x201C, 0xAB,   0x2039, 0x203A, 0xFB01, 0xFB02,
    /* B0 */ 0,      0x2013, 0x2020, 0x2021, 0xB7,   0,      0xB6,   0x2022, 0x201A, 0x201E, 0x201D, 0xBB,   0x2026, 0x2030, 0,      0xBF,
    /* C0 */ 0,      0x60,   0xB4,   0x02C6, 0x02DC, 0xAF,   0x02D8, 0x02D9, 0xA8,   0,      0x02DA, 0xB8,   0,      0x02DD, 0x02DB, 0x02C7,
    /* D0 */ 0x2014, 0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    /* E0 */ 0,      0xC6,   0,      0xAA,   0,      0,      0,      0,      0x0141, 0xD8,   0x0152, 0xBA,   0,      0,      0,      0,
    /* F0 */ 0,      0xE6,   0,      0,      0,      0x0131, 0,      0,      0x0142, 0xF8,   0x0153, 0xDF,   0,      0,      0,      0};

std::string characterText(char32_t c) { return Text::fromCodePoints(std::u32string_view(&c, 1)); }

// The starting table of one of the three known encodings, compared by exact name. Any other name
// gives an empty map, and then the differences alone provide text.
CharacterMap baseEncoding(std::string_view name)
{
    CharacterMap map;
    const bool winAnsi = name == "WinAnsiEncoding", macRoman = name == "MacRomanEncoding", standard = name == "StandardEncoding";
    if (!winAnsi && !macRoman && !standard) return map;
    for (uint32_t code = 0x20; code < 0x7F; ++code) map[code] = std::string(1, static_cast<char>(code));
    if (standard) {
        // Standard encoding puts curly quotes where ASCII has the straight apostrophe and the
        // grave accent, so these two overwrite entries the loop above made.
        map[0x27] = characterText(0x2019);
        map[0x60] = characterText(0x2018);
        // The table starts at 0xA1, so index 15 is code 0xB0. A zero entry adds nothing, which
        // leaves the code absent rather than mapped to a NUL character.
        for (uint32_t i = 0; i < kStandardHigh.size(); ++i)
            if (kStandardHigh[i] != 0) {
                // The ligatures stand for their letters.
                const char32_t c = kStandardHigh[i];
                map[0xA1 + i] = c == 0xFB01 ? "fi" : c == 0xFB02 ? "fl" : characterText(c);
            }
    } else if (winAnsi) {
        // From 0x80 to 0x9F the code page departs from Latin-1 and needs the table; from 0xA0 on,
        // code and code point agree.
        for (uint32_t i = 0; i < kWinAnsiHigh.size(); ++i)
            if (kWinAnsiHigh[i] != 0) map[0x80 + i] = characterText(kWinAnsiHigh[i]);
        for (uint32_t code = 0xA0; code <= 0xFF; ++code) map[code] = characterText(static_cast<char32_t>(code));
        // Has to follow the loop, which would otherwise put the soft hyphen, U+00AD, back here.
        map[0xAD] = "-";  // the encoding's "hyphen"
    } else {
        for (uint32_t i = 0; i < kMacRomanHigh.size(); ++i)
            if (kMacRomanHigh[i] != 0) map[0x80 + i] = characterText(kMacRomanHigh[i]);
    }
    return map;
}

// ---------------------------------------------------------------------------------------
// Standard font widths (the fonts' own metrics), printable ASCII from the blank to '~'
// ---------------------------------------------------------------------------------------

using AsciiWidths = std::array<uint16_t, 95>;

// clang-format off
constexpr AsciiWidths kHelvetica = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};
// In each width table the index is the code less 0x20: 'A', 0x41, is entry 33, 722 here against
// 667 in the regular face. The digits share one width within a face, entries 16 to 25.
constexpr AsciiWidths kHelveticaBold = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};
constexpr AsciiWidths kTimesRoman = {
    250, 333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564, 250, 333, 250, 278,
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444,
    921, 722, 667, 667, 722, 611, 556, 722, 722, 333, 389, 722, 611, 889, 722, 722,
    556, 722, 667, 556, 611, 722, 722, 944, 722, 722, 611, 333, 278, 333, 469, 500,
    333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778, 500, 500,
    500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541};
constexpr AsciiWidths kTimesBold = {
    250, 333, 555, 500, 500, 1000, 833, 278, 333, 333, 500, 570, 250, 333, 250, 278,
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 333, 333, 570, 570, 570, 500,
    930, 722, 667, 722, 722, 667, 611, 778, 778, 389, 500, 778, 667, 944, 722, 778,
    611, 778, 722, 556, 667, 722, 722, 1000, 722, 722, 667, 333, 278, 333, 581, 500,
    333, 500, 556, 444, 556, 444, 333, 500, 556, 278, 333, 556, 278, 833, 556, 500,
    556, 556, 444, 389, 333, 556, 500, 722, 500, 500, 444, 394, 220, 394, 520};
// The slanted Times faces have widths of their own: 'A' is 611 here and 722 upright, so they
// cannot borrow the upright tables.
constexpr AsciiWidths kTimesItalic = {
    250, 333, 420, 500, 500, 833, 778, 214, 333, 333, 500, 675, 250, 333, 250, 278,
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 333, 333, 675, 675, 675, 500,
    920, 611, 611, 667, 722, 611, 611, 722, 722, 333, 444, 667, 556, 833, 667, 722,
    611, 722, 611, 500, 556, 722, 611, 833, 611, 556, 556, 389, 278, 389, 422, 500,
    333, 500, 500, 444, 500, 444, 278, 500, 500, 278, 278, 444, 278, 722, 500, 500,
    500, 500, 389, 389, 278, 500, 444, 667, 444, 444, 389, 400, 275, 400, 541};
constexpr AsciiWidths kTimesBoldItalic = {
    250, 389, 555, 500, 500, 833, 778, 278, 333, 333, 500, 570, 250, 333, 250, 278,
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 333, 333, 570, 570, 570, 500,
    832, 667, 667, 667, 722, 667, 667, 722, 778, 389, 500, 667, 611, 889, 722, 722,
    611, 722, 667, 556, 611, 722, 667, 889, 667, 611, 611, 333, 278, 333, 570, 500,
    333, 500, 500, 444, 500, 444, 333, 500, 556, 278, 278, 500, 278, 778, 556, 500,
    500, 500, 389, 389, 278, 556, 444, 667, 500, 444, 389, 348, 220, 348, 570};
// clang-format on

/// The ASCII letter an accented Latin-1 letter is drawn on; the letter itself otherwise.
char32_t baseLetter(char32_t c)
{
    // One entry per code from 0xC0 to 0xFF, 64 in all; '?' marks a character that is kept as it
    // is, such as the multiplication sign at 0xD7. É, 0xC9, is entry 9 and gives 'E'.
    static constexpr std::string_view kLatin1 = "AAAAAA?CEEEEIIII?NOOOOO?OUUUUY??aaaaaa?ceeeeiiii?nooooo?ouuuuy?y";
    if (c < 0xC0 || c > 0xFF) return c;
    const char base = kLatin1[c - 0xC0];
    return base == '?' ? c : static_cast<char32_t>(base);
}

}  // namespace

CharacterMap encodingMap(std::string_view baseEncodingName, const std::vector<std::pair<uint32_t, std::string>>& differences)
{
    CharacterMap map = baseEncoding(baseEncodingName);
    for (const auto& [code, name] : differences) {
        // An unreadable glyph name erases the base entry too: the font no longer draws the base
        // character at that code, and no text is better than a wrong letter. When a code is listed
        // twice, the later entry decides.
        if (const auto text = glyphNameText(name))
            map[code] = *text;
        else
            map.erase(code);
    }
    return map;
}

// Resolves a whole glyph name: the variant suffix is cut first, so "f_f.alt" is read as "f_f", and
// the texts of the parts are then joined. One unknown part makes the whole name unknown instead of
// giving half a ligature.
std::optional<std::string> glyphNameText(std::string_view name)
{
    // A suffix after a full stop names a variant of the same character ("a.sc"); components
    // joined by underscores are a ligature of their characters ("f_f").
    if (const size_t dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    // A name starting with a dot, such as ".notdef", is empty once cut and has no text.
    if (name.empty()) return std::nullopt;
    std::u32string text;
    size_t from = 0;
    for (;;) {
        const size_t underscore = name.find('_', from);
        // For "f_i" the parts are "f" and "i". A doubled or trailing underscore produces an empty
        // part, which componentText refuses.
        const auto part = componentText(name.substr(from, underscore == std::string_view::npos ? std::string_view::npos : underscore - from));
        if (!part) return std::nullopt;
        text += *part;
        if (underscore == std::string_view::npos) break;
        from = underscore + 1;
    }
    return Text::fromCodePoints(text);
}

// Picks the face by how the font name begins, then by style words anywhere in it.
// "ABCDEF+TimesNewRomanPS-BoldItalicMT" loses its prefix, begins with Times, and gets the bold
// italic face.
std::optional<StandardFontMetrics> StandardFontMetrics::named(std::string_view baseFont)
{
    if (baseFont.starts_with('/')) baseFont.remove_prefix(1);
    // A subset tag is six characters and a plus, so the plus must sit at index 6 and seven
    // characters go. A plus found first at another place is left in the name.
    if (const size_t plus = baseFont.find('+'); plus == 6) baseFont.remove_prefix(7);
    const auto has = [&](std::string_view part) { return baseFont.find(part) != std::string_view::npos; };
    const bool bold = has("Bold");
    const bool slanted = has("Italic") || has("Oblique");
    // One face is enough for Courier, whose styles share a single advance.
    if (baseFont.starts_with("Courier")) return StandardFontMetrics(Face::courier);
    // Slant is ignored because oblique Helvetica has the widths of the upright face.
    if (baseFont.starts_with("Helvetica") || baseFont.starts_with("Arial"))
        return StandardFontMetrics(bold ? Face::helveticaBold : Face::helvetica);
    if (baseFont.starts_with("Times"))
        return StandardFontMetrics(bold ? (slanted ? Face::timesBoldItalic : Face::timesBold) : (slanted ? Face::timesItalic : Face::timesRoman));
    return std::nullopt;
}

double StandardFontMetrics::widthOfCharacter(char32_t c) const
{
    // Fixed pitch, so the character does not matter; this also means Courier never reaches the
    // switches below.
    if (m_face == Face::courier) return 600;
    const bool helvetica = m_face == Face::helvetica || m_face == Face::helveticaBold;
    if (c == 0xA0) c = U' ';
    // Done before the range test, so that É is measured as 'E' and finds an entry in the table.
    c = baseLetter(c);
    if (c >= 0x20 && c < 0x7F) {
        const size_t at = c - 0x20;
        switch (m_face) {
        case Face::helvetica: return kHelvetica[at];
        case Face::helveticaBold: return kHelveticaBold[at];
        case Face::timesRoman: return kTimesRoman[at];
        case Face::timesBold: return kTimesBold[at];
        case Face::timesItalic: return kTimesItalic[at];
        case Face::timesBoldItalic: return kTimesBoldItalic[at];
        case Face::courier: break;
        }
    }
    // Curly quotes, dashes and the ellipsis lie outside the ASCII tables. For U+2019 regular
    // Helvetica gives 222, bold Helvetica 278 and the Times faces 333. The default equals the
    // width of a digit in the face.
    switch (c) {
    case 0x2018:
    case 0x2019: return m_face == Face::helvetica ? 222 : helvetica ? 278 : 333;
    case 0x201C:
    case 0x201D: return m_face == Face::helvetica ? 333 : m_face == Face::timesRoman ? 444 : m_face == Face::timesItalic ? 556 : 500;
    case 0x2013: return helvetica ? 556 : 500;
    case 0x2014:
    case 0x2026: return m_face == Face::timesItalic ? 889 : 1000;
    default: return helvetica ? 556 : 500;
    }
}

// Plain sum without kerning; empty text gives 0. In regular Helvetica "Ab" is 667 + 556 = 1223, so
// at size 10 it advances 12.23 units.
double StandardFontMetrics::widthOf(std::string_view text) const
{
    double width = 0;
    for (char32_t c : Text::codePoints(text)) width += widthOfCharacter(c);
    return width;
}

}  // namespace selvy::charts
