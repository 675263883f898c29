#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class UserDefaults;
}

/// The click Drum Rack on a set's "CLICK…" tracks: one pad per click part, each a sampler
/// playing one short sample. Pointing pads at click sounds, transposing and muting them, and
/// reading pads, samples, played notes and the kind of click lane back out of a set.
///
/// A pad is any `DrumBranch` below a CLICK track (nested racks included), named by its
/// "Name/EffectiveName" `Value`; table look-ups use the name upper-cased. The writers work on
/// every CLICK track and answer how many pads they changed; the readers use the first one.
/// Nothing here throws or saves; a missing element leaves that pad alone.
namespace selvy::racks {

/// How a set plays its click: a Drum Rack on a CLICK track, an audio click stem (with or
/// without clips), or not at all.
enum class ClickLaneKind { none, audioEmpty, audio, drumRack };
/// "none", "audioEmpty", "audio", "drumRack": the text a song card stores.
std::string_view rawValue(ClickLaneKind kind);
/// The kind whose raw text equals `raw` exactly; absent otherwise.
std::optional<ClickLaneKind> clickLaneKindFromRaw(std::string_view raw);

/// The semitone range of a sampler's transposition in Live.
inline constexpr int64_t kMinClickPitch = -48;
inline constexpr int64_t kMaxClickPitch = 48;

/// The click part a pad (or sample) name stands for: "accents", "sixteenth", "eighth" or
/// "quarter", tested in that order on the upper-cased name ("16" and "8" count anywhere, "4"
/// only as the whole name); absent for any other name.
std::optional<std::string> clickPart(std::string_view padName);

/// The click sound a template sample's base name stands for, by its lower-cased keywords;
/// absent when it names none of "click", "accent", "quarter", "eighth", "sixteen".
std::optional<std::string> templateClickSound(std::string_view baseName);

/// Points the samples of every pad that `padFamilies` (upper-case pad name → click family,
/// or "my:" and the name of one of the user's own clicks in `userLibrary`) names at that
/// sound: the family's sample of the pad's click part from the click pack `pack`. Pads
/// without an entry, sample references, click part (for a family) or matching sample are
/// left alone. Samples are linked where they lie, with their size when it can be read.
/// Returns the number of pads re-pointed.
int repointClickSamples(pugi::xml_node root, const std::optional<std::filesystem::path>& pack,
                        const std::map<std::string, std::string>& padFamilies, const std::filesystem::path& userLibrary);

/// Gives every named pad of every CLICK track the one family and re-points them as above.
int repointClickSamples(pugi::xml_node root, const std::filesystem::path& pack, std::string_view family,
                        const std::filesystem::path& userLibrary);

/// The click sample of a sound ("accents", "quarter", "eighth", "sixteenth") in the click
/// folder: the "Classic" family's, else the first family's in Finder order that has one.
/// Sound names are read the way `GuidePack::clickSoundName` reads them ("Accent" is
/// "accents"). Absent when no family has the sound.
std::optional<std::filesystem::path> defaultClickSample(std::string_view sound, const std::filesystem::path& clickFolder);

/// Points every pad of every CLICK track whose sample references do not all resolve
/// (`fileRefResolves` from `setFolder`) at the stock click of its sound in the User Library's
/// "Click Samples" (`defaultClickSample`): its pad name's click part, else the sound its old
/// sample's name tells (`templateClickSound`). Pads whose samples are there, and
/// pads without a sound or a matching sample, are left alone. Returns the pads re-pointed.
int relinkMissingClickSamples(pugi::xml_node root, const std::filesystem::path& userLibrary,
                              const std::optional<std::filesystem::path>& setFolder = std::nullopt);

/// Writes each listed pad's transposition (upper-case pad name → semitones) into its first
/// "TransposeKey/Manual", clamped to Live's -48…48. Returns the number of pads written; 0 for
/// an empty table.
int setClickPitch(pugi::xml_node root, const std::map<std::string, int64_t>& pitches);

/// Switches each pad's first "Speaker/Manual" off when the table marks it muted and on
/// otherwise, so an empty table switches every pad on. Returns the number of pads written.
int setClickPadMutes(pugi::xml_node root, const std::map<std::string, bool>& mutes);

/// The pad names (as written) of every CLICK track of the set file, tracks in order; pads
/// without a name attribute are left out. Empty when the file cannot be read.
std::vector<std::string> clickPads(const std::filesystem::path& templateSet);
/// `clickPads` of a set already open.
std::vector<std::string> clickPads(pugi::xml_node root);

/// Upper-case pad name → the file its first `SampleRef` plays: the reference's relative path,
/// or its absolute `Path` when the relative path is empty (a sample linked where it lies),
/// over the first CLICK track; "" for a pad naming neither, unnamed pads left out. Empty
/// when there is no CLICK track.
std::map<std::string, std::string> clickPadSampleFiles(pugi::xml_node root);
/// The base name of a slash-separated sample file, without its extension and with a
/// "-digits" suffix cut: "Samples/Click Quarter-2.wav" gives "Click Quarter".
std::string clickSampleBaseName(std::string_view file);

/// `clickPadSampleFiles` with each file reduced to `clickSampleBaseName`.
std::map<std::string, std::string> clickPadSamples(pugi::xml_node root);
/// The same read from a set file; empty when it cannot be read.
std::map<std::string, std::string> clickPadSamples(const std::filesystem::path& source);

/// The MIDI keys of every key track in the first CLICK track's arrangement clips; empty when
/// there is no CLICK track or clip container.
std::set<int64_t> clickActiveNotes(pugi::xml_node root);
/// The same read from a set file; empty when it cannot be read.
std::set<int64_t> clickActiveNotes(const std::filesystem::path& source);

/// drumRack when some "CLICK…" track holds a Drum Rack; else, for the first audio track
/// whose lower-cased name contains "click", audio when it has arrangement clips and
/// audioEmpty when not; else none.
ClickLaneKind detectClickLane(pugi::xml_node root);

}  // namespace selvy::racks
