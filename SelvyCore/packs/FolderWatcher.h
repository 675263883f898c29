#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace selvy {

/// The notification the app posts when the installed guide families changed on disk.
inline constexpr std::string_view guideFamiliesChangedNotification = "SelvyGuideFamiliesChanged";

/// Runs a piece of work on the thread its owner chose (the app points it at its main thread).
/// It must hand the work over and return without waiting for it: the watcher's thread calls
/// it, and `stop` on the owner's thread waits for that thread. An empty executor runs the
/// work at once, on the watcher's own thread.
using WatchExecutor = std::function<void(std::function<void()>)>;

/// Watches one folder tree (inotify, with a watch on every folder below it, new ones added as
/// they appear) and calls `onChange` through the executor once per batch of changes. The first
/// change after a quiet spell is delivered at once; changes that follow within `latency`
/// seconds of a delivery are gathered into one more delivery at the end of that spell.
/// A batch says only that something changed, never what. start/stop/destruction belong to
/// the owner's thread; events are read on a thread of the watcher's own. A batch already
/// handed to the executor is still delivered after `stop`.
class FolderWatcher {
public:
    FolderWatcher(std::string path, double latency, std::function<void()> onChange, WatchExecutor executor = {});
    /// Stops the watching first.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    /// (Re)starts watching `path`. An empty path, a folder that cannot be watched or a system
    /// without inotify leaves the watcher stopped, silently. When the system's limit of
    /// watches is reached, the folders beyond it go unwatched.
    void start();
    /// Stops watching; `start` may be called again.
    void stop();
    /// True while a stream of events is running.
    bool isRunning() const;

    /// The folders watched when the running stream started; 0 while stopped.
    int64_t watchCount() const { return m_watchesAtStart; }
    const std::string& path() const { return m_path; }
    double latency() const { return m_latency; }

private:
    struct Stream;
    std::string m_path;
    double m_latency;
    std::shared_ptr<const std::function<void()>> m_onChange;
    WatchExecutor m_executor;
    std::unique_ptr<Stream> m_stream;
    int64_t m_watchesAtStart = 0;
};

}  // namespace selvy
