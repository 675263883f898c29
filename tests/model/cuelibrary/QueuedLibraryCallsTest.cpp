// The sound library's calls the windows make, in the forms that read the disk on the file
// queue: the installed guide families re-read, the stock packs installed into a chosen User
// Library (and the override taken back), where the User Library is, and the template's guide
// pads.
#include "model/ModelHarness.h"
#include "cuelibrary/SoundLibraryService.h"
#include "cuelibrary/TemplatePads.h"
#include "packs/GuidePack.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

// A voice is named by its path below the guide folder, without the MAIN level:
// Choir/Alto/MAIN/Verse.wav belongs to "Choir/Alto".
TEST(QueuedLibraryCalls, GuideFamiliesAreReReadOnTheQueueAndThePassedFamilyIsChosen)
{
    testing::ModelHarness harness("queued-families");
    ConverterModel& model = harness.start();
    SoundLibraryService& sounds = model.soundLibrary();
    const fs::path guides = selvy::GuidePack::guideSamplesFolderURL(harness.userLibrary());
    // The samples are written after the model has started, so the re-read is relied on to find
    // them.
    selvy::test::writeTone(guides / "Choir/Alto/MAIN/Verse.wav", 16);
    selvy::test::writeTone(guides / "Choir/Tenor/MAIN/Verse.wav", 16);

    bool done = false;
    sounds.refreshGuideVoicesQueued(std::string("Choir/Tenor"), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(sounds.guideVoices(), (std::vector<std::string>{"Choir/Alto", "Choir/Tenor"}));
    EXPECT_EQ(sounds.guideVoice(), "Choir/Tenor");

    done = false;
    // The family asked for is not installed. The request must not clear the choice or move it to
    // the first voice, Choir/Alto.
    sounds.refreshGuideVoicesQueued(std::string("Gone/Family"), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(sounds.guideVoice(), "Choir/Tenor") << "the current family stays while it is installed";
}

// Goes through the override both ways: choosing a folder stores it and fills it with the packs,
// and passing no folder removes the stored key. The place read afterwards must agree each time.
TEST(QueuedLibraryCalls, ChoosingAnEmptyFolderInstallsTheStockPacksThereAndAutoDetectTakesTheOverrideBack)
{
    testing::ModelHarness harness("queued-reinstall");
    harness.installStockPacks(true);
    SoundLibraryService& service = harness.start().soundLibrary();
    const fs::path chosen = harness.root() / "Chosen Library";
    fs::create_directories(chosen);

    bool done = false;
    service.reinstallBundledPacks(chosen, [&] { done = true; });
    // Checked before waiting, since the setting has to be written within the call while the packs
    // are installed later on the queue.
    EXPECT_EQ(harness.settings().string(selvy::GuidePack::userLibraryDefaultsKey), chosen.string()) << "stored at once";
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const fs::path guides = selvy::GuidePack::guideSamplesFolderURL(chosen);
    EXPECT_EQ(service.guidePackURL(), guides);
    EXPECT_TRUE(fs::exists(guides / "Stock" / "English"));
    EXPECT_TRUE(fs::exists(selvy::GuidePack::clickSamplesFolderURL(chosen)));
    // The iterators come from separate calls, so this works only as long as guideVoices() returns
    // a reference to one and the same list.
    EXPECT_NE(std::find(service.guideVoices().begin(), service.guideVoices().end(), "Stock/English"), service.guideVoices().end());

    std::optional<SoundLibraryService::UserLibraryPlace> place;
    service.readUserLibraryPlace([&](const SoundLibraryService::UserLibraryPlace& read) { place = read; });
    ASSERT_TRUE(waitUntil([&] { return place.has_value(); }));
    EXPECT_EQ(place->library, chosen);
    EXPECT_TRUE(place->custom);
    EXPECT_EQ(place->guideSamples, guides);

    done = false;
    service.reinstallBundledPacks(std::nullopt, [&] { done = true; });
    // The key has to be gone, not set to an empty text, and that within the call.
    EXPECT_FALSE(harness.settings().object(selvy::GuidePack::userLibraryDefaultsKey));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Emptied so that the wait below ends with the new answer and not with the one from the first
    // read.
    place.reset();
    service.readUserLibraryPlace([&](const SoundLibraryService::UserLibraryPlace& read) { place = read; });
    ASSERT_TRUE(waitUntil([&] { return place.has_value(); }));
    EXPECT_FALSE(place->custom);
    // Which library is detected depends on the machine, so the test only rules out the folder
    // chosen before.
    EXPECT_NE(place->library, chosen);
}

// Counts the answers to tell the two ways apart: the first call answers later, through the wait,
// and the second answers before it returns because the pads are already there.
TEST(QueuedLibraryCalls, TheTemplatesGuidePadsAreReadOnAWorkerOnceAndKept)
{
    testing::ModelHarness harness("queued-guide-pads");
    ConverterModel& model = harness.start();
    std::vector<TemplatePads::GuidePadInfo> loaded;
    int answers = 0;
    model.templatePads().loadGuidePads([&](const std::vector<TemplatePads::GuidePadInfo>& pads) {
        loaded = pads;
        ++answers;
    });
    EXPECT_EQ(answers, 0) << "nothing is read on the calling thread the first time";
    ASSERT_TRUE(waitUntil([&] { return answers == 1; }));
    EXPECT_FALSE(loaded.empty());
    // The direct getter must give the same pads as the queued read, so callers can use either.
    EXPECT_EQ(loaded, model.templatePads().guidePads());
    model.templatePads().loadGuidePads([&](const std::vector<TemplatePads::GuidePadInfo>&) { ++answers; });
    EXPECT_EQ(answers, 2) << "kept: answered at once";
}

}  // namespace
}  // namespace kestrova
