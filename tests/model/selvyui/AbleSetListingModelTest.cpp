// The listing of the AbleSet folders behind the Settings section, without any widget: on a busy
// file queue the newest request's answer is the one kept, and an older one never lands after it.
#include "SelvyUI/AbleSetListingModel.h"
#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using selvy::ui::AbleSetListingModel;

TEST(AbleSetListingModel, OnABusyQueueTheNewestRequestWinsAndAnOlderAnswerIsDropped)
{
    testing::ScratchFolder scratch("ableset-listing");
    const fs::path full = scratch.path() / "Full";
    const fs::path bare = scratch.path() / "Bare";
    // Only this folder holds canvases, so a non-empty canvas list at the end would mean that the
    // first request's answer had been kept.
    testing::writeFileBytes(full / "AbleSet" / "Canvases" / "Main.json", "{}");
    testing::writeFileBytes(full / "AbleSet" / "Canvases" / "Band.json", "{}");
    fs::create_directories(bare / "AbleSet" / "Scripting");
    const AbleSetListingModel::Folders fullFolders{full, full, full};
    const AbleSetListingModel::Folders bareFolders{bare, bare, bare};

    QThreadPool queue;
    // A single thread makes the order certain: work started later has to wait until the blocking
    // task below lets go.
    queue.setMaxThreadCount(1);
    AbleSetListingModel model(&queue);
    int listings = 0;
    QObject::connect(&model, &AbleSetListingModel::listed, [&] { ++listings; });

    QSemaphore busy;
    // Takes the pool's one thread until the semaphore is released, so neither request can be
    // answered before both have been made.
    queue.start([&busy] { busy.acquire(); });
    model.request(fullFolders);
    model.request(bareFolders);
    EXPECT_TRUE(model.pending());
    EXPECT_FALSE(model.describes(fullFolders)) << "nothing is known before an answer";
    busy.release();
    ASSERT_TRUE(testing::waitUntil([&] { return !model.pending(); }));
    // The model may stop pending while work is still in the pool. Waiting for the pool and then
    // delivering queued events gives a late older answer its chance to arrive, so the count of 1
    // is meaningful.
    queue.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(listings, 1);
    EXPECT_TRUE(model.describes(bareFolders));
    EXPECT_TRUE(model.listing().canvases.empty());
    EXPECT_TRUE(model.listing().hasAbleSetFolder);
}

TEST(AbleSetListingModel, WithoutAQueueAnswersBeforeTheRequestReturns)
{
    testing::ScratchFolder scratch("ableset-listing-inline");
    testing::writeFileBytes(scratch.path() / "AbleSet" / "Canvases" / "Main.json", "{}");
    AbleSetListingModel model;
    int listings = 0;
    QObject::connect(&model, &AbleSetListingModel::listed, [&] { ++listings; });
    const AbleSetListingModel::Folders folders{scratch.path(), scratch.path(), std::nullopt};
    // With no pool the folders are read within this call, so the checks that follow need no
    // waiting and no event loop.
    model.request(folders);
    EXPECT_EQ(listings, 1);
    EXPECT_FALSE(model.pending());
    EXPECT_EQ(model.listing().canvases, std::vector<std::string>{"Main.json"});
    EXPECT_TRUE(model.listing().settings.empty()) << "no settings folder chosen";
}

}  // namespace
}  // namespace kestrova
