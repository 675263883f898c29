#pragma once

#include "packs/FolderWatcher.h"
#include "packs/SoundLibrary.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace selvy {

/// Keeps the app's sound library in step with "sound-library.json" and tells it when the
/// system folder's tree may have changed. Watches the whole system folder; after each batch
/// it reads the file again, hands a library that differs from `current` to `onChange`, then
/// calls `onTree`. A file that is there but cannot be read or is not a JSON object (another
/// program half-way through writing it) is no change: `current` stays and nothing is called
/// but `onTree`. A file that is gone reads as the defaults. Belongs to the thread the
/// executor runs work on (the app's main thread): construct, start, stop, assign `current`
/// and destroy there. Once destroyed, no callback runs, even for a batch already posted.
///
/// Given `readOn`, a batch never touches the disk on the executor's thread: the file is read
/// by a task handed to `readOn` (a worker), which posts what it read back through the
/// executor, where `onChange` and then `onTree` follow as above, once per read. Batches that
/// come while a read waits to start are answered by that read; a read that finds the file as
/// the last settled read left it (same identity, size and change times) does not open it, so
/// changes elsewhere in the folder cost one look-up off the thread; and a read that started
/// later wins over one that started earlier but finished after it. A task given to `readOn`
/// holds the watcher only weakly: one that runs after the watcher is gone does nothing.
class SoundLibraryWatcher {
public:
    /// `readOn` empty: the file is read on the executor's thread, as each batch arrives.
    SoundLibraryWatcher(std::filesystem::path userLibrary, std::function<void(const SoundLibrary&)> onChange,
                        std::function<void()> onTree, WatchExecutor executor, WatchExecutor readOn = {});
    ~SoundLibraryWatcher();
    SoundLibraryWatcher(const SoundLibraryWatcher&) = delete;
    SoundLibraryWatcher& operator=(const SoundLibraryWatcher&) = delete;

    /// (Re)starts watching the system folder, making it when missing; 0.4 s latency.
    void start();
    /// Stops watching.
    void stop();
    /// True while watching.
    bool isWatching() const;

    /// Reads the file again, on the calling thread; true (after calling `onChange`) when the
    /// library changed.
    bool reload();
    /// How many reads the watcher has handed to `readOn` so far (a burst of batches counts
    /// once), and how many of them opened the file (the others found it as it was); figures.
    int64_t readsStarted() const;
    int64_t filesRead() const;

    /// The library as last read or set. Assigning calls nothing: an owner that saves the
    /// library assigns what it saved, so the batch its own write causes finds no change.
    const SoundLibrary& current() const { return m_state->current; }
    void setCurrent(SoundLibrary library) { m_state->current = std::move(library); }

    const std::filesystem::path& userLibrary() const { return m_userLibrary; }

private:
    struct Reads;
    struct State {
        SoundLibrary current;
        std::function<void(const SoundLibrary&)> onChange;
        std::function<void()> onTree;
        /// The order of the last read whose library was taken (executor's thread): a read that
        /// started earlier and ends later is behind it.
        int64_t lastTaken = 0;
    };
    static bool reloadInto(State& state, const std::filesystem::path& userLibrary);
    /// Takes a read's library when it differs from `current`; none: the file gave nothing new.
    static void take(State& state, std::optional<SoundLibrary> read);
    /// Asks `readOn` for a read unless one is waiting to start (executor's thread).
    static void requestRead(const std::weak_ptr<State>& state, const std::shared_ptr<Reads>& reads, const std::filesystem::path& userLibrary,
                            const WatchExecutor& executor, const WatchExecutor& readOn);

    std::filesystem::path m_userLibrary;
    WatchExecutor m_executor;
    WatchExecutor m_readOn;
    std::shared_ptr<Reads> m_reads;
    std::shared_ptr<State> m_state;
    std::unique_ptr<FolderWatcher> m_watcher;
};

}  // namespace selvy
