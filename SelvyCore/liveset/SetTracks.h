#pragma once

#include "foundation/FolderListing.h"
#include "liveset/BuildError.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Finding, colouring and inserting tracks, and what a set's tracks say about its guide lane.
/// A track's name is the `Value` at "Name/EffectiveName" ("" when missing); a name matches
/// a prefix when it starts with it byte for byte, case-sensitively (the empty prefix matches
/// every track). Readers never throw.
namespace selvy::liveset {

/// How a song's guide lane sounds.
enum class GuideLaneKind { none, audioEmpty, audio, drumRack, ableSetCues };
/// "none", "audioEmpty", "audio", "drumRack", "ableSetCues".
std::string_view rawValue(GuideLaneKind kind);
/// The kind whose raw text equals `raw` exactly; absent otherwise.
std::optional<GuideLaneKind> guideLaneKindFromRaw(std::string_view raw);

/// The colour written when no colour index is given: the one control tracks wear.
inline constexpr int kControlTrackColor = 69;

/// The `Value` at "Name/EffectiveName" of the track; "" when the path or attribute is missing.
std::string trackName(pugi::xml_node track);

/// The first child of root › `LiveSet` › `Tracks` that answers to `prefix` (`answersToName`:
/// its name starts with it, and a lane's name finds only that control lane, never a stem named
/// like it); empty when there is no `LiveSet`, no `Tracks` or no match.
pugi::xml_node trackNamed(pugi::xml_node root, std::string_view prefix);

/// The children of the first `Tracks` element anywhere below `element` (document order)
/// that answer to `prefix` (`answersToName`); empty when there is no `Tracks` element.
std::vector<pugi::xml_node> tracksWithPrefix(pugi::xml_node element, std::string_view prefix);

/// Writes the colour index, clamped to 0…69 (absent: 69), into the track's first `Color`
/// and into the first `Color` of every `AudioClip` below it; with `mute`, switches the
/// track's speaker ("DeviceChain/Mixer/Speaker/Manual") off. Never unmutes. Missing elements
/// are skipped.
void setTrackColor(pugi::xml_node track, std::optional<int> colorIndex, bool mute);

/// Inserts the tracks directly after `anchor` among `parent`'s children: first the items
/// whose flag is set, then the others, each group in list order, with no text between them.
/// A track of `parent`'s own document is moved; a track of another document is copied.
/// Returns the inserted elements in their new order; nothing happens (empty result) when the
/// list is empty or `anchor` is not a child of `parent`.
std::vector<pugi::xml_node> insertTracksAfter(const std::vector<std::pair<bool, pugi::xml_node>>& items,
                                              pugi::xml_node parent, pugi::xml_node anchor);

/// True when a plug-in device below `element` is AbleSet's Cues plug-in: one of its
/// descriptor names, plug names or browser paths, lower-cased with "%20" read as a space,
/// contains both "ableset" and "cues". False for an empty handle.
bool hostsAbleSetCuesPlugin(pugi::xml_node element);

/// How the set's guide sounds: ableSetCues when any track hosts the Cues plug-in, else
/// drumRack for the first "+GUIDE…" track holding a Drum Rack, else audio or audioEmpty for
/// the first audio track whose lower-cased name contains "guide" (with or without
/// arrangement clips), else none (also when there is no track list).
GuideLaneKind guideLaneKind(pugi::xml_node root);

/// True when the set file lies in a Live project folder (one holding "Ableton Project Info")
/// that is not a MultiTracks download: the set is not named "multitrack.als" (any case) and
/// its folder's "MultiTracks" subfolder is missing, unlistable or holds no audio file.
/// Reads the file system only; never throws.
bool isProjectSetOutsideDownload(const std::filesystem::path& setFile);
/// The same answer from `setFolder`, a whole listing of the set's folder made moments ago:
/// its entries are not looked up again, and "MultiTracks" is opened only when it is listed (in
/// any letter case: a disk that ignores case opens it under that name).
bool isProjectSetOutsideDownload(const std::filesystem::path& setFile, const std::vector<FolderListing::Entry>& setFolder);

/// The first child of `LiveSet` › `Tracks` whose `Name` › `EffectiveName` `Value` equals
/// `name` exactly and that is the control lane `name` names, if it names one. Throws
/// `BuildError::trackNotFound(name)` when there is none.
pugi::xml_node requireTrack(pugi::xml_node liveSet, std::string_view name);

}  // namespace selvy::liveset
