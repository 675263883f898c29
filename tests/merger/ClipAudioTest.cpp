/*
 * Exercises three passes over the audio clips of a merged set: rewarping clips to the merged
 * tempo, crossfading stems where songs join, and trimming clips that run past the end of their
 * file. Each test writes clips as XML text, parses them into a Tracks element, runs one pass and
 * compares the resulting attribute texts. Silent WAV files of chosen lengths stand behind the
 * clips, because the passes depend on how long the audio really is. Numbers are compared as text,
 * which also shows whether a value was rewritten or left as it was.
 */
#include "merger/ALSMergerClipAudio.h"

#include "fixtures/AudioFixtures.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {
namespace {

namespace fs = std::filesystem;
using Tempo = std::vector<TempoMap::Point>;

/// A clip as the tests lay it out; numbers go in as written.
struct ClipSpec {
    // Positions are texts so that an untouched "8" can be told from a rewritten "8.0".
    std::string start = "0";
    std::string end = "16";
    bool warped = true;
    // Eight seconds over sixteen beats is two beats per second, or 120 bpm. The crossfade tests
    // rely on this rate to turn a file length into beats.
    std::vector<std::pair<std::string, std::string>> markers = {{"0", "0"}, {"8", "16"}};  // SecTime, BeatTime
    std::string loopStart = "0";
    std::string file = {};        // sample path; none when empty
    std::string nativeFrom = {};  // the transposition's mark; none when empty
    // The three switches leave the whole element out, not just its values, so a test can check
    // that a pass copes without it.
    bool loop = true;
    bool scroller = true;
    bool fades = true;
};

// The loop and scroller ends are fixed at 16 whatever the clip's end is. A pass that moves the end
// therefore has to set these bounds itself for a test to see the new length.
std::string audioClipXml(const ClipSpec& c)
{
    std::string xml = "<AudioClip Id=\"1\" Time=\"" + c.start + "\"" + (c.nativeFrom.empty() ? "" : " SelvyNativeWarpFrom=\"" + c.nativeFrom + "\"") + ">";
    xml += "<CurrentStart Value=\"" + c.start + "\"/><CurrentEnd Value=\"" + c.end + "\"/>";
    if (c.loop)
        xml += "<Loop><LoopStart Value=\"" + c.loopStart + "\"/><LoopEnd Value=\"16\"/><StartRelative Value=\"0\"/><LoopOn Value=\"false\"/>"
               "<OutMarker Value=\"16\"/><HiddenLoopStart Value=\"" + c.loopStart + "\"/><HiddenLoopEnd Value=\"16\"/></Loop>";
    if (c.scroller) xml += "<ScrollerTimePreserver><LeftTime Value=\"0\"/><RightTime Value=\"16\"/></ScrollerTimePreserver>";
    if (c.fades)
        xml += "<Fades><FadeInLength Value=\"0\"/><FadeOutLength Value=\"0\"/><ClipFadesAreInitialized Value=\"false\"/>"
               "<CrossfadeInState Value=\"0\"/><IsDefaultFadeIn Value=\"true\"/><IsDefaultFadeOut Value=\"true\"/></Fades>";
    if (!c.file.empty()) xml += "<SampleRef><FileRef><RelativePathType Value=\"0\"/><Path Value=\"" + c.file + "\"/></FileRef></SampleRef>";
    xml += "<IsWarped Value=\"" + std::string(c.warped ? "true" : "false") + "\"/><WarpMarkers>";
    // Ids are given in list order, which lets a test see later whether a pass renumbered the
    // markers.
    for (size_t i = 0; i < c.markers.size(); ++i)
        xml += "<WarpMarker Id=\"" + std::to_string(i) + "\" SecTime=\"" + c.markers[i].first + "\" BeatTime=\"" + c.markers[i].second + "\"/>";
    return xml + "</WarpMarkers></AudioClip>";
}

/// A track holding clips on its arrangement lane.
std::string stemTrackXml(const std::string& kind, const std::string& name, const std::string& group, const std::vector<ClipSpec>& clips)
{
    // A group of "-1" puts the track at the top level; any other value makes it a member of that
    // group, which the crossfade tests depend on.
    std::string xml = "<" + kind + " Id=\"5\"><Name><EffectiveName Value=\"" + name + "\"/></Name><TrackGroupId Value=\"" + group +
                      "\"/><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events>";
    for (const ClipSpec& clip : clips) xml += audioClipXml(clip);
    return xml + "</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></" + kind + ">";
}

// The caller has to keep the returned document alive, since pugi nodes are only handles into it.
std::unique_ptr<pugi::xml_document> tracksDocument(const std::vector<std::string>& tracks)
{
    std::string xml = "<Tracks>";
    for (const std::string& track : tracks) xml += track;
    return parseFragment(xml + "</Tracks>", "tracks");
}

// Clips come back in document order, so an index in a test matches the order in which its clips
// were listed.
std::vector<pugi::xml_node> audioClipsIn(pugi::xml_node tracks) { return XMLElement::descendantsNamed(tracks, "AudioClip"); }

// An absent element reads as "missing", so it cannot be mistaken for one with an empty value.
std::string childValueOr(pugi::xml_node clip, const char* path) { return XMLElement::valueAtPath(clip, path).value_or("missing"); }

/// Markers as "Id:SecTime:BeatTime" in document order.
std::vector<std::string> markerTexts(pugi::xml_node clip)
{
    std::vector<std::string> out;
    for (pugi::xml_node marker : clip.child("WarpMarkers").children("WarpMarker"))
        out.push_back(std::string(marker.attribute("Id").value()) + ":" + marker.attribute("SecTime").value() + ":" + marker.attribute("BeatTime").value());
    return out;
}

/// Silent mono WAV files of given lengths, written once per test.
class ClipAudioFiles : public ::testing::Test {
protected:
    std::string wav(double seconds)
    {
        // The name is the length in whole milliseconds, 8.25 s giving len8250.wav, so asking twice
        // for one length within a test reuses the file.
        const fs::path file = m_dir / ("len" + std::to_string(static_cast<int>(seconds * 1000)) + ".wav");
        if (!fs::exists(file)) fixtures::writeAudio(file, fixtures::silence(seconds, 8000));
        return file.string();
    }
    // GoogleTest builds a new fixture object for each test, so files are not shared between tests.
    test::TempDir m_dir;
};

// Two points on beat 16 make a sudden change: 120 bpm up to the join and 60 from there on.
const Tempo kJoinTempo = {{-63072000, 120}, {0, 120}, {16, 120}, {16, 60}};

// ---------------------------------------------------------------- native-speed rewarping

using NativeRewarp = ClipAudioFiles;

TEST_F(NativeRewarp, MarkersFollowTheMergedTempoAtTheClipsOwnSpeed)
{
    ClipSpec clip{.start = "8", .end = "24", .file = wav(60), .nativeFrom = "2.0"};
    const auto doc = tracksDocument({stemTrackXml("AudioTrack", "Bass", "7", {clip})});
    ALSMerger::rewarpAudioClips(doc->document_element(), kJoinTempo, {});
    const pugi::xml_node c = audioClipsIn(doc->document_element()).front();
    // Marker beats count from the clip's start at 8, and seconds from the mark's 2.0. Beats 8 to
    // 16 last 4 s at 120 bpm, giving 6.0; beats 16 to 24 last 8 s at 60 bpm, giving 14.0. The
    // tempo change at song beat 16 is why there is a middle marker at clip beat 8.
    EXPECT_EQ(markerTexts(c), (std::vector<std::string>{"0:2.0:0.0", "1:6.0:8.0", "2:14.0:16.0"}));
    EXPECT_EQ(childValueOr(c, "CurrentEnd"), "24.0");
    for (const char* bound : {"Loop/LoopEnd", "Loop/HiddenLoopEnd", "Loop/OutMarker", "ScrollerTimePreserver/RightTime"})
        EXPECT_EQ(childValueOr(c, bound), "16.0") << bound;
    for (const char* origin : {"Loop/LoopStart", "Loop/HiddenLoopStart", "ScrollerTimePreserver/LeftTime"}) EXPECT_EQ(childValueOr(c, origin), "0") << origin;
    EXPECT_EQ(childValueOr(c, "CurrentStart"), "8") << "the start stays as written";
    EXPECT_FALSE(c.attribute("SelvyNativeWarpFrom"));
}

TEST_F(NativeRewarp, NoTempoPointInsideGivesTwoMarkers)
{
    ClipSpec clip{.start = "0", .end = "8", .file = wav(60), .nativeFrom = "1.5"};
    const auto doc = tracksDocument({stemTrackXml("AudioTrack", "Keys", "7", {clip})});
    // One point lies exactly on the clip's end and the next a hair beyond it. Neither counts as
    // inside, so only the outer markers remain: 8 beats at 120 bpm take 4 s, from 1.5 to 5.5.
    ALSMerger::rewarpAudioClips(doc->document_element(), {{0, 120}, {8, 120}, {8.0000000005, 90}}, {});
    EXPECT_EQ(markerTexts(audioClipsIn(doc->document_element()).front()), (std::vector<std::string>{"0:1.5:0.0", "1:5.5:8.0"}));
}

// Sixteen beats at 120 bpm need 8 s but the file has only 5, which is 10 beats. The clip end, the
// loop, the scroller and the last marker must all agree on that shorter length.
TEST_F(NativeRewarp, AShortFileEndsTheClipWhereItsAudioEnds)
{
    ClipSpec clip{.start = "0", .end = "16", .file = wav(5), .nativeFrom = "0"};
    const auto doc = tracksDocument({stemTrackXml("AudioTrack", "Vox", "7", {clip})});
    ALSMerger::rewarpAudioClips(doc->document_element(), {{0, 120}}, {});
    const pugi::xml_node c = audioClipsIn(doc->document_element()).front();
    EXPECT_EQ(childValueOr(c, "CurrentEnd"), "10.0");
    EXPECT_EQ(childValueOr(c, "Loop/LoopEnd"), "10.0");
    EXPECT_EQ(childValueOr(c, "ScrollerTimePreserver/RightTime"), "10.0");
    EXPECT_EQ(markerTexts(c), (std::vector<std::string>{"0:0.0:0.0", "1:5.0:10.0"}));
}

// The mark is a note between two passes and must not remain in the set, so it is removed even
// where the clip cannot or should not be rewarped.
TEST_F(NativeRewarp, ClipsLeftAloneStillLoseTheirMark)
{
    struct Case {
        std::string label;
        std::string kind;
        std::string name;
        ClipSpec clip;
    };
    const std::string file = wav(60);
    // The first case starts reading at 3 s in a file of 2 s, so no audio is left to place. The
    // others have plenty of audio and are passed over for their warp setting, their track's name
    // or its kind.
    const std::vector<Case> cases = {
        {"start past the end of the file", "AudioTrack", "Bass", {.start = "0", .end = "8", .file = wav(2), .nativeFrom = "3"}},
        {"not warped", "AudioTrack", "Bass", {.end = "8", .warped = false, .file = file, .nativeFrom = "0"}},
        {"control lane", "AudioTrack", "Click Track", {.end = "8", .file = file, .nativeFrom = "0"}},
        {"lyric lane", "AudioTrack", "+LYRICS", {.end = "8", .file = file, .nativeFrom = "0"}},
        {"midi track", "MidiTrack", "Bass", {.end = "8", .file = file, .nativeFrom = "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto doc = tracksDocument({stemTrackXml(c.kind, c.name, "7", {c.clip})});
        const std::vector<std::string> before = markerTexts(audioClipsIn(doc->document_element()).front());
        ALSMerger::rewarpAudioClips(doc->document_element(), {{0, 120}, {4, 90}}, {});
        const pugi::xml_node clip = audioClipsIn(doc->document_element()).front();
        EXPECT_EQ(markerTexts(clip), before);
        EXPECT_EQ(childValueOr(clip, "CurrentEnd"), c.clip.end);
        EXPECT_FALSE(clip.attribute("SelvyNativeWarpFrom"));
    }
}

// "Rescue" contains "cue" and "Backsection" contains "section", yet neither is a control lane. A
// plain substring match would skip these stems and leave them out of time after the tempo change
// at beat 4.
TEST_F(NativeRewarp, AStemNamedWithAControlWordInsideAWordIsRewarped)
{
    ClipSpec clip{.start = "0", .end = "8", .file = wav(60), .nativeFrom = "0"};
    for (const char* name : {"Rescue Pad", "Backsection Vox", "Mosconi Gtr"}) {
        SCOPED_TRACE(name);
        const auto doc = tracksDocument({stemTrackXml("AudioTrack", name, "7", {clip})});
        ALSMerger::rewarpAudioClips(doc->document_element(), {{0, 120}, {4, 60}}, {});
        EXPECT_EQ(markerTexts(audioClipsIn(doc->document_element()).front()), (std::vector<std::string>{"0:0.0:0.0", "1:2.0:4.0", "2:6.0:8.0"}));
    }
    // Control words standing on their own are still recognised, whether in capitals, small letters
    // or mixed case.
    EXPECT_TRUE(ALSMerger::isControlLaneName("SECTIONS +CC"));
    EXPECT_TRUE(ALSMerger::isControlLaneName("song title"));
    EXPECT_TRUE(ALSMerger::isControlLaneName("Cue 2"));
    EXPECT_FALSE(ALSMerger::isControlLaneName("Rescue"));
    EXPECT_FALSE(ALSMerger::isControlLaneName("Disco"));
}

TEST_F(NativeRewarp, UnmarkedClipsAreRetimedOnlyAtASongStartInsideThem)
{
    struct Case {
        std::string label;
        std::string start;
        std::string end;
        bool retimed;
    };
    const Case cases[] = {
        {"crosses the start at 32", "30", "40", true},
        {"begins at the song start", "32", "40", false},
        {"ends at the song start", "24", "32", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClipSpec clip{.start = c.start, .end = c.end, .markers = {{"0", "0"}, {"5", "10"}}};
        const auto doc = tracksDocument({stemTrackXml("AudioTrack", "Gtr", "7", {clip})});
        const std::vector<std::string> before = markerTexts(audioClipsIn(doc->document_element()).front());
        // The song starts are passed out of order, 64 before 32, so the pass may not count on a
        // sorted list. Only a start strictly between the clip's ends counts: 32 lies inside 30 to
        // 40, but is merely the edge of 32 to 40 and of 24 to 32.
        ALSMerger::rewarpAudioClips(doc->document_element(), {{0, 120}, {32, 120}, {32, 60}}, {64, 32});
        EXPECT_EQ(markerTexts(audioClipsIn(doc->document_element()).front()) != before, c.retimed);
    }
}

// ---------------------------------------------------------------- crossfades

using Crossfades = ClipAudioFiles;

// Holds the texts as they stand after the pass. The two incoming fields are empty when the test
// gave only one clip.
struct CrossfadeResult {
    std::string outgoingEnd;
    std::string fadeOut;
    std::string incomingStart;
    std::string crossfadeIn;
};

// Runs one window of the given start and length over one track. The first clip is read as the
// outgoing one and the second as the incoming, so callers must list them in that order and give at
// least one.
CrossfadeResult crossfadeOnce(const std::vector<ClipSpec>& clips, double start, double length, const Tempo& tempo = {{0, 120}},
                              const std::string& name = "Bass", const std::string& group = "7", const std::string& kind = "AudioTrack")
{
    const auto doc = tracksDocument({stemTrackXml(kind, name, group, clips)});
    ALSMerger::applyCrossfades(doc->document_element(), {{start, length}}, tempo);
    const std::vector<pugi::xml_node> c = audioClipsIn(doc->document_element());
    return {childValueOr(c[0], "CurrentEnd"), childValueOr(c[0], "Fades/FadeOutLength"), c.size() > 1 ? childValueOr(c[1], "CurrentStart") : "",
            c.size() > 1 ? childValueOr(c[1], "Fades/CrossfadeInState") : ""};
}

// The window runs from beat 16 to 20. The outgoing clip is cut from 24 back to 20 and fades over
// those 4 beats, while the incoming clip gives up its first 4 beats and starts at 20.
TEST_F(Crossfades, OutgoingFadesToTheJoinAndIncomingStartsThere)
{
    const std::string file = wav(60);
    const CrossfadeResult r = crossfadeOnce({{.start = "0", .end = "24", .file = file}, {.start = "16", .end = "40", .file = file}}, 16, 4);
    EXPECT_EQ(r.outgoingEnd, "20.0");
    EXPECT_EQ(r.fadeOut, "4.0");
    EXPECT_EQ(r.incomingStart, "20.0");
    EXPECT_EQ(r.crossfadeIn, "1");
}

TEST_F(Crossfades, WhichClipsTakePart)
{
    struct Case {
        std::string label;
        std::vector<ClipSpec> clips;
        std::string name = "Bass";
        std::string group = "7";
        std::string kind = "AudioTrack";
        bool changed = true;
    };
    const std::string f = wav(60);
    // An incoming clip may start half a beat after the window opens, but not one and a half. A
    // running clip that ends just one beat after the start is too short to fade. Clips on
    // top-level, click and guide tracks are passed over even when their positions fit.
    const std::vector<Case> cases = {
        {"incoming half a beat late", {{.start = "0", .end = "24", .file = f}, {.start = "16.5", .end = "40", .file = f}}},
        {"incoming a beat and a half late", {{.start = "0", .end = "24", .file = f}, {.start = "17.5", .end = "40", .file = f}}, "Bass", "7", "AudioTrack", false},
        {"running clip ends one beat after", {{.start = "0", .end = "17", .file = f}, {.start = "16", .end = "40", .file = f}}, "Bass", "7", "AudioTrack", false},
        {"no incoming clip", {{.start = "0", .end = "24", .file = f}}, "Bass", "7", "AudioTrack", false},
        {"top-level track", {{.start = "0", .end = "24", .file = f}, {.start = "16", .end = "40", .file = f}}, "Bass", "-1", "AudioTrack", false},
        {"click track", {{.start = "0", .end = "24", .file = f}, {.start = "16", .end = "40", .file = f}}, "Click", "7", "AudioTrack", false},
        {"guide track", {{.start = "0", .end = "24", .file = f}, {.start = "16", .end = "40", .file = f}}, "my guide", "7", "AudioTrack", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CrossfadeResult r = crossfadeOnce(c.clips, 16, 4, {{0, 120}}, c.name, c.group, c.kind);
        // The outgoing end serves as the sign of a crossfade: it keeps its original text when none
        // was made.
        EXPECT_EQ(r.outgoingEnd != c.clips[0].end, c.changed);
    }
}

// Three clips are still sounding at beat 16. The two that start at 4 win over the one that starts
// at 0, and of those two the first is shortened; the others keep their end at 30.
TEST_F(Crossfades, TheLaterOfTwoRunningClipsIsOutgoing)
{
    const std::string f = wav(60);
    const auto doc = tracksDocument({stemTrackXml("AudioTrack", "Bass", "7",
                                        {{.start = "0", .end = "30", .file = f}, {.start = "4", .end = "30", .file = f}, {.start = "4", .end = "30", .file = f},
                                         {.start = "16", .end = "40", .file = f}})});
    ALSMerger::applyCrossfades(doc->document_element(), {{16, 4}}, {{0, 120}});
    const std::vector<pugi::xml_node> c = audioClipsIn(doc->document_element());
    EXPECT_EQ(childValueOr(c[0], "CurrentEnd"), "30");
    EXPECT_EQ(childValueOr(c[1], "CurrentEnd"), "20.0");
    EXPECT_EQ(childValueOr(c[2], "CurrentEnd"), "30") << "equal starts: the earlier in the document";
}

TEST_F(Crossfades, AudioEndsPullTheJoinBack)
{
    struct Case {
        std::string label;
        double outgoingSeconds;  // the outgoing file's length; 0 for a file that cannot be read
        std::string join;
    };
    // At two beats per second, 9 s of audio end at beat 18, inside the window, so the join moves
    // there. 8.25 s end at beat 16.5, too close to the start to leave a usable fade, so the full
    // window stays. A file that cannot be read gives no length and also leaves the window whole.
    const Case cases[] = {
        {"file ends inside the window", 9, "18.0"},
        {"file ends within a beat after the start", 8.25, "20.0"},
        {"unreadable file", 0, "20.0"},
    };
    const std::string f = wav(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string out = c.outgoingSeconds > 0 ? wav(c.outgoingSeconds) : (m_dir / "missing.wav").string();
        const CrossfadeResult r = crossfadeOnce({{.start = "0", .end = "24", .file = out}, {.start = "16", .end = "40", .file = f}}, 16, 4);
        EXPECT_EQ(r.outgoingEnd, c.join);
        // Both clips have to meet at the same beat, or the join would have a gap or an overlap.
        EXPECT_EQ(r.incomingStart, c.join);
    }
}

TEST_F(Crossfades, UnwarpedFadesAreInSecondsOnTheTempoMap)
{
    const std::string f = wav(60);
    const CrossfadeResult r = crossfadeOnce({{.start = "0", .end = "24", .warped = false, .file = f}, {.start = "16", .end = "40", .file = f}}, 16, 4);
    // The fade of an unwarped clip is stored in seconds, so the 4 beats become 2.0 at 120 bpm. The
    // clip's end is still given in beats.
    EXPECT_EQ(r.fadeOut, "2.0");
    EXPECT_EQ(r.outgoingEnd, "20.0");
}

TEST_F(Crossfades, IncomingWithoutFadesIsOnlyMoved)
{
    const std::string f = wav(60);
    const auto doc = tracksDocument({stemTrackXml("AudioTrack", "Bass", "7", {{.start = "0", .end = "24", .file = f}, {.start = "16", .end = "40", .file = f, .fades = false}})});
    ALSMerger::applyCrossfades(doc->document_element(), {{16, 4}}, {{0, 120}});
    const pugi::xml_node incoming = audioClipsIn(doc->document_element())[1];
    EXPECT_EQ(childValueOr(incoming, "CurrentStart"), "20.0");
    // The start is held twice, in the Time attribute and in CurrentStart, and both have to move
    // together.
    EXPECT_EQ(std::string(incoming.attribute("Time").value()), "20.0");
    // The pass does not add a Fades element to a clip that came without one.
    EXPECT_FALSE(incoming.child("Fades"));
}

// ---------------------------------------------------------------- trimming at the audio end

using TrimAtAudioEnd = ClipAudioFiles;

TEST_F(TrimAtAudioEnd, AClipPastItsFileEndsWhereTheAudioEnds)
{
    // The markers claim 10 s over 20 beats, but the file holds 5 s, which is clip beat 10. Clip
    // bounds count from the clip's start and become 10.0, while CurrentEnd counts from the start
    // of the arrangement and becomes 110.0.
    ClipSpec clip{.start = "100", .end = "120", .markers = {{"0", "0"}, {"10", "20"}}, .file = wav(5)};
    const auto doc = tracksDocument({stemTrackXml("AudioTrack", "Bass", "7", {clip})});
    ALSMerger::trimWarpToAudioEnd(doc->document_element());
    const pugi::xml_node c = audioClipsIn(doc->document_element()).front();
    // The marker past the audio is replaced by a closing one at the exact end. The first marker
    // keeps its original text.
    EXPECT_EQ(markerTexts(c), (std::vector<std::string>{"0:0:0", "1:5.0:10.0"}));
    EXPECT_EQ(childValueOr(c, "CurrentEnd"), "110.0");
    for (const char* bound : {"Loop/LoopEnd", "Loop/HiddenLoopEnd", "Loop/OutMarker"}) EXPECT_EQ(childValueOr(c, bound), "10.0") << bound;
    EXPECT_EQ(childValueOr(c, "Loop/LoopStart"), "0");
    EXPECT_EQ(childValueOr(c, "CurrentStart"), "100");
}

TEST_F(TrimAtAudioEnd, ClipsLeftAsTheyAre)
{
    struct Case {
        std::string label;
        std::string name;
        ClipSpec clip;
    };
    const std::string five = wav(5);
    // Each case lacks one thing that trimming needs. In the first, the last marker is only 0.04 s
    // past the audio, which is within the tolerance. In the second, the unreadable "x" leaves a
    // single marker, and a line from seconds to beats takes two.
    const std::vector<Case> cases = {
        {"within 0.05 s of the end", "Bass", {.end = "20", .markers = {{"0", "0"}, {"5.04", "20"}}, .file = five}},
        {"one readable marker", "Bass", {.end = "20", .markers = {{"0", "0"}, {"x", "20"}}, .file = five}},
        {"not warped", "Bass", {.end = "20", .warped = false, .markers = {{"0", "0"}, {"10", "20"}}, .file = five}},
        {"control lane", "TEMPO", {.end = "20", .markers = {{"0", "0"}, {"10", "20"}}, .file = five}},
        {"no file", "Bass", {.end = "20", .markers = {{"0", "0"}, {"10", "20"}}}},
        {"empty span", "Bass", {.end = "0", .markers = {{"0", "0"}, {"10", "20"}}, .file = five}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto doc = tracksDocument({stemTrackXml("AudioTrack", c.name, "7", {c.clip})});
        const std::vector<std::string> before = markerTexts(audioClipsIn(doc->document_element()).front());
        ALSMerger::trimWarpToAudioEnd(doc->document_element());
        const pugi::xml_node clip = audioClipsIn(doc->document_element()).front();
        EXPECT_EQ(markerTexts(clip), before);
        EXPECT_EQ(childValueOr(clip, "CurrentEnd"), c.clip.end);
    }
}

TEST_F(TrimAtAudioEnd, MarkersAtTheEndStayAndAllAreNumberedByBeat)
{
    // File of 5 s over markers 0 s → beat 0 and 10 s → beat 20: the audio ends at beat 10.
    ClipSpec clip{.start = "0", .end = "20", .markers = {{"0", "0"}, {"5", "10"}, {"7", "zz"}, {"10", "20"}}, .file = wav(5)};
    const auto doc = tracksDocument({stemTrackXml("AudioTrack", "Bass", "7", {clip})});
    ALSMerger::trimWarpToAudioEnd(doc->document_element());
    // The marker with an unreadable beat stays and counts as beat 0 (after the one at 0); the
    // closing marker shares beat 10 with the old one and comes after it.
    EXPECT_EQ(markerTexts(audioClipsIn(doc->document_element()).front()), (std::vector<std::string>{"0:0:0", "2:5:10", "1:7:zz", "3:5.0:10.0"}));
}

// Clips in session slots sit under a different path from arrangement clips, so a search limited to
// the arrangement lane would miss them. The numbers are the same as before: 5 s of audio end at
// beat 10.
TEST_F(TrimAtAudioEnd, ClipSlotClipsAreTrimmedToo)
{
    ClipSpec spec{.start = "0", .end = "20", .markers = {{"0", "0"}, {"10", "20"}}, .file = wav(5)};
    const auto doc = parseFragment("<Tracks><AudioTrack><Name><EffectiveName Value=\"Pad\"/></Name><DeviceChain><MainSequencer><ClipSlotList><ClipSlot><ClipSlot><Value>" +
                                       audioClipXml(spec) + "</Value></ClipSlot></ClipSlot></ClipSlotList></MainSequencer></DeviceChain></AudioTrack></Tracks>",
                                   "slots");
    ALSMerger::trimWarpToAudioEnd(doc->document_element());
    EXPECT_EQ(childValueOr(audioClipsIn(doc->document_element()).front(), "CurrentEnd"), "10.0");
}

}  // namespace
}  // namespace selvy
