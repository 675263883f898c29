// The Song Library's one batch runner: its settings taken as each run starts, the library
// busy while it runs, and the songs a run reached read again when it ends.
#include "batch/LibraryBatchRunner.h"
#include "songlibrary/SongLibraryModel.h"
#include "songlibrary/SongLibraryModelImpl.h"

#include <set>

namespace kestrova {

namespace fs = std::filesystem;

LibraryBatchRunner& SongLibraryModel::batchRunner()
{
    if (m_impl->batchRunner) return *m_impl->batchRunner;
    m_impl->batchRunner = std::make_unique<LibraryBatchRunner>(fs::path(), nullptr);
    LibraryBatchRunner& runner = *m_impl->batchRunner;
    runner.setContextSource([this]() -> std::optional<BatchRunContext> {
        // One rewrite at a time, and none without a library to keep it inside.
        const std::optional<fs::path> root = libraryRoot();
        if (m_working || !root) return std::nullopt;
        std::shared_ptr<LibraryCoreOps> ops;
        if (m_services.batchOps) {
            ops = m_services.batchOps();
        } else {
            ops = std::make_shared<LazyLibraryOps>(m_services.environment ? m_services.environment() : selvy::Environment{},
                                                     m_services.findUserLibrary);
        }
        return BatchRunContext{*root, std::move(ops)};
    });
    connect(&runner, &LibraryBatchRunner::workingChanged, this, [this](bool on) {
        if (on) setWorking(true);
    });
    connect(&runner, &LibraryBatchRunner::finished, this, [this](const BatchOutcome& outcome) { batchEnded(outcome); });
    return runner;
}

void SongLibraryModel::batchEnded(const BatchOutcome& outcome)
{
    std::set<fs::path> reached;
    for (const BatchSongResult& result : outcome.results) reached.insert(result.song.set);
    std::vector<LibrarySong> touched;
    for (const LibrarySong& listed : *m_songs)
        if (reached.contains(listed.als)) touched.push_back(listed);
    m_working = false;
    emit workingChanged(false);
    m_pass->batchEnded(std::move(touched));
    if (const auto& selected = m_selection->selectedSet(); selected && reached.contains(*selected)) {
        const fs::path set = *selected;
        m_selection->forgetInspection(set);
        m_selection->refreshInspection(set);
    }
}

}  // namespace kestrova
