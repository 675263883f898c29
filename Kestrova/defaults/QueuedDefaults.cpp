#include "defaults/QueuedDefaults.h"

#include "common/OffMainThread.h"

#include <iostream>

namespace kestrova {

QueuedDefaults::QueuedDefaults(selvy::UserDefaults& store) : m_store(store)
{
    m_queue.setMaxThreadCount(1);
    // The queue's thread stays for the whole run: a settings change every few seconds would
    // otherwise start a thread each time.
    m_queue.setExpiryTimeout(-1);
}

QueuedDefaults::~QueuedDefaults()
{
    waitForSaves();
    // Each write ends inside the lock; taking it once more orders the last one before the maps
    // go, by a lock ThreadSanitizer sees as well as by the queue's wait, which it cannot.
    const std::lock_guard lock(m_mutex);
}

std::optional<nlohmann::json> QueuedDefaults::object(std::string_view key) const
{
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_known.find(key); found != m_known.end()) return found->second;
    }
    std::optional<nlohmann::json> stored = m_store.object(key);
    std::lock_guard lock(m_mutex);
    // A change made meanwhile is newer than what the store answered.
    return m_known.try_emplace(std::string(key), std::move(stored)).first->second;
}

void QueuedDefaults::set(std::string_view key, nlohmann::json value) { enqueue(key, std::move(value)); }

void QueuedDefaults::remove(std::string_view key) { enqueue(key, std::nullopt); }

void QueuedDefaults::enqueue(std::string_view key, std::optional<nlohmann::json> value)
{
    std::string name(key);
    uint64_t order = 0;
    {
        std::lock_guard lock(m_mutex);
        order = ++m_nextOrder;
        m_known[name] = value;
        m_pending[name] = Pending{std::move(value), order};
    }
    detail::startHandedOver(m_queue, [this, name = std::move(name), order] { write(name, order); });
}

void QueuedDefaults::write(const std::string& key, uint64_t order)
{
    std::optional<nlohmann::json> value;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_pending.find(key);
        // A later change of the key is on the queue behind this one and writes its own value.
        if (found == m_pending.end() || found->second.order != order) return;
        value = found->second.value;
    }
    try {
        if (value) m_store.set(key, *value);
        else m_store.remove(key);
    } catch (const std::exception& error) {
        // The run keeps the new value in memory; the store keeps the one it had.
        std::cerr << error.what() << '\n';
        std::lock_guard lock(m_mutex);
        ++m_failed;
    }
    std::lock_guard lock(m_mutex);
    if (const auto found = m_pending.find(key); found != m_pending.end() && found->second.order == order) m_pending.erase(found);
}

void QueuedDefaults::waitForSaves() { detail::waitForDoneHandedOver(m_queue); }

int QueuedDefaults::failedSaves() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

}  // namespace kestrova
