#pragma once

#include "packs/FolderWatcher.h"
#include "packs/SoundLibrary.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace selvy {

/// Keeps the app's sound library in step with "sound-library.json" and tells it when the
/// system folder's tree may have changed. Watches the whole system folder; after each batch
/// it reads the file again, hands a library that differs from `current` to `onChange`, then
/// calls `onTree`. A file that is there but cannot be read or is not a JSON object (another
/// program half-way through writing it) is no change: `current` stays and nothing is called
/// but `onTree`. A file that is gone reads as the defaults. Belongs to the thread the
/// executor runs work on (the app's main thread): construct, start, stop, assign `current`
/// and destroy there. Once destroyed, no callback runs, even for a batch already posted.
class SoundLibraryWatcher {
public:
    SoundLibraryWatcher(std::filesystem::path userLibrary, std::function<void(const SoundLibrary&)> onChange,
                        std::function<void()> onTree, WatchExecutor executor);
    ~SoundLibraryWatcher();
    SoundLibraryWatcher(const SoundLibraryWatcher&) = delete;
    SoundLibraryWatcher& operator=(const SoundLibraryWatcher&) = delete;

    /// (Re)starts watching the system folder, making it when missing; 0.4 s latency.
    void start();
    /// Stops watching.
    void stop();
    /// True while watching.
    bool isWatching() const;

    /// Reads the file again; true (after calling `onChange`) when the library changed.
    bool reload();

    /// The library as last read or set. Assigning calls nothing: an owner that saves the
    /// library assigns what it saved, so the batch its own write causes finds no change.
    const SoundLibrary& current() const { return m_state->current; }
    void setCurrent(SoundLibrary library) { m_state->current = std::move(library); }

    const std::filesystem::path& userLibrary() const { return m_userLibrary; }

private:
    struct State {
        SoundLibrary current;
        std::function<void(const SoundLibrary&)> onChange;
        std::function<void()> onTree;
    };
    static bool reloadInto(State& state, const std::filesystem::path& userLibrary);

    std::filesystem::path m_userLibrary;
    WatchExecutor m_executor;
    std::shared_ptr<State> m_state;
    std::unique_ptr<FolderWatcher> m_watcher;
};

}  // namespace selvy
