#include "preview/Mixdown.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace kestrova::preview {
namespace {

struct DurationCase {
    std::string label;
    double seconds = 0;
    std::optional<int64_t> frames{};
};

void PrintTo(const DurationCase& c, std::ostream* out)
{
    *out << c.label;
}

class PreviewDuration : public ::testing::TestWithParam<DurationCase> {};

// Durations come from song lengths the user edits; one that is not a number, negative or longer
// than a 32-bit frame count must be refused rather than allocating or overflowing.
TEST_P(PreviewDuration, GivesTruncatedFramesOrRefuses)
{
    const DurationCase& c = GetParam();
    EXPECT_EQ(previewFrames(c.seconds), c.frames);
    if (c.frames && *c.frames > 1000000) return;  // not worth gigabytes of memory here
    const auto buffer = silentMonoBuffer(c.seconds);
    ASSERT_EQ(buffer.has_value(), c.frames.has_value());
    if (buffer) {
        EXPECT_EQ(buffer->frames(), *c.frames);
        for (float sample : buffer->samples) ASSERT_EQ(sample, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewDuration,
    ::testing::Values(DurationCase{"Zero", 0.0, int64_t{0}}, DurationCase{"OneSecond", 1.0, int64_t{44100}},
                      DurationCase{"TruncatesPartialFrame", 0.99999, int64_t{44099}},
                      DurationCase{"Negative", -0.5, std::nullopt},
                      DurationCase{"NotANumber", std::nan(""), std::nullopt},
                      DurationCase{"Infinite", std::numeric_limits<double>::infinity(), std::nullopt},
                      DurationCase{"LastWholeSecondInRange", 97391.0, int64_t{4294943100}},
                      DurationCase{"FirstWholeSecondOutOfRange", 97392.0, std::nullopt},
                      DurationCase{"Huge", 1e300, std::nullopt}),
    selvy::test::LabelName{});

}  // namespace
}  // namespace kestrova::preview
