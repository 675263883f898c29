// The app's settings written on a queue: readers see a change at once, the file gets the changes
// in order with each key's last value, a failed write keeps the value for the run, and nothing
// queued is lost when the settings go away.
#include "model/ModelTestSupport.h"
#include "defaults/QueuedDefaults.h"

#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace kestrova {

namespace {

using nlohmann::json;

/// A store that notes each write, can hold the writer at its first write until released, and
/// can refuse every write. Like the file store, it answers no read while it writes.
class NotingStore : public selvy::UserDefaults {
public:
    std::optional<json> object(std::string_view key) const override
    {
        std::lock_guard busy(m_busy);
        return m_values.object(key);
    }
    void set(std::string_view key, json value) override
    {
        std::lock_guard busy(m_busy);
        wait();
        if (refuse) throw std::runtime_error("Settings were not saved: the disk is full.");
        note(std::string(key) + "=" + value.dump());
        m_values.set(key, std::move(value));
    }
    void remove(std::string_view key) override
    {
        std::lock_guard busy(m_busy);
        wait();
        note("-" + std::string(key));
        m_values.remove(key);
    }
    std::vector<std::string> writes() const
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }
    /// Holds the next write until `release`.
    void hold() { m_holding = true; }
    void release() { m_gate.release(); }
    /// Whether a write is waiting at the gate.
    bool waiting() const { return m_waiting; }
    std::atomic<bool> refuse = false;

private:
    void wait()
    {
        if (!m_holding.exchange(false)) return;
        m_waiting = true;
        m_gate.acquire();
        m_waiting = false;
    }
    void note(std::string write)
    {
        std::lock_guard lock(m_mutex);
        m_writes.push_back(std::move(write));
    }
    selvy::InMemoryDefaults m_values;
    mutable std::mutex m_busy;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_writes;
    std::atomic<bool> m_holding = false;
    std::atomic<bool> m_waiting = false;
    QSemaphore m_gate;
};

TEST(QueuedDefaults, AChangeIsSeenAtOnceAndWrittenInOrderWithEachKeysLastValue)
{
    NotingStore store;
    store.set("budget", 4096);
    QueuedDefaults settings(store);
    EXPECT_EQ(settings.integer("budget"), 4096);
    store.hold();
    settings.set("first", 1);
    ASSERT_TRUE(testing::waitUntil([&] { return store.waiting(); }));
    // The store is busy writing: a value read before is answered without waiting for it.
    auto read = std::async(std::launch::async, [&settings] { return settings.integer("budget"); });
    // The write is held until the test lets it go, so a read that waited for it would never
    // answer: the minute only guards against that hang.
    const bool answered = read.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "a read waited for the write in progress";
    // The writer is held at its first write: everything below waits on the queue, and no call
    // here waits for it.
    settings.set("words", "c");
    settings.set("words", "cl");
    settings.set("words", "click");
    settings.set("gone", true);
    settings.remove("gone");
    settings.set("second", 2);
    EXPECT_EQ(settings.string("words"), "click") << "readers see the last value before it is written";
    EXPECT_FALSE(settings.object("gone")) << "and a removal at once";
    EXPECT_EQ(settings.integer("second"), 2);

    store.release();
    EXPECT_EQ(read.get(), 4096);
    settings.waitForSaves();
    EXPECT_EQ(store.writes(), (std::vector<std::string>{"budget=4096", "first=1", R"(words="click")", "-gone", "second=2"}))
        << "a key changed again before its write came round is written once, with its last value";
    EXPECT_EQ(settings.string("words"), "click");
    EXPECT_EQ(settings.failedSaves(), 0);
}

TEST(QueuedDefaults, AFailedWriteKeepsTheValueForTheRunAndTheStoresOldOne)
{
    NotingStore store;
    store.set("budget", 4096);
    QueuedDefaults settings(store);
    store.refuse = true;
    settings.set("budget", 512);
    settings.waitForSaves();
    EXPECT_EQ(settings.failedSaves(), 1);
    EXPECT_EQ(settings.integer("budget"), 512) << "the run goes on with the value the user chose";
    EXPECT_EQ(store.integer("budget"), 4096);

    store.refuse = false;
    settings.set("budget", 1024);
    settings.waitForSaves();
    EXPECT_EQ(store.integer("budget"), 1024) << "the next change is written";
}

TEST(QueuedDefaults, GoingAwayWaitsForEveryQueuedWrite)
{
    testing::ScratchFolder scratch("queued-defaults");
    const std::filesystem::path file = scratch.path() / "defaults.json";
    {
        selvy::FileDefaults store(file);
        QueuedDefaults settings(store);
        for (int i = 0; i < 50; ++i) settings.set("count." + std::to_string(i % 5), i);
        settings.set("ks12.osc", "/live/play");
    }
    const selvy::FileDefaults reopened(file);
    for (int key = 0; key < 5; ++key) EXPECT_EQ(reopened.integer("count." + std::to_string(key)), 45 + key);
    EXPECT_EQ(reopened.string("ks12.osc"), "/live/play");
}

}  // namespace

}  // namespace kestrova
