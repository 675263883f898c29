#include "songlibrary/views/SongLibraryPreviews.h"

#include "SelvyUI/WaveformPeaks.h"
#include "cards/StemFiles.h"
#include "importer/StemLocator.h"
#include "editor/SongEditorModel.h"
#include "songlibrary/SongLibraryModel.h"
#include "common/OffMainThread.h"
#include "preview/MixCache.h"
#include "preview/StemMixPlayer.h"

#include <QThreadPool>

namespace kestrova {

namespace {

/// As many peaks as the map has room for, whatever the song's length.
constexpr int kMapPeakCount = 1400;

}  // namespace

std::optional<std::vector<float>> songMapPeaks(selvy::ui::WaveformPeaks& peaks, const std::filesystem::path& set,
                                               const selvy::UserDefaults& defaults)
{
    const std::vector<std::filesystem::path> files = selvy::cards::stemSampleFiles(set, defaults);
    if (files.empty()) return std::nullopt;
    return peaks.merged(files, kMapPeakCount, selvy::cards::longestAudioDuration(files), preview::StemMixPlayer::waveformFolder,
                        [](const std::filesystem::path& file) { preview::touchCacheEntry(file); });
}

void connectSongLibraryPreviews(SongLibraryModel& library, SongLibraryPreviewServices services)
{
    auto loadPeaks = [peaks = services.peaks, defaults = services.defaults](const std::filesystem::path& set) {
        return songMapPeaks(*peaks, set, *defaults);
    };
    auto warmPreview = [cache = services.mixCache, defaults = services.defaults, renders = services.renders](const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> stems = previewStemFiles(folder, selvy::StemLocator::previewSkipWords(*defaults));
        if (stems.empty()) return;
        // The mix holds the cache, so a shell that goes before the render ends leaves it whole.
        selvy::startHandedOver(*renders, [cache, stems = std::move(stems)] {
            const BackgroundNiceness nicer;
            cache->renderedMix(stems);
        });
    };
    library.selection().setPeaksReader(std::move(loadPeaks));
    library.editing().setPreviewWarmUp(std::move(warmPreview));
}

}  // namespace kestrova
