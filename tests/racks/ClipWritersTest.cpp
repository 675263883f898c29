/*
 * Exercises the functions that build title, named, tempo and controller-carrying clips, pick a
 * clip colour and answer small questions about lanes. Tests that need a track parse a hand-written
 * set into a Lane, pass its track node to the function, then read the same document again through
 * element paths. Two tests also save and reload the set, so escaping and number formats are
 * checked as stored. Nodes are only handles into a document, so the Lane or holder that owns it
 * must stay alive while they are read.
 */
#include "racks/ClipWriters.h"

#include "foundation/Resources.h"
#include "liveset/ALSDocument.h"
#include "liveset/MidiClipContent.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace selvy {

namespace {

using namespace racks;
using XMLElement::attributeValue;
using XMLElement::childElements;
using XMLElement::descendantsNamed;
using XMLElement::valueAtPath;

// A MIDI lane with a palette clip in its first slot and one old clip in its arrangement.
std::string lyricsLaneXml(const std::string& paletteColor = "12", const std::string& trackColor = "3")
{
    // The palette and track colours differ by default, 12 against 3, so a test can tell which
    // source was used. The OLD clip carries no colour of its own. Its name shows whether a rewrite
    // replaced the arrangement or left it alone.
    return "<Ableton><LiveSet><Tracks><MidiTrack Id=\"1\"><Name><EffectiveName Value=\"Lyrics +LYRICS\" /></Name>"
           "<Color Value=\"" + trackColor + "\" /><DeviceChain><MainSequencer><ClipSlotList><ClipSlot Id=\"0\"><ClipSlot><Value>"
           "<MidiClip Id=\"0\" Time=\"0\"><Name Value=\"PALETTE\" /><Color Value=\"" + paletteColor + "\" /></MidiClip>"
           "</Value></ClipSlot></ClipSlot></ClipSlotList><ClipTimeable><ArrangerAutomation><Events>"
           "<MidiClip Id=\"1\" Time=\"0\"><Name Value=\"OLD\" /></MidiClip>"
           "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack></Tracks></LiveSet></Ableton>";
}

// Owns the parsed set that the track and clip nodes point into. Both accessors walk the tree on
// each call, so they see what a writer has just changed.
struct Lane {
    explicit Lane(const std::string& xml) : doc(ALSDocument::parse(xml, "lane")) {}
    // Takes the first track without a check, so the XML given to a Lane must hold at least one.
    pugi::xml_node track() const { return childElements(doc.liveSet().child("Tracks")).front(); }
    std::vector<pugi::xml_node> clips() const { return childElements(XMLElement::arrangerEvents(track())); }
    /// Saves and reloads the set, so what the clips hold is what Live would read.
    std::vector<pugi::xml_node> clipsAfterRoundTrip(test::TempDir& dir)
    {
        // The reload replaces the document, so track and clip nodes taken before this call must be
        // fetched again. A second round trip in the same directory overwrites the first file.
        doc.write(dir / "lane.als");
        doc = ALSDocument::load(dir / "lane.als");
        return clips();
    }
    ALSDocument doc;
};

std::unique_ptr<pugi::xml_document> parsedEnvelope(const std::vector<CustomClip::CC::Point>& points)
{
    // The returned pointer owns the tree. Callers keep it in a variable while they look at its
    // events.
    return parseFragment(clipEnvelopeXML(points), "envelope");
}

std::vector<pugi::xml_node> events(const pugi::xml_document& envelope)
{
    // The tests index this list, so they rely on the events coming back in the order they were
    // written.
    return descendantsNamed(envelope.document_element(), "FloatEvent");
}

}  // namespace

TEST(ClipWriters, MakesATitleClipOverTheWholeSong)
{
    // The holder owns the new clip, which belongs to no set yet.
    const auto holder = makeMidiClip("My Song", 16);
    const pugi::xml_node clip = holder->document_element();
    EXPECT_STREQ(clip.name(), "MidiClip");
    EXPECT_EQ(attributeValue(clip, "Time"), "0");
    EXPECT_EQ(attributeValue(clip, "Id"), "0");
    // The song length is stored in five places, and all must agree: a length of 16 has to reach
    // each of them.
    for (const char* path : {"CurrentEnd", "Loop/LoopEnd", "Loop/OutMarker", "Loop/HiddenLoopEnd", "ScrollerTimePreserver/RightTime"})
        EXPECT_EQ(valueAtPath(clip, path), "16") << path;
    EXPECT_EQ(valueAtPath(clip, "CurrentStart"), "0");
    EXPECT_EQ(valueAtPath(clip, "Color"), "69");
    EXPECT_EQ(valueAtPath(clip, "Name"), "My Song");
    // A length that is not a number is refused with an exception instead of being written into the
    // clip.
    EXPECT_THROW(makeMidiClip("x", std::nan("")), liveset::BuildError);
}

TEST(ClipWriters, NamesWithMarkupOrControlCharactersComeBackReadable)
{
    struct Case {
        std::string written;
        std::string readBack;
    };
    // Markup characters, tabs and line breaks survive, other control characters are dropped, and a
    // byte that is not valid UTF-8 becomes the replacement character U+FFFD. Keep the blank after
    // a hex escape when adding cases: C++ takes every hex digit that follows, so \x07 directly
    // before "and" would swallow the "a".
    const Case cases[] = {
        {"Tom & Jerry", "Tom & Jerry"},
        {"<b>loud</b>", "<b>loud</b>"},
        {"say \"hi\"", "say \"hi\""},
        {"it's", "it's"},
        {"two\nlines", "two\nlines"},
        {"tab\there", "tab\there"},
        {"bell\x07 and \x1b escape", "bell and  escape"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {"\x01\x02", ""},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readBack);
        Lane lane(lyricsLaneXml());
        // The fields are start beat, length in beats and name.
        writeNamedClips(lane.track(), "Lyrics +LYRICS", {{0, 4, c.written}});
        const auto clips = lane.clipsAfterRoundTrip(dir);
        // A single clip also shows that the OLD one was replaced, not added to.
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(valueAtPath(clips.front(), "Name"), c.readBack);
    }
}

TEST(ClipWriters, RewritesALaneInStartOrderWithFreshIds)
{
    Lane lane(lyricsLaneXml());
    // Two clips share beat 8.5 on purpose. They must keep the order they were given in, so
    // "second" stays ahead of "third" after sorting by start.
    writeNamedClips(lane.track(), "Lyrics +LYRICS", {{8.5, 4, "second"}, {0, 8, "first"}, {8.5, 2, "third"}});
    const auto clips = lane.clips();
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(valueAtPath(clips[0], "Name"), "first");
    // Ids are dealt out after sorting: "first" was passed second, yet gets id 1.
    EXPECT_EQ(attributeValue(clips[0], "Id"), "1");
    EXPECT_EQ(valueAtPath(clips[1], "Name"), "second");
    EXPECT_EQ(valueAtPath(clips[2], "Name"), "third");
    EXPECT_EQ(attributeValue(clips[2], "Id"), "3");
    EXPECT_EQ(attributeValue(clips[1], "Time"), "8.5");
    // The end is an arrangement position, 8.5 + 4 = 12.5, while the loop end below counts from the
    // clip's own start and is therefore just 4.
    EXPECT_EQ(valueAtPath(clips[1], "CurrentEnd"), "12.5");
    EXPECT_EQ(valueAtPath(clips[1], "Loop/LoopEnd"), "4");
    EXPECT_EQ(valueAtPath(clips[1], "Color"), "12") << "new clips take the palette colour";

    // An empty list is a valid request that clears the lane.
    writeNamedClips(lane.track(), "Lyrics +LYRICS", {});
    EXPECT_TRUE(lane.clips().empty());
}

TEST(ClipWriters, LeavesTheLaneWholeWhenAClipCannotBeBuilt)
{
    Lane lane(lyricsLaneXml());
    // The first clip is fine and the second has no usable length. OLD must still be there
    // afterwards, so the old clips may only be removed once every new one has been built.
    EXPECT_THROW(writeNamedClips(lane.track(), "Lyrics +LYRICS", {{0, 4, "fine"}, {4, std::nan(""), "broken"}}), liveset::BuildError);
    const auto clips = lane.clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(valueAtPath(clips.front(), "Name"), "OLD");

    // This track has no device chain, hence nowhere to put clips.
    Lane bare("<Ableton><LiveSet><Tracks><MidiTrack><Name><EffectiveName Value=\"X\" /></Name></MidiTrack></Tracks></LiveSet></Ableton>");
    try {
        writeNamedClips(bare.track(), "Numbers +LYRICS", {{0, 4, "a"}});
        FAIL() << "no container";
    } catch (const liveset::BuildError& e) {
        EXPECT_EQ(e.kind(), liveset::BuildError::Kind::clipContainerNotFound);
        // The payload is the lane name passed by the caller, not the track's own name, which is X
        // here.
        EXPECT_EQ(e.payload(), "Numbers +LYRICS");
    }
}

TEST(ClipWriters, TakesTheColourOfTheFirstSourceThatReads)
{
    struct Case {
        std::string palette;
        std::string track;
        int64_t expected;
    };
    // A palette colour that does not read falls through to the first clip anywhere (the same
    // palette clip), then to the track's own colour, then to the fallback.
    const Case cases[] = {{"12", "3", 12}, {"x", "3", 3}, {"x", "y", 40}, {"-2", "3", -2}};
    for (const Case& c : cases) {
        Lane lane(lyricsLaneXml(c.palette, c.track));
        EXPECT_EQ(clipColor(lane.track(), 40), c.expected) << c.palette << "/" << c.track;
    }
    // With no slot clip at all, the arrangement clip's 7 wins over the track's 3.
    Lane arranged("<Ableton><LiveSet><Tracks><MidiTrack><Color Value=\"3\" /><DeviceChain><MainSequencer><ClipTimeable>"
                  "<ArrangerAutomation><Events><MidiClip><Color Value=\"7\" /></MidiClip></Events></ArrangerAutomation>"
                  "</ClipTimeable></MainSequencer></DeviceChain></MidiTrack></Tracks></LiveSet></Ableton>");
    EXPECT_EQ(clipColor(arranged.track(), 40), 7);
}

TEST(ClipWriters, WritesControllerEnvelopesWithClampedValuesAndCurves)
{
    {
        // Even without points the envelope holds one event, at a large negative time with value 0.
        const auto env = parsedEnvelope({});
        const auto e = events(*env);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(attributeValue(e[0], "Time"), "-63072000");
        EXPECT_EQ(attributeValue(e[0], "Value"), "0");
        EXPECT_EQ(valueAtPath(env->document_element(), "EnvelopeTarget/PointeeId"), "0");
    }
    {
        // A point is beat, value and curve. One point gives two events: the opening one, which
        // repeats the first point's value, and the point itself. The value 200 is held to 127 in
        // both.
        const auto env = parsedEnvelope({{2, 200, 1}});
        const auto e = events(*env);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(attributeValue(e[0], "Value"), "127");
        EXPECT_EQ(attributeValue(e[1], "Id"), "1");
        EXPECT_EQ(attributeValue(e[1], "Time"), "2");
        EXPECT_FALSE(attributeValue(e[1], "CurveControl1X")) << "the last point carries no curve";
    }
    struct Curve {
        double curve;
        const char* c1x;
        const char* c1y;
        const char* c2x;
        const char* c2y;
    };
    // The control points start at 1/3 and 2/3 and shift by 0.11 in x and 0.22 in y per unit of
    // curve, in opposite directions. Curve 1 gives 1/3 - 0.11 = 0.223333 and 1/3 + 0.22 =
    // 0.553333. The row for 10 matches a curve held to 3: 1/3 - 0.33 = 0.003333, while 2/3 + 0.66
    // exceeds 1 and is cut to 1.
    const Curve curves[] = {{1, "0.223333", "0.553333", "0.556667", "0.886667"},
                            {-1, "0.443333", "0.113333", "0.776667", "0.446667"},
                            {10, "0.003333", "0.993333", "0.336667", "1.000000"}};
    for (const Curve& c : curves) {
        SCOPED_TRACE(c.curve);
        // Given out of order: the points are written by beat, the curve belongs to beat 0.
        const auto env = parsedEnvelope({{4.5, 64, 0}, {-1, -5, c.curve}});
        const auto e = events(*env);
        ASSERT_EQ(e.size(), 3u);
        EXPECT_EQ(attributeValue(e[0], "Value"), "0");
        EXPECT_EQ(attributeValue(e[1], "Time"), "0");
        EXPECT_EQ(attributeValue(e[1], "Value"), "0");
        EXPECT_EQ(attributeValue(e[1], "CurveControl1X"), c.c1x);
        EXPECT_EQ(attributeValue(e[1], "CurveControl1Y"), c.c1y);
        EXPECT_EQ(attributeValue(e[1], "CurveControl2X"), c.c2x);
        EXPECT_EQ(attributeValue(e[1], "CurveControl2Y"), c.c2y);
        EXPECT_EQ(attributeValue(e[2], "Time"), "4.5");
    }
}

TEST(ClipWriters, CustomClipsCarryTheirEnvelopesThroughASave)
{
    // Each lane is a controller number with its points; the second lane has a single point.
    const std::vector<CustomClip::CC::Lane> lanes = {{7, {{0, 10, 0.5}, {2, 100, 0}}}, {11, {{1, 64, 0}}}};
    liveset::MidiClipFields fields;
    fields.end = 4;
    fields.loopLength = 4;
    fields.name = "/cues/say VERSE";
    fields.envelopes = clipEnvelopesXML(lanes);
    const auto clip = liveset::loopingMidiClip(fields);

    Lane lane(lyricsLaneXml());
    // The clip lives in its own document, so it has to be copied into the lane's tree. Appending
    // puts it after OLD, which is why it is read from the back.
    XMLElement::arrangerEvents(lane.track()).append_copy(clip->document_element());
    test::TempDir dir;
    const auto clips = lane.clipsAfterRoundTrip(dir);
    ASSERT_EQ(clips.size(), 2u);
    const auto envelopes = childElements(XMLElement::elementAtPath(clips.back(), "Envelopes/Envelopes"));
    ASSERT_EQ(envelopes.size(), 2u);
    const auto first = descendantsNamed(envelopes[0], "FloatEvent");
    // Two points plus the opening event; the one-point lane below gives two in the same way.
    ASSERT_EQ(first.size(), 3u);
    // The curve reads back through the control point the card reader uses.
    const double c1y = music::parseNumber(attributeValue(first[1], "CurveControl1Y").value_or("")).value_or(0);
    // Undoes the writer's step: 0.5 is stored as 1/3 + 0.11 = 0.443333, and taking off 1/3 and
    // dividing by 0.22 gives 0.5 back. Six decimals cost at most about 0.0000023 here, which is
    // inside the tolerance.
    EXPECT_NEAR((c1y - 1.0 / 3) / 0.22, 0.5, 1e-5);
    EXPECT_EQ(descendantsNamed(envelopes[1], "FloatEvent").size(), 2u);
    EXPECT_TRUE(laneHasContent(lane.track()));
}

TEST(ClipWriters, TellsWhetherALaneCarriesContent)
{
    const std::string head = "<Ableton><LiveSet><Tracks><MidiTrack><DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events>";
    const std::string tail = "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack></Tracks></LiveSet></Ableton>";
    struct Case {
        const char* clips;
        bool expected;
    };
    // A name, a note event or an envelope is enough, and one such clip is enough for the lane even
    // behind an empty one. Key tracks without notes do not count, nor does a named element that is
    // not a MIDI clip.
    const Case cases[] = {
        {"", false},
        {"<MidiClip><Name Value=\"\" /><Notes><KeyTracks /></Notes></MidiClip>", false},
        {"<MidiClip><Name Value=\"\" /></MidiClip><MidiClip><KeyTracks><KeyTrack><Notes><MidiNoteEvent /></Notes></KeyTrack></KeyTracks></MidiClip>", true},
        {"<MidiClip><Name Value=\"/global/stop\" /></MidiClip>", true},
        {"<MidiClip><Envelopes><Envelopes><ClipEnvelope /></Envelopes></Envelopes></MidiClip>", true},
        {"<Other><Name Value=\"named\" /></Other>", false},
    };
    for (const Case& c : cases) {
        Lane lane(head + c.clips + tail);
        EXPECT_EQ(laneHasContent(lane.track()), c.expected) << c.clips;
    }
    // A track without an events container simply has no content, whereas writeNamedClips throws
    // for one.
    Lane bare("<Ableton><LiveSet><Tracks><MidiTrack /></Tracks></LiveSet></Ableton>");
    EXPECT_FALSE(laneHasContent(bare.track()));
}

TEST(ClipWriters, TempoClipsCopyTheTemplatePaletteAtTheirTempo)
{
    const ALSDocument set = ALSDocument::load(Resources::require("TracksTemplate", "als"));
    pugi::xml_node tempo;
    // The nodes point into the loaded template, so the set must outlive the palette.
    for (pugi::xml_node t : childElements(set.liveSet().child("Tracks")))
        if (valueAtPath(t, "Name/EffectiveName") == "TEMPO") tempo = t;
    const pugi::xml_node palette = slotClip(tempo, "AudioClip");
    ASSERT_TRUE(palette);

    // The arguments after the palette are tempo, start and end. Here 80.5 is the end position, not
    // a length as it is for named clips.
    const auto holder = makeTempoClip(palette, 120, 16, 80.5);
    const pugi::xml_node clip = holder->document_element();
    EXPECT_EQ(attributeValue(clip, "Time"), "16");
    EXPECT_EQ(valueAtPath(clip, "CurrentStart"), "16");
    EXPECT_EQ(valueAtPath(clip, "CurrentEnd"), "80.5");
    EXPECT_EQ(valueAtPath(clip, "Name"), "120 BPM");
    EXPECT_EQ(valueAtPath(clip, "IsSongTempoLeader"), "true");
    for (pugi::xml_node marker : descendantsNamed(clip, "WarpMarker")) {
        // The marker at beat 0 stays at 0 seconds; the other one moves with the tempo. At 120 BPM
        // a beat lasts 0.5 s, and 0.015625 s is 1/32 of a beat.
        const bool start = attributeValue(marker, "BeatTime") == "0";
        EXPECT_EQ(attributeValue(marker, "SecTime"), start ? "0" : "0.015625");
    }
    EXPECT_EQ(valueAtPath(palette, "Name"), "120 BPM") << "the palette itself stays as it was";

    // At 1.875 BPM a beat lasts 60 / 1.875 = 32 s, so 1/32 of a beat is exactly one second and
    // must be written as "1.0", not "1".
    const auto whole = makeTempoClip(palette, 1.875, 0, 4);
    // A tempo of 0 cannot be divided by; the marker then has the same time as at 120 BPM.
    const auto stopped = makeTempoClip(palette, 0, 0, 4);
    for (pugi::xml_node marker : descendantsNamed(whole->document_element(), "WarpMarker")) {
        if (attributeValue(marker, "BeatTime") != "0") {
            EXPECT_EQ(attributeValue(marker, "SecTime"), "1.0");
        }
    }
    for (pugi::xml_node marker : descendantsNamed(stopped->document_element(), "WarpMarker")) {
        if (attributeValue(marker, "BeatTime") != "0") {
            EXPECT_EQ(attributeValue(marker, "SecTime"), "0.015625");
        }
    }
}

TEST(ClipWriters, AnswersTheSmallClipQuestions)
{
    // The second clip has a time that does not read, and the fourth has neither time nor name.
    const auto doc = parseFragment("<Clips><MidiClip Time=\"4\"><Name Value=\"Count-In 4/4\" /></MidiClip>"
                                   "<MidiClip Time=\"x\"><Name Value=\"countin 6/8\" /></MidiClip>"
                                   "<MidiClip Time=\"-2\"><Name Value=\"Verse\" /></MidiClip><MidiClip /></Clips>",
                                   "clips");
    const auto clips = childElements(doc->document_element());
    EXPECT_FALSE(isCountInClip(clips[0])) << "the hyphen is not removed here";
    EXPECT_TRUE(isCountInClip(clips[1]));
    EXPECT_FALSE(isCountInClip(clips[3]));
    // Names are compared without regard to case.
    EXPECT_TRUE(clipNamedIn(clips[2], {"VERSE", "CHORUS"}));
    EXPECT_FALSE(clipNamedIn(clips[3], {"VERSE"}));
    EXPECT_TRUE(clipNamedIn(clips[3], {""}));
    EXPECT_TRUE(clipTimeOrder(clips[2], clips[1])) << "an unreadable time counts as 0";
    EXPECT_TRUE(clipTimeOrder(clips[1], clips[0]));
    // Both times count as 0. Equal clips must give false, since a sort needs a strict order.
    EXPECT_FALSE(clipTimeOrder(clips[1], clips[3]));

    Lane lane(lyricsLaneXml());
    EXPECT_EQ(valueAtPath(slotClip(lane.track(), "MidiClip"), "Name"), "PALETTE");
    // The slot does hold a clip, but of another element type, so the result is an empty node.
    EXPECT_FALSE(slotClip(lane.track(), "AudioClip"));
    EXPECT_EQ(std::string(cuesOSCTag), "+OSC [/cues/say] [single] [playing]");
}

}  // namespace selvy
