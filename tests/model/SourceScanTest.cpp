/*
 * Checks how songs are found below a source folder and how downloaded zips are recognised, paired
 * with a target folder and unpacked. The tests lay small folder trees or hand-made archives in a
 * scratch folder, call the scan functions on them and compare the paths that come back. For zips
 * the path runs from zipHoldsMultiTracks(), which decides whether an archive is offered, over
 * findDownloadZips() to unzipDownload(), which returns nothing on success and a refusal text
 * otherwise. Files can change between the offer and the unzip, so the unzip is also tried against
 * damaged, missing and already unpacked downloads.
 */
#include "model/SourceScan.h"

#include "model/ModelTestSupport.h"
#include "support/PackTestFiles.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>

namespace kestrova {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using selvy::test::ZipEntry;

namespace {

/// Makes each path below `root`: a path ending in "/" is a folder, any other an empty file.
void lay(const fs::path& root, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        // Only the trailing slash tells a folder from a file, so a folder like "Dl/MultiTracks/"
        // must be written with it.
        if (path.ends_with('/'))
            fs::create_directories(root / path);
        else
            testing::writeFileBytes(root / path, "x");
    }
}

struct ScanCase {
    const char* label;
    std::vector<std::string> layout;
    /// (song folder, set file), relative to the scanned folder ("." for the folder itself).
    std::vector<std::pair<std::string, std::string>> songs;
    // Kept apart from the songs: a set that lies in no song folder gives true with an empty song
    // list, while sets in skipped folders give false.
    bool foundSets;
};
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.label; }

class ScanRules : public ::testing::TestWithParam<ScanCase> {};

}  // namespace

TEST_P(ScanRules, FindsOneSongPerSongFolder)
{
    const ScanCase& c = GetParam();
    ScratchFolder root("scan");
    lay(root.path(), c.layout);
    const ScanResult scan = scanSourceFolder(root.path());
    std::vector<std::pair<std::string, std::string>> found;
    // Relative paths keep the table free of the scratch folder's name, and the source folder
    // itself becomes ".". The order is kept, so the comparison checks the sorting too.
    for (const auto& [folder, set] : scan.songs)
        found.emplace_back(folder.lexically_relative(root.path()).string(), set.lexically_relative(root.path()).string());
    EXPECT_EQ(found, c.songs);
    EXPECT_EQ(scan.foundSets, c.foundSets);
}

// A song folder is marked by a MultiTracks folder or by its own name, and a set further down is
// credited to it: "Dl/Project/Song.als" belongs to "Dl". The depth limit lies between "a/b/c",
// which is seen, and "a/b/c/d", which is not. Songs are sorted ignoring case and with numbers by
// value, so "alpha 9" comes before "alpha 10" and both before "Zeta"; a plain byte comparison
// would put "Zeta" first.
INSTANTIATE_TEST_SUITE_P(
    SourceScan, ScanRules,
    ::testing::Values(
        ScanCase{"MultiTrack.als is preferred whatever the order",
                 {"Dl/A Song (Alt).als", "Dl/MultiTrack.als", "Dl/MultiTracks/"}, {{"Dl", "Dl/MultiTrack.als"}}, true},
        ScanCase{"the first set in path order otherwise", {"Dl/B.als", "Dl/A.als", "Dl/MultiTracks/"}, {{"Dl", "Dl/A.als"}}, true},
        ScanCase{"a set below the song folder climbs to it",
                 {"Dl/Project/Song.als", "Dl/MultiTracks/"}, {{"Dl", "Dl/Project/Song.als"}}, true},
        ScanCase{"Backup folders are never entered", {"Dl/Backup/MultiTrack.als", "Dl/MultiTracks/"}, {}, false},
        ScanCase{"Ableton Project Info is never entered",
                 {"Dl/Ableton Project Info/MultiTrack.als", "Dl/MultiTracks/"}, {}, false},
        ScanCase{"names starting with an underscore or dot are skipped",
                 {"_Old/MultiTrack.als", "_Old/MultiTracks/", ".hidden/MultiTrack.als", "Dl/._MultiTrack.als"}, {}, false},
        ScanCase{"three levels below is seen",
                 {"a/b/c/MultiTrack.als", "a/b/c/MultiTracks/"}, {{"a/b/c", "a/b/c/MultiTrack.als"}}, true},
        ScanCase{"four levels below is not", {"a/b/c/d/MultiTrack.als", "a/b/c/d/MultiTracks/"}, {}, false},
        ScanCase{"the source folder itself as a download", {"MultiTrack.als", "MultiTracks/"}, {{".", "MultiTrack.als"}}, true},
        ScanCase{"a download's name marks its folder",
                 {"Song - Band - Am - 68 bpm/Set.als"}, {{"Song - Band - Am - 68 bpm", "Song - Band - Am - 68 bpm/Set.als"}}, true},
        ScanCase{"a name in the song-folder grammar marks its folder",
                 {"Song | Am | 68 BPM | 4:4/x/Set.als"}, {{"Song | Am | 68 BPM | 4:4", "Song | Am | 68 BPM | 4:4/x/Set.als"}}, true},
        ScanCase{"sets without a song folder are only noted", {"Misc/thing.als"}, {}, true},
        ScanCase{"songs come in Finder order of their folders",
                 {"Zeta/MultiTrack.als", "Zeta/MultiTracks/", "alpha 10/MultiTrack.als", "alpha 10/MultiTracks/",
                  "alpha 9/MultiTrack.als", "alpha 9/MultiTracks/"},
                 {{"alpha 9", "alpha 9/MultiTrack.als"}, {"alpha 10", "alpha 10/MultiTrack.als"}, {"Zeta", "Zeta/MultiTrack.als"}},
                 true},
        ScanCase{"an empty folder", {}, {}, false}),
    selvy::test::LabelName{});

TEST(SourceScan, StemFoldersAreTheFolderItselfOrItsSubfoldersWithAudio)
{
    ScratchFolder root("stems");
    // "Direct" holds audio both at its top and in "Sub", and the top wins, so "Sub" is not listed.
    // Of the folders in "Three", "Empty" has no audio and drops out. The audio in "None" lies two
    // levels down, which is too deep.
    lay(root.path(), {"Direct/Bass.wav", "Direct/Sub/Keys.wav", "Three/b 10/x.wav", "Three/b 9/x.flac", "Three/A/x.aiff",
                      "Three/Empty/", "Three/notes.txt", "None/readme.txt", "None/Deep/Deeper/x.wav"});
    EXPECT_EQ(stemFolders(root.path() / "Direct"), std::vector<fs::path>{root.path() / "Direct"});
    // Sorted ignoring case and by number value, so "b 9" precedes "b 10".
    const std::vector<fs::path> three{root.path() / "Three/A", root.path() / "Three/b 9", root.path() / "Three/b 10"};
    EXPECT_EQ(stemFolders(root.path() / "Three"), three);
    EXPECT_TRUE(stemFolders(root.path() / "None").empty()) << "subfolders are not searched further";
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(stemFolders(root.path() / "Missing").empty());
}

namespace {

struct ListingCase {
    const char* label;
    std::vector<ZipEntry> entries;
    bool holdsDownload;
};
void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.label; }

class ZipListing : public ::testing::TestWithParam<ListingCase> {};

}  // namespace

TEST_P(ZipListing, OffersOnlyZipsThatHoldADownload)
{
    ScratchFolder root("listing");
    selvy::test::writeRawZip(root.path() / "Song.zip", GetParam().entries);
    EXPECT_EQ(zipHoldsMultiTracks(root.path() / "Song.zip"), GetParam().holdsDownload);
}

// Entry names decide and case does not matter. A folder counts when its name ends in
// "MultiTracks", even with an underscore in front, whereas the file "multitracks.txt" does not.
INSTANTIATE_TEST_SUITE_P(
    SourceScan, ZipListing,
    ::testing::Values(ListingCase{"a MultiTrack set", {{"Song/MULTITRACK.ALS", "x"}}, true},
                      ListingCase{"a stems folder whose name ends in MultiTracks", {{"Song/_MultiTracks/Bass.wav", "x"}}, true},
                      ListingCase{"photos", {{"Photos/a.jpg", "x"}, {"Photos/multitracks.txt", "x"}}, false},
                      ListingCase{"an empty archive", {}, false}),
    selvy::test::LabelName{});

TEST(SourceScan, DamagedOrMissingZipsAreNotOffered)
{
    ScratchFolder root("listing");
    // The bytes start with the signature of a zip entry, which alone must not be enough for an
    // offer.
    testing::writeFileBytes(root.path() / "Broken.zip", "PK\x03\x04 not really");
    EXPECT_FALSE(zipHoldsMultiTracks(root.path() / "Broken.zip"));
    EXPECT_FALSE(zipHoldsMultiTracks(root.path() / "Gone.zip"));
}

TEST(SourceScan, FindsTopLevelDownloadZipsWithTheirFoldersBesideThem)
{
    ScratchFolder root("zips");
    // Two of the five archives qualify: the extension may be upper case, but "Photos.zip" holds no
    // download, ".Hidden.zip" is a hidden file and "Deep.zip" is not at the top level.
    selvy::test::writeRawZip(root.path() / "Song B.zip", {{"Song B/MultiTrack.als", "x"}});
    selvy::test::writeRawZip(root.path() / "Song A.ZIP", {{"MultiTracks/Bass.wav", "x"}});
    selvy::test::writeRawZip(root.path() / "Photos.zip", {{"a.jpg", "x"}});
    selvy::test::writeRawZip(root.path() / ".Hidden.zip", {{"MultiTrack.als", "x"}});
    selvy::test::writeRawZip(root.path() / "Sub/Deep.zip", {{"MultiTrack.als", "x"}});
    // The destination is the archive's path without its extension, and the list is sorted by name
    // although "Song B" was written first.
    const std::vector<DownloadZip> expected{{root.path() / "Song A.ZIP", root.path() / "Song A"},
                                            {root.path() / "Song B.zip", root.path() / "Song B"}};
    EXPECT_EQ(findDownloadZips(root.path()), expected);
    EXPECT_EQ(zipFileSize(root.path() / "Song B.zip"), static_cast<int64_t>(fs::file_size(root.path() / "Song B.zip")));
    // A missing file has size 0 instead of raising an error.
    EXPECT_EQ(zipFileSize(root.path() / "Gone.zip"), 0);
}

namespace {

struct HostileZip {
    const char* label;
    std::vector<ZipEntry> entries;
    // Text the refusal must contain: the offending entry's path, or for the two caps the word that
    // tells which limit was passed.
    const char* namedEntry;
    // The defaults apply unless a case sets a field, so each cap case lowers just the limit it is
    // about.
    selvy::ZipArchive::Limits limits{};
};
void PrintTo(const HostileZip& c, std::ostream* out) { *out << c.label; }

class HostileDownload : public ::testing::TestWithParam<HostileZip> {};

/// Every path below `folder`, relative to it.
std::vector<std::string> treeOf(const fs::path& folder)
{
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.push_back(entry.path().lexically_relative(folder).string());
    // Directory iteration has no fixed order; without sorting, two equal trees could compare as
    // different.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

TEST_P(HostileDownload, IsRefusedNamingArchiveAndEntryAndLeavesNothingBehind)
{
    const HostileZip& c = GetParam();
    ScratchFolder root("hostile");
    // The target sits two levels below the root, so "../escape.txt" would land in Downloads, where
    // treeOf() of the root would see it.
    const fs::path downloads = root.path() / "Downloads";
    selvy::test::writeRawZip(downloads / "Song.zip", c.entries);
    // Taken after the archive is written, so the zip itself belongs to the expected tree.
    const std::vector<std::string> before = treeOf(root.path());

    const std::optional<std::string> refusal = unzipDownload(downloads / "Song.zip", downloads / "Song", c.limits);
    // The checks below dereference the refusal, so the test has to stop here if there is none.
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("Song.zip"), std::string::npos) << *refusal;
    EXPECT_NE(refusal->find(c.namedEntry), std::string::npos) << *refusal;
    EXPECT_EQ(treeOf(root.path()), before) << "the folder it made is gone and nothing was written elsewhere";
}

// In the path and link cases an ordinary entry comes first, so cleaning up matters even if
// unpacking had begun. The caps are passed by small amounts: three entries against a limit of 2,
// and 2048 bytes against 1000.
INSTANTIATE_TEST_SUITE_P(
    SourceScan, HostileDownload,
    ::testing::Values(
        HostileZip{"a parent step", {{"Song/MultiTrack.als", "x"}, {"../escape.txt", "x"}}, "../escape.txt"},
        HostileZip{"an absolute path", {{"Song/MultiTrack.als", "x"}, {"/tmp/kestrova-escape.txt", "x"}}, "/tmp/kestrova-escape.txt"},
        HostileZip{"a link leaving the folder",
                   {{"Song/MultiTrack.als", "x"}, {"Song/out", "../../..", ZipEntry::Kind::symlink}}, "Song/out"},
        HostileZip{"more entries than the cap",
                   {{"Song/MultiTrack.als", "x"}, {"Song/a.wav", "1"}, {"Song/b.wav", "2"}}, "entries", {.maxEntries = 2}},
        HostileZip{"more bytes than the cap",
                   {{"Song/MultiTrack.als", std::string(2048, 'z')}}, "bytes", {.maxTotalBytes = 1000}}),
    selvy::test::LabelName{});

TEST(SourceScan, UnzipsADownloadIntoItsNewFolder)
{
    ScratchFolder root("unzip");
    selvy::test::writeRawZip(root.path() / "Song.zip", {{"MultiTrack.als", "set"}, {"MultiTracks/Bass.wav", "bass"}});
    // Nothing returned means success.
    EXPECT_EQ(unzipDownload(root.path() / "Song.zip", root.path() / "Song"), std::nullopt);
    EXPECT_EQ(testing::readFileBytes(root.path() / "Song/MultiTracks/Bass.wav"), "bass");
}

TEST(SourceScan, AFolderThatAppearedSinceTheOfferIsNeitherFilledNorRemoved)
{
    ScratchFolder root("unzip");
    // The archive also holds an entry that would be refused for its path, yet the refusal must
    // speak of the existing folder. That check therefore comes first, and the user's file stays.
    selvy::test::writeRawZip(root.path() / "Song.zip", {{"../escape.txt", "x"}});
    testing::writeFileBytes(root.path() / "Song/mine.txt", "keep");
    const std::optional<std::string> refusal = unzipDownload(root.path() / "Song.zip", root.path() / "Song");
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("already exists"), std::string::npos) << *refusal;
    EXPECT_EQ(testing::readFileBytes(root.path() / "Song/mine.txt"), "keep");
}

TEST(SourceScan, AZipGoneSinceTheOfferFailsAndLeavesNoFolder)
{
    ScratchFolder root("unzip");
    // Failing to open the archive must not leave an empty target folder that a later try would
    // find in its way.
    EXPECT_TRUE(unzipDownload(root.path() / "Gone.zip", root.path() / "Gone").has_value());
    EXPECT_FALSE(fs::exists(root.path() / "Gone"));
}

}  // namespace kestrova

namespace kestrova {

TEST(SourceZips, ADownloadZipCutShortIsStillOfferedAndItsUnzipNamesIt)
{
    testing::ScratchFolder root("cut-zip");
    const fs::path whole = root.path() / "whole.zip";
    selvy::test::writeRawZip(whole, {{"Half Song/MultiTrack.als", std::string(4000, 's')}, {"Half Song/MultiTracks/Bass.wav", std::string(20000, 'b')}});
    std::ifstream in(whole, std::ios::binary);
    // The extra parentheses keep the compiler from reading this line as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::create_directories(root.path() / "Downloads");
    // Half the bytes keep the first entry's header but lose the central directory, which a zip
    // carries at its end. The cut file gets a folder of its own so that the scan below does not
    // also find "whole.zip".
    testing::writeFileBytes(root.path() / "Downloads" / "Half Song.zip", bytes.substr(0, bytes.size() / 2));

    const std::vector<DownloadZip> zips = findDownloadZips(root.path() / "Downloads");
    // The damage does not prevent the offer; it comes out when the archive is unpacked, as a
    // refusal that names it.
    ASSERT_EQ(zips.size(), 1u);
    const std::optional<std::string> refusal = unzipDownload(zips[0].zip, zips[0].destination);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("\"Half Song.zip\""), std::string::npos) << *refusal;
    EXPECT_FALSE(fs::exists(zips[0].destination));
}

TEST(SourceZips, ControlCharactersInARefusalArePrintedEscaped)
{
    // The control bytes 0x1b, 0x07 and 0x7f become visible "\xNN" text, so they cannot act on a
    // terminal, while the two UTF-8 bytes of "é" pass unchanged.
    EXPECT_EQ(printableText("a\x1b[2Jb\x07\x7f\xc3\xa9"), "a\\x1b[2Jb\\x07\\x7f\xc3\xa9");
}

}  // namespace kestrova
