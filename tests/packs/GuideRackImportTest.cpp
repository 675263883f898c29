/*
 * Checks what importing a drum rack preset writes to disk: the pads' recordings in the family's
 * MAIN folder, and a family rack beside it that points at them. Most tests build a small rack, run
 * importRack, then compare the report with the files and load the written rack again. RackFixture
 * gives one rack with whole, cropped, missing and unnamed pads; its library folder is not created
 * up front, so its absence proves that nothing was written. Other tests cover search folders, dry
 * runs, refused names and ranges, a second import, and cropSample by itself.
 */
#include "packs/GuideRackImport.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePackIndex.h"
#include "fixtures/AudioFixtures.h"
#include "support/GuideRackFixtures.h"
#include "support/PackTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

namespace selvy {

namespace fs = std::filesystem;
using test::Branch;

namespace {

// Reads count frames starting at from, as interleaved integers. A file that cannot be opened gives
// an empty vector, and a short file gives only the frames that were there.
std::vector<int> framesOf(const fs::path& file, long from, long count)
{
    SF_INFO info{};
    SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
    if (!in) return {};
    // A frame is one value for each channel, so the buffer holds count times channels values.
    std::vector<int> out(static_cast<size_t>(count * info.channels));
    sf_seek(in, from, SEEK_SET);
    // sf_readf_int returns frames, not single values. Cutting the vector to what was read makes a
    // file that ends early differ from the expected frames, where zero padding could hide it.
    out.resize(static_cast<size_t>(sf_readf_int(in, out.data(), count) * info.channels));
    sf_close(in);
    return out;
}

/// A User Library with samples and a rack of five pads: two whole, one cropped, one missing,
/// one unnamed; the family name nests a collection.
struct RackFixture {
    // The paths below are initialised from dir, and members are initialised in the order they are
    // declared, so dir has to stay first.
    test::TempDir dir;
    fs::path library = dir / "User Library";
    fs::path root = library / "SelvyCore/Guide Samples";
    fs::path rack = dir / "Sunday Cues.adg";

    RackFixture()
    {
        // The tones differ in length, and the bridge has two channels, so a mixed-up copy shows up
        // in the comparisons. End frames are inclusive: the verse ends on 999, the last of its
        // 1000 frames, and is whole, while the bridge keeps 100 to 1099, which is 1000 of its 2000
        // frames.
        test::writeTone(dir / "src/verse.WAV", 1000);
        test::writeTone(dir / "src/chorus.wav", 800);
        test::writeTone(dir / "src/bridge.aif", 2000, 2);
        test::writeRack(rack, {Branch{.name = "Verse 1", .path = (dir / "src/verse.WAV").string(), .end = "999"},
                               Branch{.name = "Chorus", .path = (dir / "src/chorus.wav").string()},
                               Branch{.name = "Bridge", .path = (dir / "src/bridge.aif").string(), .start = "100", .end = "1099"},
                               Branch{.name = "Tag", .path = "/gone/tag.wav"},
                               Branch{.name = "", .path = (dir / "src/chorus.wav").string()}});
    }

    // userLibrary lies above root, so the written rack can store a RelativePath that starts at the
    // library.
    GuideRackImport::ImportOptions options(std::string family) const
    {
        return {.read = {.family = std::move(family), .userLibrary = library}};
    }
};

}  // namespace

// Whole pads are copied byte for byte, the partial one is cut, and the new rack is adjusted to
// match. Files take the cue name and keep the source's extension as it was spelled, which is why
// .WAV stays in capitals.
TEST(GuideRackImport, WritesTheRecordingsAndAFamilyRackThatPlaysThem)
{
    RackFixture f;
    const auto report = GuideRackImport::importRack(f.rack, f.root, f.options("Sunday/English"));

    const fs::path main = f.root / "Sunday/English/MAIN";
    EXPECT_EQ(report.written, (std::vector<std::string>{"VERSE 1", "CHORUS", "BRIDGE"}));
    EXPECT_EQ(report.cropped, std::vector<std::string>{"BRIDGE"});
    EXPECT_EQ(test::readBytes(main / "VERSE 1.WAV"), test::readBytes(f.dir / "src/verse.WAV")) << "a pad ending on the last frame is copied";
    EXPECT_EQ(test::readBytes(main / "CHORUS.wav"), test::readBytes(f.dir / "src/chorus.wav"));
    EXPECT_EQ(test::audioFrames(main / "BRIDGE.aif"), 1000);
    // Frame 0 of the cut file has to be frame 100 of the source. Comparing the samples catches a
    // shift by one frame that the length check above would miss.
    EXPECT_EQ(framesOf(main / "BRIDGE.aif", 0, 1000), framesOf(f.dir / "src/bridge.aif", 100, 1000));
    EXPECT_EQ(test::treeListing(main), (std::vector<std::string>{"BRIDGE.aif", "CHORUS.wav", "VERSE 1.WAV"}));
    // The rack takes the last part of the family as its file name and sits beside MAIN, not in it.
    ASSERT_EQ(report.rackURL, f.root / "Sunday/English/English.adg");

    const ALSDocument written = ALSDocument::load(*report.rackURL);
    const auto branches = XMLElement::descendantsNamed(written.root(), "DrumBranchPreset");
    // Five pads less the missing Tag leave four, so the unnamed pad moves up to index 3.
    ASSERT_EQ(branches.size(), 4u) << "the pad without a sample is gone, the unnamed one stays";
    EXPECT_EQ(XMLElement::valueAtPath(branches[0], "Name"), "VERSE 1");
    EXPECT_EQ(XMLElement::valueAtPath(branches[3], "Name"), "");
    const auto bridgePart = XMLElement::descendantsNamed(branches[2], "MultiSamplePart").front();
    EXPECT_EQ(XMLElement::valueAtPath(bridgePart, "SampleRef/FileRef/Path"), (main / "BRIDGE.aif").string());
    EXPECT_EQ(XMLElement::valueAtPath(bridgePart, "SampleRef/FileRef/RelativePath"),
              "SelvyCore/Guide Samples/Sunday/English/MAIN/BRIDGE.aif");
    // The cut file begins at the old frame 100, so the range has to be rewritten from 100..1099 to
    // 0..999. Keeping the old numbers would skip the first 100 frames and run past the end.
    EXPECT_EQ(XMLElement::valueAtPath(bridgePart, "SampleStart"), "0");
    EXPECT_EQ(XMLElement::valueAtPath(bridgePart, "SampleEnd"), "999");
}

TEST(GuideRackImport, CopiesEveryRecordingTheAudioLibraryDecodesUnderItsOwnExtension)
{
    // An mp3, a flac, an AAC recording and a wav recording saved under ".mp3" all decode: each
    // is copied byte for byte under its source's extension and plays in the family's rack. Only
    // the file that is no audio at all is left out, and named.
    test::TempDir dir;
    const fixtures::Signal tone = fixtures::tone(0.3, 440);
    fixtures::writeAudio(dir / "src/verse.mp3", tone);
    fixtures::writeAudio(dir / "src/bridge.flac", tone);
    fixtures::writeMpeg4Audio(dir / "src/tag.m4a", tone);
    test::writeTone(dir / "src/intro.mp3", 700);
    test::writeBytes(dir / "src/outro.ogg", "no audio in here");
    test::writeRack(dir / "R.adg", {Branch{.name = "Verse", .path = (dir / "src/verse.mp3").string()},
                                    Branch{.name = "Bridge", .path = (dir / "src/bridge.flac").string()},
                                    Branch{.name = "Tag", .path = (dir / "src/tag.m4a").string()},
                                    Branch{.name = "Intro", .path = (dir / "src/intro.mp3").string()},
                                    Branch{.name = "Outro", .path = (dir / "src/outro.ogg").string()}});

    // Reading alone already tells the two kinds apart: a recording that decodes has a frame count
    // above zero, and the text saved as .ogg has zero.
    const GuideRackImport::Report read = GuideRackImport::readPreset(dir / "R.adg", {});
    ASSERT_EQ(read.pads.size(), 5u);
    for (size_t i = 0; i < 4; ++i) EXPECT_GT(read.pads[i].frameCount, 0) << read.pads[i].padName;
    EXPECT_EQ(read.pads[4].frameCount, 0);

    const fs::path root = dir / "lib/Guide Samples";
    const auto report = GuideRackImport::importRack(dir / "R.adg", root, {.read = {.family = "Fam"}});
    EXPECT_EQ(report.written, (std::vector<std::string>{"VERSE", "BRIDGE", "TAG", "INTRO"}));
    EXPECT_TRUE(report.cropped.empty());
    // The pad that was left out is listed by its cue name, so the caller can tell the user which
    // one is absent.
    EXPECT_EQ(report.unwritten(), std::vector<std::string>{"OUTRO"});
    const fs::path main = root / "Fam/MAIN";
    EXPECT_EQ(test::treeListing(main), (std::vector<std::string>{"BRIDGE.flac", "INTRO.mp3", "TAG.m4a", "VERSE.mp3"}));
    // The equality sits inside EXPECT_TRUE so that a mismatch prints the file's name and not the
    // raw bytes of two recordings.
    for (const auto& [copy, source] : {std::pair{"VERSE.mp3", "verse.mp3"}, std::pair{"BRIDGE.flac", "bridge.flac"},
                                       std::pair{"TAG.m4a", "tag.m4a"}, std::pair{"INTRO.mp3", "intro.mp3"}})
        EXPECT_TRUE(test::readBytes(main / copy) == test::readBytes(dir / "src" / source)) << copy << " is copied byte for byte";

    ASSERT_TRUE(report.rackURL);
    const ALSDocument rack = ALSDocument::load(*report.rackURL);
    const auto branches = XMLElement::descendantsNamed(rack.root(), "DrumBranchPreset");
    ASSERT_EQ(branches.size(), 4u) << "the pad of no audio is gone from the family's rack";
    const auto tagPart = XMLElement::descendantsNamed(branches[2], "MultiSamplePart").front();
    EXPECT_EQ(XMLElement::valueAtPath(tagPart, "SampleRef/FileRef/Path"), (main / "TAG.m4a").string());

    // The index is built from the folder alone, without the report. It has to accept the same
    // extensions as the import, or a copied recording would sit in MAIN without ever being played.
    const auto index = GuidePackIndex::build(root);
    ASSERT_TRUE(index);
    for (const auto& [cue, copy] : {std::pair{"VERSE", "VERSE.mp3"}, std::pair{"BRIDGE", "BRIDGE.flac"}, std::pair{"TAG", "TAG.m4a"},
                                    std::pair{"INTRO", "INTRO.mp3"}})
        EXPECT_EQ(index->sampleURL(cue, "Fam"), main / copy) << "the family plays every pad the import copied";
}

// The search goes into subfolders and ignores letter case, so chorus take.ogg is found as chorus
// take.OGG. The caf file is present under its exact name, which shows that the extension is what
// excludes it.
TEST(GuideRackImport, AMissingPadOfAnyRecordingAFamilyPlaysIsFoundInTheSearchFolders)
{
    test::TempDir dir;
    const fixtures::Signal tone = fixtures::tone(0.3, 440);
    fixtures::writeAudio(dir / "Samples/Old/verse take.mp3", tone);
    fixtures::writeAudio(dir / "Samples/chorus take.OGG", tone);
    fixtures::writeAudio(dir / "Samples/bridge take.caf", tone);
    test::writeRack(dir / "R.adg", {Branch{.name = "Verse", .path = "/gone/verse take.mp3"},
                                    Branch{.name = "Chorus", .path = "/gone/chorus take.ogg"},
                                    Branch{.name = "Bridge", .path = "/gone/bridge take.caf"}});
    const auto report = GuideRackImport::readPreset(dir / "R.adg", {.searchFolders = {dir / "Samples"}});
    ASSERT_EQ(report.pads.size(), 3u);
    EXPECT_EQ(report.pads[0].source, dir / "Samples/Old/verse take.mp3");
    EXPECT_EQ(report.pads[1].source, dir / "Samples/chorus take.OGG");
    EXPECT_FALSE(report.pads[2].source) << "Live plays no caf";
}

// Dropping works on the report even when writing is off, so a preview shows what a real import
// would take.
TEST(GuideRackImport, ADryRunOnlyFiltersAndTouchesNothing)
{
    RackFixture f;
    auto options = f.options("Dry");
    // The name is given in lower case and still removes CHORUS, so letter case does not matter
    // here.
    options.dropped = {"chorus"};
    options.write = false;
    const auto report = GuideRackImport::importRack(f.rack, f.root, options);
    // The unnamed pad is not reported and CHORUS is dropped, which leaves VERSE 1, BRIDGE and the
    // missing TAG. A pad without a sample is still listed.
    ASSERT_EQ(report.pads.size(), 3u);
    EXPECT_EQ(report.pads[1].cueName, "BRIDGE");
    EXPECT_TRUE(report.written.empty());
    EXPECT_FALSE(report.rackURL);
    EXPECT_FALSE(fs::exists(f.library));
}

// Having nothing to copy is not an error here: MAIN and the rack are still made.
TEST(GuideRackImport, DroppingEveryPadStillWritesTheEmptiedRack)
{
    RackFixture f;
    auto options = f.options("Empty");
    options.dropped = {"VERSE 1", "CHORUS", "BRIDGE", "TAG"};
    const auto report = GuideRackImport::importRack(f.rack, f.root, options);
    EXPECT_TRUE(report.written.empty());
    ASSERT_TRUE(report.rackURL);
    EXPECT_TRUE(fs::is_directory(f.root / "Empty/MAIN"));
    // The four named pads are gone, and the unnamed one remains because a drop goes by cue name.
    EXPECT_EQ(XMLElement::descendantsNamed(ALSDocument::load(*report.rackURL).root(), "DrumBranchPreset").size(), 1u);
}

// One unusable pad does not stop the import. It is skipped, and the others are written as usual.
TEST(GuideRackImport, LeavesOutPadsWhoseRangeOrNameCannotBeWritten)
{
    test::TempDir dir;
    test::writeTone(dir / "x.wav", 100);
    const std::string x = (dir / "x.wav").string();
    // The file has 100 frames, numbered 0 to 99. A start of 100 is just past the end, 50 to 10
    // runs backwards, and a start of 99 with no end leaves exactly one frame, the smallest range
    // that can be written.
    test::writeRack(dir / "R.adg", {Branch{.name = "Past End", .path = x, .start = "100"},
                                    Branch{.name = "Backwards", .path = x, .start = "50", .end = "10"},
                                    Branch{.name = "Last Frame", .path = x, .start = "99"},
                                    Branch{.name = "Escape", .path = x},
                                    Branch{.name = "Slash", .path = x}});
    const fs::path root = dir / "lib/Guide Samples";
    // The renames are looked up by pad name and give the cue names, which become file names.
    // "../../../x" taken from Fam/MAIN would come out in lib, and "A/B" would need a subfolder.
    const auto report = GuideRackImport::importRack(
        dir / "R.adg", root, {.read = {.family = "Fam", .renames = {{"Escape", "../../../x"}, {"Slash", "A/B"}}}});
    EXPECT_EQ(report.written, std::vector<std::string>{"LAST FRAME"});
    EXPECT_EQ(test::audioFrames(root / "Fam/MAIN/LAST FRAME.wav"), 1);
    // The listing starts at lib, one level above the guide root, so a file that climbed out of the
    // root would appear in it.
    EXPECT_EQ(test::treeListing(dir / "lib"), (std::vector<std::string>{"Guide Samples", "Guide Samples/Fam", "Guide Samples/Fam/Fam.adg",
                                                                         "Guide Samples/Fam/MAIN", "Guide Samples/Fam/MAIN/LAST FRAME.wav"}));
    EXPECT_FALSE(fs::exists(dir / "x"));
}

// The family is checked before anything is written, so the library folder does not exist
// afterwards. The failure arrives as an ImportError of kind badName, and a caller of importRack
// can handle it together with the other import failures.
TEST(GuideRackImport, RefusesAFamilyNameThatLeavesTheGuideRoot)
{
    RackFixture f;
    for (const std::string family : {"..", "Sunday/../..", "", "/", "a/./b"}) {
        try {
            GuideRackImport::importRack(f.rack, f.root, f.options(family));
            FAIL() << family;
        } catch (const GuideRackImport::ImportError& e) {
            EXPECT_EQ(e.kind(), GuideRackImport::ImportError::Kind::badName) << family;
        }
    }
    EXPECT_FALSE(fs::exists(f.library));
}

// On the second import the sources are the very files in MAIN that the import is about to write.
// Clearing the folder or truncating a target before reading it would destroy them, so the
// recordings are compared with their bytes from before.
TEST(GuideRackImport, ImportingTheFamilyRackAgainKeepsItsOwnRecordings)
{
    RackFixture f;
    const auto first = GuideRackImport::importRack(f.rack, f.root, f.options("Again"));
    ASSERT_TRUE(first.rackURL);
    // A file the import knows nothing about has to survive as well, so MAIN may not be emptied and
    // filled again.
    test::writeBytes(f.root / "Again/MAIN/notes.txt", "mine");
    const std::string chorus = test::readBytes(f.root / "Again/MAIN/CHORUS.wav");

    const fs::path copy = f.dir / "Again.adg";
    // The import writes the family's rack once more, so it reads from a copy to keep its input
    // apart from its output.
    fs::copy_file(*first.rackURL, copy);
    const auto second = GuideRackImport::importRack(copy, f.root, f.options("Again"));
    EXPECT_EQ(second.written, (std::vector<std::string>{"VERSE 1", "CHORUS", "BRIDGE"}));
    // The bridge was cut to 1000 frames and its pad now runs from 0 to 999, so it counts as whole
    // and is copied rather than cut again.
    EXPECT_TRUE(second.cropped.empty()) << "the family's recordings are played whole";
    EXPECT_EQ(test::readBytes(f.root / "Again/MAIN/CHORUS.wav"), chorus);
    EXPECT_EQ(test::readBytes(f.root / "Again/MAIN/notes.txt"), "mine");
}

// Both frame numbers are inclusive, so 20 to 119 gives 119 - 20 + 1 = 100 frames. Channel count,
// container and 16-bit samples are taken over from the source.
TEST(GuideRackImport, CropsInTheSourcesOwnSampleFormat)
{
    test::TempDir dir;
    test::writeTone(dir / "in.wav", 500, 2);
    GuideRackImport::cropSample(dir / "in.wav", dir / "out.wav", 20, 119);
    SF_INFO info{};
    SNDFILE* out = sf_open((dir / "out.wav").c_str(), SFM_READ, &info);
    ASSERT_TRUE(out);
    // sf_open has already filled info, so the file can be closed before its fields are compared.
    sf_close(out);
    EXPECT_EQ(info.frames, 100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(framesOf(dir / "out.wav", 0, 100), framesOf(dir / "in.wav", 20, 100));
    // The source has 500 frames, so a start of 600 leaves nothing to write. The call throws and
    // leaves no empty target file behind.
    EXPECT_THROW(GuideRackImport::cropSample(dir / "in.wav", dir / "none.wav", 600, 0), GuideRackImport::ImportError);
    EXPECT_FALSE(fs::exists(dir / "none.wav"));
}

}  // namespace selvy
