#include "merger/MergePlanTypes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

TEST(ALSMergerProjectRoot, FindsTheNearestFolderWithProjectInfo)
{
    test::TempDir dir;
    const auto project = dir / "Gig Project";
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
