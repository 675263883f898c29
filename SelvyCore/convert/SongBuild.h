#pragma once

#include "cards/SongCardRebuild.h"
#include "foundation/Environment.h"
#include "foundation/Progress.h"
#include "liveset/OpenSet.h"
#include "liveset/ParsedSetCache.h"
#include "packs/FileRefs.h"
#include "songbuild/DownloadBuild.h"
#include "songbuild/FolderBuild.h"
#include "songbuild/LyricTracks.h"
#include "sources/KeptSets.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

/// One song built from its source into the song library, with its card: what the command line
/// and the app's Convert run for each song.
namespace selvy::convert {

/// What a song is built from.
enum class SourceKind {
    multiTracksDownload,  ///< a MultiTracks download: its "MultiTrack.als" and the "MultiTracks" stems beside it
    stemFolder,           ///< a plain folder of stems
};

/// A source that is neither a MultiTracks download nor a folder of stems.
class SourceError : public std::runtime_error {
public:
    explicit SourceError(const std::filesystem::path& source)
        : std::runtime_error("\"" + source.string() + "\" is neither a MultiTracks download nor a folder of stems.") {}
};

/// A song source, recognised; a download's set is open (read once, for every use the build
/// makes of it). Move-only.
class SongSource {
public:
    /// Recognises `source`: a set file (a download's set; taken from `kept` when a scan kept
    /// it), a folder holding a MultiTracks set (the first by name that `isMultiTracksSet`
    /// accepts), or a folder holding stems. Throws
    /// `SourceError` when it is none of these, and the set's read error (naming the file) when
    /// the download's set cannot be read: nothing is built from a damaged download.
    static SongSource recognise(const std::filesystem::path& source, sources::KeptSets* kept = nullptr);

    SourceKind kind() const { return m_download ? SourceKind::multiTracksDownload : SourceKind::stemFolder; }
    /// The download's folder, or the folder of stems.
    const std::filesystem::path& folder() const { return m_folder; }
    /// The download's open set; null for a folder of stems.
    const OpenSet* downloadSet() const { return m_download ? &*m_download : nullptr; }

private:
    SongSource(std::filesystem::path folder, std::optional<OpenSet> download)
        : m_folder(std::move(folder)), m_download(std::move(download)) {}

    std::filesystem::path m_folder;
    std::optional<OpenSet> m_download;
};

/// A download build's own choices: its sections and cue lanes.
using DownloadChoices = songbuild::DownloadCues;

/// A stem-folder build's own choices: its timing and cues.
using FolderChoices = songbuild::FolderTiming;

/// Card values only the caller knows; the source, its signature and the time are the build's.
using CardChoices = cards::CardChoices;

/// The user's choices for one song's build, as one value: the build merges it with what it
/// recognised of the source (its folder, its set and the naming stay the build's). Only the
/// part for the source's kind is used.
struct BuildChoices {
    std::optional<std::filesystem::path> templateSet{};  ///< none: the built-in track template
    songbuild::SongChoices settings{};
    DownloadChoices download{};
    FolderChoices folder{};
    CardChoices card{};
};

/// One song to build and the choices that differ from the source's own. Every member has a
/// default, so a request is written with designated initialisers naming only what it sets.
struct SongRequest {
    std::filesystem::path source{};         ///< a download (its folder or set) or a folder of stems
    std::filesystem::path libraryFolder{};  ///< the song library
    std::optional<std::string> title{};     ///< none: the download's name, else the folder's
    std::optional<std::string> artist{};
    std::optional<std::string> key{};
    std::optional<double> bpm{};
    std::optional<std::string> timeSig{};   ///< "n/d"
    std::vector<songbuild::TextTrack> lyricLanes{};  ///< empty: the choices' lanes, else no lyrics lane
    std::optional<std::filesystem::path> ableSetTemplate{};     ///< AbleSet folder to copy pieces from; none: the choices'
    bool speechRecognition = false;       ///< guide stems are also transcribed
    /// Told what the user should know that does not stop the build (a guide family that is not
    /// installed, an option that changes nothing); none: dropped.
    std::function<void(const std::string&)> notice{};
    /// The caller's choices for the build; none: the build's defaults (those of `kestrova
    /// build`). The naming, lyric lanes and AbleSet folder above are merged over them.
    std::optional<BuildChoices> choices{};
    /// Where a batch keeps its track template parsed once, each song filling a copy; none: the
    /// build reads the template itself.
    std::shared_ptr<ParsedSetCache> templates{};
    /// Where a scan kept the download set it read, so the build does not read it again;
    /// none: the build reads the set itself.
    std::shared_ptr<sources::KeptSets> keptSets{};
};

/// A song built, as saved.
struct BuiltSong {
    std::filesystem::path set;         ///< the saved set
    std::filesystem::path songFolder;  ///< the song's folder in the library
    SourceKind kind = SourceKind::multiTracksDownload;
    /// Samples the set names that are not where it says: silence on stage, to be reported.
    std::vector<packs::MissingSample> missingSamples;
};

/// Builds the song: recognises the source, reads a download's set once, runs the guide-stem
/// analysis beside the build (listening with the stock guide family when it is installed, and
/// transcribing when asked), saves the set once, then reads its card from the set in memory and
/// writes it. A card that cannot be written leaves the song as built. Throws `SourceError`, the
/// download set's read error, and the build's own errors (`NamingError`, `BuildError`,
/// `FileError`, ...), with nothing left half-built.
BuiltSong buildSong(const SongRequest& request, const Environment& environment, const Progress& progress = {});

}  // namespace selvy::convert
