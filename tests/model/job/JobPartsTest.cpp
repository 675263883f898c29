/*
 * Pins down how Output translates between integer codes, routing target strings and labels, and
 * when the small records of a job compare equal. Two tables drive the reading of codes and of
 * targets, and a loop checks that writing an Output and reading it back loses nothing. The last
 * tests cover equality of points, texts and cues, and the raw values of the guide mode.
 */
#include "job/JobParts.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova {
namespace {

struct CodeCase {
    std::string name;
    int64_t code;
    Output output;
    std::string label;
};

void PrintTo(const CodeCase& value, std::ostream* out) { *out << value.name; }

class OutputCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(OutputCodes, ReadsTheCodeAndLabelsTheOutput)
{
    const Output output = Output::fromCode(GetParam().code);
    EXPECT_EQ(output, GetParam().output);
    EXPECT_EQ(output.label(), GetParam().label);
}

// Codes from 1 to 999 are mono outputs, 1000 and up name a stereo start, and -1000 and below hold
// a track id as -1000 minus the code: -1738 gives 738. Codes without a meaning, such as -7 and
// -999, read as output 1. INT64_MIN gives INT64_MAX - 999, which still fits.
const CodeCase kCodeCases[] = {
    {"SendsOnly", -3, Output::sendsOnly(), "Sends Only"},
    {"Group", -2, Output::group(), "Group"},
    {"Master", -1, Output::master(), "Master"},
    {"ZeroIsOutputOne", 0, Output::ext(1), "Ext. Out 1"},
    {"BelowGroupIsOutputOne", -7, Output::ext(1), "Ext. Out 1"},
    {"MonoThree", 3, Output::ext(3), "Ext. Out 3"},
    {"LargestMono", 999, Output::ext(999), "Ext. Out 999"},
    {"StereoFromFive", 1005, Output::extStereo(5), "Ext. Out 5/6"},
    // An even start reaches the pair below it, and the label names what is reached.
    {"StereoFromSix", 1006, Output::extStereo(6), "Ext. Out 5/6"},
    {"StereoFromZero", 1000, Output::extStereo(0), "Ext. Out 1/2"},
    // A return feeding another track of its set: the track's Id below -1000.
    {"TrackZero", -1000, Output::track(0), "Track 0 In"},
    {"TrackSevenHundredThirtyEight", -1738, Output::track(738), "Track 738 In"},
    {"JustAboveTheTracksIsOutputOne", -999, Output::ext(1), "Ext. Out 1"},
    {"LowestCodeIsTheLastTrack", INT64_MIN, Output::track(INT64_MAX - 999), "Track 9223372036854774808 In"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputCodes, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& testCase) { return testCase.param.name; });

TEST(OutputCodes, WritingThenReadingGivesTheSameOutput)
{
    // Output::track(INT64_MAX) is past the largest id a code can carry, INT64_MAX - 999, because
    // -1000 minus it does not fit an int64_t. The equality needs Output to bring such an id into
    // range.
    for (const Output output : {Output::sendsOnly(), Output::group(), Output::master(), Output::ext(1), Output::ext(16), Output::extStereo(5),
                                Output::track(0), Output::track(738), Output::track(INT64_MAX)})
        EXPECT_EQ(Output::fromCode(output.code()), output) << output.label();
}

struct TargetCase {
    std::string name;
    std::string target;
    Output output;
};

void PrintTo(const TargetCase& value, std::ostream* out) { *out << value.name; }

class RoutingTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(RoutingTargets, ReadAsAnOutput) { EXPECT_EQ(Output::fromRoutingTarget(GetParam().target), GetParam().output); }

// Numbers in a target count from zero and Output counts from one: S2 is the third pair and starts
// at 2 * 2 + 1 = 5, M7 is 7 + 1 = 8. Text that does not match a known form exactly, case included,
// reads as the master output rather than as an error.
const TargetCase kTargetCases[] = {
    {"Main", "AudioOut/Main", Output::master()},
    {"Master", "AudioOut/Master", Output::master()},
    {"GroupTrack", "AudioOut/GroupTrack", Output::group()},
    {"NoneIsSendsOnly", "AudioOut/None", Output::sendsOnly()},
    {"NoneInLowerCaseIsUnknown", "AudioOut/none", Output::master()},
    {"StereoZeroIsOneTwo", "AudioOut/External/S0", Output::extStereo(1)},
    {"StereoTwoIsFiveSix", "AudioOut/External/S2", Output::extStereo(5)},
    {"MonoZeroIsOne", "AudioOut/External/M0", Output::ext(1)},
    {"MonoSevenIsEight", "AudioOut/External/M7", Output::ext(8)},
    {"MonoWithALetter", "AudioOut/External/Mx", Output::master()},
    {"StereoWithoutANumber", "AudioOut/External/S", Output::master()},
    {"StereoWithTrailingText", "AudioOut/External/S1a", Output::master()},
    {"LowerCaseIsUnknown", "audioout/main", Output::master()},
    {"IntoTrack738", "AudioOut/Track.738/TrackIn", Output::track(738)},
    {"IntoTrackZero", "AudioOut/Track.0/TrackIn", Output::track(0)},
    {"IntoARackChainIsUnknown", "AudioOut/Track.12/DeviceIn.0.R0,ChainIn", Output::master()},
    {"IntoATrackWithoutAnId", "AudioOut/Track./TrackIn", Output::master()},
    {"IntoATrackWithASignedId", "AudioOut/Track.-3/TrackIn", Output::master()},
    {"Empty", "", Output::master()},
};

INSTANTIATE_TEST_SUITE_P(Cases, RoutingTargets, ::testing::ValuesIn(kTargetCases),
                         [](const ::testing::TestParamInfo<TargetCase>& testCase) { return testCase.param.name; });

TEST(JobParts, PointsCompareWithoutTheirIds)
{
    const CCPoint a{1, 64, 0.5};
    const CCPoint b{1, 64, 0.5};
    // The ids must differ for the next check to show that they are ignored.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a, b);
}

TEST(JobParts, RecordsCompareTheirIdsAndTextsByCanonicalEquivalence)
{
    SongText a{selvy::Uuid::random(), "Caf\u00e9", "", false, {}, {}};
    SongText b = a;
    // The same word written as e plus a combining accent: other bytes, canonically equivalent
    // text. Unlike a CCPoint, a SongText counts its id, so the new one below breaks the equality.
    b.name = "Cafe\u0301";
    EXPECT_EQ(a, b);
    b.id = selvy::Uuid::random();
    EXPECT_NE(a, b);
}

TEST(JobParts, NegativeZeroEqualsZeroAndNotANumberEqualsNothing)
{
    const ManualCue cue{selvy::Uuid::random(), storedBeat(0.0), "A"};
    ManualCue other = cue;
    other.beat = storedBeat(-0.0);
    EXPECT_EQ(cue, other);
    other.beat = storedBeat(std::nan(""));
    // Not-a-number differs even from itself, so equality may not take a shortcut when an object is
    // compared with itself.
    EXPECT_NE(other, other);
}

TEST(JobParts, GuideModesAreTheThreeRawValues)
{
    EXPECT_EQ(guideModeFromRaw(0), GuideMode::audio);
    EXPECT_EQ(guideModeFromRaw(1), GuideMode::rack);
    EXPECT_EQ(guideModeFromRaw(2), GuideMode::cues);
    // Values outside 0 to 2 give no mode at all instead of a default, so callers must handle the
    // empty result.
    EXPECT_FALSE(guideModeFromRaw(3));
    EXPECT_FALSE(guideModeFromRaw(-1));
}

}  // namespace
}  // namespace kestrova
