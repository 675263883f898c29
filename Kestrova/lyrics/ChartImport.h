#pragma once

#include "charts/ParsedChart.h"
#include "foundation/Uuid.h"
#include "job/ConvertJob.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// Turning a chord chart into one song's lyric lanes and song data: the review text the chart
/// import sheet starts from, the lanes it ticks before the user chooses, and what Import
/// writes. Plain functions over a job; only `headerLanguage` reads the disk (the guide pack),
/// so call it away from the GUI thread. Any thread, one job per thread.
namespace kestrova::ChartImportSheet {

/// The lanes the sheet can make, in this order.
enum class ImportLane { lyrics, chords, numbers };

/// Every kind, in the order lyrics, chords, numbers.
const std::vector<ImportLane>& allImportLanes();
/// "Lyrics", "Chords", "Numbers": the name of a lane of the kind.
std::string_view rawValue(ImportLane lane);
/// The kind of that raw value (exactly); absent for any other text.
std::optional<ImportLane> importLaneFromRaw(std::string_view raw);
/// A new lane of the kind strips its chords: true only for lyrics.
bool strips(ImportLane lane);
/// The help text of the kind's "Create new lane" row.
std::string_view helpText(ImportLane lane);

/// True when a lane of the song is named like the kind (letter case aside; the name untrimmed):
/// its row is disabled and Import fills that lane instead.
bool laneExists(const ConvertJob& job, ImportLane lane);
/// The row's help: the already-exists text when `laneExists`, else `helpText`.
std::string newLaneHelp(const ConvertJob& job, ImportLane lane);

/// The language the review text's headers are written in for the song's guide voice: the
/// voice's own language, else (for an English-named voice) the language the guide pack in the
/// User Library detects for it; "en" when the pack cannot be read. Reads the pack.
std::string headerLanguage(std::string_view voice, const std::filesystem::path& userLibrary);
/// A "{Section}" line (trimmed of blanks and tabs, longer than "{}") as "{" + the section name in
/// the language's cue vocabulary, upper-cased + "}"; any other line unchanged.
std::string localizedHeaderLine(std::string_view line, std::string_view language);
/// Every line through `localizedHeaderLine`; the text unchanged for "en".
std::string localizedHeaders(std::string_view text, std::string_view language);

/// The names of the chart's sections that no section of the song matches, in chart order, each
/// once (their blocks are left out of the review text).
std::vector<std::string> unmatchedSections(std::string_view body, const std::vector<std::string>& sectionNames);

/// The text under review and what the user should know about it.
struct PreparedText {
    std::string text;
    std::vector<std::string> warnings;  ///< the chart's own warnings, then one naming unmatched sections
    bool operator==(const PreparedText&) const = default;
};

/// The chart's body in the song's order: for a song with sections, each section takes the chart
/// block of the same section name (a chart without headers stays as it is), with the headers in
/// the language given; line breaks written as "\n".
PreparedText preparedText(const ConvertJob& job, const selvy::charts::ParsedChart& chart, std::string_view language);

/// The lanes ticked in the sheet.
struct Targets {
    std::set<selvy::Uuid> selectedTracks;  ///< ids of the song's lanes
    std::set<ImportLane> newLanes;
    bool operator==(const Targets&) const = default;
};

/// The kind of the chart's body (`ChartLyricsSheet::defaultLane`): for a song without lanes that
/// kind as a new lane; otherwise the first lane whose strip flag fits the kind (on for lyrics,
/// off for chords and numbers), else the first lane.
Targets preselect(const ConvertJob& job, const selvy::charts::ParsedChart& chart);
/// True when nothing is ticked.
bool hasNoTargets(const Targets& targets);
/// True when Import can run: the text is not blank and something is ticked.
bool canImport(std::string_view bodyText, const Targets& targets);

/// The number of the chart's section cues whose note is not empty.
size_t noteCount(const selvy::charts::ParsedChart& chart);
/// True when the song has sections and the chart a note to fill them with.
bool canFillSectionNotes(const ConvertJob& job, const selvy::charts::ParsedChart& chart);

/// The key as the song stores it: "Em" gives "Emin", "G" gives "Gmaj"; one ending in "maj" or
/// "min", or empty, stays as it is.
std::string normalizedKey(std::string_view key);

/// One note per song section: the n-th section of a section name takes the note of the chart's
/// n-th cue of that name when it is not empty, else keeps its own note.
std::vector<std::string> matchedSectionNotes(const std::vector<selvy::charts::ChartSectionCue>& cues,
                                             const ConvertJob& job);

/// What the user chose in the sheet.
struct ImportChoices {
    std::string bodyText;
    Targets targets;
    bool applySongInfo = true;
    bool fillSectionNotes = true;
};

/// Writes a lane of the kind: the first lane named like it takes the text (its strip flag set for
/// the kind), else a new lane is appended. Returns the lane's id.
selvy::Uuid fillLane(ConvertJob& job, ImportLane lane, const std::string& text);

/// Import: the text (in the song's order) into every ticked lane and a lane of every chosen kind,
/// an empty title and artist from the chart (not for a song already built: its title and artist
/// name its folder and set, and only a rename changes them), for a song made from stems the
/// chart's tempo, time signature and key, and empty section notes from the chart's notes. A
/// replaced body keeps its lane's timing only with as many lyric lines. Returns the lane to
/// select: the first lane written, in the song's lane order; absent when none was written.
std::optional<selvy::Uuid> apply(ConvertJob& job, const selvy::charts::ParsedChart& chart, const ImportChoices& choices);

}  // namespace kestrova::ChartImportSheet

/// A song map's per-section notes, reviewed and written over the song's section notes.
namespace kestrova::SectionCuesImportSheet {

/// The note proposed for each section (`ChartImportSheet::matchedSectionNotes`).
std::vector<std::string> proposedNotes(const std::vector<selvy::charts::ChartSectionCue>& cues, const ConvertJob& job);
/// "Import Notes": the notes padded to one per section, then each section's note replaced by its
/// proposal (notes past the sections untouched).
void importNotes(ConvertJob& job, const std::vector<std::string>& notes);

}  // namespace kestrova::SectionCuesImportSheet

/// Where a chart read for the Lyrics tab goes.
namespace kestrova::ChartRouting {

/// The sheet a chart opens, or the alert text when it can open none.
struct Route {
    enum class Kind { chartImport, notesImport, alert };
    Kind kind = Kind::alert;
    std::string message;  ///< the alert's text
    bool operator==(const Route&) const = default;
};

/// A song map with notes opens the notes sheet (without notes: "No section notes were found in
/// that song map."); any other chart with a body opens the chart import sheet (a blank body:
/// "No lyrics or chords were found in that chart. Scanned/image-only PDFs can’t be imported.").
Route presentParsedChart(const selvy::charts::ParsedChart& chart);

/// The alert for an empty clipboard.
inline constexpr std::string_view kEmptyClipboard = "The clipboard doesn\u2019t contain any text.";
/// The title of the alert every failure shows.
inline constexpr std::string_view kAlertTitle = "Couldn\u2019t read that chart";

}  // namespace kestrova::ChartRouting
