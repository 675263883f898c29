// Storing a song's colour in its set's titles and in its card.
#include "cards/SongCardRebuild.h"

#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"
#include "library/SongCardLocation.h"
#include "foundation/UserDefaults.h"
#include "library/SongBackup.h"
#include "liveset/SetFixtures.h"
#include "packs/GuidePack.h"
#include "packs/HostEnvironment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using namespace cards;
using namespace std::chrono_literals;

namespace {

// Fixture around two sibling paths, a set and the card that shares its stem. SetUp writes neither,
// so a test decides whether a card exists at all by calling storeCard or leaving it out. The sync
// is given `defaults` and the card readers `environment`; both point at the same User Library.
struct SongTitleSync : ::testing::Test {
    test::TempDir dir;
    InMemoryDefaults defaults;
    Environment environment = environmentFor(dir / "User Library", &defaults);
    fs::path set;
    fs::path card;

    void SetUp() override
    {
        GuidePack::setUserLibraryFromDefaults(defaults, dir / "User Library");
        const fs::path project = dir / "Song" / "Song Project";
        test::writeBytes(project / "Ableton Project Info/Project.cfg", "x");
        set = project / "Song.als";
        card = project / "Song.selvycore.json";
    }

    // Puts the title in two places, a clip on the SONG TITLE lane and a locator at beat 0. That is
    // why a full rename counts 2.
    void writeSet(const std::string& laneClip)
    {
        test::parseSet(test::trackXML("MidiTrack", "SONG TITLE", test::clipXML("MidiClip", "0", laneClip.c_str())),
                       "<Locators><Locators><Locator Id=\"0\"><Time Value=\"0\"/><Name Value=\"Song [Blue] {Band}\"/></Locator>"
                       "</Locators></Locators>")
            .write(set);
    }

    void storeCard(const std::string& voice)
    {
        songcard::SongCard stored;
        stored.version = 18;
        stored.voice = voice;
        test::writeBytes(card, *encodeSongCard(stored));
    }
};

}  // namespace

TEST_F(SongTitleSync, ColoursTheTitlesBacksTheSetUpAndStoresTheColour)
{
    writeSet("Song [Blue]");
    storeCard("Dutch");
    // Makes the card clearly newer than the set, so it counts as current before the sync rewrites
    // the set with a later time.
    fs::last_write_time(card, fs::last_write_time(set) + 1h);

    EXPECT_EQ(syncSongTitleLanes(set, "red", defaults), 2);
    EXPECT_NE(test::gunzipFile(set).find("Song [red] {Band}"), std::string::npos);
    ASSERT_TRUE(fs::is_regular_file(SongBackup::url(set)));
    EXPECT_NE(test::gunzipFile(SongBackup::url(set)).find("Song [Blue] {Band}"), std::string::npos) << "the backup holds the old set";
    const songcard::SongCard stored = *songcard::readSongCard(set, environment);
    EXPECT_EQ(stored.color(), "red");
    EXPECT_EQ(stored.voice, "Dutch") << "an existing card is kept, not rebuilt";
    EXPECT_TRUE(songcard::readSongCardWithDate(set, 0, environment)) << "a current card stays current";

    // No colour is an edit too: both titles change again, and the card's colour reads back as
    // empty.
    EXPECT_EQ(syncSongTitleLanes(set, std::nullopt, defaults), 2);
    EXPECT_EQ(songcard::readSongCard(set, environment)->color(), "");
}

TEST_F(SongTitleSync, ACardThatWasBehindItsSetStaysBehind)
{
    writeSet("Song [Blue]");
    storeCard("Dutch");
    // The mirror case of the test above: the card starts an hour older than its set. The sync
    // writes both files, yet has to leave the card exactly one second behind, or storing a colour
    // would make an outdated card look current.
    fs::last_write_time(card, fs::last_write_time(set) - 1h);
    ASSERT_EQ(syncSongTitleLanes(set, "red", defaults), 2);
    EXPECT_EQ(fs::last_write_time(card), fs::last_write_time(set) - 1s);
    EXPECT_FALSE(songcard::readSongCardWithDate(set, 0, environment));
    EXPECT_EQ(songcard::readSongCard(set, environment)->color(), "red");
}

TEST_F(SongTitleSync, NothingToRenameLeavesTheSetAloneAndStillStoresTheColour)
{
    // The lane clip has no colour tag and is not given one, while the locator already says [Blue].
    // So asking for Blue renames 0 titles, and neither a rewrite nor a backup follows.
    writeSet("Song");
    const std::string before = test::readBytes(set);
    // A title that already wears the colour.
    EXPECT_EQ(syncSongTitleLanes(set, "Blue", defaults), 0);
    EXPECT_EQ(test::readBytes(set), before);
    EXPECT_FALSE(fs::exists(SongBackup::url(set)));
    const songcard::SongCard stored = *songcard::readSongCard(set, environment);
    EXPECT_EQ(stored.version, 18) << "without a card one is rebuilt";
    EXPECT_EQ(stored.color(), "Blue");
}

TEST_F(SongTitleSync, NoBackupNoRewrite)
{
    writeSet("Song [Blue]");
    // A folder at the backup's path makes the backup fail. The missing card afterwards shows that
    // the colour is stored only once the set's backup has succeeded.
    fs::create_directories(SongBackup::url(set));
    const std::string before = test::readBytes(set);
    EXPECT_THROW(syncSongTitleLanes(set, "red", defaults), SongBackup::BackupError);
    EXPECT_EQ(test::readBytes(set), before);
    EXPECT_FALSE(fs::exists(card));

    test::writeBytes(dir / "plain.als", "not a set");
    EXPECT_ANY_THROW(syncSongTitleLanes(dir / "plain.als", "red", defaults));
}

}  // namespace selvy
