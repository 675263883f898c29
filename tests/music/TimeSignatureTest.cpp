/*
 * Checks a meter held as two plain 64-bit integers: reading it from text, printing it, packing it
 * into the single number used by Live automation, and measuring a bar in quarter notes. Neither
 * reading nor packing limits the values to musical ones, so zero, negative and extreme numbers
 * have fixed results as well. Packing and unpacking undo each other for ordinary meters, which one
 * test walks through in full.
 */
#include "music/TimeSignature.h"

#include <cmath>
#include <gtest/gtest.h>

namespace selvy {

TEST(TimeSignature, ParsesMeterText)
{
    // Empty pieces around separators are skipped, so "4//4" and "/4/4/" still hold two numbers.
    // Signs and zeros pass, as parsing checks the form and not whether the meter makes sense.
    const std::pair<const char*, TimeSignature> cases[] = {
        {"6/8", {6, 8}},    {"6:8", {6, 8}},   {" 6 / 8 ", {6, 8}},  {"4//4", {4, 4}},  {"/4/4/", {4, 4}},
        {"+3/-4", {3, -4}}, {"0/4", {0, 4}},   {"7/0", {7, 0}},      {"-3/4", {-3, 4}}, {"12:8", {12, 8}},
        {"\u00A04\t/\t4", {4, 4}},             {"-9223372036854775808/1", {INT64_MIN, 1}},
    };
    for (const auto& [text, meter] : cases) {
        const auto parsed = TimeSignature::parse(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, meter) << text;
    }
}

TEST(TimeSignature, RejectsTextThatIsNotAMeter)
{
    // A piece holding just a blank is not empty, so "4/ /4" fails where "4//4" passes.
    // 9223372036854775808 is one more than INT64_MAX and is refused instead of wrapping.
    for (const char* text : {"", "4", "4/4/4", "4/ /4", "4/x", "3.5/4", "4/4x", "+-3/4", "4 4/4", "\uFF14/4",
                             "9223372036854775808/4", "+/4", "4/\n4"})
        EXPECT_FALSE(TimeSignature::parse(text)) << text;
}

TEST(TimeSignature, PrintsNumeratorSlashDenominator)
{
    EXPECT_EQ(TimeSignature::description(4, 4), "4/4");
    EXPECT_EQ((TimeSignature{6, 8}.description()), "6/8");
    EXPECT_EQ(TimeSignature::description(-3, 4), "-3/4");
}

TEST(TimeSignature, EncodesTheLiveAutomationCode)
{
    struct Case {
        int64_t numerator, denominator, code;
    };
    // The code is 99 times the power of two in the denominator, plus the numerator less one: 6/8
    // gives 99 * 3 + 5 = 302. Other denominators go to the nearest power, so 4/3 codes like 4/4
    // (log2 of 3 is about 1.58, rounded to 2). Zero and negative denominators count as power 0,
    // hence 4/0 gives 3.
    const Case cases[] = {{4, 4, 201}, {3, 4, 200}, {5, 4, 202}, {2, 2, 100}, {6, 8, 302}, {7, 8, 303},
                          {12, 8, 308}, {4, 3, 201}, {4, 0, 3},   {1, 1, 0},   {7, 0, 6},   {1, 6, 297},
                          {1, 12, 396}, {1, 16, 396}, {1, -8, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TimeSignature::abletonEncoded(c.numerator, c.denominator), c.code) << c.numerator << "/" << c.denominator;
    // Outside the arithmetic's domain; it must only not trap.
    (void)TimeSignature::abletonEncoded(INT64_MIN, 4);
    (void)TimeSignature::abletonEncoded(INT64_MAX, INT64_MAX);
}

TEST(TimeSignature, DecodesTheLiveAutomationCode)
{
    struct Case {
        int64_t code;
        TimeSignature meter;
    };
    // Decoding takes the remainder by 99 plus one as numerator and two to the quotient as
    // denominator: 302 leaves 5 and 3, so 6/8. Negative remainders stay negative, so -1 gives 0/1.
    // A quotient below 0 or above 63 has no 64-bit power and gives 0, as for 6336 = 64 * 99, while
    // quotient 63 sets the sign bit and reads as INT64_MIN.
    const Case cases[] = {{0, {1, 1}},      {201, {4, 4}},    {302, {6, 8}},  {-1, {0, 1}},
                          {-98, {-97, 1}},  {-99, {1, 0}},    {6336, {1, 0}}, {98, {99, 1}},
                          {99, {1, 2}},     {6335, {99, INT64_MIN}},          {INT64_MIN, {INT64_MIN % 99 + 1, 0}}};
    for (const auto& c : cases) EXPECT_EQ(TimeSignature::fromAbletonEncoded(c.code), c.meter) << c.code;
}

TEST(TimeSignature, CodesRoundTripForRealMeters)
{
    // 99 is the largest numerator that survives: 100/1 would pack to 99, which unpacks as 1/2.
    for (int64_t numerator = 1; numerator <= 99; ++numerator) {
        for (int64_t denominator : {1, 2, 4, 8, 16, 32}) {
            const TimeSignature meter{numerator, denominator};
            EXPECT_EQ(TimeSignature::fromAbletonEncoded(meter.abletonEncoded()), meter) << meter.description();
        }
    }
    // 3/3 packs as 2 + 198 = 200, which comes back as 3/4: the rounded denominator is lost for
    // good.
    EXPECT_EQ(TimeSignature::fromAbletonEncoded(TimeSignature::abletonEncoded(3, 3)), (TimeSignature{3, 4}));
}

TEST(TimeSignature, BarBeatsCountQuarterNotes)
{
    EXPECT_EQ(TimeSignature::barBeats(4, 4), 4.0);
    EXPECT_EQ(TimeSignature::barBeats(6, 8), 3.0);
    // The result is numerator times 4 over denominator in floating point, so 7/8 keeps its half
    // beat, and a zero denominator below gives infinity where an integer division would trap.
    EXPECT_EQ(TimeSignature::barBeats(7, 8), 3.5);
    EXPECT_EQ((TimeSignature{3, 2}.barBeats()), 6.0);
    EXPECT_TRUE(std::isinf(TimeSignature::barBeats(4, 0)));
}

}  // namespace selvy
