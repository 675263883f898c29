/*
 * Checks the transposition of a song's tracks and of a whole set, and the warping that audio clips
 * get with it. Notes move key by key, while audio clips get a coarse pitch and are switched to
 * warped, with new markers where the old ones fall short. For those markers, tempo events become
 * tempo points, which relate beats to seconds. transposeSong works on the tracks it is handed;
 * transposeSet finds the grouped tracks itself and also moves the keys in locator names. Calls
 * edit the document in place, so a second call starts from the first one's result.
 */
#include "merger/ALSMergerTranspose.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace selvy {

namespace {

std::string transposedTrackXml(const char* tag, const char* name, const char* group, const std::string& clips)
{
    return std::string("<") + tag + "><Name><EffectiveName Value=\"" + name + "\"/></Name><TrackGroupId Value=\"" + group +
           "\"/><DeviceChain><MainSequencer><ArrangerAutomation><Events>" + clips + "</Events></ArrangerAutomation></MainSequencer></DeviceChain></" +
           tag + ">";
}

// Keys are passed as text so that a case can hold one that is no number.
std::string midiClipXml(const std::vector<const char*>& keys)
{
    std::string xml = "<MidiClip><Notes><KeyTracks>";
    for (const char* key : keys) xml += std::string("<KeyTrack><MidiKey Value=\"") + key + "\"/></KeyTrack>";
    return xml + "</KeyTracks></Notes></MidiClip>";
}

// PitchCoarse starts at 3 and there is no WarpMode element, so the tests can tell a replaced pitch
// from an added one, and a WarpMode found later was put there by the call.
std::string audioClipXml(const char* warped, const char* end, const std::vector<const char*>& markerBeats, const char* loopEnd = "10")
{
    std::string xml = std::string("<AudioClip><CurrentStart Value=\"0\"/><CurrentEnd Value=\"") + end + "\"/><Loop><LoopStart Value=\"0\"/><LoopEnd Value=\"" +
                      loopEnd + "\"/><HiddenLoopEnd Value=\"" + loopEnd + "\"/></Loop><IsWarped Value=\"" + warped +
                      "\"/><PitchCoarse Value=\"3\"/><WarpMarkers>";
    for (const char* beat : markerBeats) xml += std::string("<WarpMarker Id=\"0\" SecTime=\"0\" BeatTime=\"") + beat + "\"/>";
    return xml + "</WarpMarkers></AudioClip>";
}

std::vector<std::string> keysOf(pugi::xml_node track)
{
    std::vector<std::string> keys;
    for (pugi::xml_node key : XMLElement::descendantsNamed(track, "MidiKey")) keys.push_back(key.attribute("Value").value());
    return keys;
}

}  // namespace

TEST(TransposeSong, NamesThatKeepTheirPitchAndTempoPoints)
{
    // Letter case, a space between the two words and text around them make no difference, but
    // their order does. A track without a name counts as one that may be shifted.
    for (const char* name : {"Keys [noshift]", "BGV (No Shift)", "Noshifter", "NOSHIFT"}) EXPECT_TRUE(ALSMerger::isNoShiftName(std::string(name))) << name;
    for (const char* name : {"Keys", "Shift No", "no sh1ft"}) EXPECT_FALSE(ALSMerger::isNoShiftName(std::string(name))) << name;
    EXPECT_FALSE(ALSMerger::isNoShiftName(std::nullopt));

    const auto pointsOf = [](const ALSMerger::TempoEvents& events) {
        std::vector<std::pair<double, double>> out;
        for (const TempoMap::Point& p : ALSMerger::tempoPointsFromEvents(events)) out.emplace_back(p.beat, p.bpm);
        return out;
    };
    using Pairs = std::vector<std::pair<double, double>>;
    // An event before beat 0 gives the starting tempo and becomes a point at beat 0.
    EXPECT_EQ(pointsOf({{-63072000, "96"}}), (Pairs{{0, 96}}));
    // The event at beat 0 replaces the earlier 96, and of the two at beat 32 the later in the list
    // wins. The one at 16 with the text " 90" yields no point.
    EXPECT_EQ(pointsOf({{-63072000, "96"}, {0, "100"}, {32, "140"}, {32, "150"}, {16, " 90"}}), (Pairs{{0, 100}, {32, 150}}));
    // No events still give one point, 120 bpm at beat 0.
    EXPECT_EQ(pointsOf({}), (Pairs{{0, 120}}));
}

TEST(TransposeSong, NotesClampAudioTakesCoarsePitchAndControlTracksStay)
{
    ALSDocument document = ALSDocument::parse(
        "<Ableton><Tracks>" + transposedTrackXml("MidiTrack", "Keys", "1", midiClipXml({"120", "5", "x"})) +
            transposedTrackXml("AudioTrack", "Bass", "1", audioClipXml("true", "64", {"0", "20"})) +
            transposedTrackXml("MidiTrack", "Click", "1", midiClipXml({"36"})) +
            transposedTrackXml("MidiTrack", "Pads", "1", midiClipXml({"60"})) + "</Tracks></Ableton>",
        "songs.als");
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(document.root().child("Tracks"));
    ALSMerger::transposeSong(tracks, 12, std::nullopt, false, nullptr, {"Pads"});
    // 120 + 12 = 132 is past the top MIDI key and stops at 127, 5 becomes 17, and a key that is no
    // number stays.
    EXPECT_EQ(keysOf(tracks[0]), (std::vector<std::string>{"127", "17", "x"}));
    const pugi::xml_node clip = XMLElement::descendantsNamed(tracks[1], "AudioClip").front();
    // The pitch is set, not added to the old 3, which would give 15.
    EXPECT_STREQ(clip.child("PitchCoarse").attribute("Value").value(), "12");
    EXPECT_STREQ(clip.child("WarpMode").attribute("Value").value(), "4");
    // The clip was warped already, so its markers are not rebuilt and this mark is not written.
    EXPECT_FALSE(clip.attribute("SelvyNativeWarpFrom"));
    // Click stays because it is a control track, Pads because the call names it in its last
    // argument.
    EXPECT_EQ(keysOf(tracks[2]), (std::vector<std::string>{"36"}));
    EXPECT_EQ(keysOf(tracks[3]), (std::vector<std::string>{"60"}));

    ALSMerger::transposeSong(tracks, -12, std::nullopt, false, nullptr, {});
    // Starts from the keys already moved: 17 returns to 5, but 127 goes to 115 and not back to 108
    // + 12 - 12, since the clamp lost five semitones.
    EXPECT_EQ(keysOf(tracks[0]), (std::vector<std::string>{"115", "5", "x"}));
}

TEST(TransposeSong, UnwarpedClipsAreWarpedToTheTempoWhenTheirMarkersFallShort)
{
    const ALSMerger::TempoEvents tempo = {{-63072000, "120"}, {8, "60"}};
    // The two clips differ in their last marker: 20 beats fall short for a clip of 64 and lead to
    // new markers, 32 are accepted.
    ALSDocument document = ALSDocument::parse(
        "<Ableton><Tracks>" + transposedTrackXml("AudioTrack", "Short", "1", audioClipXml("false", "64", {"0", "20"})) +
            transposedTrackXml("AudioTrack", "Long", "1", audioClipXml("false", "64", {"0", "32"})) + "</Tracks></Ableton>",
        "warp.als");
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(document.root().child("Tracks"));
    ALSMerger::transposeSong(tracks, 2, tempo, false, nullptr, {});
    const pugi::xml_node rebuilt = XMLElement::descendantsNamed(tracks[0], "AudioClip").front();
    std::vector<std::string> markers;
    for (pugi::xml_node marker : rebuilt.child("WarpMarkers").children("WarpMarker"))
        markers.push_back(std::string(marker.attribute("BeatTime").value()) + "@" + marker.attribute("SecTime").value());
    // The first 8 beats at 120 bpm take 4 s. The other 6 s of the 10 s sample give 6 beats at 60
    // bpm, so the last marker is at beat 14.
    EXPECT_EQ(markers, (std::vector<std::string>{"0.0@0.0", "8.0@4.0", "14.0@10.0"}));
    // The clip is cut from 64 beats to the 14 that the sample fills. The loop end goes from 10
    // seconds to 14 beats, as its unit changes with warping.
    EXPECT_STREQ(rebuilt.child("CurrentEnd").attribute("Value").value(), "14.0");
    EXPECT_STREQ(XMLElement::elementAtPath(rebuilt, "Loop/LoopEnd").attribute("Value").value(), "14.0");
    EXPECT_STREQ(rebuilt.attribute("SelvyNativeWarpFrom").value(), "0");
    EXPECT_STREQ(rebuilt.child("IsWarped").attribute("Value").value(), "true");

    const pugi::xml_node kept = XMLElement::descendantsNamed(tracks[1], "AudioClip").front();
    EXPECT_EQ(XMLElement::childElements(kept.child("WarpMarkers")).size(), 2u);
    EXPECT_STREQ(kept.child("IsWarped").attribute("Value").value(), "true");
    EXPECT_STREQ(kept.child("WarpMode").attribute("Value").value(), "4");
}

TEST(TransposeSong, ASetMovesItsGroupedTracksAndLocatorKeys)
{
    const std::string body = "<Tracks>" + transposedTrackXml("MidiTrack", "Keys", "1", midiClipXml({"60"})) +
                             transposedTrackXml("MidiTrack", "Cues", "-1", midiClipXml({"60"})) +
                             "</Tracks><Locators><Locators><Locator><Name Value=\"Verse {Key: G}\"/></Locator>"
                             "<Locator><Name Value=\"Key G\"/></Locator></Locators></Locators>";
    ALSDocument document = ALSDocument::parse("<Ableton><LiveSet>" + body + "</LiveSet></Ableton>", "set.als");
    ALSMerger::transposeSet(document.root(), 2, std::nullopt, false, nullptr, {});
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(document.root().child("LiveSet").child("Tracks"));
    // Keys is in group 1 and moves by 2; Cues is in no group (-1) and stays.
    EXPECT_EQ(keysOf(tracks[0]), (std::vector<std::string>{"62"}));
    EXPECT_EQ(keysOf(tracks[1]), (std::vector<std::string>{"60"}));
    const std::vector<pugi::xml_node> locators = XMLElement::descendantsNamed(document.root(), "Locator");
    // G plus two semitones is A. The key is taken from the braces, so the plain text "Key G" is
    // left alone.
    EXPECT_STREQ(locators[0].child("Name").attribute("Value").value(), "Verse {Key: A}");
    EXPECT_STREQ(locators[1].child("Name").attribute("Value").value(), "Key G");

    // Parsed again from the same text because the first document has been edited by now.
    ALSDocument unchanged = ALSDocument::parse("<Ableton><LiveSet>" + body + "</LiveSet></Ableton>", "same.als");
    ALSMerger::transposeSet(unchanged.root(), 0, std::nullopt, false, nullptr, {});
    EXPECT_EQ(unchanged.root().child("LiveSet").child("Locators").first_child().first_child().child("Name").attribute("Value").value(),
              std::string("Verse {Key: G}"));
}

// Warping an unwarped clip to a song's tempo points: the markers (beat@second) and the clip's
// end, for points in any order and tempos that are no use.
namespace {

// The sample length goes into the XML as text, and markers and end are compared as text too, hence
// forms such as "14.0".
struct WarpCase {
    std::string label;
    std::vector<TempoMap::Point> points;
    std::string sampleSeconds;
    std::vector<std::string> markers;
    std::string end;
};

void PrintTo(const WarpCase& value, std::ostream* out) { *out << value.label; }

// Ordering comparisons with NaN are false, so a check such as bpm <= 0 would not catch it.
const double kNoTempo = std::numeric_limits<double>::quiet_NaN();
const double kFarBeat = std::numeric_limits<double>::infinity();

// A point with an unusable tempo is dropped and the tempo before it goes on: 10 s at 120 bpm give
// 20 beats. With no usable point, 120 is used. Of two points on one beat the later wins: 90 bpm
// would end at beat 17, 60 ends at 14. The 0.5 bpm case comes out as 1 bpm would, with 1 beat in
// 60 s. A change at beat 40 (20 s) keeps its marker past the 10 s sample, and the clip's end
// follows it.
const WarpCase kWarpCases[] = {
    {"steady tempo", {{0, 120}}, "10", {"0.0@0.0", "20.0@10.0"}, "20.0"},
    {"a tempo change", {{0, 120}, {8, 60}}, "10", {"0.0@0.0", "8.0@4.0", "14.0@10.0"}, "14.0"},
    {"points out of order", {{8, 60}, {0, 120}}, "10", {"0.0@0.0", "8.0@4.0", "14.0@10.0"}, "14.0"},
    {"a tempo that is no number", {{0, 120}, {4, kNoTempo}, {8, 60}}, "10", {"0.0@0.0", "8.0@4.0", "14.0@10.0"}, "14.0"},
    {"a last tempo that is no number", {{0, 120}, {8, kNoTempo}}, "10", {"0.0@0.0", "20.0@10.0"}, "20.0"},
    {"a zero tempo", {{0, 120}, {8, 0}}, "10", {"0.0@0.0", "20.0@10.0"}, "20.0"},
    {"a negative tempo", {{0, 120}, {8, -60}}, "10", {"0.0@0.0", "20.0@10.0"}, "20.0"},
    {"no points", {}, "10", {"0.0@0.0", "20.0@10.0"}, "20.0"},
    {"no usable points", {{0, kNoTempo}}, "10", {"0.0@0.0", "20.0@10.0"}, "20.0"},
    {"a tempo below one bpm", {{0, 0.5}}, "60", {"0.0@0.0", "1.0@60.0"}, "1.0"},
    {"a change past the sample", {{0, 120}, {40, 60}}, "10", {"0.0@0.0", "40.0@20.0"}, "40.0"},
    {"a change at no finite beat", {{0, 120}, {kFarBeat, 60}}, "10", {"0.0@0.0", "20.0@10.0"}, "20.0"},
    {"two changes on one beat", {{0, 120}, {8, 90}, {8, 60}}, "10", {"0.0@0.0", "8.0@4.0", "14.0@10.0"}, "14.0"},
};

class WarpToTempoPoints : public ::testing::TestWithParam<WarpCase> {};

}  // namespace

TEST_P(WarpToTempoPoints, MarkersFollowTheUsableTempo)
{
    const WarpCase& c = GetParam();
    // The clip starts without markers, so those read below come from the call. The sample length
    // serves as clip end and loop end alike.
    ALSDocument document = ALSDocument::parse("<Ableton>" + audioClipXml("false", c.sampleSeconds.c_str(), {}, c.sampleSeconds.c_str()) + "</Ableton>",
                                              "warp.als");
    const pugi::xml_node clip = document.root().child("AudioClip");
    ALSMerger::warpToTempoPoints(clip, c.points);
    std::vector<std::string> markers;
    for (pugi::xml_node marker : clip.child("WarpMarkers").children("WarpMarker"))
        markers.push_back(std::string(marker.attribute("BeatTime").value()) + "@" + marker.attribute("SecTime").value());
    EXPECT_EQ(markers, c.markers);
    EXPECT_EQ(std::string(clip.child("CurrentEnd").attribute("Value").value()), c.end);
}

INSTANTIATE_TEST_SUITE_P(Cases, WarpToTempoPoints, ::testing::ValuesIn(kWarpCases), test::LabelName{});

}  // namespace selvy
