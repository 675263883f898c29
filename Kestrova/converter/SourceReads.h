#pragma once

#include "job/ConvertJob.h"
#include "converter/SourceScan.h"
#include "foundation/Environment.h"
#include "foundation/Uuid.h"
#include "sources/DownloadFacts.h"
#include "sources/KeptSets.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

/// A pending offer to unzip the zipped downloads of a source folder.
struct ZipPrompt {
    selvy::Uuid id = selvy::Uuid::random();
    std::filesystem::path folder;
    std::vector<DownloadZip> zips;
    int64_t bytes = 0;
};

/// What the file system says about one download: whether the song library has it already,
/// its resumable draft, and otherwise its stems, the stems that must not be transposed and
/// the set's named locators and meter. The download's facts (stems, sections, meter) are read
/// only when neither holds.
struct DownloadRead : selvy::sources::DownloadFacts {
    std::filesystem::path songFolder{};
    std::filesystem::path setFile{};
    bool alreadyConverted = false;
    std::optional<ConvertJob> draft{};
};

/// What the file system says about a folder of stems: its audio files and, when there are
/// any, whether the song library has it already, its resumable draft otherwise, and the
/// stems that must not be transposed.
struct StemFolder {
    std::vector<std::string> stems{};
    bool alreadyConverted = false;
    std::optional<ConvertJob> draft{};
    std::set<std::string> unpitched{};
};

/// Reading what a source holds before it becomes a job. Reads only; safe on any thread, no Qt.
namespace SourceReads {

/// Reads the download's set once; with `kept`, keeps it there for the song's build.
DownloadRead readDownload(const std::filesystem::path& songFolder, const std::filesystem::path& setFile,
                          const selvy::Environment& environment, const std::optional<std::filesystem::path>& destination,
                          selvy::sources::KeptSets* kept = nullptr);
StemFolder readStemFolder(const std::filesystem::path& folder, const selvy::Environment& environment,
                          const std::optional<std::filesystem::path>& destination);
/// Whether a card of the song library (`destination`, else the environment's) records the
/// download's audio signature.
bool isAlreadyConverted(const std::filesystem::path& songFolder, const std::filesystem::path& setFile,
                        const selvy::Environment& environment, const std::optional<std::filesystem::path>& destination);

}  // namespace SourceReads

}  // namespace kestrova
