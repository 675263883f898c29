#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace selvy::test {

/// A test name from a case label: letters and digits stay, each run of anything else becomes one '_'
/// ("a parent step" -> "a_parent_step"), so names are valid, readable and the same on every run.
inline std::string testNameOf(std::string_view label)
{
    std::string name;
    for (const char c : label) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

/// The name generator of a parameterized suite whose cases carry a `label`:
/// INSTANTIATE_TEST_SUITE_P(Suite, Fixture, ::testing::Values(...), test::LabelName{});
/// Pair it with a `PrintTo` for the case type that prints the label, so failures and test listings
/// show the label instead of the case's bytes.
struct LabelName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return testNameOf(info.param.label);
    }
};

}  // namespace selvy::test
