/*
 * Tests how a set file, a zip listing or a bare file name is judged to belong to a MultiTracks
 * download. Sets are built in a temporary folder, either from a root element with chosen
 * attributes or by the download fixture, and the detector is then asked about the path. Tables
 * pair inputs with their expected answers. Damaged and absent files expect false or an empty
 * string, not an exception.
 */
#include "importer/MultiTracksDetector.h"

#include "fixtures/ArchiveFixture.h"
#include "fixtures/DownloadFixture.h"
#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

namespace {

// The attributes are pasted into the root tag as they stand, so callers bring their own names,
// quotes and spaces.
std::string setXml(const std::string& rootAttributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton " + rootAttributes + "><LiveSet /></Ableton>\n";
}

void writeSetWithRoot(const fs::path& file, const std::string& rootAttributes)
{
    fs::create_directories(file.parent_path());
    ALSDocument::parse(setXml(rootAttributes), file.string()).write(file);
}

}  // namespace

// Two roads lead to true: the file name in any letter case, or a Live 8 root with an accepted stem
// beside the set. The major version decides where there is no Creator: with the same Keys.m4a, 4
// passes and 5 fails.
TEST(MultiTracksDetector, RecognisesADownloadByItsNameOrByLive8AndStemsBesideIt)
{
    struct Case {
        const char* what;
        const char* setName;
        const char* root;  ///< root attributes; nullptr for a file that is not a set
        std::vector<std::string> stems;
        bool expected;
    };
    const Case cases[] = {
        {"the name decides, whatever the file holds", "MultiTrack.ALS", nullptr, {}, true},
        {"Live 8 with a stem", "Song.als", R"(MajorVersion="4" Creator="Ableton Live 8.2.2")", {"Bass.WAV"}, true},
        {"Live 8 with only Finder litter", "Song.als", R"(MajorVersion="4" Creator="Ableton Live 8.2.2")", {"._Bass.wav"}, false},
        {"Live 8 with a stem of another format", "Song.als", R"(Creator="Ableton Live 8.2.2")", {"Bass.flac"}, false},
        {"Live 8 without stems", "Song.als", R"(Creator="Ableton Live 8.2.2")", {}, false},
        {"no Creator, major version 4", "Song.als", R"(MajorVersion="4")", {"Keys.m4a"}, true},
        {"no Creator, major version 5", "Song.als", R"(MajorVersion="5")", {"Keys.m4a"}, false},
        {"no Creator, no major version", "Song.als", R"(MinorVersion="8.2")", {"Keys.m4a"}, false},
        {"saved by Live 12", "Song.als", R"(MajorVersion="5" Creator="Ableton Live 12.1.5")", {"Keys.mp3"}, false},
        {"unreadable, stems beside it", "Song.als", nullptr, {"Keys.aif"}, false},
        {"a Live 12 set named like the vendor's", "multitrack.als", R"(MajorVersion="5" Creator="Ableton Live 12.1")", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case keeps the stems of one case from counting as the stems of
        // the next.
        test::TempDir dir;
        const fs::path set = dir / c.setName;
        if (c.root)
            writeSetWithRoot(set, c.root);
        else
            test::writeBytes(set, "not a gzip file");
        // With an empty list the loop writes nothing, so those cases have no MultiTracks folder at
        // all.
        for (const std::string& stem : c.stems) test::writeBytes(dir / "MultiTracks" / stem, "audio");
        EXPECT_EQ(MultiTracksDetector::isMultiTracksSet(set), c.expected);
    }
}

TEST(MultiTracksDetector, RecognisesAGeneratedDownload)
{
    test::TempDir dir;
    const auto download = fixtures::writeDownload(dir.path());
    EXPECT_TRUE(MultiTracksDetector::isMultiTracksSet(download.set));
    // Under the new name the file name can no longer decide, so the second answer rests on the
    // root element and the stems.
    const fs::path renamed = download.folder / "Song.als";
    fs::rename(download.set, renamed);
    EXPECT_TRUE(MultiTracksDetector::isMultiTracksSet(renamed)) << "Live 8 and stems, whatever the name";
    EXPECT_EQ(MultiTracksDetector::liveVersion(renamed), "");
}

TEST(MultiTracksDetector, LiveVersionReadsTheMajorFromTheCreator)
{
    struct Case {
        const char* creator;
        const char* expected;
    };
    // The number after "Live" counts wherever it stands in the Creator, as "Somebody's Live 12
    // tool" gives 12. Live 8.4 gives an empty string although it names a version, while 9 is still
    // reported.
    const Case cases[] = {{"Ableton Live 12.1.5", "12"}, {"Ableton Live 11.0.12", "11"}, {"Ableton Live 10.1", "10"},
                          {"Ableton Live 9.7.7", "9"},   {"Ableton Live 8.4", ""},        {"Somebody's Live 12 tool", "12"}};
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creator);
        writeSetWithRoot(dir / "Set.als", std::string("Creator=\"") + c.creator + "\"");
        EXPECT_EQ(MultiTracksDetector::liveVersion(dir / "Set.als"), c.expected);
    }
    writeSetWithRoot(dir / "NoCreator.als", "MajorVersion=\"5\"");
    // The space after the second escape matters: without it the b of "broken" would be read as one
    // more hex digit.
    test::writeBytes(dir / "Broken.als", "\x1f\x8b broken");
    EXPECT_EQ(MultiTracksDetector::liveVersion(dir / "NoCreator.als"), "");
    EXPECT_EQ(MultiTracksDetector::liveVersion(dir / "Broken.als"), "");
    EXPECT_EQ(MultiTracksDetector::liveVersion(dir / "Missing.als"), "");
}

TEST(MultiTracksDetector, ZipListingsShowADownloadBySetOrStemsFolder)
{
    using Entries = std::vector<fixtures::ArchiveEntry>;
    struct Case {
        const char* what;
        Entries entries;
        bool expected;
    };
    // The third case holds nothing but a folder entry, so the folder's name is enough without a
    // stem in it.
    const Case cases[] = {
        {"the vendor's set", {{"Song/MultiTrack.als", "x"}}, true},
        {"a stems folder in any letter case", {{"Song/multitracks/Bass.m4a", "x"}}, true},
        {"a folder whose name ends in MultiTracks", {{"Song/Extra MultiTracks/", ""}}, true},
        {"a plain project", {{"Project/Song.als", "x"}, {"Project/Samples/Bass.wav", "x"}}, false},
        {"nothing", {}, false},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::writeZip(dir / "download.zip", c.entries);
        EXPECT_EQ(MultiTracksDetector::zipHoldsMultiTracks(dir / "download.zip"), c.expected);
    }
    // Text that merely starts with PK must give false, the same answer as a path where no file
    // exists.
    test::writeBytes(dir / "fake.zip", "PK but not really a zip file at all");
    EXPECT_FALSE(MultiTracksDetector::zipHoldsMultiTracks(dir / "fake.zip"));
    EXPECT_FALSE(MultiTracksDetector::zipHoldsMultiTracks(dir / "missing.zip"));
}

TEST(MultiTracksDetector, AZippedGeneratedDownloadIsRecognisedWithoutUnpacking)
{
    test::TempDir dir;
    const auto download = fixtures::writeDownload(dir / "src");
    fixtures::zipFolder(dir / "Song.zip", download.folder);
    EXPECT_TRUE(MultiTracksDetector::zipHoldsMultiTracks(dir / "Song.zip"));
    EXPECT_FALSE(fs::exists(dir / "Song")) << "listing only";
}

// The extension is compared without regard to case. "._Bass.wav" has a listed extension and fails
// by its prefix, and "wav" fails because without a dot it has no extension.
TEST(MultiTracksDetector, StemFileNamesFollowTheExtensionListAndSkipAppleDouble)
{
    for (const char* name : {"Bass.m4a", "Bass.WAV", "x.aif", "x.AIFF", "Lead.mp3"}) EXPECT_TRUE(MultiTracksDetector::isStemFileName(name)) << name;
    for (const char* name : {"._Bass.wav", "Bass.flac", "Bass.caf", "wav", "Notes.txt", ".DS_Store"})
        EXPECT_FALSE(MultiTracksDetector::isStemFileName(name)) << name;
}

}  // namespace selvy
