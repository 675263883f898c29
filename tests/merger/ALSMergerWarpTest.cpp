/*
 * Checks how a clip's start, end and warp markers are rewritten when the merger cuts it or when
 * the tempo changes beneath it. The fixtures use a tempo of 120, where one beat lasts half a
 * second, so the expected seconds can be worked out by hand. Each test wraps clip XML in a
 * WarpClip, which keeps the parsed document alive, calls one ALSMerger function and reads markers
 * and loop values back as text. Warped clips have their marker line preserved, while unwarped
 * clips get two fresh markers that state their speed.
 */
#include "merger/ALSMergerWarp.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace selvy {

namespace {

using Marker = std::tuple<std::string, std::string, std::string>;  // Id, SecTime, BeatTime

/// An arrangement clip: warped or not, its start and end, LoopStart and markers (sec, beat).
std::string warpClipXml(bool warped, const char* start, const char* end, const char* loopStart,
                        const std::vector<std::pair<const char*, const char*>>& markers, const char* extraLoop = "")
{
    // LoopEnd and OutMarker 40, HiddenLoopEnd 2 and LeftTime 9 are fixed values that differ from
    // the expected results, so a test can tell a rewritten value from one left alone.
    std::string xml = std::string("<AudioClip Time=\"") + start + "\"><CurrentStart Value=\"" + start + "\"/><CurrentEnd Value=\"" + end +
                      "\"/><Loop><LoopStart Value=\"" + loopStart + "\"/><LoopEnd Value=\"40\"/><OutMarker Value=\"40\"/>"
                      "<HiddenLoopEnd Value=\"2\"/>" + extraLoop + "</Loop><IsWarped Value=\"" + (warped ? "true" : "false") +
                      "\"/><ScrollerTimePreserver><LeftTime Value=\"9\"/></ScrollerTimePreserver><WarpMarkers>";
    // Ids count up from 0, so with two markers the next free Id is 2, which is what an inserted
    // marker is expected to carry.
    int id = 0;
    for (const auto& [seconds, beat] : markers)
        xml += "<WarpMarker Id=\"" + std::to_string(id++) + "\" SecTime=\"" + seconds + "\" BeatTime=\"" + beat + "\"/>";
    return xml + "</WarpMarkers></AudioClip>";
}

// Returns the markers in file order with their raw texts. An original marker therefore reads "2"
// where a computed one reads "2.0".
std::vector<Marker> markersOf(pugi::xml_node clip)
{
    std::vector<Marker> found;
    for (pugi::xml_node marker : clip.child("WarpMarkers").children("WarpMarker"))
        found.emplace_back(marker.attribute("Id").value(), marker.attribute("SecTime").value(), marker.attribute("BeatTime").value());
    return found;
}

// A missing child gives an empty string, so a value read back for HiddenLoopStart proves that the
// element was created, as the fixture has none.
std::string loopValue(pugi::xml_node clip, const char* name) { return clip.child("Loop").child(name).attribute("Value").value(); }

// Owns the document that the clip's node points into. The node from clip() is valid only as long
// as this object lives.
struct WarpClip {
    explicit WarpClip(const std::string& xml) : document(ALSDocument::parse("<Ableton>" + xml + "</Ableton>", "clip.als")) {}
    pugi::xml_node clip() const { return document.root().child("AudioClip"); }
    ALSDocument document;
};

// One tempo point at beat 0, so 120 holds throughout and two beats last one second.
const std::vector<TempoMap::Point> kSteady = {{0, 120}};

}  // namespace

TEST(MergerWarp, EndingAWarpedClipPinsAMarkerAtTheCut)
{
    // The markers run at 2 beats per second from the clip's start at 8. A cut at 10 lies 2 beats
    // into the clip, at second 1.0, and a marker with the next Id is inserted there in order.
    WarpClip at10(warpClipXml(true, "8", "16", "0", {{"0", "0"}, {"2", "4"}}));
    ALSMerger::endClipAtBeat(at10.clip(), "10.0", kSteady, 10);
    EXPECT_EQ(markersOf(at10.clip()), (std::vector<Marker>{{"0", "0", "0"}, {"2", "1.0", "2.0"}, {"1", "2", "4"}}));
    EXPECT_STREQ(at10.clip().child("CurrentEnd").attribute("Value").value(), "10.0");

    // Beat 12 is 4 beats into the clip, exactly where a marker already stands, so none is added.
    WarpClip at12(warpClipXml(true, "8", "16", "0", {{"0", "0"}, {"2", "4"}}));
    ALSMerger::endClipAtBeat(at12.clip(), "12.0", kSteady, 12);
    EXPECT_EQ(markersOf(at12.clip()).size(), 2u);
    EXPECT_STREQ(at12.clip().child("CurrentEnd").attribute("Value").value(), "12.0");
}

TEST(MergerWarp, EndingAnUnwarpedClipStatesItsSpeedAndClampsItsSampleEnd)
{
    // The existing marker at 7 and 7 must disappear, because the markers of an unwarped clip are
    // written anew.
    WarpClip clip(warpClipXml(false, "0", "16", "1.5", {{"7", "7"}}));
    ALSMerger::endClipAtBeat(clip.clip(), "4.0", kSteady, 4);
    // The clip plays from second 1.5 and 4 beats last 2 seconds, so the second marker and the
    // sample end lie at 3.5. The Ids start again at 1.
    EXPECT_EQ(markersOf(clip.clip()), (std::vector<Marker>{{"1", "1.5", "0.0"}, {"2", "3.5", "4.0"}}));
    EXPECT_EQ(loopValue(clip.clip(), "LoopEnd"), "3.5");
    EXPECT_EQ(loopValue(clip.clip(), "OutMarker"), "3.5");
    EXPECT_EQ(loopValue(clip.clip(), "HiddenLoopEnd"), "2");  // not beyond the cut

    // Without a Loop there is nothing to derive markers from, so only CurrentEnd is written.
    WarpClip bare(std::string("<AudioClip><CurrentEnd Value=\"9\"/></AudioClip>"));
    ALSMerger::endClipAtBeat(bare.clip(), "3.0", kSteady, 3);
    EXPECT_STREQ(bare.clip().child("CurrentEnd").attribute("Value").value(), "3.0");
    EXPECT_FALSE(bare.clip().child("WarpMarkers"));
}

TEST(MergerWarp, StartingAnUnwarpedClipLater)
{
    // Starting 2 beats later skips 1 second of the sample, so LoopStart goes from 1.5 to 2.5.
    // Beats count from the new start, which puts the old start at -2.0.
    WarpClip later(warpClipXml(false, "0", "16", "1.5", {}));
    ALSMerger::startClipAtBeat(later.clip(), "2.0", kSteady, 2);
    EXPECT_EQ(markersOf(later.clip()), (std::vector<Marker>{{"1", "1.5", "-2.0"}, {"2", "2.5", "0.0"}}));
    EXPECT_EQ(loopValue(later.clip(), "LoopStart"), "2.5");
    EXPECT_STREQ(later.clip().child("ScrollerTimePreserver").child("LeftTime").attribute("Value").value(), "2.5");
    EXPECT_STREQ(later.clip().child("CurrentStart").attribute("Value").value(), "2.0");
    EXPECT_STREQ(later.clip().attribute("Time").value(), "2.0");

    // When the start does not move, both markers would fall on one point and state no speed. The
    // second is placed one beat on instead, at 1.5 + 0.5 = 2.0 seconds.
    WarpClip same(warpClipXml(false, "0", "16", "1.5", {}));
    ALSMerger::startClipAtBeat(same.clip(), "0.0", kSteady, 0);
    EXPECT_EQ(markersOf(same.clip()), (std::vector<Marker>{{"1", "1.5", "0.0"}, {"2", "2.0", "1.0"}}));
}

TEST(MergerWarp, StartingAWarpedClipLaterShiftsItsBeats)
{
    WarpClip clip(warpClipXml(true, "8", "16", "0", {{"0", "0"}, {"2", "4"}}));
    ALSMerger::startClipAtBeat(clip.clip(), "10.0", kSteady, 10);
    // The new start lies 2 beats in, so a marker is pinned at second 1.0 and all beats drop by 2.
    // The seconds stay as they were, which keeps the audio aligned.
    EXPECT_EQ(markersOf(clip.clip()), (std::vector<Marker>{{"0", "0", "-2.0"}, {"2", "1.0", "0.0"}, {"1", "2", "2.0"}}));
    // The clip now begins at its own beat 0 and runs from 10 to 16, so each loop end becomes 6.0,
    // whether it was 40 or 2 before.
    EXPECT_EQ(loopValue(clip.clip(), "LoopStart"), "0");
    EXPECT_EQ(loopValue(clip.clip(), "LoopEnd"), "6.0");
    EXPECT_EQ(loopValue(clip.clip(), "HiddenLoopStart"), "0");
    EXPECT_EQ(loopValue(clip.clip(), "HiddenLoopEnd"), "6.0");
    EXPECT_EQ(loopValue(clip.clip(), "OutMarker"), "6.0");
    EXPECT_STREQ(clip.clip().child("ScrollerTimePreserver").child("LeftTime").attribute("Value").value(), "0");
    EXPECT_STREQ(clip.clip().attribute("Time").value(), "10.0");

    // A clip without Loop and markers is left where it is, with Time still 3. This differs from
    // ending such a clip, where CurrentEnd is still written.
    WarpClip bare(std::string("<AudioClip Time=\"3\"><CurrentStart Value=\"3\"/></AudioClip>"));
    ALSMerger::startClipAtBeat(bare.clip(), "5.0", kSteady, 5);
    EXPECT_STREQ(bare.clip().attribute("Time").value(), "3");
}

TEST(MergerWarp, RewarpKeepsTheAudiosSpeedAcrossATempoChange)
{
    // The tempo halves at beat 8. The audio's first 4 seconds fill 8 beats as before, but the next
    // 4 seconds now fill only 4 beats, which moves second 8 from beat 16 to 12.0. A last marker at
    // second 12 carries the new rate to the clip's end at 16.0.
    const std::vector<TempoMap::Point> slower = {{0, 120}, {8, 60}};
    WarpClip clip(warpClipXml(true, "0", "16", "0", {{"0", "0"}, {"8", "16"}}));
    ALSMerger::rewarpAcrossTempoChange(clip.clip(), slower, 8);
    // The rate before the change is measured over the last thousandth of a beat, so the
    // seconds carry that measurement's rounding.
    const std::vector<Marker> markers = markersOf(clip.clip());
    const std::vector<std::tuple<const char*, double, const char*>> expected = {
        {"0", 0, "0.0"}, {"1", 4, "8.0"}, {"2", 8, "12.0"}, {"3", 12, "16.0"}};
    ASSERT_EQ(markers.size(), expected.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(std::get<0>(markers[i]), std::get<0>(expected[i]));
        EXPECT_NEAR(std::stod(std::get<1>(markers[i])), std::get<1>(expected[i]), 1e-9);
        EXPECT_EQ(std::get<2>(markers[i]), std::get<2>(expected[i]));
    }

    // A looped clip is left as it is, so its two markers remain.
    WarpClip looped(warpClipXml(true, "0", "16", "0", {{"0", "0"}, {"8", "16"}}, "<LoopOn Value=\"true\"/>"));
    ALSMerger::rewarpAcrossTempoChange(looped.clip(), slower, 8);
    EXPECT_EQ(markersOf(looped.clip()).size(), 2u);
    // The second marker's SecTime is unreadable, which leaves a single usable marker and so no
    // rate to keep.
    WarpClip single(warpClipXml(true, "0", "16", "0", {{"0", "0"}, {"x", "16"}}));
    ALSMerger::rewarpAcrossTempoChange(single.clip(), slower, 8);
    EXPECT_EQ(markersOf(single.clip()).size(), 2u);
}

TEST(MergerWarp, MarkerIdsOrderAndMarks)
{
    ALSDocument document = ALSDocument::parse(
        "<Ableton><WarpMarkers><WarpMarker Id=\"3\" SecTime=\"0.5\"/><Other/><WarpMarker Id=\"x\"/>"
        "<WarpMarker Id=\"7\" SecTime=\"0.25\"/></WarpMarkers><Tracks><AudioClip SelvyNativeWarpFrom=\"1.5\"/></Tracks></Ableton>",
        "markers.als");
    const pugi::xml_node markers = document.root().child("WarpMarkers");
    // The highest readable Id is 7, so 8 is next, and the Id "x" is passed over.
    EXPECT_EQ(ALSMerger::nextWarpMarkerId(markers), 8);
    // Orders the markers by SecTime. The one without a SecTime comes ahead of 0.25, and the
    // element that is no marker ends up in front.
    ALSMerger::sortWarpMarkers(markers);
    std::vector<std::string> ids;
    for (pugi::xml_node child : XMLElement::childElements(markers)) ids.push_back(std::string(child.name()) + child.attribute("Id").value());
    EXPECT_EQ(ids, (std::vector<std::string>{"Other", "WarpMarkerx", "WarpMarker7", "WarpMarker3"}));
    const ALSDocument empty = ALSDocument::parse("<Ableton><WarpMarkers/></Ableton>", "empty.als");
    // With no markers, numbering begins at 1.
    EXPECT_EQ(ALSMerger::nextWarpMarkerId(empty.root().child("WarpMarkers")), 1);

    // The call gets the root while the mark sits on a clip further down, so the whole tree has to
    // be searched.
    ALSMerger::stripNativeWarpMarks(document.root());
    EXPECT_FALSE(document.root().child("Tracks").child("AudioClip").attribute("SelvyNativeWarpFrom"));
}

}  // namespace selvy
