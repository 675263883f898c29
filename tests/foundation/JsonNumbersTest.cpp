// Whole numbers read from JSON written outside: signed and unsigned told apart.
#include "foundation/JsonNumbers.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <ostream>

namespace selvy {

namespace {

/// JSON text and the whole number it reads as, with and without fractions taken.
struct WholeCase {
    // Also names the test instance through test::LabelName and appears in failure output through
    // PrintTo.
    std::string label;
    std::string json;
    // Expected from the one-argument call, which takes only numbers written as integers. No value
    // means the JSON is refused.
    std::optional<int64_t> whole;
    // Expected when floats with a whole value are taken too. It differs from `whole` for 3.0
    // alone: 2.5 and floats outside int64_t stay refused.
    std::optional<int64_t> withFractions;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WholeCase.
void PrintTo(const WholeCase& c, std::ostream* out) { *out << c.label; }

class JsonWholeNumbers : public ::testing::TestWithParam<WholeCase> {};

TEST_P(JsonWholeNumbers, ReadAsTheNumberWrittenOrNotAtAll)
{
    // The parser picks the kind of number: 9223372036854775808 is stored as unsigned and 3.0 as a
    // float. INT64_MAX has no exact double and rounds to 2^63, so a range check made in double has
    // to exclude that bound.
    const nlohmann::json value = nlohmann::json::parse(GetParam().json);
    EXPECT_EQ(JsonNumbers::wholeNumber(value), GetParam().whole);
    EXPECT_EQ(JsonNumbers::wholeNumber(value, JsonNumbers::Fractions::wholeAccepted), GetParam().withFractions);
}

const WholeCase kWholeCases[] = {
    {"a small shift", "-12", -12, -12},
    {"zero", "0", 0, 0},
    {"the largest signed number", "9223372036854775807", INT64_MAX, INT64_MAX},
    {"the smallest signed number", "-9223372036854775808", INT64_MIN, INT64_MIN},
    {"one past the signed range", "9223372036854775808", std::nullopt, std::nullopt},
    {"the largest unsigned number, -1 when taken as signed", "18446744073709551615", std::nullopt, std::nullopt},
    {"a whole number with a fraction part", "3.0", std::nullopt, 3},
    {"a fraction", "2.5", std::nullopt, std::nullopt},
    {"two to the sixty-third as a float", "9.2233720368547758e18", std::nullopt, std::nullopt},
    {"a float past the signed range", "1e300", std::nullopt, std::nullopt},
    {"text", "\"3\"", std::nullopt, std::nullopt},
    {"a Boolean", "true", std::nullopt, std::nullopt},
    {"null", "null", std::nullopt, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, JsonWholeNumbers, ::testing::ValuesIn(kWholeCases), test::LabelName{});

}  // namespace

}  // namespace selvy
