/*
 * Checks that a job survives being saved as a JSON draft and read back, and that a bad draft is
 * refused as a whole. Most tests start from one fully filled job, write its draft, change or
 * reparse it, and compare what reading gives. Two ways in are used: fromDraftJSON throws an error
 * that names the field, while decodeDraft takes bytes and returns an empty optional. Ids are left
 * out of whole-draft comparisons because the job and many of its list records get fresh ones on
 * each read.
 */
#include "job/ConvertJob.h"
#include "foundation/Limits.h"
#include "model/JobFixtures.h"
#include "common/JsonFields.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>

namespace kestrova {
namespace {

using nlohmann::json;
using testing::fullJob;
using testing::withoutIds;

// Used from both sides: none of these keys may appear for a bare job, and all of them must appear
// for the full one. A new optional field belongs here and in the full job.
const std::vector<std::string> kOptionalKeys{"clickImportURL", "guideImportURL", "copyFolder", "audioStartSec", "guideMode",
                                             "loopGuideOn",    "jumpGuideOn",    "tags",       "tagsInTitle",   "color",
                                             "mutedStems",     "keepClickStem",  "keepGuideStem", "clickStemMuted",
                                             "guideStemMuted", "trackColors"};

TEST(DraftJson, JobWithoutOptionalsWritesOnlyTheRequiredKeys)
{
    ConvertJob job;
    job.sourceFolder = "/music/Stems";
    job.alsURL = "/music/Stems";
    const json draft = job.draftJSON();
    // The exact count catches a key that is added or lost without a matching change here. Together
    // with the loop below it shows that the keys written are all required ones.
    EXPECT_EQ(draft.size(), 34u);
    for (const std::string& key : kOptionalKeys) EXPECT_FALSE(draft.contains(key)) << key;
    // An empty map still has to be written, and as an object, because a draft without this key is
    // refused on reading.
    EXPECT_EQ(draft.at("warpModes"), json::object());
    EXPECT_EQ(draft.at("id"), job.id.text());

    const ConvertJob back = ConvertJob::fromDraftJSON(draft);
    // The id is written but never read back, so the copy counts as a different job.
    EXPECT_NE(back.id, job.id);
    EXPECT_EQ(withoutIds(back.draftJSON()), withoutIds(draft));
}

TEST(DraftJson, FullJobRoundTripsAndResetsRuntimeState)
{
    ConvertJob job = fullJob();
    // These runtime fields are moved off their defaults first; otherwise the checks after reading
    // would pass even if they had been saved.
    job.status = ConvertJob::Status::done;
    job.detail = "built";
    job.loadedFromLibrary = true;
    job.appliedHash = 42;
    job.stemsDirOverride = "/music/_MultiTracks";
    job.cueConfirmations = {{"4", 0.5f}};
    const json draft = job.draftJSON();
    for (const std::string& key : kOptionalKeys) EXPECT_TRUE(draft.contains(key)) << key;
    // The raw integer is stored under the plain key, and the member's own name must not turn up as
    // a second key.
    EXPECT_EQ(draft.at("guideMode"), 1);
    EXPECT_FALSE(draft.contains("guideModeRaw"));

    // Going through text, and not just the in-memory object, also tests how the values are printed
    // and parsed.
    const ConvertJob back = ConvertJob::fromDraftJSON(json::parse(draft.dump()));
    EXPECT_EQ(withoutIds(back.draftJSON()), withoutIds(draft));
    EXPECT_EQ(back.status, ConvertJob::Status::ready);
    EXPECT_TRUE(back.detail.empty());
    EXPECT_FALSE(back.loadedFromLibrary);
    EXPECT_EQ(back.appliedHash, 0);
    EXPECT_FALSE(back.stemsDirOverride);
    EXPECT_TRUE(back.cueConfirmations.empty());
}

TEST(DraftJson, FileURLsAreWrittenPercentEncodedAndFoldersEndWithASlash)
{
    ConvertJob job = fullJob();
    const auto folder = std::filesystem::temp_directory_path() / "Draft URL Folder";
    // The folder is really created before the draft is written, and its address is expected to end
    // with a slash, unlike that of the wav below.
    std::filesystem::create_directories(folder);
    job.sourceFolder = folder;
    const json draft = job.draftJSON();
    EXPECT_EQ(draft.at("sourceFolder"), "file://" + folder.parent_path().string() + "/Draft%20URL%20Folder/");
    // The space becomes %20 and the percent sign itself %25, so "100%" is written as "100%25" and
    // cannot be taken for the start of an escape.
    EXPECT_EQ(draft.at("guideImportURL"), "file:///music/Guide%20100%25.wav");
    // Path comparison treats a trailing slash as a difference, so the reader has to give the
    // folder back without the one that was written.
    EXPECT_EQ(ConvertJob::fromDraftJSON(draft).sourceFolder, folder);
    std::filesystem::remove_all(folder);
}

// A job may lack a set but not a source folder, as the refusal table below shows, so an empty path
// has to be written in a form the reader accepts for this field.
TEST(DraftJson, AJobWithoutASetSavesAndLoadsBackWithoutOne)
{
    ConvertJob job = fullJob();
    job.alsURL.clear();
    const auto back = ConvertJob::decodeDraft(job.draftBytes());
    ASSERT_TRUE(back.has_value()) << job.draftBytes();
    EXPECT_TRUE(back->alsURL.empty());
    EXPECT_EQ(back->sourceFolder, job.sourceFolder);
}

// Two reads of one draft are compared with each other and with the source job. Cue, tempo, warp,
// meter, text and controller point records are renewed, while lanes, spots, controller lanes and
// return buses keep the ids they were saved with.
TEST(DraftJson, ReadingTwiceRenewsListIdsAndKeepsLaneAndBusIds)
{
    const ConvertJob job = fullJob();
    const json draft = job.draftJSON();
    const ConvertJob first = ConvertJob::fromDraftJSON(draft);
    const ConvertJob second = ConvertJob::fromDraftJSON(draft);
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.textTracks[0].id, job.textTracks[0].id);
    EXPECT_NE(first.textTracks[0].id, second.textTracks[0].id);
    EXPECT_NE(first.perfCues[0].id, second.perfCues[0].id);
    EXPECT_NE(first.meterChanges[0].id, second.meterChanges[0].id);
    EXPECT_NE(first.tempoPoints[0].id, second.tempoPoints[0].id);
    EXPECT_NE(first.warpMarkers[0].id, second.warpMarkers[0].id);
    EXPECT_NE(first.guideCues[0].id, second.guideCues[0].id);
    EXPECT_NE(first.customLanes[0].spots[1].midi->ccPoints[0].id, second.customLanes[0].spots[1].midi->ccPoints[0].id);
    EXPECT_EQ(first.customLanes[0].id, job.customLanes[0].id);
    EXPECT_EQ(first.customLanes[0].spots[0].id, job.customLanes[0].spots[0].id);
    EXPECT_EQ((*first.customLanes[0].spots[1].midi->ccLanes)[0].id, (*job.customLanes[0].spots[1].midi->ccLanes)[0].id);
    EXPECT_EQ(first.returns[0].id, job.returns[0].id);
    // This holds although the controller points inside the lane get new ids on every read, so lane
    // equality must not depend on those ids.
    EXPECT_EQ(first.customLanes, job.customLanes);
    EXPECT_EQ(first.returns, job.returns);
}

/// One change to the full job's draft and what reading it must give.
struct DraftCase {
    std::string name;
    // Changes the full job's draft in place, so each row describes one departure from a draft that
    // decodes.
    std::function<void(json&)> edit;
    bool decodes;
    // Left empty in rows where there is nothing to look at after the decision itself.
    std::function<void(const ConvertJob&)> check;
};

void PrintTo(const DraftCase& value, std::ostream* out) { *out << value.name; }

class DraftDecoding : public ::testing::TestWithParam<DraftCase> {};

TEST_P(DraftDecoding, ReadsOrRefusesTheWholeDraft)
{
    // Built anew for every row, so no edit leaks into the next one.
    json draft = fullJob().draftJSON();
    GetParam().edit(draft);
    // The edited draft is printed and parsed again, so the reader sees the types that JSON text
    // carries: 4.0 arrives as a number with a fraction part and "2" as text.
    const auto job = ConvertJob::decodeDraft(draft.dump());
    ASSERT_EQ(job.has_value(), GetParam().decodes);
    // Both tests are needed: a refused draft has no job to check, and calling an empty
    // std::function would throw.
    if (job && GetParam().check) GetParam().check(*job);
}

// For an optional key, null and absent mean the same, but a value of the wrong type still refuses
// the draft. Required keys fail on both null and absence. Whole numbers may be written as 4.0,
// while 1.5 is refused and not rounded. An empty address is accepted for the set and refused for
// the source folder, and only file addresses and absolute paths pass. Unknown keys are ignored and
// are gone after the next write.
const DraftCase kDraftCases[] = {
    {"NullOptionalReadsAbsent", [](json& d) { d["loopGuideOn"] = nullptr; }, true,
     [](const ConvertJob& j) { EXPECT_FALSE(j.loopGuideOn); }},
    {"MissingOptionalReadsAbsent", [](json& d) { d.erase("tags"); }, true, [](const ConvertJob& j) { EXPECT_FALSE(j.tags); }},
    {"NullColorReadsAbsent", [](json& d) { d["color"] = nullptr; }, true, [](const ConvertJob& j) { EXPECT_FALSE(j.color); }},
    {"GuideModeOutsideTheModesIsKept", [](json& d) { d["guideMode"] = 5; }, true,
     [](const ConvertJob& j) { EXPECT_EQ(j.guideModeRaw, 5); }},
    {"MissingWarpModesFails", [](json& d) { d.erase("warpModes"); }, false, {}},
    {"MissingStemsFails", [](json& d) { d.erase("stems"); }, false, {}},
    {"MissingGuideVoiceFails", [](json& d) { d.erase("guideVoice"); }, false, {}},
    {"NullRequiredKeyFails", [](json& d) { d["osc"] = nullptr; }, false, {}},
    {"TextForANumberFails", [](json& d) { d["sectionBeats"] = json::array({"0"}); }, false, {}},
    {"TextForAnIntegerFails", [](json& d) { d["countInBars"] = "2"; }, false, {}},
    {"FractionForAnIntegerFails", [](json& d) { d["countInBars"] = 1.5; }, false, {}},
    {"WholeNumberWithFractionPartReadsAsInteger", [](json& d) { d["countInBars"] = 4.0; }, true,
     [](const ConvertJob& j) { EXPECT_EQ(j.countInBars, 4); }},
    {"WrongTypeInANestedRecordFails", [](json& d) { d["textTracks"][0]["strip"] = "yes"; }, false, {}},
    {"WrongTypeInAnOptionalFails", [](json& d) { d["tagsInTitle"] = "no"; }, false, {}},
    {"ManualCueWithoutLabelFails", [](json& d) { d["perfCues"][0].erase("label"); }, false, {}},
    {"ManualCueWithoutIdDecodes", [](json& d) { d["perfCues"][0].erase("id"); }, true,
     [](const ConvertJob& j) { EXPECT_EQ(j.perfCues[0].label, "BUILD"); }},
    {"CustomLaneWithoutIdFails", [](json& d) { d["customLanes"][0].erase("id"); }, false, {}},
    {"ReturnBusWithMalformedIdFails", [](json& d) { d["returns"][0]["id"] = "not-a-uuid"; }, false, {}},
    {"LowerCaseIdIsAccepted", [](json& d) { d["returns"][0]["id"] = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"; }, true,
     [](const ConvertJob& j) { EXPECT_EQ(j.returns[0].id.text(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"); }},
    {"SpotWithoutMidiHasNone", [](json& d) { d["customLanes"][0]["spots"][1].erase("midi"); }, true,
     [](const ConvertJob& j) { EXPECT_FALSE(j.customLanes[0].spots[1].midi); }},
    {"MidiWithoutCcLanesReadsAbsent", [](json& d) { d["customLanes"][0]["spots"][1]["midi"].erase("ccLanes"); }, true,
     [](const ConvertJob& j) { EXPECT_FALSE(j.customLanes[0].spots[1].midi->ccLanes); }},
    {"MidiWithoutLengthFails", [](json& d) { d["customLanes"][0]["spots"][1]["midi"].erase("lengthBeats"); }, false, {}},
    {"NullLineBeatIsAnUntimedLine", [](json& d) { d["textTracks"][0]["lineBeats"] = json::array({0, nullptr, 8}); }, true,
     [](const ConvertJob& j) {
         // A failed ASSERT leaves only this lambda, which is enough to protect the two lookups
         // below. It also shows that the null keeps its place, so later lines do not move up onto
         // the wrong beat.
         ASSERT_EQ(j.textTracks[0].lineBeats.size(), 3u);
         EXPECT_FALSE(j.textTracks[0].lineBeats[1]);
         EXPECT_EQ(j.textTracks[0].lineBeats[2], 8.0);
     }},
    {"UnknownKeysAreDroppedOnRewrite", [](json& d) { d["futureKey"] = 1; d["meta"]["extra"] = true; }, true,
     [](const ConvertJob& j) { EXPECT_FALSE(j.draftJSON().contains("futureKey")); }},
    {"KeysMatchCaseSensitively", [](json& d) { d["Stems"] = d["stems"]; d.erase("stems"); }, false, {}},
    {"IdIsNeverRead", [](json& d) { d["id"] = 17; }, true, {}},
    {"MetaWithoutTempoFails", [](json& d) { d["meta"].erase("bpm"); }, false, {}},
    {"RelativeFolderFails", [](json& d) { d["sourceFolder"] = "Downloads/Song A"; }, false, {}},
    {"EmptySetReadsAsNoSet", [](json& d) { d["alsURL"] = ""; }, true, [](const ConvertJob& j) { EXPECT_TRUE(j.alsURL.empty()); }},
    {"BareFileSchemeForASetReadsAsNoSet", [](json& d) { d["alsURL"] = "file://"; }, true,
     [](const ConvertJob& j) { EXPECT_TRUE(j.alsURL.empty()); }},
    {"BareFileSchemeForAFolderFails", [](json& d) { d["sourceFolder"] = "file://"; }, false, {}},
    {"NullSetFails", [](json& d) { d["alsURL"] = nullptr; }, false, {}},
    {"WebAddressForASetFails", [](json& d) { d["alsURL"] = "https://example.com/MultiTrack.als"; }, false, {}},
    {"BadPercentEscapeFails", [](json& d) { d["copyFolder"] = "file:///music/%G1"; }, false, {}},
    {"TopLevelArrayFails", [](json& d) { d = json::array(); }, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DraftDecoding, ::testing::ValuesIn(kDraftCases),
                         [](const ::testing::TestParamInfo<DraftCase>& testCase) { return testCase.param.name; });

/// A value no song can hold, and the field the refusal must name.
struct RangeCase {
    std::string name;
    std::function<void(json&)> edit;
    // The top-level key, even when the bad value sits deeper: a beat inside a cue is reported
    // under "perfCues".
    std::string field;
};

void PrintTo(const RangeCase& value, std::ostream* out) { *out << value.name; }

class DraftRange : public ::testing::TestWithParam<RangeCase> {};

// Uses the throwing reader, since decodeDraft would only say that there is no job. An exception of
// another type is not caught here and fails the test as well.
TEST_P(DraftRange, RefusesWhatNoSongCanHoldNamingTheField)
{
    json draft = fullJob().draftJSON();
    GetParam().edit(draft);
    try {
        ConvertJob::fromDraftJSON(draft);
        // Reached only if reading did not throw, which would otherwise let the case pass without a
        // check.
        ADD_FAILURE() << "decoded";
    } catch (const strict::DecodeError& error) {
        // The colon and space after the name make the match cover the whole field name, so a
        // longer name with the same beginning does not count.
        EXPECT_TRUE(std::string(error.what()).starts_with(GetParam().field + ": ")) << error.what();
    }
}

// Sections may not start before beat 0, not even by 0.001, while cues may lie ahead of the song
// within limits. Far ends are refused too: 5e7 for a lyric line is over, while 1e7 is still
// accepted for a section in the test below. A count-in needs at least one bar. Lists are made one
// entry longer than the limit, so these rows also fix where the limit lies.
const RangeCase kRangeCases[] = {
    {"SectionsFarBeforeTheStart", [](json& d) { d["sectionBeats"] = json::array({-1e9, -5}); }, "sectionBeats"},
    {"ASectionFarAfterTheStart", [](json& d) { d["sectionBeats"] = json::array({0, 1e300}); }, "sectionBeats"},
    {"ACountInOfTwoBillionBars", [](json& d) { d["countInBars"] = 2147483647; }, "countInBars"},
    {"ACountInOfNoBars", [](json& d) { d["countInBars"] = 0; }, "countInBars"},
    {"ANegativeCountIn", [](json& d) { d["countInBars"] = -4; }, "countInBars"},
    {"APerformanceCue", [](json& d) { d["perfCues"][0]["beat"] = -2e9; }, "perfCues"},
    {"ALyricLine", [](json& d) { d["textTracks"][0]["lineBeats"][2] = 5e7; }, "textTracks"},
    {"ATempoPoint", [](json& d) { d["tempoPoints"][0]["beat"] = 1e12; }, "tempoPoints"},
    {"ACustomLaneClip", [](json& d) { d["customLanes"][0]["spots"][0]["beat"] = -1e8; }, "customLanes"},
    {"ASectionJustBeforeTheStart", [](json& d) { d["sectionBeats"] = json::array({-0.001, 4}); }, "sectionBeats"},
    {"ASectionTenMillionBeatsBeforeTheStart", [](json& d) { d["sectionBeats"] = json::array({0, -1e7}); }, "sectionBeats"},
    {"MoreSectionsThanASongHolds",
     [](json& d) { d["sectionNames"] = json(std::vector<std::string>(selvy::Limits::maxSongEditListEntries + 1, "VERSE")); }, "sectionNames"},
    {"MoreClipsInOneCustomLaneThanASongHolds",
     [](json& d) { d["customLanes"][0]["spots"] = json(std::vector<json>(selvy::Limits::maxSongEditListEntries + 1, d["customLanes"][0]["spots"][0])); },
     "customLanes"},
    {"MoreWarpModesThanASongHolds",
     [](json& d) {
         // Running up to and including the limit adds one name too many. The number in each name
         // matters, because equal keys in a JSON object would collapse into one entry.
         for (size_t i = 0; i <= selvy::Limits::maxSongEditListEntries; ++i) d["warpModes"]["Stem " + std::to_string(i)] = 4;
     },
     "warpModes"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DraftRange, ::testing::ValuesIn(kRangeCases),
                         [](const ::testing::TestParamInfo<RangeCase>& testCase) { return testCase.param.name; });

// The counterpart to the refusals above: values on or inside the edges have to be accepted, so a
// limit that is tightened by mistake shows up here.
TEST(DraftJson, ASongsWholeRangeDecodes)
{
    json draft = fullJob().draftJSON();
    // Exactly 1e7 is still inside the range; both this and beat 0 are allowed ends.
    draft["sectionBeats"] = json::array({0, 1e7});
    draft["perfCues"][0]["beat"] = -8;
    draft["countInBars"] = 16;
    // A list of exactly the permitted length, one entry shorter than those refused above.
    draft["sectionCueOn"] = json(std::vector<bool>(selvy::Limits::maxSongEditListEntries, true));
    const ConvertJob job = ConvertJob::fromDraftJSON(draft);
    EXPECT_EQ(job.sectionBeats, (std::vector<double>{0, 1e7}));
    EXPECT_EQ(job.perfCues[0].beat.beats(), -8) << "a count-in cue lies before the song";
    EXPECT_EQ(job.countInBars, 16);
    EXPECT_EQ(job.sectionCueOn.size(), selvy::Limits::maxSongEditListEntries);
}

/// The draft's bytes with every record id blanked: list records get fresh ids when read.
std::string withIdsBlanked(const std::string& bytes)
{
    // Matches only the exact key "id" in compact output without spaces around the colon. It is
    // static so that the expression is compiled once and not on each call.
    static const std::regex id(R"("id":"[^"]*")");
    return std::regex_replace(bytes, id, R"("id":"")");
}

TEST(DraftJson, AwkwardBeatsAndSecondsAreWrittenBackByteForByte)
{
    // Beats off the tick grid, a count-in before the song, the far end of a song and seconds
    // that no grid knows: each must come back as the very number it was written as.
    ConvertJob job = fullJob();
    // One third has no finite binary or decimal form, so any rounding to a grid on the way through
    // the draft would change it.
    job.perfCues[0].beat = storedBeat(1.0 / 3);
    job.loopGuideCues[0].beat = storedBeat(-7.000000000000001);
    job.jumpGuideCues[0].beat = storedBeat(9999999.999999998);
    // The sum is not the double closest to 0.3 and must be written as 0.30000000000000004;
    // shortening it to 0.3 would read back as another number.
    job.meterChanges[0].beat = storedBeat(0.1 + 0.2);
    job.tempoPoints = {TempoPoint{.beat = storedBeat(-4.0 / 7), .bpm = 97.3}, TempoPoint{.beat = storedBeat(1e-7), .bpm = 131.7}};
    job.warpMarkers[0].sec = storedSeconds(1.0 / 7);
    // Negative zero equals zero in a comparison, so only the written text can show that the sign
    // was kept.
    job.warpMarkers[0].beat = storedBeat(-0.0);
    job.guideCues[0].start = storedSeconds(0.1);
    job.guideCues[0].end = storedSeconds(123456.78901234567);
    job.guideCues[0].beat = storedBeat(2.0 / 3 + 1e-12);
    job.customLanes[0].spots[0].beat = storedBeat(1234567.8901234567);
    job.customLanes[0].spots[1].beat = storedBeat(0.0001);

    const std::string written = job.draftBytes();
    // Looking for the literal digits matters because a writer that rounds and a reader that
    // accepts the rounded value would still agree with each other in the round trip below.
    for (const char* number : {"0.30000000000000004", "-7.000000000000001", "9999999.999999998", "-0.5714285714285714", "1e-07",
                               "0.14285714285714285", "-0.0", "123456.78901234567", "1234567.8901234567", "0.0001"})
        EXPECT_NE(written.find(number), std::string::npos) << number << " in " << written;
    const std::optional<ConvertJob> read = ConvertJob::decodeDraft(written);
    // Stops here on a refused draft, since the lines below dereference the result.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->perfCues[0].beat, job.perfCues[0].beat);
    EXPECT_EQ(read->warpMarkers[0].sec, job.warpMarkers[0].sec);
    // Compares the whole text, so a changed digit, key or order anywhere in the draft is noticed,
    // not just in the beats set above.
    EXPECT_EQ(withIdsBlanked(read->draftBytes()), withIdsBlanked(written));
    EXPECT_EQ(withIdsBlanked(ConvertJob::decodeDraft(read->draftBytes())->draftBytes()), withIdsBlanked(written)) << "a second round";
}

// Empty input and broken syntax must both end as an empty result, without a parse exception
// reaching the caller.
TEST(DraftJson, BytesThatAreNotJSONGiveNoJob)
{
    EXPECT_FALSE(ConvertJob::decodeDraft(""));
    EXPECT_FALSE(ConvertJob::decodeDraft("{\"stems\": [}"));
}

}  // namespace
}  // namespace kestrova
