/*
 * Checks how a set's project folder is found on disk, and how a template target is compared and
 * carried through JSON. The folder tests build real temporary trees, because the lookup depends on
 * which folders exist. The JSON test runs a table in which a row holds either the expected target
 * or the exact error text, and each decoded target is also encoded and decoded again.
 */
#include "merger/MergePlanTypes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

TEST(ALSMergerProjectRoot, FindsTheNearestFolderWithProjectInfo)
{
    test::TempDir dir;
    const auto project = dir / "Gig Project";
    // This marker folder is what makes "Gig Project" the answer. One set lies two levels below it
    // and one directly inside, so the search has to walk up and also test the set's own folder.
    fs::create_directories(project / "Ableton Project Info");
    test::writeBytes(project / "Sets" / "Songs" / "a.als", "set");
    test::writeBytes(project / "b.als", "set");

    EXPECT_EQ(ALSMerger::projectRoot(project / "Sets" / "Songs" / "a.als"), project);
    EXPECT_EQ(ALSMerger::projectRoot(project / "b.als"), project);
}

TEST(ALSMergerProjectRoot, FallsBackToTheSetsOwnFolder)
{
    test::TempDir dir;
    test::writeBytes(dir / "Song" / "a.als", "set");
    // No marker folder is created here, so the answer is the set's parent folder; for "/a.als"
    // that is the root, which has no further parent to climb to.
    EXPECT_EQ(ALSMerger::projectRoot(dir / "Song" / "a.als"), dir / "Song");
    EXPECT_EQ(ALSMerger::projectRoot("/a.als"), fs::path("/"));
}

TEST(ALSMergerTemplateTarget, ComparesCaseAndName)
{
    EXPECT_EQ(ALSMerger::TemplateTarget::track("Keys"), ALSMerger::TemplateTarget::track("Keys"));
    EXPECT_NE(ALSMerger::TemplateTarget::track("Keys"), ALSMerger::TemplateTarget::group("Keys"));
    EXPECT_NE(ALSMerger::TemplateTarget::leaveOut(), ALSMerger::TemplateTarget::stay());
}

}  // namespace selvy

namespace selvy {

TEST(TemplateTargetJSON, DecodesOneCaseAndRoundTrips)
{
    using ALSMerger::TemplateTarget;
    struct Case {
        const char* json;
        std::optional<TemplateTarget> target;  // absent: decoding fails
        const char* error;
    };
    // Exactly one known key may be present. Keys are matched by case, so "Track" counts as none,
    // while an unknown "other" beside "stay" is ignored. No known key and two known keys give the
    // same message.
    const Case cases[] = {
        {R"({"track": {"_0": "Band/Bass"}})", TemplateTarget::track("Band/Bass"), ""},
        {R"({"group": {"_0": "Band"}})", TemplateTarget::group("Band"), ""},
        {R"({"leaveOut": {}})", TemplateTarget::leaveOut(), ""},
        {R"({"stay": {"anything": 1}})", TemplateTarget::stay(), ""},
        {R"({"stay": {}, "other": 3})", TemplateTarget::stay(), ""},
        {R"({})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"track": {"_0": "x"}, "stay": {}})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"Track": {"_0": "x"}})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"group": {}})", std::nullopt, "The \"group\" target has no text under \"_0\"."},
        {R"({"leaveOut": 3})", std::nullopt, "The \"leaveOut\" target is not an object."},
        {R"(["track"])", std::nullopt, "A template target is not an object."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const nlohmann::json json = nlohmann::json::parse(c.json);
        if (c.target) {
            const TemplateTarget decoded = ALSMerger::templateTargetFromJSON(json);
            EXPECT_EQ(decoded, *c.target);
            EXPECT_EQ(ALSMerger::templateTargetFromJSON(ALSMerger::toJSON(decoded)), decoded);
        } else {
            try {
                ALSMerger::templateTargetFromJSON(json);
                ADD_FAILURE() << "decoded";
            } catch (const ALSMerger::PlanDecodingError& error) {
                EXPECT_STREQ(error.what(), c.error);
            }
        }
    }
    EXPECT_EQ(ALSMerger::toJSON(TemplateTarget::leaveOut()).dump(), R"({"leaveOut":{}})");
    EXPECT_EQ(ALSMerger::toJSON(TemplateTarget::track("K")).dump(), R"({"track":{"_0":"K"}})");
}

TEST(TemplateTargetJSON, DirectRoutingIsItsRawValue)
{
    EXPECT_EQ(ALSMerger::directFromJSON("songGroup"), ALSMerger::ReturnPlan::Direct::songGroup);
    EXPECT_EQ(ALSMerger::directFromJSON("nothing"), ALSMerger::ReturnPlan::Direct::nothing);
    EXPECT_EQ(rawValue(ALSMerger::ReturnPlan::Direct::songGroup), "songGroup");
    // The raw value is matched by case, and an empty string or a number is an error too.
    for (const char* bad : {R"("SongGroup")", R"("")", "3"}) EXPECT_THROW(ALSMerger::directFromJSON(nlohmann::json::parse(bad)), ALSMerger::PlanDecodingError) << bad;
}

}  // namespace selvy
