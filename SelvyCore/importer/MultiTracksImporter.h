#pragma once

#include "importer/AudioClipWriters.h"
#include "importer/MultiTracksDetector.h"
#include "importer/SetElements.h"
#include "importer/SetTime.h"
#include "importer/StemNames.h"
#include "importer/TrackMatching.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

/// The MultiTracks import: a download's stems built into a new Live set on a skeleton set,
/// and the built-in set resources every set builder starts from. The element helpers it is
/// made of live in the headers included above, under the same namespace.
namespace selvy::MultiTracksImporter {

/// The built-in song template "TracksTemplate.als". When the resource is missing the program
/// stops with "SelvyCore bundle is missing its TracksTemplate.als resource.". The file is
/// neither opened nor checked.
std::filesystem::path tracksTemplateURL();
/// Another name of `tracksTemplateURL`, used by the set code.
inline std::filesystem::path bundledTemplate() { return tracksTemplateURL(); }

/// The built-in skeleton set: "Skeleton.als" (Live 12) or "Skeleton11.als" (Live 11). A missing
/// resource stops the program with "SelvyCore bundle is missing its <name>.als resource.",
/// only for the skeleton asked for.
std::filesystem::path skeletonURL(bool live12 = true);
/// Another name of `skeletonURL`, used by the set code.
inline std::filesystem::path bundledSkeleton(bool live12) { return skeletonURL(live12); }

/// The XML text of one "AudioClip" as it sits in an arrangement ("ClipTemplate.xml"), read on
/// first use and kept for the life of the process; safe from any thread. A missing resource,
/// or one that is not UTF-8 text, stops the program with "SelvyCore bundle is missing its
/// ClipTemplate.xml resource.".
const std::string& clipTemplate();

/// The import reads a download's name the way the detector does.
using MultiTracksDetector::parseDownloadName;
using MultiTracksDetector::ParsedName;

/// The import's own failures; `what()` is the sentence the user reads. Other failures (a set
/// that cannot be read, inflated or parsed; a folder or file that cannot be written) come as
/// the error that caused them.
class ImportError : public std::runtime_error {
public:
    enum class Kind { noStemsFolder, skeletonMissingModelTrack, skeletonMissingGroupTrack, unusableTempo, unusableTitle };

    /// "no MultiTracks stems folder at <path>".
    static ImportError noStemsFolder(const std::string& path);
    /// "skeleton has no model AudioTrack with a clip".
    static ImportError skeletonMissingModelTrack();
    /// "skeleton has no GroupTrack".
    static ImportError skeletonMissingGroupTrack();
    /// "tempo <tempo> cannot be written into a set": not finite, or too large for a whole number.
    static ImportError unusableTempo(double tempo);
    /// "the song title \"<title>\" cannot name a set file: <reason>".
    static ImportError unusableTitle(const std::string& title, const std::string& reason);

    Kind kind() const { return m_kind; }

private:
    ImportError(Kind kind, const std::string& sentence) : std::runtime_error(sentence), m_kind(kind) {}
    Kind m_kind;
};

/// What to import and where.
struct BuildParameters {
    std::filesystem::path downloadSet;  ///< the download's own set; its folder is the download
    std::filesystem::path skeleton;     ///< the set to build on, normally `skeletonURL()`
    std::filesystem::path outputFolder; ///< created with its parents when missing
    std::string stemsFolder = std::string(MultiTracksDetector::kStemsFolderName);
    /// Copy each stem (and its ".asd") into outputFolder/"Samples/Imported" and point the set
    /// there, instead of at the stems where they lie.
    bool copySamples = false;
};

/// What an import made.
struct Result {
    std::filesystem::path alsURL;               ///< outputFolder / title + ".als"
    int64_t stemCount = 0;
    std::string title;
    int64_t baseTempo = 120;                    ///< the tempo written, rounded to a whole bpm
    std::optional<std::string> timesigId;       ///< the download's first meter as a Live code ("201")
    double endBeats = 0;                        ///< the song's length in beats, not rounded to bars; a length measured from audio, not a grid position
    bool operator==(const Result&) const = default;
};

/// Builds a new set from a MultiTracks download on a skeleton: a title lane, one group named
/// after the song holding one audio track per stem (in the order the download's set plays
/// them), the skeleton's first return track, the download's tempo, meter and locators, and a
/// "SONG END" locator. Everything is read and checked before anything is written: a missing
/// stems folder, an unreadable download set or skeleton, a skeleton without a group or model
/// audio track, or a download whose tempo or meter points Live cannot play or read, or that
/// has no tempo point and a folder name's tempo Live does not play (`liveset::checkDownloadTiming`, a `FileError` naming the download set) throws and leaves
/// the file system as it was. Blocks while it measures
/// the stems one after another.
Result build(const BuildParameters& parameters);

}  // namespace selvy::MultiTracksImporter
