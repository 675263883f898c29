#pragma once

#include "importer/MultiTracksDetector.h"
#include "importer/SetTime.h"
#include "liveset/SetLocators.h"
#include "liveset/TempoAutomation.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Reading a MultiTracks download: its folder name, its set's locators, tempo, meter and
/// track order, and its measured stems.
namespace selvy::MultiTracksImporter {

/// A stem file of the download.
struct Stem {
    std::string baseName;  ///< the file name without its extension
    std::string fileName;  ///< as listed in the stems folder
    bool operator==(const Stem&) const = default;
};

/// A stem's playing time and rate; (0, 44100) when it could not be measured.
struct StemMeasure {
    double duration = 0;
    double sampleRate = 44100;
    bool operator==(const StemMeasure&) const = default;
};

/// A time-signature event of the download's set: its time and its Live meter code as text.
struct MeterEvent {
    double time = 0;
    std::string code;
    bool operator==(const MeterEvent&) const = default;
};

/// Everything the import learns from a download before it touches the skeleton.
struct DownloadReading {
    MultiTracksDetector::ParsedName name;             ///< from the download folder's name
    std::vector<liveset::StoredLocator> markers;  ///< the set's locators, in document order
    std::vector<TimedValue> tempoEvents;              ///< (beat, bpm), in document order
    std::optional<liveset::UnreadableTempoPoint> unreadableTempo;  ///< the first tempo point whose value is no finite number
    std::optional<double> downloadTempo;              ///< the first stored tempo event's bpm
    std::optional<std::string> timeSignature;         ///< the earliest meter event's code text
    std::vector<MeterEvent> meterEvents;              ///< every meter event, by time (stored order among equal times)
    std::vector<Stem> stems;                          ///< in play order
    std::map<std::string, StemMeasure> measures;      ///< by file name
    double endBeats = 80;                             ///< the song's length in beats; a length measured from audio, not a grid position
    std::filesystem::path stemsFolder;
};

/// Reads the download whose set is `downloadSet`, with its stems in the folder `stemsFolder`
/// beside it, and measures every stem. Throws `ImportError::noStemsFolder` when that folder
/// cannot be listed, and the read, inflate or parse error of a set that cannot be opened.
/// Locators, tempo or meter events whose numbers are not finite are passed over (the first such
/// tempo point is kept in `unreadableTempo`, for the import to refuse). Writes nothing.
DownloadReading readDownload(const std::filesystem::path& downloadSet, std::string_view stemsFolder);

}  // namespace selvy::MultiTracksImporter
