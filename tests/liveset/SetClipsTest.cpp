#include "liveset/SetClips.h"

#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"
#include "SetFixtures.h"

#include <gtest/gtest.h>

namespace selvy {

using namespace TemplateSongBuilder;
using test::clipXML;
using test::parseSet;
using test::trackXML;

TEST(SetClips, ClipsOnTrackListsNamedClipsByStart)
{
    const std::string clips = clipXML("MidiClip", "16", nullptr) + clipXML("MidiClip", "0", "Verse") + clipXML("MidiClip", "8", "Chorus") +
                              clipXML("MidiClip", "x", "Unreadable") + clipXML("MidiClip", "12", "") + clipXML("MidiClip", "4", " ") +
                              clipXML("MidiClip", "8", "Chorus 2") + "<MidiClipSlot/>";
    const ALSDocument doc = parseSet(trackXML("MidiTrack", "SECTIONS +CC", clips));
    const std::vector<TimedName> expected{{0, "Verse"}, {4, " "}, {8, "Chorus"}, {8, "Chorus 2"}};
    EXPECT_EQ(clipsOnTrack(doc.root(), "SECTIONS"), expected);
}

TEST(SetClips, ClipsOnTrackReadsAudioClipsAndIsEmptyWithoutTrackOrContainer)
{
    const ALSDocument doc = parseSet(trackXML("AudioTrack", "+GUIDE Voice", clipXML("AudioClip", "2.5", "Intro")) +
                                     "<MidiTrack><Name><EffectiveName Value='Bare'/></Name></MidiTrack>");
    EXPECT_EQ(clipsOnTrack(doc.root(), "+GUIDE"), (std::vector<TimedName>{{2.5, "Intro"}}));
    EXPECT_TRUE(clipsOnTrack(doc.root(), "Bare").empty());
    EXPECT_TRUE(clipsOnTrack(doc.root(), "Missing").empty());
}

TEST(SetClips, TrackHasClipsLooksOnlyAtClipElementsInTheContainer)
{
    const ALSDocument doc = parseSet(trackXML("AudioTrack", "Full", clipXML("AudioClip", "0", nullptr)) +
                                     trackXML("AudioTrack", "Empty", "<Other/>") + "<AudioTrack/>");
    EXPECT_TRUE(trackHasClips(trackNamed(doc.root(), "Full")));
    EXPECT_FALSE(trackHasClips(trackNamed(doc.root(), "Empty")));
    EXPECT_FALSE(trackHasClips(XMLElement::childElements(XMLElement::firstChildNamed(doc.liveSet(), "Tracks")).back()));
}

TEST(SetClips, RealSetListsArrangementClipsButNotTakeLanes)
{
    SKIP_WITHOUT_CORPUS();
    const ALSDocument doc = ALSDocument::load(test::corpusDir() / "als" / "live11-vocal.als");
    EXPECT_EQ(clipsOnTrack(doc.root(), "1-Audio"), (std::vector<TimedName>{{159.5625, "Audio 3"}}));
    EXPECT_EQ(clipsOnTrack(doc.root(), "2-"), (std::vector<TimedName>{{0, "helios 2"}}));
    EXPECT_TRUE(trackHasClips(trackNamed(doc.root(), "1-Audio")));
}

TEST(SetSelections, KeepClipsSlotsAndElementsWithNotesInOrder)
{
    auto holder = parseFragment(
        "<H><AudioClip Id='1'/><ClipSlot Id='2'/><MidiClip Id='3'><Notes><KeyTrack><MidiNoteEvent/></KeyTrack></Notes></MidiClip>"
        "<ClipSlotList Id='4'/><Clip Id='5'/><MidiClip Id='6'/></H>",
        "holder");
    const auto elements = XMLElement::childElements(holder->document_element());
    auto ids = [](const std::vector<pugi::xml_node>& nodes) {
        std::vector<int> out;
        for (pugi::xml_node n : nodes) out.push_back(n.attribute("Id").as_int());
        return out;
    };
    EXPECT_EQ(ids(clipElements(elements)), (std::vector<int>{1, 3, 5, 6}));
    EXPECT_EQ(ids(clipSlotElements(elements)), (std::vector<int>{2}));
    EXPECT_EQ(ids(elementsWithNotes(elements)), (std::vector<int>{3}));
}

TEST(SetSelections, NameKeysCutBeforeTheBraceTrimAndUpperCase)
{
    const std::vector<std::string> texts{"Verse 1 {Artist}", "  chorus\t", "{only braces}", "straße", "Bridge\u00A0"};
    EXPECT_EQ(nameKeys(texts), (std::vector<std::string>{"VERSE 1", "CHORUS", "", "STRASSE", "BRIDGE"}));
}

TEST(SetSelections, RowsWithTextDropRowsWhoseTextIsOnlyHorizontalSpace)
{
    struct Row {
        double beat;
        std::string name;
    };
    const std::vector<Row> rows{{0, "Verse"}, {1, ""}, {2, " \t"}, {3, "\u2003"}, {4, "\n"}};
    const auto kept = rowsWithText(rows, [](const Row& row) { return row.name; });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].beat, 0);
    EXPECT_EQ(kept[1].beat, 4) << "a line break is not horizontal space";
}

}  // namespace selvy
