#pragma once

#include "cards/LibraryValues.h"
#include "library/FinishedSongs.h"
#include "liveset/SetTracks.h"
#include "racks/ClickRack.h"
#include "songcard/SongCard.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// What the Song Library's list and detail page compute from the values they are given, apart
/// from drawing: which songs a search keeps, a row's texts and badges, the detail header's
/// lines, the click check, and the arrangement map's geometry. Pure functions, safe on any
/// thread; nothing here reads a file.
namespace selvy::ui::LibraryRules {

// ---- List ----------------------------------------------------------------------------------

/// A row's first line: the song's title without its own "#tags", "_" shown as "/", drawn with
/// the song's tags and colour (`styled`); or, for an empty title, the folder's name with "_" as
/// "/" as plain text.
struct TitleLine {
    std::string text;
    bool styled = false;
    bool operator==(const TitleLine&) const = default;
};
TitleLine titleLine(const LibraryScanner::FinishedSong& song);

/// Key, "BPM" tempo, meter and, on a card of version 17 or later that counts 1 or more tempo
/// changes, "N tempo change(s)"; empty parts dropped, the rest joined by " · ". No card, no
/// tempo-change part.
std::string metaLine(const LibraryScanner::FinishedSong& song, const songcard::SongCard* card);

/// `first` and `second` joined by " · " when both are non-empty; the non-empty one alone.
std::string joinDot(std::string_view first, std::string_view second);

/// The tags stored outside the song's names: the job's list when it has one (also empty),
/// else the card's, else none.
std::vector<std::string> storedTags(const std::optional<std::vector<std::string>>& jobTags,
                                    const songcard::SongCard* card);

/// The stored tags that are not among the name's (ignoring case), written "#a #b"; empty for
/// none.
std::string extraTagsLine(const std::vector<std::string>& nameTags, const std::vector<std::string>& stored);

/// The song's colour name: the job's when it has one set (none when set empty, the card is
/// not consulted), else the card's stored one likewise, else the title's colour attribute.
std::optional<std::string> songColor(const std::optional<std::string>& jobColor, const songcard::SongCard* card,
                                     std::string_view title);

/// What a search looks at for one song: its tags (name tags merged with stored tags) and the
/// lower-cased haystack of title, title with "/", folder name, artist, key and "#tags".
struct SearchEntry {
    std::vector<std::string> tags;
    std::string haystack;
    bool operator==(const SearchEntry&) const = default;
};
SearchEntry searchEntry(const LibraryScanner::FinishedSong& song, const std::vector<std::string>& stored);

/// The indexes of the entries a search keeps, in order: every chosen tag must be one of the
/// song's (ignoring case) and the trimmed, lower-cased query a part of the haystack. A blank
/// query and an empty filter keep everything.
std::vector<size_t> filterIndexes(const std::vector<SearchEntry>& entries, std::string_view search,
                                  const std::set<std::string>& tagFilter);

/// The colours a badge is drawn in.
enum class Tint { orange, purple, blue, red, secondary, green };

/// One badge of a row's strip and the hover card that explains it.
struct Badge {
    enum class Form { kind, warning, lock };
    Form form = Form::kind;
    std::string text;  ///< as shown (upper case)
    Tint tint = Tint::secondary;
    std::string hoverTitle;
    std::string hoverSymbol;
    Tint hoverTint = Tint::secondary;
    std::string hoverDetail;
    bool operator==(const Badge&) const = default;
};
Badge guideBadge(liveset::GuideLaneKind kind);
Badge clickBadge(racks::ClickLaneKind kind);
/// Absent for 0 (no card) and 12.
std::optional<Badge> lockedBadge(int64_t liveMajor);
/// Absent without a card; red for version 17 or lower. Its text is `cards::cardBadgeText`.
std::optional<Badge> cardBadge(const songcard::SongCard* card);
/// The strip in order (guide, click, locked, card), each only when known.
std::vector<Badge> badgeStrip(std::optional<liveset::GuideLaneKind> guide, std::optional<racks::ClickLaneKind> click,
                              const songcard::SongCard* card);

/// "N song(s)".
std::string songCountText(size_t count);
/// The status bar's count while a search or tag filter may hide songs: "N song(s)" when every
/// listed song shows, else "S of N song(s)".
std::string songCountText(size_t shown, size_t listed);

// ---- Detail --------------------------------------------------------------------------------

/// The Edit button's help text for a song saved by the Live major given.
std::string editHelp(int64_t liveMajor);
/// The page a stored page number shows: 1 Returns, 2 Tracks, 3 Lyrics, anything else 0.
int detailPage(int stored);
/// A lyric lane's name as shown: "(unnamed lane)" for an empty one.
std::string lyricLaneName(std::string_view name);
/// For each track, the return its line goes to; none for a track no return lists (drawn
/// unrouted rather than tied to a return it does not feed).
std::vector<std::optional<size_t>> returnLines(const std::vector<songcard::TrackRec>& tracks,
                                               const std::vector<songcard::ReturnRec>& returns);
/// The output line under a return in the routing diagram: where the return plays, as Live names
/// it. A card read before routings into other tracks were named holds the routing's code
/// ("AudioOut/Track.12/TrackIn"), which reads "Another track"; any other code its label.
std::string returnOutputText(const songcard::ReturnRec& ret);
/// The timing warning to show: none without mismatches or when the stored dismissal equals
/// their signature.
bool showsTimingWarning(const std::vector<racks::TimingMismatch>& mismatches, const std::string* dismissed);

// ---- Arrangement map -----------------------------------------------------------------------

/// The map's fixed figures, points.
struct MapLayout {
    double ppb = 7;
    double gutterW = 84;
    double secH = 24;
    double waveH = 56;
    double laneH = 34;
    double rowGap = 3;
};

/// One clip of a map lane.
struct MapCue {
    double beat = 0;
    std::string name;
    double length = 0;
    bool operator==(const MapCue&) const = default;
};

/// One lane row: custom lanes are purple, the others orange.
struct MapLane {
    std::string name;
    std::vector<MapCue> cues;
    bool custom = false;
    bool operator==(const MapLane&) const = default;
};

/// The map's lanes: one per card lane when the song has a lane list (an empty list gives
/// none), else one "+GUIDE" lane of the page's cues, each 0.25 beats long.
std::vector<MapLane> mapLanes(const std::vector<songcard::MapLaneRec>* cardLanes,
                              const std::vector<cards::LibraryCue>& pageCues);

/// The map's length in beats: the largest section start or clip end plus 8, never under 24.
double songEnd(const std::vector<cards::LibraryCue>& sections, const std::vector<MapLane>& lanes);
/// songEnd × ppb, at least 320 points.
double contentWidth(double songEnd, double ppb);
/// The whole map's height for `lanes` lane rows.
double mapHeight(const MapLayout& layout, size_t lanes);
/// The x of a beat in a row `width` wide.
inline double beatX(double beat, double songEnd, double width) { return songEnd > 0 ? beat / songEnd * width : 0; }
/// True when nothing but peaks or meter marks would show ("No sections or cues").
bool showsEmptyNote(const std::vector<cards::LibraryCue>& sections, const std::vector<MapLane>& lanes);

/// The section's name before its braces part (the first non-empty piece split at "{"), or
/// the whole name.
std::string sectionBaseName(std::string_view name);
/// True when the section is a count-in (drawn grey).
bool isCountInSection(std::string_view name);
/// 0 … 11: the hue of a section, from its upper-cased base name (djb2); 5 for an empty one.
int sectionHueIndex(std::string_view name);
/// The label a section `width` points wide shows: none at 24 points or less; whole when it
/// fits (k = (width − 8) ÷ 6 user-perceived characters), else its first k − 1 and "…".
std::optional<std::string> sectionLabel(std::string_view name, double width);

/// The section under the pointer: the last whose start x is at most `x`, the first when the
/// pointer is left of all; none without sections. `startXs` ascending.
std::optional<size_t> hoveredSection(const std::vector<double>& startXs, double x);
/// The clip whose start is nearest `x` (the earlier on a tie) within 16 points; none else.
/// `startXs` ascending.
std::optional<size_t> hoveredCue(const std::vector<double>& startXs, double x);
/// A clip draws as a span when longer than half a beat and at least 4 points wide.
bool drawsSpan(double length, double xs, double xe);
/// Which clips of a lane get a label: left to right, one only when more than 30 points past
/// the last drawn label; the hovered clip is never labelled. `startXs` ascending.
std::vector<bool> labelledCues(const std::vector<double>& startXs, std::optional<size_t> hovered);
/// How wide each labelled clip's label may be drawn so that no two run together: up to the
/// next drawn label's start less `gap` (or the row's end), 0 when that leaves under `least`
/// (the label is then left out). `textWidths` are the labels' own widths; a label that fits
/// gets its own width. Unlabelled clips get 0. All vectors as long as `startXs`.
std::vector<double> cueLabelRoom(const std::vector<double>& startXs, const std::vector<bool>& labelled, const std::vector<double>& textWidths,
                                 double rowWidth, double gap = 6, double least = 18);

/// A hover box's left and top edges.
struct BoxPlace {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const BoxPlace&) const = default;
};
/// The section hover box for text measured tw × th at section x, in a row width × height.
BoxPlace sectionHoverBox(double x, double tw, double th, double width, double height);
/// The clip hover box: right of the clip, or flipped left of it near the row's right edge.
BoxPlace cueHoverBox(double x, double tw, double th, double width, double height);

/// The sections as the map sorts them: by beat, ties in their given order.
std::vector<cards::LibraryCue> sortedByBeat(std::vector<cards::LibraryCue> cues);
std::vector<MapCue> sortedByBeat(std::vector<MapCue> cues);

}  // namespace selvy::ui::LibraryRules
