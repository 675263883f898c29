#include "songbuild/LyricTracks.h"
#include "support/BeatLiterals.h"

#include "songbuild/BuildFixtures.h"
#include "liveset/SetClips.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace selvy {
using selvy::music::operator""_beat;

namespace {

using Clips = std::vector<liveset::TimedName>;

ALSDocument setWithLyricsTrack()
{
    return test::templateSet(test::templateTrack("MidiTrack", "Lyrics +LYRICS") +
                             "<GroupTrack Id=\"50\"><Name><EffectiveName Value=\"Song\" /></Name></GroupTrack>");
}

TEST(LyricTracks, LinesBeforeTheFirstHeadingAreNotPlacedAndTakeNoLineBeat)
{
    ALSDocument set = setWithLyricsTrack();
    // The timing sheet gives beats only to lines under a named heading, so the first beat
    // belongs to "One", not to the title line above the verse.
    const songbuild::TextTrack lane{"Vocals +LYRICS", "Title line\n[G]\n{Verse}\n[G]One\nTwo\n{}\nhidden", true, {10.0}, {}};
    songbuild::layOutLyricTracks(set.root(), {lane}, {{8_beat, "Verse"}, {24_beat, "Chorus"}}, 32_beat);

    EXPECT_EQ(test::topLevelNames(set).back(), "Song");
    EXPECT_EQ(liveset::clipsOnTrack(set.root(), "Vocals +LYRICS"), (Clips{{10_beat, "One"}, {16_beat, "Two"}}));
    EXPECT_FALSE(liveset::trackNamed(set.root(), "Lyrics +LYRICS"));
}

TEST(LyricTracks, LanesAddedLaterToASetWithoutLyricTracksAppearOnceEachTime)
{
    // A song built without lanes keeps no lyric track; lanes added to it later borrow the
    // built-in template's, and laying them out again replaces them instead of doubling them.
    ALSDocument set = test::templateSet(test::templateTrack("AudioTrack", "Plain") +
                                        "<GroupTrack Id=\"50\"><Name><EffectiveName Value=\"Song\" /></Name></GroupTrack>");
    const songbuild::TextTrack lane{"Vocals +LYRICS", "{Verse}\nOne", false, {}, {}};
    // A stem that shares a lane's name is not a lyric lane and stays.
    const songbuild::TextTrack plain{"Plain", "{Verse}\nTwo", false, {}, {}};
    for (int pass = 0; pass < 2; ++pass) {
        songbuild::layOutLyricTracks(set.root(), {lane, plain}, {{8_beat, "Verse"}}, 16_beat);
        const std::vector<std::string> names = test::topLevelNames(set);
        EXPECT_EQ(std::count(names.begin(), names.end(), "Vocals +LYRICS"), 1);
        EXPECT_EQ(set.root().select_nodes("//AudioTrack[Name/EffectiveName/@Value='Plain']").size(), 1u) << "the stem stays";
        EXPECT_EQ(names.back(), "Song");
        EXPECT_EQ(liveset::clipsOnTrack(set.root(), "Vocals +LYRICS"), (Clips{{8_beat, "One"}}));
    }
}

}  // namespace
}  // namespace selvy
