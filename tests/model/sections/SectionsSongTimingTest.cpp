// Where a downloaded song's tempo and meters come from when the Sections tab loads it: its set
// when there is no card, also when a card is there but does not decode; a card or set that
// cannot be read is named with the song, and a stem-folder song reads nothing.
#include "sections/SectionsSongTiming.h"
#include "model/ModelTestSupport.h"

#include "fixtures/DownloadFixture.h"
#include "foundation/Environment.h"
#include "library/SongCardLocation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

namespace kestrova::sections {
namespace {

namespace fs = std::filesystem;

// Each row damages the card, the set, both or neither. problemStarts needs one entry per expected
// problem, because the test compares the counts before the texts.
struct TimingCase {
    std::string name;
    bool brokenCard;
    bool brokenSet;
    std::vector<std::string> problemStarts;  ///< how each problem begins, in order
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of the raw bytes of the struct.
void PrintTo(const TimingCase& value, std::ostream* out) { *out << value.name; }

class SectionsSongTiming : public ::testing::TestWithParam<TimingCase> {};

void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST_P(SectionsSongTiming, ReadsTheSetWhenTheCardCannotServeAndNamesWhatCouldNotBeRead)
{
    const TimingCase& c = GetParam();
    testing::ScratchFolder dir{"sections-song-timing"};
    const selvy::fixtures::Download download = selvy::fixtures::writeDownload(dir.path() / "Downloads");
    selvy::Environment environment;
    environment.userLibrary = dir.path() / "User Library";
    environment.cardsFolder = dir.path() / "Cards";
    ConvertJob job;
    job.alsURL = download.set;
    job.meta.title = "Fixture Song";
    // With brokenCard off the test writes no card at all, so a whole, readable card is not among
    // these cases.
    if (c.brokenCard) writeText(selvy::library::songCardURL(download.set, environment), "{ not a card");
    // Opening the stream truncates the file, so the valid set from writeDownload is replaced; this
    // has to come after that call.
    if (c.brokenSet) writeText(download.set, "not a set");

    const SongTiming timing = readSongTiming(job, environment);
    // This has to be an ASSERT: the loop below indexes timing.problems by the expected count and
    // would run past its end if fewer problems came back.
    ASSERT_EQ(timing.problems.size(), c.problemStarts.size());
    for (std::size_t i = 0; i < c.problemStarts.size(); ++i) {
        // rfind with position 0 can match at the very start alone, so a result of 0 means the
        // problem begins with the expected text.
        EXPECT_EQ(timing.problems[i].rfind(c.problemStarts[i], 0), 0u) << timing.problems[i];
        EXPECT_NE(timing.problems[i].find("\u201cFixture Song\u201d"), std::string::npos) << "names the song: " << timing.problems[i];
    }
    // With the set unreadable both lists stay empty, whether or not the card was broken too. The
    // return keeps these rows away from the fixture's values below.
    if (c.brokenSet) {
        EXPECT_TRUE(timing.tempo.empty());
        EXPECT_TRUE(timing.meters.empty());
        return;
    }
    // The fixture's set: 72 BPM, 96 from beat 4; 4/4, 6/8 from beat 8.
    ASSERT_EQ(timing.tempo.size(), 2u);
    EXPECT_DOUBLE_EQ(timing.tempo[0].bpm, 72);
    EXPECT_DOUBLE_EQ(timing.tempo[1].beat, 4);
    EXPECT_DOUBLE_EQ(timing.tempo[1].bpm, 96);
    ASSERT_EQ(timing.meters.size(), 2u);
    EXPECT_EQ(std::make_pair(timing.meters[0].num, timing.meters[0].den), std::make_pair(4, 4));
    EXPECT_DOUBLE_EQ(timing.meters[1].beat, 8);
    EXPECT_EQ(std::make_pair(timing.meters[1].num, timing.meters[1].den), std::make_pair(6, 8));
}

const TimingCase kTimingCases[] = {
    {"NoCardReadsTheSet", false, false, {}},
    {"BrokenCardIsNamedAndTheSetRead", true, false, {"The song card \u201c"}},
    {"BrokenSetIsNamed", false, true, {"The set \u201cMultiTrack.als\u201d"}},
    {"BrokenCardAndSetAreBothNamed", true, true, {"The song card \u201c", "The set \u201cMultiTrack.als\u201d"}},
};

// The case name becomes part of the test's name, so it has to be unique in the table and made of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Cases, SectionsSongTiming, ::testing::ValuesIn(kTimingCases),
                         [](const ::testing::TestParamInfo<TimingCase>& testCase) { return testCase.param.name; });

TEST(SectionsSongTimingRules, AStemFolderSongReadsNothingAndLiveCodesDecode)
{
    ConvertJob job;
    job.isManual = true;
    job.alsURL = "/nowhere/Song.als";
    // Comparing with a default SongTiming covers the problems as well as the tempo and meters, so
    // an attempt to read the path that left a problem behind would fail here.
    EXPECT_EQ(readSongTiming(job, selvy::Environment{}), SongTiming{});

    struct Code {
        int64_t code;
        int num;
        int den;
    };
    // A code is the numerator less one plus 99 times the denominator's power of two: 302 is 5 + 99
    // * 3, so 6 over 2^3. Codes outside the range land on its ends: -5 reads like 0, giving 1/1,
    // and 100000 like 692, which is 98 + 99 * 6, giving 99/64.
    for (const Code& c : {Code{201, 4, 4}, Code{302, 6, 8}, Code{2, 3, 1}, Code{-5, 1, 1}, Code{100000, 99, 64}}) {
        const MeterStep meter = meterOfLiveCode(0, c.code);
        EXPECT_EQ(std::make_pair(meter.num, meter.den), std::make_pair(c.num, c.den)) << c.code;
    }
}

}  // namespace
}  // namespace kestrova::sections
