#pragma once

#include "sections/lanes/SectionsClips.h"
#include "sections/lanes/SectionsLaneSel.h"
#include "sections/lanes/SectionsPlacement.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The rows of the Sections tab's custom lanes: what their "Add cue" menu offers and what each
/// item puts on the lane, the lane's clip count, and adding, naming and removing lanes. The rows
/// only call these; every change is an edit of the job.
namespace kestrova::sections {

/// The items of a custom lane's "Add cue" menu.
enum class LaneAddItem { note, cc, osc, fromLibrary, divider, blank };

struct LaneAddMenuEntry {
    LaneAddItem item = LaneAddItem::blank;
    std::string_view title;  ///< empty for the divider
    bool submenu = false;    ///< "Note" and "From library" open a list
    bool operator==(const LaneAddMenuEntry& other) const = default;
};

/// The "Add cue" menu of a custom lane, in order: "Note", "CC…", "OSC…", "From library" (only
/// when the user has saved clips), a divider, "Blank cue". The whole menu is disabled while the
/// song has no audio (`SectionsTimeline::hasSongAudio`).
std::vector<LaneAddMenuEntry> customLaneAddMenu(bool hasSavedClips);

/// The numbers a "Note" list offers: 0 to 127, ascending.
std::vector<int64_t> midiNumbers();
/// A "Note" row's title: the note's name, two spaces and the number in brackets ("C3  (60)").
std::string noteRowTitle(int64_t note, const NoteNamer& noteName);

/// What follows an add once the clip is on the lane.
enum class LaneAddFollowUp {
    none,
    openCCEditor,   ///< the CC envelope sheet opens on the new clip
    openOscEditor,  ///< the OSC command sheet opens on the new clip with an empty command
};

/// What an add did.
struct LaneAddResult {
    Placement placement = Placement::gone;  ///< `gone`: the lane is no longer in the job
    std::optional<selvy::Uuid> spot;        ///< the new clip, when placed
    LaneAddFollowUp followUp = LaneAddFollowUp::none;  ///< none unless placed
};

/// A note clip: note `note`, velocity 100, four beats (it still occupies a quarter beat).
MidiMsg noteSpotMidi(int64_t note);
/// A CC clip without an envelope: controller 1 at 127, four beats.
MidiMsg ccSpotMidi();

// Each adds a clip to the lane `lane` at the snapped playhead, stepping on past the clips in
// the way (`addSpotAtPlayhead`); a taken lane leaves the job unchanged.
/// A note clip with no name.
LaneAddResult addNoteSpot(ConvertJob& job, const selvy::Uuid& lane, const SectionsTimeline& timeline, music::Seconds playhead, int64_t note);
/// A CC clip with no name; then its envelope sheet opens.
LaneAddResult addCCSpot(ConvertJob& job, const selvy::Uuid& lane, const SectionsTimeline& timeline, music::Seconds playhead);
/// A blank clip; then the OSC command sheet opens on it.
LaneAddResult addOscSpot(ConvertJob& job, const selvy::Uuid& lane, const SectionsTimeline& timeline, music::Seconds playhead);
/// A copy of a saved clip: its name as stored (not trimmed) and its MIDI.
LaneAddResult addSavedClipSpot(ConvertJob& job, const selvy::Uuid& lane, const SectionsTimeline& timeline, music::Seconds playhead,
                               const CommandDef& saved);
/// A blank clip.
LaneAddResult addBlankSpot(ConvertJob& job, const selvy::Uuid& lane, const SectionsTimeline& timeline, music::Seconds playhead);

/// A lane row's clip count: "1 cue", "0 cues", "12 cues".
std::string laneCueCountText(std::size_t count);

/// Appends a lane named "Lane " and the number of lanes before it plus one, with no clips; its id.
selvy::Uuid addBlankLane(ConvertJob& job);
/// Appends a lane with `name` as given (not trimmed) and no clips; its id.
selvy::Uuid addDefaultLane(ConvertJob& job, const std::string& name);
/// The default lanes "Add lane" offers, in the stored order, as stored: those whose name is not
/// blank once trimmed.
std::vector<std::string> defaultLaneNames(const std::vector<LaneDefault>& defaults);

/// Sets the lane's name as typed (any text, the empty one included). False when no lane has the id.
bool renameCustomLane(ConvertJob& job, const selvy::Uuid& lane, const std::string& name);
/// Removes every lane with the id, its clips with it, and clears `selection` when it was that
/// lane; another lane's selection stays. False when no lane had the id.
bool removeCustomLane(ConvertJob& job, const selvy::Uuid& lane, std::optional<LaneSel>& selection);

/// One step of the Spacing picker.
struct SpacingOption {
    std::string_view title;
    double beats = 0;
};
/// The Spacing picker's steps, in order.
inline constexpr std::array<SpacingOption, 4> spacingOptions{
    SpacingOption{"1/32", 0.125}, SpacingOption{"1/16", 0.25}, SpacingOption{"1/8", 0.5}, SpacingOption{"1/4", 1.0}};

}  // namespace kestrova::sections
