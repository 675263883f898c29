/*
 * Feeds small sets, put together as XML text, to the functions that read lanes, clips, tempo,
 * meter, controller envelopes and missing samples, and compares their results with expected
 * values. The helpers build clips, tracks and automation events as strings, so a test can also
 * pass in malformed numbers. Several tests write with the program's own writers or save and reload
 * the set, which holds writer and reader to the same format. Envelopes are joined to parameters by
 * number: a PointeeId has to equal the Id of a target, so the numbers in the helpers must be
 * changed together.
 */
#include "racks/SetReaders.h"
#include "support/BeatLiterals.h"

#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "racks/ClipWriters.h"
#include "racks/MeterAutomation.h"
#include "racks/RackFixtures.h"
#include "racks/TextTrackClips.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::racks {
using selvy::music::operator""_beat;

namespace {

namespace fs = std::filesystem;
using test::clipXML;
using test::trackXML;

/// A clip with a start, an optional end and a name, all as raw attribute text.
std::string clip(const std::string& start, const std::string& name, const std::string& end = "")
{
    // An empty end leaves CurrentEnd out altogether instead of writing it with no value, which is
    // how the tests reach the fallback for a clip without an end.
    return clipXML("MidiClip", start, name.c_str(), end.empty() ? "" : "<CurrentEnd Value=\"" + end + "\"/>");
}

/// A main track whose tempo and meter parameters are automated by envelopes holding the
/// given events.
std::string mainTrackXML(const std::string& tempoEvents, const std::string& meterEvents)
{
    // Pointee 8 is the tempo's target and 9 the meter's. If either side of a pair changed alone,
    // the reader could no longer tell which envelope belongs to which parameter.
    return "<MainTrack><Name><EffectiveName Value=\"Main\"/></Name><AutomationEnvelopes><Envelopes>"
           "<AutomationEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"8\"/></EnvelopeTarget><Automation><Events>" +
           tempoEvents +
           "</Events></Automation></AutomationEnvelope><AutomationEnvelope Id=\"1\"><EnvelopeTarget><PointeeId Value=\"9\"/>"
           "</EnvelopeTarget><Automation><Events>" +
           meterEvents +
           "</Events></Automation></AutomationEnvelope></Envelopes></AutomationEnvelopes><DeviceChain><Mixer><Tempo><LomId Value=\"0\"/>"
           "<Manual Value=\"120\"/><AutomationTarget Id=\"8\"><LockEnvelope Value=\"0\"/></AutomationTarget></Tempo><TimeSignature>"
           "<LomId Value=\"0\"/><Manual Value=\"201\"/><AutomationTarget Id=\"9\"><LockEnvelope Value=\"0\"/></AutomationTarget>"
           "</TimeSignature></Mixer></DeviceChain></MainTrack>";
}

std::string tempoEvent(const std::string& time, const std::string& bpm)
{
    return "<FloatEvent Id=\"0\" Time=\"" + time + "\" Value=\"" + bpm + "\"/>";
}

// A meter is stored as one number: the tests below read 201 back as 4:4 and 302 as 6:8.
std::string meterEvent(const std::string& time, int code)
{
    return "<EnumEvent Id=\"0\" Time=\"" + time + "\" Value=\"" + std::to_string(code) + "\"/>";
}

/// A MIDI lane with controller targets 2 (CC 0) and 9 (CC 7) and the given clips.
std::string customTrackXML(const std::string& name, const std::string& clips)
{
    // The Ids run against the order of the elements: 101 belongs to controller 0 and 100 to
    // controller 7. A reader that went by position instead of Id would mix them up.
    return "<MidiTrack Id=\"3\"><Name><EffectiveName Value=\"" + name + "\"/></Name><DeviceChain><MainSequencer><ClipTimeable>"
           "<ArrangerAutomation><Events>" + clips + "</Events></ArrangerAutomation></ClipTimeable><MidiControllers>"
           "<ControllerTargets.2 Id=\"101\"><LockEnvelope Value=\"0\"/></ControllerTargets.2><ControllerTargets.9 Id=\"100\">"
           "<LockEnvelope Value=\"0\"/></ControllerTargets.9></MidiControllers></MainSequencer></DeviceChain></MidiTrack>";
}

/// The custom-lane writer's envelope of one controller lane, aimed at `pointee`.
std::string ccEnvelopeXML(const std::string& pointee, const CustomClip::CC::Lane& lane)
{
    // The writer leaves the envelope aimed at pointee 0, and the replacement below gives it a real
    // target. The searched text has to match the writer's output exactly, down to the blank before
    // the slash.
    std::string xml = clipEnvelopeXML(lane.points);
    const std::string unaimed = "<PointeeId Value=\"0\" />";
    const size_t at = xml.find(unaimed);
    EXPECT_NE(at, std::string::npos);
    // EXPECT_NE records a failure but goes on, and replace would throw on npos, so the position is
    // tested again.
    if (at != std::string::npos) xml.replace(at, unaimed.size(), "<PointeeId Value=\"" + pointee + "\" />");
    return xml;
}

TEST(ReadCCPoint, ReadsEnvelopeEvents)
{
    const auto point = [](const std::string& attributes) {
        const ALSDocument doc = ALSDocument::parse("<FloatEvent " + attributes + "/>", "event");
        return readCCPoint(doc.xml().document_element());
    };
    // The event at -63072000 gives no point at all, whereas an ordinary negative time such as the
    // -5 below is moved up to beat 0.
    EXPECT_EQ(point("Time=\"-63072000\" Value=\"5\""), std::nullopt);
    // A value that is no number, or not a finite one, drops the whole point.
    EXPECT_EQ(point("Time=\"2\" Value=\"abc\""), std::nullopt);
    EXPECT_EQ(point("Time=\"2\" Value=\"inf\""), std::nullopt);
    // Values are rounded and held within 0 to 127: 127.5 ends at 127, 2.5 becomes 3 and -4 becomes
    // 0.
    EXPECT_EQ(point("Time=\"-5\" Value=\"127.5\""), (ReadCCPoint{0, 127, 0}));
    // An unreadable curve doesn't cost the point; it counts as 0, a straight line.
    EXPECT_EQ(point("Time=\"1.5\" Value=\"2.5\" CurveControl1Y=\"x\""), (ReadCCPoint{1.5, 3, 0}));
    EXPECT_EQ(point("Time=\"1\" Value=\"-4\" CurveControl1Y=\"9\""), (ReadCCPoint{1, 0, 3}));
    // The curve is converted, not copied: 0.5 gives about 0.7576, hence the tolerance.
    EXPECT_NEAR(point("Time=\"1\" Value=\"64\" CurveControl1Y=\"0.5\"")->curve, 0.7576, 1e-4);
}

TEST(FirstWord, TakesTheTextUpToTheFirstBlank)
{
    EXPECT_EQ(firstWord("+GUIDE [noshift]"), "+GUIDE");
    EXPECT_EQ(firstWord("  +LOOPGUIDE  x"), "+LOOPGUIDE");
    // Text with no word in it comes back unchanged, blanks included, rather than as an empty
    // string.
    EXPECT_EQ(firstWord("   "), "   ");
    EXPECT_EQ(firstWord(""), "");
}

TEST(LyricLanes, ReadsNamedClipsOfEveryLyricTrackInBeatOrder)
{
    // Only the clips at 16 and 8 are readable: one has no name, and neither " 2" with its leading
    // blank nor "two" is accepted as a start.
    const std::string lyrics = clip("16", "second") + clip("8", "first") + clip("4", "") + clip(" 2", "padded") + clip("two", "word");
    // A lyric track with a clip list but no clips still counts as a lane, while the bare one
    // without any sequencer doesn't. Blanks around the track name are trimmed in the result.
    ALSDocument set = test::parseSet(trackXML("MidiTrack", " Lead +LYRICS\t", lyrics) + trackXML("MidiTrack", "Numbers +LYRICS") +
                                     "<MidiTrack><Name><EffectiveName Value=\"Bare +LYRICS\"/></Name></MidiTrack>" +
                                     trackXML("AudioTrack", "Vocals", clip("0", "x")));
    const std::vector<LyricLane> expected = {{"Lead +LYRICS", {{8, "first"}, {16, "second"}}}, {"Numbers +LYRICS", {}}};
    EXPECT_EQ(lyricLanes(set.root()), expected);
    EXPECT_TRUE(lyricLanes(pugi::xml_node()).empty());
}

TEST(LyricLanes, ReadBackTheClipsATextTrackWrites)
{
    const std::vector<TextTrackSection> chart = {{"Verse", {{"Amazing grace", "Amazing grace"}, {"how sweet", "how sweet"}}},
                                                 {"Chorus", {{"My chains", "My chains"}}}};
    // The Verse runs from beat 8 to the Chorus at 24. Its two lines share those 16 beats and so
    // start at 8 and 16; the single Chorus line starts at 24.
    const std::vector<TextTrackClip> clips = textTrackClips(chart, {{8_beat, "Verse"}, {24_beat, "Chorus"}}, false, {}, {}, 40);
    ALSDocument set = test::parseSet(trackXML("MidiTrack", "Lyrics +LYRICS"));
    std::vector<NamedClip> named;
    for (const TextTrackClip& lane : clips) named.push_back({lane.start, lane.length, lane.name});
    // The track is looked up by its name without the tag, but the writer is given the full name,
    // which the lyric reader needs to recognise the lane again.
    writeNamedClips(liveset::trackNamed(set.root(), "Lyrics"), "Lyrics +LYRICS", named);
    test::TempDir dir;
    set.write(dir / "Song.als");

    const std::vector<LyricLane> lanes = lyricLanes(ALSDocument::load(dir / "Song.als").root());
    const std::vector<LyricLane> expected = {{"Lyrics +LYRICS", {{8, "Amazing grace"}, {16, "how sweet"}, {24, "My chains"}}}};
    EXPECT_EQ(lanes, expected);
}

TEST(ClipSpans, KeepDocumentOrderAndFallBackToTheStart)
{
    // Unlike the lyric lanes, spans aren't sorted: 8 stays before 2. A clip without an end gets
    // its start as end, {2, 2}, and one without a readable start is dropped even though its end is
    // fine.
    ALSDocument set = test::parseSet(trackXML("MidiTrack", "Lyrics +LYRICS", clip("8", "b", "12") + clip("2", "a") + clip("x", "c", "9")));
    EXPECT_EQ(clipSpans(liveset::trackNamed(set.root(), "Lyrics")), (std::vector<ClipSpan>{{8, 12}, {2, 2}}));
    EXPECT_TRUE(clipSpans(pugi::xml_node()).empty());
}

TEST(SongTimingFacts, ReadTheFirstMeterAndTheTempoChanges)
{
    struct Case {
        std::string tempo;
        std::string meter;
        SongTimingFacts facts;
    };
    // The facts are the first meter, the starting tempo and the number of later tempo changes. In
    // the first case 120.0000001 is too close to 120 to count, so only the step to 90 does. In the
    // second, two events on beat 0 form a step: the song starts at the later value, 128, with no
    // change. In the third the earlier meter on beat 0 wins, and 100, 110, 100 make two changes.
    // In the last, none of the three meter events decides the result, which is 4:4.
    const std::vector<Case> cases = {
        {tempoEvent("-63072000", "120") + tempoEvent("0", "120") + tempoEvent("64", "120.0000001") + tempoEvent("96", "90"),
         meterEvent("-63072000", 201), {"4:4", 120, 1}},
        {tempoEvent("0", "120") + tempoEvent("0", "128"), meterEvent("-63072000", 302), {"6:8", 128, 0}},
        {tempoEvent("0", "100") + tempoEvent("32", "110") + tempoEvent("64", "100"), meterEvent("0", 302) + meterEvent("0", 201),
         {"6:8", 100, 2}},
        {tempoEvent("0", "90"), meterEvent("x", 201) + meterEvent("4", 0) + "<EnumEvent Time=\"0\" Value=\"4/4\"/>", {"4:4", 90, 0}},
    };
    for (const Case& c : cases) {
        ALSDocument set = test::parseSet("", mainTrackXML(c.tempo, c.meter));
        EXPECT_EQ(songTimingFacts(set.root()), c.facts) << c.tempo << c.meter;
    }
    EXPECT_EQ(songTimingFacts(test::parseSet("").root()), SongTimingFacts{});
}

TEST(MeterAutomation, WritesEnumEventsThatReadBackAsTheSongsMeter)
{
    ALSDocument set = test::parseSet("", mainTrackXML(tempoEvent("-63072000", "120"), meterEvent("-63072000", 201)));
    // The new events replace the one the set came with, so three remain. The first is written at
    // -63072000 instead of beat 4, which makes its meter hold from the very start of the song.
    writeTimeSignatureAutomation(set.root(), {{4, 302}, {12.5, 201}, {20, 203}});

    const pugi::xml_node events = XMLElement::elementAtPath(set.root(), "LiveSet/MainTrack/AutomationEnvelopes/Envelopes");
    const std::vector<pugi::xml_node> written = XMLElement::descendantsNamed(events, "EnumEvent");
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(XMLElement::attributeValue(written[0], "Time"), "-63072000");
    EXPECT_EQ(XMLElement::attributeValue(written[1], "Time"), "12.5");
    EXPECT_EQ(XMLElement::attributeValue(written[2], "Time"), "20");
    // Ids count up from 0 in the order of the events, so the third has 2.
    EXPECT_EQ(XMLElement::attributeValue(written[2], "Id"), "2");
    // Joining the names of the first two attributes checks their order in one comparison: Id
    // before Time.
    EXPECT_EQ(std::string(written[0].first_attribute().name()) + written[0].first_attribute().next_attribute().name(), "IdTime");

    test::TempDir dir;
    set.write(dir / "Song.als");
    const ALSDocument reread = ALSDocument::load(dir / "Song.als");
    EXPECT_EQ(songTimingFacts(reread.root()), (SongTimingFacts{"6:8", 120, 0}));
    // The event at -63072000 reads back as beat 0, so the change given at beat 4 returns as {0,
    // 302}; the others keep their beats.
    EXPECT_EQ(liveset::timeSignatureEvents(reread.root()), (std::vector<liveset::TimeSignatureEvent>{{0, 302}, {12.5, 201}, {20, 203}}));
}

TEST(MeterAutomation, LeavesASetWithoutTheEnvelopeAlone)
{
    // The parameter has a target here, but no envelope aims at it. The writer then adds none, and
    // the text of the set stays the same to the letter.
    const std::string noEnvelope = "<MainTrack><DeviceChain><Mixer><TimeSignature><Manual Value=\"201\"/><AutomationTarget Id=\"9\"/>"
                                   "</TimeSignature></Mixer></DeviceChain></MainTrack>";
    ALSDocument set = test::parseSet("", noEnvelope);
    const std::string before = set.xmlText();
    writeTimeSignatureAutomation(set.root(), {{0, 302}});
    EXPECT_EQ(set.xmlText(), before);

    // Clips carry meters without an automation target; the parameter is the main track's.
    ALSDocument withClip = test::parseSet(trackXML("MidiTrack", "Keys", "<MidiClip><TimeSignature><Manual Value=\"1\"/></TimeSignature></MidiClip>"),
                                          noEnvelope);
    EXPECT_EQ(XMLElement::valueAtPath(liveset::timeSignatureParameter(withClip.root()), "Manual"), "201");
}

TEST(CustomControlLanes, ReadNotesAndControllerEnvelopes)
{
    const CustomClip::CC::Lane volume{7, {{0, 64, 1}, {2, 127, -1}, {4, 10, 0}}};
    // Pointee 100 leads to controller 7 and 101 to controller 0. No target has the Id 999, so that
    // envelope is left out, while the one for controller 0 stays as a lane although it has no
    // points.
    const std::string envelopes = "<Envelopes><Envelopes>" + ccEnvelopeXML("100", volume) +
                                  ccEnvelopeXML("999", {1, {{0, 1, 0}}}) + ccEnvelopeXML("101", {0, {}}) + "</Envelopes></Envelopes>";
    // Key 61 has a track but no note in it, so only 60 is reported.
    const std::string notes = "<Notes><KeyTracks><KeyTrack Id=\"1\"><Notes><MidiNoteEvent Time=\"0\"/></Notes><MidiKey Value=\"60\"/>"
                              "</KeyTrack><KeyTrack Id=\"2\"><Notes/><MidiKey Value=\"61\"/></KeyTrack></KeyTracks></Notes>";
    // The clips are out of order on purpose and come back sorted by beat. The one at 0 has no end
    // and the one at 4 ends before it starts; both get the shortest length, 0.25.
    const std::string clips = clipXML("MidiClip", "8", "Scene 2", "<CurrentEnd Value=\"16\"/>" + envelopes + notes) +
                              clipXML("MidiClip", "0", nullptr) + clipXML("MidiClip", "4", "Back", "<CurrentEnd Value=\"3\"/>");
    // Two of these seven tracks are custom lanes. Guide, lyric, audio and empty tracks are passed
    // over, and so is "CLICK 2", while "Click" in mixed case is kept.
    ALSDocument set = test::parseSet(customTrackXML(" Lights +OSC\t", clips) + customTrackXML("CLICK 2", clip("0", "x")) +
                                     customTrackXML("+JUMPGUIDE Bridge", clip("0", "x")) + customTrackXML("Click", clip("0", "c")) +
                                     customTrackXML("Empty", "") + customTrackXML("Song +LYRICS", clip("0", "x")) +
                                     trackXML("AudioTrack", "Audio Lane", clip("0", "x")));
    test::TempDir dir;
    set.write(dir / "Song.als");
    const std::vector<CustomControlLane> lanes = customControlLanes(ALSDocument::load(dir / "Song.als").root());

    // Stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0].name, "Lights +OSC");
    EXPECT_EQ(lanes[1].name, "Click");
    ASSERT_EQ(lanes[0].clips.size(), 3u);
    EXPECT_EQ(lanes[0].clips[0], (ReadCustomClip{0, 0.25, "", {}, {}}));
    EXPECT_EQ(lanes[0].clips[1], (ReadCustomClip{4, 0.25, "Back", {}, {}}));
    const ReadCustomClip& scene = lanes[0].clips[2];
    EXPECT_EQ(scene.beat, 8);
    EXPECT_EQ(scene.length, 8);
    EXPECT_EQ(scene.notes, std::vector<int64_t>{60});
    ASSERT_EQ(scene.ccLanes.size(), 2u);
    // Controller lanes follow the order of the envelopes in the clip, 7 before 0, not the order of
    // the targets in the track.
    EXPECT_EQ(scene.ccLanes[0].controller, 7);
    ASSERT_EQ(scene.ccLanes[0].points.size(), volume.points.size());
    for (size_t i = 0; i < volume.points.size(); ++i) {
        EXPECT_EQ(scene.ccLanes[0].points[i].beat, volume.points[i].beat);
        EXPECT_EQ(scene.ccLanes[0].points[i].value, volume.points[i].value);
        // Beats and values return exactly, but the curve is converted once by the writer and back
        // by the reader, which costs a little precision.
        EXPECT_NEAR(scene.ccLanes[0].points[i].curve, volume.points[i].curve, 1e-4);
    }
    EXPECT_EQ(scene.ccLanes[1], (ReadCCLane{0, {}}));
}

TEST(ArrangementLanes, GuideLanesFirstThenCustomLanes)
{
    ALSDocument set = test::parseSet(
        trackXML("MidiTrack", "+GUIDE [noshift]", clip("8", "VERSE", "9") + clip("0", "INTRO", "0.1") + clip("4", "")) +
        trackXML("MidiTrack", "+GUIDE 2", clip("0", "other")) + trackXML("MidiTrack", "+JUMPGUIDE", clip("2", "JUMP")) +
        customTrackXML("Lights", clip("16", "Blackout", "24")));
    // Lanes are named by their first word, and only the first +GUIDE track is used, so "+GUIDE 2"
    // doesn't appear. INTRO lasts just 0.1 beats and is raised to 0.25, VERSE keeps its length of
    // 1, and the unnamed clip is dropped. The last field marks a custom lane.
    const std::vector<ArrangementLane> expected = {
        {"+GUIDE", {{0, "INTRO", 0.25}, {8, "VERSE", 1}}, false},
        {"+JUMPGUIDE", {{2, "JUMP", 0.25}}, false},
        {"Lights", {{16, "Blackout", 8}}, true},
    };
    EXPECT_EQ(arrangementLanes(set.root()), expected);

    test::TempDir dir;
    set.write(dir / "Song.als");
    EXPECT_EQ(arrangementLanes(dir / "Song.als"), expected);
    test::writeBytes(dir / "bad.als", "nope");
    // A file that can't be read as a set gives an empty list instead of an exception, so callers
    // can't tell it from a set without lanes.
    EXPECT_TRUE(arrangementLanes(dir / "bad.als").empty());
}

TEST(MissingSampleFiles, ReportsAudioFilesFoundNowhereOnce)
{
    test::TempDir dir;
    test::writeBytes(dir / "Song Project" / "Samples" / "Here.wav", "x");
    test::writeBytes(dir / "Elsewhere.aif", "x");
    const auto fileRef = [](const std::string& path, const std::string& relative) {
        return "<SampleRef><FileRef><RelativePath Value=\"" + relative + "\"/><Path Value=\"" + path + "\"/></FileRef></SampleRef>";
    };
    // The first three references are found: by full path, by a path relative to the project
    // folder, and by one that leaves that folder and returns. Lost.WAV is missing under two paths
    // but is reported once by its file name, with the upper-case ending still taken as audio. The
    // preset isn't audio and the empty reference names nothing, so neither is reported.
    const std::string refs = fileRef((dir / "Elsewhere.aif").string(), "") + fileRef("/gone/Here.wav", "Samples/Here.wav") +
                             fileRef("", "../Song Project/Samples/Here.wav") + fileRef("/gone/Lost.WAV", "") +
                             fileRef("/other/Lost.WAV", "Samples/Lost.WAV") + fileRef("/gone/Preset.adv", "") + fileRef("", "") +
                             fileRef("", "Samples/Drum.flac");
    ALSDocument set = test::parseSet(trackXML("AudioTrack", "Stems", "", refs));
    EXPECT_EQ(missingSampleFiles(set.root(), dir / "Song Project"), (std::vector<std::string>{"Lost.WAV", "Drum.flac"}));
}

TEST(LaneClips, ReadANamedLaneFromASetFile)
{
    test::TempDir dir;
    // A start of "nan" may parse as a number but is no position, so that clip must not turn up
    // among the guide cues.
    ALSDocument set = test::parseSet(trackXML("MidiTrack", "SECTIONS +CC", clip("16", "Chorus") + clip("0", "Intro")) +
                                     trackXML("MidiTrack", "+GUIDE", clip("4", "VERSE") + clip("nan", "X")),
                                     "<Locators><Locators><Locator Id=\"0\"><Time Value=\"8\"/><Name Value=\"> VERSE\"/></Locator>"
                                     "</Locators></Locators>");
    set.write(dir / "Song.als");
    EXPECT_EQ(laneClips(dir / "Song.als", "SECTIONS +CC"), (std::vector<liveset::TimedName>{{0_beat, "Intro"}, {16_beat, "Chorus"}}));
    EXPECT_EQ(guideCueClips(dir / "Song.als"), (std::vector<liveset::TimedName>{{4_beat, "VERSE"}}));
    // The sections come from the locator, not from the SECTIONS lane that the set also has, and
    // the name keeps its "> " mark.
    EXPECT_EQ(sourceSections(set.root()), (std::vector<liveset::TimedName>{{8_beat, "> VERSE"}}));
    test::writeBytes(dir / "text.als", "<Ableton>");
    // Broken text and a missing file both give an empty list here, never an exception.
    EXPECT_TRUE(laneClips(dir / "text.als", "+GUIDE").empty());
    EXPECT_TRUE(guideCueClips(dir / "missing.als").empty());
}

}  // namespace
}  // namespace selvy::racks
