#include "library/SongNameRoom.h"

#include "library/SongBackup.h"
#include "library/detail/FileMoves.h"
#include "liveset/ALSDocument.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

namespace {

LibraryConverter::Meta named(const std::string& title) { return {.title = title, .artist = "", .key = "", .bpm = 120, .timeSig = "4:4"}; }

/// The refusal for a song without an artist whose set is named after its title alone.
std::optional<std::string> refusalOf(const std::string& title)
{
    return SongNameRoom::problem(named(title), fs::path("/Library/Song") / (title + ".als"), title);
}

}  // namespace

// The longest name a song's title makes is the longest its set gives a file beside it: a file
// set aside beside the backup (the set's name + ".bak.set-aside 100", 22 bytes more); the
// temporary copies of a backup and a restore give up part of the name instead.
TEST(SongNameRoom, TheLongestNameDecidesAndTheCountToShortenIsExact)
{
    const std::string fits(233, 'a');
    EXPECT_EQ(refusalOf(fits), std::nullopt);
    EXPECT_EQ(refusalOf(fits + "a"),
              "The title \"" + std::string(40, 'a') + "\u2026\" is too long for the names of the song's files: a file kept beside the set's "
              "backup would be named with 256 bytes, and a file name holds at most 255. Shorten the title by 1 character.");
    // Characters of two bytes: the count is of characters, the bytes said beside it.
    std::string wide;
    for (int i = 0; i < 120; ++i) wide += "\u00E9";  // 240 bytes
    const std::optional<std::string> said = refusalOf(wide);
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->ends_with("Shorten the title by 4 characters (8 bytes).")) << *said;
    EXPECT_EQ(refusalOf(wide.substr(0, wide.size() - 8)), std::nullopt);
    // A cut that ends in a blank loses the blank too, since every name holds the title trimmed:
    // two characters off "… aa" leave a title that fits.
    const std::optional<std::string> blank = refusalOf(fits + " aa");
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->ends_with("Shorten the title by 2 characters.")) << *blank;
}

TEST(SongNameRoom, ASongFolderNameThatWouldBeCutShortIsRefusedToo)
{
    LibraryConverter::Meta meta = named(std::string(200, 'a'));
    meta.artist = std::string(50, 'b');
    const std::optional<std::string> said = SongNameRoom::problem(meta, "/Library/Song/a.als", "a - B");
    ASSERT_TRUE(said);
    EXPECT_NE(said->find("the song folder would be named with 272 bytes"), std::string::npos) << *said;
    EXPECT_TRUE(said->ends_with("Shorten the title by 17 characters.")) << *said;
    // Key, tempo and meter alone too long: no count of the title's characters frees the room.
    meta = named("a");
    meta.bpm = 1e300;
    ASSERT_TRUE(SongNameRoom::problem(meta, "/Library/Song/a.als", "a"));
    EXPECT_TRUE(SongNameRoom::problem(meta, "/Library/Song/a.als", "a")->ends_with("Give the song a shorter title, artist, key, tempo or meter."));
}

// A set named to the limit an earlier build allowed (247 bytes): its backup, its restore and
// the sweep of a killed copy work, the temporary names giving up part of the set's name.
TEST(SongNameRoom, ASetNamedNearTheLimitIsBackedUpAndRestored)
{
    test::TempDir dir;
    const fs::path set = dir / "Song | Artist" / (std::string(243, 'L') + ".als");
    fs::create_directories(set.parent_path());
    ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 12.1\"><LiveSet/></Ableton>\n", "set")
        .write(set);
    const std::string before = test::readBytes(set);
    (void)SongBackup::ensure(set);
    EXPECT_EQ(test::readBytes(SongBackup::url(set)), before);
    test::writeBytes(set, "not the set");
    EXPECT_EQ(SongBackup::restore(set).result, SongBackup::RestoreResult::restored);
    EXPECT_EQ(test::readBytes(set), before);

    const fs::path killed = set.parent_path() / (FileMoves::temporarySiblingPrefix(SongBackup::url(set), "partial") + "0123456789ab");
    EXPECT_EQ(killed.filename().string().size(), 255u);
    test::writeBytes(killed, "part");
    EXPECT_EQ(SongBackup::removeLeftovers(set), 1u);
    EXPECT_FALSE(fs::exists(killed));
}

}  // namespace selvy
