#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace selvy {
class UserDefaults;
}
namespace selvy::ui {
class WaveformPeaks;
}

namespace kestrova {

class SongLibraryModel;
namespace preview {
class MixCache;
}

/// The app's caches the Song Library reads through: the waveform peaks of a song's map and the
/// preview mixes a song opened for editing is warmed into.
struct SongLibraryPreviewServices {
    /// The peaks reader; its cache folder "Kestrova12/Waveforms" is the preview player's.
    std::shared_ptr<selvy::ui::WaveformPeaks> peaks;
    std::shared_ptr<preview::MixCache> mixCache;
    /// The preview skip words; must outlive the library.
    const selvy::UserDefaults* defaults = nullptr;
    /// Where a warm-up's render runs, so a long render holds none of the library's own reads;
    /// must outlive the library.
    QThreadPool* renders = nullptr;
};

/// The waveform of a song's map: 1,400 peaks over the audio its set's stem tracks play (skip
/// words applied), laid over the longest file; none when the set plays no audio. A cache hit
/// marks the peaks file as just used, so the preview cache's budget removes it last. Reads the
/// set and the audio: any thread but the window's.
std::optional<std::vector<float>> songMapPeaks(selvy::ui::WaveformPeaks& peaks, const std::filesystem::path& set,
                                               const selvy::UserDefaults& defaults);

/// Sets the library's map waveform reader and its preview warm-up (the stems of the song's
/// folder, skip words applied, rendered into the mix cache) over the app's caches.
void connectSongLibraryPreviews(SongLibraryModel& library, SongLibraryPreviewServices services);

}  // namespace kestrova
