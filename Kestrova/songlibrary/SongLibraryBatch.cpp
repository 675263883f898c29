// The Song Library's one batch runner: its settings taken as each run starts, the library
// busy while it runs, and the songs it changed read again when it ends.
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
    // A guide conversion, Make consistent and a restore change what every song's page reads
    // (the guide kind, the click racks, the set itself): every song is read again when next
    // shown, not only those the run reached. A one-song rewrite drops only its own.
    const bool manySongs = outcome.kind == BatchKind::toCues || outcome.kind == BatchKind::toDrumRack ||
                           outcome.kind == BatchKind::makeConsistent || outcome.kind == BatchKind::restore;
    if (manySongs) {
        m_selection->forgetAllInspections();
    } else {
        for (const fs::path& set : reached) m_selection->forgetInspection(set);
    }
    if (const auto& selected = m_selection->selectedSet(); selected && song(*selected)) m_selection->refreshInspection(*selected);
}

}  // namespace kestrova
