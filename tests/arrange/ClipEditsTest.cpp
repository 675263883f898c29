/*
 * Checks the functions that cut, move, fade and sort clips in a set's XML. Most tests build a
 * small clip from a `ClipShape`, parse it into a `Doc`, run one edit on the node and read single
 * values back as text. The edits change the parsed tree in place, so the `Doc` has to outlive
 * every node taken from it. Comparing text rather than numbers also shows whether a value was
 * rewritten or left alone. The ring-out tests work on plain slices and need no XML.
 */
#include "arrange/ClipEdits.h"

#include "liveset/TempoMap.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace selvy::arrange {
namespace {

// The defaults describe a 16-beat clip whose loop values span it exactly, with looping and warping
// off. Cases fill the fields by position, so `{0, 32, 0, 4, true}` depends on this order, and a
// new field belongs at the end.
struct ClipShape {
    double start = 0;
    double end = 16;
    double loopStart = 0;
    double loopEnd = 16;
    bool loopOn = false;
    bool warped = false;
    bool markers = false;
    bool fades = true;
    const char* element = "AudioClip";
};

std::string clipXml(const ClipShape& c)
{
    // `std::to_string` writes six decimals. An untouched 10 therefore reads back as `10.000000`
    // while an edited value reads `12`, and several tests rely on that difference.
    const auto n = [](double v) { return std::to_string(v); };
    std::string xml = std::string("<") + c.element + " Id=\"3\" Time=\"" + n(c.start) + "\">";
    xml += "<LomId Value=\"5\"/><CurrentStart Value=\"" + n(c.start) + "\"/><CurrentEnd Value=\"" + n(c.end) + "\"/>";
    xml += "<Loop><LoopStart Value=\"" + n(c.loopStart) + "\"/><LoopEnd Value=\"" + n(c.loopEnd) + "\"/>";
    xml += "<StartRelative Value=\"0\"/><LoopOn Value=\"" + std::string(c.loopOn ? "true" : "false") + "\"/>";
    xml += "<OutMarker Value=\"" + n(c.loopEnd) + "\"/><HiddenLoopStart Value=\"" + n(c.loopStart) + "\"/>";
    xml += "<HiddenLoopEnd Value=\"" + n(c.loopEnd) + "\"/></Loop>";
    xml += "<IsWarped Value=\"" + std::string(c.warped ? "true" : "false") + "\"/>";
    // Two markers, 8 seconds over 16 beats, make half a second a beat, which the warped test uses
    // to work out where its cut falls.
    if (c.markers)
        xml += "<WarpMarkers><WarpMarker Id=\"0\" SecTime=\"0\" BeatTime=\"0\"/>"
               "<WarpMarker Id=\"1\" SecTime=\"8\" BeatTime=\"16\"/></WarpMarkers>";
    // The fades start out zero, default and uninitialised, so any change made by `applySeamFades`
    // is visible.
    if (c.fades)
        xml += "<Fades><FadeInLength Value=\"0\"/><FadeOutLength Value=\"0\"/><ClipFadesAreInitialized Value=\"false\"/>"
               "<CrossfadeInState Value=\"0\"/><IsDefaultFadeIn Value=\"true\"/><IsDefaultFadeOut Value=\"true\"/></Fades>";
    xml += std::string("</") + c.element + ">";
    return xml;
}

struct Doc {
    pugi::xml_document doc;
    // A parse failure is recorded but doesn't stop the test, which then goes on with an empty
    // node.
    explicit Doc(const std::string& xml) { EXPECT_TRUE(doc.load_string(xml.c_str())); }
    pugi::xml_node first() const { return doc.document_element(); }
};

std::string valueAt(pugi::xml_node node, const char* path)
{
    // pugixml answers a missing element or attribute with an empty string and doesn't fail, so a
    // wrong path shows up as a mismatch against the expected text.
    return node.first_element_by_path(path).attribute("Value").value();
}

// ---- playsPastLoop ----

struct LoopCase {
    std::string label;
    ClipShape shape;
    bool expected = false;
};
void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.label; }

class PlaysPastLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(PlaysPastLoop, OnlyALoopedClipLongerThanOneLoopByMoreThanASixtyFourth)
{
    Doc d(clipXml(GetParam().shape));
    EXPECT_EQ(playsPastLoop(d.first()), GetParam().expected);
}

// The last case runs from 8 to 12, so its length of 4 is what counts; comparing its end with the
// loop's end would wrongly find a repeat. In the second case the clip is just 0.01 longer than its
// loop.
INSTANTIATE_TEST_SUITE_P(
    Clips, PlaysPastLoop,
    ::testing::Values(LoopCase{"looped 0 to 32 over a 4 beat loop", {0, 32, 0, 4, true}, true},
                      LoopCase{"looped 0 to 4.01 is within a sixty fourth", {0, 4.01, 0, 4, true}, false},
                      LoopCase{"loop off never loops", {0, 32, 0, 4, false}, false},
                      LoopCase{"exactly one loop", {8, 12, 0, 4, true}, false}),
    test::LabelName{});

TEST(PlaysPastLoop, MissingLoopValuesCountAsNotLooping)
{
    // The clip is 32 beats long with looping on, so reading the bad `LoopStart` as 0 would make it
    // a four-beat loop that repeats. The unreadable value has to count as missing.
    Doc d("<AudioClip><CurrentStart Value=\"0\"/><CurrentEnd Value=\"32\"/><Loop><LoopOn Value=\"true\"/>"
          "<LoopStart Value=\"x\"/><LoopEnd Value=\"4\"/></Loop></AudioClip>");
    EXPECT_FALSE(playsPastLoop(d.first()));
}

// ---- clip list questions ----

TEST(ClipLists, LoopingClipsAndOverlapsAreFoundByTheirSpans)
{
    // The first clip is exactly one loop long, the second and third repeat a four-beat loop, and
    // the last has looping off. The `Other` element has to be dropped by `clipElements`, or the
    // indices below would shift.
    Doc d("<Events>" + clipXml({0, 8, 0, 8, true}) + clipXml({8, 16, 0, 4, true}) + "<Other/>" +
          clipXml({16, 32, 0, 4, true}) + clipXml({40, 48, 0, 4, false}) + "</Events>");
    std::vector<pugi::xml_node> all;
    for (pugi::xml_node child : d.first().children()) all.push_back(child);
    const std::vector<pugi::xml_node> clips = clipElements(all);
    ASSERT_EQ(clips.size(), 4u);
    EXPECT_EQ(firstLoopingClip(clips), clips[1]);

    PlacedSection at32;
    at32.beat = 32;
    at32.endBeat = 40;
    // The third clip, index 2, ends at 32, just where this section starts, and that still counts
    // as before it.
    EXPECT_EQ(lastLoopingClipBefore(clips, at32), std::optional<size_t>(2));
    PlacedSection at20;
    at20.beat = 20;
    at20.endBeat = 24;
    // The clip from 16 to 32 is still playing at beat 20, so it isn't before the section; the
    // answer is the one that ended at 16.
    EXPECT_EQ(lastLoopingClipBefore(clips, at20), std::optional<size_t>(1));
    PlacedSection at4;
    at4.beat = 4;
    at4.endBeat = 6;
    // No clip has ended by beat 4, so there is no index to give.
    EXPECT_EQ(lastLoopingClipBefore(clips, at4), std::nullopt);

    EXPECT_TRUE(anyClipOverlaps(clips, at20));
    PlacedSection gap;
    gap.beat = 32;
    gap.endBeat = 40;
    EXPECT_FALSE(anyClipOverlaps(clips, gap)) << "touching clips do not overlap";
}

// ---- reaches ----

struct ReachCase {
    std::string label;
    std::vector<Slice> slices;
    // When set, cut points no longer hold a piece back; the next piece and the limit still do.
    bool free = false;
    std::vector<double> cuts;
    // The last output beat that any piece may ring to.
    double limit = 0;
    std::vector<double> expectedEnds;
};
void PrintTo(const ReachCase& c, std::ostream* out) { *out << c.label; }

class RingOut : public ::testing::TestWithParam<ReachCase> {};

TEST_P(RingOut, PiecesRingOnIntoTheGapButNoFurtherThanAllowed)
{
    const ReachCase& c = GetParam();
    // The work is done in two steps: `sliceReaches` finds how far each piece could ring, and
    // `ringOutEnds` turns that into end beats within the limit.
    EXPECT_EQ(ringOutEnds(sliceReaches(c.slices, c.free, c.cuts), c.limit), c.expectedEnds);
}

// A slice of source 16..32 with audio to 40, shifted by 0 (ends at output 32), and a next piece
// at output 36.
const Slice kCutAt32{0, 16, 32, 0, 40, 0};
const Slice kNextAt36{1, 36, 40, 36, 48, 0};

// The earliest barrier wins. The first piece ends at 32 with audio to 40: the cut point stops it
// at 34, without that the next piece stops it at 36, and alone it is held by the limit at 35. The
// cut point at 20 lies before its end and has no effect. In the last case audio to 12 shifted by
// 100 reaches 112.
INSTANTIATE_TEST_SUITE_P(
    Slices, RingOut,
    ::testing::Values(ReachCase{"held by a cut point", {kCutAt32, kNextAt36}, false, {34}, 100, {34, 48}},
                      ReachCase{"free pieces ignore cut points", {kCutAt32, kNextAt36}, true, {34}, 100, {36, 48}},
                      ReachCase{"a ring out of a hair is dropped", {{0, 16, 32, 0, 32.01, 0}}, false, {}, 100, {32}},
                      ReachCase{"the limit holds the last piece", {kCutAt32}, false, {}, 35, {35}},
                      ReachCase{"a cut point before the end is ignored", {kCutAt32, kNextAt36}, false, {20}, 100, {36, 48}},
                      ReachCase{"shift moves every reach", {{0, 0, 8, 0, 12, 100}}, false, {}, 200, {112}}),
    test::LabelName{});

// ---- setClipEnd / setClipStart / clampLoopEnd ----

TEST(SetClipEnd, AnUnwarpedClipEndsWithItsLoopPulledIn)
{
    // The loop ran to 16, past the new end, so all three loop end values come in to 12 together.
    // With the default `TempoMap`, one beat matches one unit of these values.
    Doc d(clipXml({0, 16, 0, 16}));
    setClipEnd(d.first(), TempoMap(), 12);
    EXPECT_EQ(valueAt(d.first(), "CurrentEnd"), "12");
    EXPECT_EQ(valueAt(d.first(), "Loop/LoopEnd"), "12");
    EXPECT_EQ(valueAt(d.first(), "Loop/OutMarker"), "12");
    EXPECT_EQ(valueAt(d.first(), "Loop/HiddenLoopEnd"), "12");
}

TEST(SetClipEnd, AShortLoopIsLeftAlone)
{
    // The loop already ends at 10, before the cut at 12. The six decimals in the result show it
    // was never written.
    Doc d(clipXml({0, 16, 0, 10}));
    setClipEnd(d.first(), TempoMap(), 12);
    EXPECT_EQ(valueAt(d.first(), "CurrentEnd"), "12");
    EXPECT_EQ(valueAt(d.first(), "Loop/LoopEnd"), "10.000000");
}

TEST(SetClipEnd, ALoopingClipOnlyGetsItsEnd)
{
    // In a looping clip the loop end sets the length of the repeated part, so changing it would
    // alter what repeats and not just where the clip stops.
    Doc d(clipXml({0, 32, 0, 4, true}));
    setClipEnd(d.first(), TempoMap(), 12);
    EXPECT_EQ(valueAt(d.first(), "CurrentEnd"), "12");
    EXPECT_EQ(valueAt(d.first(), "Loop/LoopEnd"), "4.000000");
}

TEST(SetClipEnd, AWarpedClipKeepsItsAudioWhereItWas)
{
    // The flags after the loop values are looping off, warping on and markers present.
    Doc d(clipXml({0, 16, 0, 16, false, true, true}));
    setClipEnd(d.first(), TempoMap(), 12);
    EXPECT_EQ(valueAt(d.first(), "CurrentEnd"), "12");
    // The cut gets a marker at clip beat 12, half way between the two markers' 0 s and 8 s ... at 6 s.
    bool marked = false;
    // The cut lies three quarters of the way from beat 0 to 16, and so from 0 to 8 seconds: 8 * 12
    // / 16 = 6. The flag stays false if no marker sits at beat 12.
    for (pugi::xml_node marker : d.first().child("WarpMarkers").children("WarpMarker"))
        if (marker.attribute("BeatTime").as_double() == 12) marked = marker.attribute("SecTime").as_double() == 6;
    EXPECT_TRUE(marked);
}

TEST(SetClipStart, AnUnwarpedClipKeepsTheAudioUnderItsNewStart)
{
    // The start moves 4 beats, from 16 to 20, so the loop start moves from 2 to 6 and the same
    // audio is heard at beat 20. 12 beats remain, which puts the needed loop end at 18, where it
    // already is.
    Doc d(clipXml({16, 32, 2, 18}));
    setClipStart(d.first(), TempoMap(), 20);
    EXPECT_EQ(valueAt(d.first(), "CurrentStart"), "20");
    EXPECT_STREQ(d.first().attribute("Time").value(), "20");
    EXPECT_EQ(valueAt(d.first(), "Loop/LoopStart"), "6");
    EXPECT_EQ(valueAt(d.first(), "Loop/HiddenLoopStart"), "6");
    EXPECT_EQ(valueAt(d.first(), "Loop/LoopEnd"), "18.000000") << "6 + 12 is not below 18";
    EXPECT_EQ(valueAt(d.first(), "CurrentEnd"), "32.000000");
}

TEST(SetClipStart, ALongLoopIsPulledInToTheRestOfTheClip)
{
    // Same move as above, but the loop reaches to 30. It is shortened to the new loop start plus
    // what is left of the clip: 6 + 12 = 18.
    Doc d(clipXml({16, 32, 2, 30}));
    setClipStart(d.first(), TempoMap(), 20);
    EXPECT_EQ(valueAt(d.first(), "Loop/LoopEnd"), "18");
    EXPECT_EQ(valueAt(d.first(), "Loop/OutMarker"), "18");
}

TEST(SetClipStart, ALoopingClipOnlyMovesItsStart)
{
    // The loop values stay because they describe the repeated part, not the clip's place in the
    // arrangement.
    Doc d(clipXml({16, 48, 0, 4, true}));
    setClipStart(d.first(), TempoMap(), 20);
    EXPECT_EQ(valueAt(d.first(), "CurrentStart"), "20");
    EXPECT_STREQ(d.first().attribute("Time").value(), "20");
    EXPECT_EQ(valueAt(d.first(), "Loop/LoopStart"), "0.000000");
}

TEST(ClampLoopEnd, NothingWithoutALengthOrALoopStart)
{
    Doc d(clipXml({0, 16, 0, 16}));
    clampLoopEnd(d.first(), 0);
    EXPECT_EQ(valueAt(d.first(), "Loop/LoopEnd"), "16.000000");
    // With no `LoopStart` there is no point to measure the length from, so the end stays.
    Doc bare("<AudioClip><Loop><LoopEnd Value=\"16\"/></Loop></AudioClip>");
    clampLoopEnd(bare.first(), 4);
    EXPECT_EQ(valueAt(bare.first(), "Loop/LoopEnd"), "16");
}

// ---- shiftClip ----

struct ShiftCase {
    std::string label;
    double offset = 0;
    std::string start, end, time;
};
void PrintTo(const ShiftCase& c, std::ostream* out) { *out << c.label; }

class ShiftClip : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftClip, MovesStartEndAndTime)
{
    // `Time` repeats the clip's start as an attribute, so the two have to move together.
    Doc d("<AudioClip Time=\"4\"><CurrentStart Value=\"4\"/><CurrentEnd Value=\"12\"/></AudioClip>");
    shiftClip(d.first(), GetParam().offset);
    EXPECT_EQ(valueAt(d.first(), "CurrentStart"), GetParam().start);
    EXPECT_EQ(valueAt(d.first(), "CurrentEnd"), GetParam().end);
    EXPECT_EQ(std::string(d.first().attribute("Time").value()), GetParam().time);
}

// The tiny offset must leave the text as it was, not write back a number that differs in the last
// digits.
INSTANTIATE_TEST_SUITE_P(Offsets, ShiftClip,
                         ::testing::Values(ShiftCase{"a hair changes nothing", 0.0000005, "4", "12", "4"},
                                           ShiftCase{"eight beats later", 8, "12", "20", "12"},
                                           ShiftCase{"two beats earlier", -2, "2", "10", "2"}),
                         test::LabelName{});

TEST(ShiftClipTime, AMissingTimeIsNotAdded)
{
    // There is no `CurrentEnd` either; the start still moves by 8, and the missing attribute is
    // not created.
    Doc d("<MidiClip><CurrentStart Value=\"4\"/></MidiClip>");
    shiftClip(d.first(), 8);
    EXPECT_EQ(valueAt(d.first(), "CurrentStart"), "12");
    EXPECT_FALSE(d.first().attribute("Time"));
}

// ---- applySeamFades ----

struct FadeCase {
    std::string label;
    ClipShape shape;
    double outStart = 0, endLimit = 0;
    // Lengths as they are written to the clip, in beats or seconds depending on whether it is
    // warped.
    std::string fadeOut, fadeIn;  // "" = untouched ("0")
};
void PrintTo(const FadeCase& c, std::ostream* out) { *out << c.label; }

class SeamFades : public ::testing::TestWithParam<FadeCase> {};

TEST_P(SeamFades, FadeLengthsInBeatsWhenWarpedAndSecondsWhenNot)
{
    const FadeCase& c = GetParam();
    Doc d(clipXml(c.shape));
    // The shift is 0, so source and output beats are the same here.
    Slice slice{0, c.outStart, c.endLimit, c.outStart, c.endLimit, 0};
    // Clips ending at beat 16 fade out over 0.125 beats, and clips starting at beat 0 fade in over
    // 1 beat.
    applySeamFades({PlacedClip{c.outStart, d.first(), slice, c.endLimit}}, TempoMap::constant(120), 16, 0, 0.125, 1.0);
    EXPECT_EQ(valueAt(d.first(), "Fades/FadeOutLength"), c.fadeOut.empty() ? "0" : c.fadeOut);
    EXPECT_EQ(valueAt(d.first(), "Fades/FadeInLength"), c.fadeIn.empty() ? "0" : c.fadeIn);
}

// At 120 BPM a beat lasts half a second, so an unwarped clip gets 0.0625 and 0.5 where a warped
// one gets 0.125 and 1. The half-beat clip caps its fade-in at 0.5 beats, or 0.25 s, and ends too
// early for the fade-out. The MIDI clip does have a `Fades` element, yet stays unchanged, as does
// the looping clip.
INSTANTIATE_TEST_SUITE_P(
    Clips, SeamFades,
    ::testing::Values(FadeCase{"unwarped both seams", {0, 16}, 0, 16, "0.0625", "0.5"},
                      FadeCase{"warped both seams", {0, 16, 0, 16, false, true}, 0, 16, "0.125", "1"},
                      FadeCase{"midi at a seam", {0, 16, 0, 16, false, false, false, true, "MidiClip"}, 0, 16, "", ""},
                      FadeCase{"short clip fades at most its length", {0, 0.5, 0, 0.5}, 0, 0.5, "", "0.25"},
                      FadeCase{"away from both seams", {4, 12, 0, 8}, 4, 12, "", ""},
                      FadeCase{"looping clip", {0, 16, 0, 4, true}, 0, 16, "", ""}),
    test::LabelName{});

TEST(SeamFadesMarks, FadesAreMarkedInitialisedAndNotDefault)
{
    // The shape starts with both default flags true and the initialised flag false, so each of the
    // first three checks sees a real change.
    Doc d(clipXml({0, 16}));
    Slice slice{0, 0, 16, 0, 16, 0};
    applySeamFades({PlacedClip{0, d.first(), slice, 16}}, TempoMap(), 16, 0, 0.125, 1.0);
    EXPECT_EQ(valueAt(d.first(), "Fades/IsDefaultFadeOut"), "false");
    EXPECT_EQ(valueAt(d.first(), "Fades/IsDefaultFadeIn"), "false");
    EXPECT_EQ(valueAt(d.first(), "Fades/ClipFadesAreInitialized"), "true");
    EXPECT_EQ(valueAt(d.first(), "Fades/CrossfadeInState"), "0");
}

TEST(SeamFadesMarks, AClipWithoutFadesIsLeftUntouched)
{
    ClipShape shape{0, 16};
    shape.fades = false;
    Doc d(clipXml(shape));
    // The whole document is compared as text, so an added `Fades` element would be noticed as well
    // as a changed value.
    const std::string before = [&] { std::ostringstream s; d.doc.save(s); return s.str(); }();
    applySeamFades({PlacedClip{0, d.first(), Slice{0, 0, 16, 0, 16, 0}, 16}}, TempoMap(), 16, 0, 0.125, 1.0);
    std::ostringstream after;
    d.doc.save(after);
    EXPECT_EQ(after.str(), before);
}

// ---- sortClips ----

TEST(SortClips, OtherChildrenFirstThenClipsByStartStable)
{
    // The start that isn't a number sorts as 0. It ties with clip 2 and stays behind it, just as
    // clips 1 and 4 tie at 8 and keep their document order.
    Doc d("<Events><AudioClip Id=\"1\"><CurrentStart Value=\"8\"/></AudioClip><Marker/>"
          "<MidiClip Id=\"2\"><CurrentStart Value=\"0\"/></MidiClip>"
          "<AudioClip Id=\"3\"><CurrentStart Value=\"x\"/></AudioClip>"
          "<AudioClip Id=\"4\"><CurrentStart Value=\"8\"/></AudioClip></Events>");
    sortClips(d.first());
    std::vector<std::string> order;
    for (pugi::xml_node child : d.first().children())
        order.push_back(std::string(child.name()) + child.attribute("Id").value());
    EXPECT_EQ(order, (std::vector<std::string>{"Marker", "MidiClip2", "AudioClip3", "AudioClip1", "AudioClip4"}));
}

TEST(SortClips, SortedClipsAfterOtherChildrenStayAsTheyAre)
{
    // The children are already in the right order, so sorting must not move the marker or swap the
    // clips.
    Doc d("<Events><Marker/><AudioClip Id=\"1\"><CurrentStart Value=\"0\"/></AudioClip>"
          "<AudioClip Id=\"2\"><CurrentStart Value=\"4\"/></AudioClip></Events>");
    sortClips(d.first());
    EXPECT_STREQ(d.first().first_child().name(), "Marker");
    EXPECT_STREQ(d.first().last_child().attribute("Id").value(), "2");
}

}  // namespace
}  // namespace selvy::arrange
