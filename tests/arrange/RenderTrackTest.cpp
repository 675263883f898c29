/*
 * Checks how renderTrack rebuilds the clips of one track from a plan, and the small lookups around
 * it: clip Ids, placed sections and group tracks. Most tests build a Track from TestClip values,
 * render it in place with a hand-written Plan and read the clips back from the same XML document.
 * The cases cover copies and their Ids, fades at seams, which kinds of track keep which pieces,
 * and the special handling of title and click lanes. Source and output positions are in beats, and
 * a segment maps its source range to its dstStart.
 */
#include "arrange/Renderer.h"

#include "support/ParamNames.h"

#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <limits>
#include <ostream>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace selvy::arrange {
namespace {

// Filled by position throughout the tests, as in {0, 96, 7, true}, so the order of the fields is
// part of their use.
struct TestClip {
    double start = 0;
    double end = 96;
    int id = 7;
    bool warped = false;
    const char* element = "AudioClip";
    double loopEnd = -1;  // < 0: the clip's length
    bool loopOn = false;
};

// Stream output drops trailing zeros, so 19.5 stays "19.5" and 16 becomes "16", which the expected
// strings rely on. It keeps six significant digits.
std::string num(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

std::string clipText(const TestClip& c)
{
    // A clip from 16 to 32 without its own loop end gets 16. The song click passes 4, a four-beat
    // loop that repeats inside a 16-beat clip.
    const double loopEnd = c.loopEnd < 0 ? c.end - c.start : c.loopEnd;
    std::string xml = std::string("<") + c.element + " Id=\"" + std::to_string(c.id) + "\" Time=\"" + num(c.start) + "\">";
    // LomId, LomIdView, StartRelative and HiddenLoopStart are written with values other than 0,
    // because only then can a test tell a copy that was reset to 0 from one that was not.
    xml += "<LomId Value=\"9\"/><LomIdView Value=\"9\"/><CurrentStart Value=\"" + num(c.start) + "\"/><CurrentEnd Value=\"" +
           num(c.end) + "\"/>";
    xml += "<Loop><LoopStart Value=\"0\"/><LoopEnd Value=\"" + num(loopEnd) + "\"/><StartRelative Value=\"2\"/>";
    xml += std::string("<LoopOn Value=\"") + (c.loopOn ? "true" : "false") + "\"/><OutMarker Value=\"" + num(loopEnd) +
           "\"/><HiddenLoopStart Value=\"1\"/><HiddenLoopEnd Value=\"" + num(loopEnd) + "\"/></Loop>";
    xml += "<Name Value=\"clip\"/>";
    xml += std::string("<IsWarped Value=\"") + (c.warped ? "true" : "false") + "\"/>";
    xml += "<Fades><FadeInLength Value=\"0\"/><FadeOutLength Value=\"0\"/><ClipFadesAreInitialized Value=\"false\"/>"
           "<CrossfadeInState Value=\"0\"/><IsDefaultFadeIn Value=\"true\"/><IsDefaultFadeOut Value=\"true\"/></Fades>";
    return xml + "</" + c.element + ">";
}

/// One track of the kind `element`: the control lanes are MIDI tracks (the tempo lane an audio
/// track), stems audio tracks.
struct Track {
    pugi::xml_document doc;
    // Names go into the XML unescaped, so they must not contain markup characters. The element
    // defaults to an audio track, even for cases that put MIDI clips in it.
    Track(const std::string& name, const std::vector<TestClip>& clips, const std::string& element = "AudioTrack")
    {
        // The two kinds of track hold their arranger events in different elements, so the
        // container has to match the track element.
        const std::string sequencer = element == "MidiTrack" ? "ClipTimeable" : "Sample";
        std::string xml = "<" + element + " Id=\"1\"><Name><EffectiveName Value=\"" + name + "\"/></Name><DeviceChain><MainSequencer><" +
                          sequencer + "><ArrangerAutomation><Events>";
        for (const TestClip& clip : clips) xml += clipText(clip);
        xml += "</Events></ArrangerAutomation></" + sequencer + "></MainSequencer></DeviceChain></" + element + ">";
        // A failed parse is reported but does not stop the constructor; the test then goes on with
        // whatever was loaded.
        EXPECT_TRUE(doc.load_string(xml.c_str()));
    }
    // Nodes are handles into doc, so they can be used only while this Track lives.
    pugi::xml_node track() const { return doc.document_element(); }
    // Collects the clips anew on each call. Call it after renderTrack, since nodes taken earlier
    // may refer to clips that rendering has removed.
    std::vector<pugi::xml_node> clips() const
    {
        std::vector<pugi::xml_node> all;
        for (pugi::xml_node child : XMLElement::arrangerEvents(track()).children()) all.push_back(child);
        return all;
    }
};

// A path that does not exist gives an empty string here and 0 in number below, not an error.
std::string value(pugi::xml_node node, const char* path) { return node.first_element_by_path(path).attribute("Value").value(); }
double number(pugi::xml_node node, const char* path) { return node.first_element_by_path(path).attribute("Value").as_double(); }

Segment segment(double srcStart, double srcEnd, double dstStart, bool controlOnly = false)
{
    Segment s;
    s.srcStart = srcStart;
    s.srcEnd = srcEnd;
    s.dstStart = dstStart;
    s.controlOnly = controlOnly;
    return s;
}

// The tests pass mapIndex -1 for click loops. The crossfade has three states: none, one with
// lengths, and one with zero lengths.
PlacedSection section(double beat, double endBeat, int64_t mapIndex, std::optional<SeamCrossfade> crossfade)
{
    PlacedSection s;
    s.name = "S";
    s.beat = beat;
    s.endBeat = endBeat;
    s.mapIndex = mapIndex;
    s.crossfade = crossfade;
    return s;
}

// The chorus (source 32..48) played again right after the first 48 beats: output 0..48 and 48..64.
Plan chorusTwice()
{
    Plan plan;
    // At output 48 the source jumps back from 48 to 32, so the two pieces do not join by
    // themselves. The second is 16 beats long, which gives the output end of 64.
    plan.segments = {segment(0, 48, 0), segment(32, 48, 48)};
    plan.sourceEnd = 96;
    plan.outputEnd = 64;
    return plan;
}

TEST(RenderTrack, APieceUsedTwiceIsACopyWithTheNextIdAndNoLiveObject)
{
    Track t("Bass", {{0, 96, 7}});
    renderTrack(t.track(), chorusTwice(), TempoMap::constant(120));
    const std::vector<pugi::xml_node> clips = t.clips();
    // The clip count is asserted before anything is indexed; a missing second clip would otherwise
    // be read out of range.
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_STREQ(clips[0].attribute("Id").value(), "7");
    EXPECT_EQ(value(clips[0], "LomId"), "9") << "the first piece is the clip itself";
    // The track's only Id is 7, so the copy takes 8.
    EXPECT_STREQ(clips[1].attribute("Id").value(), "8");
    EXPECT_EQ(value(clips[1], "LomId"), "0");
    EXPECT_EQ(value(clips[1], "LomIdView"), "0");
    // The seam at 48 is crossfaded: the cut moves one beat later in both pieces.
    EXPECT_EQ(number(clips[0], "CurrentStart"), 0);
    EXPECT_EQ(number(clips[0], "CurrentEnd"), 49);
    EXPECT_EQ(number(clips[1], "CurrentStart"), 49);
    EXPECT_EQ(number(clips[1], "CurrentEnd"), 64);
    // The start is stored twice, in the Time attribute and in CurrentStart, and both have to move
    // to 49.
    EXPECT_EQ(clips[1].attribute("Time").as_double(), 49);
    // The overlap is held by the fade-out of the earlier clip. The later clip only carries the
    // crossfade flag, and its own fade-in stays 0.
    EXPECT_EQ(value(clips[0], "Fades/FadeOutLength"), "0.5625");
    EXPECT_EQ(value(clips[0], "Fades/IsDefaultFadeOut"), "false");
    EXPECT_EQ(value(clips[1], "Fades/CrossfadeInState"), "1");
    EXPECT_EQ(value(clips[1], "Fades/FadeInLength"), "0");
}

struct SeamCase {
    std::string label;
    bool warped = false;
    // Without a value the plan has no placed sections at all, which is not the same as a section
    // without a crossfade.
    std::optional<PlacedSection> placedAtSeam;
    std::string fadeOut;
    std::string crossfadeIn;
};
void PrintTo(const SeamCase& c, std::ostream* out) { *out << c.label; }

class Seams : public ::testing::TestWithParam<SeamCase> {};

TEST_P(Seams, FadeLengthAtTheSeamFollowsTheSectionAndTheWarp)
{
    const SeamCase& c = GetParam();
    Track t("Keys", {{0, 96, 7, c.warped}});
    Plan plan = chorusTwice();
    // The section starts at 48, exactly on the seam of chorusTwice, so its crossfade setting
    // decides how the pieces meet.
    if (c.placedAtSeam) plan.placed = {*c.placedAtSeam};
    renderTrack(t.track(), plan, TempoMap::constant(120));
    const std::vector<pugi::xml_node> clips = t.clips();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(value(clips[0], "Fades/FadeOutLength"), c.fadeOut);
    EXPECT_EQ(value(clips[1], "Fades/CrossfadeInState"), c.crossfadeIn);
}

// With no section at the seam a default crossfade applies: 1.125 for a warped clip and 0.5625 for
// an unwarped one, the seconds that 1.125 beats last at 120 BPM. A section's own lengths fit the
// same sum: 0.5 + 0.5 is one beat, so 0.5 unwarped. A section with no crossfade or an empty one
// gives a hard cut, with fade and flag both 0.
INSTANTIATE_TEST_SUITE_P(
    Pieces, Seams,
    ::testing::Values(SeamCase{"no section at the seam unwarped", false, std::nullopt, "0.5625", "1"},
                      SeamCase{"no section at the seam warped", true, std::nullopt, "1.125", "1"},
                      SeamCase{"section without crossfade is a hard cut", false, section(48, 64, 2, std::nullopt), "0", "0"},
                      SeamCase{"section with its own crossfade", false, section(48, 64, 2, SeamCrossfade{0.5, 0.5}), "0.5", "1"},
                      SeamCase{"section with an empty crossfade", false, section(48, 64, 2, SeamCrossfade{0, 0}), "0", "0"}),
    test::LabelName{});

TEST(RenderTrack, PiecesThatContinueEachOtherInTheSourceAreNotCrossfaded)
{
    Track t("Pad", {{0, 32, 7}});
    Plan plan;
    // The second piece starts at source 16, where the first one ends, so the sound runs on across
    // the seam and needs no fade.
    plan.segments = {segment(0, 16, 0), segment(16, 32, 16)};
    // The second segment is marked as a hard edge, and the test expects two clips, not one joined
    // clip.
    plan.segments[1].hardEdge = true;
    plan.sourceEnd = 32;
    plan.outputEnd = 32;
    renderTrack(t.track(), plan, TempoMap::constant(120));
    const std::vector<pugi::xml_node> clips = t.clips();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(value(clips[0], "Fades/FadeOutLength"), "0");
    EXPECT_EQ(value(clips[1], "Fades/CrossfadeInState"), "0");
}

struct KindCase {
    std::string label;
    std::string trackName;
    std::vector<TestClip> clips;
    Plan plan;
    std::vector<double> expectedStarts;
};
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.label; }

Plan from32()
{
    Plan plan;
    // Output is source less 32, so a clip from 34 starts at 2, while one from 30 to 36 already
    // runs when the segment begins.
    plan.segments = {segment(32, 64, 0)};
    plan.sourceEnd = 64;
    plan.outputEnd = 32;
    return plan;
}

Plan withControlSegment()
{
    Plan plan;
    // The middle segment repeats source 12 to 16 at output 16 to 20 for control lanes only, which
    // pushes the rest of the song back by four beats.
    plan.segments = {segment(0, 16, 0), segment(12, 16, 16, true), segment(16, 32, 20)};
    plan.sourceEnd = 32;
    plan.outputEnd = 36;
    return plan;
}

class TrackKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(TrackKinds, WhichPiecesATrackKeeps)
{
    const KindCase& c = GetParam();
    Track t(c.trackName, c.clips);
    renderTrack(t.track(), c.plan, TempoMap::constant(120));
    std::vector<double> starts;
    // Only the starts are compared, so these cases decide which pieces stay and where they begin,
    // not where they end.
    for (pugi::xml_node clip : t.clips()) starts.push_back(number(clip, "CurrentStart"));
    EXPECT_EQ(starts, c.expectedStarts);
}

// Both 30 to 36 clips cross the cut at source 32: the stem is trimmed and starts at 0, while the
// lyric line is dropped, since its text would start late. In the plan with the control segment the
// tempo lane has a clip at 16, but the guitar is silent from 16 to 20. The clip at 70 lies past
// the only segment and leaves no trace.
INSTANTIATE_TEST_SUITE_P(
    Tracks, TrackKinds,
    ::testing::Values(KindCase{"a lyric line is never started in its middle", "Vocals +LYRICS", {{30, 36, 1, false, "MidiClip"}}, from32(), {}},
                      KindCase{"a stem is cut at the segment start", "Vocals", {{30, 36, 1}}, from32(), {0}},
                      KindCase{"a lyric line starting in the segment moves", "Vocals +LYRICS", {{34, 36, 1, false, "MidiClip"}}, from32(), {2}},
                      KindCase{"a tempo lane keeps control only pieces", "TEMPO", {{0, 32, 1, false, "MidiClip"}}, withControlSegment(), {0, 16, 20}},
                      KindCase{"a stem plays nothing in control only bars", "Guitar", {{0, 32, 1}}, withControlSegment(), {0, 20}},
                      KindCase{"a clip outside every segment is gone", "Guitar", {{70, 80, 1}}, from32(), {}}),
    test::LabelName{});

TEST(RenderTrack, TitleClipsMoveWholeAndTheOverrideKeepsOnlyTheFirst)
{
    Track t("SONG TITLE", {{0, 95.5, 1, false, "MidiClip"}, {40, 44, 2, false, "MidiClip"}}, "MidiTrack");
    Plan plan;
    // The first title already runs at source 32. Unlike a lyric line it is kept and starts at 0.
    plan.segments = {segment(32, 96, 0)};
    plan.sourceEnd = 96;
    plan.outputEnd = 64;
    {
        // Rendering changes the track in place, so the run without an override works on its own
        // copy and leaves t fresh for the second run.
        Track copy("SONG TITLE", {{0, 95.5, 1, false, "MidiClip"}, {40, 44, 2, false, "MidiClip"}}, "MidiTrack");
        renderTrack(copy.track(), plan, TempoMap());
        const std::vector<pugi::xml_node> clips = copy.clips();
        ASSERT_EQ(clips.size(), 2u);
        EXPECT_EQ(number(clips[0], "CurrentStart"), 0);
        // Moving the end 95.5 alone would give 63.5. The clip ends within a beat of the source end
        // 96, so it is drawn out to the output end, 64.
        EXPECT_EQ(number(clips[0], "CurrentEnd"), 64) << "reaches the source end less a beat";
        // The second title overlaps the first and still moves whole, from 40 to 44 to 8 to 12.
        EXPECT_EQ(number(clips[1], "CurrentStart"), 8);
        EXPECT_EQ(number(clips[1], "CurrentEnd"), 12);
    }
    plan.titleOverride = "Loop in e";
    renderTrack(t.track(), plan, TempoMap());
    const std::vector<pugi::xml_node> clips = t.clips();
    ASSERT_EQ(clips.size(), 1u);
    // The override replaces the name in capitals, and the clip at 40 is gone.
    EXPECT_EQ(value(clips[0], "Name"), "LOOP IN E");
}

TEST(RenderTrack, AClickLoopGetsAMeterClipAndTheLaneAClickCopy)
{
    // Song click: a looping one-bar clip over the first 16 beats, then plain audio.
    Track t("Click", {{0, 16, 4, false, "MidiClip", 4, true}, {16, 32, 5, false, "MidiClip"}}, "MidiTrack");
    Plan plan;
    Segment loop = segment(12, 16, 16, true);
    // A bar of 7/8 lasts 7 * 4 / 8 = 3.5 beats, so the loop fills output 16 to 19.5 and the next
    // segment starts at 19.5.
    loop.srcEnd = 12 + 7.0 / 2;  // one bar of 7/8
    loop.meterOverride = TimeSignature{7, 8};
    Segment afterLoop = segment(16, 32, 19.5);
    // Control only like the loop, but without a meter override, so it keeps a piece of the song's
    // own click at 35.5.
    Segment countIn = segment(12, 16, 35.5, true);
    plan.segments = {segment(0, 16, 0), loop, afterLoop, countIn};
    PlacedSection clickLoop = section(16, 19.5, -1, SeamCrossfade{1.0, 0.125});
    // Lies past the last segment, which ends at 39.5, so no piece supplies a click there.
    PlacedSection bare = section(40, 44, -1, std::nullopt);
    plan.placed = {clickLoop, bare};
    plan.sourceEnd = 32;
    plan.outputEnd = 44;
    renderTrack(t.track(), plan, TempoMap());
    const std::vector<pugi::xml_node> clips = t.clips();
    std::vector<std::string> seen;
    for (pugi::xml_node clip : clips)
        seen.push_back(num(number(clip, "CurrentStart")) + "-" + num(number(clip, "CurrentEnd")) + " " + value(clip, "Name"));
    // The 7/8 bar gets its meter clip in place of the piece there; the click loop at 40, which
    // no piece covers, gets a copy of the last looping clip before it.
    EXPECT_EQ(seen, (std::vector<std::string>{"0-16 clip", "16-19.5 7/8 Acc", "19.5-35.5 clip", "35.5-39.5 clip", "40-44 clip"}));
    ASSERT_EQ(clips.size(), 5u);
    EXPECT_EQ(value(clips[1], "Color"), "13");
    // The copy drops its link to the live object, and its start offset and hidden loop start, 2
    // and 1 in the source clip, go back to 0 so that it plays from the top of the loop.
    EXPECT_EQ(value(clips[4], "LomId"), "0");
    EXPECT_EQ(value(clips[4], "Loop/StartRelative"), "0");
    EXPECT_EQ(value(clips[4], "Loop/HiddenLoopStart"), "0");
    EXPECT_EQ(clips[4].attribute("Time").as_double(), 40);
    std::vector<std::string> ids;
    for (pugi::xml_node clip : clips) ids.push_back(clip.attribute("Id").value());
    // std::unique finds only neighbouring duplicates, so the Ids must be sorted first. It returns
    // the end when there are none.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "every clip of the lane has its own Id";
}

TEST(RenderTrack, AnAudioStemNamedLikeTheClickLaneIsCutLikeAnyStem)
{
    // A download's own click stem: no meter clip (a MIDI clip in an audio track), no loop
    // copies, no pieces in the click loop's bars.
    for (const char* name : {"Click", "CLICK", "Time Sig"}) {
        SCOPED_TRACE(name);
        Track t(name, {{0, 16, 4, false, "AudioClip", 4, true}, {16, 32, 5}});
        Plan plan;
        Segment loop = segment(12, 16, 16, true);
        loop.srcEnd = 12 + 7.0 / 2;
        loop.meterOverride = TimeSignature{7, 8};
        // The same loop and shift as in the lane test above, so the track's element is what makes
        // the outcome differ.
        plan.segments = {segment(0, 16, 0), loop, segment(16, 32, 19.5)};
        plan.placed = {section(16, 19.5, -1, SeamCrossfade{1.0, 0.125})};
        plan.sourceEnd = 32;
        plan.outputEnd = 35.5;
        renderTrack(t.track(), plan, TempoMap());
        std::vector<std::string> seen;
        // The element name is part of the string, so a MIDI clip put into the audio track would
        // show up.
        for (pugi::xml_node clip : t.clips()) seen.push_back(std::string(clip.name()) + " " + num(number(clip, "CurrentStart")));
        // Nothing starts at 16: the stem is silent for the 3.5 beats of the loop and goes on at
        // 19.5.
        EXPECT_EQ(seen, (std::vector<std::string>{"AudioClip 0", "AudioClip 19.5"}));
    }
}

TEST(ClipIds, OnlyDecimalIntegersWithAnOptionalSign)
{
    pugi::xml_document doc;
    // The fraction, the missing Id and the letter are skipped without an error, and the others
    // keep their order.
    ASSERT_TRUE(doc.load_string("<a><c Id=\"4\"/><c Id=\"+5\"/><c Id=\"-2\"/><c Id=\"1.5\"/><c/><c Id=\"x\"/></a>"));
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node child : doc.first_child().children()) nodes.push_back(child);
    EXPECT_EQ(clipIds(nodes), (std::vector<int64_t>{4, 5, -2}));
}

TEST(PlacedSectionAt, WithinAThousandthOfABeat)
{
    const std::vector<PlacedSection> placed{section(0, 16, 0, std::nullopt), section(16, 32, 1, std::nullopt)};
    // The match is on the start beat, not on the range: 16.002 lies inside the second section and
    // still finds none. The result points into the vector passed in, so that vector must outlive
    // it.
    EXPECT_EQ(placedSectionAt(placed, 16.0009), &placed[1]);
    EXPECT_EQ(placedSectionAt(placed, 16.002), nullptr);
}

TEST(TopGroupId, WalksUpToTheOutermostGroup)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<Tracks><GroupTrack Id=\"10\"><TrackGroupId Value=\"-1\"/></GroupTrack>"
                                "<GroupTrack Id=\"11\"><TrackGroupId Value=\"10\"/></GroupTrack>"
                                "<GroupTrack Id=\"12\"><TrackGroupId Value=\"12\"/></GroupTrack></Tracks>"));
    std::map<std::string, pugi::xml_node> groups;
    // The map is keyed by the Id as text, the same form in which TrackGroupId names a parent.
    for (pugi::xml_node group : doc.first_child().children()) groups[group.attribute("Id").value()] = group;
    // Group 11 names 10 as its parent, and 10 has -1, which ends the walk. An Id that is not in
    // the map, such as 99, comes back unchanged.
    EXPECT_EQ(topGroupId("11", groups), "10");
    EXPECT_EQ(topGroupId("10", groups), "10");
    EXPECT_EQ(topGroupId("99", groups), "99");
    EXPECT_EQ(topGroupId("12", groups), "12") << "a group inside itself stops after the step budget";
    EXPECT_EQ(trackGroupId(doc.first_child().first_child()), "-1");
    // A node without a TrackGroupId child counts as being in no group.
    EXPECT_EQ(trackGroupId(doc.first_child()), "-1");
}

}  // namespace
}  // namespace selvy::arrange
