// Which guide and click lanes a set carries, stem files by keyword, and the family that can
// speak a song's sections.
#include "cues/GuideClickDetector.h"
#include "cues/GuideFamilyChoice.h"
#include "liveset/SetFixtures.h"
#include "packs/GuidePackIndex.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {
namespace {

namespace fs = std::filesystem;
using GuideClickDetector::Availability;

// Puts a group id ahead of the track's first Name element, which marks the track as sitting inside
// a group. A track without that element would make insert throw, since find then returns npos.
std::string inGroup(std::string track)
{
    const size_t name = track.find("<Name>");
    return track.insert(name, "<TrackGroupId Value=\"12\"/>");
}

// The expected pairs read guide first, then click.
TEST(GuideClickDetector, FindsTopLevelGuideAndClickMidiTracks)
{
    const std::string cuesPlugin =
        "<PluginDevice><PluginDesc><Vst3PluginInfo><Name Value='AbleSet Cues'/></Vst3PluginInfo></PluginDesc></PluginDevice>";
    struct Case {
        const char* what;
        std::string tracks;
        Availability expected;
    };
    const std::vector<Case> cases = {
        {"both lanes", test::trackXML("MidiTrack", "+GUIDE") + test::trackXML("MidiTrack", "CLICK"), {true, true}},
        {"names compare upper-cased", test::trackXML("MidiTrack", "+guide cues") + test::trackXML("MidiTrack", "click 2"), {true, true}},
        {"a loop guide counts", test::trackXML("MidiTrack", "+LOOPGUIDE"), {true, false}},
        {"a jump guide alone does not", test::trackXML("MidiTrack", "+JUMPGUIDE"), {false, false}},
        {"a click inside a group does not", inGroup(test::trackXML("MidiTrack", "CLICK")), {false, false}},
        {"an audio click never counts", test::trackXML("AudioTrack", "CLICK") + test::trackXML("AudioTrack", "+GUIDE"), {false, false}},
        {"the cues plug-in makes a guide", test::trackXML("MidiTrack", "Cues", "", cuesPlugin), {true, false}},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        // The same path is rewritten for each case, so an answer remembered by path alone would
        // fail here.
        const auto set = dir / "Song.als";
        test::parseSet(c.tracks).write(set);
        EXPECT_EQ(GuideClickDetector::midiPresent(set), c.expected) << c.what;
    }
    test::writeBytes(dir / "broken.als", "not a set");
    // An unreadable set and an absent one both give the default Availability instead of an
    // exception.
    EXPECT_EQ(GuideClickDetector::midiPresent(dir / "broken.als"), Availability{});
    EXPECT_EQ(GuideClickDetector::midiPresent(dir / "missing.als"), Availability{});
}

TEST(GuideClickDetector, FindsAStemByKeyword)
{
    test::TempDir dir;
    EXPECT_FALSE(GuideClickDetector::audioFile("click", dir.path()).has_value());
    // A dot file does not count as a stem even though its name holds the keyword.
    test::writeBytes(dir / ".click.wav", "x");
    EXPECT_FALSE(GuideClickDetector::audioFile("click", dir.path()).has_value());
    test::writeBytes(dir / "Click.wav", "x");
    test::writeBytes(dir / "Click.ogg", "x");
    test::writeBytes(dir / "Click.txt", "x");
    // The keyword matches in either case, the .txt file is passed over, and the .ogg is chosen
    // over the .wav.
    EXPECT_EQ(GuideClickDetector::audioFile("CLICK", dir.path()), dir / "Click.ogg");
    EXPECT_EQ(GuideClickDetector::audioFile("guide", dir.path()), std::nullopt);
    EXPECT_FALSE(GuideClickDetector::audioFile("click", dir / "missing").has_value());
}

// Builds a small pack on disk for each test, where a family is a folder path and its cues are file
// names, such as A/Male/MAIN/Voice - CHORUS.wav.
class GuideFamilyChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        family("A/Female", {"VERSE 1", "CHORUS", "BRIDGE"});
        family("A/Male", {"VERSE 1", "PRE-CHORUS", "CHORUS"});
        // Spelled without the hyphen on purpose: it has to count for the same section as A/Male's
        // PRE-CHORUS.
        family("B/Male", {"VERSE 1", "Pre Chorus", "CHORUS"});
        // Zed is written before Alpha, so creation order would give the wrong winner when the two
        // tie.
        family("Zed", {"TAG"});
        family("Alpha", {"TAG"});
        // The index is built from the folder, so the cue files have to exist first.
        index = GuidePackIndex::build(dir.path());
        // A fatal failure in SetUp makes the framework skip the test body, so choose can
        // dereference the index.
        ASSERT_TRUE(index.has_value());
    }
    void family(const std::string& name, const std::vector<std::string>& cues)
    {
        for (const auto& cue : cues) test::writeBytes(dir / (name + "/MAIN/Voice - " + cue + ".wav"), "x");
    }
    std::string choose(const std::vector<std::string>& names, const std::string& current)
    {
        return GuidePack::familySpeaking(*index, names, current);
    }

    test::TempDir dir;
    std::optional<GuidePackIndex> index;
};

TEST_F(GuideFamilyChoice, PicksTheFamilyThatSpeaksMostSections)
{
    // The key upper-cases, turns the hyphen into a space, trims the ends and folds the tab and
    // space into one.
    EXPECT_EQ(GuidePack::familyNameKey(" Pre-Chorus\t 2 "), "PRE CHORUS 2");
    const std::vector<std::string> song = {"Verse 1", "Pre-Chorus", "Chorus"};
    // A/Male and B/Male speak all three; A/Female two.
    EXPECT_EQ(choose(song, "A/Female"), "A/Male");  // same vendor first
    EXPECT_EQ(choose(song, "B/Male"), "B/Male");    // a tie keeps the family in use
    // With no current family, A/Male and B/Male tie at three sections and A/Male wins.
    EXPECT_EQ(choose(song, ""), "A/Male");
    // Both speak the one section, so Alpha comes first here, while on the next line being in use
    // decides for Zed.
    EXPECT_EQ(choose({"Tag"}, ""), "Alpha");
    EXPECT_EQ(choose({"Tag"}, "Zed"), "Zed");
}

TEST_F(GuideFamilyChoice, KeepsTheCurrentFamilyWhenNothingIsBetter)
{
    EXPECT_EQ(choose({}, "A/Female"), "A/Female");
    // Blank names ask for no section, so the result matches that of an empty song.
    EXPECT_EQ(choose({"  ", "\n"}, "A/Female"), "A/Female");
    // No family speaks this section, so the empty current name comes back unchanged.
    EXPECT_EQ(choose({"Outro"}, ""), "");
    // The last argument limits the candidates. Three other families speak VERSE 1 but are not
    // listed, and Alpha speaks it no more than Zed does, so Zed stays.
    EXPECT_EQ(GuidePack::familySpeaking(*index, {"Verse 1"}, "Zed", std::vector<std::string>{"Zed", "", "Alpha"}), "Zed");
}

}  // namespace
}  // namespace selvy
