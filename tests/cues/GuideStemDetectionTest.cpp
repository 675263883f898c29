// Whole-stem cue detection on guide stems built at known times over noise and music.
#include "cues/CueAudioFixtures.h"
#include "cues/GuideCueMatcher.h"
#include "cues/GuideCueSelection.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace selvy {
namespace {

struct Score {
    size_t found = 0;
    size_t falseCues = 0;
};

// A placed cue is found when a kept detection of its name starts within 20 ms of it; every
// kept detection that finds no placed cue is a false cue.
Score score(const std::vector<test::PlacedCue>& placed, const std::vector<GuideCueDetection>& kept)
{
    Score result;
    std::vector<bool> used(kept.size(), false);
    for (const auto& cue : placed) {
        for (size_t i = 0; i < kept.size(); ++i) {
            if (!used[i] && kept[i].name == cue.name && std::fabs(kept[i].seconds - cue.seconds) <= 0.020) {
                used[i] = true;
                ++result.found;
                break;
            }
        }
    }
    for (const bool wasUsed : used) result.falseCues += wasUsed ? 0 : 1;
    return result;
}

class GuideStemDetection : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new test::TempDir();
        s_cues = new std::vector<test::CueSound>(test::distinctCues(44100));
        s_files = new std::vector<GuideCueMatcher::CueFile>();
        for (const auto& cue : *s_cues) {
            const auto file = *s_dir / ("English Female - " + cue.name + ".wav");
            test::writeWav(file, cue.samples, 44100);
            s_files->push_back({cue.name, file});
        }
    }
    static void TearDownTestSuite()
    {
        delete s_files;
        delete s_cues;
        delete s_dir;
    }

    static std::vector<GuideCueDetection> detectAndSelect(const std::filesystem::path& guide)
    {
        const auto detections = GuideCueMatcher::detect(guide, *s_files, 0.85f, 0.5);
        return GuideCueSelection::selectCues(detections);
    }

    static test::TempDir* s_dir;
    static std::vector<test::CueSound>* s_cues;
    static std::vector<GuideCueMatcher::CueFile>* s_files;
};

test::TempDir* GuideStemDetection::s_dir = nullptr;
std::vector<test::CueSound>* GuideStemDetection::s_cues = nullptr;
std::vector<GuideCueMatcher::CueFile>* GuideStemDetection::s_files = nullptr;

TEST_F(GuideStemDetection, FindsNearlyEveryCueOfAFiveMinuteStemWithItsName)
{
    const test::GuideMix mix;  // five minutes, noise, a chord bed and ±6 dB gain changes
    const auto guide = *s_dir / "guide.wav";
    const auto placed = test::writeGuideStem(guide, *s_cues, mix);
    ASSERT_GE(placed.size(), 40u);
    const auto kept = detectAndSelect(guide);
    const Score result = score(placed, kept);
    EXPECT_GE(static_cast<double>(result.found), 0.98 * static_cast<double>(placed.size()))
        << result.found << " of " << placed.size();
    EXPECT_LE(result.falseCues, 1u);
    RecordProperty("found", std::to_string(result.found) + " of " + std::to_string(placed.size()));
}

TEST_F(GuideStemDetection, LouderMusicAndQuieterCuesStillFindMostCues)
{
    test::GuideMix mix;
    mix.seconds = 120;
    mix.musicLevel = 0.02;
    mix.gainSpreadDb = 9;
    mix.seed = 11;
    const auto guide = *s_dir / "busy.wav";
    const auto placed = test::writeGuideStem(guide, *s_cues, mix);
    const auto kept = detectAndSelect(guide);
    const Score result = score(placed, kept);
    EXPECT_GE(static_cast<double>(result.found), 0.85 * static_cast<double>(placed.size()))
        << result.found << " of " << placed.size();
    EXPECT_LE(result.falseCues, 1u);
}

TEST_F(GuideStemDetection, SilentGuideYieldsNoDetections)
{
    const auto guide = *s_dir / "silent.wav";
    test::writeWav(guide, std::vector<float>(44100 * 20 * 2, 0.0f), 44100, 2);
    const auto detections = GuideCueMatcher::detect(guide, *s_files, 0.85f, 0.5);
    EXPECT_TRUE(detections.empty());
    for (const auto& detection : GuideCueMatcher::detect(guide, *s_files, -1.0f, 0.5)) ASSERT_FALSE(std::isnan(detection.score));
}

}  // namespace
}  // namespace selvy
