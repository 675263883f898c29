/*
 * Tests of the scan that lists one set for each finished-song folder directly below a root and
 * counts the folders that hold an unconverted download. A table of folder trees drives most of it:
 * each tree is built in a temporary directory and scanned, and the chosen sets are compared, in
 * order, with the expected ones. Separate tests cover a missing root, a folder without
 * permissions, a symbolic link and the fields read from a name. A second table checks the
 * folder-name rule by itself on bare strings.
 */
#include "library/FinishedSongs.h"

#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace selvy {

namespace fs = std::filesystem;
using LibraryScanner::FinishedSong;
using LibraryScanner::scanFinishedSongs;
using test::makeTree;
using test::TempDir;

namespace {

/// Each listed song as its set's path below the root.
std::vector<std::string> setsOf(const std::vector<FinishedSong>& songs, const fs::path& root)
{
    std::vector<std::string> sets;
    // A purely textual step that resolves no links, so the expected strings match only when the
    // scan builds its paths from the root exactly as it was passed in.
    for (const FinishedSong& song : songs) sets.push_back(song.als.lexically_relative(root).string());
    return sets;
}

// Ends in a slash so that a set's file name can be appended directly.
constexpr const char* kMorningLightFolder = "Morning Light - Nora Cole | G | 72 BPM | 4_4/";

}  // namespace

struct ScanCase {
    const char* label;
    std::vector<std::string> tree;
    std::vector<std::string> sets;  ///< the listed songs' sets, in list order
    // Defaults to 0, so cases about choosing a set can leave it out and still check that nothing
    // was counted.
    int64_t unconverted = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScanCase; failures then show the label instead of the struct's raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.label; }

class FinishedSongScanTree : public ::testing::TestWithParam<ScanCase> {};

TEST_P(FinishedSongScanTree, ListsTheChosenSetsAndCountsDownloads)
{
    const ScanCase& c = GetParam();
    TempDir dir;
    makeTree(dir.path(), c.tree);
    // No case creates this user library, so the scan has to work without one on disk.
    const auto scan = scanFinishedSongs(dir.path(), dir.path() / "User Library");
    EXPECT_EQ(setsOf(scan.songs, dir.path()), c.sets);
    // The count follows an entry spelled exactly MultiTracks: Download has no bar and "A | G" has
    // no set, yet each gives 1, while a lower-case multitracks gives 0.
    EXPECT_EQ(scan.unconverted, c.unconverted);
}

// Within a song folder, a set named like the part before the bar wins, ignoring case: for "A | G",
// a.als beats Another.als. Without a match the first in byte order is taken, so Z.als (0x5A) comes
// before b.als (0x62). Subfolders ending in " Project" are looked into only when the folder has no
// set of its own, and an empty one does not end the search.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinishedSongScanTree,
    ::testing::Values(
        ScanCase{"EmptyRoot", {}, {}, 0},
        ScanCase{"SetNamedLikeTheFolderInAnotherCaseWinsOverTheFirst",
                 {"A | G/Another.als", "A | G/a.als"},
                 {"A | G/a.als"}},
        ScanCase{"FirstSetByByteOrderWithoutAMatch",
                 {"A | G/b.als", "A | G/Z.als"},
                 {"A | G/Z.als"}},
        ScanCase{"OwnSetBeforeProjectFolder",
                 {"A | G/Own.als", "A | G/A Project/A.als"},
                 {"A | G/Own.als"}},
        ScanCase{"SetOnlyInProjectFolder", {"A | G/A Project/Take.als"}, {"A | G/A Project/Take.als"}},
        ScanCase{"ProjectSetNamedLikeTheProject",
                 {"A | G/A Project/Other.als", "A | G/A Project/a.als"},
                 {"A | G/A Project/a.als"}},
        ScanCase{"EmptyProjectFolderPassedOver",
                 {"A | G/B Project/", "A | G/C Project/C.als"},
                 {"A | G/C Project/C.als"}},
        ScanCase{"FolderNotEndingInProjectIsNotOpened", {"A | G/Stuff/A.als"}, {}},
        ScanCase{"CompanionFilesNeverChosen",
                 {"A | G/._A.als", "A | G/B.ALS"},
                 {"A | G/B.ALS"}},
        ScanCase{"DownloadWithoutBarIsCounted",
                 {"Download/MultiTrack.als", "Download/MultiTracks/"},
                 {}, 1},
        ScanCase{"LowerCaseMultitracksIsNoDownload",
                 {"Download/MultiTrack.als", "Download/multitracks/"},
                 {}, 0},
        ScanCase{"EmptyTitleIsNoSong",
                 {" | G/A.als", " | G/MultiTracks/", "  | A/A.als"},
                 {}, 1},
        ScanCase{"BarWithoutSetCountsOnlyAsDownload",
                 {"A | G/MultiTracks/", "B | G/notes.txt"},
                 {}, 1},
        ScanCase{"FilesAtTheRootAreNoSongs", {"A | G.als", "B | G"}, {}, 0},
        ScanCase{"NumbersSortByValueAndCaseIsIgnored",
                 {"Song 10 | G/s.als", "Song 2 | G/s.als", "ABD | G/s.als", "abc | G/s.als"},
                 {"abc | G/s.als", "ABD | G/s.als", "Song 2 | G/s.als", "Song 10 | G/s.als"}},
        ScanCase{"HiddenFoldersAreListed", {".Hidden | G/s.als"}, {".Hidden | G/s.als"}}),
    test::LabelName{});

TEST(FinishedSongScan, AMissingRootListsNothing)
{
    TempDir dir;
    // A missing root is no error: the result equals a default-constructed scan.
    EXPECT_EQ(scanFinishedSongs(dir.path() / "gone", dir.path()), LibraryScanner::FinishedSongScan{});
}

TEST(FinishedSongScan, AFolderThatCannotBeListedIsSkippedUncounted)
{
    // Permission bits do not stop root, who would list the locked folder and make the checks below
    // fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempDir dir;
    // The locked folder holds both a set and a MultiTracks folder, so reading it would show up in
    // the list or in the count.
    makeTree(dir.path(), {"Locked | G/s.als", "Locked | G/MultiTracks/", "Open | G/s.als"});
    ::chmod((dir.path() / "Locked | G").c_str(), 0);
    // Runs while the folder has mode 0; the mode is put back before the checks, so the tree can be
    // removed even when one of them fails.
    const auto scan = scanFinishedSongs(dir.path(), dir.path());
    ::chmod((dir.path() / "Locked | G").c_str(), 0755);
    EXPECT_EQ(setsOf(scan.songs, dir.path()), std::vector<std::string>{"Open | G/s.als"});
    EXPECT_EQ(scan.unconverted, 0);
}

TEST(FinishedSongScan, ALinkedFolderIsNoSong)
{
    TempDir dir;
    makeTree(dir.path(), {"elsewhere/A | G/s.als", "root/"});
    // The target lies outside the scanned root, so the song could be reached only by following the
    // link.
    fs::create_directory_symlink(dir.path() / "elsewhere/A | G", dir.path() / "root/A | G");
    EXPECT_TRUE(scanFinishedSongs(dir.path() / "root", dir.path()).songs.empty());
}

TEST(FinishedSongScan, FieldsComeFromTheFolderNameAndTagsFromTitleAndSet)
{
    TempDir dir;
    makeTree(dir.path(), {std::string(kMorningLightFolder) + "Morning Light - NC #live.als"});
    const auto scan = scanFinishedSongs(dir.path(), dir.path());
    ASSERT_EQ(scan.songs.size(), 1u);
    const FinishedSong& found = scan.songs.front();
    EXPECT_EQ(found.displayName, "Morning Light - Nora Cole | G | 72 BPM | 4_4");
    EXPECT_EQ(found.title, "Morning Light");
    EXPECT_EQ(found.artist, "Nora Cole");
    EXPECT_EQ(found.bpm, "72");
    EXPECT_EQ(found.nameTags, std::vector<std::string>{"live"});
    // Building the record directly from the same folder and set must give an equal one, which
    // keeps the two ways of making a FinishedSong in step.
    EXPECT_EQ(LibraryScanner::finishedSong(found.folder, found.als, dir.path()), found);
}

struct FolderNameCase {
    const char* label;
    const char* name;
    bool finished;
};

void PrintTo(const FolderNameCase& c, std::ostream* os) { *os << c.label; }

class FinishedSongFolderName : public ::testing::TestWithParam<FolderNameCase> {};

TEST_P(FinishedSongFolderName, NeedsABarAndATitle)
{
    EXPECT_EQ(LibraryScanner::isFinishedSongFolderName(GetParam().name), GetParam().finished);
}

// Blanks around the bar are optional, but a title of only a space and a tab counts as none even
// though the bar is there.
INSTANTIATE_TEST_SUITE_P(Cases, FinishedSongFolderName,
                         ::testing::Values(FolderNameCase{"TitleAndKey", "Song | G", true},
                                           FolderNameCase{"NoBar", "Song - Artist", false},
                                           FolderNameCase{"BlankTitle", " \t | G", false},
                                           FolderNameCase{"BarWithoutSpaces", "Song|G", true},
                                           FolderNameCase{"Empty", "", false}),
                         test::LabelName{});

}  // namespace selvy
