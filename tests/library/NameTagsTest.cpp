/*
 * Checks the lower-level text steps of LibraryScanner: taking hash tags and bracketed attributes
 * off a name, finding a title colour among them, and turning loose key spellings into one normal
 * form. The split functions return the remaining text together with what they found, so the tables
 * test both halves.
 */
#include "library/LibraryScanner.h"

#include <gtest/gtest.h>
#include <regex>

namespace selvy {

using Strings = std::vector<std::string>;

TEST(NameTags, SplitsTagsThatFollowWhiteSpaceAndStartWithAWordCharacter)
{
    struct Case {
        const char* text;
        const char* rest;
        Strings tags;
    };
    // A tag may also open the text. If removing the tags would leave nothing, rest is the whole
    // text, though the tags are still listed, as for "#a #B". A second hash ends a tag without
    // starting another: "Song #a#b" gives the tag a and leaves "Song #b".
    const Case cases[] = {
        {"Morning Light #live #2024", "Morning Light", {"live", "2024"}},
        {"#acoustic", "#acoustic", {"acoustic"}},
        {"#a #B", "#a #B", {"a", "B"}},
        {"C# Blues", "C# Blues", {}},
        {"Song#1", "Song#1", {}},
        {"Song # 1", "Song # 1", {}},
        {"Song #a#b", "Song #b", {"a"}},
        {"Tags  #a   #b  end", "Tags end", {"a", "b"}},
        {"Song #_x #-x", "Song #-x", {"_x"}},
        {"Song\t#tab", "Song", {"tab"}},
        {"Café #été", "Café", {"été"}},
        {"No tags here", "No tags here", {}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        const auto split = LibraryScanner::splitTags(c.text);
        EXPECT_EQ(split.rest, c.rest) << c.text;
        EXPECT_EQ(split.tags, c.tags) << c.text;
    }
}

TEST(NameTags, SplitsOnlyBracketGroupsThatAreAttributes)
{
    struct Case {
        const char* text;
        const char* rest;
        Strings attributes;
    };
    // Recognised groups are colour names, nosong in either case, a dot-led word, and a length with
    // two-digit seconds, so [3:45] comes off but [3:5] and [3:455] stay. Unlike tags, attributes
    // are not listed when they make up the whole text: "[red] [3:45]" gives none.
    const Case cases[] = {
        {"Open Door [Red] [Live]", "Open Door [Live]", {"[Red]"}},
        {"[nosong]", "[nosong]", {}},
        {"[red] [3:45]", "[red] [3:45]", {}},
        {"Song [3:45] [12.05] [.intro] [ sky ]", "Song", {"[3:45]", "[12.05]", "[.intro]", "[ sky ]"}},
        {"Song [3:5] [3:455] [intro] [feat. X]", "Song [3:5] [3:455] [intro] [feat. X]", {}},
        {"Song [.verse-2] [NOSONG]", "Song", {"[.verse-2]", "[NOSONG]"}},
        {"[a[b]]", "[a[b]]", {}},
        {"A  [red]  B", "A B", {"[red]"}},
        {"Plain", "Plain", {}},
    };
    for (const Case& c : cases) {
        const auto split = LibraryScanner::splitAttributes(c.text);
        EXPECT_EQ(split.rest, c.rest) << c.text;
        EXPECT_EQ(split.attributes, c.attributes) << c.text;
    }
}

TEST(NameTags, FindsTheTitleColourFromTheFirstColourAttribute)
{
    EXPECT_EQ(LibraryScanner::titleColor("Open Door [Red] [Live]"), "red");
    // The nosong group is passed over, and Emerald, trimmed and in lower case, comes before blue.
    EXPECT_EQ(LibraryScanner::titleColor("Song [nosong] [ Emerald ] [blue]"), "emerald");
    EXPECT_EQ(LibraryScanner::titleColor("Song [red] #live"), "red");
    // Here the group is the whole name, so it counts as the title and gives no colour.
    EXPECT_EQ(LibraryScanner::titleColor("[red]"), std::nullopt);
    EXPECT_EQ(LibraryScanner::titleColor("Song [3:45]"), std::nullopt);
    EXPECT_EQ(LibraryScanner::titleColor("Song [Crimson]"), std::nullopt);

    EXPECT_TRUE(LibraryScanner::isColorAttribute("[ Rose ]"));
    EXPECT_TRUE(LibraryScanner::isColorAttribute("(gray)"));  // the brackets are not tested
    EXPECT_FALSE(LibraryScanner::isColorAttribute("[nosong]"));
    EXPECT_FALSE(LibraryScanner::isColorAttribute("["));
    // Pins the size of the colour table, so adding or removing a colour has to change this number
    // too.
    EXPECT_EQ(LibraryScanner::ableSetColors().size(), 18u);
}

TEST(NameTags, BareTitleDropsTagsAndAttributes)
{
    EXPECT_EQ(LibraryScanner::bareTitle("Open Door [Red] #live [Live]"), "Open Door [Live]");
    EXPECT_EQ(LibraryScanner::bareTitle("Song [nosong] [4:30] #a"), "Song");
}

TEST(NameTags, NormalizesKeyTextToRootAccidentalAndMode)
{
    struct Case {
        const char* text;
        const char* key;
    };
    // The root letter and the mode may be in either case, so "CM" is minor like "Cm", but the flat
    // sign must be a small b: "bb" is Bbmaj, while "EB" is no key. A trailing 7 is dropped, as in
    // "Cm7" to Cmin. Sharps are not respelled as flats.
    const Case cases[] = {
        {"g", "Gmaj"},          {"F# minor", "F#min"},    {"Eb", "Ebmaj"},       {"e\u266Dm", "Ebmin"},
        {"A sharp minor", "A#min"}, {"B flat", "Bbmaj"},  {"Cm7", "Cmin"},       {"Cmaj7", "Cmaj"},
        {" g ", "Gmaj"},        {"CM", "Cmin"},           {"Dmi", "Dmin"},       {"F\u266F", "F#maj"},
        {"Bb Major", "Bbmaj"},  {"E7", "Emaj"},           {"Ammm", "Amin"},      {"bb", "Bbmaj"},
        // No key this system can name: the text comes back unchanged.
        {"H", "H"},             {"120", "120"},           {"", ""},              {"  ", "  "},
        {"Cdim", "Cdim"},       {"Csus4", "Csus4"},       {"EB", "EB"},          {"E Dorian", "E Dorian"},
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryScanner::normalizeKey(c.text), c.key) << c.text;
}

TEST(NameTags, TellsKeyTokensAndKeyFields)
{
    for (const char* word : {"G", "Ebm", "F#min", "E7", "Dm7", "A\u266Fm", "Gmaj", "c", "Bflat", "CM"})
        EXPECT_TRUE(LibraryScanner::isKeyToken(word)) << word;
    for (const char* word : {"", "H", "Bass", "Gospel", "EB", "Cdim", "Ab5x", "120"})
        EXPECT_FALSE(LibraryScanner::isKeyToken(word)) << word;

    for (const char* field : {"G", "G - A", "Bb-Ebm", " Dm "}) EXPECT_TRUE(LibraryScanner::isKeyField(field)) << field;
    // Each part between hyphens has to be a key, so one word like Bass or one empty part spoils
    // the field.
    for (const char* field : {"Gospel", "Bass", "120 BPM", "-", "", "G - Bass", "G -   - A"})
        EXPECT_FALSE(LibraryScanner::isKeyField(field)) << field;

    // Every key token normalises to a key in normal form.
    const std::regex normalForm("[A-G][#b]?(maj|min)");
    // These are the same ten words that isKeyToken accepts above; a newly accepted spelling
    // belongs in both lists.
    for (const char* word : {"G", "Ebm", "F#min", "E7", "Dm7", "Gmaj", "c", "Bflat", "CM", "A\u266Fm"})
        EXPECT_TRUE(std::regex_match(LibraryScanner::normalizeKey(word), normalForm)) << word;
}

TEST(NameTags, ReadsMinorSuffixes)
{
    // A run of the letter m counts as minor, which is how "Ammm" normalises to Amin.
    for (const char* letters : {"min", "minor", "mi", "m", "mm"}) EXPECT_TRUE(LibraryScanner::isMinorSuffix(letters)) << letters;
    for (const char* letters : {"", "maj", "major", "dim", "mx"}) EXPECT_FALSE(LibraryScanner::isMinorSuffix(letters)) << letters;
}

}  // namespace selvy
