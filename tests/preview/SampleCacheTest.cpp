/*
 * Checks that decoding a sound file to mono floats gives the whole length at the requested rate,
 * and that the cache keeps such results by path. The fixture makes a folder before each test and
 * deletes it afterwards. The decode cases call the decoder directly; the cache tests go through
 * preload, lookup and samples, removing or adding the file in between to tell a kept result from a
 * new decode.
 */
#include "preview/SampleCache.h"

#include "fixtures/AudioFixtures.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <unistd.h>

namespace {

using namespace kestrova::preview;
namespace fs = std::filesystem;
using selvy::fixtures::Signal;

class SampleCacheFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process ID keeps test processes that run side by side out of each other's folder.
        m_folder = fs::temp_directory_path() / ("kestrova-samples-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a failure without throwing, so a file that can't
        // be deleted doesn't fail the test.
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    fs::path write(const std::string& name, const Signal& signal)
    {
        const fs::path file = m_folder / name;
        selvy::fixtures::writeAudio(file, signal);
        return file;
    }
    fs::path m_folder;
};

struct DecodeCase {
    std::string label;
    double fileRate = 44100;
    int channels = 1;
    double seconds = 1;
    // Samples at 44100 Hz, whatever the file's own rate: 0.5 s gives 22050, and a second channel
    // doesn't double it.
    std::size_t expected = 0;
};
void PrintTo(const DecodeCase& value, std::ostream* out) { *out << value.label; }

class DecodeMonoSamples : public SampleCacheFiles, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeMonoSamples, GivesTheWholeFileAtTheRate)
{
    const DecodeCase& c = GetParam();
    const fs::path file = write("tone.wav", selvy::fixtures::tone(c.seconds, 441, c.fileRate, c.channels));
    const std::optional<std::vector<float>> samples = decodeMonoSamples(file, 44100);
    ASSERT_TRUE(samples);
    // The resampler's tail is flushed: the answer is the whole length at the new rate.
    EXPECT_NEAR(static_cast<double>(samples->size()), static_cast<double>(c.expected), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeMonoSamples,
                         ::testing::Values(DecodeCase{"mono at the rate is copied", 44100, 1, 1, 44100},
                                           DecodeCase{"48 kHz is resampled to its full length", 48000, 1, 1, 44100},
                                           DecodeCase{"stereo gives one channel", 22050, 2, 0.5, 22050}),
                         selvy::test::LabelName{});

TEST_F(SampleCacheFiles, RefusesWhatItCannotDecode)
{
    const fs::path empty = write("empty.wav", Signal{44100, 1, {}});
    EXPECT_FALSE(decodeMonoSamples(empty, 44100));
    EXPECT_FALSE(decodeMonoSamples(m_folder / "missing.wav", 44100));
    std::ofstream(m_folder / "noise.wav") << "not audio";
    EXPECT_FALSE(decodeMonoSamples(m_folder / "noise.wav", 44100));
    const fs::path tone = write("tone.wav", selvy::fixtures::tone(0.1, 441));
    // Infinity is above zero, so a plain check for a positive rate would let it pass, and NaN
    // fails every ordered comparison.
    for (const double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(decodeMonoSamples(tone, rate)) << rate;
}

TEST_F(SampleCacheFiles, KeepsSamplesAfterTheFileIsGone)
{
    const fs::path file = write("tone.wav", selvy::fixtures::tone(0.1, 441));
    SampleCache cache;
    // The same path given twice must end as one entry; 0.1 s at 44100 Hz makes its 4410 samples.
    cache.preload({file, file}, 44100);
    EXPECT_EQ(cache.size(), 1U);
    const SampleCache::Samples first = cache.lookup(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 4410U);
    fs::remove(file);
    // Renders only copy: the cache answers without the file.
    EXPECT_EQ(cache.samples(file, 44100), first);
}

TEST_F(SampleCacheFiles, AFailedDecodeIsTriedAgain)
{
    const fs::path file = m_folder / "late.wav";
    SampleCache cache;
    EXPECT_FALSE(cache.samples(file, 44100));
    // The failed decode leaves no entry, which lets the same call succeed once the file exists.
    EXPECT_EQ(cache.size(), 0U);
    write("late.wav", selvy::fixtures::tone(0.05, 441));
    const SampleCache::Samples samples = cache.samples(file, 44100);
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->size(), 2205U);
}

}  // namespace
