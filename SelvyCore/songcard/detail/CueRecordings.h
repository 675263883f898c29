#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// A song's own cue recordings (cues the guide palette has no pad for, played from a file the
/// user recorded) across a change of guide instrument. On a Drum Rack lane such a cue plays
/// a pad pointed at the recording; AbleSet's Cues plug-in plays it from the song's
/// "AbleSet/Cues/Custom" folder. Nothing here throws.
namespace selvy::songcard::detail {

/// One own recording of a cue.
struct CustomCueRecording {
    std::string cue;              ///< the cue as its clips name it, trimmed
    std::filesystem::path file;   ///< the recording
    bool operator==(const CustomCueRecording&) const = default;
};

/// The recordings the rack lanes' cue clips play for cues without a palette pad: the sample
/// of the pad each such clip plays, when that file exists and lies outside `appFolder` (the
/// guide and click libraries). Each cue once (first clip wins), in lane and clip order.
std::vector<CustomCueRecording> customCueRecordings(pugi::xml_node root, const std::filesystem::path& appFolder);

/// Copies each recording into the custom cues folder as "<cue>.<extension>", unless a file of
/// that cue (any letter case, any extension) is there already or the cue cannot be a file
/// name. Returns the number of files copied; failed copies are skipped.
int storeCustomCueRecordings(const std::vector<CustomCueRecording>& recordings, const std::filesystem::path& setFolder);

/// Gives every cue clip of the set's Drum Rack guide lanes whose cue has no pad the
/// recording of that cue in the custom cues folder, on a pad no clip of the lane plays
/// (taken from the last pad back), and keys the clips to their pads. Returns the number of
/// pads taken over. A cue of `own` (the song's recordings, as `customCueRecordings` read them
/// before its racks were replaced) plays its own recording rather than the folder's.
int adoptCustomCueRecordings(pugi::xml_node root, const std::filesystem::path& setFolder, const std::vector<CustomCueRecording>& own = {});

/// The same with the recordings given: `recordingOf` answers a cue, as its clips name it
/// (trimmed), with its recording; none when it has none. It is asked only about cues that
/// have no pad.
int adoptCueRecordings(pugi::xml_node root,
                       const std::function<std::optional<std::filesystem::path>(const std::string& cue)>& recordingOf);

/// The upper-cased file stems of the audio files in the set folder's custom cues folder: the
/// cues AbleSet's Cues plug-in has a recording of. Empty when the folder cannot be listed.
std::set<std::string> customCueRecordingNames(const std::filesystem::path& setFolder);

/// Puts the family's recordings of the set's spoken cues into the custom cues folder, where
/// AbleSet's Cues plug-in plays them, in place of the recordings copied there before.
void installCustomCuesForSet(const std::filesystem::path& setFile, std::string_view family, const GuidePackIndex& pack);

}  // namespace selvy::songcard::detail
