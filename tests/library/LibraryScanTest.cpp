/*
 * Tests how a folder tree becomes a list of songs: which set files are found, how they rank within
 * a song folder, and how title, artist, key, tempo, meter and tags are put together from folder
 * and file names. Each test builds its own tree in a temporary directory with placeholder files,
 * since names, places and ages decide the outcome, not contents. The ranking tests look at the
 * order of sets directly; the others go through parsing or a whole scan.
 */
#include "library/LibraryScan.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using test::TempDir;
using Strings = std::vector<std::string>;

namespace {

/// Writes a set file with a given age in seconds (older files have larger ages).
fs::path set(const fs::path& file, int ageSeconds = 100)
{
    test::writeBytes(file, "set");
    // Set explicitly because files written moments apart could not be ranked by age reliably. A
    // smaller number means a newer file.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    return file;
}

Strings names(const std::vector<fs::path>& paths, const fs::path& base)
{
    Strings out;
    for (const auto& path : paths) out.push_back(path.lexically_relative(base).string());
    return out;
}

Strings titles(const std::vector<Song>& songs)
{
    Strings out;
    for (const auto& song : songs) out.push_back(song.title);
    return out;
}

class LibraryScan : public ::testing::Test {
protected:
    // Has to be declared before userLibrary, whose initializer uses it: members are initialized in
    // declaration order.
    TempDir dir;
    fs::path userLibrary = dir / "User Library";
};

}  // namespace

TEST_F(LibraryScan, NamesTheFoldersSongFromTheFolderAndFurtherSetsFromTheirFiles)
{
    const auto song = dir / "River Song - North Choir | Bbmaj | 68 BPM | 6:8";
    set(song / "River Song.als");
    set(song / "Old" / "River Song old.als", 10);

    // The set directly in the folder ranks first although the one in Old is newer, 10 seconds
    // against 100.
    EXPECT_EQ(names(LibraryScanner::rankedSets(song), song), (Strings{"River Song.als", "Old/River Song old.als"}));
    const auto songs = LibraryScanner::scan(song, userLibrary);
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0].title, "River Song");
    EXPECT_EQ(songs[0].artist, "North Choir");
    // Bb is 10 semitones above C.
    EXPECT_EQ(songs[0].key, MusicalKey(10, MusicalKey::Mode::major));
    EXPECT_EQ(songs[0].bpm, 68.0);
    EXPECT_EQ(songs[0].timeSignature, (TimeSignature{6, 8}));
    EXPECT_EQ(songs[0].folderName, song.filename().string());
    EXPECT_EQ(songs[0].id, song / "River Song.als");
    // Only the top-ranked set takes its names from the folder; a further one uses its file name
    // without the extension for both title and folderName.
    EXPECT_EQ(songs[1].title, "River Song old");
    EXPECT_EQ(songs[1].folderName, "River Song old");
    EXPECT_EQ(songs[0].coLocatedProjectCount, 2);
    EXPECT_EQ(songs[1].coLocatedProjectCount, 2);
    EXPECT_EQ(songs[0].cardColor, std::nullopt);
    EXPECT_TRUE(songs[0].tagsInTitle);
}

TEST_F(LibraryScan, RanksProjectFoldersThenTitleThenDepthThenAge)
{
    const auto song = dir / "River Song";
    set(song / "Mix.als", 1);
    set(song / "River Song Project" / "River Song.als", 500);
    // The project folder outweighs both depth and age: its set lies one level deeper and is 500
    // seconds old, against 1 second for Mix.als.
    EXPECT_EQ(names(LibraryScanner::rankedSets(song), song), (Strings{"River Song Project/River Song.als", "Mix.als"}));

    const auto other = dir / "Evening";
    set(other / "Older.als", 500);
    set(other / "Newer.als", 5);
    set(other / "Live" / "Ableton Project Info" / "ignored.als");
    set(other / "Live" / "Deep.als", 1);
    // Live counts as a project folder because it holds "Ableton Project Info", so Deep.als comes
    // before the two shallower sets, while the set inside that info folder is not listed. The
    // other two match no title and lie equally deep, so age decides: 5 seconds before 500.
    EXPECT_EQ(names(LibraryScanner::rankedSets(other), other), (Strings{"Live/Deep.als", "Newer.als", "Older.als"}));

    const auto titled = dir / "Open Door - Blue Harbor";
    set(titled / "Mix.als", 1);
    set(titled / "open door v2 #live.als", 500);
    // The title match ignores case and allows more text after it, so "open door v2" beats the
    // newer Mix.als.
    EXPECT_EQ(LibraryScanner::findALS(titled), titled / "open door v2 #live.als");
}

TEST_F(LibraryScan, SearchesThreeLevelsDownAndSkipsSideFolders)
{
    const auto song = dir / "Song";
    set(song / "a" / "b" / "c" / "Three.als");
    set(song / "a" / "b" / "c" / "d" / "Four.als");
    // Skipped names are matched without regard to case, as ABLESET shows. A leading underscore
    // alone does not exclude a folder here: _Sets below is searched.
    for (const char* side : {"Backup", "ABLESET", "Ableton Project Info", "_MultiTracks", "Samples", ".hidden"})
        set(song / side / "Skipped.als");
    set(song / "._Litter.als");
    set(song / "_Sets" / "Kept.als", 1);
    // Three.als lies three folders down and is still found; Four.als, one deeper, is not. Kept.als
    // comes first because it is nearer the top.
    EXPECT_EQ(names(LibraryScanner::rankedSets(song), song), (Strings{"_Sets/Kept.als", "a/b/c/Three.als"}));
    EXPECT_EQ(LibraryScanner::findALS(dir / "missing"), std::nullopt);
}

TEST_F(LibraryScan, NeverFollowsLinksToFolders)
{
    const auto song = dir / "Song";
    set(song / "Song.als");
    // Points back at its own parent, so following it would find Song.als again at each level.
    fs::create_directory_symlink(song, song / "loop");
    // A link to a folder must not pass for a set just because its name ends in .als.
    fs::create_directory_symlink(song, song / "linked.als");
    EXPECT_EQ(names(LibraryScanner::rankedSets(song), song), Strings{"Song.als"});
    EXPECT_EQ(LibraryScanner::songFiles({song}, nullptr), std::vector<fs::path>{song / "Song.als"});
}

TEST_F(LibraryScan, TakesAGenericFoldersTitleFromTheWayDown)
{
    const auto song = dir / "Project";
    const auto file = set(song / "Live Sets" / "Evening Song - Blue Harbor - 75 bpm 4:4.als");
    // The candidates run from the top down to the file name without its extension. The generic
    // "Project" is left out, and "Live Sets", though listed, does not become the title.
    EXPECT_EQ(LibraryScanner::nameCandidates(song, file), (Strings{"Live Sets", "Evening Song - Blue Harbor - 75 bpm 4:4"}));
    const auto parsed = LibraryScanner::parseSong(song, file);
    EXPECT_EQ(parsed.title, "Evening Song");
    EXPECT_EQ(parsed.artist, "Blue Harbor");
    EXPECT_EQ(parsed.bpm, "75");
    // A parsed meter is written with a slash, although the file name has 4:4.
    EXPECT_EQ(parsed.timesig, "4/4");
}

TEST_F(LibraryScan, FillsKeyAndTempoFromTheSetNameButNeverTheArtist)
{
    const auto song = dir / "Open Door - Blue Harbor";
    const auto file = set(song / "Open Door - Bb - 72 bpm.als");
    const auto parsed = LibraryScanner::parseSong(song, file);
    EXPECT_EQ(parsed.title, "Open Door");
    EXPECT_EQ(parsed.artist, "Blue Harbor");
    // A bare Bb in the file name is read as major. The artist above still comes from the folder,
    // and a meter found in neither name stays empty.
    EXPECT_EQ(parsed.key, "Bbmaj");
    EXPECT_EQ(parsed.bpm, "72");
    EXPECT_EQ(parsed.timesig, "");

    const auto copy = dir / "03 Open Door (copy 2)";
    // The leading number and the copy suffix are stripped from the folder name, and the file's own
    // "x" is not used as the title.
    EXPECT_EQ(LibraryScanner::parseSong(copy, set(copy / "x.als")).title, "Open Door");
}

TEST_F(LibraryScan, ReadsTagsFromFolderAndFileAndAttributesFromTheFileWhenTheFolderHasNone)
{
    const auto song = dir / "Open Door - Blue Harbor | G | 72 BPM | 4:4";
    const auto file = set(song / "Open Door [red] #Live #acoustic.als");
    const auto made = LibraryScanner::songFromFolder(song, file, userLibrary);
    EXPECT_EQ(made.id, file);
    EXPECT_EQ(made.title, "Open Door");
    EXPECT_EQ(made.nameTags, (Strings{"Live", "acoustic"}));
    // Attributes keep their brackets in the list, while ableSetColor gives the bare word.
    EXPECT_EQ(made.nameAttributes, Strings{"[red]"});
    EXPECT_EQ(made.ableSetColor(), "red");

    // With no song folder involved, the file name alone supplies everything.
    const auto fromSet = LibraryScanner::songFromSet(set(dir / "Loose - Band - 90 bpm #x.als"));
    EXPECT_EQ(fromSet.title, "Loose");
    EXPECT_EQ(fromSet.nameTags, Strings{"x"});
    EXPECT_EQ(fromSet.bpm, 90.0);
}

TEST_F(LibraryScan, WalksALibraryInCaseInsensitiveNameOrder)
{
    const auto library = dir / "Library";
    for (const char* side : {"Backup", "AbleSet", ".git", "_Archive", "Samples"}) set(library / side / "Song.als");
    set(library / "Loose.als");
    set(library / "beta Song" / "Beta.als");
    set(library / "Alpha Song" / "Alpha.als");
    test::writeBytes(library / "notes.txt", "not a set");
    fs::create_directory_symlink(library / "Alpha Song", library / "Linked Song");

    // Plain byte order would put Loose before "beta Song", since capitals sort first. The side
    // folders and the linked folder add nothing, while a set lying loose in the library is a song
    // of its own.
    EXPECT_EQ(titles(LibraryScanner::scan(library, userLibrary)), (Strings{"Alpha Song", "beta Song", "Loose"}));
}

TEST_F(LibraryScan, FallsBackToTheFolderItselfWhenTheWalkFindsNothing)
{
    const auto song = dir / "Quiet Song";
    set(song / "_Sets" / "Quiet.als");
    // The walk passes over _Sets, as it does _Archive in a library, so the scan then treats the
    // given folder itself as one song, and the ranking does look inside _Sets.
    const auto songs = LibraryScanner::scan(song, userLibrary);
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0].id, song / "_Sets" / "Quiet.als");
    EXPECT_EQ(songs[0].coLocatedProjectCount, std::nullopt);
    EXPECT_TRUE(LibraryScanner::scan(dir / "missing", userLibrary).empty());
}

TEST_F(LibraryScan, CollectsDroppedSetsAndReportsMissingItems)
{
    const auto drop = dir / "Drop";
    set(drop / "a.als");
    set(drop / "._a.als");
    set(drop / "Backup" / "b.als");
    set(drop / "x" / "c.ALS");
    test::writeBytes(dir / "notes.txt", "notes");

    std::vector<fs::path> reported;
    // An item named directly is kept whatever its type, so notes.txt is returned, but after the
    // sets although it was given first. A missing item goes to the callback and is left out of the
    // result. Inside a dropped folder only sets count, with the extension in either case.
    const auto files = LibraryScanner::songFiles({dir / "notes.txt", dir / "gone", drop},
                                                 [&](const fs::path& path) { reported.push_back(path); });
    EXPECT_EQ(files, (std::vector<fs::path>{drop / "a.als", drop / "x" / "c.ALS", dir / "notes.txt"}));
    EXPECT_EQ(reported, std::vector<fs::path>{dir / "gone"});
}

}  // namespace selvy
