// Moving to the Trash by the freedesktop.org rules for it: the home Trash and its folders are
// made when missing, each the user's alone; the item's entry names where it came from; a second
// item of one name takes the next name; a Trash that cannot be made moves nothing.
#include "foundation/Trash.h"

#include "support/TestSupport.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <regex>

namespace selvy {

namespace fs = std::filesystem;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

namespace {

// Looks at the path itself without following a link. The mask leaves only the read, write and
// execute bits, so a set-group or sticky bit does not disturb a comparison.
fs::perms permissionsOf(const fs::path& path)
{
    return fs::symlink_status(path).permissions() & fs::perms::all;
}

}  // namespace

TEST(Trash, MakesTheMissingHomeTrashWithFoldersOnlyTheUserCanOpenAndNamesWhereTheItemWas)
{
    TempDir dir;
    // Only the home folder is there beforehand. The move has to make .local, share, Trash and the
    // two folders inside it, and those five are checked below.
    fs::create_directories(dir / "home");
    const fs::path data = dir / "home" / ".local" / "share";
    const fs::path song = dir / "Library" / "Evening | Harbor Choir";
    writeBytes(song / "Evening.als", "set");
    writeBytes(song / "_MultiTracks" / "Bass.wav", "wav");

    const Trash::Moved moved = Trash::moveToTrash(song, data / "Trash");
    ASSERT_TRUE(moved.moved) << moved.problem;
    EXPECT_TRUE(moved.problem.empty());
    EXPECT_FALSE(fs::exists(song));
    EXPECT_EQ(moved.trashedAt, data / "Trash" / "files" / "Evening | Harbor Choir");
    EXPECT_EQ(readBytes(moved.trashedAt / "_MultiTracks" / "Bass.wav"), "wav");
    EXPECT_EQ(moved.infoFile, data / "Trash" / "info" / "Evening | Harbor Choir.trashinfo");
    const std::string info = readBytes(moved.infoFile);
    // regex_match has to cover the whole text, so an extra line or a missing last line break
    // fails. The one group captures the path.
    const std::regex entry("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(info, parts, entry)) << info;
    // The space becomes %20 and the bar %7C, while slashes stay. The temporary folder's own path
    // is compared as it stands, so this relies on it holding nothing that needs escaping.
    EXPECT_EQ(parts[1].str(), (dir / "Library").string() + "/Evening%20%7C%20Harbor%20Choir") << "the path is written escaped, as a URL";

    // Every folder the move made is the user's alone; nothing is made beside the library.
    for (const fs::path& made : {dir / "home" / ".local", data, data / "Trash", data / "Trash" / "files", data / "Trash" / "info"})
        EXPECT_EQ(permissionsOf(made), fs::perms::owner_all) << made;
    // The song was the one item in Library, so the folder must now be empty.
    EXPECT_EQ(test::namesIn(dir / "Library"), std::vector<std::string>{});
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"Library", "home"}));
}

TEST(Trash, ASecondItemOfTheSameNameTakesTheNextNameAndAFolderThatExistsKeepsItsPermissions)
{
    TempDir dir;
    const fs::path trash = dir / "data" / "Trash";
    fs::create_directories(dir / "data");
    // Group access is granted so that tightening the folder to its owner would show. It exists
    // before the first move, so its bits must be the same after the last.
    fs::permissions(dir / "data", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The same path can be written in each round because the round before moved its file away. The
    // names run Song.als, Song.als.2, Song.als.3: the number follows the extension and starts at
    // 2.
    for (int round = 1; round <= 3; ++round) {
        writeBytes(dir / "Library" / "Song.als", "round " + std::to_string(round));
        const Trash::Moved moved = Trash::moveToTrash(dir / "Library" / "Song.als", trash);
        ASSERT_TRUE(moved.moved) << moved.problem;
        const std::string name = round == 1 ? "Song.als" : "Song.als." + std::to_string(round);
        EXPECT_EQ(moved.trashedAt, trash / "files" / name);
        // The content tells the rounds apart, so this shows that the reported path holds this item
        // and not one trashed earlier.
        EXPECT_EQ(readBytes(moved.trashedAt), "round " + std::to_string(round));
        EXPECT_TRUE(fs::is_regular_file(trash / "info" / (name + ".trashinfo")));
    }
    EXPECT_EQ(permissionsOf(dir / "data"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST(Trash, ALongNameIsCutAtACharacterSoItsEntryFitsAndTheEntryKeepsTheWholePath)
{
    TempDir dir;
    std::string name;
    // The name alone fits the usual limit of 255 bytes, but with the ten bytes of ".trashinfo" its
    // entry would need 260.
    for (int i = 0; i < 125; ++i) name += "\u00e9";  // 250 bytes
    writeBytes(dir / "Library" / name, "x");
    const Trash::Moved moved = Trash::moveToTrash(dir / "Library" / name, dir / "Trash");
    ASSERT_TRUE(moved.moved) << moved.problem;
    const std::string kept = moved.trashedAt.filename().string();
    // 255 less ten leaves 245, which falls inside a two-byte character, so the cut goes back to
    // 244, or 122 whole characters.
    EXPECT_EQ(kept.size(), 244u) << "245 bytes would cut a character in two";
    EXPECT_EQ(kept, name.substr(0, 244));
    std::string escaped;
    // Only the name in the Trash is shortened. The path in the entry still has all 125 characters,
    // each written as its two bytes C3 and A9, or 750 characters of escapes.
    for (int i = 0; i < 125; ++i) escaped += "%C3%A9";
    EXPECT_NE(readBytes(moved.infoFile).find("/" + escaped + "\n"), std::string::npos) << "the whole name, where it can be put back";
}

TEST(Trash, ATrashThatCannotBeMadeMovesNothingAndSaysWhy)
{
    TempDir dir;
    // No folder can be made below a regular file. Unlike a missing permission, this holds for root
    // too, so the test does not depend on who runs it.
    writeBytes(dir / "home", "a file where the home folder should be");
    writeBytes(dir / "Library" / "Song | A" / "Song.als", "set");
    const Trash::Moved moved = Trash::moveToTrash(dir / "Library" / "Song | A", dir / "home" / ".local" / "share" / "Trash");
    EXPECT_FALSE(moved.moved);
    // The message has to name both the item that stayed and the path that blocked it, which is the
    // home file and not the deeper Trash path that was asked for.
    EXPECT_NE(moved.problem.find("\u201c" + (dir / "Library" / "Song | A").string() + "\u201d was not moved to the Trash"), std::string::npos)
        << moved.problem;
    EXPECT_NE(moved.problem.find("\u201c" + (dir / "home").string() + "\u201d is in the way and is not a folder"), std::string::npos)
        << moved.problem;
    EXPECT_EQ(readBytes(dir / "Library" / "Song | A" / "Song.als"), "set");
    EXPECT_EQ(test::namesIn(dir / "Library"), std::vector<std::string>{"Song | A"}) << "no files or info folder beside it";
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"Library", "home"}));
}

TEST(Trash, SomethingThatIsNotThereIsRefused)
{
    TempDir dir;
    const Trash::Moved moved = Trash::moveToTrash(dir / "Library" / "Missing", dir / "Trash");
    EXPECT_FALSE(moved.moved);
    EXPECT_NE(moved.problem.find("Missing"), std::string::npos);
    // A missing item must be refused without leaving an empty Trash behind.
    EXPECT_FALSE(fs::exists(dir / "Trash"));
}

}  // namespace selvy
