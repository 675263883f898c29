/*
 * Pins the text helpers: Unicode case mapping, accents and normal forms, comparison, trimming,
 * character counts, regular expressions, path names and counted nouns. The tests share no state,
 * and each compares results with literal values. Letters are spelled as UTF-8 bytes where the
 * composed and the decomposed form must stay apart.
 */
#include "foundation/PathName.h"
#include "foundation/Regex.h"
#include "foundation/Counted.h"
#include "foundation/Text.h"

#include <gtest/gtest.h>

namespace selvy {

TEST(Text, MapsCaseAndFoldsDiacriticsOverUnicode)
{
    EXPECT_EQ(Text::upper("straße café"), "STRASSE CAFÉ");
    EXPECT_EQ(Text::lower("ÉCOLE"), "école");
    EXPECT_EQ(Text::foldDiacritics("Café Noël"), "Cafe Noel");
    // The letter e and the combining acute U+0301 (CC 81) compose to U+00E9 (C3 A9); the next line
    // takes them apart again.
    EXPECT_EQ(Text::nfc("e\xCC\x81"), "\xC3\xA9");
    EXPECT_EQ(Text::nfd("\xC3\xA9"), "e\xCC\x81");
}

TEST(Text, ResultsLongerThanTheirInputAndIllFormedBytesComeOutWhole)
{
    // Case mapping and decomposition can make text longer than it came in (sharp s becomes SS,
    // e-acute becomes e and a combining accent), far beyond any slack; bytes that are no UTF-8
    // become U+FFFD, as everywhere else.
    const auto repeated = [](const std::string& unit, int times) {
        std::string s;
        for (int i = 0; i < times; ++i) s += unit;
        return s;
    };
    struct Case {
        const char* label;
        std::string got;
        std::string expected;
    };
    // In UTF-8 the sharp s row stays at 80 bytes while its 40 characters become 80; the e-acute
    // row grows from 80 bytes to 120. A hex escape swallows the hex digits after it, so "a\xFF"
    // and "b" have to be separate literals.
    const std::vector<Case> cases = {
        {"upper of 40 sharp s", Text::upper(repeated("\xC3\x9F", 40)), std::string(80, 'S')},
        {"nfd of 40 e-acute", Text::nfd(repeated("\xC3\xA9", 40)), repeated("e\xCC\x81", 40)},
        {"nfc back", Text::nfc(repeated("e\xCC\x81", 40)), repeated("\xC3\xA9", 40)},
        {"empty upper", Text::upper(""), ""},
        {"empty nfc", Text::nfc(""), ""},
        {"ill-formed upper", Text::upper("a\xFF" "b"), "A\xEF\xBF\xBD" "B"},
        {"ill-formed lower", Text::lower("\xC3"), "\xEF\xBF\xBD"},
        {"lower of dotted capital I", Text::lower("\xC4\xB0"), "i\xCC\x87"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.label;
}

TEST(Text, ComparesIgnoringCaseAndByFinderOrder)
{
    struct Case {
        const char* a;
        const char* b;
        // The exact result of caseInsensitiveCompare(a, b), not just its sign. With the arguments
        // swapped it must be negated.
        int caseless;
        // Differs from `caseless` in two rows. "song 10" follows "song 9" because digits compare
        // by value, and STRASSE comes before its sharp s spelling instead of equalling it.
        int finder;
    };
    const Case cases[] = {
        {"Verse", "verse", 0, 0},
        {"STRASSE", "stra\xC3\x9F" "e", 0, -1},
        {"alpha", "Beta", -1, -1},
        {"song 10", "song 9", -1, 1},
        {"Caf\xC3\xA9", "cafe", 1, 1},
        {"", "a", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::caseInsensitiveCompare(c.a, c.b), c.caseless) << c.a << " / " << c.b;
        EXPECT_EQ(Text::caseInsensitiveCompare(c.b, c.a), -c.caseless) << c.b << " / " << c.a;
        EXPECT_EQ(Text::finderCompare(c.a, c.b), c.finder) << c.a << " / " << c.b;
    }
    // These are byte offsets, with the start and the end of the text included. The e and its
    // two-byte accent fill bytes 3 to 5 as one character, so the list steps from 3 to 6, and 7 is
    // the end.
    EXPECT_EQ(Text::graphemeBoundaries("Caf" "e\xCC\x81!"), (std::vector<size_t>{0, 1, 2, 3, 6, 7}));
}

TEST(Text, TrimsHorizontalSpaceButNotLineBreaks)
{
    // C2 A0 is a no-break space and E2 80 83 an em space, so trimming has to go beyond ASCII
    // blanks and tabs.
    EXPECT_EQ(Text::trimHorizontal("\t \xC2\xA0 Verse\xE2\x80\x83 "), "Verse");
    EXPECT_EQ(Text::trimHorizontal("\nVerse\n"), "\nVerse\n");
    EXPECT_EQ(Text::trimWhitespace("\n Verse \r\n"), "Verse");
    EXPECT_EQ(Text::trimHorizontal("   "), "");
}

TEST(Text, FinderOrderSortsNumbersByValueAndIgnoresCase)
{
    // A plain byte sort would put "Beta" and "Song 2" first, since ASCII capitals precede small
    // letters, and "song 10" last only by its length.
    std::vector<std::string> names = {"song 10", "Song 2", "alpha", "Beta", "song 1"};
    Text::sortFinderOrder(names);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "song 1", "Song 2", "song 10"}));
}

TEST(Text, CountsUserPerceivedCharactersAndCaseOfLetters)
{
    EXPECT_EQ(Text::graphemeCount(""), 0u);
    EXPECT_EQ(Text::graphemeCount("Vox"), 3u);
    EXPECT_EQ(Text::graphemeCount("Caf" "e\xCC\x81"), 4u);                 // e + combining acute
    EXPECT_EQ(Text::graphemeCount("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), 1u);  // a flag of two regional indicators
    EXPECT_TRUE(Text::isUppercase(U'\u00C9'));
    EXPECT_TRUE(Text::isLowercase(U'\u00DF'));
    // A digit has no case, so both questions are answered no; one is not the opposite of the
    // other.
    EXPECT_FALSE(Text::isUppercase(U'1'));
    EXPECT_FALSE(Text::isLowercase(U'1'));
}

TEST(Regex, UsesUnicodeClassesAndGroups)
{
    const Regex bpm("([\\d.]+)\\s*bpm", {.caseInsensitive = true});
    // A no-break space separates number and unit, and \s matches it only when it follows Unicode.
    auto match = bpm.search("Song - Band - 92.5\xC2\xA0" "BPM");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->group(1), "92.5");
    EXPECT_TRUE(Regex("^\\p{L}+$").fullMatch("Ünïcödé"));
    EXPECT_EQ(Regex("\\s+").replaceAll("a \t b\xE2\x80\x83" "c", " "), "a b c");
    EXPECT_EQ(Regex("(\\d+)").replaceAll("v1 v22", "<$1>"), "v<1> v<22>");
    // A subject that is not UTF-8 gives no match and no error, whereas a malformed pattern throws
    // as soon as it is built.
    EXPECT_FALSE(Regex("abc").search("\xFF\xFE"));
    EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
}

TEST(PathName, RefusesNamesThatCouldLeaveTheirFolder)
{
    for (const char* bad : {"", ".", "..", "a/b", "a\nb", "tab\there"}) EXPECT_FALSE(PathName::isValidComponent(bad)) << bad;
    EXPECT_FALSE(PathName::isValidComponent(std::string(256, 'a')));
    // The explicit length keeps the zero byte inside the string. Without it the text would end at
    // "nul", which is a valid name.
    EXPECT_FALSE(PathName::isValidComponent(std::string("nul\0x", 5)));
    EXPECT_FALSE(PathName::isValidComponent("bad\xFF"));
    for (const char* good : {"Verse 1", "...dots", "Amazing Grace | G | 72 BPM | 3:4", "Café"}) EXPECT_TRUE(PathName::isValidComponent(good)) << good;

    EXPECT_TRUE(PathName::isContained("/lib/User", "/lib/User/a/../b"));
    EXPECT_FALSE(PathName::isContained("/lib/User", "/lib/User/../Other"));
    // The text /lib/User is a prefix of /lib/UserX but not a parent folder, so containment has to
    // be judged by whole components.
    EXPECT_FALSE(PathName::isContained("/lib/User", "/lib/UserX"));
}

TEST(PathName, AppliesRelativeComponentsLexically)
{
    using Parts = std::vector<std::string>;
    // Empty parts from doubled or trailing slashes vanish, but ".." is kept for appliedComponents
    // to resolve.
    EXPECT_EQ(PathName::relativeComponents("../Samples//Kick.wav/"), (Parts{"..", "Samples", "Kick.wav"}));
    EXPECT_EQ(PathName::relativeComponents(""), Parts{});
    EXPECT_EQ(PathName::relativeComponents("///"), Parts{});
    // The ".." takes away Set and the "." does nothing, so /songs/A is left before Samples and
    // Kick.wav are added.
    EXPECT_EQ(PathName::appliedComponents("/songs/A/Set", {"..", ".", "Samples", "Kick.wav"}), std::filesystem::path("/songs/A/Samples/Kick.wav"));
    EXPECT_EQ(PathName::appliedComponents("/songs", {}), std::filesystem::path("/songs"));
}

TEST(Counted, TheNounTakesAnSUnlessTheCountIsOne)
{
    EXPECT_EQ(Text::counted(1, "song"), "1 song");
    EXPECT_EQ(Text::counted(0, "song"), "0 songs");
    EXPECT_EQ(Text::counted(12, "cue"), "12 cues");
    // The third argument is for nouns whose plural is not formed by adding an s.
    EXPECT_EQ(Text::counted(1, "entry", "entries"), "1 entry");
    EXPECT_EQ(Text::counted(3, "entry", "entries"), "3 entries");
}

}  // namespace selvy
