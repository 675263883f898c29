// The click sounds alone: a User Library in a scratch folder and template pads offered up front,
// so no template is read.
#include "foundation/UserDefaults.h"
#include "liveset/ParsedSetCache.h"
#include "cuelibrary/ClickSoundsService.h"
#include "model/ModelTestSupport.h"
#include "cuelibrary/TemplatePads.h"
#include "packs/GuidePack.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace kestrova {
namespace {

// Lends the click sounds two pad names, so the missing template file never has to be opened, and
// points the User Library at a scratch folder. `assigned` records the flag of each store request:
// true when new samples are needed, false when the change is one of pitch.
class ClickSoundsAlone : public ::testing::Test {
protected:
    ClickSoundsAlone()
    {
        defaults.set(selvy::GuidePack::userLibraryDefaultsKey, (scratch.path() / "User Library").string());
        pads.offerClickPads({"Accents", "Quarter"});
        QObject::connect(&clicks, &ClickSoundsService::assigned, [this](bool samples) { assigned.push_back(samples); });
    }
    ~ClickSoundsAlone() override { workers.waitForDone(); }
    testing::ScratchFolder scratch{"click-sounds"};
    selvy::InMemoryDefaults defaults;
    QThreadPool workers;
    // The pads come before `clicks`, which is built on them and must be destroyed first.
    TemplatePads pads{scratch.path() / "Missing.als", std::make_shared<selvy::ParsedSetCache>(), workers};
    ClickSoundsService clicks{pads, {&defaults, nullptr}};
    std::vector<bool> assigned;
};

// The two equal pitch assignments each give false and the family assignment gives true, even
// though it sets an empty map. Skipping equal values here would lose a store request.
TEST_F(ClickSoundsAlone, EveryAssignmentAsksForAStoreAndOnlyFamiliesForNewSamples)
{
    clicks.setClickPitches({{"ACCENTS", 2}});
    clicks.setClickPitches({{"ACCENTS", 2}});
    clicks.setClickPadFamilies({});
    EXPECT_EQ(assigned, (std::vector<bool>{false, false, true})) << "equal values are stored again";
}

// With pruning on, "Gone" is not among the installed families, so ACCENTS falls back to "classic".
// "Wood" is installed and stays, even for EXTRA, which is not a pad of the template. "my:Ping"
// stays although no installed family has that name, because the prefix marks one of the user's own
// clicks.
TEST_F(ClickSoundsAlone, PruningKeepsOwnClicksAndInstalledFamiliesAndClassicFillsTheRest)
{
    clicks.setClickPadFamilies({{"ACCENTS", "Gone"}, {"QUARTER", "my:Ping"}, {"EXTRA", "Wood"}});
    int toldTree = 0;
    QObject::connect(&clicks, &ClickSoundsService::clickTreeChanged, [&] { ++toldTree; });
    clicks.takeFamilies({"classic", "Wood"}, {}, true);
    EXPECT_EQ(clicks.clickFamilies(), (std::vector<std::string>{"classic", "Wood"}));
    EXPECT_EQ(clicks.clickPadFamilies(),
              (std::map<std::string, std::string>{{"ACCENTS", "classic"}, {"EXTRA", "Wood"}, {"QUARTER", "my:Ping"}}))
        << "a pad that lost its family takes Classic in the letter case it is installed in";
    // The connection is made after the first assignment, so this counts only what taking the
    // families tells: one change, however many pads it touched.
    EXPECT_EQ(toldTree, 1);
}

// Pruning is off, so ACCENTS keeps a family that is not installed. QUARTER has none and gets none,
// because "Wood" is no Classic to fill it with. Clearing the list leaves the choices alone too,
// and clearing it again tells nothing, since the list was already empty.
TEST_F(ClickSoundsAlone, WithoutPruningOrClassicChoicesStay)
{
    clicks.setClickPadFamilies({{"ACCENTS", "Gone"}});
    clicks.takeFamilies({"Wood"}, {}, false);
    EXPECT_EQ(clicks.clickPadFamilies(), (std::map<std::string, std::string>{{"ACCENTS", "Gone"}}));
    int told = 0;
    QObject::connect(&clicks, &ClickSoundsService::clickFamiliesChanged, [&] { ++told; });
    clicks.clearFamilies();
    clicks.clearFamilies();
    EXPECT_TRUE(clicks.clickFamilies().empty());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(clicks.clickPadFamilies(), (std::map<std::string, std::string>{{"ACCENTS", "Gone"}}));
}

// The family takes its name from the subfolder. QUARTER is given Classic as well, although the
// folder holds a sample for Accents only: the fill goes by installed family, not by single sample.
TEST_F(ClickSoundsAlone, RefreshingReadsTheClickFolderOfTheUserLibrary)
{
    const auto folder = selvy::GuidePack::clickSamplesFolderURL(scratch.path() / "User Library") / "Classic";
    testing::writeFileBytes(folder / "New Click - Classic - Accents.wav", "x");
    QThreadPool queue;
    bool done = false;
    clicks.refreshClickFamilies(queue, true, [&] { done = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return done; }));
    EXPECT_EQ(clicks.clickFamilies(), std::vector<std::string>{"Classic"});
    EXPECT_EQ(clicks.clickPadFamilies(), (std::map<std::string, std::string>{{"ACCENTS", "Classic"}, {"QUARTER", "Classic"}}));
}

// ACCENTS was set to Wood by hand and Wood is found, so it stays. QUARTER had no choice and takes
// Classic.
TEST_F(ClickSoundsAlone, TheQueuedRescanReadsOnTheQueueKeepsHandSetPadsAndGivesTheRestClassic)
{
    const auto folder = selvy::GuidePack::clickSamplesFolderURL(scratch.path() / "User Library");
    testing::writeFileBytes(folder / "Classic" / "New Click - Classic - Accents.wav", "x");
    testing::writeFileBytes(folder / "Wood" / "Wood - Accents.wav", "x");
    clicks.setClickPadFamilies({{"ACCENTS", "Wood"}});
    QThreadPool queue;
    bool done = false;
    clicks.refreshClickFamilies(queue, false, [&] { done = true; });
    // This has to be checked before waiting, as the wait below is what lets the result of the read
    // arrive.
    EXPECT_TRUE(clicks.clickFamilies().empty()) << "nothing is read on the calling thread";
    ASSERT_TRUE(testing::waitUntil([&] { return done; }));
    EXPECT_EQ(clicks.clickFamilies(), (std::vector<std::string>{"Classic", "Wood"}));
    EXPECT_EQ(clicks.clickPadFamilies(), (std::map<std::string, std::string>{{"ACCENTS", "Wood"}, {"QUARTER", "Classic"}}));
}

}  // namespace
}  // namespace kestrova
