#pragma once

#include "job/ConvertJob.h"
#include "job/JobParts.h"
#include "job/Routing.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

class PlacesService;

/// The edits of the Song Editor's Tracks tab on a song job: the stem rows (name, colour,
/// mute), the song's own click and guide, the return buses and where each stem goes, and the
/// lines joining stems to their returns. Plain functions over a `ConvertJob`; the tab writes
/// the edited job back at once. Pure except `applyPlace`, which also makes the place active.
namespace ReturnsEdits {

/// The stem rows: the job's stems without its click and guide stems, each name once.
std::vector<std::string> trackStemNames(const ConvertJob& job);

/// Whether the stem starts muted.
bool stemMuted(const ConvertJob& job, const std::string& stem);
/// Unmutes a stem shown muted, mutes one shown playing; an empty set is stored as none.
void toggleStemMute(ConvertJob& job, const std::string& stem, bool shownMuted);

/// The palette entry of an index as hex, the index clamped into the palette.
std::string paletteHex(int64_t index);
/// The palette index of a stem row: the colour picked, else its default colour, else 0.
int64_t stemColorIndex(const ConvertJob& job, const std::string& stem, const std::map<std::string, int64_t>& defaultColors);
/// The palette index of a click or guide row: the colour picked, else 69 (the darkest).
int64_t controlStemColorIndex(const ConvertJob& job, const std::string& stem);
/// Stores the palette entry nearest the hex colour (0 for text that is no colour).
void setStemColor(ConvertJob& job, const std::string& stem, std::string_view hex);

/// The track name typed for the stem; empty when it keeps its own.
std::string trackRename(const ConvertJob& job, const std::string& stem);
/// Stores the text as typed, unless trimmed of blanks and tabs it is empty or the stem's own
/// name: then the stem keeps its name.
void setTrackRename(ConvertJob& job, const std::string& stem, const std::string& text);
/// What the stem's name field shows when the job changes: the field's own text while it stores
/// as the job holds it (the stem's own name being typed keeps no entry, yet stays as typed),
/// else `trackRename`.
std::string shownTrackRename(const ConvertJob& job, const std::string& stem, const std::string& fieldText);

/// Whether a click-or-guide row is the click's (its name holds "click", case ignored).
bool isClickStem(std::string_view stem);
/// The converter's own click and guide tracks, which decide whether the song's own start muted.
struct ControlTrackToggles {
    bool click = false;
    bool guide = false;
};
bool controlStemKept(const ConvertJob& job, std::string_view stem);
/// The stored mute, else: the click follows the converter's click; the guide plays for an
/// audio guide, is muted for a rack or cues, and follows the converter's guide otherwise.
bool controlStemMuted(const ConvertJob& job, std::string_view stem, ControlTrackToggles toggles);
/// Kept stores none, left out stores false.
void setControlStemKept(ConvertJob& job, std::string_view stem, bool kept);
/// Stores the opposite of the mute shown.
void toggleControlStemMute(ConvertJob& job, std::string_view stem, bool shownMuted);

/// The return the stem sends to as stored (exact stem name), else the first return's name;
/// empty without returns.
std::string stemReturnName(const ConvertJob& job, const std::string& stem);
/// The first return named so, case ignored; none when no return is.
std::optional<size_t> returnIndex(const ConvertJob& job, std::string_view name);
void setStemReturn(ConvertJob& job, const std::string& stem, const std::string& busName);
/// "Return N" for the smallest N from the count of buses plus one that no bus is named
/// (case ignored), so a name is never given twice.
std::string freeReturnName(const std::vector<ReturnBus>& buses);
/// Appends a bus named by `freeReturnName` on the pair 5/6; returns its id.
selvy::Uuid addReturn(ConvertJob& job);
/// The bus's name; empty for a bus no longer there.
std::string returnName(const ConvertJob& job, const selvy::Uuid& bus);
/// A return's name typed key by key: the stems that went to the bus when the typing began, and
/// the returns and routing the last key left. A name passing on its way through another
/// return's name (BAND on the way to BAND 2) then neither takes that return's stems nor loses
/// its own to it. Empty (no bus): nothing is being typed.
struct ReturnNameTyping {
    std::optional<selvy::Uuid> bus;
    std::set<std::string> stems;
    std::vector<std::pair<selvy::Uuid, std::string>> returnsLeft;
    std::map<std::string, std::string> routingLeft;
};
/// The stems with an entry sending them to the bus: the first return of the entry's name (case
/// ignored) is this one, as the build routes them.
std::set<std::string> stemsSentTo(const ConvertJob& job, const selvy::Uuid& bus);
/// Stores the text as typed; the stems sent to the bus follow, no other entry changes. With
/// `typing`, the stems are those sent to the bus when its typing began, kept while the keys
/// come one after another; another bus, or returns or routing changed elsewhere since the last
/// key, begins the typing anew. Without it, the text is one whole edit.
void renameReturn(ConvertJob& job, const selvy::Uuid& bus, const std::string& text, ReturnNameTyping* typing = nullptr);
/// The bus's output; the pair 5/6 for a bus no longer there.
Output returnOutput(const ConvertJob& job, const selvy::Uuid& bus);
void setReturnOutput(ConvertJob& job, const selvy::Uuid& bus, const Output& output);
/// What an output choice of the bus reads as: `Output::label`, except that the output into
/// another track the bus was read with is named by that track, as the set named it.
std::string returnOutputLabel(const ConvertJob& job, const selvy::Uuid& bus, const Output& choice);
/// Removes the bus; stems sent to it go to the first remaining return.
void removeReturn(ConvertJob& job, const selvy::Uuid& bus);
/// Replaces the song's returns and routing whole with a place's (as
/// `PlacesService::returnRoutingForStems` gives them for all the job's stems).
void applyRouting(ConvertJob& job, std::pair<std::vector<ReturnBus>, std::map<std::string, std::string>> routing);
/// `applyRouting` of the place with that id (no change for an unknown id), which then becomes
/// the active place.
void applyPlace(ConvertJob& job, PlacesService& places, const selvy::Uuid& place);
/// "Apply Return Rules", or with two places or more "Apply Return Rules: " and the active one.
std::string applyTitle(const PlacesService& places);
std::string applyHelp(const PlacesService& places);

/// The colour (0xRRGGBB) of the return at a position: ten colours, repeating, for every integer.
uint32_t stemPaletteColor(int64_t index);

/// Where rows report their rectangles: "s:" + stem name, "r:" + the bus's id.
std::string stemFrameKey(const std::string& stem);
std::string returnFrameKey(const selvy::Uuid& bus);

/// A line from a stem row's right edge to the middle of its return row's left edge.
struct RouteLine {
    std::string stem;
    QPointF start, control1, control2, end;
    uint32_t color = 0;
    bool operator==(const RouteLine&) const = default;
};
/// One line per stem row whose row and return row both have a rectangle, to the return the
/// stem really goes to (the first of that name, case ignored, as the build routes it).
std::vector<RouteLine> routeLines(const ConvertJob& job, const std::map<std::string, QRectF>& frames);

}  // namespace ReturnsEdits

/// The edits of the places sheet on the places: every write goes through the service, which
/// saves at once. Main thread.
namespace PlacesEdits {

/// Renames the active place to the trimmed text; a blank text changes nothing (false).
bool renameActivePlace(PlacesService& places, std::string_view text);
/// Adds a place named by the trimmed text as a copy of the active one; blank: nothing (false).
bool addPlace(PlacesService& places, std::string_view text);

/// The active place's bus; empty name and the pair 5/6 when it is no longer there.
std::string returnName(const PlacesService& places, const selvy::Uuid& bus);
Output returnOutput(const PlacesService& places, const selvy::Uuid& bus);
/// Stores the name as typed. The rules keep the return name they had: one that named the old
/// name then names no return of the place.
void renameReturn(PlacesService& places, const selvy::Uuid& bus, const std::string& text);
void setReturnOutput(PlacesService& places, const selvy::Uuid& bus, const Output& output);
void removeReturn(PlacesService& places, const selvy::Uuid& bus);
/// Appends "Return N" (`ReturnsEdits::freeReturnName`) on the pair 5/6.
void addReturn(PlacesService& places);

void addRule(PlacesService& places);
void setRulePattern(PlacesService& places, const selvy::Uuid& rule, const std::string& text);
/// Empty text: no return.
void setRuleReturn(PlacesService& places, const selvy::Uuid& rule, const std::string& returnName);
void removeRule(PlacesService& places, const selvy::Uuid& rule);
/// The rule's return among the active place's ("—" first, then each return): 0 for no return,
/// i + 1 for the return at i, none when it names no return there.
std::optional<size_t> ruleReturnChoice(const ReturnPlace& place, const RenameRule& rule);

}  // namespace PlacesEdits

/// The section notes of a song job, one per section by position.
namespace SectionNotesEdits {

/// The note of the section at `index`; empty when the list stops before it.
std::string noteAt(const ConvertJob& job, size_t index);
/// Stores the text as typed at `index`, filling the notes before it with empty ones.
void setNote(ConvertJob& job, size_t index, const std::string& text);
/// "Section Notes", with " — " and the song's title when it has one.
std::string sheetTitle(const ConvertJob& job);

}  // namespace SectionNotesEdits

}  // namespace kestrova
