/*
 * Checks which folder is chosen to go to the Trash for a given set file, and what moving it leaves
 * on disk. The tests build real folder trees in a temporary directory, then ask songFolderUnder
 * for the root's child holding the set, or trashableSongFolder when the set may lie outside the
 * library. moveSongToTrash does the actual move and reports moved, message and stats, so refusals
 * are checked through both the result and the files still on disk. A successful move is looked up
 * afterwards in the home Trash, state outside the temporary directory.
 */
#include "batch/LibraryTrash.h"

#include "foundation/Trash.h"

#include <QTemporaryDir>

#include <fstream>
#include <ostream>

#include <gtest/gtest.h>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, because an ofstream does not create them and would fail
// without throwing.
void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

}  // namespace

TEST(LibraryTrash, OnlyTheRootsDirectChildHoldingTheSetIsEverMoved)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const fs::path dir = temp.path().toStdString();
    const fs::path root = dir / "Library";
    const fs::path song = root / "Song - A";
    touch(song / "Song Project" / "Song.als");
    touch(root / "Loose.als");
    touch(dir / "Elsewhere" / "Other" / "Other.als");
    // The link sits directly under the root but its target does not, so only resolving links can
    // tell it from a real child.
    fs::create_directory_symlink(dir / "Elsewhere" / "Other", root / "Linked");

    // Expected paths go through fs::canonical because the answer comes back resolved; where the
    // temporary directory is itself reached through a link, the plain path would differ.
    EXPECT_EQ(librarytrash::songFolderUnder(song / "Song Project" / "Song.als", root), fs::canonical(song));
    // The same set spelled with a ".." step must give the same folder, so the paths can't be
    // compared as text.
    EXPECT_EQ(librarytrash::songFolderUnder(root / ".." / "Library" / "Song - A" / "Song Project" / "Song.als", root), fs::canonical(song));
    EXPECT_EQ(librarytrash::songFolderUnder(root / "Loose.als", root), std::nullopt) << "the root itself is never moved";
    EXPECT_EQ(librarytrash::songFolderUnder(dir / "Elsewhere" / "Other" / "Other.als", root), std::nullopt);
    EXPECT_EQ(librarytrash::songFolderUnder(root / "Linked" / "Other.als", root), std::nullopt) << "a link out of the root";
    EXPECT_EQ(librarytrash::songFolderUnder(song / "Song Project" / "Song.als", dir / "Missing"), std::nullopt);

    // The move applies the same rule as the lookup: a set lying loose in the root has no song
    // folder, so the result carries a message and the file stays.
    const auto refused = librarytrash::moveSongToTrash(root / "Loose.als", root);
    EXPECT_FALSE(refused.moved);
    EXPECT_FALSE(refused.message.empty());
    EXPECT_TRUE(fs::exists(root / "Loose.als"));
}

/// A path given as the song's set.
struct NotASet {
    std::string name;
    std::string given;  ///< inside the song folder
};

// GoogleTest finds this overload by argument type and prints the case's name in failures instead
// of the struct's raw bytes.
void PrintTo(const NotASet& each, std::ostream* out) { *out << each.name; }

class TrashRefuses : public ::testing::TestWithParam<NotASet> {};

// The song folder is found from the set: a path that names no set must not pick the folder it
// would have been in.
TEST_P(TrashRefuses, APathThatIsNoExistingSetFileAndMovesNothing)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const fs::path root = fs::path(temp.path().toStdString()) / "Library";
    const fs::path song = root / "Song | Artist";
    touch(song / "Song.als");
    touch(song / "Song.json");
    fs::create_directories(song / "Song Project");
    // The three cases give a missing file, an existing folder and an existing file of another
    // type. All lie inside a real song folder, so the location alone can't be the reason for
    // refusing.
    const fs::path given = song / GetParam().given;

    const auto refused = librarytrash::moveSongToTrash(given, root);
    EXPECT_FALSE(refused.moved);
    // The message must quote the path as it was given, between curly quotes, so the user sees
    // which path was rejected.
    EXPECT_NE(refused.message.find("\u201c" + given.string() + "\u201d is not a set file"), std::string::npos) << refused.message;
    EXPECT_NE(refused.message.find("Nothing was moved to the Trash"), std::string::npos) << refused.message;
    EXPECT_TRUE(fs::exists(song / "Song.als"));
    EXPECT_EQ(refused.stats.files, 0) << "nothing was even measured";
}

// The name field becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TrashRefuses,
                         ::testing::Values(NotASet{"TypoInTheName", "Sonng.als"}, NotASet{"AFolder", "Song Project"},
                                           NotASet{"NotASetFile", "Song.json"}),
                         [](const ::testing::TestParamInfo<NotASet>& param) { return param.param.name; });

TEST(LibraryTrash, AnExistingSetsSongFolderGoesToTheHomeTrashWithItsEntry)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const fs::path root = fs::path(temp.path().toStdString()) / "Library";
    const fs::path song = root / "Song | Artist";
    touch(song / "Song Project" / "Song.als");
    const auto moved = librarytrash::moveSongToTrash(song / "Song Project" / "Song.als", root);
    ASSERT_TRUE(moved.moved) << moved.message;
    EXPECT_FALSE(fs::exists(song));
    EXPECT_EQ(moved.stats.files, 1);
    // The tests' scratch data folder holds the home Trash.
    const fs::path trash = selvy::Trash::homeTrash();
    // The Trash keeps the item under "files" and its record under "info", with ".trashinfo" added
    // to the same name. The whole song folder moves, so the set keeps its place within it.
    EXPECT_TRUE(fs::is_regular_file(trash / "files" / "Song | Artist" / "Song Project" / "Song.als"));
    EXPECT_TRUE(fs::is_regular_file(trash / "info" / "Song | Artist.trashinfo"));
    EXPECT_TRUE(fs::is_empty(root)) << "nothing is made beside the library";
}

TEST(LibraryTrash, ASongLoadedFromElsewhereMovesOnlyItsOwnFinishedSongFolder)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const fs::path dir = temp.path().toStdString();
    const fs::path root = dir / "Library";
    const fs::path song = dir / "Elsewhere" / "Song | C | 90 BPM | 4:4";
    touch(root / "Other | C | 90 BPM | 4:4" / "Other.als");
    touch(song / "Song.als");
    touch(song / "Song Project" / "Song.als");
    touch(dir / "Plain" / "Plain.als");
    // This folder and the link below are named just like a finished song, so when they are refused
    // the name can't be the cause.
    touch(dir / "Holder | C | 90 BPM | 4:4" / "Holder.als");
    fs::create_directories(dir / "Holder | C | 90 BPM | 4:4" / "Library");
    fs::create_directory_symlink(song, dir / "Linked | C | 90 BPM | 4:4");

    // The arguments are the set, the folder listed for it and the library root. The folder
    // qualifies although it lies outside the root.
    EXPECT_EQ(librarytrash::trashableSongFolder(song / "Song.als", song, root), fs::canonical(song));
    EXPECT_EQ(librarytrash::trashableSongFolder(song / "Song Project" / "Song.als", song, root), fs::canonical(song)) << "from its project folder";
    EXPECT_EQ(librarytrash::trashableSongFolder(song / "Song.als", song, fs::path()), fs::canonical(song)) << "no library folder chosen";
    EXPECT_EQ(librarytrash::trashableSongFolder(dir / "Plain" / "Plain.als", dir / "Plain", root), std::nullopt) << "not named as a song";
    // "Elsewhere" does contain the set, but one level too high; accepting it would take along
    // whatever else lies there.
    EXPECT_EQ(librarytrash::trashableSongFolder(song / "Song.als", dir / "Elsewhere", root), std::nullopt) << "not the song's own folder";
    EXPECT_EQ(librarytrash::trashableSongFolder(dir / "Linked | C | 90 BPM | 4:4" / "Song.als", dir / "Linked | C | 90 BPM | 4:4", root),
              std::nullopt)
        << "a link";
    const fs::path inner = dir / "Holder | C | 90 BPM | 4:4";
    EXPECT_EQ(librarytrash::trashableSongFolder(inner / "Holder.als", inner, inner / "Library"), std::nullopt) << "never a folder holding the library";
    EXPECT_EQ(librarytrash::trashableSongFolder(inner / "Holder.als", inner, inner), std::nullopt) << "never the library itself";
    EXPECT_EQ(librarytrash::trashableSongFolder(root / "Other | C | 90 BPM | 4:4" / "Other.als", root / "Other | C | 90 BPM | 4:4", root),
              fs::canonical(root / "Other | C | 90 BPM | 4:4"))
        << "a listed song of the library";
    // With no folder listed, the choice falls back to the root's direct child that holds the set.
    EXPECT_EQ(librarytrash::trashableSongFolder(root / "Other | C | 90 BPM | 4:4" / "Other.als", {}, root), fs::canonical(root / "Other | C | 90 BPM | 4:4"))
        << "without a listed folder, the root's child";
}

}  // namespace kestrova
