#include "packs/FolderWatcher.h"

#include "foundation/FolderListing.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace selvy {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                             IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

/// One running inotify stream and the thread that reads it. Everything but the two
/// descriptors and the thread handle belongs to that thread alone.
struct FolderWatcher::Stream {
    using Clock = std::chrono::steady_clock;

    int inotifyFd = -1;
    int wakeFd = -1;
    std::thread reader;
    fs::path root;
    Clock::duration latency;
    std::shared_ptr<const std::function<void()>> onChange;
    WatchExecutor executor;
    std::unordered_map<int, fs::path> watches;

    ~Stream()
    {
        if (reader.joinable()) {
            const uint64_t one = 1;
            // The reader wakes on this and ends; a failed write cannot happen on an eventfd
            // that is not at its maximum count.
            [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
            reader.join();
        }
        if (wakeFd >= 0) ::close(wakeFd);
        if (inotifyFd >= 0) ::close(inotifyFd);
    }

    bool addWatch(const fs::path& folder)
    {
        const int wd = inotify_add_watch(inotifyFd, folder.c_str(), kEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
        if (wd < 0) return false;  // gone already, unreadable, or the system's watch limit reached
        watches[wd] = folder;
        return true;
    }

    void watchTree(const fs::path& folder)
    {
        if (!addWatch(folder)) return;
        // Sorted, so that when the system's watch limit is reached the same folders go unwatched
        // every time. A folder that cannot be listed is passed over.
        FolderListing::walk(folder, {.skipHidden = false}, [&](const FolderListing::WalkedEntry& walked) {
            if (walked.entry.isFolder) addWatch(walked.entry.path);
        });
    }

    void forgetTree(const fs::path& folder)
    {
        for (auto it = watches.begin(); it != watches.end();) {
            const auto relative = it->second.lexically_relative(folder);
            if (!relative.empty() && *relative.begin() != "..") {
                inotify_rm_watch(inotifyFd, it->first);
                it = watches.erase(it);
            } else {
                ++it;
            }
        }
    }

    /// Reads every pending event, keeps the watches in step with the tree, and says whether
    /// anything in the tree changed.
    bool drain()
    {
        bool changed = false;
        alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
        for (;;) {
            const ssize_t n = ::read(inotifyFd, buffer.data(), buffer.size());
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // Events were lost, new folders among them perhaps: look at the whole tree again.
                    watchTree(root);
                    changed = true;
                    continue;
                }
                if (event->mask & IN_IGNORED) {
                    watches.erase(event->wd);
                    continue;
                }
                changed = true;
                const auto folder = watches.find(event->wd);
                if (folder == watches.end() || event->len == 0 || !(event->mask & IN_ISDIR)) continue;
                const fs::path child = folder->second / event->name;
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    watchTree(child);
                else if (event->mask & IN_MOVED_FROM)
                    forgetTree(child);
            }
        }
        return changed;
    }

    void deliver() const
    {
        if (executor) {
            executor([change = onChange] { (*change)(); });
        } else {
            (*onChange)();
        }
    }

    void run()
    {
        std::optional<Clock::time_point> lastDelivery;
        bool pending = false;
        for (;;) {
            int timeout = -1;
            if (pending) {
                const auto left = *lastDelivery + latency - Clock::now();
                timeout = static_cast<int>(std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
            }
            std::array<pollfd, 2> fds{{{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}}};
            const int ready = ::poll(fds.data(), fds.size(), timeout);
            if (ready < 0 && errno != EINTR) return;
            if (ready > 0 && fds[1].revents) return;
            const auto now = Clock::now();
            if (ready > 0 && (fds[0].revents & POLLIN) && drain()) {
                // The first change after a quiet spell goes out at once; later ones wait for
                // the end of the spell and go out together.
                if (!pending && (!lastDelivery || now - *lastDelivery >= latency)) {
                    deliver();
                    lastDelivery = now;
                } else {
                    pending = true;
                }
            }
            if (pending && Clock::now() >= *lastDelivery + latency) {
                deliver();
                lastDelivery = Clock::now();
                pending = false;
            }
        }
    }
};

FolderWatcher::FolderWatcher(std::string path, double latency, std::function<void()> onChange, WatchExecutor executor)
    : m_path(std::move(path)),
      m_latency(latency),
      m_onChange(std::make_shared<const std::function<void()>>(std::move(onChange))),
      m_executor(std::move(executor))
{
}

FolderWatcher::~FolderWatcher() { stop(); }

void FolderWatcher::start()
{
    stop();
    if (m_path.empty() || !*m_onChange) return;
    auto stream = std::make_unique<Stream>();
    stream->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (stream->inotifyFd < 0) return;
    stream->root = fs::path(m_path);
    // A folder that cannot be watched at all leaves the watcher stopped, as a stream that
    // cannot be created does. The whole tree is watched before start returns, so every
    // change from then on is seen.
    if (!stream->addWatch(stream->root)) return;
    stream->watchTree(stream->root);
    stream->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stream->wakeFd < 0) return;
    stream->latency = std::chrono::duration_cast<Stream::Clock::duration>(std::chrono::duration<double>(std::max(0.0, m_latency)));
    stream->onChange = m_onChange;
    stream->executor = m_executor;
    m_watchesAtStart = static_cast<int64_t>(stream->watches.size());
    stream->reader = std::thread([s = stream.get()] { s->run(); });
    m_stream = std::move(stream);
}

void FolderWatcher::stop()
{
    m_stream.reset();
    m_watchesAtStart = 0;
}

bool FolderWatcher::isRunning() const { return m_stream != nullptr; }

}  // namespace selvy
