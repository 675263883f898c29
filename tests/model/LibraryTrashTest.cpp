#include "model/LibraryTrash.h"

#include <QTemporaryDir>

#include <fstream>

#include <gtest/gtest.h>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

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
    fs::create_directory_symlink(dir / "Elsewhere" / "Other", root / "Linked");

    EXPECT_EQ(librarytrash::songFolderUnder(song / "Song Project" / "Song.als", root), fs::canonical(song));
    EXPECT_EQ(librarytrash::songFolderUnder(root / ".." / "Library" / "Song - A" / "Song Project" / "Song.als", root), fs::canonical(song));
    EXPECT_EQ(librarytrash::songFolderUnder(root / "Loose.als", root), std::nullopt) << "the root itself is never moved";
    EXPECT_EQ(librarytrash::songFolderUnder(dir / "Elsewhere" / "Other" / "Other.als", root), std::nullopt);
    EXPECT_EQ(librarytrash::songFolderUnder(root / "Linked" / "Other.als", root), std::nullopt) << "a link out of the root";
    EXPECT_EQ(librarytrash::songFolderUnder(song / "Song Project" / "Song.als", dir / "Missing"), std::nullopt);

    const auto refused = librarytrash::moveSongToTrash(root / "Loose.als", root);
    EXPECT_FALSE(refused.moved);
    EXPECT_FALSE(refused.message.empty());
    EXPECT_TRUE(fs::exists(root / "Loose.als"));
}

}  // namespace kestrova
