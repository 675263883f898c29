/*
 * Checks which folder may go to the trash for a given set file, using real folders and symbolic
 * links in a temporary directory. One lookup climbs from the set to the library root's direct
 * child; the other also takes the song's listed folder and can accept one outside the library.
 * Both answer with a canonical path, or with nothing when the move must be refused. The only move
 * attempted here is one that has to be refused, so no test puts anything in the trash.
 */
#include "model/LibraryTrash.h"

#include <QTemporaryDir>

#include <fstream>

#include <gtest/gtest.h>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, since opening a stream does not. The content is a single
// letter, so these checks rest on paths and not on a readable set.
void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

}  // namespace

// The set may lie deeper than the child: from "Song - A/Song Project/Song.als" the answer is "Song
// - A", not the project folder.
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
    fs::create_directory_symlink(dir / "Elsewhere" / "Other", root / "Linked");

    EXPECT_EQ(librarytrash::songFolderUnder(song / "Song Project" / "Song.als", root), fs::canonical(song));
    // The ".." is resolved before the comparison, so a roundabout spelling of the same path gives
    // the same folder.
    EXPECT_EQ(librarytrash::songFolderUnder(root / ".." / "Library" / "Song - A" / "Song Project" / "Song.als", root), fs::canonical(song));
    EXPECT_EQ(librarytrash::songFolderUnder(root / "Loose.als", root), std::nullopt) << "the root itself is never moved";
    EXPECT_EQ(librarytrash::songFolderUnder(dir / "Elsewhere" / "Other" / "Other.als", root), std::nullopt);
    EXPECT_EQ(librarytrash::songFolderUnder(root / "Linked" / "Other.als", root), std::nullopt) << "a link out of the root";
    EXPECT_EQ(librarytrash::songFolderUnder(song / "Song Project" / "Song.als", dir / "Missing"), std::nullopt);

    // A refusal is reported through the result, with a message to show, and leaves the file where
    // it was.
    const auto refused = librarytrash::moveSongToTrash(root / "Loose.als", root);
    EXPECT_FALSE(refused.moved);
    EXPECT_FALSE(refused.message.empty());
    EXPECT_TRUE(fs::exists(root / "Loose.als"));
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
    touch(dir / "Holder | C | 90 BPM | 4:4" / "Holder.als");
    // This folder is named like a song and holds a set, so the library inside it is the only
    // reason left to refuse it.
    fs::create_directories(dir / "Holder | C | 90 BPM | 4:4" / "Library");
    fs::create_directory_symlink(song, dir / "Linked | C | 90 BPM | 4:4");

    EXPECT_EQ(librarytrash::trashableSongFolder(song / "Song.als", song, root), fs::canonical(song));
    EXPECT_EQ(librarytrash::trashableSongFolder(song / "Song Project" / "Song.als", song, root), fs::canonical(song)) << "from its project folder";
    EXPECT_EQ(librarytrash::trashableSongFolder(song / "Song.als", song, fs::path()), fs::canonical(song)) << "no library folder chosen";
    EXPECT_EQ(librarytrash::trashableSongFolder(dir / "Plain" / "Plain.als", dir / "Plain", root), std::nullopt) << "not named as a song";
    // Naming the parent of the song's folder is refused, as accepting it would take everything
    // else in there along.
    EXPECT_EQ(librarytrash::trashableSongFolder(song / "Song.als", dir / "Elsewhere", root), std::nullopt) << "not the song's own folder";
    EXPECT_EQ(librarytrash::trashableSongFolder(dir / "Linked | C | 90 BPM | 4:4" / "Song.als", dir / "Linked | C | 90 BPM | 4:4", root),
              std::nullopt)
        << "a link";
    const fs::path inner = dir / "Holder | C | 90 BPM | 4:4";
    EXPECT_EQ(librarytrash::trashableSongFolder(inner / "Holder.als", inner, inner / "Library"), std::nullopt) << "never a folder holding the library";
    EXPECT_EQ(librarytrash::trashableSongFolder(inner / "Holder.als", inner, inner), std::nullopt) << "never the library itself";
    // Being inside the library is no obstacle; only the root itself and folders around it are
    // ruled out.
    EXPECT_EQ(librarytrash::trashableSongFolder(root / "Other | C | 90 BPM | 4:4" / "Other.als", root / "Other | C | 90 BPM | 4:4", root),
              fs::canonical(root / "Other | C | 90 BPM | 4:4"))
        << "a listed song of the library";
    EXPECT_EQ(librarytrash::trashableSongFolder(root / "Other | C | 90 BPM | 4:4" / "Other.als", {}, root), fs::canonical(root / "Other | C | 90 BPM | 4:4"))
        << "without a listed folder, the root's child";
}

}  // namespace kestrova
