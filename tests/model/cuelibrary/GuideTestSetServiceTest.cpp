// The guide test set alone: its own settings and pool, the cue groups handed in, no sound library.
#include "foundation/UserDefaults.h"
#include "cuelibrary/GuideTestSetService.h"
#include "model/ModelTestSupport.h"
#include "defaults/SettingsService.h"
#include "packs/GuidePack.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::waitUntil;

// Supplies the builder with its own settings and pool, and stands in for the sound library and the
// file manager: one callback counts how often the cue groups are asked for, the other records the
// files to be shown.
class GuideTestSetAlone : public ::testing::Test {
protected:
    GuideTestSetAlone() { defaults.set(selvy::GuidePack::userLibraryDefaultsKey, (scratch.path() / "User Library").string()); }
    // A build still on the pool must end before the service and the scratch folder it writes to
    // are destroyed.
    ~GuideTestSetAlone() override { workers.waitForDone(); }
    // The groups are passed as a function, not a list, so the builder gets them as they are when a
    // build starts. A later call replaces the service and ends the reference returned before.
    GuideTestSetService& make()
    {
        GuideTestSetInputs inputs;
        inputs.lookup = {&defaults, nullptr};
        inputs.settings = &settings;
        inputs.workers = &workers;
        inputs.cueGroups = [this] {
            ++groupsAsked;
            return std::vector<selvy::SoundLibrary::CueGroup>{};
        };
        inputs.reveal = [this](const std::filesystem::path& file) { revealed.push_back(file); };
        service = std::make_unique<GuideTestSetService>(std::move(inputs));
        return *service;
    }
    testing::ScratchFolder scratch{"guide-test-set"};
    selvy::InMemoryDefaults defaults;
    SettingsService settings{defaults};
    QThreadPool workers;
    std::unique_ptr<GuideTestSetService> service;
    int groupsAsked = 0;
    std::vector<std::filesystem::path> revealed;
};

// The destination lies in a folder that does not exist, which makes the build fail. The failure is
// told as a second status line, and the building state still returns to false.
TEST_F(GuideTestSetAlone, TheGuideTestSetTellsItsProgressAsStatusLines)
{
    settings.setDestination(scratch.path() / "missing" / "folder");
    GuideTestSetService& builder = make();
    std::vector<std::string> lines;
    std::vector<bool> building;
    QObject::connect(&builder, &GuideTestSetService::statusPosted, [&](const std::string& text) { lines.push_back(text); });
    QObject::connect(&builder, &GuideTestSetService::buildingTestChanged, [&](bool now) { building.push_back(now); });
    bool finished = false;
    builder.buildGuideTestSet([&](bool) { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Building the guide test set\u2026");
    // A position of 0 means the line starts with this text. The rest is the cause, which is left
    // open and printed if the check fails.
    EXPECT_EQ(lines[1].rfind("\u26A0\uFE0F Test set failed: ", 0), 0u) << lines[1];
    EXPECT_FALSE(builder.buildingTest());
    EXPECT_EQ(building, (std::vector<bool>{true, false}));
    EXPECT_TRUE(revealed.empty()) << "nothing written, nothing shown";
}

// An empty list of groups is enough for a set to be written, so the test needs no installed
// sounds.
TEST_F(GuideTestSetAlone, TheSetIsBuiltInTheSongLibraryWithTheGroupsChosenWhenAskedAndShown)
{
    settings.setDestination(scratch.path());
    GuideTestSetService& builder = make();
    EXPECT_EQ(groupsAsked, 0);
    bool succeeded = false;
    bool finished = false;
    builder.buildGuideTestSet([&](bool ok) {
        finished = true;
        succeeded = ok;
    });
    // The groups are asked for inside the call, before it returns, and not on the worker.
    EXPECT_EQ(groupsAsked, 1);
    // The first build has not been reported as finished yet, so this call must return without
    // asking for the groups again. It also shows that the callback may be left out.
    builder.buildGuideTestSet();
    EXPECT_EQ(groupsAsked, 1) << "a second build while one runs does nothing";
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(revealed, std::vector<std::filesystem::path>{scratch.path() / "Guide Cue Test.als"});
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "Guide Cue Test.als"));
}

}  // namespace
}  // namespace kestrova
