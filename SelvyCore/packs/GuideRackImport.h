#pragma once

#include <cstdint>
#include <filesystem>
#include <pugixml.hpp>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Turning an Ableton Drum Rack preset (".adg") of spoken cues into a guide family: reading
/// its pads with their cue names and samples, and writing the recordings and the family's own
/// copy of the rack. Stateless; every call reads the disk afresh; any thread.
namespace selvy::GuideRackImport {

/// One pad of the rack.
struct Pad {
    std::string padName;                       ///< as the rack stores it, trimmed; never empty
    std::string cueName;                       ///< the recording's cue name, upper case
    std::optional<std::filesystem::path> source;  ///< the sample on this machine; absent when none was found
    int64_t startFrame = 0;                    ///< first frame of the sample range; 0 when the rack gives none
    int64_t endFrame = 0;                      ///< last frame, inclusive; 0 means to the end of the file
    int64_t frameCount = 0;                    ///< length of `source` in frames; 0 without a source or when the audio library cannot read it

    bool hasSource() const { return source.has_value(); }
    /// True when the pad plays only part of its file.
    bool needsCrop() const
    {
        return frameCount > 0 && (startFrame > 0 || (endFrame > 0 && endFrame < frameCount - 1));
    }
    bool operator==(const Pad&) const = default;
};

/// What a read or an import found and did.
struct Report {
    std::string family;
    std::vector<Pad> pads;                     ///< document order
    std::vector<std::string> written;          ///< cue names whose recording was written, in pad order
    std::vector<std::string> cropped;          ///< the written ones that were cut to their range
    std::optional<std::filesystem::path> rackURL;  ///< the family's rack preset, when written

    /// The pads without a source, in order.
    std::vector<Pad> missing() const;
    /// (pad name, cue name) of every pad whose name, upper-cased, is not its cue name.
    std::vector<std::pair<std::string, std::string>> nameChanges() const;
    /// Cue names claimed by more than one pad that has a source; sorted, no repeats.
    std::vector<std::string> duplicates() const;
    /// After an import: the cue names of pads with a source that were not written (a copy or a
    /// cut that failed), each once, in pad order. Pads left out are no longer in `pads`.
    std::vector<std::string> unwritten() const;
};

/// Why a rack cannot be read or imported. `what()` is the sentence the user reads: a lower-case
/// fragment naming the file without quotes or a final full stop.
class ImportError : public std::runtime_error {
public:
    enum class Kind {
        unreadable,  ///< the preset (or, from a crop, a sample) cannot be read
        noPads,      ///< the preset has no branch with a name and a sample part
        badName,     ///< the family name or a cue name cannot name a folder or file
    };
    ImportError(Kind kind, const std::filesystem::path& file);
    ImportError(Kind kind, const std::string& name);
    Kind kind() const { return m_kind; }
    /// The file the error is about (empty for `badName`).
    const std::filesystem::path& file() const { return m_file; }

private:
    Kind m_kind;
    std::filesystem::path m_file;
};

/// The sample extensions the search accepts, compared lower-cased: those of every recording a
/// guide family plays ("wav", "aif", "aiff", "m4a", "mp3", "flac", "ogg"), so a pad found
/// there plays in the family it is imported into.
const std::set<std::string>& audioExtensions();

/// What to read a preset with.
struct ReadOptions {
    /// The family's name; absent means the preset's file name without extension. Used as given.
    std::optional<std::string> family{};
    /// Folders searched, in order and at any depth, for samples the rack's paths miss.
    std::vector<std::filesystem::path> searchFolders{};
    /// Cue names chosen by the user, keyed by trimmed pad name; blank values are ignored.
    std::map<std::string, std::string> renames{};
    /// The Ableton User Library, where a rack's relative sample paths are tried last.
    std::filesystem::path userLibrary{};
};

/// Reads the pads of a preset. A pad whose sample the audio library cannot read (whatever its
/// extension) keeps its source with `frameCount` 0. Throws `ImportError`:
/// `unreadable` (not a readable gzip XML file, or no root element) or `noPads`. Writes nothing.
Report readPreset(const std::filesystem::path& preset, const ReadOptions& options);

/// The sample parts of a pad, in document order: its Simpler or Sampler `MultiSamplePart`s,
/// or, for a pad that holds none, the sample of each Live 12 Drum Sampler (`DrumCell`
/// › `UserSample` › `Value`), whose `SampleRef` the part holds. Empty when the pad plays no
/// sample.
std::vector<pugi::xml_node> samplePartsOf(pugi::xml_node branch);
/// True for a Drum Sampler part: it plays its whole file and has no frame range of its own.
bool isDrumSamplerPart(pugi::xml_node part);

/// The cue name a pad of that name gets: spaces collapsed, upper case, cue aliases applied
/// with a trailing number kept, then the known cue name without inner spaces when only that
/// spelling is known ("Break Down" gives "BREAKDOWN"). "" for a blank name.
std::string cueName(std::string_view padName);

/// Where a sample the rack names but that is gone might be now: beside the preset, at the
/// relative path from the preset's folder, at the relative path in the User Library. The
/// first existing file; absent when none exists.
std::optional<std::filesystem::path> resolveMissingSample(const std::filesystem::path& missing,
                                                          const std::filesystem::path& preset,
                                                          const std::optional<std::string>& relativePath,
                                                          const std::filesystem::path& userLibrary);

/// Every sample file below the folders (hidden ones and "._" files skipped) under its
/// lower-cased file name. The first met wins: folders in the given order, each walked in
/// `FolderListing::walk`'s Finder order (a subfolder's files where the subfolder sits among its
/// parent's entries). Unreadable folders are skipped.
std::map<std::string, std::filesystem::path> sampleIndex(const std::vector<std::filesystem::path>& folders);

/// What to import a preset with.
struct ImportOptions {
    ReadOptions read{};
    /// Cue names to leave out, compared upper-cased with the pads' cue names.
    std::set<std::string> dropped{};
    /// False to only read and filter, touching no file.
    bool write = true;
};

/// Writes the pads with a sample of some frames into `guideRoot`/family/MAIN as cue name + the
/// source's extension, byte for byte (cut to the pad's range where it plays part of its file,
/// in the source's own format) and the family's
/// rack preset beside MAIN, its pads pointing at the new recordings. A pad whose recording
/// cannot be written, or whose sample is no recording (`frameCount` 0), is left out of
/// `written` and out of the rack. Throws the reading errors,
/// `ImportError::badName` for a family name with an empty, "." or ".." part, and `FileError`
/// when MAIN cannot be made. A rack preset that cannot be written leaves `rackURL` absent.
Report importRack(const std::filesystem::path& preset, const std::filesystem::path& guideRoot, const ImportOptions& options);

/// Writes frames `startFrame`..`endFrame` (inclusive; an end of 0, below 0 or past the file
/// means its last frame) of `source` to `destination`, in the source's sample format, the
/// container following the destination's extension. The destination is replaced atomically.
/// Throws `ImportError::unreadable` naming the source for an empty range or unreadable audio,
/// `FileError` when the destination cannot be written.
void cropSample(const std::filesystem::path& source, const std::filesystem::path& destination,
                int64_t startFrame, int64_t endFrame);

/// Writes a copy of `sourcePreset` to `destinationPreset` in which each named branch whose pad
/// is in `writtenSamples` (pad name → recording) plays that recording under its cue name, and
/// every other named branch is gone. Returns the destination. Throws the set reader's and
/// writer's errors, or `ImportError::unreadable` for a document without a root.
std::filesystem::path writePads(const std::filesystem::path& sourcePreset, const std::filesystem::path& destinationPreset,
                                const std::map<std::string, std::filesystem::path>& writtenSamples, const Report& report,
                                const std::filesystem::path& userLibrary);

}  // namespace selvy::GuideRackImport
