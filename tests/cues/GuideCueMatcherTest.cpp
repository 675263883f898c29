/*
 * Tests the matcher that finds known cue recordings in a guide, from its smallest parts up to
 * whole detections. Sound at 16 kHz becomes log-mel frames of 40 values, one every 160 samples or
 * 10 ms. A guide's frames are wrapped in a fingerprint, a cue's trimmed frames form a template,
 * and detect slides each template along the fingerprint. Guides are built in memory with cues at
 * known times, so found times can be checked to a frame or two. Later tests cover search windows,
 * progress, work split over threads, unreadable files and the JSON form.
 */
#include "cues/CueAudioFixtures.h"
#include "cues/GuideCueMatcher.h"
#include "foundation/Executor.h"
#include "fixtures/AudioFixtures.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <numbers>
#include <thread>

namespace selvy {
namespace {

using test::TempDir;
using Template = GuideCueMatcher::CueTemplate;

std::vector<float> tone(double hz, double seconds, double rate = 16000, float level = 0.5f)
{
    std::vector<float> out(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = level * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

// A guide of `seconds` at 16 kHz with `cue` added at each of `starts`.
std::vector<float> guideWith(const std::vector<float>& cue, const std::vector<double>& starts, double seconds)
{
    std::vector<float> guide(static_cast<size_t>(seconds * 16000), 0.0f);
    // A very faint sine lies under the cues, so the stretches between them are not exact zeros.
    for (size_t i = 0; i < guide.size(); ++i) guide[i] = 0.0005f * static_cast<float>(std::sin(static_cast<double>(i) * 0.37));
    for (const double start : starts) {
        const auto offset = static_cast<size_t>(start * 16000);
        // A cue that would run past the end of the guide is cut off there.
        for (size_t i = 0; i < cue.size() && offset + i < guide.size(); ++i) guide[offset + i] += cue[i];
    }
    return guide;
}

// Trims first, as the frames of leading silence would shift the found time. The samples must
// already be at 16 kHz, since nothing here resamples them.
Template templateOf(const std::string& name, const std::vector<float>& samples)
{
    return {name, GuideCueMatcher::logMel(GuideCueMatcher::trimSilence(samples))};
}

TEST(GuideCueMatcher, MelFilterBankHasTheTriangleEdgesOfTheMelScale)
{
    const auto& bank = GuideCueMatcher::melFilterBank();
    // 40 bands of 257 bins each: a transform of 512 samples has 512 / 2 + 1 bins. The bands lie
    // one after another.
    ASSERT_EQ(bank.size(), 40u * 257u);
    auto weight = [&](int band, int bin) { return bank[static_cast<size_t>(band * 257 + bin)]; };
    // Band 0 rises from bin 1 to its centre at bin 3 and falls to bin 4.
    EXPECT_FLOAT_EQ(weight(0, 1), 0.0f);
    // Halfway up the rising edge: (2 - 1) / (3 - 1).
    EXPECT_FLOAT_EQ(weight(0, 2), 0.5f);
    EXPECT_FLOAT_EQ(weight(0, 3), 1.0f);
    EXPECT_FLOAT_EQ(weight(0, 4), 0.0f);
    // The last band: 225, 240, 256.
    EXPECT_FLOAT_EQ(weight(39, 240), 1.0f);
    // On the falling edge: (256 - 255) / (256 - 240).
    EXPECT_FLOAT_EQ(weight(39, 255), 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(weight(39, 256), 0.0f);
    // On the rising edge: (232 - 225) / (240 - 225).
    EXPECT_FLOAT_EQ(weight(39, 232), 7.0f / 15.0f);
}

TEST(GuideCueMatcher, HannWindowIsTheNormalisedPeriodicWindow)
{
    const auto& window = GuideCueMatcher::hannWindow();
    ASSERT_EQ(window.size(), 512u);
    EXPECT_FLOAT_EQ(window[0], 0.0f);
    // The peak falls exactly on sample 256 because the window is periodic; a symmetric one would
    // peak between two samples. 1.633 is about the square root of 8/3, which brings the window's
    // mean square to 1.
    EXPECT_FLOAT_EQ(window[256], 1.633f);
    EXPECT_FLOAT_EQ(window[128], 0.8165f);
}

TEST(GuideCueMatcher, FrameCountsFollowTheHop)
{
    // Fewer samples than one window still give a whole frame of 40 values.
    EXPECT_EQ(GuideCueMatcher::logMel(std::vector<float>(100, 0.1f)).size(), 40u);
    EXPECT_EQ(GuideCueMatcher::logMel(std::vector<float>(512, 0.1f)).size(), 40u);
    // A second frame needs one full hop more: 512 + 160 = 672.
    EXPECT_EQ(GuideCueMatcher::logMel(std::vector<float>(672, 0.1f)).size(), 80u);
    EXPECT_EQ(GuideCueMatcher::logMel(std::vector<float>(1151, 0.1f)).size(), 4u * 40u);
    // A fingerprint needs five frames. 1151 samples give 1 + 639 / 160 = 4 in whole numbers, and
    // one sample more gives the fifth.
    EXPECT_FALSE(GuideCueMatcher::fingerprint(GuideCueMatcher::logMel(std::vector<float>(1151, 0.1f))).has_value());
    EXPECT_TRUE(GuideCueMatcher::fingerprint(GuideCueMatcher::logMel(std::vector<float>(1152, 0.1f))).has_value());
}

// A change of volume adds the same amount to each log value of a frame. With the mean taken out
// that amount is gone, so quiet and loud cues can match.
TEST(GuideCueMatcher, EveryFrameHasZeroMean)
{
    const auto mel = GuideCueMatcher::logMel(tone(440, 0.2));
    for (size_t frame = 0; frame < mel.size() / 40; ++frame) {
        double sum = 0;
        for (int m = 0; m < 40; ++m) sum += mel[frame * 40 + static_cast<size_t>(m)];
        EXPECT_NEAR(sum, 0.0, 1e-3);
    }
}

TEST(GuideCueMatcher, AnalysesOnManyThreadsAtOnce)
{
    const auto samples = test::syntheticCue(9, 16000);
    const auto expected = GuideCueMatcher::logMel(samples);
    // Sized before the threads start, so the references they hold stay valid. Each thread writes
    // only its own element.
    std::vector<std::vector<float>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results) threads.emplace_back([&] {
        for (int i = 0; i < 20; ++i) result = GuideCueMatcher::logMel(samples);
    });
    for (auto& thread : threads) thread.join();
    // Exact equality is wanted: working memory shared between threads would show up as differing
    // values.
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

TEST(GuideCueMatcher, TrimSilenceKeepsTheStretchAboveThreePercentOfThePeak)
{
    const std::vector<float> samples = {0.0f, 0.01f, 0.5f, -1.0f, 0.02f, 0.031f, 0.0f, 0.03f};
    // The peak is 1.0, so the limit is 0.03 and a sample must exceed it: 0.031 is the last one
    // kept and the final 0.03 goes. The 0.02 stays because it lies between louder samples.
    EXPECT_EQ(GuideCueMatcher::trimSilence(samples), (std::vector<float>{0.5f, -1.0f, 0.02f, 0.031f}));
    const std::vector<float> silent(10, 0.0f);
    // Silence has no peak to measure against and comes back whole, not empty.
    EXPECT_EQ(GuideCueMatcher::trimSilence(silent), silent);
}

TEST(GuideCueMatcher, TemplatesNeedThreeFramesAfterTrimming)
{
    TempDir dir;
    // 831 samples at 16 kHz give two frames, 832 give three (a tone at half the rate has
    // no quiet samples to trim).
    auto nyquist = [](size_t count) {
        std::vector<float> out(count);
        for (size_t i = 0; i < count; ++i) out[i] = i % 2 ? -0.5f : 0.5f;
        return out;
    };
    // Written at 16 kHz, so no resampling changes the number of samples: 1 + 319 / 160 is 2
    // frames, 1 + 320 / 160 is 3.
    test::writeWav(dir / "short.wav", nyquist(831), 16000);
    test::writeWav(dir / "long.wav", nyquist(832), 16000);
    EXPECT_FALSE(GuideCueMatcher::makeTemplate("SHORT", dir / "short.wav").has_value());
    const auto made = GuideCueMatcher::makeTemplate("LONG", dir / "long.wav");
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->name, "LONG");
    EXPECT_EQ(made->frames(), 3u);
    EXPECT_FALSE(GuideCueMatcher::makeTemplate("MISSING", dir / "missing.wav").has_value());
}

TEST(GuideCueMatcher, FindsAPlacedCueAtItsFrame)
{
    const auto cue = test::syntheticCue(3, 16000);
    const auto fingerprint = GuideCueMatcher::fingerprint(GuideCueMatcher::logMel(guideWith(cue, {1.0, 4.5}, 8)));
    ASSERT_TRUE(fingerprint.has_value());
    // 0.9 is the lowest score accepted and 0.5 the least distance in seconds between two finds of
    // one template.
    const auto found = GuideCueMatcher::detect(*fingerprint, {templateOf("BUILD", cue)}, 0.9f, 0.5);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "BUILD");
    // Positions are whole frames of 10 ms, so the answer may be one frame off.
    EXPECT_NEAR(found[0].seconds, 1.0, 0.0101);
    EXPECT_NEAR(found[1].seconds, 4.5, 0.0101);
    EXPECT_GE(found[0].score, 0.93f);
    EXPECT_LE(found[0].score, 1.0f);
    // 100 frames make a second, and the duration is the template's own length after trimming.
    EXPECT_DOUBLE_EQ(found[0].duration, static_cast<double>(templateOf("BUILD", cue).frames()) / 100);
    // Scores end at 1, so a threshold of 2 lets nothing through.
    EXPECT_TRUE(GuideCueMatcher::detect(*fingerprint, {templateOf("BUILD", cue)}, 2.0f, 0.5).empty());
}

TEST(GuideCueMatcher, SilentGuideScoresZeroAndNeverNaN)
{
    const auto fingerprint = GuideCueMatcher::fingerprint(GuideCueMatcher::logMel(std::vector<float>(16000 * 3, 0.0f)));
    ASSERT_TRUE(fingerprint.has_value());
    EXPECT_LT(fingerprint->engFloorPerFrame, 1e-6);
    const auto cue = templateOf("VERSE", test::syntheticCue(1, 16000));
    EXPECT_TRUE(GuideCueMatcher::detect(*fingerprint, {cue}, 0.1f, 0.5).empty());
    // A threshold of 0 admits every position, each scoring (next to) nothing.
    const auto all = GuideCueMatcher::detect(*fingerprint, {cue}, 0.0f, 0.5);
    ASSERT_FALSE(all.empty());
    for (const auto& detection : all) {
        EXPECT_FALSE(std::isnan(detection.score));
        EXPECT_NEAR(detection.score, 0.0f, 1e-4);
    }
    // Frames of exact zeros have no energy at all: 0, not 0/0.
    const auto zeros = GuideCueMatcher::fingerprint(std::vector<float>(40 * 300, 0.0f));
    ASSERT_TRUE(zeros.has_value());
    // The threshold lies below 0 so that positions scoring exactly 0 are returned and can be
    // checked.
    const auto none = GuideCueMatcher::detect(*zeros, {cue}, -1.0f, 0.5);
    ASSERT_FALSE(none.empty());
    for (const auto& detection : none) EXPECT_EQ(detection.score, 0.0f);
}

TEST(GuideCueMatcher, SearchWindowsLimitOnlyTheirOwnCue)
{
    using Windows = GuideCueMatcher::SearchWindows;
    const Windows windows = {{"CHORUS", {{10.0, 12.0}}}, {"EMPTY", {}}};
    // At 100 frames a second the window covers starts 1000 to 1200, and the end of a range is one
    // past the last.
    EXPECT_EQ(GuideCueMatcher::searchRanges(&windows, "CHORUS", 3000, 50), (std::vector<std::pair<size_t, size_t>>{{1000, 1201}}));
    // In a guide of 1100 frames a template of 50 can start at 1050 at the latest, so the window is
    // cut to end at 1051.
    EXPECT_EQ(GuideCueMatcher::searchRanges(&windows, "CHORUS", 1100, 50), (std::vector<std::pair<size_t, size_t>>{{1000, 1051}}));
    EXPECT_EQ(GuideCueMatcher::searchRanges(&windows, "VERSE", 3000, 50), (std::vector<std::pair<size_t, size_t>>{{0, 2951}}));
    // A cue listed with no windows is searched everywhere, just like a cue that isn't listed: 3000
    // - 50 + 1 = 2951 starts.
    EXPECT_EQ(GuideCueMatcher::searchRanges(&windows, "EMPTY", 3000, 50), (std::vector<std::pair<size_t, size_t>>{{0, 2951}}));
    EXPECT_EQ(GuideCueMatcher::searchRanges(nullptr, "CHORUS", 3000, 50), (std::vector<std::pair<size_t, size_t>>{{0, 2951}}));
    // A window past the guide's end holds no position.
    const Windows late = {{"CHORUS", {{40.0, 45.0}}}};
    const auto ranges = GuideCueMatcher::searchRanges(&late, "CHORUS", 3000, 50);
    ASSERT_EQ(ranges.size(), 1u);
    // The window stays in the list as an empty range. Dropping it could be mistaken for having no
    // limit.
    EXPECT_EQ(ranges[0].first, ranges[0].second);

    const auto cue = test::syntheticCue(5, 16000);
    const auto fingerprint = GuideCueMatcher::fingerprint(GuideCueMatcher::logMel(guideWith(cue, {1.0, 6.0}, 9)));
    // The cue also sounds at 1.0 s, outside the window, and must not be found there.
    const Windows around = {{"CHORUS", {{5.0, 7.0}}}};
    const auto found = GuideCueMatcher::detect(*fingerprint, {templateOf("CHORUS", cue)}, 0.9f, 0.5, &around);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].seconds, 6.0, 0.0101);
}

TEST(GuideCueMatcher, DetectionsOfOneTemplateKeepTheirDistanceAndAllComeInTimeOrder)
{
    const auto a = test::syntheticCue(2, 16000);
    const auto b = test::syntheticCue(4, 16000);
    auto guide = guideWith(a, {0.5, 3.0}, 8);
    const auto withB = guideWith(b, {1.5, 5.0}, 8);
    for (size_t i = 0; i < guide.size(); ++i) guide[i] += withB[i];
    const auto fingerprint = GuideCueMatcher::fingerprint(GuideCueMatcher::logMel(guide));
    // Template B is given first although A sounds first, so the order of the result can't come
    // from the order of the templates.
    const std::vector<Template> templates = {templateOf("B", b), templateOf("A", a)};
    const auto found = GuideCueMatcher::detect(*fingerprint, templates, 0.9f, 0.5);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].name, "A");
    EXPECT_EQ(found[1].name, "B");
    EXPECT_EQ(found[2].name, "A");
    EXPECT_EQ(found[3].name, "B");

    // With a low threshold every detection of one template is at least its length apart.
    const auto loose = GuideCueMatcher::detect(*fingerprint, {templates[1]}, -1.0f, 0.1);
    const double spacing = static_cast<double>(templates[1].frames()) / 100;
    for (size_t i = 1; i < loose.size(); ++i) EXPECT_GE(loose[i].seconds - loose[i - 1].seconds, spacing - 1e-9);
}

TEST(GuideCueMatcher, ProgressCountsSkippedTemplatesToo)
{
    const auto fingerprint = GuideCueMatcher::fingerprint(GuideCueMatcher::logMel(guideWith(tone(300, 0.3), {0.2}, 1)));
    ASSERT_TRUE(fingerprint.has_value());
    // Two seconds of tone don't fit into a guide of one second, so there is no position to try.
    const Template tooLong = templateOf("LONG", tone(300, 2.0));
    // 80 values are two frames, one fewer than a template needs.
    const Template tooShort{"SHORT", std::vector<float>(80, 1.0f)};
    const Template fine = templateOf("FINE", tone(300, 0.3));
    std::vector<std::pair<int, int>> calls;
    GuideCueMatcher::detect(*fingerprint, {tooLong, tooShort, fine}, 0.5f, 0.5, nullptr,
                            [&](int done, int total) { calls.emplace_back(done, total); });
    // Skipped templates still count as done; otherwise the progress would never reach the total.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    calls.clear();
    GuideCueMatcher::detect(*fingerprint, {}, 0.5f, 0.5, nullptr, [&](int done, int total) { calls.emplace_back(done, total); });
    // Without templates there is no step to report, so the callback is not called at all.
    EXPECT_TRUE(calls.empty());
}

// A long guide (enough work to split the templates into parts) with distinct cues placed in
// it, and their templates.
struct LongGuide {
    GuideCueMatcher::GuideFingerprint fingerprint;
    std::vector<Template> templates;
};
const LongGuide& longGuide()
{
    // Built on first use and then shared by the tests below, which only read it.
    static const LongGuide made = [] {
        LongGuide guide;
        std::vector<float> samples(static_cast<size_t>(150 * 16000), 0.0f);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.0005f * static_cast<float>(std::sin(static_cast<double>(i) * 0.37));
        for (int seed = 1; seed <= 24; ++seed) {
            const auto cue = test::syntheticCue(seed, 16000);
            guide.templates.push_back(templateOf("CUE " + std::to_string(seed), cue));
            // Each cue sounds once in either half: cue 24 at 69.6 s and 144.6 s. A cue lasts at
            // most 5 × (0.24 + 0.04) = 1.4 s, so starts 2.9 s apart never overlap.
            for (const double start : {seed * 2.9, 75.0 + seed * 2.9}) {
                const auto offset = static_cast<size_t>(start * 16000);
                for (size_t i = 0; i < cue.size() && offset + i < samples.size(); ++i) samples[offset + i] += cue[i];
            }
        }
        guide.fingerprint = *GuideCueMatcher::fingerprint(GuideCueMatcher::logMel(samples));
        return guide;
    }();
    return made;
}

TEST(GuideCueMatcher, ALongGuideMatchedInPartsAtOnceGivesTheSameDetections)
{
    const auto& guide = longGuide();
    // Without an executor; this is the result the split run has to reproduce.
    const auto alone = GuideCueMatcher::detect(guide.fingerprint, guide.templates, 0.8f, 0.5);
    ASSERT_FALSE(alone.empty());
    const ThreadExecutor threads;
    std::vector<std::pair<int, int>> calls;
    // The callback fills `calls` without a lock, which is sound only because it runs on the
    // calling thread.
    const auto together = GuideCueMatcher::detect(guide.fingerprint, guide.templates, 0.8f, 0.5, nullptr,
                                                  [&](int done, int total) { calls.emplace_back(done, total); }, &threads);
    // Names, times, scores and order must all agree, however the parts happened to finish.
    EXPECT_EQ(together, alone);
    // Progress rises to every template, on this thread.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(static_cast<int>(guide.templates.size()), static_cast<int>(guide.templates.size())));
    // Numbers may be skipped when several templates finish together, but none may repeat or go
    // back.
    for (size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i].first, calls[i - 1].first);
}

TEST(GuideCueMatcher, ProgressThatStopsTheDetectionWaitsForThePartsStillRunning)
{
    // The parts read the guide and the templates: the call must not leave before they finish.
    const auto& guide = longGuide();
    const ThreadExecutor threads;
    // A type of its own, so the exception caught below can only be the one the callback threw.
    struct Stop {};
    EXPECT_THROW(GuideCueMatcher::detect(guide.fingerprint, guide.templates, 0.8f, 0.5, nullptr,
                                         [](int, int) { throw Stop{}; }, &threads),
                 Stop);
}

TEST(GuideCueMatcher, UnreadableFilesGiveNoTemplateAndNoDetections)
{
    TempDir dir;
    test::writeBytes(dir / "broken.wav", "RIFF not really audio");
    EXPECT_FALSE(GuideCueMatcher::loadMono16k(dir / "broken.wav").has_value());
    EXPECT_FALSE(GuideCueMatcher::fingerprint(dir / "broken.wav").has_value());
    test::writeWav(dir / "cue.wav", test::syntheticCue(1, 44100), 44100);
    // The cue file is readable, so the empty result comes from the guide alone. A broken guide is
    // reported as no detections, not by throwing.
    EXPECT_TRUE(GuideCueMatcher::detect(dir / "broken.wav", std::vector<GuideCueMatcher::CueFile>{{"CUE", dir / "cue.wav"}},
                                        0.5f, 0.5)
                    .empty());
}

TEST(GuideCueMatcher, ResamplesOtherRatesToTheSameFrames)
{
    TempDir dir;
    const auto cue16 = test::syntheticCue(6, 16000);
    // The same seed gives the same syllables at either rate, so the template made from 44.1 kHz
    // should match the guide built at 16 kHz.
    const auto cue44 = test::syntheticCue(6, 44100);
    test::writeWav(dir / "cue44.wav", cue44, 44100);
    const auto at44 = GuideCueMatcher::makeTemplate("CUE", dir / "cue44.wav");
    ASSERT_TRUE(at44.has_value());
    const auto fingerprint = GuideCueMatcher::fingerprint(GuideCueMatcher::logMel(guideWith(cue16, {2.0}, 5)));
    const auto found = GuideCueMatcher::detect(*fingerprint, {*at44}, 0.9f, 0.5);
    ASSERT_EQ(found.size(), 1u);
    // Two frames are allowed here, as resampling and trimming may place the cue's start slightly
    // differently.
    EXPECT_NEAR(found[0].seconds, 2.0, 0.0201);
}

TEST(GuideCueMatcher, ReadsCompressedRecordingsToo)
{
    TempDir dir;
    fixtures::writeAudio(dir / "cue.m4a", fixtures::Signal{44100, 2, [] {
                             std::vector<float> stereo;
                             // Each mono sample is written twice, giving a stereo file with two
                             // equal channels.
                             for (const float sample : test::syntheticCue(8, 44100)) stereo.insert(stereo.end(), {sample, sample});
                             return stereo;
                         }()});
    const auto made = GuideCueMatcher::makeTemplate("CUE", dir / "cue.m4a");
    ASSERT_TRUE(made.has_value());
    // Only a lower limit, since lossy coding can alter the quiet ends and with them the trimmed
    // length.
    EXPECT_GE(made->frames(), 20u);
}

TEST(GuideCueMatcher, TemplatesReadAndWriteTheirJsonForm)
{
    // These values are exact in binary, so they survive the trip through JSON and can be compared
    // with ==.
    const Template original{"BUILD", {0.5f, -1.25f, 3.0f}};
    const nlohmann::json json = original;
    EXPECT_EQ(json, nlohmann::json::parse(R"({"name":"BUILD","mel":[0.5,-1.25,3.0]})"));
    EXPECT_EQ(json.get<Template>(), original);
    // Both fields are required: leaving out either one throws instead of filling in a default.
    EXPECT_THROW(nlohmann::json::parse(R"({"name":"BUILD"})").get<Template>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json::parse(R"({"mel":[]})").get<Template>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace selvy
