#pragma once

#include "arrange/ArrangementDraft.h"
#include "liveset/LoopLyrics.h"
#include "liveset/TempoMap.h"
#include "music/TimeSignature.h"

#include <QLineF>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What the arrangement editor's views compute from the values they are given, apart from
/// drawing: card sizes and titles, the waveform's columns, the trim cuts, the dropped-section
/// summary, and the readings of the numbers typed into its sheets. Pure functions (QtCore value
/// types only), safe on any thread.
namespace selvy::ui {

/// A colour as the views hand it on: sRGB components and opacity, 0 … 1.
struct RouteColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;
    bool operator==(const RouteColor&) const = default;
};

/// The two values shown beside the timeline: which cards AbleSet loops, and the line about the
/// sections the arrangement leaves out.
namespace ArrangementRoute {

/// The colour of everything AbleSet carries live.
inline constexpr RouteColor liveTint{0.25, 0.56, 1.0, 1.0};

/// Section index → live tint for every section with a loop count above 0; empty unless both
/// the add-on switch and the draft's AbleSet switch are on.
std::map<int64_t, RouteColor> liveTints(const arrange::ArrangementDraft& draft, bool ableSetOn);

/// The summary line, the live tints with it, and its ink: the live tint when AbleSet carries the
/// arrangement, else the secondary label colour dimmed to 60% (`live` false).
struct Summary {
    std::string text;
    std::map<int64_t, RouteColor> tints;
    bool live = false;
};
Summary summary(const arrange::ArrangementDraft& draft, bool ableSetOn);

}  // namespace ArrangementRoute

/// Sizes and texts of the timeline and its section cards.
namespace ArrangementLayout {

inline constexpr double pointsPerBar = 26;
inline constexpr double cardHeight = 190;
inline constexpr double minimumCardWidth = 66;

/// max(max(played, 1) × 26 × zoom, 66): a card that plays nothing is one bar wide.
double cardWidth(int64_t playedBars, double zoom);
/// The width of a card's title box: max(width − r − 16, 20), r being 58 with both badges, 44 with
/// one and 30 with none.
double cardTitleWidth(double width, bool trimmed, bool countIn);
/// The base name of the display name on cards wider than 96 points, else its short label.
std::string cardTitle(std::string_view displayName, double width);
/// The title's hover help: the title, then ": " and the brace note when there is one.
std::string cardTitleHelp(std::string_view displayName, double width);
/// Where a card's title sits and what it says.
struct CardTitle {
    std::string text;
    std::string help;      ///< the hover help
    bool ownLine = false;  ///< on a line of its own under the badge row, across the card
    double width = 0;      ///< the title's box
};
/// A card's title is `cardTitle` (the short label up to 96 points, the base name above) with
/// `cardTitleHelp`. It sits beside the badge row in `cardTitleWidth` when its text, `textWidth`
/// wide, fits both that box and `roomBeside` (the room the drawn badge row leaves); otherwise it
/// takes a line of its own under the row, width − 18 (at least 20) wide.
CardTitle cardTitleLayout(std::string_view displayName, double width, bool trimmed, bool countIn, double textWidth, double roomBeside);
/// "8 bars", or "8 bars ×3" when loops show and the count is above 1.
std::string barCountText(int64_t played, int64_t loopCount, bool loopsEnabled);
/// The loop control's hover help: the menu form when `menu`, else the plain button's.
std::string loopHelp(int64_t loopCount, bool menu);

/// The insert position whose dot is armed: `addingAt` when it lies in 0 … section count.
std::optional<int64_t> armedPosition(std::optional<int64_t> addingAt, int64_t sectionCount);

}  // namespace ArrangementLayout

/// One column of a section's waveform: its x and its half-height around the middle line.
struct WaveColumn {
    double x = 0;
    double half = 0;
    bool operator==(const WaveColumn&) const = default;
};

namespace SectionWaveformShape {

/// The x of each bar line inside the width (none at the edges; none for fewer than 2 bars).
std::vector<double> barLines(int64_t bars, double width);
/// The columns of the song's peaks that the section's source beats cover, spread from the
/// left to the right edge; empty when nothing is drawn (no range, no peaks, no duration, a
/// width of 1 or less, a range that does not run forward in time, fewer than 2 columns).
std::vector<WaveColumn> columns(std::span<const float> peaks, double duration,
                                std::optional<std::pair<double, double>> range, const TempoMap& tempo, double width,
                                double height);

}  // namespace SectionWaveformShape

/// One cut region of a trim preview.
struct TrimCut {
    double x0 = 0;
    double x1 = 0;
    double fillWidth = 0;        ///< max(x1 − x0, 1)
    double boundary = 0;         ///< x of the orange line on the side of the kept bars
    std::optional<std::string> label;  ///< "−n" when the region is wider than 26 points
    /// Lines rising at 45 degrees from bottom left to top right, one every 8 points, each cut
    /// where it leaves the region; a line that would shrink to a point is left out.
    std::vector<QLineF> hatch;
};

namespace TrimShape {

/// The head cut, then the tail cut, each only when its bar count is above 0; none when the
/// section has no bars.
std::vector<TrimCut> cuts(int64_t head, int64_t tail, int64_t total, double width, double height);
/// The largest head the popover's stepper allows: max(full − 1 − tail, 0).
int64_t headMaximum(int64_t fullBars, int64_t tail);
/// The largest tail: max(full − 1 − head, 0).
int64_t tailMaximum(int64_t fullBars, int64_t head);
/// The bars that stay: max(full − head − tail, 1).
int64_t playsBars(int64_t fullBars, int64_t head, int64_t tail);

}  // namespace TrimShape

/// The numbers typed into the editor's sheets. Each reads plain decimal text only: an optional
/// sign, digits with at most one ".", an optional exponent. Hexadecimal, "inf" and "nan" are no
/// numbers here.
namespace ArrangementInput {

/// The number the whole text spells in plain decimal; none otherwise or beyond a double.
std::optional<double> plainDecimal(std::string_view text);

/// A seam length: spaces and tabs trimmed, empty reads 0, valid from 0 to 16 beats.
std::optional<double> beats(std::string_view text);
/// Both seam lengths, before first; none when either is invalid.
std::optional<std::pair<double, double>> seamValues(std::string_view before, std::string_view after);
/// A loop count: spaces and tabs trimmed, empty reads 0, a signed base-10 integer within 64
/// bits, not negative.
std::optional<int64_t> loopCount(std::string_view text);
/// A click loop's tempo: "," read as ".", spaces and tabs trimmed, empty reads 0 (the tempo of
/// the bar before), otherwise 20 to 999 BPM.
std::optional<double> tempo(std::string_view text);
bool tempoIsValid(std::string_view text);

/// The count-in picker: 0 without a count-in, else 1 below two bars, else 2.
int countInChoice(bool countIn, int64_t countInBars);
/// Choosing v: the count-in is on for v > 0, and only then do its bars become v.
void setCountInChoice(int choice, bool& countIn, int64_t& countInBars);

/// The time signatures a click loop offers: "2/4" … "12/8".
const std::vector<std::string>& meters();
/// The keys a click loop offers: "Cmaj" … "Bmaj", then "Cmin" … "Bmin" (flats only).
const std::vector<std::string>& keys();
/// A chart's key text as one of `keys` ("F#m" gives "Gbmin"); none when it names none.
std::optional<std::string> normalizedKey(std::string_view text);

/// "%g" of a number: 0.125 gives "0.125", 1 gives "1".
std::string decimalText(double value);
/// A tempo with at most two decimals, trailing zeros and point dropped ("120", "92.5").
std::string bpmText(double bpm);

}  // namespace ArrangementInput

/// The Lyrics picker of a click loop: which source a set-up shows, and what choosing one does.
namespace LoopLyricsSource {

/// Tags no path can equal: they start with U+0001.
const std::string& chartTag();
const std::string& importTag();

struct Song {
    std::string path;
    std::string title;
};

/// "" without a set-up, `chartTag` for one from a chart, else its song's path.
std::string tag(const std::optional<liveset::LoopLyrics>& lyrics);

/// What choosing a tag does: keep the set-up, start a chart import, or replace the set-up
/// (with a fresh song set-up, or none).
struct Choice {
    enum class Kind { keep, import, replace };
    Kind kind = Kind::keep;
    std::optional<liveset::LoopLyrics> lyrics;  ///< the new set-up, for `replace`
};
Choice choose(std::string_view tag, const std::vector<Song>& songs);

/// The set-up following the named arrangement of its song ("" for the song as built), taking
/// that arrangement's sections; unchanged without a set-up.
using NamedSections = std::vector<std::pair<std::string, std::vector<liveset::ArrangedSection>>>;
std::optional<liveset::LoopLyrics> chooseArrangement(const std::optional<liveset::LoopLyrics>& lyrics,
                                                     const std::string& name, const NamedSections& arrangements);

/// The loop's texts after the chart offered a tempo, time signature and key: a tempo from 20 to
/// 999 becomes `bpmText`, a meter of the offered list is taken, a key only with a key field and
/// only when it names one of the keys. Each argument is changed in place.
void applySongInfo(std::optional<double> bpm, std::optional<std::string> timeSig, std::optional<std::string> key,
                   std::string& bpmField, std::string& meterField, std::string* keyField);

}  // namespace LoopLyricsSource

}  // namespace selvy::ui
