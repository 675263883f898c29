#include "foundation/Regex.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace selvy {

namespace {

/// The first `length` bytes of `whole`: the bytes after them are there in memory but are no
/// part of the text a match may see.
std::string_view prefix(const std::string& whole, size_t length) { return std::string_view(whole).substr(0, length); }

}  // namespace

TEST(RegexSubject, BytesAfterTheTextNeverTakePartInAMatch)
{
    const std::string shortWhole = "Bassoon (live)";
    const std::string longWhole = std::string(300, 'a') + "Bass" + "oon (live)";
    struct Case {
        const char* label;
        std::string_view text;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"word boundary at the end", prefix(shortWhole, 4), "\\bBass\\b", true},
        {"end anchor", prefix(shortWhole, 4), "Bass$", true},
        {"look-ahead past the end", prefix(shortWhole, 4), "Bass(?=o)", false},
        {"first character only past the end", prefix(shortWhole, 4), "\\(", false},
        {"long text, word boundary at the end", prefix(longWhole, 304), "\\bBass\\b|aBass\\b", true},
        {"long text, first character only past the end", prefix(longWhole, 304), "\\(.*?\\)", false},
        {"empty text", prefix(shortWhole, 0), "^$", true},
        {"empty text, any character", prefix(shortWhole, 0), ".", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Regex(c.pattern).matches(c.text), c.matches);
    }
}

TEST(RegexSubject, OffsetsAndGroupsAreThoseOfTheTextPassedIn)
{
    const std::string whole = std::string(280, '-') + "Key: G  Tempo: 72" + " Key: A";
    const std::string_view text = prefix(whole, 280 + 17);
    const auto match = Regex("Key: *([A-G])").search(text, 10);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->start, 280u);
    EXPECT_EQ(match->group(1), "G");
    EXPECT_EQ(Regex("Key").searchAll(text).size(), 1u);
    EXPECT_EQ(Regex("\\d+").replaceAll(prefix(whole, 280 + 17), "<$0>").substr(280), "Key: G  Tempo: <72>");
    EXPECT_TRUE(Regex("-+Key.*72").fullMatch(text));
    EXPECT_FALSE(Regex("-+Key.*").fullMatch(prefix(whole, 3)));
}

TEST(RegexSubject, AShortNameInItsOwnStringIsScannedLikeAnyText)
{
    // A short string keeps its bytes inline, with spare room after them that was never written:
    // the stem names a build matches against its name patterns are such strings.
    const std::string name = "Bass";
    EXPECT_FALSE(Regex("\\(.*?\\)").matches(name));
    EXPECT_EQ(Regex("\\b\\d+\\b").replaceAll(name, ""), "Bass");
    EXPECT_TRUE(Regex("^bass$", Regex::Options{true}).fullMatch(name));
}

}  // namespace selvy
