#include "packs/SoundLibraryWatcher.h"

#include "foundation/FileError.h"
#include "packs/GuidePack.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// The library in the file now; none while the file is there but unreadable or not a JSON
/// object, which is how a file looks while another program rewrites it in place.
std::optional<SoundLibrary> readSettled(const fs::path& userLibrary)
{
    const fs::path file = SoundLibrary::fileURL(userLibrary);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return SoundLibrary::read(userLibrary);
    std::string bytes;
    try {
        bytes = readFile(file);
    } catch (const FileError&) {
        return std::nullopt;
    }
    const nlohmann::json object = nlohmann::json::parse(bytes, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    return SoundLibrary::fromJSON(object);
}

/// What tells one state of the file from another without opening it: a file replaced by a
/// rename is another inode, one written in place has another size or change time.
struct FileStamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

/// The file's stamp; a missing file has the empty one; none when it cannot be looked up.
std::optional<FileStamp> stampOf(const fs::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileStamp{};
        return std::nullopt;
    }
    return FileStamp{true,
                     static_cast<uint64_t>(info.st_dev),
                     static_cast<uint64_t>(info.st_ino),
                     static_cast<int64_t>(info.st_size),
                     static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                     static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

/// Runs `work` through the executor, or at once when there is none.
void runThrough(const WatchExecutor& executor, std::function<void()> work)
{
    if (executor) executor(std::move(work));
    else work();
}

}  // namespace

/// The reads handed to `readOn`, shared by the watcher and its read tasks.
struct SoundLibraryWatcher::Reads {
    /// A read was handed over and has not started: later batches leave it to that read.
    std::atomic<bool> waiting{false};
    std::atomic<int64_t> handedOver{0};
    std::atomic<int64_t> started{0};
    std::atomic<int64_t> filesRead{0};
    std::mutex mutex;
    /// The file as the last settled read found it (guarded by `mutex`).
    std::optional<FileStamp> settled;

    /// The library in the file when it changed since the last settled read; none when it did
    /// not, or when it is caught half-written. Any thread.
    std::optional<SoundLibrary> readIfChanged(const fs::path& userLibrary)
    {
        const std::optional<FileStamp> stamp = stampOf(SoundLibrary::fileURL(userLibrary));
        {
            const std::lock_guard lock(mutex);
            if (stamp && settled == stamp) return std::nullopt;
        }
        filesRead.fetch_add(1);
        std::optional<SoundLibrary> read = readSettled(userLibrary);
        if (read) {
            const std::lock_guard lock(mutex);
            settled = stamp;
        }
        return read;
    }
};

SoundLibraryWatcher::SoundLibraryWatcher(fs::path userLibrary, std::function<void(const SoundLibrary&)> onChange,
                                         std::function<void()> onTree, WatchExecutor executor, WatchExecutor readOn)
    : m_userLibrary(std::move(userLibrary)),
      m_executor(std::move(executor)),
      m_readOn(std::move(readOn)),
      m_reads(std::make_shared<Reads>())
{
    // The stamp first: a change made while the file is read makes the next read look again.
    if (m_readOn) m_reads->settled = stampOf(SoundLibrary::fileURL(m_userLibrary));
    m_state = std::make_shared<State>(State{.current = SoundLibrary::read(m_userLibrary), .onChange = std::move(onChange), .onTree = std::move(onTree)});
}

SoundLibraryWatcher::~SoundLibraryWatcher() { stop(); }

void SoundLibraryWatcher::start()
{
    stop();
    const fs::path folder = SoundLibrary::fileURL(m_userLibrary).parent_path();
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    // The batch holds the state weakly: a batch that reaches the owner's thread after this
    // watcher is gone does nothing.
    std::weak_ptr<State> weak = m_state;
    const fs::path userLibrary = m_userLibrary;
    m_watcher = std::make_unique<FolderWatcher>(
        folder.string(), 0.4,
        [weak, userLibrary, reads = m_reads, executor = m_executor, readOn = m_readOn] {
            if (readOn) {
                requestRead(weak, reads, userLibrary, executor, readOn);
                return;
            }
            if (auto state = weak.lock()) reloadInto(*state, userLibrary);
            // onChange may have let the owner drop this watcher; look again.
            if (auto state = weak.lock(); state && state->onTree) state->onTree();
        },
        m_executor);
    m_watcher->start();
}

void SoundLibraryWatcher::stop() { m_watcher.reset(); }

bool SoundLibraryWatcher::isWatching() const { return m_watcher && m_watcher->isRunning(); }

bool SoundLibraryWatcher::reload() { return reloadInto(*m_state, m_userLibrary); }

int64_t SoundLibraryWatcher::readsStarted() const { return m_reads->handedOver.load(); }

int64_t SoundLibraryWatcher::filesRead() const { return m_reads->filesRead.load(); }

void SoundLibraryWatcher::requestRead(const std::weak_ptr<State>& state, const std::shared_ptr<Reads>& reads, const fs::path& userLibrary,
                                      const WatchExecutor& executor, const WatchExecutor& readOn)
{
    if (state.expired() || reads->waiting.exchange(true)) return;
    reads->handedOver.fetch_add(1);
    std::weak_ptr<Reads> weakReads = reads;
    readOn([state, weakReads, userLibrary, executor] {
        const std::shared_ptr<Reads> alive = weakReads.lock();
        if (!alive || state.expired()) return;
        // From here on a batch asks for a read of its own: this one may be too early for it.
        alive->waiting.store(false);
        const int64_t order = alive->started.fetch_add(1) + 1;
        std::optional<SoundLibrary> read = alive->readIfChanged(userLibrary);
        runThrough(executor, [state, order, read = std::move(read)]() mutable {
            // A read that found nothing new says the file is as an earlier read found it; one
            // that brings a library is behind any later read whose library was taken.
            if (auto owner = state.lock(); owner && read && order > owner->lastTaken) {
                owner->lastTaken = order;
                take(*owner, std::move(read));
            }
            // onChange may have let the owner drop this watcher; look again.
            if (auto owner = state.lock(); owner && owner->onTree) owner->onTree();
        });
    });
}

void SoundLibraryWatcher::take(State& state, std::optional<SoundLibrary> read)
{
    if (!read || *read == state.current) return;
    state.current = std::move(*read);
    if (state.onChange) state.onChange(SoundLibrary(state.current));
}

bool SoundLibraryWatcher::reloadInto(State& state, const fs::path& userLibrary)
{
    auto fresh = readSettled(userLibrary);
    if (!fresh || *fresh == state.current) return false;
    state.current = std::move(*fresh);
    // A copy: the owner may assign `current` from inside its callback.
    if (state.onChange) state.onChange(SoundLibrary(state.current));
    return true;
}

}  // namespace selvy
