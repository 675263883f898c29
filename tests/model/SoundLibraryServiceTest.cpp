// The sound library alone: a defaults store in memory, a User Library in a scratch folder, its
// own pools and no converter model. What it reads at start, what it stores where, what it tells.
#include "foundation/UserDefaults.h"
#include "liveset/ParsedSetCache.h"
#include "model/ConvertJob.h"
#include "model/ModelTestSupport.h"
#include "model/SettingsService.h"
#include "model/SoundLibraryService.h"
#include "packs/GuidePack.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

namespace kestrova {
namespace {

using testing::ScratchFolder;
using testing::waitUntil;

/// A User Library and defaults of its own, and the pools and settings a sound library is lent.
/// The pools are declared after the service, so they are joined before it goes.
class SoundLibraryAlone : public ::testing::Test {
protected:
    // The scratch member is declared before userLibrary, so its path is ready when this
    // initializer uses it.
    SoundLibraryAlone() : userLibrary(scratch.path() / "User Library")
    {
        std::filesystem::create_directories(userLibrary);
        // Points the service at the scratch library; it has to be in the defaults before start()
        // builds the service.
        defaults.set(selvy::GuidePack::userLibraryDefaultsKey, userLibrary.string());
        // A single thread runs the queued file jobs one after another, so they cannot overtake
        // each other.
        fileWork.setMaxThreadCount(1);
    }
    // Builds a service over the same defaults and folder each time, so a second call acts like a
    // new launch of the app. References returned by an earlier call are dangling afterwards.
    SoundLibraryService& start()
    {
        // Assigning the new pointer alone would construct the new service while the old one still
        // lived; the reset keeps the two from overlapping.
        service.reset();
        SoundLibraryServices services;
        services.defaults = &defaults;
        services.templates = templates;
        services.fileWork = &fileWork;
        services.workers = &workers;
        services.settings = &settings;
        // With stock packs and folder watching both off, the library folder changes only through
        // what the test itself does.
        services.installStockPacks = false;
        services.watchSoundLibrary = false;
        service = std::make_unique<SoundLibraryService>(std::move(services));
        return *service;
    }
    /// Waits for the writes and reads queued so far and delivers their results.
    void settle()
    {
        fileWork.waitForDone();
        workers.waitForDone();
        // Calls queued to this thread run only when its events are processed, so waiting for the
        // pools is not enough to see their results.
        QCoreApplication::processEvents();
    }
    std::filesystem::path soundLibraryFile() const { return selvy::SoundLibrary::fileURL(userLibrary); }

    ScratchFolder scratch{"sound-alone"};
    std::filesystem::path userLibrary;
    selvy::InMemoryDefaults defaults;
    SettingsService settings{defaults};
    std::shared_ptr<selvy::ParsedSetCache> templates = std::make_shared<selvy::ParsedSetCache>();
    std::unique_ptr<SoundLibraryService> service;
    QThreadPool fileWork;
    QThreadPool workers;
};

TEST_F(SoundLibraryAlone, StoresEachChoiceAndANewServiceReadsItBack)
{
    {
        SoundLibraryService& sounds = start();
        EXPECT_TRUE(sounds.didFinishInit());
        EXPECT_EQ(sounds.guideVoice(), "Stock/English") << "no library and no older key: the stock voice";
        EXPECT_TRUE(std::filesystem::exists(soundLibraryFile())) << "the first start writes the file";
        int toldPitches = 0;
        std::vector<std::string> toldOrder;
        QObject::connect(&sounds, &SoundLibraryService::clickPitchesChanged, [&] { ++toldPitches; });
        QObject::connect(&sounds, &SoundLibraryService::cueOrderChanged, [&](const std::vector<std::string>& names) { toldOrder = names; });
        sounds.setClickPitches({{"ACCENT", 3}});
        sounds.setClickPitches({{"ACCENT", 3}});
        EXPECT_EQ(toldPitches, 1) << "an equal value is stored but not told";
        sounds.setCueOrder({"Verse", "chorus"});
        // Names are upper-cased before they are stored and told, so "chorus" arrives as "CHORUS".
        EXPECT_EQ(toldOrder, (std::vector<std::string>{"VERSE", "CHORUS"}));
        sounds.setGuideVoice("Mine/Choir");
        sounds.setGuidePadOrder({"VERSE"});
        selvy::SoundLibrary::AbleSetTransfer transfer;
        transfer.cues = false;
        sounds.setAbleSetTransfer(transfer);
        sounds.setSongVoiceOverride({{"/music/A/A.als", "Stock/English"}});
        sounds.setTimingWarningDismissed({{"/music/A/A.als", "sig"}});
        // The file is read directly below, so the queued writes have to be finished first.
        settle();
    }
    // Loading without the service shows that these three choices are in the library file itself.
    const selvy::SoundLibrary file = selvy::SoundLibrary::load(userLibrary);
    EXPECT_EQ(file.clickPitches, (std::map<std::string, int64_t>{{"ACCENT", 3}}));
    EXPECT_EQ(file.guideVoice, "Mine/Choir");
    EXPECT_FALSE(file.ableSet.cues);

    // Only the defaults and the folder carry over to this service, so each value it returns was
    // read back from storage.
    SoundLibraryService& again = start();
    EXPECT_EQ(again.clickPitches(), (std::map<std::string, int64_t>{{"ACCENT", 3}}));
    EXPECT_EQ(again.guideVoice(), "Mine/Choir");
    EXPECT_EQ(again.guidePadOrder(), std::vector<std::string>{"VERSE"});
    EXPECT_FALSE(again.ableSetTransfer().cues);
    EXPECT_EQ(again.cueOrder(), (std::vector<std::string>{"VERSE", "CHORUS"}));
    EXPECT_EQ(again.songVoiceOverride(), (std::map<std::string, std::string>{{"/music/A/A.als", "Stock/English"}}));
    EXPECT_EQ(again.timingWarningDismissed(), (std::map<std::string, std::string>{{"/music/A/A.als", "sig"}}));
    ConvertJob job;
    // The path equals the key of the stored override, so the job gets "Stock/English" although the
    // app's voice is "Mine/Choir".
    job.alsURL = "/music/A/A.als";
    EXPECT_EQ(again.guideVoiceForJob(job), "Stock/English") << "the set's own voice wins over the app's";
}

TEST_F(SoundLibraryAlone, WritingItsFieldsKeepsWhatAnotherAppStoredInTheFile)
{
    std::filesystem::create_directories(selvy::GuidePack::appFolder(userLibrary));
    selvy::SoundLibrary theirs;
    // The service is never asked to change this field in this test, so the value can only survive
    // if writing merges with the file.
    theirs.clickPadMutes = {{"ACCENT", true}};
    selvy::SoundLibrary::save(theirs, userLibrary);
    nlohmann::json withForeignKey = nlohmann::json::parse(testing::readFileBytes(soundLibraryFile()));
    // An extra key goes in through raw JSON; a writer that rebuilt the file from its own fields
    // alone would drop it.
    withForeignKey["theirOwnKey"] = "kept";
    testing::writeFileBytes(soundLibraryFile(), withForeignKey.dump());

    SoundLibraryService& sounds = start();
    // One change makes the service write the file, which must then hold the new pitch next to both
    // values from before.
    sounds.setClickPitches({{"QUARTER", -2}});
    settle();
    const nlohmann::json written = nlohmann::json::parse(testing::readFileBytes(soundLibraryFile()));
    EXPECT_EQ(written.value("theirOwnKey", ""), "kept");
    const selvy::SoundLibrary file = selvy::SoundLibrary::load(userLibrary);
    EXPECT_EQ(file.clickPadMutes, (std::map<std::string, bool>{{"ACCENT", true}}));
    EXPECT_EQ(file.clickPitches, (std::map<std::string, int64_t>{{"QUARTER", -2}}));
}

TEST_F(SoundLibraryAlone, TheGuideTestSetTellsItsProgressAsStatusLines)
{
    // The destination does not exist, which leads the build into its failure path.
    settings.setDestination(scratch.path() / "missing" / "folder");
    SoundLibraryService& sounds = start();
    std::vector<std::string> lines;
    QObject::connect(&sounds, &SoundLibraryService::statusPosted, [&](const std::string& text) { lines.push_back(text); });
    bool finished = false;
    // The callback only marks the end of the build; the outcome is judged by the status lines
    // collected until then.
    sounds.buildGuideTestSet([&](bool) { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }, 60000));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Building the guide test set\u2026");
    // rfind() with position 0 matches only at the start, so the reason after the prefix may read
    // differently.
    EXPECT_EQ(lines[1].rfind("\u26A0\uFE0F Test set failed: ", 0), 0u) << lines[1];
    EXPECT_FALSE(sounds.buildingTest());
}

}  // namespace
}  // namespace kestrova
