/*
 * Checks the text format of title locators, such as 'Grace {River Choir / Key: A}', in both
 * directions: parsing a name into its parts and composing the brace group from field values.
 * Settings read from the defaults store choose which fields are written. Further tests cover which
 * locators count as titles, their order by position, and the range of time each song gets from its
 * neighbours.
 */
#include "library/SetTitles.h"

#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"

#include <gtest/gtest.h>

#include <limits>

namespace selvy::SetTitles {

namespace {

// Takes the click loop flag near the end so that most cases can leave it out, though TitleParts
// holds it second.
TitleParts parts(std::string title, std::optional<std::string> artist, std::optional<std::string> key,
                 std::vector<std::string> extra = {}, bool clickLoop = false, std::string trailing = "")
{
    return TitleParts{std::move(title), clickLoop, std::move(artist), std::move(key), std::move(extra),
                      std::move(trailing)};
}

constexpr SongTitleFields kAllFields{true, true, true, true};
constexpr SongTitleFields kNoFields{false, false, false, false};

}  // namespace

// The group runs from the first '{' to the last '}', so 'Grace {a} b {c}' holds the single field
// 'a} b {c'. Without a closing brace after the opening one the name is no title.
TEST(SetTitles, ParsesTitleNames)
{
    // Fields are split at ' / ' with spaces, which keeps 'A/B' whole. Labels are read ignoring
    // case, tempo and time are recognised but not kept, and the last key wins. A plain field is
    // the artist unless a key, a click loop mark or another plain field came before it; then it
    // goes to the extras. 'click loop 2' is not the mark and so becomes the artist.
    const std::vector<std::pair<std::string, std::optional<TitleParts>>> cases{
        {"Grace {Key: A", std::nullopt},
        {"Grace } x {", std::nullopt},
        {"Grace", std::nullopt},
        {"Grace {River Choir / KEY:  F#m  / tempo: 90 / Time: 3/4} +1", parts("Grace", "River Choir", "F#m", {}, false, " +1")},
        {"Grace {tempo: 90 / River Choir}", parts("Grace", "River Choir", std::nullopt)},
        {"Grace {Key: A / River Choir}", parts("Grace", std::nullopt, "A", {"River Choir"})},
        {"Grace {Key: A / River Choir / Live}", parts("Grace", std::nullopt, "A", {"River Choir", "Live"})},
        {"Grace {Click Loop / River Choir / Key: Em}", parts("Grace", std::nullopt, "Em", {"River Choir"}, true)},
        {"Grace {click loop 2}", parts("Grace", "click loop 2", std::nullopt)},
        {"Grace {Key:}", parts("Grace", std::nullopt, std::nullopt)},
        {"Grace {Key: A / key: B}", parts("Grace", std::nullopt, "B")},
        {"Grace {a} b {c}", parts("Grace", "a} b {c", std::nullopt)},
        {"{Key: D}", parts("", std::nullopt, "D")},
        {" \tGrace\t {}", parts("Grace", std::nullopt, std::nullopt)},
        {"Grace {A/B / C}", parts("Grace", "A/B", std::nullopt, {"C"})},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(parseTitle(name), expected) << name;
}

TEST(SetTitles, ComposesBraceGroups)
{
    const SongTitleFields storedDefaults;
    struct Case {
        FieldValues values;
        SongTitleFields fields;
        std::string group;
    };
    // A click loop shows its mark in place of the artist, and both mark and key appear even with
    // all fields off. Extras are written whatever the artist setting. Blank text and tempos of
    // zero or less are left out. With nothing to show the result is still '{}', which keeps the
    // name recognisable as a title.
    const std::vector<Case> cases{
        {{"River Choir", "A", 72.0, std::pair{4, 4}, false, {}}, kAllFields, "{River Choir / Key: A / Tempo: 72 BPM / Time: 4/4}"},
        {{"River Choir", "A", 72.0, std::pair{4, 4}, false, {}}, storedDefaults, "{River Choir / Key: A}"},
        {{std::nullopt, "Em", 97.255, std::pair{6, 8}, true, {}}, kNoFields, "{Click loop / Key: Em}"},
        {{"Band", "Em", 97.255, std::pair{6, 8}, true, {}}, kAllFields, "{Click loop / Key: Em / Tempo: 97.26 BPM / Time: 6/8}"},
        {{std::nullopt, std::nullopt, 120.5, std::nullopt, false, {}}, {false, false, true, false}, "{Tempo: 120.5 BPM}"},
        {{std::nullopt, "B", std::nullopt, std::nullopt, false, {"Live"}}, {false, true, false, false}, "{Live / Key: B}"},
        {{"A", "B", 90.0, std::pair{3, 4}, false, {}}, kNoFields, "{}"},
        {{" \t ", " ", std::nullopt, std::nullopt, false, {}}, kAllFields, "{}"},
        {{std::nullopt, "C", std::nullopt, std::nullopt, false, {}}, {true, false, false, false}, "{}"},
        {{std::nullopt, std::nullopt, 0.0, std::nullopt, false, {}}, kAllFields, "{}"},
        {{std::nullopt, std::nullopt, -5.0, std::nullopt, false, {}}, kAllFields, "{}"},
    };
    for (const Case& c : cases) EXPECT_EQ(composeFields(c.values, c.fields), c.group) << c.group;
}

TEST(SetTitles, TempoIsShownToTheNearestHundredth)
{
    // The tempo is tested before it is rounded, so 0.004 still gets a field although it shows as
    // 0. Trailing zeros are dropped, as in 120.5.
    const std::vector<std::pair<double, std::string>> cases{
        {0.004, "{Tempo: 0 BPM}"},
        {120.456, "{Tempo: 120.46 BPM}"},
        {120.004, "{Tempo: 120 BPM}"},
        {99.995, "{Tempo: 100 BPM}"},
        {128.0, "{Tempo: 128 BPM}"},
    };
    for (const auto& [tempo, group] : cases) {
        FieldValues values;
        values.tempo = tempo;
        EXPECT_EQ(composeFields(values, {false, false, true, false}), group) << tempo;
    }
}

TEST(SetTitles, ComposedGroupsReadBack)
{
    // Tempo and time are composed but have no place in TitleParts, so they do not come back.
    FieldValues values{"River Choir", "A", 72.0, std::pair{4, 4}, false, {"Live"}};
    const auto parsed = parseTitle("Grace " + composeFields(values, kAllFields));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, parts("Grace", "River Choir", "A", {"Live"}));
}

TEST(SetTitles, TellsTitleNamesAndCleansFreeText)
{
    EXPECT_TRUE(isTitleLocatorName("Song {}"));
    EXPECT_TRUE(isTitleLocatorName("{x}"));
    EXPECT_FALSE(isTitleLocatorName("> Verse {x}"));
    EXPECT_FALSE(isTitleLocatorName("Verse"));
    // Leading '>' signs and spaces are removed because a name that starts with '>' is not taken
    // for a title.
    EXPECT_EQ(cleanTitle(" >> Intro {x}"), "Intro (x)");
    EXPECT_EQ(cleanTitle("> > >"), "");
    EXPECT_EQ(cleanTitle("\tA }b{ "), "A )b(");
}

TEST(SetTitles, ReadsTheTitleSettings)
{
    InMemoryDefaults defaults;
    EXPECT_EQ(SongTitleFields::current(defaults), (SongTitleFields{true, true, false, false}));
    EXPECT_TRUE(laneMatchesTitle(defaults));
    EXPECT_TRUE(tagsInTitles(defaults));

    // The combined key switches on both tempo and time. A value under the tempo's own key then
    // overrides it for tempo alone, while time still follows the combined key.
    defaults.set(kTempoAndTimeKey, true);
    EXPECT_EQ(SongTitleFields::current(defaults), kAllFields);
    defaults.set(kTempoKey, false);
    EXPECT_EQ(SongTitleFields::current(defaults), (SongTitleFields{true, true, false, true}));

    // Only Booleans count: another kind of value reads as the default.
    defaults.set(kArtistKey, "no");
    defaults.set(kLaneMatchesTitleKey, "false");
    EXPECT_TRUE(SongTitleFields::current(defaults).artist);
    EXPECT_TRUE(laneMatchesTitle(defaults));
    defaults.set(kLaneMatchesTitleKey, false);
    defaults.set(kTagsKey, false);
    EXPECT_FALSE(laneMatchesTitle(defaults));
    EXPECT_FALSE(tagsInTitles(defaults));

    InMemoryDefaults saved;
    const SongTitleFields choice{false, true, true, false};
    choice.save(saved);
    EXPECT_EQ(SongTitleFields::current(saved), choice);
    // Saving does not write the combined key.
    EXPECT_FALSE(saved.object(kTempoAndTimeKey));
}

TEST(SetTitles, OnlyKeyAloneSuitsAnOlderCompanion)
{
    // With the key on and tempo and time off, the artist setting makes no difference. Turning the
    // key off, or tempo or time on, needs the newer companion.
    EXPECT_FALSE((SongTitleFields{true, true, false, false}).needsNewerCompanion());
    EXPECT_FALSE((SongTitleFields{false, true, false, false}).needsNewerCompanion());
    EXPECT_TRUE((SongTitleFields{true, false, false, false}).needsNewerCompanion());
    EXPECT_TRUE((SongTitleFields{true, true, true, false}).needsNewerCompanion());
    EXPECT_TRUE((SongTitleFields{false, true, false, true}).needsNewerCompanion());
}

TEST(SetTitles, ListsTitleLocatorsByPositionWithTheirSongRanges)
{
    // Locator 3 is left out for its '>' and locator 6 for having no name. 'C {' is listed although
    // its brace is never closed, so being listed does not mean that parseTitle accepts the name.
    auto doc = parseFragment(
        "<Ableton><LiveSet><Locators><Locators>"
        "<Locator Id='1'><Time Value='64'/><Name Value='B {}'/></Locator>"
        "<Locator Id='2'><Time Value='0'/><Name Value='A {x}'/></Locator>"
        "<Locator Id='3'><Time Value='16'/><Name Value='> Verse {x}'/></Locator>"
        "<Locator Id='4'><Time Value='64'/><Name Value='C {'/></Locator>"
        "<Locator Id='5'><Time Value='nope'/><Name Value='D {}'/></Locator>"
        "<Locator Id='6'><Time Value='8'/></Locator>"
        "</Locators></Locators></LiveSet></Ableton>",
        "set");
    // The nodes point into doc, which must therefore outlive the list.
    const auto locators = titleLocators(doc->document_element());
    std::vector<std::string> ids;
    for (const auto& locator : locators) ids.push_back(locator.attribute("Id").value());
    // An unreadable position counts as 0 and keeps document order among equals.
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "5", "1", "4"}));

    // The limit min() would be the smallest positive double, so lowest() is needed for the far
    // negative end.
    constexpr double lowest = std::numeric_limits<double>::lowest();
    constexpr double highest = std::numeric_limits<double>::max();
    // Each song ends where the next begins, and the outer ends are open, so time before the first
    // locator belongs to the first song. Two locators at 64 give the earlier one the empty range
    // 64 to 64.
    EXPECT_EQ(songRanges(locators), (std::vector<std::pair<double, double>>{{lowest, 0}, {0, 64}, {64, 64}, {64, highest}}));
    EXPECT_EQ(songRanges({locators.front()}), (std::vector<std::pair<double, double>>{{lowest, highest}}));
    EXPECT_TRUE(titleLocators(parseFragment("<Ableton><LiveSet/></Ableton>", "set")->document_element()).empty());
}

}  // namespace selvy::SetTitles
