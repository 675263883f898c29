#pragma once

#include "batch/LibraryBatchRunner.h"
#include "songlibrary/SongLibraryModel.h"

#include "foundation/HandedOver.h"

#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace selvy {
class FolderWatcher;
}

namespace kestrova {

/// What the Song Library keeps besides the values it shows: its workers, which scan and which
/// watcher start are the newest, the watcher.
struct SongLibraryModel::Impl {
    Impl()
    {
        reads.setMaxThreadCount(2);
        pass.setMaxThreadCount(1);
        writes.setMaxThreadCount(1);
    }
    /// Waits for every worker, so none posts to the model once it goes.
    void joinAll()
    {
        batchRunner.reset();
        selvy::waitForDoneHandedOver(pass);
        selvy::waitForDoneHandedOver(reads);
        selvy::waitForDoneHandedOver(writes);
        // The workers' parse counts are atomic increments into this object. Reading the count
        // once more orders them before its memory goes by the count's own synchronisation, which
        // ThreadSanitizer sees, as well as by the pools' waits, which it cannot.
        (void)setsParsed.load(std::memory_order_acquire);
    }

    QThreadPool reads;   ///< the scan, the index, the song reads, the watcher's start
    QThreadPool pass;    ///< the pass over the cards, one at a time
    QThreadPool writes;  ///< the index writes, in the order they are made
    std::atomic<int64_t> setsParsed{0};
    uint64_t scanGeneration = 0;
    uint64_t watchGeneration = 0;
    bool screenShown = false;
    std::shared_ptr<selvy::FolderWatcher> watcher;
    std::unique_ptr<LibraryBatchRunner> batchRunner;
    double watchStartSeconds = 0;
    int64_t folderChangesHeard = 0;
};

}  // namespace kestrova
