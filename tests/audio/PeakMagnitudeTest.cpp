#include "audio/detail/PeakMagnitude.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace selvy {

namespace {

/// The sample-by-sample reference the vector path must agree with exactly.
float referencePeak(const std::vector<float>& samples, int64_t count, int stride)
{
    float peak = 0;
    for (int64_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(samples[static_cast<size_t>(i * stride)]));
    return peak;
}

}  // namespace

// Every stride the scans meet (mono, stereo, more), counts around the vector width, and the
// values that trip a careless maximum: NaN, negative zero, infinities, the loudest sample last
// or alone in the tail.
TEST(PeakMagnitude, AgreesWithSampleBySampleMaximum)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> amplitude(-1.0f, 1.0f);
    for (const int stride : {1, 2, 3, 6}) {
        for (const int64_t count : {0, 1, 3, 4, 5, 7, 8, 9, 31, 1000}) {
            std::vector<float> samples(static_cast<size_t>(std::max<int64_t>(count, 1) * stride));
            for (float& sample : samples) sample = amplitude(random);
            EXPECT_EQ(audio::detail::peakMagnitude(samples.data(), count, stride), referencePeak(samples, count, stride))
                << "stride " << stride << ", count " << count;
            if (count == 0) continue;
            // The loudest first-channel sample last, a louder one on another channel ignored.
            samples[static_cast<size_t>((count - 1) * stride)] = -1.5f;
            if (stride > 1) samples[1] = 9.0f;
            EXPECT_EQ(audio::detail::peakMagnitude(samples.data(), count, stride), 1.5f) << "stride " << stride << ", count " << count;
            for (const float odd : {nan, -0.0f, inf, -inf}) {
                std::vector<float> marked = samples;
                marked[0] = odd;
                const float expected = referencePeak(marked, count, stride);
                const float got = audio::detail::peakMagnitude(marked.data(), count, stride);
                EXPECT_FALSE(std::isnan(got));
                EXPECT_EQ(got, expected) << "stride " << stride << ", count " << count << ", value " << odd;
            }
        }
    }
    const std::vector<float> allNan(8, nan);
    EXPECT_EQ(audio::detail::peakMagnitude(allNan.data(), 8, 1), 0.0f);
}

}  // namespace selvy
