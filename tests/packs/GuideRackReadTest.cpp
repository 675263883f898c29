/*
 * Checks how a drum rack preset becomes a Report: which pads count, what cue name each gets, where
 * its sample is found, and which frames it plays. readPreset does most of this, with cueName and
 * sampleIndex also tested directly. Most racks are built with writeRack, and two tests use a real
 * preset from the corpus and are skipped without it. A few tests go on to importRack to confirm
 * that what was read is also what gets written.
 */
#include "packs/GuideRackImport.h"
#include "foundation/PathName.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSDocument.h"

#include "support/GuideRackFixtures.h"
#include "support/PackTestFiles.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using test::Branch;

// A rack in which no pad has a name is an error of its own kind, not an empty report, so a caller
// can explain it. The message names the file without its folder.
TEST(GuideRackRead, TheCorpusRackOfUnnamedDrumSamplerPadsHasNoPads)
{
    SKIP_WITHOUT_CORPUS();
    const fs::path rack = test::corpusDir() / "adg/live12-drum-rack-32.adg";
    try {
        GuideRackImport::readPreset(rack, {});
        // readPreset has to throw, and reaching this line means it returned normally.
        FAIL();
    } catch (const GuideRackImport::ImportError& e) {
        EXPECT_EQ(e.kind(), GuideRackImport::ImportError::Kind::noPads);
        EXPECT_STREQ(e.what(), "live12-drum-rack-32.adg has no named drum pads");
    }
}

// Changes a real preset only as far as needed, so the rest of its structure is tested as it comes.
// Five of the 32 pads get a name and a sample; the other 27 stay unnamed and do not appear in the
// report.
TEST(GuideRackRead, ImportsARealLive12RackOfDrumSamplerPadsOnceItsPadsAreNamed)
{
    SKIP_WITHOUT_CORPUS();
    test::TempDir dir;
    // The real preset, with each pad named after a cue and pointed at a recording of ours.
    auto doc = ALSDocument::load(test::corpusDir() / "adg/live12-drum-rack-32.adg");
    const std::vector<std::string> names = {"Intro", "Verse 1", "Pre Chorus", "Chorus", "Break Down"};
    const auto branches = XMLElement::descendantsNamed(doc.root(), "DrumBranchPreset");
    ASSERT_EQ(branches.size(), 32u);
    for (size_t i = 0; i < names.size(); ++i) {
        XMLElement::setAttributeValue(XMLElement::firstChildNamed(branches[i], "Name"), "Value", names[i]);
        // Each pad gets its own file, numbered by its index, so no two cues share a recording.
        const fs::path sample = dir / ("samples/pad" + std::to_string(i) + ".wav");
        test::writeTone(sample, 2000);
        const auto parts = GuideRackImport::samplePartsOf(branches[i]);
        // ASSERT guards the use of parts[0] below. One part is expected per pad, and it has to be
        // recognised as a Drum Sampler part, because that device is what this test is about.
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_TRUE(GuideRackImport::isDrumSamplerPart(parts[0]));
        XMLElement::setAttributeValue(XMLElement::elementAtPath(parts[0], "SampleRef/FileRef/Path"), "Value", sample.string());
    }
    // The edits so far live only in memory, and readPreset works from a file, so the document has
    // to be written first.
    doc.write(dir / "Band Cues.adg");

    const auto report = GuideRackImport::readPreset(dir / "Band Cues.adg", {});
    ASSERT_EQ(report.pads.size(), names.size());
    std::vector<std::string> cues;
    for (const auto& pad : report.pads) {
        cues.push_back(pad.cueName);
        EXPECT_TRUE(pad.hasSource()) << pad.padName;
        // The real preset's own range values have to come out as playing the whole recording, or
        // each new sample would be cut.
        EXPECT_FALSE(pad.needsCrop()) << pad.padName;
    }
    EXPECT_EQ(cues, (std::vector<std::string>{"INTRO", "VERSE 1", "PRE-CHORUS", "CHORUS", "BREAKDOWN"}));

    const auto imported = GuideRackImport::importRack(dir / "Band Cues.adg", dir / "Guides", {});
    EXPECT_EQ(imported.written.size(), names.size());
    ASSERT_TRUE(imported.rackURL);
    // The family's own rack plays the copied recordings through the same Drum Sampler pads.
    const auto again = GuideRackImport::readPreset(*imported.rackURL, {});
    ASSERT_EQ(again.pads.size(), names.size());
    for (const auto& pad : again.pads) {
        ASSERT_TRUE(pad.source) << pad.padName;
        // The sources now lie under Guides and no longer in samples, so the family goes on playing
        // if the original recordings are removed.
        EXPECT_TRUE(PathName::isContained(dir / "Guides", *pad.source)) << pad.source->string();
    }
}

// A pad is reported before the pads nested in it, so the order is that of the document. Pads with
// a blank name or no sample part are passed over without an error.
TEST(GuideRackRead, ReadsThePadsOfEveryDepthInDocumentOrder)
{
    test::TempDir dir;
    test::writeTone(dir / "s/verse.wav", 1000);
    test::writeTone(dir / "s/chorus.aif", 2000);
    test::writeTone(dir / "s/inner.wav", 300);
    test::writeTone(dir / "s/second.wav", 50);
    test::writeRack(dir / "Choir.adg",
                    {Branch{.name = "  Verse   1\t", .path = (dir / "s/verse.wav").string(), .start = "10", .end = "500",
                            .secondPath = (dir / "s/second.wav").string()},
                     Branch{.name = "   ", .path = (dir / "s/verse.wav").string()},
                     Branch{.name = "No Part", .samplePart = false},
                     Branch{.name = "Break Down",
                            .path = (dir / "s/chorus.aif").string(),
                            .nested = {Branch{.name = "pre chorus 2", .path = (dir / "s/inner.wav").string(), .end = "-5"}}}});

    const auto report = GuideRackImport::readPreset(dir / "Choir.adg", {});
    // No family was given in the options, so it comes from the preset's file name without the
    // extension.
    EXPECT_EQ(report.family, "Choir");
    ASSERT_EQ(report.pads.size(), 3u);
    // The pad name loses its outer blanks but keeps the inner run of spaces, while the cue name
    // folds that run into one. The length of 1000 comes from the first sample; the second one, 50
    // frames long, is ignored.
    EXPECT_EQ(report.pads[0], (GuideRackImport::Pad{"Verse   1", "VERSE 1", dir / "s/verse.wav", 10, 500, 1000}));
    // Frames 10 to 500 are only part of the 1000 in the file, so the pad needs cropping. The next
    // pad has 0 for both ends, which stands for the whole recording.
    EXPECT_TRUE(report.pads[0].needsCrop());
    EXPECT_EQ(report.pads[1], (GuideRackImport::Pad{"Break Down", "BREAKDOWN", dir / "s/chorus.aif", 0, 0, 2000}));
    EXPECT_FALSE(report.pads[1].needsCrop());
    // The negative end is kept as it was read, but it does not set a limit, so the pad still
    // counts as whole.
    EXPECT_EQ(report.pads[2], (GuideRackImport::Pad{"pre chorus 2", "PRE-CHORUS 2", dir / "s/inner.wav", 0, -5, 300}));
    EXPECT_FALSE(report.pads[2].needsCrop());
    EXPECT_TRUE(report.written.empty());
    EXPECT_FALSE(report.rackURL);
}

// A cue name is the pad name in capitals with single spaces, after known spellings are replaced.
// The replacement can apply to the words before a number, as in "pre chorus 2", and the number
// stays. "Tag2" is not split, and the slash in "4/4" is kept.
TEST(GuideRackRead, DerivesCueNamesFromPadNames)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Verse     1", "VERSE 1"},      {"pre chorus 2", "PRE-CHORUS 2"}, {"Break Down", "BREAKDOWN"},
        {"Turn Around 2", "TURN AROUND 2"}, {"Tag2", "TAG2"},            {"kc up", "KEY CHANGE UP"},
        {"Count In 4/4", "COUNT IN 4/4"}, {"", ""},
    };
    for (const auto& [pad, cue] : cases) EXPECT_EQ(GuideRackImport::cueName(pad), cue) << pad;
}

// The stored path is dead for each pad, so the places are tried in turn: the file name beside the
// preset, the relative path from the preset's folder, the same path from the User Library, then
// the search folders in the order given.
TEST(GuideRackRead, FindsMovedSamplesBesideThePresetThenByRelativePathThenInTheSearchFolders)
{
    test::TempDir dir;
    const fs::path library = dir / "User Library";
    test::writeTone(dir / "racks/beside.wav");
    test::writeTone(dir / "racks/rel/relative.wav");
    test::writeTone(library / "Samples/lib.wav");
    test::writeTone(dir / "search1/a/Kick.WAV");
    test::writeTone(dir / "search2/kick.wav");
    test::writeTone(dir / "search1/._snare.wav");
    test::writeTone(dir / "racks/rel/only-relative.wav");
    // "One" could be found in two places, and the file beside the preset wins. "Two" has nothing
    // beside it and falls to its relative path, and "Three" finds its relative path only under the
    // User Library.
    test::writeRack(dir / "racks/R.adg",
                    {Branch{.name = "One", .path = "/gone/beside.wav", .relative = "rel/relative.wav"},
                     Branch{.name = "Two", .path = "/gone/two.wav", .relative = "rel/relative.wav"},
                     Branch{.name = "Three", .path = "/gone/three.wav", .relative = "Samples/lib.wav"},
                     Branch{.name = "Four", .path = "/gone/KICK.wav"},
                     Branch{.name = "Five", .path = "/gone/snare.wav"},
                     Branch{.name = "Six", .path = "", .relative = "rel/only-relative.wav"}});

    const auto report = GuideRackImport::readPreset(
        dir / "racks/R.adg", {.searchFolders = {dir / "search1", dir / "search2"}, .userLibrary = library});
    ASSERT_EQ(report.pads.size(), 6u);
    EXPECT_EQ(report.pads[0].source, dir / "racks/beside.wav");
    EXPECT_EQ(report.pads[1].source, dir / "racks/rel/relative.wav");
    EXPECT_EQ(report.pads[2].source, library / "Samples/lib.wav");
    // The match ignores letter case, and the first folder wins although its file lies one level
    // deeper than the one in search2.
    EXPECT_EQ(report.pads[3].source, dir / "search1/a/Kick.WAV");
    EXPECT_FALSE(report.pads[4].source) << "an AppleDouble file is never a sample";
    EXPECT_FALSE(report.pads[5].source) << "an empty Path means no sample";
    // Five and Six are the two without a source. The relative path of Six does exist, but an empty
    // Path ends the search before it is tried.
    EXPECT_EQ(report.missing().size(), 2u);
}

// Keys are file names in lower case, so files that differ only in case or folder compete for one
// entry. A fixed walk order decides the winner, whatever order the disk lists them in.
TEST(GuideRackRead, TheSampleIndexKeepsTheFirstFileOfANameInTheWalk)
{
    test::TempDir dir;
    // Made in the opposite order of the walk's. A subfolder's files come where the subfolder
    // sits among its parent's entries, so "A/snare.wav" comes before "Snare.wav".
    for (const char* name : {"one/Voice 2/Kick.wav", "one/Voice/KICK.wav", "one/Snare.wav", "one/A/snare.wav", "two/Hat.wav",
                             "one/Voice 2/hat.wav"})
        test::writeBytes(dir / name, "x");
    // The folders are walked in the order given, so hat.wav comes from two. Inside one, Voice goes
    // before Voice 2; sorting whole paths as text would reverse that, because a space sorts before
    // a slash.
    const auto index = GuideRackImport::sampleIndex({dir / "two", dir / "one"});
    EXPECT_EQ(index, (std::map<std::string, fs::path>{{"kick.wav", dir / "one/Voice/KICK.wav"},
                                                      {"snare.wav", dir / "one/A/snare.wav"},
                                                      {"hat.wav", dir / "two/Hat.wav"}}));
}

// Two kinds of input are read with care: names chosen by the user, and frame numbers that may be
// malformed. A number that does not parse as a whole becomes 0, which means no limit, and does not
// make the import fail.
TEST(GuideRackRead, TakesRenamesAsGivenAndReadsRangesStrictly)
{
    test::TempDir dir;
    test::writeTone(dir / "x.wav", 100);
    const std::string x = (dir / "x.wav").string();
    test::writeRack(dir / "R.adg", {Branch{.name = "Intro", .path = x, .start = "abc", .end = "1.5"},
                                    Branch{.name = "Acapela", .path = x, .start = " 5", .end = "+7"},
                                    Branch{.name = "Pre Chorus", .path = x, .start = "-3"}});
    // A blank rename counts as no rename, so Intro keeps its own cue. The other is trimmed and put
    // in capitals but not respelled.
    const auto report = GuideRackImport::readPreset(dir / "R.adg", {.renames = {{"Intro", "  "}, {"Acapela", "acapela "}}});
    ASSERT_EQ(report.pads.size(), 3u);
    EXPECT_EQ(report.pads[0].cueName, "INTRO");
    // "abc" has no digits and "1.5" has text left over after the 1, so both give 0 rather than a
    // partly read number.
    EXPECT_EQ(report.pads[0].startFrame, 0);
    EXPECT_EQ(report.pads[0].endFrame, 0);
    EXPECT_EQ(report.pads[1].cueName, "ACAPELA") << "a chosen name skips the alias table";
    // A leading space makes " 5" invalid, while the plus sign in "+7" is accepted and a minus is
    // kept, so -3 stays -3.
    EXPECT_EQ(report.pads[1].startFrame, 0);
    EXPECT_EQ(report.pads[1].endFrame, 7);
    EXPECT_EQ(report.pads[2].startFrame, -3);
    // Intro and Acapela differ from their cues only in letter case, which is not reported as a
    // change. Only the added hyphen is.
    EXPECT_EQ(report.nameChanges(), (std::vector<std::pair<std::string, std::string>>{{"Pre Chorus", "PRE-CHORUS"}}));
}

// Two pads with one cue would compete for the same file in MAIN, so the cue is reported, once for
// the pair. The two Tag pads also share a cue, but neither has a sample to copy, so there is no
// clash.
TEST(GuideRackRead, ListsDuplicateCuesOnlyAmongPadsWithSamples)
{
    test::TempDir dir;
    test::writeTone(dir / "x.wav");
    const std::string x = (dir / "x.wav").string();
    test::writeRack(dir / "R.adg", {Branch{.name = "Verse", .path = x}, Branch{.name = "VERSE", .path = x},
                                    Branch{.name = "Tag", .path = "/gone/a.wav"}, Branch{.name = "tag", .path = "/gone/b.wav"}});
    const auto report = GuideRackImport::readPreset(dir / "R.adg", {});
    EXPECT_EQ(report.duplicates(), std::vector<std::string>{"VERSE"});
}

// One pad sample that is not audio, given by the file name it is saved under and the bytes it
// holds.
struct NotARecording {
    const char* label;
    std::string sampleName;
    std::string sampleBytes;  ///< empty: a real recording of 500 frames under that name
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of
// NotARecording. Without it a failure would print the struct as raw bytes.
void PrintTo(const NotARecording& c, std::ostream* os) { *os << c.label; }

class GuideRackNotARecording : public ::testing::TestWithParam<NotARecording> {};

// The odd file comes first and a good one second, so the test also shows that a bad pad does not
// stop the reading of those after it.
TEST_P(GuideRackNotARecording, ReadsThatPadAtNoFramesAndImportsTheOthersWithoutIt)
{
    const NotARecording& c = GetParam();
    test::TempDir dir;
    const fs::path odd = dir / "src" / c.sampleName;
    if (c.sampleBytes.empty())
        test::writeTone(odd, 500);
    else
        test::writeBytes(odd, c.sampleBytes);
    test::writeTone(dir / "src/chorus.wav", 800);
    test::writeRack(dir / "R.adg", {Branch{.name = "Verse", .path = odd.string()}, Branch{.name = "Chorus", .path = (dir / "src/chorus.wav").string()}});

    const GuideRackImport::Report read = GuideRackImport::readPreset(dir / "R.adg", {});
    ASSERT_EQ(read.pads.size(), 2u);
    // The file exists and is therefore a valid source; only its frame count of 0 says that it
    // cannot be played. needsCrop is false as well, because there is no length to compare a range
    // with.
    EXPECT_EQ(read.pads[0].source, odd) << "the pad is reported with what the rack names";
    EXPECT_EQ(read.pads[0].frameCount, 0);
    EXPECT_FALSE(read.pads[0].needsCrop());
    EXPECT_EQ(read.pads[1].frameCount, 800);

    const fs::path root = dir / "lib/Guide Samples";
    const GuideRackImport::Report imported = GuideRackImport::importRack(dir / "R.adg", root, {.read = {.family = "Fam"}});
    EXPECT_EQ(imported.written, std::vector<std::string>{"CHORUS"});
    EXPECT_EQ(imported.unwritten(), std::vector<std::string>{"VERSE"});
    // The full listing shows that no VERSE file was left behind, not even an empty one.
    EXPECT_EQ(test::treeListing(dir / "lib"), (std::vector<std::string>{"Guide Samples", "Guide Samples/Fam", "Guide Samples/Fam/Fam.adg",
                                                                         "Guide Samples/Fam/MAIN", "Guide Samples/Fam/MAIN/CHORUS.wav"}));
}

// The cases vary name and content separately: fake.wav has an audio extension without audio
// inside, so the extension alone cannot decide, and id_rsa has no extension at all. The last
// argument generates the test names, which GoogleTest requires to be unique.
INSTANTIATE_TEST_SUITE_P(GuideRackRead, GuideRackNotARecording,
                         ::testing::Values(NotARecording{"text file", "notes.txt", "hello"}, NotARecording{"text named wav", "fake.wav", "not audio"},
                                           NotARecording{"no extension", "id_rsa", "secret"}),
                         test::LabelName{});

// Both failures arrive as ImportError: a file that cannot be unpacked, and a readable rack in
// which no pad qualifies. A caller needs only one handler for them.
TEST(GuideRackRead, RefusesUnreadablePresetsAndPresetsWithoutNamedPads)
{
    test::TempDir dir;
    test::writeBytes(dir / "junk.adg", "not gzip");
    try {
        GuideRackImport::readPreset(dir / "junk.adg", {});
        FAIL();
    } catch (const GuideRackImport::ImportError& e) {
        EXPECT_STREQ(e.what(), "could not read junk.adg as an Ableton preset");
    }
    // The first pad has a blank name and the second has a name but no sample part, so each fails a
    // different condition and no pad is left to report.
    test::writeRack(dir / "Empty.adg", {Branch{.name = " "}, Branch{.name = "Partless", .samplePart = false}});
    EXPECT_THROW(GuideRackImport::readPreset(dir / "Empty.adg", {}), GuideRackImport::ImportError);
}

}  // namespace selvy
