/*
 * Checks three things: loading a sample into a Drum Rack pad, taking a free pad for a cue, and
 * reading a file's size. The loading tests start from the same two-layer pad, change it in place
 * and read the result back by XML path as text, so number formatting counts too. Where a length
 * matters, a real tone file is written to a temporary directory first. The free-pad test needs a
 * whole track, so it builds a full set instead.
 */
#include "racks/PadSamples.h"

#include "fixtures/AudioFixtures.h"
#include "liveset/XMLElement.h"
#include "racks/CueKeys.h"
#include "racks/GuideSetFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::racks {

namespace X = XMLElement;
namespace fs = std::filesystem;
using test::GuideSetBuilder;
using test::GuideTrackSpec;

namespace {

/// A pad with two sampler layers, the second without a release loop.
std::unique_ptr<pugi::xml_document> twoLayerPad()
{
    GuideSetBuilder builder;
    auto holder = parseFragment(builder.pad({"VERSE", 36, "/old/Verse.wav"}, 0), "pad");
    pugi::xml_node parts = X::descendantsNamed(holder->document_element(), "SampleParts").front();
    // The copy is made before the loop is removed, so the first layer keeps its ReleaseLoop and
    // the two layers differ only in that.
    pugi::xml_node second = parts.append_copy(parts.first_child());
    second.remove_child("ReleaseLoop");
    // pugixml nodes are handles into this document, so a caller has to hold the returned pointer
    // for as long as it uses a pad node from it.
    return holder;
}

}  // namespace

TEST(PadSamples, LoadingAPadPlaysTheWholeFileInEveryLayer)
{
    test::TempDir dir;
    const fs::path file = dir / "Verse Take.wav";
    // Two seconds at 44100 Hz are 88200 frames. The duration is that count, while the end markers
    // name the last frame, counted from 0: 88199.
    fixtures::writeAudio(file, fixtures::tone(2.0, 440, 44100));
    auto holder = twoLayerPad();
    const pugi::xml_node pad = holder->document_element();

    loadPadSample(pad, file);

    const auto refs = X::descendantsNamed(pad, "SampleRef");
    ASSERT_EQ(refs.size(), 2u);
    for (const pugi::xml_node ref : refs) {
        EXPECT_EQ(X::valueAtPath(ref, "FileRef/Path"), file.string());
        EXPECT_EQ(X::valueAtPath(ref, "FileRef/RelativePathType"), "0");
        EXPECT_EQ(X::valueAtPath(ref, "FileRef/OriginalFileSize"), std::to_string(fs::file_size(file)));
        EXPECT_EQ(X::valueAtPath(ref, "DefaultDuration"), "88200");
        EXPECT_EQ(X::valueAtPath(ref, "DefaultSampleRate"), "44100");
    }
    const auto parts = X::descendantsNamed(pad, "MultiSamplePart");
    for (const pugi::xml_node part : parts) {
        EXPECT_EQ(X::valueAtPath(part, "Name"), "Verse Take");
        EXPECT_EQ(X::valueAtPath(part, "SampleStart"), "0");
        EXPECT_EQ(X::valueAtPath(part, "SampleEnd"), "88199");
        EXPECT_EQ(X::valueAtPath(part, "SustainLoop/End"), "88199");
    }
    EXPECT_EQ(X::valueAtPath(parts[0], "ReleaseLoop/End"), "88199");
    EXPECT_FALSE(X::firstChildNamed(parts[1], "ReleaseLoop")) << "a missing loop is not added";
}

TEST(PadSamples, AMissingFileIsStillPointedAtButKeepsTheOldLengths)
{
    auto holder = twoLayerPad();
    const pugi::xml_node pad = holder->document_element();
    // With no file to measure, the duration of 1000 and the end at 999 stay as the builder wrote
    // them; path and name still change, and the size becomes 0.
    loadPadSample(pad, "/no/such/Bridge.wav");
    const pugi::xml_node ref = X::descendantsNamed(pad, "SampleRef").front();
    EXPECT_EQ(X::valueAtPath(ref, "FileRef/Path"), "/no/such/Bridge.wav");
    EXPECT_EQ(X::valueAtPath(ref, "FileRef/OriginalFileSize"), "0");
    EXPECT_EQ(X::valueAtPath(ref, "DefaultDuration"), "1000");
    const pugi::xml_node part = X::descendantsNamed(pad, "MultiSamplePart").front();
    EXPECT_EQ(X::valueAtPath(part, "Name"), "Bridge");
    EXPECT_EQ(X::valueAtPath(part, "SampleEnd"), "999");
}

TEST(PadSamples, ASampleRateKeepsOnlyWholeHertz)
{
    test::TempDir dir;
    const fs::path file = dir / "Tag.wav";
    fixtures::writeAudio(file, fixtures::tone(0.5, 440, 48000));
    auto holder = twoLayerPad();
    loadPadSample(holder->document_element(), file);
    EXPECT_EQ(X::valueAtPath(X::descendantsNamed(holder->document_element(), "SampleRef").front(), "DefaultSampleRate"), "48000");
}

TEST(PadSamples, AFreePadIsTakenFromTheTopOfTheRack)
{
    GuideSetBuilder builder;
    GuideTrackSpec lane;
    // The eight pads take notes 36 to 43 in order; the extra one is made unplayable below.
    lane.pads = test::padsFor({"A", "B", "C", "D", "E", "F", "G", "H"}, 36);
    lane.pads.push_back({"Unplayable", 0, "/x.wav"});
    ALSDocument document = builder.document({lane});
    const pugi::xml_node track = document.root().child("LiveSet").child("Tracks").first_child();
    // A pad storing 0 plays "note 128", which no clip can play.
    X::setAttributeValue(X::descendantsNamed(X::descendantsNamed(track, "DrumBranch").back(), "ReceivingNote").front(), "Value", "0");

    // The search goes down from the top: 43 and 42 are used, so 41 is taken and added to the set,
    // which keeps a second cue off the same pad.
    std::set<int64_t> used = {43, 42};
    EXPECT_EQ(assignCueToFreePad("Last Time", "/cues/Last Time.wav", track, used), 41);
    EXPECT_EQ(used, (std::set<int64_t>{41, 42, 43}));
    // Pads are in document order, so index 5 is note 36 + 5 = 41.
    const pugi::xml_node pad = X::descendantsNamed(track, "DrumBranch")[5];
    EXPECT_EQ(padName(pad), "Last Time");
    EXPECT_EQ(X::valueAtPath(pad, "Name/UserName"), "Last Time");
    EXPECT_EQ(X::valueAtPath(X::descendantsNamed(pad, "FileRef").front(), "Path"), "/cues/Last Time.wav");

    std::set<int64_t> all;
    for (int64_t note = 0; note < 128; ++note) all.insert(note);
    EXPECT_EQ(assignCueToFreePad("Tag", "/cues/Tag.wav", track, all), std::nullopt);
    // Without a track there is no pad to give, even though most notes in the set are still free.
    EXPECT_EQ(assignCueToFreePad("Tag", "/cues/Tag.wav", pugi::xml_node(), used), std::nullopt);
}

TEST(PadSamples, FileSizeIsAbsentForAMissingFile)
{
    test::TempDir dir;
    test::writeBytes(dir / "five.bin", "12345");
    EXPECT_EQ(fileSize(dir / "five.bin"), 5u);
    // A missing file gives no value rather than 0, so it can be told from an empty one.
    EXPECT_EQ(fileSize(dir / "none.bin"), std::nullopt);
}

}  // namespace selvy::racks
