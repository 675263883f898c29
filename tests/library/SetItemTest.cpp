/*
 * Checks how a set list entry is built from a song or from a click loop section, what survives
 * when its loop is replaced, and what equality and the hash take in. An entry has its own id
 * besides the id of the song it holds, so one song can stand in a list several times.
 */
#include "library/SetItem.h"

#include <gtest/gtest.h>

namespace selvy {

using liveset::ArrangedSection;

namespace {

ArrangedSection loop(std::string name, double bpm, int64_t numerator, int64_t denominator, std::string key)
{
    ArrangedSection section = liveset::ArrangedSection{};
    section.mapIndex = -1;
    section.clickLoopBars = 4;
    section.clickLoopName = std::move(name);
    section.clickLoopBPM = bpm;
    section.clickLoopNumerator = numerator;
    section.clickLoopDenominator = denominator;
    section.clickLoopKey = std::move(key);
    return section;
}

}  // namespace

TEST(SetItem, NewEntriesGetTheirOwnIdentity)
{
    Song song;
    song.id = "/L/Song/Song.als";
    song.title = "Song";
    const SetItem a(song, 2, SongTransition::autoLink(), "Short", {}, false, std::nullopt);
    const SetItem b(song, 2, SongTransition::autoLink(), "Short", {}, false, std::nullopt);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    // A copy keeps the id and so equals its source, while a and b differ although they were built
    // from the same arguments.
    EXPECT_EQ(a, SetItem(a));
    EXPECT_EQ(hashValue(a), hashValue(SetItem(a)));
    EXPECT_TRUE(a.titleOverride.empty());
    EXPECT_FALSE(a.isClickLoop());
    EXPECT_FALSE(a.usesArrangement());
}

TEST(SetItem, AClickLoopItemJoinsWithAOneBarGap)
{
    const auto songId = Uuid::random();
    const auto section = loop("Walk-in", 100, 3, 4, "D");
    const auto item = SetItem::clickLoopItem(section, songId);
    EXPECT_NE(item.id, songId);
    EXPECT_EQ(item.song.id.string(), Song::clickLoopAddress(songId));
    EXPECT_EQ(item.song.title, "Walk-in");
    EXPECT_EQ(item.transition, SongTransition::gap(1));
    EXPECT_EQ(item.transpose, 0);
    EXPECT_TRUE(item.isClickLoop());
    EXPECT_EQ(item.clickLoop, section);
    EXPECT_FALSE(item.usesArrangement());
}

TEST(SetItem, ChangingTheClickLoopKeepsTheSongsIdentity)
{
    auto item = SetItem::clickLoopItem(loop("Old", 90, 4, 4, "C"), Uuid::random());
    // Transpose, title override and transition belong to the entry and survive the change of loop.
    // The card colour and name tags sit on the song, whose details are rebuilt, so they are
    // cleared.
    item.transpose = 3;
    item.titleOverride = "Walk-in";
    item.transition = SongTransition::autoLink();
    item.song.cardColor = "red";
    item.song.nameTags = {"x"};
    const auto entryId = item.id;
    const auto songId = item.song.id;

    // A tempo of 0 must come out as no tempo at all. Ebm is expected as pitch 3, counting
    // semitones up from C as 0.
    const auto section = loop("New", 0, 7, 8, "Ebm");
    item.setClickLoop(section);
    EXPECT_EQ(item.id, entryId);
    EXPECT_EQ(item.song.id, songId);
    EXPECT_EQ(item.song.title, "New");
    EXPECT_EQ(item.song.bpm, std::nullopt);
    EXPECT_EQ(item.song.timeSignature, (TimeSignature{7, 8}));
    EXPECT_EQ(item.song.key, MusicalKey(3, MusicalKey::Mode::minor));
    EXPECT_EQ(item.song.cardColor, std::nullopt);
    EXPECT_TRUE(item.song.nameTags.empty());
    EXPECT_EQ(item.clickLoop, section);
    EXPECT_EQ(item.transpose, 3);
    EXPECT_EQ(item.titleOverride, "Walk-in");
    EXPECT_EQ(item.transition, SongTransition::autoLink());
}

TEST(SetItem, EqualityCoversSectionsAndTheLoop)
{
    const SetItem a(Song{}, 0, SongTransition::defaultGap(), "", {ArrangedSection{}}, true, std::nullopt);
    EXPECT_TRUE(a.usesArrangement());
    SetItem b = a;
    b.sections[0].loopCount = 2;
    EXPECT_NE(a, b);
    // Starting again from a leaves the click loop as the only difference, so neither check can
    // pass because of the loop count.
    b = a;
    b.clickLoop = ArrangedSection{};
    EXPECT_NE(a, b);
    EXPECT_NE(hashValue(a), hashValue(b));
}

}  // namespace selvy
