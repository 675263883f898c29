/*
 * Checks where the stems folder "_MultiTracks" of a set belongs in two layouts: nested, as in
 * Song/X Project/X.als, and flat, as in Song/X.als. The first two tests and the last one work on
 * made-up path strings, while the others build a small tree in their own TempDir and look at the
 * returned path or at what moved on disk. No state passes between tests, but within one the order
 * of steps matters, since the same call is often repeated after the tree has grown.
 */
#include "library/SongLayout.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeBytes;

TEST(SongLayout, NestedSetsLieInAProjectFolderBelowTheRoot)
{
    // The folder name must end in " Project" with that case and that space, though nothing need
    // come before the space. The set's own name plays no part, so Y.als in "X Project" is nested.
    // "/X Project/X.als" is not, because no song folder lies between the project folder and the
    // root.
    const std::pair<const char*, bool> cases[] = {
        {"/Users/a/Song/X Project/X.als", true},
        {"/L/Song/X project/X.als", false},
        {"/L/Song/XProject/X.als", false},
        {"/X Project/X.als", false},
        {"/L/Song/X.als", false},
        {"/L/Song/ Project/X.als", true},
        {"/L/X Project/Y.als", true},
    };
    for (const auto& [set, nested] : cases) EXPECT_EQ(SongLayout::isNested(set), nested) << set;
}

TEST(SongLayout, FindsTheSongFolderAndLegacyStemsWithoutTouchingTheDisk)
{
    EXPECT_EQ(SongLayout::songFolder("/L/Song/X Project/X.als"), fs::path("/L/Song"));
    EXPECT_EQ(SongLayout::songFolder("/L/Song/X.als"), fs::path("/L/Song"));
    EXPECT_EQ(SongLayout::legacyStemsDir("/L/Song/X Project/X.als"), fs::path("/L/Song/_MultiTracks"));
    // A flat set already sits in the song folder, so there is no second place to look.
    EXPECT_EQ(SongLayout::legacyStemsDir("/L/Song/X.als"), std::nullopt);
    EXPECT_EQ(SongLayout::stemsDirOfProject("/L/Song/X Project"), fs::path("/L/Song/X Project/_MultiTracks"));
    EXPECT_EQ(SongLayout::relativePath("Click | X.wav"), "_MultiTracks/Click | X.wav");
}

TEST(SongLayout, StemsDirPrefersTheFolderBesideTheSetThenTheSongFolders)
{
    TempDir dir;
    const auto song = dir / "Song";
    const auto set = song / "X Project" / "X.als";
    writeBytes(set, "set");

    // With no stems folder on disk yet, the answer is the path beside the set. It then changes as
    // the song folder's stems appear, and changes back once both exist.
    EXPECT_EQ(SongLayout::stemsDir(set), song / "X Project" / "_MultiTracks");
    fs::create_directories(song / "_MultiTracks");
    EXPECT_EQ(SongLayout::stemsDir(set), song / "_MultiTracks");
    fs::create_directories(song / "X Project" / "_MultiTracks");
    EXPECT_EQ(SongLayout::stemsDir(set), song / "X Project" / "_MultiTracks");
}

TEST(SongLayout, StemsDirOfAFlatSetIsAlwaysBesideIt)
{
    TempDir dir;
    writeBytes(dir / "Song" / "X.als", "set");
    EXPECT_EQ(SongLayout::stemsDir(dir / "Song" / "X.als"), dir / "Song" / "_MultiTracks");
}

TEST(SongLayout, StemsDirsListsTheSongFolderThenProjectsByName)
{
    TempDir dir;
    const auto song = dir / "Song";
    // Created out of alphabetical order so that the sorted result can't come from creation order.
    fs::create_directories(song / "B Project");
    fs::create_directories(song / "A Project");
    fs::create_directories(song / "C project");
    writeBytes(song / "Notes Project", "a file whose name ends like a project");

    // Entries are picked by name alone: "C project" fails on case, while the plain file "Notes
    // Project" is listed. None of the returned folders exists here, so a caller must expect
    // missing ones.
    EXPECT_EQ(SongLayout::stemsDirs(song), (std::vector<fs::path>{
                                               song / "_MultiTracks",
                                               song / "A Project" / "_MultiTracks",
                                               song / "B Project" / "_MultiTracks",
                                               song / "Notes Project" / "_MultiTracks",
                                           }));
    EXPECT_EQ(SongLayout::stemsDirs(dir / "missing"), std::vector<fs::path>{dir / "missing" / "_MultiTracks"});
}

TEST(SongLayout, ProjectDirKeepsNestedSongsNestedAndBuildsOthersFlat)
{
    TempDir dir;
    const auto song = dir / "Song";
    fs::create_directories(song);
    EXPECT_EQ(SongLayout::projectDir(song, "X"), song) << "missing project folder";
    fs::create_directories(song / "X Project");
    EXPECT_EQ(SongLayout::projectDir(song, "X"), song) << "empty project folder";
    // The extension here is ".bak", so the folder still holds no set.
    writeBytes(song / "X Project" / "X.als.bak", "backup");
    EXPECT_EQ(SongLayout::projectDir(song, "X"), song) << "only a backup";
    writeBytes(song / "X Project" / ".als", "hidden");
    EXPECT_EQ(SongLayout::projectDir(song, "X"), song) << "a name that is only a dot and \"als\" has no extension";
    // The extension matches in any case, and this first real set switches the answer to the nested
    // folder.
    writeBytes(song / "X Project" / "X.ALS", "set");
    EXPECT_EQ(SongLayout::projectDir(song, "X"), song / "X Project");
    EXPECT_EQ(SongLayout::projectDir(song, "Y"), song);
}

TEST(SongLayout, ProjectDirNeverLeavesTheSongFolderForAStrangeShortName)
{
    TempDir dir;
    // Joining "../Other" and " Project" onto Song would reach this folder, which does hold a set.
    writeBytes(dir / "Other Project" / "X.als", "set");
    fs::create_directories(dir / "Song");
    EXPECT_EQ(SongLayout::projectDir(dir / "Song", "../Other"), dir / "Song");
}

TEST(SongLayout, AdoptLegacyStemsMovesTheSongFoldersStemsBesideTheSet)
{
    TempDir dir;
    const auto song = dir / "Song";
    writeBytes(song / "_MultiTracks" / "Bass.wav", "bass");
    // "X Project" doesn't exist yet, so the call has to create it for the move to succeed.
    SongLayout::adoptLegacyStems(song, song / "X Project");
    EXPECT_FALSE(fs::exists(song / "_MultiTracks"));
    EXPECT_EQ(test::readBytes(song / "X Project" / "_MultiTracks" / "Bass.wav"), "bass");
}

TEST(SongLayout, AdoptLegacyStemsLeavesAnExistingStemFolderAlone)
{
    TempDir dir;
    const auto song = dir / "Song";
    writeBytes(song / "_MultiTracks" / "Old.wav", "old");
    writeBytes(song / "X Project" / "_MultiTracks" / "New.wav", "new");
    SongLayout::adoptLegacyStems(song, song / "X Project");
    EXPECT_TRUE(fs::exists(song / "_MultiTracks" / "Old.wav"));
    EXPECT_TRUE(fs::exists(song / "X Project" / "_MultiTracks" / "New.wav"));
    EXPECT_FALSE(fs::exists(song / "X Project" / "_MultiTracks" / "Old.wav"));

    // A dangling link in the way counts as taken too.
    fs::create_directories(dir / "Other");
    // fs::exists follows links and reports false for this one, so the link itself has to be looked
    // at.
    fs::create_symlink(dir / "nowhere", dir / "Other" / "_MultiTracks");
    SongLayout::adoptLegacyStems(song, dir / "Other");
    EXPECT_TRUE(fs::exists(song / "_MultiTracks" / "Old.wav"));
}

TEST(SongLayout, AdoptLegacyStemsDoesNothingForOneFolderWrittenTwoWays)
{
    TempDir dir;
    const auto song = dir / "Song";
    writeBytes(song / "_MultiTracks" / "Bass.wav", "bass");
    SongLayout::adoptLegacyStems(song, song);
    // "X Project" is never created, so the ".." has to be resolved from the text of the path.
    SongLayout::adoptLegacyStems(song, song / "X Project" / "..");
    SongLayout::adoptLegacyStems(song, fs::path(song.string() + "/"));
    EXPECT_TRUE(fs::exists(song / "_MultiTracks" / "Bass.wav"));
    EXPECT_FALSE(fs::exists(song / "X Project"));
}

TEST(SongLayout, AdoptLegacyStemsWithNoSourceCreatesNothing)
{
    TempDir dir;
    SongLayout::adoptLegacyStems(dir / "Song", dir / "Song" / "X Project");
    EXPECT_FALSE(fs::exists(dir / "Song"));
}

TEST(SongLayout, RelativePathFromCountsUpThenDown)
{
    // The shared leading parts drop out, each part left in the base becomes "..", and the rest of
    // the target follows. From /a/b/c to /a/d/e.wav only /a is shared, so b and c give "../../"
    // and then "d/e.wav". Equal paths give an empty string rather than ".", and doubled or
    // trailing slashes don't count as parts.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/L/Song", "/L/Song/_MultiTracks/a.wav", "_MultiTracks/a.wav"},
        {"/L/Song/X Project", "/L/Song/_MultiTracks/a.wav", "../_MultiTracks/a.wav"},
        {"/a/b/c", "/a/d/e.wav", "../../d/e.wav"},
        {"/a/b", "/a/b", ""},
        {"/a//b/", "/a/b/c", "c"},
        {"/a/b", "/x", "../../x"},
        {"", "/a", "a"},
        {"/a/b", "/a", ".."},
    };
    for (const auto& [base, target, expected] : cases)
        EXPECT_EQ(SongLayout::relativePathFrom(base, target), expected) << base << " → " << target;
}

}  // namespace selvy
