#pragma once

#include "packs/SoundLibrary.h"
#include "cuenames/CueVocabulary.h"

#include <cstdint>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// Placing a guide lane's cue clips in the arrangement: the lane's slot clips by name, the
/// slot clip that speaks a cue (with the vocabulary's fallbacks), bar lines under meter
/// changes, the name a placed clip carries and the placed copy itself. Stateless; nothing
/// here throws.
namespace selvy::racks {

/// Slot clips of a lane by the exact `Value` of their first `Name` child (case and blanks
/// kept); the first clip of a name wins.
using SlotClipMap = std::map<std::string, pugi::xml_node, std::less<>>;

/// The `MidiClip`s under the track's "DeviceChain/MainSequencer/ClipSlotList" by name; clips
/// without a name are left out. Empty when the track has no clip slot list.
SlotClipMap sessionGuideClips(pugi::xml_node track);

/// The slot clip that speaks a cue or section name, with the name it is listed under: the
/// name upper-cased, then the same without blanks in any letter case, then the old spellings
/// the guide recordings use ("KC UP" for KEY CHANGE UP, …), then a digit's number word ("1"
/// finds "ONE"), then the section's palette cue (`paletteCueName` against `names`). Absent
/// when none of them is in the map.
std::optional<std::pair<std::string, pugi::xml_node>> sessionClip(std::string_view cue, const SlotClipMap& clips,
                                                                  const cuenames::NameSet& names);

/// The bar lines from beat 0 up to the first one at or beyond `end`, ascending. A meter change
/// inside a bar starts a new bar; before the first change its meter holds; without changes
/// every bar is 4/4. Just {0} when `end` is not above 0.
std::vector<double> barLines(const std::vector<cuenames::MeterChange>& meterChanges, double end);

/// The last bar line strictly before `beat` (a section on a bar line gets the line before; in
/// mid-bar, the start of its own bar). At the song's start, one bar of the first listed
/// meter before the beat, but never below 0.
double barLineBefore(const std::vector<cuenames::MeterChange>& meterChanges, double beat, double end);  // meter times as the automation stores them

/// The name a placed guide clip carries: the base name (no extension) of the family's
/// recording of the cue's canonical spelling (`normalizedCueName`), or that spelling when the
/// family has none. Absent when there is no pack or no family.
std::optional<std::string> guideClipName(std::string_view cue, const GuidePackIndex* pack, std::string_view family);

/// Appends a copy of the slot clip to the arrangement container at `start`, `length` beats
/// long: fresh `Id` (then `nextId` counts up), the name when given and not empty, its times
/// and loop region fitted, `Disabled` set when `disabled`, coloured by its cue group; the
/// note it plays joins `usedKeys`. A negative or not-a-number start places nothing.
void placeGuideCueClip(pugi::xml_node slotClip, bool disabled, const std::optional<std::string>& name, int64_t& nextId,
                       std::set<int64_t>& usedKeys, double start, double length,
                       const std::vector<SoundLibrary::CueGroup>& groups, pugi::xml_node container);

/// The note the clip plays (`clipNoteKey`); absent when no key track qualifies.
std::optional<int64_t> firstMidiKey(pugi::xml_node clip);

/// Colours the clip with the colour of the cue group its name belongs to; nothing happens when
/// the clip has no name or the name is in no group.
void colorClipByCueGroup(pugi::xml_node clip, const std::vector<SoundLibrary::CueGroup>& groups);

/// The colour of the first group listing the name (compared by `cueGroupKey`, so "VERSE 2"
/// takes the colour of the group listing "VERSE"); absent when none does.
std::optional<int64_t> cueGroupColor(std::string_view name, const std::vector<SoundLibrary::CueGroup>& groups);

/// The name trimmed and upper-cased, without a trailing blank-and-number.
std::string cueGroupKey(std::string_view name);

/// The count word of a digit "1" … "7" (blanks around it allowed); absent for anything else.
std::optional<std::string> numberWord(std::string_view text);

/// True when the guide palette has a pad for the text: as written (upper-cased), in its
/// canonical spelling, as a digit's number word, or with blanks ignored. False for blank text.
bool hasGuidePad(std::string_view text);

}  // namespace selvy::racks
