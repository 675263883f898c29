/*
 * Checks that changes on disk reach the owner of a SoundLibraryWatcher on the right thread, in the
 * right order and only when the settings really changed. Owner records the two callbacks, one for
 * changed settings and one for the folder tree, and its main queue runs work only while a test
 * pumps it. Reads take place on the owner's thread by default, on a real thread through Worker, or
 * when the test says so through HeldReads. Tests write the file, pump the queue, and then inspect
 * the callbacks and the watcher's current value.
 */
#include "packs/SoundLibraryWatcher.h"

#include "packs/PackFixtures.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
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
    // The thread that constructs the Owner counts as the owner's thread, so the object must be
    // built on the thread that pumps the queue.
    std::thread::id thread = std::this_thread::get_id();

    /// `readOn`: where the file is read (none: on the owner's thread); `executor`: how work
    /// reaches the owner (none: the main queue).
    std::unique_ptr<SoundLibraryWatcher> watcher(WatchExecutor readOn = {}, WatchExecutor executor = {})
    {
        // The callbacks capture this, so the Owner must stay in place and outlive the watcher. The
        // tests ensure it by declaring the watcher after the Owner.
        return std::make_unique<SoundLibraryWatcher>(
            lib.library(),
            [this](const SoundLibrary& library) {
                changes.push_back(library);
                order.push_back("change");
                // The flag latches: once a single call has arrived on another thread, later
                // correct calls do not clear it.
                offThread = offThread || std::this_thread::get_id() != thread;
            },
            [this] {
                ++trees;
                order.push_back("tree");
                offThread = offThread || std::this_thread::get_id() != thread;
            },
            executor ? executor : main.executor(), std::move(readOn));
    }
    fs::path file() const { return SoundLibrary::fileURL(lib.library()); }
    /// Lets the watcher's quiet spell end, so each step of a test starts a fresh batch.
    void settle() { main.runFor(600ms); }
};

/// A worker thread of its own that runs the reads handed to it in order, joined when it goes.
class Worker {
public:
    // The loop holds the lock except while it waits or runs a task.
    Worker()
        : m_thread([this] {
              std::unique_lock lock(m_mutex);
              while (true) {
                  m_ready.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
                  // Reached with an empty queue only when stopping. Tasks still queued at that
                  // moment are run first, so none is lost.
                  if (m_tasks.empty()) return;
                  auto task = std::move(m_tasks.front());
                  m_tasks.pop_front();
                  // Released while the task runs, so that the hook can queue more work meanwhile,
                  // even from the task itself, without a deadlock.
                  lock.unlock();
                  m_onWorker = true;
                  task();
                  lock.lock();
              }
          })
    {
    }
    // Sets the flag under the lock so the thread cannot miss it between testing its condition and
    // going to sleep. The join then waits for the remaining tasks.
    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_one();
        m_thread.join();
    }
    WatchExecutor hook()
    {
        return [this](std::function<void()> task) {
            {
                std::lock_guard lock(m_mutex);
                m_tasks.push_back(std::move(task));
            }
            m_ready.notify_one();
        };
    }
    /// Whether a task has run here.
    bool ran() const { return m_onWorker; }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    // Atomic because ran() reads it from the test's thread without taking the lock.
    std::atomic<bool> m_onWorker{false};
    // Declared last because members are initialised in this order: the thread starts at once and
    // uses the mutex, the condition, the queue and the flag.
    std::thread m_thread;
};

/// Reads handed over and kept until the test runs them, on its own thread, in its own order.
struct HeldReads {
    std::vector<std::function<void()>> tasks;
    WatchExecutor hook()
    {
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    void runAll()
    {
        // The list is moved out first, so a task that causes another read to be queued does not
        // change the vector being walked; the new read waits for the next runAll.
        auto taken = std::move(tasks);
        tasks.clear();
        for (auto& task : taken) task();
    }
};

}  // namespace

TEST(SoundLibraryWatcher, AnEditByAnotherProgramReachesTheOwnerThenTheTree)
{
    Owner owner;
    // Saved before the watcher is made, so this is its starting value and not a change to report.
    SoundLibrary::update(owner.lib.library(), [](SoundLibrary& l) { l.guideVoice = "Soprano"; });
    auto watcher = owner.watcher();
    EXPECT_EQ(watcher->current().guideVoice, "Soprano");
    watcher->start();
    ASSERT_TRUE(watcher->isWatching());

    SoundLibrary edited = watcher->current();
    edited.guideVoice = "Alto";
    // Written straight to the file, as another program would, without telling the watcher through
    // setCurrent.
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
    // Must come before the queue is pumped. The watcher then finds the file equal to its current
    // value and reports no change; otherwise the owner would be told of its own save.
    watcher->setCurrent(saved);
    ASSERT_TRUE(owner.main.runUntil([&] { return owner.trees > 0; }, 3s));
    // Gives a mistaken late change time to arrive before its absence is checked.
    owner.settle();
    EXPECT_TRUE(owner.changes.empty());
}

TEST(SoundLibraryWatcher, AFileCaughtHalfWrittenIsNoChange)
{
    Owner owner;
    SoundLibrary::update(owner.lib.library(), [](SoundLibrary& l) { l.guideVoice = "Soprano"; });
    auto watcher = owner.watcher();
    watcher->start();

    // The text breaks off inside a string and does not parse. A plain SoundLibrary::read would
    // give defaults here, but the watcher keeps its last good value until a readable file appears.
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

    // A deleted file, unlike an unreadable one, is a real change: the owner receives what a read
    // without a file gives.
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
    // Waits until work is queued but does not run it, so the watcher is destroyed with a delivery
    // still pending. That queued work must then do nothing.
    ASSERT_TRUE(owner.main.waitForWork(3s));
    watcher.reset();
    owner.main.runFor(300ms);
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_EQ(owner.trees, 0);
}

TEST(SoundLibraryWatcherOnAWorker, AnEditIsReadThereAndReachesTheOwnerThenTheTree)
{
    Owner owner;
    // Declared before the watcher, so it is destroyed after it and its hook stays valid for as
    // long as the watcher can use it.
    Worker worker;
    auto watcher = owner.watcher(worker.hook());
    watcher->start();

    SoundLibrary edited = watcher->current();
    edited.guideVoice = "Alto";
    test::writeBytes(owner.file(), edited.toJSON().dump(2));
    ASSERT_TRUE(owner.main.runUntil([&] { return owner.trees > 0 && !owner.changes.empty(); }, 3s));
    EXPECT_TRUE(worker.ran());
    EXPECT_EQ(owner.changes.back().guideVoice, "Alto");
    EXPECT_EQ(owner.order.front(), "change");
    EXPECT_EQ(watcher->current().guideVoice, "Alto");
    EXPECT_FALSE(owner.offThread);
}

TEST(SoundLibraryWatcherOnAWorker, ABurstOfBatchesIsAnsweredByTheOneReadWaitingToStart)
{
    Owner owner;
    HeldReads reads;
    auto watcher = owner.watcher(reads.hook());
    watcher->start();

    SoundLibrary edited = watcher->current();
    // Each settle lets the batch for one write arrive, but the held read never starts, so the
    // second and third batches find one already waiting.
    for (const char* voice : {"Alto", "Tenor", "Bass"}) {
        edited.guideVoice = voice;
        test::writeBytes(owner.file(), edited.toJSON().dump(2));
        owner.settle();
    }
    EXPECT_EQ(reads.tasks.size(), 1u);
    EXPECT_EQ(watcher->readsStarted(), 1);
    EXPECT_TRUE(owner.changes.empty()) << "nothing is read on the owner's thread";

    reads.runAll();
    ASSERT_TRUE(owner.main.runUntil([&] { return owner.trees > 0; }, 3s));
    ASSERT_EQ(owner.changes.size(), 1u);
    // The file is opened when the read runs and not when it is queued, so the single read sees the
    // last of the three voices.
    EXPECT_EQ(owner.changes.back().guideVoice, "Bass");
}

TEST(SoundLibraryWatcherOnAWorker, AChangeElsewhereInTheFolderDoesNotOpenTheFile)
{
    Owner owner;
    HeldReads reads;
    auto watcher = owner.watcher(reads.hook());
    watcher->start();

    owner.lib.sample("New Family/MAIN/CHORUS.wav");
    ASSERT_TRUE(owner.main.runUntil([&] { return !reads.tasks.empty(); }, 3s));
    owner.settle();
    reads.runAll();
    ASSERT_TRUE(owner.main.runUntil([&] { return owner.trees > 0; }, 3s));
    // A read was started, yet no file was opened: the two counters separate handling a batch from
    // parsing the settings.
    EXPECT_EQ(watcher->readsStarted(), 1);
    EXPECT_EQ(watcher->filesRead(), 0);
    EXPECT_TRUE(owner.changes.empty());

    // The file itself changing is read, once, however the folder around it changes.
    SoundLibrary edited = watcher->current();
    edited.guideVoice = "Tenor";
    test::writeBytes(owner.file(), edited.toJSON().dump(2));
    ASSERT_TRUE(owner.main.runUntil([&] { return !reads.tasks.empty(); }, 3s));
    owner.settle();
    reads.runAll();
    ASSERT_TRUE(owner.main.runUntil([&] { return !owner.changes.empty(); }, 3s));
    EXPECT_EQ(watcher->filesRead(), 1);
    EXPECT_EQ(owner.changes.back().guideVoice, "Tenor");
}

TEST(SoundLibraryWatcherOnAWorker, AReadThatStartedLaterWinsOverAnEarlierOneThatEndsAfterIt)
{
    Owner owner;
    HeldReads reads;
    // What the reads post back (from the test's own thread) is held too, to be handed on in
    // the order the test chooses; the watcher's batches reach the main queue as usual.
    std::vector<std::function<void()>> results;
    const std::thread::id testThread = std::this_thread::get_id();
    // Tells the two kinds of work apart by the calling thread: the test runs the reads itself, so
    // their results arrive on its own thread and are held, while batches come from elsewhere and
    // go to the main queue. Only the test's thread touches results, so it needs no lock.
    WatchExecutor toOwner = [&, main = owner.main.executor()](std::function<void()> work) {
        if (std::this_thread::get_id() == testThread) results.push_back(std::move(work));
        else main(std::move(work));
    };
    auto watcher = owner.watcher(reads.hook(), toOwner);
    watcher->start();

    SoundLibrary edited = watcher->current();
    // The reads run one after the other, so each round adds its own result: first Alto, then
    // Tenor.
    for (const char* voice : {"Alto", "Tenor"}) {
        edited.guideVoice = voice;
        test::writeBytes(owner.file(), edited.toJSON().dump(2));
        ASSERT_TRUE(owner.main.runUntil([&] { return !reads.tasks.empty(); }, 3s));
        owner.settle();
        reads.runAll();
    }
    // At least two, since one write may lead to more than one batch.
    ASSERT_GE(results.size(), 2u);
    // Delivers the newest result first. Tenor is accepted, and the Alto result that follows
    // belongs to an earlier read and must not overwrite it.
    for (auto at = results.rbegin(); at != results.rend(); ++at) (*at)();
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes.back().guideVoice, "Tenor");
    EXPECT_EQ(watcher->current().guideVoice, "Tenor");
    // An outdated result loses only its settings; it still reports the tree, so the count equals
    // the number of results.
    EXPECT_EQ(owner.trees, static_cast<int>(results.size()));
}

}  // namespace selvy
