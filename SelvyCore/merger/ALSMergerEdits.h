#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Small element edits the merge and the arrangement renderer make while they move tracks
/// and clips between sets: crossfade marks, clip slots fitted to the scene count, the main
/// track's envelopes with what they automate, copies of arrangement clips, track keys and
/// renames, and the largest Id a subtree uses. In place; never throws.
namespace selvy::ALSMerger {

/// Marks a clip's `Fades` as the incoming side of a crossfade: `FadeInLength` "0",
/// `CrossfadeInState` "1", `IsDefaultFadeIn` "false", `ClipFadesAreInitialized` "true".
void markCrossfadeIn(pugi::xml_node fades);

/// Cuts or fills every clip-slot list of the track (and a group track's `Slots`) to
/// `sceneCount` slots numbered 0, 1, 2 … A group track's freeze-sequencer slots are only cut,
/// and emptied when `keepGroupFreezeSlots` is false (Live 11 keeps none there). Return tracks
/// are left alone.
void fitClipSlots(pugi::xml_node track, int64_t sceneCount, bool keepGroupFreezeSlots);

/// Records the element and each element below it that has an `Id`, by that text (a later one
/// with the same text replaces an earlier one).
void indexElementsById(pugi::xml_node element, std::map<std::string, pugi::xml_node>& index);

/// The main track's (`MainTrack`, else `MasterTrack`) automation envelopes, each with the
/// element inside the main track its `EnvelopeTarget/PointeeId` names; envelopes that name
/// nothing there are left out. Document order.
std::vector<std::pair<pugi::xml_node, pugi::xml_node>> mainTrackEnvelopes(pugi::xml_node root);

/// Copies of a track's arrangement clips, kept alive by `holder`; the clips stay in place.
struct ClipCopies {
    std::shared_ptr<pugi::xml_document> holder;
    std::vector<pugi::xml_node> clips;
};

/// Deep copies of the `AudioClip` and `MidiClip` children of the track's arrangement events
/// (the MIDI path first, then the audio path), in document order.
ClipCopies arrangementClips(pugi::xml_node track);

/// A track's lookup key: its effective name, U+0001 and its element name; absent without a name.
std::optional<std::string> trackKeyText(pugi::xml_node track);

/// The track's key when the dictionary is given and holds it; absent otherwise.
template <class Dictionary>
std::optional<std::string> trackKey(pugi::xml_node track, const Dictionary* keys)
{
    std::optional<std::string> key = trackKeyText(track);
    if (!keys || !key || keys->find(*key) == keys->end()) return std::nullopt;
    return key;
}

/// Renames audio and MIDI tracks whose effective name the map holds (`EffectiveName` and
/// `UserName` of their `Name`); other kinds, unchanged names and tracks without `Name` stay.
void applyTrackRenames(const std::vector<pugi::xml_node>& tracks, const std::map<std::string, std::string>& renames);

/// The largest integer `Id` in the subtree, or `Value` of an id-reference element; 0 when
/// none is above 0.
int64_t maxReferencedId(pugi::xml_node element);

}  // namespace selvy::ALSMerger
