/*
 * Exercises the path a download takes through the source scan: finding song folders and their
 * sets, listing stem folders, offering zips that hold a download, and unzipping them into a new
 * folder beside the zip. The rules are laid out as tables of cases, each building a small tree or
 * archive in a scratch folder and comparing whole result lists, so an extra find fails as surely
 * as a lost one. The unzip tests also compare the disk before and after, because a refusal must
 * leave it as it was.
 */
#include "sources/SourceScan.h"

#include "support/PackTestFiles.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <iterator>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace selvy {
namespace {

namespace fs = std::filesystem;
using test::ZipEntry;

/// A scratch folder of its own, removed at the end.
class ScratchFolder {
public:
    // The name is dropped and serves only as a label at the call; two folders made with the same
    // name are still separate, since each has its own TempDir.
    explicit ScratchFolder(const std::string&) {}
    const fs::path& path() const { return m_dir.path(); }

private:
    test::TempDir m_dir;
};

// Makes the parent folders first, so a layout can name a deep file without listing its folders. An
// existing file is overwritten.
void writeFileBytes(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string readFileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}


/// A download as a scan sees it: a set beside a "MultiTracks" folder.
void layDownload(const fs::path& folder)
{
    fs::create_directories(folder / "MultiTracks");
    std::ofstream(folder / "MultiTrack.als") << "x";
}

/// Opens every named pipe below `folder` for writing and closes it again: a reader waiting on
/// one in its open gets an empty file and goes on.
void releasePipes(const fs::path& folder)
{
    // With an error code the iterator reports trouble instead of throwing, and the loop ends at
    // the first error.
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_fifo(error)) continue;
        // With O_NONBLOCK, opening a pipe for writing fails at once when nobody has it open for
        // reading. So pipes without a waiting reader are skipped, and this call cannot hang in its
        // turn.
        const int fd = ::open(it->path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
}

// One layout that could lead a walk astray. `lay` is a plain function pointer, so the lambdas in
// the table cannot capture and get both folders as arguments.
struct WalkCase {
    const char* label;
    /// Lays out the scanned folder `root`, inside `around` (which holds nothing else).
    void (*lay)(const fs::path& root, const fs::path& around);
};
// GoogleTest finds this by argument-dependent lookup and prints the label in a failure instead of
// the raw bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.label; }

class WalkStaysInItsFolder : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkStaysInItsFolder, FindsTheOneDownloadOnceAndNoZip)
{
    const test::TempDir around;
    const fs::path root = around.path() / "Downloads";
    // Also creates `root`, which must exist before the case puts its pipe or link there.
    layDownload(root / "Song A");
    GetParam().lay(root, around.path());

    // A walk that blocks would hang the suite: it runs beside a watch that frees it.
    auto walk = std::async(std::launch::async, [&] { return std::make_pair(sources::scanSourceFolder(root), sources::findDownloadZips(root)); });
    const bool finished = walk.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Has to come before get(), which would otherwise wait for ever on a reader stuck in its open.
    // The walk then ends, and `finished` still records that it had been blocked.
    if (!finished) releasePipes(around.path());
    const auto [scan, zips] = walk.get();
    EXPECT_TRUE(finished) << "the walk waited on a file that is no regular file";

    std::vector<fs::path> songFolders;
    for (const auto& [folder, set] : scan.songs) songFolders.push_back(folder);
    // The whole list is compared: "Song A" reached a second time through a link, or a download
    // from outside `root`, would appear as an additional entry.
    EXPECT_EQ(songFolders, std::vector<fs::path>{root / "Song A"});
    EXPECT_TRUE(zips.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, WalkStaysInItsFolder,
    ::testing::Values(WalkCase{"a named pipe with a zip's name",
                               [](const fs::path& root, const fs::path&) { ASSERT_EQ(::mkfifo((root / "Song B.zip").c_str(), 0600), 0); }},
                      WalkCase{"a link to the folder above",
                               [](const fs::path& root, const fs::path& around) {
                                   layDownload(around / "Elsewhere" / "Song C");
                                   // The target is resolved from the folder holding the link, so
                                   // `up` leads to `around`. Following it would find "Song C" and
                                   // come back to `Downloads` by a second path.
                                   fs::create_directory_symlink("..", root / "up");
                               }},
                      WalkCase{"a link to the folder itself",
                               [](const fs::path& root, const fs::path&) { fs::create_directory_symlink(".", root / "self"); }},
                      WalkCase{"a link to a download elsewhere",
                               [](const fs::path& root, const fs::path& around) {
                                   // Lies outside `root`, so the link is the only way to it from
                                   // the scanned folder.
                                   layDownload(around / "Elsewhere" / "Song D");
                                   fs::create_directory_symlink(around / "Elsewhere" / "Song D", root / "Song D");
                               }}),
    test::LabelName{});

TEST(SourceWalk, AudioFilesAreRegularFilesOnly)
{
    const test::TempDir dir;
    std::ofstream(dir / "Bass.wav") << "x";
    ASSERT_EQ(::mkfifo((dir / "Keys.wav").c_str(), 0600), 0);
    fs::create_directory(dir / "Pad.wav");
    // Names come back without their extension. The pipe and the folder are passed over although
    // their names end in ".wav" too.
    EXPECT_EQ(sources::audioFilesIn(dir.path()), std::vector<std::string>{"Bass"});
}

}  // namespace

namespace {

/// Makes each path below `root`: a path ending in "/" is a folder, any other an empty file.
void lay(const fs::path& root, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        // Entries are made in the order given, and either kind creates the parents it needs, so a
        // file may come before the folder that holds it.
        if (path.ends_with('/'))
            fs::create_directories(root / path);
        else
            writeFileBytes(root / path, "x");
    }
}

struct ScanCase {
    const char* label;
    // Paths for `lay`, so a trailing "/" makes a folder.
    std::vector<std::string> layout;
    /// (song folder, set file), relative to the scanned folder ("." for the folder itself).
    std::vector<std::pair<std::string, std::string>> songs;
    // Not the same as `songs` being filled: a set with no song folder around it gives no song but
    // still makes this true, while a set in a skipped or too deep folder leaves it false.
    bool foundSets;
};
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.label; }

class ScanRules : public ::testing::TestWithParam<ScanCase> {};

}  // namespace

TEST_P(ScanRules, FindsOneSongPerSongFolder)
{
    const ScanCase& c = GetParam();
    const ScratchFolder root("scan");
    lay(root.path(), c.layout);
    const sources::ScanResult scan = sources::scanSourceFolder(root.path());
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& [folder, set] : scan.songs)
        found.emplace_back(folder.lexically_relative(root.path()).string(), set.lexically_relative(root.path()).string());
    // Compared as a list, so the order of the songs counts as well as their contents.
    EXPECT_EQ(found, c.songs);
    EXPECT_EQ(scan.foundSets, c.foundSets);
}

// The layouts that must find nothing still hold a MultiTrack.als, so the folder's name or depth,
// or the file's own name, is what keeps it out. Depth counts the folders below the scanned one:
// "a/b/c" is three and is seen, "a/b/c/d" is four and is not. Finder order ignores case and
// compares digits as numbers, so "alpha 9" comes before "alpha 10", and both before "Zeta".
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
    test::LabelName{});

// Audio directly in the folder settles the answer: "Direct" is its own stem folder and
// "Direct/Sub" is not listed, although it holds a wav. Without such audio, the immediate
// subfolders holding some are listed, so "Three/Empty" drops out.
TEST(SourceScan, StemFoldersAreTheFolderItselfOrItsSubfoldersWithAudio)
{
    const ScratchFolder root("stems");
    lay(root.path(), {"Direct/Bass.wav", "Direct/Sub/Keys.wav", "Three/b 10/x.wav", "Three/b 9/x.flac", "Three/A/x.aiff",
                      "Three/Empty/", "Three/notes.txt", "None/readme.txt", "None/Deep/Deeper/x.wav"});
    EXPECT_EQ(sources::stemFolders(root.path() / "Direct"), std::vector<fs::path>{root.path() / "Direct"});
    // Numbers in names sort by value here too, so "b 9" comes before "b 10".
    const std::vector<fs::path> three{root.path() / "Three/A", root.path() / "Three/b 9", root.path() / "Three/b 10"};
    EXPECT_EQ(sources::stemFolders(root.path() / "Three"), three);
    EXPECT_TRUE(sources::stemFolders(root.path() / "None").empty()) << "subfolders are not searched further";
    // A folder that does not exist gives an empty list rather than an exception.
    EXPECT_TRUE(sources::stemFolders(root.path() / "Missing").empty());
}

namespace {

// The entries written into one archive, and whether that archive should be offered as a download.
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
    const ScratchFolder root("listing");
    test::writeRawZip(root.path() / "Song.zip", GetParam().entries);
    EXPECT_EQ(sources::zipHoldsMultiTracks(root.path() / "Song.zip"), GetParam().holdsDownload);
}

// The set's name is matched whatever its case, and a stems folder needs only to end in
// "MultiTracks". A file called "multitracks.txt" is no such folder, so the photos stay out.
INSTANTIATE_TEST_SUITE_P(
    SourceScan, ZipListing,
    ::testing::Values(ListingCase{"a MultiTrack set", {{"Song/MULTITRACK.ALS", "x"}}, true},
                      ListingCase{"a stems folder whose name ends in MultiTracks", {{"Song/_MultiTracks/Bass.wav", "x"}}, true},
                      ListingCase{"photos", {{"Photos/a.jpg", "x"}, {"Photos/multitracks.txt", "x"}}, false},
                      ListingCase{"an empty archive", {}, false}),
    test::LabelName{});

TEST(SourceScan, DamagedOrMissingZipsAreNotOffered)
{
    const ScratchFolder root("listing");
    // Begins with the signature of a zip's first entry, but no readable archive follows, so
    // neither the extension nor the opening bytes are enough.
    writeFileBytes(root.path() / "Broken.zip", "PK\x03\x04 not really");
    EXPECT_FALSE(sources::zipHoldsMultiTracks(root.path() / "Broken.zip"));
    EXPECT_FALSE(sources::zipHoldsMultiTracks(root.path() / "Gone.zip"));
}

// The destination is the zip's path without its extension, which may be in capitals. Of the five
// archives three are left out: one holds no download, one is hidden, and one lies in a subfolder.
TEST(SourceScan, FindsTopLevelDownloadZipsWithTheirFoldersBesideThem)
{
    const ScratchFolder root("zips");
    test::writeRawZip(root.path() / "Song B.zip", {{"Song B/MultiTrack.als", "x"}});
    test::writeRawZip(root.path() / "Song A.ZIP", {{"MultiTracks/Bass.wav", "x"}});
    test::writeRawZip(root.path() / "Photos.zip", {{"a.jpg", "x"}});
    test::writeRawZip(root.path() / ".Hidden.zip", {{"MultiTrack.als", "x"}});
    test::writeRawZip(root.path() / "Sub/Deep.zip", {{"MultiTrack.als", "x"}});
    // Sorted by name: "Song A.ZIP" comes first although it was written second.
    const std::vector<sources::DownloadZip> expected{{root.path() / "Song A.ZIP", root.path() / "Song A"},
                                            {root.path() / "Song B.zip", root.path() / "Song B"}};
    EXPECT_EQ(sources::findDownloadZips(root.path()), expected);
    EXPECT_EQ(sources::zipFileSize(root.path() / "Song B.zip"), static_cast<int64_t>(fs::file_size(root.path() / "Song B.zip")));
    // A missing file counts as zero bytes instead of raising an error.
    EXPECT_EQ(sources::zipFileSize(root.path() / "Gone.zip"), 0);
}

namespace {

struct HostileZip {
    const char* label;
    std::vector<ZipEntry> entries;
    // Text the refusal must contain: the entry's path where one entry is at fault, or the word for
    // what was exceeded ("entries", "bytes") where a limit is.
    const char* namedEntry;
    // Left at the defaults unless the case is about a limit.
    ZipArchive::Limits limits{};
};
void PrintTo(const HostileZip& c, std::ostream* out) { *out << c.label; }

class HostileDownload : public ::testing::TestWithParam<HostileZip> {};

/// Every path below `folder`, relative to it.
std::vector<std::string> pathsBelow(const fs::path& folder)
{
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.push_back(entry.path().lexically_relative(folder).string());
    // Directory iteration has no fixed order, so two lists of the same tree compare equal only
    // once sorted.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

TEST_P(HostileDownload, IsRefusedNamingArchiveAndEntryAndLeavesNothingBehind)
{
    const HostileZip& c = GetParam();
    const ScratchFolder root("hostile");
    // One level below the scratch folder, so an entry climbing out of `Song` still lands in the
    // tree being compared: "../escape.txt" would end up in `Downloads`.
    const fs::path downloads = root.path() / "Downloads";
    test::writeRawZip(downloads / "Song.zip", c.entries);
    // Taken once the archive is written, so the zip itself stands in both lists.
    const std::vector<std::string> before = pathsBelow(root.path());

    const std::optional<std::string> refusal = sources::unzipDownload(downloads / "Song.zip", downloads / "Song", c.limits);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("Song.zip"), std::string::npos) << *refusal;
    EXPECT_NE(refusal->find(c.namedEntry), std::string::npos) << *refusal;
    EXPECT_EQ(pathsBelow(root.path()), before) << "the folder it made is gone and nothing was written elsewhere";
}

// Each archive opens with an acceptable MultiTrack.als, so a refusal over a later entry must also
// clear away anything already unpacked. The limits are passed by a small margin: three entries
// against two allowed, and 2048 bytes against 1000.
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
    test::LabelName{});

TEST(SourceScan, UnzipsADownloadIntoItsNewFolder)
{
    const ScratchFolder root("unzip");
    test::writeRawZip(root.path() / "Song.zip", {{"MultiTrack.als", "set"}, {"MultiTracks/Bass.wav", "bass"}});
    // Success is the empty optional; a value is the text of a refusal.
    EXPECT_EQ(sources::unzipDownload(root.path() / "Song.zip", root.path() / "Song"), std::nullopt);
    EXPECT_EQ(readFileBytes(root.path() / "Song/MultiTracks/Bass.wav"), "bass");
}

TEST(SourceScan, AFolderThatAppearedSinceTheOfferIsNeitherFilledNorRemoved)
{
    const ScratchFolder root("unzip");
    // This archive would be refused for its entry as well, so the "already exists" message below
    // shows that the folder is checked first.
    test::writeRawZip(root.path() / "Song.zip", {{"../escape.txt", "x"}});
    writeFileBytes(root.path() / "Song/mine.txt", "keep");
    const std::optional<std::string> refusal = sources::unzipDownload(root.path() / "Song.zip", root.path() / "Song");
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("already exists"), std::string::npos) << *refusal;
    // Clearing up after a refusal may remove only a folder the call itself made; this one was
    // there before.
    EXPECT_EQ(readFileBytes(root.path() / "Song/mine.txt"), "keep");
}

TEST(SourceScan, AZipGoneSinceTheOfferFailsAndLeavesNoFolder)
{
    const ScratchFolder root("unzip");
    EXPECT_TRUE(sources::unzipDownload(root.path() / "Gone.zip", root.path() / "Gone").has_value());
    EXPECT_FALSE(fs::exists(root.path() / "Gone"));
}

TEST(SourceZips, ADownloadZipCutShortIsStillOfferedAndItsUnzipNamesIt)
{
    const ScratchFolder root("cut-zip");
    // Kept outside `Downloads`, so the scan there meets the cut copy alone.
    const fs::path whole = root.path() / "whole.zip";
    test::writeRawZip(whole, {{"Half Song/MultiTrack.als", std::string(4000, 's')}, {"Half Song/MultiTracks/Bass.wav", std::string(20000, 'b')}});
    const std::string bytes = readFileBytes(whole);
    // A zip's directory of entries stands at its end, so the first half lacks it. The file is
    // offered all the same, and the damage is reported when it is unzipped.
    writeFileBytes(root.path() / "Downloads" / "Half Song.zip", bytes.substr(0, bytes.size() / 2));

    const std::vector<sources::DownloadZip> zips = sources::findDownloadZips(root.path() / "Downloads");
    ASSERT_EQ(zips.size(), 1u);
    const std::optional<std::string> refusal = sources::unzipDownload(zips[0].zip, zips[0].destination);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("\"Half Song.zip\""), std::string::npos) << *refusal;
    EXPECT_FALSE(fs::exists(zips[0].destination));
}

TEST(SourceZips, ControlCharactersInARefusalArePrintedEscaped)
{
    // The escape, bell and delete bytes each become a backslash, an "x" and two lowercase hex
    // digits. The last two bytes are one accented letter in UTF-8 and pass unchanged, so names in
    // other languages stay readable.
    EXPECT_EQ(sources::printableText("a\x1b[2Jb\x07\x7f\xc3\xa9"), "a\\x1b[2Jb\\x07\\x7f\xc3\xa9");
}

}  // namespace selvy
