/*
 * Checks how a Song turns its stored name parts, card values and keys into the text and options
 * shown to a user or written to a set. Small builders fill the few fields a test concerns, so each
 * table row puts the input that matters beside the expected result. The tests share no state and
 * can run in any order. Several of them turn on the difference between a card value that is absent
 * and one that is present but empty.
 */
#include "library/Song.h"

#include <gtest/gtest.h>

namespace selvy {

using liveset::ArrangedSection;
using Strings = std::vector<std::string>;

namespace {

MusicalKey major(int64_t pitchClass)
{
    return MusicalKey(pitchClass, MusicalKey::Mode::major);
}

Song songNamed(std::string title, Strings attributes = {}, std::optional<std::string> cardColor = std::nullopt)
{
    Song song;
    song.id = "/L/Song/Song.als";
    song.title = std::move(title);
    song.cardColor = std::move(cardColor);
    song.nameAttributes = std::move(attributes);
    return song;
}

Song inKeys(std::optional<MusicalKey> key, std::optional<MusicalKey> endKey)
{
    Song song;
    song.key = key;
    song.endKey = endKey;
    return song;
}

Song tagged(Strings nameTags, Strings cardTags)
{
    Song song;
    song.nameTags = std::move(nameTags);
    song.cardTags = std::move(cardTags);
    return song;
}

}  // namespace

// Both keys move by the same semitones before they are named: pitch class 3 with -1 becomes 2, so
// Eb shows as D, while 12 wraps back to Eb. The arrow appears when the keys differ in pitch class
// or mode. Without a start key nothing is shown, even if an end key is set.
TEST(Song, ShowsTheKeyTransposedWithItsChange)
{
    struct Case {
        std::optional<MusicalKey> key, endKey;
        int64_t transpose;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {major(3), major(4), -1, "Dmaj\u2192Ebmaj"},
        {major(3), major(4), 0, "Ebmaj\u2192Emaj"},
        {major(3), major(3), 0, "Ebmaj"},
        {major(3), MusicalKey(3, MusicalKey::Mode::minor), 2, "Fmaj\u2192Fmin"},
        {major(3), std::nullopt, 12, "Ebmaj"},
        {std::nullopt, major(4), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inKeys(c.key, c.endKey).keyDisplay(c.transpose), c.expected);
    }
    EXPECT_TRUE(inKeys(major(3), major(4)).modulates());
    EXPECT_FALSE(inKeys(major(3), major(3)).modulates());
    EXPECT_FALSE(inKeys(std::nullopt, major(3)).modulates());
}

// A card colour that is present decides alone, so an empty one gives no colour instead of falling
// back to [blue]. Without one, the first attribute that reads as a colour wins, trimmed and
// lower-cased.
TEST(Song, PicksTheCardColourBeforeTheNames)
{
    struct Case {
        Strings attributes;
        std::optional<std::string> cardColor, expected;
    };
    const Case cases[] = {
        {{"[blue]"}, "Teal", "Teal"},
        {{"[blue]"}, "", std::nullopt},
        {{"[nosong]", "[ Blue ]"}, std::nullopt, "blue"},
        {{"[3:45]", "[RED]", "[blue]"}, std::nullopt, "red"},
        {{"[nosong]", "[3:45]"}, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(songNamed("Song", c.attributes, c.cardColor).ableSetColor(), c.expected);
}

// A card colour replaces the colour attribute and an empty one removes it, while [3:45] stays
// either way. The separating space is written even after an empty title, hence the leading space
// in that row.
TEST(Song, WritesTheTitleWithItsAttributes)
{
    struct Case {
        std::string title;
        Strings attributes;
        std::optional<std::string> cardColor;
        std::string expected;
    };
    const Case cases[] = {
        {"Song", {"[blue]", "[3:45]"}, std::nullopt, "Song [blue] [3:45]"},
        {"Song", {"[blue]", "[3:45]"}, "red", "Song [red] [3:45]"},
        {"Song", {"[blue]", "[3:45]"}, "", "Song [3:45]"},
        {"Song", {}, "red", "Song [red]"},
        {"", {"[3:45]"}, std::nullopt, " [3:45]"},
        {"AC_DC", {}, std::nullopt, "AC_DC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(songNamed(c.title, c.attributes, c.cardColor).titleWithAttributes(), c.expected) << c.expected;
}

TEST(Song, AddsOnlyNameTagsToTheSetTitle)
{
    Song song = songNamed("Song", {"[blue]"});
    song.nameTags = {"acoustic", "slow"};
    song.cardTags = {"live"};
    EXPECT_EQ(song.setTitle(), "Song [blue] #acoustic #slow");
    EXPECT_EQ(song.setTitle(true), "Song [blue] #acoustic #slow");
    EXPECT_EQ(song.setTitle(false), "Song [blue]");
    // The song's own flag overrides the argument, so asking for tags with true still leaves them
    // out.
    song.tagsInTitle = false;
    EXPECT_EQ(song.setTitle(true), "Song [blue]");
}

// Name tags come back untouched, "#" included, while there are no card tags. Merging strips the
// "#" and drops duplicates regardless of case, keeping the first spelling: "slow" stays and "Slow"
// goes.
TEST(Song, MergesCardTagsOnlyWhenThereAreAny)
{
    Song song = tagged({"#odd", "slow"}, {});
    EXPECT_EQ(song.tags(), (Strings{"#odd", "slow"}));
    song.cardTags = {"Slow", "live"};
    EXPECT_EQ(song.tags(), (Strings{"odd", "slow", "live"}));

    song.setTags({"new"});
    EXPECT_EQ(song.nameTags, Strings{"new"});
    EXPECT_EQ(song.cardTags, (Strings{"Slow", "live"}));
}

// The comparison with the name tags ignores case, but repeats among the card tags themselves are
// kept.
TEST(Song, ListsCardTagsTheNameLacks)
{
    EXPECT_EQ(tagged({"Slow"}, {"slow", "Live", "Live"}).cardOnlyTags(), (Strings{"Live", "Live"}));
}

TEST(Song, ShowsSlashesForUnderscores)
{
    EXPECT_EQ(songNamed("AC_DC _ Live").displayTitle(), "AC/DC / Live");
}

TEST(Song, MakesAClickLoopSongFromTheLoopsSettings)
{
    const auto uuid = *Uuid::parse("0123ABCD-4567-49EF-8123-456789ABCDEF");
    ArrangedSection section;
    section.clickLoopName = " {Pad +> Loop} ";
    section.clickLoopBPM = 96.5;
    section.clickLoopNumerator = 6;
    section.clickLoopDenominator = 8;
    section.clickLoopKey = "F#m";
    const auto song = Song::clickLoopSong(section, uuid);
    EXPECT_EQ(song.id.string(), "corvanta://click-loop/0123ABCD-4567-49EF-8123-456789ABCDEF");
    // The braces, "+" and ">" are removed and the ends trimmed, but the spaces on either side of
    // "+>" both survive, which leaves two in the middle.
    EXPECT_EQ(song.title, "Pad  Loop");
    EXPECT_EQ(song.folderName, "");
    EXPECT_EQ(song.key, MusicalKey(6, MusicalKey::Mode::minor));
    EXPECT_EQ(song.bpm, 96.5);
    EXPECT_EQ(song.timeSignature, (TimeSignature{6, 8}));
    EXPECT_EQ(song.artist, std::nullopt);
    EXPECT_TRUE(song.tagsInTitle);
}

TEST(Song, AClickLoopWithoutUsableSettingsHasNoTempoMeterOrKey)
{
    ArrangedSection section;
    section.clickLoopName = "{+>}";
    section.clickLoopBPM = 0;
    section.clickLoopNumerator = 4;
    section.clickLoopDenominator = 0;
    section.clickLoopKey = "xyz";
    const auto song = Song::clickLoopSong(section, Uuid::random());
    // Nothing is left of "{+>}" once its markers are removed, so the title falls back to "LOOP".
    EXPECT_EQ(song.title, "LOOP");
    EXPECT_EQ(song.bpm, std::nullopt);
    EXPECT_EQ(song.timeSignature, std::nullopt);
    EXPECT_EQ(song.key, std::nullopt);
}

TEST(Song, EqualityAndHashCoverTheCardFields)
{
    const Song a = songNamed("A");
    Song b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    // An empty colour must not equal an absent one, because the two give different titles and
    // colours.
    b.cardColor = "";
    EXPECT_NE(a, b);
    EXPECT_NE(hashValue(a), hashValue(b));
    b = a;
    b.tagsInTitle = false;
    EXPECT_NE(a, b);
}

}  // namespace selvy
