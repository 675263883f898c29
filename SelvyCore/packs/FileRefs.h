#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace selvy {
class UserDefaults;
}

/// Sample file references (`SampleRef` › `FileRef`) in a set.
namespace selvy::packs {

/// Points the reference at an absolute path: `Path` = the path (a relative one made absolute
/// from the working folder), `RelativePathType` = "0",
/// `RelativePath` = "" and, when a size is given, `OriginalFileSize` = the size. Each step
/// touches only the first child of that name and is skipped when it is missing; nothing is
/// created.
void pointFileRef(pugi::xml_node fileRef, const std::filesystem::path& path, std::optional<uint64_t> size);

/// True when the reference names a file that is there: at its `Path`, or, with a set
/// folder, at its `RelativePath` taken from that folder (the two ways Live finds a sample).
bool fileRefResolves(pugi::xml_node fileRef, const std::optional<std::filesystem::path>& setFolder);

/// A sample a set plays that is not where the set says.
struct MissingSample {
    std::string track;  ///< the track's name
    std::string pad;    ///< the Drum Rack pad the sample sounds on; empty outside a rack
    std::string clip;   ///< the audio clip that plays the file; empty for a pad or device sample
    std::string file;   ///< the `Path`, or the `RelativePath` when the path is empty

    bool operator==(const MissingSample&) const = default;
};

/// Every `SampleRef` › `FileRef` of every track (the tracks in `Tracks`, then the main
/// track) that names a file and does not resolve (`fileRefResolves` from `setFolder`), in
/// document order. References that name no file at all are left out.
std::vector<MissingSample> missingSamples(pugi::xml_node root, const std::filesystem::path& setFolder);

/// One line for a person: the track, the pad or clip, and the file it cannot find.
std::string describe(const MissingSample& missing);

/// Repairs the sample links of the "TEMPO…" tracks: every `SampleRef`'s `FileRef` whose path
/// is empty or names no existing file is pointed at the blank tempo file of `userLibrary`
/// (created when missing, with its size when it can be read). Returns how many references
/// changed; 0, with nothing changed, when the blank file cannot be provided.
int relinkTempoSample(pugi::xml_node root, const std::filesystem::path& userLibrary);

}  // namespace selvy::packs
