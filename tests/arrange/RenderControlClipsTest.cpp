/*
 * Checks the steps that bring the clips of control tracks into line with a loop's meter and tempo.
 * The tests build a small set as XML, parse it, run one step over a plan made from control pieces,
 * and read names, warp markers and flags back from the same tree, which the step edits in place.
 * The tempo cases share one table and one parameterised body; a last test checks that a segment
 * not marked as control-only leaves the set as it was.
 */
#include "arrange/RenderControlClips.h"

#include "arrange/StepSets.h"
#include "liveset/XMLElement.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace selvy::render_control_clips_test {
namespace {

using namespace test::steps;
using arrange::Plan;
using arrange::Segment;

// The first marker sits at zero, so the second alone sets the tempo: 8 beats in 4 seconds is 120
// BPM. std::to_string writes six decimals, which is why the tempo test expects a BeatTime of
// "8.000000".
std::string warped(double secondMarkerBeat, double secondMarkerSec)
{
    return "<WarpMarkers><WarpMarker Id=\"0\" SecTime=\"0\" BeatTime=\"0\" /><WarpMarker Id=\"1\" SecTime=\"" +
           std::to_string(secondMarkerSec) + "\" BeatTime=\"" + std::to_string(secondMarkerBeat) +
           "\" /></WarpMarkers><IsSongTempoLeader Value=\"true\" /><IsSongTempoMaster Value=\"true\" />";
}

// The loop covers beats 16 to 20. A clip starting 1e-7 early still counts as inside, while the
// clips at 0 and at 20 keep their names. An audio clip is renamed too, and so is the clip on a
// second track whose name differs in letter case and has a word after it.
TEST(TimeSignatureClips, InsideAMeterLoopShowItsMeter)
{
    ALSDocument set = parseSet(setXml({trackXml("TIME SIG", {{0, 16, "4/4"}, {16 - 1e-7, 20, "4/4"}, {18, 20, "4/4", {}, "", "AudioClip"},
                                                              {20, 24, "4/4"}}),
                                       trackXml("Time sig copy", {{16, 20, "4/4"}})}));
    arrange::renameTimeSignatureClips(set.root(), segmentPlan({controlPiece(12, 4, 16, std::nullopt, TimeSignature{7, 8})}));
    std::vector<std::string> names;
    for (const ClipState& clip : clipStates(set.root(), "TIME SIG")) names.push_back(clip.name);
    EXPECT_EQ(names, (std::vector<std::string>{"4/4", "7/8", "7/8", "4/4"}));
    EXPECT_EQ(clipStates(set.root(), "Time sig copy")[0].name, "7/8");
}

struct TempoClipCase {
    const char* label;
    std::string trackName;
    ClipSpec clip;
    Segment loop;
    // Expected after the step has run, like the two fields below.
    std::string name;
    std::string secondSecTime;  // "" when the clip has no second marker
    std::string leader;
};
void PrintTo(const TempoClipCase& c, std::ostream* out) { *out << c.label; }

// A single marker spans no beats and no seconds, so there is nothing to retime.
const std::string kOneMarker = "<WarpMarkers><WarpMarker Id=\"0\" SecTime=\"0\" BeatTime=\"0\" /></WarpMarkers>"
                               "<IsSongTempoLeader Value=\"true\" /><IsSongTempoMaster Value=\"true\" />";

const TempoClipCase kTempoClipCases[] = {
    {"markers retimed to the loop tempo", "TEMPO", {16, 24, "120 BPM", {}, warped(8, 4), "AudioClip"},
     controlPiece(12, 8, 16, 100, std::nullopt), "100 BPM", "4.8", "true"},
    {"fractional tempo", "TEMPO", {16, 24, "120 BPM", {}, warped(8, 4), "AudioClip"},
     controlPiece(12, 8, 16, 92.5, std::nullopt), "92.5 BPM", "5.1891891891891895", "true"},
    {"one marker stops leading the tempo", "TEMPO", {16, 24, "120 BPM", {}, kOneMarker, "AudioClip"},
     controlPiece(12, 8, 16, 100, std::nullopt), "120 BPM", "", "false"},
    {"midi clip is left alone", "TEMPO", {16, 24, "120 BPM", {}, warped(8, 4), "MidiClip"},
     controlPiece(12, 8, 16, 100, std::nullopt), "120 BPM", "4", "true"},
    {"track named tempo map counts", "Tempo Map", {16, 24, "120 BPM", {}, warped(8, 4), "AudioClip"},
     controlPiece(12, 8, 16, 100, std::nullopt), "100 BPM", "4.8", "true"},
    {"track with tempo inside its name does not", "My TEMPO", {16, 24, "120 BPM", {}, warped(8, 4), "AudioClip"},
     controlPiece(12, 8, 16, 100, std::nullopt), "120 BPM", "4", "true"},
    {"clip at the loop end is outside", "TEMPO", {24, 32, "120 BPM", {}, warped(8, 4), "AudioClip"},
     controlPiece(12, 8, 16, 100, std::nullopt), "120 BPM", "4", "true"},
    {"loop with only a meter", "TEMPO", {16, 24, "120 BPM", {}, warped(8, 4), "AudioClip"},
     controlPiece(12, 8, 16, std::nullopt, TimeSignature{7, 8}), "120 BPM", "4", "true"},
};

class TempoClips : public ::testing::TestWithParam<TempoClipCase> {};

TEST_P(TempoClips, InsideATempoLoopPlayItsTempo)
{
    const TempoClipCase& c = GetParam();
    ALSDocument set = parseSet(setXml({trackXml(c.trackName, {c.clip}, "AudioTrack")}));
    arrange::rewriteTempoClips(set.root(), segmentPlan({c.loop}), std::nullopt);
    const pugi::xml_node clip = clipsOf(set.root(), c.trackName).at(0);
    EXPECT_EQ(valueAt(clip, "Name"), c.name);
    const std::vector<pugi::xml_node> markers = XMLElement::descendantsNamed(clip, "WarpMarker");
    if (!c.secondSecTime.empty()) {
        // ASSERT ends the test here, before markers[1] could be read from a shorter list.
        ASSERT_EQ(markers.size(), 2u);
        EXPECT_STREQ(markers[0].attribute("SecTime").value(), "0");
        EXPECT_STREQ(markers[1].attribute("BeatTime").value(), "8.000000");
        // Comparing a prefix lets "4" match the untouched "4.000000".
        EXPECT_EQ(std::string(markers[1].attribute("SecTime").value()).substr(0, c.secondSecTime.size()), c.secondSecTime);
    }
    EXPECT_EQ(valueAt(clip, "IsSongTempoLeader"), c.leader);
    EXPECT_EQ(valueAt(clip, "IsSongTempoMaster"), c.leader);
}

INSTANTIATE_TEST_SUITE_P(Cases, TempoClips, ::testing::ValuesIn(kTempoClipCases), test::LabelName{});

TEST(TempoClipLoops, SegmentsThatPlaySongAudioChangeNothing)
{
    const std::string xml = setXml({trackXml("TEMPO", {{16, 24, "120 BPM", {}, warped(8, 4), "AudioClip"}}, "AudioTrack"),
                                    trackXml("TIME SIG", {{16, 24, "4/4"}})});
    ALSDocument set = parseSet(xml);
    Segment played = controlPiece(12, 8, 16, 100, TimeSignature{7, 8});
    // With this flag still set, the same clip and tempo would give the first case of the table.
    played.controlOnly = false;
    arrange::rewriteTempoClips(set.root(), segmentPlan({played}), std::nullopt);
    // Both sides pass through the same parser and writer, so differences in formatting cannot fail
    // the test.
    EXPECT_EQ(set.xmlText(), parseSet(xml).xmlText());
}

}  // namespace
}  // namespace selvy::render_control_clips_test
