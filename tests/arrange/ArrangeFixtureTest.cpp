// The shared built song of the arrangement tests is what they take it to be.
#include "arrange/ArrangeFixture.h"
#include "support/BeatLiterals.h"
#include "arrange/PlanPrinters.h"

#include "liveset/ALSDocument.h"
#include "liveset/SetLocators.h"
#include "liveset/SetTracks.h"
#include "racks/SetReaders.h"
#include "songcard/SongCardFile.h"

#include <gtest/gtest.h>

namespace selvy {
using selvy::music::operator""_beat;


// Reads the set back from disk, so a change in the song build shows up here before it puts the
// arrangement tests' beats in doubt.
TEST(ArrangeFixture, HasTheLanesItPromises)
{
    const test::ArrangeSong& song = test::arrangeSong();
    ASSERT_TRUE(std::filesystem::exists(song.set));
    ASSERT_TRUE(std::filesystem::exists(song.card));
    ALSDocument document = ALSDocument::load(song.set);
    for (const char* lane : {"TEMPO", "TIME SIG", "CLICK", "SECTIONS +CC", "+GUIDE", "Lyrics +LYRICS"})
        EXPECT_TRUE(liveset::trackNamed(document.root(), lane)) << lane;

    const std::vector<liveset::TimedName> sections = racks::readSectionsClips(song.set);
    EXPECT_EQ(sections, (std::vector<liveset::TimedName>{{4_beat, "INTRO"}, {20_beat, "VERSE"}, {36_beat, "CHORUS"}, {44_beat, "BRIDGE"}}));
    const std::vector<liveset::TimedName> locators = liveset::locatorList(document.root());
    ASSERT_FALSE(locators.empty());
    // SONG END has to be the last locator, since the end of the song is taken from it; the check
    // above keeps back() off an empty list.
    EXPECT_EQ(locators.back(), (liveset::TimedName{music::BeatPosition::fromBeats(test::ArrangeSong::songEnd), "SONG END"}));

    std::vector<double> calloutBeats;
    for (const liveset::TimedName& clip : racks::guideCueClips(song.set)) calloutBeats.push_back(clip.beat.beats());
    // The first four beats are the count-in. Each later call lies one 4/4 bar before its section:
    // 20 - 4 = 16, 36 - 4 = 32 and 44 - 4 = 40.
    EXPECT_EQ(calloutBeats, (std::vector<double>{0, 1, 2, 3, 16, 32, 40}));

    const std::vector<liveset::TimedName> lyrics = racks::laneClips(song.set, "Lyrics +LYRICS");
    ASSERT_FALSE(lyrics.empty());
    // VERSE starts at beat 20, so a clip at 19 crosses the section start by one beat.
    EXPECT_TRUE(std::any_of(lyrics.begin(), lyrics.end(), [](const liveset::TimedName& clip) { return clip.beat == 19_beat; }))
        << "the Verse's pickup line";
}

TEST(ArrangeFixture, HasACardWithTheMap)
{
    const test::ArrangeSong& song = test::arrangeSong();
    // The card is looked up through the environment the song was built in, not through the
    // defaults of the machine running the tests.
    const std::optional<songcard::SongCard> card = songcard::readSongCard(song.set, *song.environment);
    ASSERT_TRUE(card);
    EXPECT_GE(card->version, 12);
    EXPECT_EQ(card->songMap, test::ArrangeSong::expectedMap());
    EXPECT_FALSE(card->guidePads.empty());
}

TEST(ArrangeFixture, CopiesTravelWithTheirCard)
{
    const test::ArrangeSong& song = test::arrangeSong();
    test::TempDir dir;
    // copyTo creates the "copies" folder itself and answers the path of the set inside the copy,
    // which is what the card lookup below needs.
    const std::filesystem::path copy = song.copyTo(dir / "copies");
    EXPECT_TRUE(std::filesystem::exists(copy));
    const std::optional<songcard::SongCard> card = songcard::readSongCard(copy, *song.environment);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->songMap, test::ArrangeSong::expectedMap());
}

}  // namespace selvy
