/*
 * Checks the clean-up steps that run on the XML of a merged set: links to missing track groups,
 * empty group tracks, the groove pool, grooves on click tracks and overlapping clips. Each test
 * parses a small set, runs one step on it in place and compares the values or elements left in the
 * tree. The steps are called separately here, so none of the tests relies on another step having
 * run. In the links they clear, -1 stands for no reference.
 */
#include "merger/ALSMergerCleanup.h"

#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvy {

namespace {

// Collects the values in document order. An element without a Value adds an empty string, so the
// result keeps one entry per element.
std::vector<std::string> values(pugi::xml_node root, const char* element)
{
    std::vector<std::string> found;
    for (pugi::xml_node node : XMLElement::descendantsNamed(root, element)) found.push_back(node.attribute("Value").value());
    return found;
}

// Takes the times as text, which allows a start that is not a number and shows whether an end was
// rewritten.
std::string clip(const char* start, const char* end)
{
    return std::string("<AudioClip><CurrentStart Value=\"") + start + "\"/><CurrentEnd Value=\"" + end + "\"/></AudioClip>";
}

// Places the clips where the arrangement of an audio track keeps its events. A group of "-1" makes
// it a top-level track.
std::string audioTrack(const char* group, const std::string& clips)
{
    return std::string("<AudioTrack><TrackGroupId Value=\"") + group +
           "\"/><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events>" + clips +
           "</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>";
}

}  // namespace

// Of the six links only "12" is a number with no matching group, so it alone becomes -1. "abc" and
// the empty value are left alone, and "+5" keeps its spelling.
TEST(MergerCleanup, DanglingLinkedGroupLinksAreCleared)
{
    ALSDocument document = ALSDocument::parse(
        "<Ableton><LiveSet><LinkedTrackGroups><LinkedTrackGroup Id=\"5\"/><LinkedTrackGroup Id=\"9\"/><LinkedTrackGroup Id=\"x\"/>"
        "</LinkedTrackGroups><Tracks>"
        "<AudioTrack><LinkedTrackGroupId Value=\"9\"/></AudioTrack><AudioTrack><LinkedTrackGroupId Value=\"12\"/></AudioTrack>"
        "<AudioTrack><LinkedTrackGroupId Value=\"-1\"/></AudioTrack><AudioTrack><LinkedTrackGroupId Value=\"abc\"/></AudioTrack>"
        "<AudioTrack><LinkedTrackGroupId Value=\"\"/></AudioTrack><AudioTrack><LinkedTrackGroupId Value=\"+5\"/></AudioTrack>"
        "</Tracks></LiveSet></Ableton>",
        "links.als");
    ALSMerger::resetDanglingLinkedGroupIds(document.root());
    EXPECT_EQ(values(document.root(), "LinkedTrackGroupId"), (std::vector<std::string>{"9", "-1", "-1", "abc", "", "+5"}));
}

// Group 11 lies inside group 10, so 10 becomes empty only after 11 has been removed; a single pass
// would leave it behind. Group 20 stays because track 21 names it, and the group without an Id
// goes because nothing can refer to it.
TEST(MergerCleanup, EmptyGroupsGoPassByPassNestedOnesToo)
{
    ALSDocument document = ALSDocument::parse(
        "<Ableton><LiveSet><Tracks>"
        "<GroupTrack Id=\"10\"><TrackGroupId Value=\"-1\"/></GroupTrack>"
        "<GroupTrack Id=\"11\"><TrackGroupId Value=\"10\"/></GroupTrack>"
        "<GroupTrack Id=\"20\"><TrackGroupId Value=\"-1\"/></GroupTrack>"
        "<AudioTrack Id=\"21\"><TrackGroupId Value=\"20\"/></AudioTrack>"
        "<GroupTrack><TrackGroupId Value=\"-1\"/></GroupTrack>"
        "<ReturnTrack Id=\"30\"/>"
        "</Tracks></LiveSet></Ableton>",
        "groups.als");
    const pugi::xml_node tracks = document.root().child("LiveSet").child("Tracks");
    ALSMerger::removeEmptyGroupTracks(tracks);
    std::vector<std::string> left;
    // Joins element name and Id, so a surviving group without an Id would show up as a bare
    // "GroupTrack".
    for (pugi::xml_node track : XMLElement::childElements(tracks)) left.push_back(std::string(track.name()) + track.attribute("Id").value());
    EXPECT_EQ(left, (std::vector<std::string>{"GroupTrack20", "AudioTrack21", "ReturnTrack30"}));
}

TEST(MergerCleanup, TheGroovePoolGetsTheGroovesItsClipsPlayWith)
{
    struct Case {
        const char* label;
        // Ids of the grooves the song can supply; the document itself refers to 3, 7 and 12 and
        // already has 7 in its pool.
        std::vector<std::string> tableIds;
        std::vector<std::string> poolAfter;
        std::vector<std::string> referencesAfter;
    };
    // A groove is copied once however many clips use it, and 4 is not copied because nothing
    // refers to it. A reference found in neither the pool nor the table becomes -1. In the last
    // case 12 is added before 3 because the ids are compared as text.
    const std::vector<Case> cases = {
        {"copied once", {"3", "4"}, {"7", "3"}, {"3", "3", "7", "-1", "-1"}},
        {"missing ones are cleared", {"4"}, {"7"}, {"-1", "-1", "7", "-1", "-1"}},
        {"ascending text order", {"3", "12"}, {"7", "12", "3"}, {"3", "3", "7", "-1", "12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ALSDocument document = ALSDocument::parse(
            "<Ableton><LiveSet><Tracks><AudioTrack><GrooveId Value=\"3\"/><GrooveId Value=\"3\"/><GrooveId Value=\"7\"/>"
            "<GrooveId Value=\"-1\"/><GrooveId Value=\"12\"/><GrooveId/></AudioTrack></Tracks>"
            "<GroovePool><Grooves><Groove Id=\"7\"/></Grooves></GroovePool></LiveSet></Ableton>",
            "grooves.als");
        std::string songXml = "<Ableton><LiveSet><GroovePool><Grooves>";
        for (const std::string& id : c.tableIds) songXml += "<Groove Id=\"" + id + "\"><Name Value=\"g" + id + "\"/></Groove>";
        // The table holds node handles into this document, so it has to stay alive until the merge
        // below is done.
        const ALSDocument song = ALSDocument::parse(songXml + "</Grooves></GroovePool></LiveSet></Ableton>", "song.als");
        ALSMerger::GrooveTable table;
        for (pugi::xml_node groove : song.root().child("LiveSet").child("GroovePool").child("Grooves").children("Groove"))
            table.emplace(groove.attribute("Id").value(), groove);

        ALSMerger::mergeGroovePool(document.root(), table);
        std::vector<std::string> pool;
        for (pugi::xml_node groove : document.root().child("LiveSet").child("GroovePool").child("Grooves").children("Groove"))
            pool.push_back(groove.attribute("Id").value());
        EXPECT_EQ(pool, c.poolAfter);
        std::vector<std::string> references = values(document.root(), "GrooveId");
        references.pop_back();  // the one without a Value stays without one
        EXPECT_EQ(references, c.referencesAfter);
        // Checked on the attribute itself, because the list of values cannot tell a missing Value
        // from an empty one.
        EXPECT_FALSE(XMLElement::descendantsNamed(document.root(), "GrooveId").back().attribute("Value"));
    }
}

// "Click 2" and "CLICK" match, so the case is ignored, while "My Click" does not begin with the
// word and keeps its groove.
TEST(MergerCleanup, ClickTracksLoseTheirGrooves)
{
    ALSDocument document = ALSDocument::parse(
        "<Ableton><LiveSet><Tracks>"
        "<AudioTrack><Name><EffectiveName Value=\"Click 2\"/></Name><GrooveId Value=\"4\"/><GrooveId Value=\"-1\"/><GrooveId/></AudioTrack>"
        "<AudioTrack><Name><EffectiveName Value=\"My Click\"/></Name><GrooveId Value=\"4\"/></AudioTrack>"
        "<MidiTrack><Name><EffectiveName Value=\"CLICK\"/></Name><GrooveId Value=\"6\"/></MidiTrack>"
        "</Tracks></LiveSet></Ableton>",
        "click.als");
    // The count covers changed elements only: the 4 and the missing Value on the first track and
    // the 6 on the last. The existing -1 is not counted, so a second run returns 0.
    EXPECT_EQ(ALSMerger::clearClickGrooves(document.root()), 3);
    EXPECT_EQ(values(document.root(), "GrooveId"), (std::vector<std::string>{"-1", "-1", "-1", "4", "-1"}));
    EXPECT_EQ(ALSMerger::clearClickGrooves(document.root()), 0);
}

// Clips are compared in order of their start, not in document order. On the first track the clip
// from 0 to 10 runs into the one starting at 8 and is cut to "8.0", although it comes later in the
// file. The clip ending at 16 only touches its successor, and the one starting at "x" takes no
// part.
TEST(MergerCleanup, OverlappingTopLevelClipsAreCutBackToTheNextStart)
{
    ALSDocument document = ALSDocument::parse(
        "<Ableton><LiveSet><Tracks>" + audioTrack("-1", clip("8", "16") + clip("0", "10") + clip("16", "20") + clip("x", "30")) +
            audioTrack("4", clip("0", "10") + clip("8", "16")) + audioTrack("-1", clip("0", "4") + clip("3.9999995", "8")) +
            audioTrack("-1", clip("2", "6") + clip("2", "9")) + "</Tracks></LiveSet></Ableton>",
        "overlaps.als");
    ALSMerger::trimOverlappingClips(document.root().child("LiveSet").child("Tracks"));
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(document.root().child("LiveSet").child("Tracks"));
    EXPECT_EQ(values(tracks[0], "CurrentEnd"), (std::vector<std::string>{"16", "8.0", "20", "30"}));
    EXPECT_EQ(values(tracks[1], "CurrentEnd"), (std::vector<std::string>{"10", "16"}));  // inside a group
    // The overlap is 0.0000005, small enough to pass as rounding, so both ends keep their original
    // text.
    EXPECT_EQ(values(tracks[2], "CurrentEnd"), (std::vector<std::string>{"4", "8"}));    // within the tolerance
    EXPECT_EQ(values(tracks[3], "CurrentEnd"), (std::vector<std::string>{"2.0", "9"}));  // same start: the first gets no length
}

}  // namespace selvy
