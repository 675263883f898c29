#pragma once

#include "job/ConvertJob.h"
#include "job/Routing.h"
#include "cliplibrary/SectionsCCEdit.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// What a custom-lane clip's context menu and its lane strip's menu offer, and what their items
/// do to the song: renaming, turning a clip into a MIDI note, a CC envelope or an OSC command,
/// clearing its MIDI, replacing it with a saved clip, saving it to the clip library and deleting
/// it. Plain values over a job and the saved-clip list; nothing here shows or stores anything.
namespace kestrova::sections {

/// One entry of a clip's menu, in menu order.
struct ClipMenuItem {
    enum class Kind {
        rename,         ///< "Rename…"
        setMenu,        ///< the "Set" submenu (`setClipMenu`)
        editCC,         ///< "Edit CC…"
        changeTo,       ///< the "Change to" submenu: one row per saved clip
        saveToLibrary,  ///< "Save to library"
        deleteClip,     ///< "Delete clip", destructive
    };
    Kind kind = Kind::rename;
    std::string text;
    bool operator==(const ClipMenuItem&) const = default;
};

/// The menu of a clip: "Rename…", "Set", "Edit CC…" only on a CC clip (with an envelope or
/// without), "Change to" only while the clip library holds a saved clip, "Save to library" and
/// "Delete clip".
std::vector<ClipMenuItem> clipMenu(const CustomSpot& spot, bool savedClipsEmpty);

/// One entry of a clip's "Set" submenu, in menu order.
struct SetMenuItem {
    enum class Kind {
        note,       ///< the "Note" submenu: one row per MIDI number 0 to 127
        cc,         ///< "CC…"
        osc,        ///< "OSC…"
        divider,
        clearMidi,  ///< "Clear MIDI"
    };
    Kind kind = Kind::note;
    std::string text;
    bool operator==(const SetMenuItem&) const = default;
};

/// The "Set" submenu: "Note", "CC…", "OSC…", then a divider and "Clear MIDI" only on a clip with
/// MIDI (a note or a CC clip; never on an OSC or blank clip).
std::vector<SetMenuItem> setClipMenu(const CustomSpot& spot);

/// The title of the strip menu's first item: it selects the lane.
inline constexpr std::string_view selectThisLaneText = "Select this lane";

/// The rename alert's texts.
inline constexpr std::string_view renameClipTitle = "Rename clip";
inline constexpr std::string_view renameClipPrompt = "Name";
inline constexpr std::string_view renameClipMessage = "The clip name, for a \u201c\u2026+OSC\u201d lane this is the OSC command.";

/// The clip a reference names; null when its lane or the clip is gone.
CustomSpot* findSpot(ConvertJob& job, const SpotRef& ref);
const CustomSpot* findSpot(const ConvertJob& job, const SpotRef& ref);

/// "Set" › "Note" › n: the clip becomes a note clip (velocity 100, 4 beats, no envelope); its
/// name stays. False when the clip is gone.
bool setSpotNote(ConvertJob& job, const SpotRef& ref, int64_t note);
/// "Set" › "CC…": a clip without MIDI or with a note becomes a CC clip of that note's number (1
/// without MIDI), value 127, 4 beats, no envelope; a CC clip keeps its message. The CC sheet
/// opens next. False when the clip is gone.
bool setSpotCC(ConvertJob& job, const SpotRef& ref);
/// "Clear MIDI": the clip's MIDI goes; its name stays. False when the clip is gone.
bool clearSpotMidi(ConvertJob& job, const SpotRef& ref);
/// "Change to" › a saved clip: the clip takes the saved clip's name (as stored) and MIDI; its
/// id and beat stay. False when the clip is gone.
bool applySavedClip(ConvertJob& job, const SpotRef& ref, const CommandDef& saved);
/// "Delete clip": removes every clip of that id from the lane, without asking. False when
/// there was none.
bool deleteSpot(ConvertJob& job, const SpotRef& ref);
/// The rename alert's "Rename": the clip's name becomes the text exactly as typed (an empty
/// text too). False, and nothing written, when the lane or the clip is gone.
bool commitRename(ConvertJob& job, const SpotRef& ref, const std::string& text);

/// "Save to library": appends a saved clip with a fresh id, the clip's trimmed name and its
/// MIDI. Nothing happens (false) for a blank clip without MIDI, or when a saved clip already
/// has exactly that name and equal MIDI (point ids do not count).
bool saveSpotToLibrary(std::vector<CommandDef>& library, const CustomSpot& spot);

}  // namespace kestrova::sections
