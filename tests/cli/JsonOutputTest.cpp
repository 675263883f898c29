// The JSON every command prints: a byte that is not UTF-8 (a path on a disk in another
// encoding) becomes the replacement character instead of ending the command after its work.
#include "cli/JsonOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace selvy::test::jsonoutput {

using kestrova::cli::jsonText;

namespace {

const std::string replacement = "\xEF\xBF\xBD";

}  // namespace

TEST(JsonOutput, EachByteThatIsNotUtf8BecomesTheReplacementCharacter)
{
    const nlohmann::json printed{{"set", "/Lib\xff/Song \xC3.als"}};
    EXPECT_EQ(jsonText(printed, -1), "{\"set\":\"/Lib" + replacement + "/Song " + replacement + ".als\"}");
    EXPECT_TRUE(nlohmann::json::accept(jsonText(printed)));
}

TEST(JsonOutput, KeysAndNestedValuesOfEitherKindOfObjectAreReplacedToo)
{
    nlohmann::ordered_json ordered;
    ordered["Caf\xe9"] = nlohmann::ordered_json::array({"a\xfe"});
    EXPECT_EQ(jsonText(ordered, -1), "{\"Caf" + replacement + "\":[\"a" + replacement + "\"]}");
}

TEST(JsonOutput, ValidUtf8IsKeptAsItIs)
{
    const nlohmann::json printed{{"title", "Café ♪ 𝄞 \"quoted\""}};
    EXPECT_EQ(jsonText(printed, -1), "{\"title\":\"Café ♪ 𝄞 \\\"quoted\\\"\"}");
    EXPECT_EQ(jsonText(printed), "{\n  \"title\": \"Café ♪ 𝄞 \\\"quoted\\\"\"\n}");
}

}  // namespace selvy::test::jsonoutput
