/*
 * Checks what ZipArchive writes, unpacks and refuses, on small archives built in temporary
 * folders. The round-trip tests go through write and then extract; the others lay out raw entries
 * with writeRawZip, so that extract meets names, links and sizes a plain folder would not give it.
 * A refusal is judged by the text of its ZipError and, for hostile entries, also by what was left
 * around the destination. Every test makes its own temporary folder, so no state passes from one
 * to the next.
 */
#include "packs/ZipArchive.h"

#include "support/PackTestFiles.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using test::ZipEntry;
using Kind = test::ZipEntry::Kind;

namespace {

/// A work folder holding only the destination, so anything written beside it shows.
struct Unpacking {
    // Must stay first: members initialise in the order they are declared, and the paths below are
    // built from this one, as destination is from work.
    test::TempDir dir;
    fs::path archive = dir / "in.zip";
    fs::path work = dir / "work";
    fs::path destination = work / "dest";
};

}  // namespace

TEST(ZipArchive, WritesAFolderThatUnpacksToTheSameTree)
{
    test::TempDir dir;
    test::writeBytes(dir / "src/Stock/English/MAIN/CHORUS.wav", "chorus");
    test::writeBytes(dir / "src/Stock/Spanish/MAIN/CANCIÓN.wav", "coro");
    // The round trip must drop this file and the .hidden folder below: the listing expected after
    // unpacking has neither.
    test::writeBytes(dir / "src/Stock/.DS_Store", "finder");
    test::writeBytes(dir / "src/.hidden/x.wav", "x");
    ZipArchive::write(dir / "src", dir / "out.zip");

    ZipArchive::extract(dir / "out.zip", dir / "back");
    // The whole listing is compared, so one path too many fails as surely as one missing, and
    // folders are listed as entries of their own.
    EXPECT_EQ(test::treeListing(dir / "back"),
              (std::vector<std::string>{"Stock", "Stock/English", "Stock/English/MAIN", "Stock/English/MAIN/CHORUS.wav",
                                        "Stock/Spanish", "Stock/Spanish/MAIN", "Stock/Spanish/MAIN/CANCIÓN.wav"}));
    EXPECT_EQ(test::readBytes(dir / "back/Stock/Spanish/MAIN/CANCIÓN.wav"), "coro");
}

TEST(ZipArchive, WritesTheSameBytesEveryTime)
{
    test::TempDir dir;
    test::writeBytes(dir / "src/b/two.wav", "2");
    test::writeBytes(dir / "src/a/one.wav", "1");
    ZipArchive::write(dir / "src", dir / "first.zip");
    // Sets one source file's time five hours back. Zip times are coarse, two seconds a step, so
    // without this two quick writes could match even if file times were stored.
    fs::last_write_time(dir / "src/a/one.wav", fs::file_time_type::clock::now() - std::chrono::hours(5));
    ZipArchive::write(dir / "src", dir / "second.zip");
    EXPECT_EQ(test::readBytes(dir / "first.zip"), test::readBytes(dir / "second.zip"));
    EXPECT_FALSE(fs::exists(dir / "second.zip.partial"));
}

TEST(ZipArchive, SkipsMacMetadataAndKeepsLinksThatStayInside)
{
    Unpacking u;
    // A symlink entry's second field is its target, read from the link's own folder:
    // "../Verse.wav" in Pack/Up leads to Pack/Verse.wav. No entry declares Pack/Up, so extract has
    // to make that folder itself.
    test::writeRawZip(u.archive, {
        {"Pack/", "", Kind::folder},
        {"Pack/Verse.wav", "verse"},
        {"__MACOSX/Pack/._Verse.wav", "fork"},
        {"Pack/Alias.wav", "Verse.wav", Kind::symlink},
        {"Pack/Up/Again.wav", "../Verse.wav", Kind::symlink},
    });
    ZipArchive::extract(u.archive, u.destination);
    EXPECT_FALSE(fs::exists(u.destination / "__MACOSX"));
    EXPECT_EQ(test::readBytes(u.destination / "Pack/Alias.wav"), "verse");
    EXPECT_EQ(test::readBytes(u.destination / "Pack/Up/Again.wav"), "verse");
}

// One archive that extract must refuse. The entries are written in the order given, which matters
// where a later one builds on an earlier link or repeats a name.
struct HostileCase {
    const char* label;
    std::vector<ZipEntry> entries;
    // The entry the error must quote, which can be the link rather than the file that uses it: "a
    // file through a link" expects "l", not "l/x.wav".
    const char* namedEntry;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HostileCase; otherwise a failure prints the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, IsRefusedNamingTheEntryAndWritesNothingOutside)
{
    const HostileCase& c = GetParam();
    Unpacking u;
    fs::create_directories(u.work);
    test::writeRawZip(u.archive, c.entries);
    try {
        ZipArchive::extract(u.archive, u.destination);
        // FAIL returns from the test, so the checks after the try block run only once extract has
        // refused with a ZipError.
        FAIL() << "unpacked " << c.label;
    } catch (const ZipArchive::ZipError& e) {
        EXPECT_NE(std::string(e.what()).find("\"in.zip\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.namedEntry + "\""), std::string::npos) << e.what();
    }
    // A refused extract still leaves its destination folder behind, so dest has to be the first
    // path listed.
    EXPECT_EQ(test::treeListing(u.work).front(), "dest");
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    for (const std::string& entry : test::treeListing(u.work)) EXPECT_EQ(entry.rfind("dest", 0), 0u) << entry;
    EXPECT_FALSE(fs::exists(u.dir / "x.wav"));
    // Where both parent-step cases would land: from work/dest, "a/../../x.wav" enters a, climbs
    // back to dest, then to work.
    EXPECT_FALSE(fs::exists(u.work / "x.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    ZipArchive, HostileArchive,
    ::testing::Values(
        HostileCase{"a parent step", {{"../x.wav", "x"}}, "../x.wav"},
        HostileCase{"a parent step inside the path", {{"a/../../x.wav", "x"}}, "a/../../x.wav"},
        HostileCase{"an absolute path", {{"/tmp/x.wav", "x"}}, "/tmp/x.wav"},
        HostileCase{"a control character", {{"bad\x01name.wav", "x"}}, "bad\x01name.wav"},
        HostileCase{"an absolute link", {{"etc", "/etc", Kind::symlink}}, "etc"},
        HostileCase{"a link climbing out", {{"up", "../..", Kind::symlink}}, "up"},
        HostileCase{"a link through a link", {{"here", ".", Kind::symlink}, {"out", "here/../x.wav", Kind::symlink}}, "out"},
        HostileCase{"a file through a link",
                    {{"sub/", "", Kind::folder}, {"l", "sub", Kind::symlink}, {"l/x.wav", "x"}},
                    "l"},
        HostileCase{"a name that comes twice", {{"BRIDGE 1.wav", "a recording"}, {"BRIDGE 1.wav", "a text file"}}, "BRIDGE 1.wav"},
        HostileCase{"a link over a file of the same name", {{"x.wav", "x"}, {"y.wav", "y"}, {"x.wav", "y.wav", Kind::symlink}}, "x.wav"},
        HostileCase{"a link to a folder", {{"sub/x.wav", "x"}, {"all", "sub", Kind::symlink}}, "all"},
        HostileCase{"a chain of links", {{"x.wav", "x"}, {"a.wav", "x.wav", Kind::symlink}, {"b.wav", "a.wav", Kind::symlink}}, "b.wav"},
        HostileCase{"a link to nothing", {{"l.wav", "gone.wav", Kind::symlink}}, "l.wav"}),
    test::LabelName{});

TEST(ZipArchive, StopsAtTheEntryAndByteCaps)
{
    Unpacking u;
    test::writeRawZip(u.archive, {{"a.wav", "1"}, {"b.wav", "2"}, {"c.wav", "3"}});
    // Three bytes are far below the byte cap, so only the third entry against a cap of two can
    // cause this refusal.
    EXPECT_THROW(ZipArchive::extract(u.archive, u.destination, {.maxEntries = 2, .maxTotalBytes = 100}), ZipArchive::ZipError);

    test::writeRawZip(u.archive, {{"big.wav", std::string(4096, 'z')}});
    try {
        // Unpacks into a fresh folder, so nothing left by the first extract can affect this one.
        ZipArchive::extract(u.archive, u.dir / "other", {.maxEntries = 10, .maxTotalBytes = 1000});
        FAIL();
    } catch (const ZipArchive::ZipError& e) {
        EXPECT_NE(std::string(e.what()).find("\"big.wav\""), std::string::npos) << e.what();
    }
}

TEST(ZipArchive, LinksCountAsTheFileTheyLeadToTowardsTheByteCap)
{
    // 600 bytes and two links to them: a copy of the pack makes 1800 bytes.
    Unpacking u;
    test::writeRawZip(u.archive, {{"big.wav", std::string(600, 'z')}, {"a.wav", "big.wav", Kind::symlink}, {"b.wav", "big.wav", Kind::symlink}});
    try {
        ZipArchive::extract(u.archive, u.destination, {.maxEntries = 10, .maxTotalBytes = 1500});
        FAIL() << "unpacked past the cap through links";
    } catch (const ZipArchive::ZipError& e) {
        // The running total is 600 after big.wav, 1200 after a.wav and 1800 after b.wav, so b.wav
        // is the first entry past 1500.
        EXPECT_NE(std::string(e.what()).find("\"b.wav\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("past 1500 unpacked bytes"), std::string::npos) << e.what();
    }
    // The cap is inclusive: a total of exactly 1800 bytes still unpacks.
    EXPECT_NO_THROW(ZipArchive::extract(u.archive, u.dir / "roomy", {.maxEntries = 10, .maxTotalBytes = 1800}));
}

TEST(ZipArchive, RefusesAFileThatIsNoZip)
{
    Unpacking u;
    test::writeBytes(u.archive, "not a zip at all");
    try {
        ZipArchive::extract(u.archive, u.destination);
        FAIL();
    } catch (const ZipArchive::ZipError& e) {
        // Only the start of the message is fixed; the reason after the colon is left open.
        EXPECT_EQ(std::string(e.what()).rfind("The archive \"in.zip\" could not be unpacked:", 0), 0u) << e.what();
    }
}

}  // namespace selvy
