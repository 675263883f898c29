/*
 * Checks when a set's card counts as behind the set, judged by file times, and how marking it
 * current ends that. The tests write the files, push their times apart, and ask before and after
 * marking.
 */
#include "library/SongCardStamps.h"

#include "library/SongCardLocation.h"
#include "foundation/UserDefaults.h"
#include "packs/GuidePack.h"
#include "packs/HostEnvironment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using namespace library;

namespace {

struct SongCardStamps : ::testing::Test {
    test::TempDir dir;
    InMemoryDefaults defaults;
    fs::path library = dir / "User Library";
    Environment environment = environmentFor(library, &defaults);
    fs::path set = dir / "Song" / "Song.als";

    void SetUp() override
    {
        fs::create_directories(library);
        GuidePack::setUserLibraryFromDefaults(defaults, library);
        test::writeBytes(set, "set");
    }

    // Two files written one after the other may get the same time, so the tests set the times
    // themselves. More seconds means an older file: a card at 120 and a set at 60 leave the card a
    // minute behind.
    static void age(const fs::path& file, int seconds)
    {
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
    }
};

}  // namespace

TEST_F(SongCardStamps, ACardOlderThanItsSetIsBehindUntilMarkedCurrent)
{
    const fs::path card = set.parent_path() / "Song.selvycore.json";
    test::writeBytes(card, "{}");
    age(card, 120);
    age(set, 60);
    EXPECT_TRUE(cardIsBehind(set, environment));

    markCardCurrent(set, environment);
    EXPECT_FALSE(cardIsBehind(set, environment));
    // Marking must not touch what the card says, just whether it counts as behind.
    EXPECT_EQ(test::readBytes(card), "{}");
}

TEST_F(SongCardStamps, FindsAnOlderCardName)
{
    const fs::path card = set.parent_path() / "Song.kestrova.json";
    test::writeBytes(card, "{}");
    // The set keeps the time it got in SetUp, moments ago, so ageing the card alone is enough.
    age(card, 120);
    EXPECT_TRUE(cardIsBehind(set, environment));
    markCardCurrent(set, environment);
    EXPECT_FALSE(cardIsBehind(set, environment));
}

TEST_F(SongCardStamps, ASetWithoutACardIsNeverBehindAndGetsNoCard)
{
    EXPECT_FALSE(cardIsBehind(set, environment));
    markCardCurrent(set, environment);
    EXPECT_FALSE(fs::exists(set.parent_path() / "Song.selvycore.json"));
    EXPECT_FALSE(fs::exists(songCardURL(set, environment)));
    EXPECT_FALSE(cardIsBehind(dir / "Missing" / "Missing.als", environment));
}

}  // namespace selvy
