/*
 * Pins down the words and tokens that chart reading rests on: section names and their keys, the
 * chord grammar, and the blocks that are joined into a chart's body. Section names are brought to
 * one spelling, and keys made from them match a body's blocks to a song's sections. Chord tokens
 * are classed as whole chords, fragments or lyrics, then split or joined. Most checks are tables
 * of input and expected result.
 */
#include "charts/ChartPrinters.h"
#include "charts/ChordTokens.h"
#include "charts/ParsedChart.h"
#include "charts/SectionNames.h"
#include "cuenames/CueLanguages.h"
#include "cuenames/ForeignSectionWords.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace selvy::charts {
namespace {

TEST(SectionNames, CanonicalForms)
{
    // Repeat marks such as x2, ×2 and 2x are taken off, so "x2" alone leaves an empty name, while
    // the number in "V2" stays and gives "Verse 2". A name that is in no table changes in case
    // alone: "McDonald" becomes "Mcdonald".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},           {"x2", ""},           {"VERSE 1", "Verse 1"},     {"verse one", "Verse One"},
        {"I", "Intro"},     {"B2", "Bridge 2"},   {"Tag", "Tag"},             {"CODA", "Coda"},
        {"INTER", "Inter"}, {"Ch2", "Ch2"},       {"Ch 2", "Ch 2"},           {"Pré-refrain", "Pre-Chorus"},
        {"PRE CORO", "Pre-Chorus"}, {"pre-chorus", "Pre-Chorus"}, {"Refrain", "Refrain"}, {"Coro 2", "Chorus 2"},
        {"Baja intensidad", "Breakdown"}, {"Box 2", "Bo"}, {"Chorus x2", "Chorus"}, {"Chorus X 2", "Chorus"},
        {"Chorus ×2", "Chorus"}, {"Chorus 2x", "Chorus"}, {"V2", "Verse 2"}, {"pc", "Pre-Chorus"},
        {"McDonald", "Mcdonald"}, {"1A", "1a"},
    };
    for (const auto& [name, canonical] : cases) EXPECT_EQ(canonicalSectionName(name), canonical) << name;
    // A key is the canonical name in lower case without blanks. The hyphen in the second key comes
    // from the canonical spelling, which is how "PRE CHORUS" and "Pre-Chorus" meet in
    // alignSectionHeaders.
    EXPECT_EQ(sectionKey("Pre-Chorus 2"), "pre-chorus2");
    EXPECT_EQ(sectionKey("PRE CHORUS"), "pre-chorus");
}

TEST(SectionNames, WordsFollowTheGuideLanguages)
{
    // The guide packs' translations live above the chart reader; both tables must agree.
    const auto& foreign = ChartParser::foreignSectionWords();
    const auto& localized = localizedSectionNames();
    using Table = std::map<std::string, std::string>;
    EXPECT_EQ(Table(localized.begin(), localized.end()), Table(foreign.begin(), foreign.end()));

    std::set<std::string> expected(canonicalSectionNames().begin(), canonicalSectionNames().end());
    for (const char* language : {"es", "fr", "pt"}) {
        // A language without a table is passed over without a failure here. Words that it alone
        // adds would then be missing from the count of 52 below, so that number has to follow a
        // change to the names or translations.
        const auto table = GuidePack::cueTranslations().find(language);
        if (table == GuidePack::cueTranslations().end()) continue;
        for (const std::string& name : canonicalSectionNames())
            if (const auto hit = table->second.find(name); hit != table->second.end()) expected.insert(Text::upper(hit->second));
    }
    expected.insert({"BAJE INTENSIDAD", "BAJA INTENSIDAD"});
    EXPECT_EQ(expected.size(), 52u);

    // The anchors demand the whole name; without them a search could find VERSE inside VERSES,
    // which must not match.
    const Regex word("^" + sectionWordPattern() + "$");
    for (const std::string& name : expected) EXPECT_TRUE(word.matches(name)) << name;
    for (const char* spelling : {"PRE CHORUS", "PRECHORUS", "PRÉ REFRÃO", "POSTCORO"}) EXPECT_TRUE(word.matches(spelling)) << spelling;
    EXPECT_FALSE(word.matches("VERSES"));
}

TEST(SectionNames, AlignsBlocksToTheSongsSections)
{
    struct Case {
        const char* label;
        std::string body;
        std::vector<std::string> names;
        std::string aligned;
    };
    // Headings are written as the song names them, and the blocks supply the lines. V1 and "Verse
    // 1" share a key, and one {C} block serves both choruses. With several blocks for one name
    // they are used in turn, and the last repeats: blocks 1 and 2 give a third chorus the lines of
    // 2. A name without a block still gets its heading.
    const std::vector<Case> cases = {
        {"blocks by key, repeated choruses share", "{V1}\na\n{C}\nc\n{V2}\nb", {"Verse 1", "Chorus", "Verse 2", "Chorus"},
         "{Verse 1}\na\n{Chorus}\nc\n{Verse 2}\nb\n{Chorus}\nc"},
        {"numberless song sections take numbered blocks in turn", "{Verse 1}\none\n{Verse 2}\ntwo", {"Verse", "Verse"},
         "{Verse}\none\n{Verse}\ntwo"},
        {"numbered song sections share a numberless block", "{Verse}\nx", {"Verse 1", "Verse 2"},
         "{Verse 1}\nx\n{Verse 2}\nx"},
        {"a third chorus takes the last block again", "{Chorus}\n1\n{Chorus}\n2", {"Chorus", "Chorus", "Chorus"},
         "{Chorus}\n1\n{Chorus}\n2\n{Chorus}\n2"},
        {"unasked blocks, lines before a heading and empty lines are left out", "lost\n{Intro}\ni\n\n {Tag}\nt",
         {"Intro"}, "{Intro}\ni"},
        {"spellings share a key", "{PRE CHORUS}\np", {"Pre-Chorus"}, "{Pre-Chorus}\np"},
        {"a body without headings gives only the headings", "words", {"Verse"}, "{Verse}"},
        {"no names leave the body as it is", "{X}\n\nx", {}, "{X}\n\nx"},
    };
    for (const Case& c : cases) EXPECT_EQ(alignSectionHeaders(c.body, c.names), c.aligned) << c.label;
}

TEST(ChordTokens, TellsChordsFragmentsAndLyricsApart)
{
    for (const char* chord : {"C", "F#m7", "Bb/D", "B♭maj7", "Dsus4", "Asus2add9", "C7b9", "Cm7b5", "G/B", "E-", "C+",
                              "C°", "vii°", "FΔ7", "4", "b7", "#4", "5/7", "7b9", "13", "IV", "vi", "bVII", "Sol", "RE",
                              "Re/Fa#", " G "})
        EXPECT_TRUE(isWholeChord(chord)) << chord;
    for (const char* word : {"c", "H", "re", "Em-", "Am7/", "Cmaj7/X", "Do/", "Amazing", ""})
        EXPECT_FALSE(isWholeChord(word)) << word;
    // 13 and 7b9 pass as whole chords above and are no fragments, while 9 is one.
    for (const char* fragment : {"m7", "sus4", "/B", "9"}) EXPECT_TRUE(isChordFragment(fragment)) << fragment;
    for (const char* token : {"C", "Em7", "7b9", "13", "x", ""}) EXPECT_FALSE(isChordFragment(token)) << token;
    // "G\tm7 C" counts although m7 is just a fragment, so a line with a split chord is still seen
    // as chords. A single word is enough to refuse a line.
    for (const char* line : {"G  C   D", "G\tm7 C"}) EXPECT_TRUE(isChordLine(line)) << line;
    for (const char* line : {"", "   ", "G C and"}) EXPECT_FALSE(isChordLine(line)) << line;
}

TEST(ChordTokens, ListsBracketedTokens)
{
    using Tokens = std::vector<std::string>;
    EXPECT_EQ(bracketedChords("[G]Amazing [D/F#]grace"), (Tokens{"G", "D/F#"}));
    EXPECT_EQ(bracketedChords("no chords"), Tokens{});
    EXPECT_EQ(bracketedChords("[]"), Tokens{""});
}

TEST(ChordTokens, SplitsRunTogetherChords)
{
    using Pieces = std::vector<std::string>;
    // A single chord gives nullopt, not a list of one, and a rest that is no chord, as in "Gx",
    // refuses the whole token.
    const std::vector<std::pair<std::string, std::optional<Pieces>>> cases = {
        {"GD/F#", Pieces{"G", "D/F#"}}, {"AmG", Pieces{"Am", "G"}}, {"G", std::nullopt},
        {"Gx", std::nullopt},          {"", std::nullopt},          {"C♯F", Pieces{"C♯", "F"}},
    };
    for (const auto& [token, pieces] : cases) EXPECT_EQ(splitRunTogetherChords(token), pieces) << token;
}

TEST(ChordTokens, JoinsFragmentsOntoTheChordBefore)
{
    using Tokens = std::vector<std::string>;
    // The flag is set for A with m7, but not when the fragment is a number or a bass, nor when the
    // chord is a number such as 4. A 7 that Am7 already ends in is not added twice, and a fragment
    // with no chord before it stays as it is.
    const std::vector<std::tuple<Tokens, Tokens, bool>> cases = {
        {{"A", "m7", "G"}, {"Am7", "G"}, true},
        {{"A", "7"}, {"A7"}, false},
        {{"Am7", "7"}, {"Am7"}, false},
        {{"m7", "G"}, {"m7", "G"}, false},
        {{"D", "/F#"}, {"D/F#"}, false},
        {{"4", "sus4"}, {"4sus4"}, false},
    };
    for (const auto& [tokens, joined, letter] : cases) {
        bool reported = false;
        EXPECT_EQ(joinChordFragments(tokens, reported), joined) << tokens.front();
        EXPECT_EQ(reported, letter) << tokens.front();
    }
    using Placed = std::vector<std::pair<std::string, double>>;
    // The joined chord keeps position 10 of its first piece; 20 and 30 are given up.
    EXPECT_EQ(joinPlacedChordFragments({{"A", 10}, {"m7", 20}, {"13", 30}, {"G", 40}}), (Placed{{"Am713", 10}, {"G", 40}}));
}

TEST(ParsedChart, SectionBlocksMakeTheBody)
{
    std::vector<SectionBlock> blocks;
    std::vector<std::string> pending{"G", "D/F#"};
    // Without a block to take them the tokens are discarded: the list is emptied and no block is
    // made.
    flushChordTokens(pending, blocks);
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(blocks.empty());

    // Intro has no lines and still gives a heading, while the block without a name is left out of
    // both body and arrangement, together with its line.
    blocks = {{"Intro", {}}, {"", {"x"}}, {"Verse 1", {"a", "b"}}};
    pending = {"G", "D/F#"};
    flushChordTokens(pending, blocks);
    EXPECT_EQ(blocks.back().lines.back(), "[G] [D/F#]");
    blocks.back().lines.pop_back();
    EXPECT_EQ(bodyFromSections(blocks), "{Intro}\n{Verse 1}\na\nb");
    EXPECT_EQ(arrangementFromSections(blocks), (std::vector<std::string>{"Intro", "Verse 1"}));
    EXPECT_EQ(bodyFromSections({}), "");
}

TEST(ParsedChart, FormatNamesRoundTrip)
{
    for (ChartFormat format : {ChartFormat::songSelect, ChartFormat::chartPro, ChartFormat::songMap,
                               ChartFormat::standard, ChartFormat::unknown})
        EXPECT_EQ(formatNamed(formatName(format)), format);
    EXPECT_EQ(formatNamed("SongSelect"), std::nullopt);
    ParsedChart unknown;
    unknown.format = ChartFormat::unknown;
    // A chart starts out with the unknown format, which the expected charts of other tests lean
    // on.
    EXPECT_EQ(ParsedChart{}, unknown);
}

}  // namespace
}  // namespace selvy::charts
