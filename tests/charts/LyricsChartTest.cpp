/*
 * Checks the splitting of chart text into named sections whose lines are held in two forms, one
 * with the chord tokens as written and one for plain singing text. The split table compares whole
 * section lists, so names, order and blank lines all count. Separate tests hold sections to the
 * same result as split and try plainLine on single lines.
 */
#include "charts/LyricsChart.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <ostream>

namespace selvy::LyricsChart {

/// Readable sections in test failures.
static void PrintTo(const Section& section, std::ostream* os)
{
    *os << "{" << section.name << "}";
    for (const Line& line : section.lines) *os << " [" << line.numbered << " | " << line.plain << "]";
}

namespace {

using Sections = std::vector<Section>;

// A blank line is empty in both forms. A line of tokens alone differs from it: "[C]" keeps its
// numbered form and has just the plain one empty.
const Line kBlank{};

Line same(const std::string& text) { return {text, text}; }

struct SplitCase {
    const char* label;
    std::string text;
    Sections expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.label; }

class SplitsLyrics : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitsLyrics, IntoNamedSectionsOfLines)
{
    EXPECT_EQ(split(GetParam().text), GetParam().expected) << GetParam().label;
}

// Blank lines inside a section are kept, and a line break at the end of the text adds one more.
// "\r\n" is one break, but "\n\r" is two and leaves a blank line between. Trimming touches the
// ends of a line: "Hello  world" keeps both inner blanks as written and loses one in its plain
// form. An empty heading ends the section before it, and its own lines are lost until the next
// named heading.
INSTANTIATE_TEST_SUITE_P(
    LyricsChart, SplitsLyrics,
    testing::Values(
        SplitCase{"chords kept as written and stripped for the plain form",
                  "{Verse 1}\n[G]Amazing [D]grace\n\n{Chorus}\nSing",
                  {{"Verse 1", {{"[G]Amazing [D]grace", "Amazing grace"}, kBlank}}, {"Chorus", {same("Sing")}}}},
        SplitCase{"lines and blank lines before the first heading are dropped",
                  "Title\n\n[C] intro\n{Verse}\nOne",
                  {{"Verse", {same("One")}}}},
        SplitCase{"blank headings drop their section and its lines",
                  "{Intro}\nA\n{}\nlost\n{ }\nlost too\n\n{Outro}\nB",
                  {{"Intro", {same("A")}}, {"Outro", {same("B")}}}},
        SplitCase{"a carriage return and line feed pair ends one line",
                  "{Verse}\r\nOne\r\n\r\nTwo\r\n",
                  {{"Verse", {same("One"), kBlank, same("Two"), kBlank}}}},
        SplitCase{"a lone carriage return still ends a line", "{Verse}\rOne\n\rTwo",
                  {{"Verse", {same("One"), kBlank, same("Two")}}}},
        SplitCase{"every kind of line break ends a line on its own",
                  "{V}\na\rb\fc\vd\u0085e\u2028f\u2029g",
                  {{"V", {same("a"), same("b"), same("c"), same("d"), same("e"), same("f"), same("g")}}}},
        SplitCase{"lines and names are trimmed of blanks, tabs and other space separators, not normalised",
                  " \t{ \u00A0chorus 2\t}\u3000\n\u2003  Hello  world \t",
                  {{"chorus 2", {{"Hello  world", "Hello world"}}}}},
        SplitCase{"a line of tokens only keeps an empty plain form and is not a blank line",
                  "{Bridge}\n[C]\n[Am]  [F]",
                  {{"Bridge", {{"[C]", ""}, {"[Am]  [F]", ""}}}}},
        SplitCase{"braces inside a line or an unclosed heading are lyrics", "{Verse}\nsay {hi}\n{Chorus\nend}",
                  {{"Verse", {same("say {hi}"), same("{Chorus"), same("end}")}}}},
        SplitCase{"the name is the heading without its outer braces", "{{Tag}}\nx", {{"{Tag}", {same("x")}}}},
        SplitCase{"a heading without lines is still a section", "{Intro}\n{Verse}", {{"Intro", {}}, {"Verse", {}}}},
        SplitCase{"repeated names stay separate sections", "{Chorus}\na\n{Chorus}\nb",
                  {{"Chorus", {same("a")}}, {"Chorus", {same("b")}}}},
        SplitCase{"a text without headings has no sections", "Just\nsome lyrics\n", {}},
        SplitCase{"an empty text has no sections", "", {}}),
    test::LabelName{});

TEST(LyricsChart, SectionsIsTheSameSplit)
{
    const std::string text = "{Verse}\n[G]One\n\n{}\nx";
    EXPECT_EQ(sections(text), split(text));
}

TEST(LyricsChart, PlainLineRemovesTokensAndCollapsesWhiteSpace)
{
    // Taking a token out can leave blanks on both sides, so runs are reduced to one: "A [G]  [D]
    // b" gives "A b". No-break spaces in a run become a plain blank too, but the single tab in
    // "a\tb" stays. An empty [] goes like other tokens, while a bracket that is never closed is
    // kept as text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[G]Amazing [D/F#]grace", "Amazing grace"},
        {"[C]", ""},
        {"A [G]  [D] b", "A b"},
        {"  [4]Ça\u00A0\u00A0va  [5-] ", "Ça va"},
        {"no chords here", "no chords here"},
        {"a\tb", "a\tb"},
        {"empty [] token", "empty token"},
        {"open [G bracket", "open [G bracket"},
        {"", ""},
    };
    for (const auto& [line, plain] : cases) EXPECT_EQ(plainLine(line), plain) << line;
}

}  // namespace
}  // namespace selvy::LyricsChart
