/*
 * Checks how cue names are reduced to comparable keys and how those keys lead to notes, numbers,
 * clips and drum pads. The name tests are plain tables of input and result. The clip tests parse
 * small fragments, and the pad tests build a guide set with GuideSetBuilder, adjust its XML and
 * list the pads from its root.
 */
#include "racks/CueKeys.h"

#include "liveset/XMLElement.h"
#include "racks/GuideSetFixtures.h"

#include <gtest/gtest.h>

namespace selvy::racks {

namespace X = XMLElement;
using test::GuideSetBuilder;
using test::GuideTrackSpec;

TEST(CueKeys, CueKeyIgnoresCaseBlanksHyphensAndAliases)
{
    // Blanks and hyphens vanish inside the words, but one blank stays before a number, so "pre
    // chorus  2" becomes "PRECHORUS 2". A number typed against the word stays there, which keeps
    // "Verse2" and "Verse 2" apart. The alias turns "kc" into KEYCHANGE.
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"Count-In", "COUNTIN"}, {" COUNT IN\t", "COUNTIN"}, {"Verse 2", "VERSE 2"},     {"Turn Around", "TURNAROUND"},
        {"TAG 10", "TAG 10"},    {"pre chorus  2", "PRECHORUS 2"}, {"PRE-CHORUS 2", "PRECHORUS 2"},
        {"kc up", "KEYCHANGEUP"}, {"Verse2", "VERSE2"},  {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cueKey(c.name), c.key) << c.name;
}

TEST(CueKeys, CueNumberReadsOnlyANumberAfterWhiteSpace)
{
    EXPECT_EQ(cueNumber("Verse 12"), 12);
    EXPECT_EQ(cueNumber("Verse"), 0);
    EXPECT_EQ(cueNumber("Verse2"), 0);
    // A number too large to hold gives 0, the same answer as no number.
    EXPECT_EQ(cueNumber("Verse 99999999999999999999999"), 0);
}

TEST(CueKeys, StripNumberSuffixRemovesOnlyADashAndDigits)
{
    EXPECT_EQ(stripNumberSuffix("CHORUS-03"), "CHORUS");
    EXPECT_EQ(stripNumberSuffix("PRE-CHORUS"), "PRE-CHORUS");
    EXPECT_EQ(stripNumberSuffix("VERSE-"), "VERSE-");
    // Only the end of the name is looked at, so the earlier dash stays.
    EXPECT_EQ(stripNumberSuffix("Voice - Verse-2"), "Voice - Verse");
    EXPECT_EQ(stripNumberSuffix("TAG"), "TAG");
}

TEST(CueKeys, NoteForCueFindsADigitThroughItsNumberWord)
{
    const std::map<std::string, int64_t> notes = {{"THREE", 5}, {"VERSE 2", 7}};
    // The map has no "3", so the match comes from THREE. "9" fails below because the map has no
    // entry for its word either.
    EXPECT_EQ(noteForCue("3", notes), 5);
    EXPECT_EQ(noteForCue("verse  2", notes), 7);
    EXPECT_EQ(noteForCue("9", notes), std::nullopt);
    EXPECT_EQ(noteForCue("CHORUS", notes), std::nullopt);
}

TEST(CueKeys, ClipNoteKeyTakesTheFirstKeyTrackThatPlays)
{
    // The first key track has a key but no notes, the second has a note but an unreadable key.
    // Both are passed over, and 42 comes from the third.
    auto holder = parseFragment(
        "<MidiClip><Notes><KeyTracks>"
        "<KeyTrack Id=\"0\"><Notes/><MidiKey Value=\"40\"/></KeyTrack>"
        "<KeyTrack Id=\"1\"><Notes><MidiNoteEvent Time=\"0\"/></Notes><MidiKey Value=\"x\"/></KeyTrack>"
        "<KeyTrack Id=\"2\"><Notes><MidiNoteEvent Time=\"0\"/></Notes><MidiKey Value=\"42\"/></KeyTrack>"
        "</KeyTracks></Notes></MidiClip>",
        "clip");
    EXPECT_EQ(clipNoteKey(holder->document_element()), 42);
    auto silent = parseFragment("<MidiClip><Notes><KeyTracks/></Notes></MidiClip>", "clip");
    EXPECT_EQ(clipNoteKey(silent->document_element()), std::nullopt);
}

TEST(CueKeys, ClipNameAndColourCreateTheirChildWhenMissing)
{
    auto holder = parseFragment("<MidiClip><Name Value=\"old\"/></MidiClip>", "clip");
    const pugi::xml_node clip = holder->document_element();
    setClipName(clip, "VERSE");
    setClipColor(clip, 13);
    EXPECT_EQ(X::valueAtPath(clip, "Name"), "VERSE");
    EXPECT_EQ(X::valueAtPath(clip, "Color"), "13");
    // The existing Name was changed in place; a second one beside it would make this 2.
    EXPECT_EQ(X::childrenNamed(clip, "Name").size(), 1u);
}

TEST(CueKeys, GuidePadsAreListedByNote)
{
    GuideSetBuilder builder;
    GuideTrackSpec guide;
    // Listed with note 37 before 36, so the result shows the sorting.
    guide.pads = {{"CHORUS", 37, "/x/Voice - Chorus-2.wav"}, {"VERSE", 36, "/x/Verse.wav"}, {"", 38, "/x/y.wav"}};
    ALSDocument document = builder.document({guide});
    // Live keeps the relative path the pads list their samples by.
    for (const pugi::xml_node path : X::descendantsNamed(document.root(), "RelativePath"))
        X::setAttributeValue(path, "Value", "Samples/Voice - Chorus-2.wav");
    // Strips the third pad of its note and name to reach the defaults checked below.
    const pugi::xml_node last = X::descendantsNamed(document.root(), "DrumBranch").back();
    last.child("BranchInfo").remove_child("ReceivingNote");
    last.child("Name").remove_child("EffectiveName");

    const auto pads = guidePads(document.root());
    ASSERT_EQ(pads.size(), 3u);
    // The sample name loses its folder, its extension and the "-2" suffix.
    EXPECT_EQ(pads[0], (GuidePad{"VERSE", 36, "Voice - Chorus"}));
    EXPECT_EQ(pads[1].name, "CHORUS");
    EXPECT_EQ(pads[2], (GuidePad{"?", 128, "Voice - Chorus"}));
    // Given a path, a set that cannot be found yields an empty list, not an exception.
    EXPECT_TRUE(guidePads(std::filesystem::path("/no/such/set.als")).empty());
}

TEST(CueKeys, AGuidePadsCountInSampleKeepsItsMeter)
{
    // The "-4" in "4-4" looks like a number suffix but belongs to the meter and stays. "6-8-2"
    // loses only its "-2", and without a meter "COUNTIN-2" is cut as usual.
    const std::pair<std::string, std::string> cases[] = {
        {"Samples/COUNTIN 4-4.wav", "COUNTIN 4-4"}, {"Samples/COUNTIN 6-8-2.wav", "COUNTIN 6-8"}, {"Samples/COUNTIN-2.wav", "COUNTIN"},
        {"Samples/CHORUS-03.wav", "CHORUS"}};
    for (const auto& [path, sample] : cases) {
        GuideSetBuilder builder;
        GuideTrackSpec guide;
        guide.pads = {{"COUNTIN 4/4", 36, "/x/" + path}};
        ALSDocument document = builder.document({guide});
        for (const pugi::xml_node relative : X::descendantsNamed(document.root(), "RelativePath")) X::setAttributeValue(relative, "Value", path);
        const auto pads = guidePads(document.root());
        ASSERT_EQ(pads.size(), 1u) << path;
        EXPECT_EQ(pads[0].sample, sample) << path;
    }
}

}  // namespace selvy::racks
