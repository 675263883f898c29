/*
 * Turns a draft, bar counts, peaks and typed text into values ready to draw or store, with no
 * state beyond a few constant lists built on first use. Layout functions build on one another: the
 * title layout takes its text, help and box from the smaller title functions, so a changed
 * threshold moves them together. Typed numbers pass through one strict decimal scan before each
 * field applies its own range, and an empty optional means the text was refused. The lyrics part
 * maps picker tags to set-ups and writes chart values into the loop's fields only when the
 * matching input rules would accept them.
 */
#include "SelvyUI/ArrangementRules.h"

#include "cards/SectionLabels.h"
#include "foundation/Counted.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace selvy::ui {

namespace {

// The result points into the caller's text, so that text must outlive it. Line breaks and other
// white space stay, and the number readers then refuse them.
std::string_view trimSpacesAndTabs(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- ArrangementRoute ----

std::map<int64_t, RouteColor> ArrangementRoute::liveTints(const arrange::ArrangementDraft& draft, bool ableSetOn)
{
    // Keys are positions in `sections()`, so a map made before sections are moved, added or
    // removed no longer matches the cards.
    std::map<int64_t, RouteColor> tints;
    if (!ableSetOn || !draft.viaAbleSet()) return tints;
    const auto& sections = draft.sections();
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].loopCount > 0) tints.emplace(static_cast<int64_t>(i), liveTint);
    return tints;
}

ArrangementRoute::Summary ArrangementRoute::summary(const arrange::ArrangementDraft& draft, bool ableSetOn)
{
    const size_t n = draft.unusedMapIndices().size();
    // The plural covers n = 0 too, but both branches use `base` only when n > 0.
    const std::string base = std::to_string(n) + " dropped section" + (n == 1 ? "" : "s");
    Summary result;
    result.tints = liveTints(draft, ableSetOn);
    // The same condition that gates the tints, yet `live` can be true with no tints at all:
    // AbleSet carries the draft but no section has a loop count.
    result.live = ableSetOn && draft.viaAbleSet();
    if (result.live)
        result.text = n > 0 ? base + " " + (n == 1 ? "stays" : "stay") + " in the set with +SKIP, ready to bring back live. Everything else is built."
                            : "A dropped section will stay in the set with +SKIP. Everything else is built.";
    else
        result.text = n > 0 ? base + " really cut. Everything here is built into the set." : "Everything here is built into the set.";
    return result;
}

// ---- ArrangementLayout ----

double ArrangementLayout::cardWidth(int64_t playedBars, double zoom)
{
    // At zoom 1, 2 bars give 52 points and are widened to 66, while 4 bars give 104. Below the
    // minimum, width is no longer proportional to bars.
    return std::max(static_cast<double>(std::max<int64_t>(playedBars, 1)) * pointsPerBar * zoom, minimumCardWidth);
}

double ArrangementLayout::cardTitleWidth(double width, bool trimmed, bool countIn)
{
    // The space reserved for badges; a further 16 points come off below. A 104 point card with
    // both badges leaves 104 − 58 − 16 = 30.
    const double badges = trimmed && countIn ? 58 : (trimmed || countIn ? 44 : 30);
    return std::max(width - badges - 16, 20.0);
}

std::string ArrangementLayout::cardTitle(std::string_view displayName, double width)
{
    return width > 96 ? cards::sectionDisplayName(displayName) : cards::sectionShortLabel(displayName);
}

std::string ArrangementLayout::cardTitleHelp(std::string_view displayName, double width)
{
    const std::string title = cardTitle(displayName, width);
    const std::string note = cards::sectionNote(displayName);
    return note.empty() ? title : title + ": " + note;
}

ArrangementLayout::CardTitle ArrangementLayout::cardTitleLayout(std::string_view displayName, double width, bool trimmed, bool countIn,
                                                                double textWidth, double roomBeside)
{
    // `textWidth` must be measured from the text `cardTitle` gives for this same width, or the fit
    // test judges another string. With width 104 and no badges the box is 58; a 50 point title
    // with 40 points beside the badges does not fit and gets its own line, 86 wide.
    const double box = cardTitleWidth(width, trimmed, countIn);
    // Beside the badges only when the whole title fits there: a name cut to its first letters
    // reads worse than the same name on a line of its own across the card.
    const bool beside = textWidth <= std::min(box, roomBeside);
    return {cardTitle(displayName, width), cardTitleHelp(displayName, width), !beside, beside ? box : std::max(width - 18, 20.0)};
}

std::string ArrangementLayout::barCountText(int64_t played, int64_t loopCount, bool loopsEnabled)
{
    if (loopsEnabled && loopCount > 1) return selvy::Text::counted(played, "bar") + " ×" + std::to_string(loopCount);
    return selvy::Text::counted(played, "bar");
}

std::string ArrangementLayout::loopHelp(int64_t loopCount, bool menu)
{
    // The order of tests matters: a section that does not loop gets the offer to loop in either
    // form, and only the menu form tells an endless loop (1) from a counted one.
    if (loopCount < 1) return "Loop this section in AbleSet";
    if (!menu) return "Loops in AbleSet (+LOOP)";
    if (loopCount == 1) return "Loops in AbleSet until you move on";
    return "Loops ×" + std::to_string(loopCount) + " in AbleSet";
}

std::optional<int64_t> ArrangementLayout::armedPosition(std::optional<int64_t> addingAt, int64_t sectionCount)
{
    // The section count itself is allowed, since it means inserting after the last card: 3
    // sections have positions 0 to 3. A position left over from a longer arrangement is dropped.
    if (addingAt && *addingAt >= 0 && *addingAt <= sectionCount) return addingAt;
    return std::nullopt;
}

// ---- SectionWaveformShape ----

std::vector<double> SectionWaveformShape::barLines(int64_t bars, double width)
{
    std::vector<double> xs;
    // Starting at 1 and stopping before `bars` leaves out both edges: 4 bars over 100 points give
    // 25, 50 and 75.
    for (int64_t i = 1; i < bars; ++i) xs.push_back(static_cast<double>(i) * width / static_cast<double>(bars));
    return xs;
}

std::vector<WaveColumn> SectionWaveformShape::columns(std::span<const float> peaks, double duration,
                                                      std::optional<std::pair<double, double>> range, const TempoMap& tempo,
                                                      double width, double height)
{
    std::vector<WaveColumn> result;
    // The comparisons are written negated so that a NaN duration or width also ends here.
    if (!range || peaks.empty() || !(duration > 0) || !(width > 1)) return result;
    const double s0 = tempo.seconds(range->first);
    const double s1 = tempo.seconds(range->second);
    if (!(s1 > s0)) return result;
    const auto c = static_cast<int64_t>(peaks.size());
    // Positions beyond what an integer holds are clamped before truncation, never converted.
    const auto bin = [&](double seconds) {
        // Maps a time to a peak index from 0 to c. NaN and times before the start fail the first
        // test and give 0; times at or past the end give c, which is valid only as an exclusive
        // end.
        const double at = seconds / duration * static_cast<double>(c);
        if (!(at > 0)) return int64_t{0};
        if (at >= static_cast<double>(c)) return c;
        return static_cast<int64_t>(at);
    };
    // `lo` stays on a real peak and `hi` lies at least one past it, so n is never below 1. A range
    // wholly past the song's end shrinks to the last peak and then draws nothing, as one column is
    // too few.
    const int64_t lo = std::clamp<int64_t>(bin(s0), 0, c - 1);
    const int64_t hi = std::min(std::max(bin(s1), lo + 1), c);
    const int64_t n = hi - lo;
    // About one column per point, but never more than there are peaks, so no peak is drawn twice.
    const int64_t k = std::min(n, std::max(static_cast<int64_t>(width), int64_t{2}));
    // Also keeps the division by k − 1 below from dividing by zero.
    if (k < 2) return result;
    const double mid = height / 2;
    result.reserve(static_cast<size_t>(k));
    for (int64_t i = 0; i < k; ++i) {
        // Integer bounds split the peaks without gaps or overlap: 10 peaks in 4 columns, with `lo`
        // at 0, give 0–2, 2–5, 5–7 and 7–10, ends excluded. Each column takes its loudest peak, so
        // short hits survive narrowing.
        const int64_t j = lo + n * i / k;
        const int64_t e = std::min(std::max(lo + n * (i + 1) / k, j + 1), c);
        float a = 0;
        for (int64_t p = j; p < e; ++p) a = std::max(a, peaks[static_cast<size_t>(p)]);
        // Dividing by k − 1 puts the last column exactly on the right edge. The 0.4 floor keeps
        // silence visible as a thin line.
        result.push_back({static_cast<double>(i) * width / static_cast<double>(k - 1), std::max(static_cast<double>(a) * mid, 0.4)});
    }
    return result;
}

// ---- TrimShape ----

std::vector<TrimCut> TrimShape::cuts(int64_t head, int64_t tail, int64_t total, double width, double height)
{
    std::vector<TrimCut> result;
    if (total <= 0) return result;
    const auto region = [&](double x0, double x1, bool isHead, int64_t bars) {
        TrimCut cut;
        cut.x0 = x0;
        cut.x1 = x1;
        cut.fillWidth = std::max(x1 - x0, 1.0);
        // The line sits where the cut meets the kept bars: the right end of a head cut, the left
        // end of a tail cut. A tail covering the whole section has its line at the right edge
        // instead.
        cut.boundary = isHead ? x1 : (tail == total ? x1 : x0);
        // Each line rises at 45 degrees from (x, height) to (x + height, 0); where it leaves the
        // region it is cut along its own course, so both ends keep to the diagonal.
        for (double x = x0 - height; x < x1; x += 8) {
            // With height 40 and a region from 0 to 20, the line starting at x = −32 is cut to run
            // from (0, 8) to (8, 0). Moving an end sideways without correcting its y would bend
            // the line off 45 degrees.
            const double left = std::max(x, x0);
            const double right = std::min(x + height, x1);
            if (!(right > left)) continue;
            cut.hatch.emplace_back(left, height - (left - x), right, height - (right - x));
        }
        if (x1 - x0 > 26) cut.label = "\u2212" + std::to_string(bars);
        result.push_back(std::move(cut));
    };
    const double t = static_cast<double>(total);
    // With 8 bars over 160 points, a head of 2 covers 0 to 40 and a tail of 1 covers 140 to 160.
    if (head > 0) region(0, static_cast<double>(head) * width / t, true, head);
    if (tail > 0) region(static_cast<double>(total - tail) * width / t, width, false, tail);
    return result;
}

// One bar is held back so that head and tail together can never take the whole section: 8 bars
// with a tail of 3 allow a head of 4, leaving 1. Each limit depends on the other value, so it must
// be computed again when that changes.
int64_t TrimShape::headMaximum(int64_t fullBars, int64_t tail) { return std::max<int64_t>(fullBars - 1 - tail, 0); }
int64_t TrimShape::tailMaximum(int64_t fullBars, int64_t head) { return std::max<int64_t>(fullBars - 1 - head, 0); }
int64_t TrimShape::playsBars(int64_t fullBars, int64_t head, int64_t tail) { return std::max<int64_t>(fullBars - head - tail, 1); }

// ---- ArrangementInput ----

std::optional<double> ArrangementInput::plainDecimal(std::string_view text)
{
    // The spelling is checked by hand first because `from_chars` alone would accept "inf" and
    // "nan". "5." and ".5" pass; "." and "1e" do not.
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t numberStart = i;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // from_chars takes no leading "+"; the sign is put back by hand.
    const bool negative = text[0] == '-';
    double value = 0;
    // Starts past the sign. Reading `text[0]` above is sound because at least one digit has been
    // found by then.
    const char* first = text.data() + numberStart;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Catches well-formed text that a double cannot hold, such as "1e999".
    if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> ArrangementInput::beats(std::string_view text)
{
    const std::string_view trimmed = trimSpacesAndTabs(text);
    if (trimmed.empty()) return 0.0;
    const std::optional<double> value = plainDecimal(trimmed);
    if (!value || *value < 0 || *value > 16) return std::nullopt;
    // "-0" passes the range test as negative zero; returning a plain 0 keeps `decimalText` from
    // showing "-0".
    return *value == 0 ? 0.0 : *value;
}

std::optional<std::pair<double, double>> ArrangementInput::seamValues(std::string_view before, std::string_view after)
{
    const std::optional<double> b = beats(before);
    const std::optional<double> a = beats(after);
    if (!b || !a) return std::nullopt;
    return std::pair{*b, *a};
}

std::optional<int64_t> ArrangementInput::loopCount(std::string_view text)
{
    std::string_view trimmed = trimSpacesAndTabs(text);
    // Empty means no loop, the same as a typed 0.
    if (trimmed.empty()) return int64_t{0};
    bool negative = false;
    if (trimmed.front() == '+' || trimmed.front() == '-') {
        negative = trimmed.front() == '-';
        trimmed.remove_prefix(1);
    }
    // `all_of` is true for an empty range, so a lone sign needs its own test. A second sign, as in
    // "+-3", fails as a non-digit.
    if (trimmed.empty() || !std::all_of(trimmed.begin(), trimmed.end(), isDigit)) return std::nullopt;
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), magnitude);
    if (error != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
    // Only "-0" is accepted among negatives. The unsigned magnitude can exceed the signed range,
    // so the limit is checked before the cast.
    if (negative) return magnitude == 0 ? std::optional<int64_t>(0) : std::nullopt;
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

std::optional<double> ArrangementInput::tempo(std::string_view text)
{
    // `trimmed` below points into this copy, which therefore has to live until parsing is done.
    // "92,5" reads as 92.5, but "1,200" becomes 1.2 and is refused as below 20.
    std::string replaced(text);
    std::replace(replaced.begin(), replaced.end(), ',', '.');
    const std::string_view trimmed = trimSpacesAndTabs(replaced);
    // 0 lies outside the typed range on purpose of meaning: callers must treat it as "no tempo of
    // its own", not as a speed. A typed "0" is refused.
    if (trimmed.empty()) return 0.0;
    const std::optional<double> value = plainDecimal(trimmed);
    if (!value || *value < 20 || *value > 999) return std::nullopt;
    return value;
}

bool ArrangementInput::tempoIsValid(std::string_view text) { return tempo(text).has_value(); }

int ArrangementInput::countInChoice(bool countIn, int64_t countInBars)
{
    if (!countIn) return 0;
    // Bar counts outside the picker's choices fall to the nearest one: 0 shows as 1 and 4 shows as
    // 2.
    return countInBars < 2 ? 1 : 2;
}

void ArrangementInput::setCountInChoice(int choice, bool& countIn, int64_t& countInBars)
{
    countIn = choice > 0;
    // Switching the count-in off leaves its bars alone, so the earlier length is still there when
    // it is switched on again.
    if (choice > 0) countInBars = choice;
}

const std::vector<std::string>& ArrangementInput::meters()
{
    static const std::vector<std::string> list = {"2/4", "3/4", "4/4", "5/4", "6/4", "6/8", "7/8", "9/8", "12/8"};
    return list;
}

const std::vector<std::string>& ArrangementInput::keys()
{
    static const std::vector<std::string> list = [] {
        static const char* const pitches[] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
        std::vector<std::string> names;
        for (const char* mode : {"maj", "min"})
            for (const char* pitch : pitches) names.push_back(std::string(pitch) + mode);
        return names;
    }();
    return list;
}

std::optional<std::string> ArrangementInput::normalizedKey(std::string_view text)
{
    std::string root(trimSpacesAndTabs(text));
    std::string mode = "maj";
    // The first matching suffix is removed and sets the mode; text without one is major. "F#m"
    // becomes root "F#" and "min", then "Gb", giving "Gbmin".
    for (const auto& [suffix, named] : {std::pair{"min", "min"}, std::pair{"maj", "maj"}, std::pair{"m", "min"}}) {
        if (root.ends_with(suffix)) {
            root.resize(root.size() - std::string_view(suffix).size());
            mode = named;
            break;
        }
    }
    static const std::map<std::string, std::string> flats = {{"C#", "Db"}, {"D#", "Eb"}, {"F#", "Gb"}, {"G#", "Ab"}, {"A#", "Bb"}};
    if (const auto flat = flats.find(root); flat != flats.end()) root = flat->second;
    const std::string key = root + mode;
    const auto& list = keys();
    // The list is the real check: anything odd left in the root, as in "Am7", "A min" or
    // lower-case "c", makes a key that is not found.
    if (std::find(list.begin(), list.end(), key) == list.end()) return std::nullopt;
    return key;
}

std::string ArrangementInput::decimalText(double value)
{
    char buffer[64];
    // "%g" keeps six significant digits, so longer values are rounded and very large ones get an
    // exponent.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string ArrangementInput::bpmText(double bpm)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", bpm);
    std::string text = buffer;
    // Zeros may be dropped only after a point; without this test "120" would shrink to "12".
    // "120.00" loses its zeros and then its point, "92.50" becomes "92.5".
    if (text.find('.') != std::string::npos) {
        while (text.ends_with('0')) text.pop_back();
        if (text.ends_with('.')) text.pop_back();
    }
    return text;
}

// ---- LoopLyricsSource ----

const std::string& LoopLyricsSource::chartTag()
{
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the "c" of "chart" would become part of the character code.
    static const std::string tag = "\x01" "chart";
    return tag;
}

const std::string& LoopLyricsSource::importTag()
{
    static const std::string tag = "\x01" "import";
    return tag;
}

std::string LoopLyricsSource::tag(const std::optional<liveset::LoopLyrics>& lyrics)
{
    if (!lyrics) return "";
    // The chart is tested first, so a set-up that has one shows as a chart whatever its song path
    // holds.
    if (lyrics->chart) return chartTag();
    return lyrics->song;
}

LoopLyricsSource::Choice LoopLyricsSource::choose(std::string_view tag, const std::vector<Song>& songs)
{
    // The chart tag stands for the set-up already in place, so choosing it changes nothing. Both
    // reserved tags are tested before any path.
    if (tag == chartTag()) return {Choice::Kind::keep, std::nullopt};
    if (tag == importTag()) return {Choice::Kind::import, std::nullopt};
    if (!tag.empty())
        for (const Song& song : songs)
            if (song.path == tag) return {Choice::Kind::replace, liveset::LoopLyrics::forSong(song.path, song.title, "", {})};
    // Reached by the empty tag and also by a path no longer among the songs; both clear the
    // set-up.
    return {Choice::Kind::replace, std::nullopt};
}

std::optional<liveset::LoopLyrics> LoopLyricsSource::chooseArrangement(const std::optional<liveset::LoopLyrics>& lyrics,
                                                                       const std::string& name, const NamedSections& arrangements)
{
    if (!lyrics) return lyrics;
    liveset::LoopLyrics changed = *lyrics;
    changed.arrangement = name;
    // Cleared before the search so that a name not in the list, including "" when it is not
    // listed, never keeps the previous arrangement's sections.
    changed.sections.clear();
    for (const auto& [arrangementName, sections] : arrangements) {
        if (arrangementName == name) {
            changed.sections = sections;
            break;
        }
    }
    return changed;
}

void LoopLyricsSource::applySongInfo(std::optional<double> bpm, std::optional<std::string> timeSig, std::optional<std::string> key,
                                     std::string& bpmField, std::string& meterField, std::string* keyField)
{
    // The same limits as `ArrangementInput::tempo`, so the text written here reads back as valid.
    // Each of the three values is judged alone, and a refused one leaves its field as it was.
    if (bpm && std::isfinite(*bpm) && *bpm >= 20 && *bpm <= 999) bpmField = ArrangementInput::bpmText(*bpm);
    const auto& meters = ArrangementInput::meters();
    if (timeSig && std::find(meters.begin(), meters.end(), *timeSig) != meters.end()) meterField = *timeSig;
    if (key && keyField)
        if (const std::optional<std::string> normalized = ArrangementInput::normalizedKey(*key)) *keyField = *normalized;
}

}  // namespace selvy::ui
