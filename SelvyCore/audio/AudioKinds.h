#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

/// The one table of audio file kinds: which kinds the program decodes, and which it takes for
/// each of its uses (a pack's samples, a song's stems, the previews of recorded cues, …). Each
/// use asks the table instead of keeping a list of its own.
namespace selvy::audio {

/// One kind of audio file, known by its lower-case extension.
struct AudioKind {
    std::string_view extension;    ///< without the dot
    bool decoded = false;          ///< `AudioFile` reads it (libsndfile, else FFmpeg)
    bool packSample = false;       ///< a sample a guide or click pack brings, laid out and imported as one
    bool familyRecording = false;  ///< a cue recording a guide family plays: decoded here and played by Live, as a rack's pad may hold it
    bool stem = false;             ///< a stem a build measures, copies into the song and lays into its set; a recording of one's own
    bool looseStem = false;        ///< a stem found in a download or a loose song folder
    bool guideStem = false;        ///< a guide stem the cue analysis listens to
    bool cueRecording = false;     ///< a recorded cue of a cue folder, previewed and matched against the guide
    bool cardStem = false;         ///< a stem a song card's signature counts
    bool setSample = false;        ///< a sample a set refers to, reported when it is missing
};

/// Every kind, most common first.
std::span<const AudioKind> audioKinds();

/// The extensions (lower case, without the dot unless `dot` is given) of the kinds that have
/// `use`, in table order, in any container with `insert(end, value)`.
template <typename Container>
Container extensionsFor(bool AudioKind::*use, std::string_view dot = {})
{
    Container extensions;
    for (const AudioKind& kind : audioKinds()) {
        if (kind.*use) extensions.insert(extensions.end(), std::string(dot) + std::string(kind.extension));
    }
    return extensions;
}

/// True when the file's extension, in lower case, is one of a kind that has `use`.
bool hasKind(const std::filesystem::path& file, bool AudioKind::*use);

/// True when the name, in lower case, ends with "." and the extension of a kind that has `use`.
/// Unlike `hasKind`, a name that is nothing but such an ending (".wav") counts: the listings of
/// a download test its names by their endings. No extension of the table ends another, so the
/// order the endings are tried in never changes the answer.
bool nameEndsWithKind(std::string_view name, bool AudioKind::*use);

}  // namespace selvy::audio
