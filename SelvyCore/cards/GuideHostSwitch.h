#pragma once

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace selvy {
struct Environment;
}

/// Switching the instrument a built song's guide lanes ("+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE")
/// play their cue clips with: a Drum Rack of cue samples, or AbleSet's Cues plug-in, which
/// speaks the clip names itself. The lanes' device chains are swapped for the built-in
/// template's and the lanes renamed (a plug-in lane carries " +OSC [/cues/say] [single]
/// [playing]"); every cue clip stays where it is, with its beat, name and length.
namespace selvy::cards {

/// The track's `Name/EffectiveName` `Value`; absent when missing.
std::optional<std::string> trackNameValue(pugi::xml_node track);

/// The guide lane a track name belongs to: "+LOOPGUIDE", "+JUMPGUIDE" or "+GUIDE" (tested in
/// that order) when the upper-cased name equals it or starts with it and a blank; absent
/// otherwise ("+GUIDES" belongs to none).
std::optional<std::string> guideLaneName(std::string_view trackName);

/// The name of the lane's plug-in variant: the lane, a blank and the Cues plug-in tag.
std::string pluginLaneName(std::string_view lane);

/// Swaps the device chains of the set's ungrouped guide MIDI lanes for the template's plug-in
/// lanes (`toPlugin`) or Drum Rack lanes, copies renumbered past every Id of the set, and
/// renames the lanes to match. Lanes that already play the wanted way, or for which the
/// template has no lane with a device list, are left alone. Drum Rack lanes that come back
/// have their cue clips keyed to the pads of their cues. Raises `NextPointeeId` past every Id
/// when a lane changed. Returns the number of lanes changed; 0 when `root` or the template
/// (root of a set with `LiveSet/Tracks`) has no track list.
int switchGuideLaneHosts(pugi::xml_node root, bool toPlugin, pugi::xml_node templateRoot);
/// The same with the built-in "TracksTemplate.als" read afresh; 0 when it cannot be read.
int switchGuideLaneHosts(pugi::xml_node root, bool toPlugin);

/// Makes the set's guide lanes agree with the kind its song card declares (a Drum Rack or
/// the Cues plug-in), else with the kind the set's lanes show, when the lanes disagree now.
/// With `save`, backs the set up and writes it back. Returns "n lane(s) set to the …; now
/// <shape>", or absent when nothing was to change (the file is then left untouched).
/// Throws the errors of reading the set, of the backup (`SongBackup::BackupError`, with the
/// set unchanged) and of writing it.
std::optional<std::string> setGuideLaneHost(const std::filesystem::path& setFile, bool save, const Environment& environment);

/// What `convertToAbleSetCues` does.
struct AbleSetCuesConversion {
    bool toPlugin = true;      ///< to the Cues plug-in; false: back to Drum Racks
    std::string family = {};   ///< the guide voice family ("" for none)
    bool save = true;          ///< write the set (else only report what would change)
    bool addJumpLane = false;  ///< to the plug-in: add a jump-guide lane when the set has none
};

/// Converts a built song to the Cues plug-in or back to Drum Racks: switches the lanes,
/// switches the section callouts on "+GUIDE" off (plug-in) or on (racks), adds a plug-in
/// jump lane when asked, or refills the racks from the family. With `save`, backs the set up,
/// writes it, brings the card up to date and puts the family's recordings (and the song's own
/// cue recordings) where the plug-in finds them. Returns the notes joined with "; " and
/// "; now <shape>"; absent when the set has no guide lanes or already plays the wanted way.
/// Throws the errors of reading the set, of the backup (set unchanged) and of writing it.
std::optional<std::string> convertToAbleSetCues(const std::filesystem::path& setFile, const AbleSetCuesConversion& conversion,
                                                const Environment& environment);

}  // namespace selvy::cards
