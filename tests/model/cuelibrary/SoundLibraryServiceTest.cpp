// The sound library alone: a defaults store in memory, a User Library in a scratch folder, its
// own pool, the click sounds and template pads it is lent, and no converter model. What it reads
// at start, what it stores where, what it tells.
#include "foundation/UserDefaults.h"
#include "liveset/ParsedSetCache.h"
#include "cuelibrary/ClickSoundsService.h"
#include "model/ModelTestSupport.h"
#include "cuelibrary/SoundLibraryService.h"
#include "cuelibrary/TemplatePads.h"
#include "packs/GuidePack.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

namespace kestrova {
namespace {

using testing::ScratchFolder;
using testing::waitUntil;

/// A User Library and defaults of its own, and the pools, pads and click sounds a sound library
/// is lent. The pools are joined before the service goes.
class SoundLibraryAlone : public ::testing::Test {
protected:
    SoundLibraryAlone() : userLibrary(scratch.path() / "User Library")
    {
        std::filesystem::create_directories(userLibrary);
        defaults.set(selvy::GuidePack::userLibraryDefaultsKey, userLibrary.string());
        fileWork.setMaxThreadCount(1);
    }
    ~SoundLibraryAlone() override
    {
        fileWork.waitForDone();
        workers.waitForDone();
    }
    SoundLibraryService& start()
    {
        service.reset();
        SoundLibraryServices services;
        services.defaults = &defaults;
        services.fileWork = &fileWork;
        services.pads = &pads;
        services.clicks = &clicks;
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
        QCoreApplication::processEvents();
    }
    std::filesystem::path soundLibraryFile() const { return selvy::SoundLibrary::fileURL(userLibrary); }

    ScratchFolder scratch{"sound-alone"};
    std::filesystem::path userLibrary;
    selvy::InMemoryDefaults defaults;
    QThreadPool fileWork;
    QThreadPool workers;
    TemplatePads pads{{}, std::make_shared<selvy::ParsedSetCache>(), workers};
    ClickSoundsService clicks{pads, {&defaults, nullptr}};
    std::unique_ptr<SoundLibraryService> service;
};

TEST_F(SoundLibraryAlone, StoresEachChoiceAndANewServiceReadsItBack)
{
    {
        SoundLibraryService& sounds = start();
        EXPECT_TRUE(sounds.didFinishInit());
        EXPECT_EQ(sounds.guideVoice(), "Stock/English") << "no library and no older key: the stock voice";
        EXPECT_TRUE(std::filesystem::exists(soundLibraryFile())) << "the first start writes the file";
        int toldPitches = 0;
        // Counting ends with this block: the later changes below must not reach its count.
        const QObject counting;
        QObject::connect(&clicks, &ClickSoundsService::clickPitchesChanged, &counting, [&] { ++toldPitches; });
        clicks.setClickPitches({{"ACCENT", 3}});
        clicks.setClickPitches({{"ACCENT", 3}});
        EXPECT_EQ(toldPitches, 1) << "an equal value is stored but not told";
        sounds.setGuideVoice("Mine/Choir");
        sounds.setGuidePadOrder({"VERSE"});
        selvy::SoundLibrary::AbleSetTransfer transfer;
        transfer.cues = false;
        sounds.setAbleSetTransfer(transfer);
        settle();
    }
    const selvy::SoundLibrary file = selvy::SoundLibrary::load(userLibrary);
    EXPECT_EQ(file.clickPitches, (std::map<std::string, int64_t>{{"ACCENT", 3}}));
    EXPECT_EQ(file.guideVoice, "Mine/Choir");
    EXPECT_FALSE(file.ableSet.cues);

    service.reset();
    clicks.setClickPitches({});
    settle();
    // Nobody writes the file while no service runs: the next one reads the choices back from it.
    SoundLibraryService& again = start();
    EXPECT_EQ(clicks.clickPitches(), (std::map<std::string, int64_t>{{"ACCENT", 3}}));
    EXPECT_EQ(again.guideVoice(), "Mine/Choir");
    EXPECT_EQ(again.guidePadOrder(), std::vector<std::string>{"VERSE"});
    EXPECT_FALSE(again.ableSetTransfer().cues);
}

// An older setting's guide pack stored relative led to whatever lay at that name in the working
// folder the app started in, and every guide sample built from it was written relative. It is
// passed over for the User Library's own pack folder, even before the stock packs are there.
TEST_F(SoundLibraryAlone, AGuidePackStoredRelativeIsPassedOver)
{
    std::filesystem::create_directories(scratch.path() / "Old Pack");
    selvy::SoundLibrary::save(selvy::SoundLibrary{}, userLibrary);
    defaults.set("ks12.guidePack", "Old Pack");
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    const std::optional<std::filesystem::path> pack = start().guidePackURL();
    std::filesystem::current_path(working);
    EXPECT_EQ(pack, selvy::GuidePack::guideSamplesFolderURL(userLibrary));
}

// The guides live in the User Library's system folder: a pack another app stored elsewhere gives
// way to it at start once something is there, and the file says so for the next start.
TEST_F(SoundLibraryAlone, APackStoredElsewhereGivesWayToTheSystemGuidesAtStart)
{
    const std::filesystem::path elsewhere = scratch.path() / "Packs" / "Mine";
    std::filesystem::create_directories(elsewhere / "Choir" / "MAIN");
    selvy::SoundLibrary stored;
    stored.packPath = elsewhere.string();
    selvy::SoundLibrary::save(stored, userLibrary);
    const std::filesystem::path guides = selvy::GuidePack::guideSamplesFolderURL(userLibrary);
    std::filesystem::create_directories(guides / "Stock" / "English" / "MAIN");

    EXPECT_EQ(start().guidePackURL(), guides);
    settle();
    EXPECT_EQ(selvy::SoundLibrary::load(userLibrary).packPath, guides.string());
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "Choir" / "MAIN")) << "the folder elsewhere is left alone";
}

TEST_F(SoundLibraryAlone, WritingItsFieldsKeepsWhatAnotherAppStoredInTheFile)
{
    std::filesystem::create_directories(selvy::GuidePack::appFolder(userLibrary));
    selvy::SoundLibrary theirs;
    theirs.clickPadMutes = {{"ACCENT", true}};
    selvy::SoundLibrary::save(theirs, userLibrary);
    nlohmann::json withForeignKey = nlohmann::json::parse(testing::readFileBytes(soundLibraryFile()));
    withForeignKey["theirOwnKey"] = "kept";
    testing::writeFileBytes(soundLibraryFile(), withForeignKey.dump());

    start();
    clicks.setClickPitches({{"QUARTER", -2}});
    settle();
    const nlohmann::json written = nlohmann::json::parse(testing::readFileBytes(soundLibraryFile()));
    EXPECT_EQ(written.value("theirOwnKey", ""), "kept");
    const selvy::SoundLibrary file = selvy::SoundLibrary::load(userLibrary);
    EXPECT_EQ(file.clickPadMutes, (std::map<std::string, bool>{{"ACCENT", true}}));
    EXPECT_EQ(file.clickPitches, (std::map<std::string, int64_t>{{"QUARTER", -2}}));
}

TEST_F(SoundLibraryAlone, AnOlderSingleClickFamilyIsGivenToEveryPadOfTheTemplateAndStored)
{
    std::filesystem::create_directories(selvy::GuidePack::appFolder(userLibrary));
    selvy::SoundLibrary older;
    older.clickFamily = "Wood";
    selvy::SoundLibrary::save(older, userLibrary);
    pads.offerClickPads({"Accents", "quarter"});
    start();
    const std::map<std::string, std::string> everyPad{{"ACCENTS", "Wood"}, {"QUARTER", "Wood"}};
    EXPECT_EQ(clicks.clickPadFamilies(), everyPad);
    settle();
    EXPECT_EQ(selvy::SoundLibrary::load(userLibrary).clickPadFamilies, everyPad);
}

}  // namespace
}  // namespace kestrova
