/*
 * Pins the JSON form of SongTransition: an object whose one recognised member names the case and
 * holds its payload. Decoding is tried with tables of accepted and refused texts, and encoding is
 * compared with exact strings and then fed back through the decoder. Refusals are judged by the
 * path to the offending value and, where the table gives one, by the message. The last test covers
 * equality and hashing, which the other tests rely on when they compare results.
 */
#include "merger/SongTransition.h"

#include <gtest/gtest.h>

namespace selvy {

using nlohmann::json;

// Unknown members are ignored both beside the case and inside its payload, so "note" and a stray
// "crossfade" do no harm. A whole number written as 3.0 is accepted as 3, and negative bar counts
// pass through unchanged.
TEST(SongTransition, DecodesEachCase)
{
    const std::pair<const char*, SongTransition> cases[] = {
        {R"({"gap":{"bars":2}})", SongTransition::gap(2)},
        {R"({"overlap":{"bars":1,"crossfade":false}})", SongTransition::overlap(1, false)},
        {R"({"overlap":{"bars":0,"crossfade":true}})", SongTransition::overlap(0, true)},
        {R"({"autoLink":{}})", SongTransition::autoLink()},
        {R"({"autoLink":{"bars":4}})", SongTransition::autoLink()},
        {R"({"gap":{"bars":2},"note":"x"})", SongTransition::gap(2)},
        {R"({"gap":{"bars":2,"crossfade":true}})", SongTransition::gap(2)},
        {R"({"gap":{"bars":3.0}})", SongTransition::gap(3)},
        {R"({"gap":{"bars":-1}})", SongTransition::gap(-1)},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(json::parse(text).get<SongTransition>(), expected) << text;
}

// Exactly one known case must be present: {"note":{}} counts as none, and two or three cases are
// as wrong as zero. Types are strict, so 1 is no boolean, true is no number and 1.5 is no bar
// count.
TEST(SongTransition, RefusesMalformedValues)
{
    struct Case {
        const char* text;
        const char* message;  ///< empty: any message
        // The member names leading to the bad value, outermost first. It is empty when the top
        // level itself is at fault, including when it is not an object.
        std::vector<std::string> path;
    };
    const Case cases[] = {
        {R"({})", "Invalid number of keys found, expected one.", {}},
        {R"({"note":{}})", "Invalid number of keys found, expected one.", {}},
        {R"({"gap":{"bars":1},"autoLink":{}})", "Invalid number of keys found, expected one.", {}},
        {R"({"gap":{"bars":1},"overlap":{"bars":1,"crossfade":true},"autoLink":{}})",
         "Invalid number of keys found, expected one.", {}},
        {R"({"overlap":{"bars":1}})", "", {"overlap", "crossfade"}},
        {R"({"overlap":{"crossfade":true}})", "", {"overlap", "bars"}},
        {R"({"gap":{}})", "", {"gap", "bars"}},
        {R"({"gap":{"bars":null}})", "", {"gap", "bars"}},
        {R"({"gap":{"bars":"2"}})", "", {"gap", "bars"}},
        {R"({"gap":{"bars":1.5}})", "", {"gap", "bars"}},
        {R"({"gap":{"bars":true}})", "", {"gap", "bars"}},
        {R"({"overlap":{"bars":1,"crossfade":1}})", "", {"overlap", "crossfade"}},
        {R"({"autoLink":true})", "", {"autoLink"}},
        {R"({"gap":2})", "", {"gap"}},
        {R"([{"gap":{"bars":2}}])", "", {}},
        {R"("gap")", "", {}},
    };
    for (const auto& c : cases) {
        try {
            (void)SongTransition::fromJSON(json::parse(c.text));
            // Reached when decoding did not throw; without it a wrongly accepted text would pass
            // unnoticed.
            ADD_FAILURE() << "decoded " << c.text;
        } catch (const SongTransitionDecodingError& error) {
            if (*c.message) {
                EXPECT_STREQ(error.what(), c.message) << c.text;
            }
            EXPECT_EQ(error.codingPath(), c.path) << c.text;
        }
    }
}

TEST(SongTransition, EncodesOneMemberNamedAfterTheCase)
{
    EXPECT_EQ(SongTransition::gap(3).toJSON().dump(), R"({"gap":{"bars":3}})");
    EXPECT_EQ(SongTransition::autoLink().toJSON().dump(), R"({"autoLink":{}})");
    EXPECT_EQ(json(SongTransition::overlap(2, true)).dump(), R"({"overlap":{"bars":2,"crossfade":true}})");
    // Each value must survive encoding and decoding, including zero bars and both crossfade
    // settings.
    for (const auto& transition : {SongTransition::gap(0), SongTransition::autoLink(), SongTransition::overlap(5, false),
                                   SongTransition::overlap(1, true), SongTransition::defaultGap()})
        EXPECT_EQ(SongTransition::fromJSON(transition.toJSON()), transition);
}

TEST(SongTransition, ComparesCaseAndPayload)
{
    // The default gap is one bar, so it must be indistinguishable from gap(1).
    EXPECT_EQ(SongTransition::defaultGap(), SongTransition::gap(1));
    EXPECT_NE(SongTransition::gap(1), SongTransition::overlap(1, false));
    EXPECT_NE(SongTransition::overlap(1, false), SongTransition::overlap(1, true));
    EXPECT_TRUE(SongTransition::overlap(1, false).isOverlap());
    EXPECT_FALSE(SongTransition::autoLink().isOverlap());
    EXPECT_EQ(std::hash<SongTransition>{}(SongTransition::gap(2)), std::hash<SongTransition>{}(SongTransition::gap(2)));
}

}  // namespace selvy
