#include "packs/SoundLibraryWatcher.h"

#include "foundation/FileError.h"
#include "packs/GuidePack.h"

#include <nlohmann/json.hpp>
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

}  // namespace

SoundLibraryWatcher::SoundLibraryWatcher(fs::path userLibrary, std::function<void(const SoundLibrary&)> onChange,
                                         std::function<void()> onTree, WatchExecutor executor)
    : m_userLibrary(std::move(userLibrary)),
      m_executor(std::move(executor)),
      m_state(std::make_shared<State>(State{SoundLibrary::read(m_userLibrary), std::move(onChange), std::move(onTree)}))
{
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
        [weak, userLibrary] {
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
