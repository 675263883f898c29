#pragma once

#include "foundation/UserDefaults.h"

#include <QThreadPool>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kestrova {

/// The app's settings over a store that writes to disk: a change is seen by every reader at
/// once and written to the store on a serial queue of its own, so the window never waits for
/// the disk. Values are kept in memory once read or set, so a read never waits for a write in
/// progress either; every change must therefore come through this object. Writes keep the
/// order of the changes, and a key changed again before its write came round is written once,
/// with its last value. A write that fails keeps the new value in
/// memory for this run (the store keeps its old one) and is reported on stderr. Destroying it
/// waits for every pending write. Safe to call from any thread.
class QueuedDefaults : public selvy::UserDefaults {
public:
    /// `store` must outlive this object.
    explicit QueuedDefaults(selvy::UserDefaults& store);
    ~QueuedDefaults() override;
    QueuedDefaults(const QueuedDefaults&) = delete;
    QueuedDefaults& operator=(const QueuedDefaults&) = delete;

    std::optional<nlohmann::json> object(std::string_view key) const override;
    /// Never throws: the write happens later on the queue.
    void set(std::string_view key, nlohmann::json value) override;
    /// Never throws: the removal happens later on the queue.
    void remove(std::string_view key) override;

    /// Blocks until every change made so far is written (or has failed). Call it before quitting.
    void waitForSaves();
    /// How many writes failed so far.
    int failedSaves() const;

private:
    /// A change not yet written: its value (none for a removal) and its place in the order.
    struct Pending {
        std::optional<nlohmann::json> value;
        uint64_t order = 0;
    };
    void enqueue(std::string_view key, std::optional<nlohmann::json> value);
    void write(const std::string& key, uint64_t order);

    selvy::UserDefaults& m_store;
    mutable std::mutex m_mutex;
    /// Every key read or set so far with its value (none: absent).
    mutable std::map<std::string, std::optional<nlohmann::json>, std::less<>> m_known;
    std::map<std::string, Pending, std::less<>> m_pending;
    uint64_t m_nextOrder = 0;
    int m_failed = 0;
    /// Last, so it is destroyed first: its destructor waits for the writes, which use the above.
    QThreadPool m_queue;
};

}  // namespace kestrova
