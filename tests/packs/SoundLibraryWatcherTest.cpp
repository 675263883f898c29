#include "packs/SoundLibraryWatcher.h"

#include "packs/PackFixtures.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>
#include <thread>

namespace selvy {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

/// An owner as the app is one: it counts what reaches it and checks it is called on its thread.
struct Owner {
    test::TemporaryLibrary lib;
    test::MainQueue main;
    std::vector<SoundLibrary> changes;
    int trees = 0;
    std::vector<std::string> order;
    bool offThread = false;
    std::thread::id thread = std::this_thread::get_id();

    std::unique_ptr<SoundLibraryWatcher> watcher()
    {
        return std::make_unique<SoundLibraryWatcher>(
            lib.library(),
            [this](const SoundLibrary& library) {
                changes.push_back(library);
                order.push_back("change");
                offThread = offThread || std::this_thread::get_id() != thread;
            },
            [this] {
                ++trees;
                order.push_back("tree");
                offThread = offThread || std::this_thread::get_id() != thread;
            },
            main.executor());
    }
    fs::path file() const { return SoundLibrary::fileURL(lib.library()); }
    /// Lets the watcher's quiet spell end, so each step of a test starts a fresh batch.
    void settle() { main.runFor(600ms); }
};

}  // namespace

TEST(SoundLibraryWatcher, AnEditByAnotherProgramReachesTheOwnerThenTheTree)
{
    Owner owner;
    SoundLibrary::update(owner.lib.library(), [](SoundLibrary& l) { l.guideVoice = "Soprano"; });
    auto watcher = owner.watcher();
    EXPECT_EQ(watcher->current().guideVoice, "Soprano");
    watcher->start();
    ASSERT_TRUE(watcher->isWatching());

    SoundLibrary edited = watcher->current();
    edited.guideVoice = "Alto";
    test::writeBytes(owner.file(), edited.toJSON().dump(2));
    ASSERT_TRUE(owner.main.runUntil([&] { return owner.trees > 0 && !owner.changes.empty(); }, 3s));
    EXPECT_EQ(owner.changes.back().guideVoice, "Alto");
    EXPECT_EQ(owner.order.front(), "change");
    EXPECT_EQ(watcher->current().guideVoice, "Alto");
    EXPECT_FALSE(owner.offThread);
}

TEST(SoundLibraryWatcher, TheOwnersOwnSaveOnlyTouchesTheTree)
{
    Owner owner;
    auto watcher = owner.watcher();
    watcher->start();
    const SoundLibrary saved = SoundLibrary::update(owner.lib.library(), [](SoundLibrary& l) { l.clickFamily = "Classic"; });
    watcher->setCurrent(saved);
    ASSERT_TRUE(owner.main.runUntil([&] { return owner.trees > 0; }, 3s));
    owner.settle();
    EXPECT_TRUE(owner.changes.empty());
}

TEST(SoundLibraryWatcher, AFileCaughtHalfWrittenIsNoChange)
{
    Owner owner;
    SoundLibrary::update(owner.lib.library(), [](SoundLibrary& l) { l.guideVoice = "Soprano"; });
    auto watcher = owner.watcher();
    watcher->start();

    test::writeBytes(owner.file(), "{\"guideVoice\": \"Ten");
    ASSERT_TRUE(owner.main.runUntil([&] { return owner.trees > 0; }, 3s));
    owner.settle();
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_EQ(watcher->current().guideVoice, "Soprano");

    SoundLibrary finished = watcher->current();
    finished.guideVoice = "Tenor";
    test::writeBytes(owner.file(), finished.toJSON().dump(2));
    ASSERT_TRUE(owner.main.runUntil([&] { return !owner.changes.empty(); }, 3s));
    EXPECT_EQ(owner.changes.back().guideVoice, "Tenor");
}

TEST(SoundLibraryWatcher, ANewFamilyFolderTouchesOnlyTheTreeAndADeletedFileGivesTheDefaults)
{
    Owner owner;
    SoundLibrary::update(owner.lib.library(), [](SoundLibrary& l) { l.guideVoice = "Soprano"; });
    auto watcher = owner.watcher();
    watcher->start();

    owner.lib.sample("New Family/MAIN/CHORUS.wav");
    ASSERT_TRUE(owner.main.runUntil([&] { return owner.trees > 0; }, 3s));
    owner.settle();
    EXPECT_TRUE(owner.changes.empty());

    fs::remove(owner.file());
    ASSERT_TRUE(owner.main.runUntil([&] { return !owner.changes.empty(); }, 3s));
    EXPECT_EQ(owner.changes.back(), SoundLibrary::read(owner.lib.library()));
    EXPECT_EQ(owner.changes.back().guideVoice, "");
}

TEST(SoundLibraryWatcher, NothingReachesAnOwnerThatDroppedItsWatcher)
{
    Owner owner;
    auto watcher = owner.watcher();
    watcher->start();
    SoundLibrary edited = watcher->current();
    edited.guideVoice = "Bass";
    test::writeBytes(owner.file(), edited.toJSON().dump(2));
    ASSERT_TRUE(owner.main.waitForWork(3s));
    watcher.reset();
    owner.main.runFor(300ms);
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_EQ(owner.trees, 0);
}

}  // namespace selvy
