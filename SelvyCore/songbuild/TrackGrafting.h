#pragma once

#include "songbuild/BuildOptions.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Growing and rewiring the tracks of an open set: grafting a track taken from another set
/// (or copied from the template) so that Live accepts it, the template's stem lane copied per
/// stem, output routings and send levels, renames, and the stem colours. Works on the caller's
/// parsed set and writes nothing to disk, except `composeGuideTemplate`. Not thread-safe per
/// set; the colour table is built once and safe to read from any thread.
namespace selvy::songbuild {

/// Inserts a copy of `track` (from any document) into the first `Tracks` below `root` (the
/// document root or its `LiveSet`), before the first return track or at the end, made fit for
/// the set: its Ids moved past every Id of the set (references with them), its arrangement
/// clips moved by `startBeat`, `LomId`s "0", `TrackGroupId` "-1" (added when missing),
/// nothing selected, one send per return track of the set (holder Ids 0, 1, …), one clip slot
/// per scene of the set (numbered 0, 1, …) and
/// `NextPointeeId` one above the largest Id of the set afterwards. Returns the inserted track;
/// an empty handle, with nothing changed, when `root` holds no `Tracks`.
pugi::xml_node graftLane(pugi::xml_node track, pugi::xml_node root, double startBeat);  // the lane's stored clip times, moved as numbers

/// Writes to `out` the set at `base` with, grafted at beat 0, each track of the set at `donor`
/// whose exact name is listed and that the base lacks. Writes nothing when either set has no
/// `LiveSet` or the donor no `Tracks`. Throws the error of reading, inflating or parsing
/// either set, or of writing the output (`FileError`, `GzipError`, `XMLParseError`).
void composeGuideTemplate(const std::filesystem::path& base, const std::filesystem::path& donor,
                          const std::vector<std::string>& trackNames, const std::filesystem::path& out);

/// A track's name and colour index.
struct TrackColor {
    std::string name;
    int color = 0;
    bool operator==(const TrackColor&) const = default;
};

/// (name, colour) of each track that has a name and a `Color` child whose value is a decimal
/// integer, in list order.
std::vector<TrackColor> existingTrackColors(const std::vector<pugi::xml_node>& tracks);

/// The stem colour table: a normalised stem name ("drums", "synth bass", "bgv") to its palette
/// index. Built once.
const std::map<std::string, int, std::less<>>& familyColors();

/// The colour of one stem: the table's colour for its normalised name; else the colour of the
/// template track its name matches; else `freeColors[counter % size]` (0 when there are no free
/// colours), after which `counter` rises by one.
int stemColor(std::string_view stemName, const std::vector<TrackColor>& templateTracks, int64_t& counter,
              const std::vector<int>& freeColors);

/// Hands out stem colours for one placement run: the palette colours 0…69 the given tracks
/// leave free are shared, in turn, by the stems that neither the table nor a template track
/// places. Copies share one counter.
class ColorPicker {
public:
    explicit ColorPicker(std::vector<TrackColor> templateTracks);
    /// The colour of the stem (`stemColor` with this picker's state).
    int operator()(std::string_view stemName);
    const std::vector<int>& freeColors() const { return m_state->freeColors; }

private:
    struct State {
        std::vector<TrackColor> templateTracks;
        std::vector<int> freeColors;
        int64_t counter = 0;
    };
    std::shared_ptr<State> m_state;
};

/// A picker over the tracks' colours.
ColorPicker makeColorPicker(const std::vector<TrackColor>& existing);

/// A copy of the template's stem lane for one stem, not inserted: no group, named `name`,
/// coloured (the chosen colour for that exact name clamped to 0…69, else the picker's), routed
/// to `output`, and without arrangement clips. Returned in a holder document.
std::unique_ptr<pugi::xml_document> prepareStemTrack(std::string_view name, const AudioOutput& output,
                                                     pugi::xml_node templateTrack,
                                                     const std::map<std::string, int, std::less<>>& chosenColors,
                                                     ColorPicker& picker);

/// Writes the output into the track's "DeviceChain/AudioOutputRouting" (`Target`,
/// `UpperDisplayString`, `LowerDisplayString`); missing elements are skipped, never created.
void setAudioOutput(pugi::xml_node track, const AudioOutput& output);

/// Sets every send of the track ("DeviceChain/Mixer/Sends/TrackSendHolder", k from 0): "1" for
/// the send at `returnIndex`, `otherLevel` for the rest. Holders without `Send/Manual` are
/// skipped.
void setSendLevels(pugi::xml_node track, std::optional<int64_t> returnIndex, std::string_view otherLevel);

/// A track rename that would leave two tracks of one name, or a stem named as a control lane:
/// which track a lookup by name, a routing or AbleSet then means cannot be told. `what()` names
/// both names and says to choose another.
class TrackRenameError : public std::runtime_error {
public:
    enum class Reason { controlLane, taken };
    TrackRenameError(const std::string& from, const std::string& to, Reason reason);
};

/// Renames the set's tracks (not its return and group tracks) whose name, without a
/// " [noshift]" marker (kept), is a key of `renames`. Entries are trimmed of blanks; empty or
/// unchanged ones are ignored. `root` holds `LiveSet`; a set without `Tracks` is left alone.
/// Throws `TrackRenameError`, with nothing renamed, when a new name is a control lane's name
/// ("CLICK", "+GUIDE" …, in any letter case) or the name (without its " [noshift]" marker)
/// another track keeps or is given.
void renameInstrumentTracks(pugi::xml_node root, const std::map<std::string, std::string>& renames);

/// True when the set has the template's track layout: a `Tracks` list, a track named
/// "OSC Commands +OSC…" and at least one group track.
bool hasTemplateTrackLayout(pugi::xml_node root);

/// True when `element` is an "AudioTrack" whose first `TrackGroupId` is `groupId` exactly.
bool isAudioTrackInGroup(pugi::xml_node element, std::string_view groupId);

/// What a stem file is to the control tracks.
struct ControlStemKind {
    bool click = false;
    bool guide = false;
    bool operator==(const ControlStemKind&) const = default;
};

/// From the file name without its extension, lower-cased: click when it contains "click",
/// guide when it contains "guide" (both can hold).
ControlStemKind controlStemKind(std::string_view fileName);

/// True when some track's lower-cased name contains "click" (`click` set) or "guide".
bool hasTrackNamedLike(bool click, const std::vector<pugi::xml_node>& tracks);

}  // namespace selvy::songbuild
