#include "cues/SpeakerAdaptation.h"
#include "cues/SphinxGuideTranscriber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace adaptation = selvy::cues::SpeakerAdaptation;

namespace {

// A model of `phones` base phones, one stream per width, `densities` Gaussians each, with
// means spread at random and unit-ish variances.
adaptation::PhoneCodebooks syntheticModel(size_t phones, std::vector<size_t> widths, size_t densities, uint32_t seed)
{
    adaptation::PhoneCodebooks model;
    for (size_t p = 0; p < phones; ++p) model.phones.push_back("P" + std::to_string(p));
    model.widths = std::move(widths);
    model.densities = densities;
    const size_t values = phones * model.frameWidth() * densities;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> spread(-10.0f, 10.0f);
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    for (size_t i = 0; i < values; ++i) {
        model.means.push_back(spread(random));
        model.variances.push_back(scale(random));
    }
    model.prepareScoring();
    return model;
}

TEST(SpeakerAdaptation, TheEstimatorRecoversAKnownTransformOfTheMeans)
{
    // Observations drawn around A·mean + b of Gaussians picked at random: the fit must give
    // back A and b, in every stream, each with its own transform.
    const auto model = syntheticModel(4, {3, 2}, 8, 7);
    const std::vector<std::vector<double>> rotations = {{1.1, 0.2, 0.0, -0.1, 0.9, 0.3, 0.05, 0.0, 1.2}, {0.8, -0.3, 0.4, 1.05}};
    const std::vector<std::vector<double>> biases = {{2.0, -1.0, 0.5}, {-3.0, 0.25}};
    adaptation::MeanTransformEstimator estimator(model.widths);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_int_distribution<size_t> pick(0, model.densities - 1);
    std::uniform_int_distribution<size_t> phone(0, model.phones.size() - 1);
    for (int frame = 0; frame < 20000; ++frame) {
        for (size_t s = 0; s < model.widths.size(); ++s) {
            const size_t width = model.widths[s];
            const size_t at = model.offset(phone(random), s, pick(random));
            std::vector<float> x(width);
            for (size_t i = 0; i < width; ++i) {
                double value = biases[s][i];
                for (size_t j = 0; j < width; ++j) value += rotations[s][i * width + j] * model.means[at + j];
                x[i] = static_cast<float>(value + noise(random) * std::sqrt(model.variances[at + i]));
            }
            estimator.add(s, x.data(), &model.means[at], &model.variances[at]);
        }
    }
    const auto solved = estimator.solve(100, 0.0);
    ASSERT_EQ(solved.size(), 2u);
    for (size_t s = 0; s < solved.size(); ++s) {
        ASSERT_EQ(solved[s].width, model.widths[s]);
        for (size_t i = 0; i < rotations[s].size(); ++i) EXPECT_NEAR(solved[s].rotation[i], rotations[s][i], 0.01) << s << ' ' << i;
        for (size_t i = 0; i < biases[s].size(); ++i) EXPECT_NEAR(solved[s].bias[i], biases[s][i], 0.1) << s << ' ' << i;
    }
}

// The identity transform, in every stream.
void expectIdentity(const std::vector<adaptation::StreamTransform>& transforms)
{
    for (const auto& t : transforms) {
        for (size_t i = 0; i < t.width; ++i) {
            for (size_t j = 0; j < t.width; ++j) EXPECT_EQ(t.rotation[i * t.width + j], i == j ? 1.0 : 0.0);
            EXPECT_EQ(t.bias[i], 0.0);
        }
    }
}

TEST(SpeakerAdaptation, TooFewFramesOrSingularSumsKeepTheModel)
{
    const std::vector<size_t> widths = {2};
    const float mean[] = {1.0f, 2.0f};
    const float variance[] = {1.0f, 1.0f};
    const float seen[] = {3.0f, -1.0f};
    // Every frame counted for the same Gaussian: nothing tells rotation from bias.
    adaptation::MeanTransformEstimator single(widths);
    for (int i = 0; i < 500; ++i) single.add(0, seen, mean, variance);
    expectIdentity(single.solve(100, 0.0));
    // Frames enough for a fit, but fewer than asked for.
    adaptation::MeanTransformEstimator few(widths);
    few.add(0, seen, mean, variance);
    const float other[] = {-4.0f, 0.5f};
    for (int i = 0; i < 5; ++i) few.add(0, seen, other, variance);
    expectIdentity(few.solve(100, 0.0));
    EXPECT_EQ(few.frames(0), 6u);
}

TEST(SpeakerAdaptation, APriorHoldsAFitOnLittleSpeechNearTheModel)
{
    // Frames that say "shift every mean by +4": without a prior the bias is 4; a prior worth
    // as many frames as were heard pulls it toward the model's, halfway or so.
    const auto model = syntheticModel(2, {1}, 16, 3);
    adaptation::MeanTransformEstimator estimator(model.widths);
    for (size_t p = 0; p < 2; ++p) {
        for (size_t d = 0; d < model.densities; ++d) {
            const size_t at = model.offset(p, 0, d);
            const float x = model.means[at] + 4.0f;
            estimator.add(0, &x, &model.means[at], &model.variances[at]);
        }
    }
    const double free = estimator.solve(1, 0.0)[0].bias[0];
    const double held = estimator.solve(1, 32.0)[0].bias[0];
    EXPECT_NEAR(free, 4.0, 1e-6);
    EXPECT_GT(held, 0.5);
    EXPECT_LT(held, 3.5);
}

TEST(SpeakerAdaptation, DifferencesAreTheRecognizersDeltasWithEndsRepeated)
{
    // c[t] = t² over ten frames: inside, the first difference c[t+2] - c[t-2] is 8t and the
    // second (c[t+3] - c[t-1]) - (c[t+1] - c[t-3]) is 16; at the ends the missing frames
    // repeat the end frame.
    std::vector<float> cepstra;
    for (int t = 0; t < 10; ++t) cepstra.push_back(static_cast<float>(t * t));
    const auto frames = adaptation::withDifferences(cepstra, 1);
    ASSERT_EQ(frames.size(), 30u);
    struct Case {
        size_t frame;
        float c, d, dd;
    };
    const Case cases[] = {
        {0, 0, 4, 8},     // c2 - c0; (c3 - c0) - (c1 - c0)
        {1, 1, 9, 12},    // c3 - c0; (c4 - c0) - (c2 - c0)
        {3, 9, 24, 16},   // inside
        {6, 36, 48, 16},  // inside
        {8, 64, 45, -24}, // c9 - c6; (c9 - c7) - (c9 - c5)
        {9, 81, 32, -28}, // c9 - c7; (c9 - c8) - (c9 - c6)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frames[c.frame * 3], c.c) << c.frame;
        EXPECT_EQ(frames[c.frame * 3 + 1], c.d) << c.frame;
        EXPECT_EQ(frames[c.frame * 3 + 2], c.dd) << c.frame;
    }
    // Two coefficients stay apart: each frame is [c c' d d' dd dd'].
    const auto two = adaptation::withDifferences({1, 10, 2, 20, 3, 30}, 2);
    ASSERT_EQ(two.size(), 18u);
    EXPECT_EQ(two[6 + 0], 2);
    EXPECT_EQ(two[6 + 1], 20);
    EXPECT_EQ(two[6 + 2], 2);   // c[2] - c[0]
    EXPECT_EQ(two[6 + 3], 20);
    EXPECT_TRUE(adaptation::withDifferences({}, 13).empty());
}

TEST(SpeakerAdaptation, AlignmentFindsWherePhonesChange)
{
    // Frames at the means of the phones' first Gaussians, 5 of phone 2, 4 of phone 0, 6 of
    // phone 1: the alignment gives each frame its phone.
    const auto model = syntheticModel(3, {2, 2}, 4, 5);
    const std::vector<size_t> said = {2, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    std::vector<float> frames;
    for (const size_t phone : said) {
        for (size_t s = 0; s < 2; ++s) {
            const size_t at = model.offset(phone, s, 0);
            frames.insert(frames.end(), model.means.begin() + static_cast<std::ptrdiff_t>(at),
                          model.means.begin() + static_cast<std::ptrdiff_t>(at + 2));
        }
    }
    EXPECT_EQ(adaptation::alignPhones(model, {2, 0, 1}, frames.data(), said.size(), 3), said);
    // Too few frames for three phones of at least six frames each.
    EXPECT_TRUE(adaptation::alignPhones(model, {2, 0, 1}, frames.data(), said.size(), 6).empty());
    EXPECT_TRUE(adaptation::alignPhones(model, {}, frames.data(), said.size(), 3).empty());
    // The least length holds even where the frames say otherwise: nine frames (five of
    // phone 2, four of phone 0) give each of the three phones three.
    EXPECT_EQ(adaptation::alignPhones(model, {2, 0, 1}, frames.data(), 9, 3),
              (std::vector<size_t>{2, 2, 2, 0, 0, 0, 1, 1, 1}));
}

bool haveModel() { return std::filesystem::is_directory(selvy::SphinxGuideTranscriber::Options{}.modelFolder / "en-us"); }

TEST(SpeakerAdaptation, ReadsTheInstalledModelsCodebooks)
{
    const auto folder = selvy::SphinxGuideTranscriber::Options{}.modelFolder / "en-us";
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    const auto model = adaptation::loadCodebooks(folder);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->widths, (std::vector<size_t>{13, 13, 13}));
    EXPECT_GT(model->densities, 1u);
    for (const char* phone : {"SIL", "AH", "ER", "V", "ZH"}) EXPECT_TRUE(model->phoneIndex(phone)) << phone;
    EXPECT_FALSE(model->phoneIndex("XX"));
    EXPECT_EQ(model->means.size(), model->phones.size() * 39 * model->densities);
    EXPECT_TRUE(std::all_of(model->variances.begin(), model->variances.end(), [](float v) { return v > 0; }));
}

TEST(SpeakerAdaptation, AMissingOrCutModelFileGivesNoCodebooks)
{
    const auto folder = selvy::SphinxGuideTranscriber::Options{}.modelFolder / "en-us";
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    const auto work = std::filesystem::temp_directory_path() / ("adaptation-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    EXPECT_FALSE(adaptation::loadCodebooks(work));
    for (const char* name : {"mdef", "means", "variances"}) std::filesystem::copy_file(folder / name, work / name);
    ASSERT_TRUE(adaptation::loadCodebooks(work));
    std::filesystem::resize_file(work / "variances", std::filesystem::file_size(work / "variances") / 2);
    EXPECT_FALSE(adaptation::loadCodebooks(work));
    std::filesystem::remove_all(work);
}

bool recognizerStartsWith(const std::filesystem::path& transform)
{
    return selvy::SphinxGuideTranscriber("en-US").startsWithTransform(transform);
}

TEST(SpeakerAdaptation, TheRecognizerReadsAWrittenTransform)
{
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    const auto folder = std::filesystem::temp_directory_path();
    const auto file = folder / ("adaptation-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".mllr");
    auto transforms = adaptation::identity({13, 13, 13});
    transforms[0].bias[1] = -2.5;
    transforms[1].rotation[2] = 0.125;
    ASSERT_TRUE(adaptation::writeTransform(transforms, file));
    {
        // One class, three streams, each its width, rotation rows, bias and variance scales.
        std::ifstream in(file);
        size_t classes = 0;
        size_t streams = 0;
        size_t width = 0;
        in >> classes >> streams >> width;
        EXPECT_EQ(classes, 1u);
        EXPECT_EQ(streams, 3u);
        EXPECT_EQ(width, 13u);
        std::vector<double> values;
        double value = 0;
        while (in >> value) values.push_back(value);
        EXPECT_EQ(values.size(), 3u * (13 * 13 + 13 + 13) + 2);  // the later streams' widths
        EXPECT_EQ(values[13 * 13 + 1], -2.5);
    }
    EXPECT_TRUE(recognizerStartsWith(file));
    // A file cut short is not a transform: the recognizer refuses to start with it.
    std::filesystem::resize_file(file, 40);
    EXPECT_FALSE(recognizerStartsWith(file));
    std::filesystem::remove(file);
    EXPECT_FALSE(adaptation::writeTransform(transforms, folder / "no such folder" / "x.mllr"));
}

}  // namespace
