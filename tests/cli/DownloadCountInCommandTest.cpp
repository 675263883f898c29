#include "fixtures/DownloadFixture.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "support/CliRun.h"
#include "support/LiveAccepts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace selvy {

namespace fs = std::filesystem;

namespace {

using Lane = std::vector<std::pair<std::string, double>>;

/// The sample's sections (a count-in spoken over the intro into "Verse 1") under other meters.
fixtures::DownloadSpec countedDownload(const std::string& title, std::vector<std::pair<double, int64_t>> meters,
                                       std::vector<liveset::StoredLocator> locators)
{
    fixtures::DownloadSpec spec;
    spec.folderName = title + " - Harbor Choir - G - 72 BPM";
    spec.seconds = 15;
    // The guide the build listens to, and one stem of music.
    spec.stems = {{"Guide.wav", fixtures::FixtureStem::Sound::cues, 0}, {"Keys.wav", fixtures::FixtureStem::Sound::tone, 330}};
    spec.playedFiles = {"Guide.wav", "Keys.wav"};
    spec.meterEvents = {{-63072000, meters.front().second}};
    for (size_t i = 1; i < meters.size(); ++i) spec.meterEvents.push_back(meters[i]);
    spec.locators = std::move(locators);
    return spec;
}

std::string homeOf(const test::TempDir& dir) { return "HOME=" + test::q(dir.path()) + " "; }

fs::path userLibraryOf(const test::TempDir& dir) { return dir / "User Library"; }

/// The set `kestrova build` makes of the download, with the stock guide voice installed (the
/// build listens to the download's guide with it); empty when the build fails.
fs::path buildDownload(const test::TempDir& dir, const fixtures::DownloadSpec& spec)
{
    if (!fs::exists(userLibraryOf(dir))) {
        const auto install = test::kestrova("packs install --user-library " + test::q(userLibraryOf(dir)), homeOf(dir));
        EXPECT_EQ(install.exitCode, 0) << install.err;
    }
    const fixtures::Download download = fixtures::writeDownload(dir / "Downloads", spec);
    const auto result = test::kestrova("build " + test::q(download.folder) + " --library " + test::q(dir / "Library") +
                                           " --user-library " + test::q(userLibraryOf(dir)) + " --artist 'Harbor Choir'",
                                       homeOf(dir));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    if (result.exitCode != 0) return {};
    const fs::path set = nlohmann::json::parse(result.out)["set"].get<std::string>();
    test::expectLiveAccepts(set);
    return set;
}

/// The set's +GUIDE lane as (name, beat).
Lane guideLane(const fs::path& set)
{
    Lane lane;
    if (set.empty()) return lane;
    for (const liveset::TimedName& clip : liveset::clipsOnTrack(ALSDocument::load(set).root(), "+GUIDE"))
        lane.emplace_back(clip.name, clip.beat.beats());
    return lane;
}

const std::vector<liveset::StoredLocator> kSampleSections = {{0, "Intro"}, {8, "Verse 1"}, {16, "Chorus"}, {20, "Bridge"}};

}  // namespace

// The count-in before the first section is spoken on the bars the set plays there (its click and
// bar lines): the first section's announcement on beat 1 of the last count-in bar, "ONE" and "TWO"
// over the bar before it. A song in one meter keeps the lane it always had.
TEST(DownloadCountIn, CountsTheFirstSectionInOnTheBarsTheSetPlaysBeforeIt)
{
    struct Case {
        const char* title;
        std::vector<std::pair<double, int64_t>> meters;  // (beat, Live's meter code); the first from the start
        std::vector<liveset::StoredLocator> sections;
        Lane lane;
    };
    const std::vector<Case> cases = {
        // The meter changes where the verse begins: the intro's own bars count it in.
        {"Four Then Six Eight", {{0, 201}, {8, 302}}, kSampleSections,
         {{"ONE", 0}, {"TWO", 2}, {"VERSE 1", 4}, {"TWO", 5}, {"THREE", 6}, {"FOUR", 7}, {"CHORUS", 13}, {"BRIDGE", 17}}},
        // Beat 8 lies inside a 6/8 bar: the count-in is two whole 6/8 bars ending at the verse.
        {"Six Eight Then Four", {{0, 302}, {8, 201}}, kSampleSections,
         {{"ONE", 2}, {"TWO", 3.5}, {"VERSE 1", 5}, {"TWO", 5.5}, {"THREE", 6}, {"FOUR", 6.5}, {"FIVE", 7}, {"SIX", 7.5},
          {"CHORUS", 12}, {"BRIDGE", 16}}},
        {"Four Then Five", {{0, 201}, {8, 202}}, kSampleSections,
         {{"ONE", 0}, {"TWO", 2}, {"VERSE 1", 4}, {"TWO", 5}, {"THREE", 6}, {"FOUR", 7}, {"CHORUS", 11}, {"BRIDGE", 15}}},
        // One bar of 2/4 before the verse: the last count-in bar is that bar, the one before it 4/4.
        {"Two Four Bar", {{0, 201}, {4, 199}, {6, 201}}, {{0, "Intro"}, {6, "Verse 1"}, {16, "Chorus"}, {20, "Bridge"}},
         {{"ONE", 0}, {"TWO", 2}, {"VERSE 1", 4}, {"TWO", 5}, {"CHORUS", 12}, {"BRIDGE", 16}}},
        // One meter up to the first section: the lanes as they always were.
        {"Four Four", {{0, 201}}, kSampleSections,
         {{"ONE", 0}, {"TWO", 2}, {"VERSE 1", 4}, {"TWO", 5}, {"THREE", 6}, {"FOUR", 7}, {"CHORUS", 12}, {"BRIDGE", 16}}},
        {"Six Eight", {{0, 302}}, kSampleSections,
         {{"ONE", 2}, {"TWO", 3.5}, {"VERSE 1", 5}, {"TWO", 5.5}, {"THREE", 6}, {"FOUR", 6.5}, {"FIVE", 7}, {"SIX", 7.5},
          {"CHORUS", 13}, {"BRIDGE", 17}}},
        {"Four Four Late Change", {{0, 201}, {16, 302}}, kSampleSections,
         {{"ONE", 0}, {"TWO", 2}, {"VERSE 1", 4}, {"TWO", 5}, {"THREE", 6}, {"FOUR", 7}, {"CHORUS", 12}, {"BRIDGE", 17}}},
    };
    test::TempDir dir;
    for (const Case& c : cases)
        EXPECT_EQ(guideLane(buildDownload(dir, countedDownload(c.title, c.meters, c.sections))), c.lane) << c.title;
}

// An arrangement that moves the first section takes its announcement along, also where the
// meter changes in mid-bar at it and the announcement lies a whole bar of the old meter ahead.
TEST(DownloadCountIn, AnArrangementMovesTheFirstSectionsAnnouncementWithIt)
{
    test::TempDir dir;
    const fs::path set = buildDownload(dir, countedDownload("Six Eight Then Four", {{0, 302}, {8, 201}}, kSampleSections));
    ASSERT_FALSE(set.empty());
    const fs::path rendered = dir / "Arranged.als";
    const auto render = test::kestrova("arrange render " + test::q(set) + " --sections 'INTRO,CHORUS,VERSE 1' --out " + test::q(rendered) +
                                           " --user-library " + test::q(userLibraryOf(dir)),
                                       homeOf(dir));
    ASSERT_EQ(render.exitCode, 0) << render.err;
    test::expectLiveAccepts(rendered);
    // INTRO 0-8, CHORUS 8-12, VERSE 1 from 12: the intro keeps the counts over its own bars,
    // and "VERSE 1" is said three beats before the verse, not before the chorus.
    Lane verse;
    for (const auto& [name, beat] : guideLane(rendered))
        if (name == "VERSE 1") verse.emplace_back(name, beat);
    EXPECT_EQ(verse, (Lane{{"VERSE 1", 9}})) << ::testing::PrintToString(guideLane(rendered));
}

}  // namespace selvy
