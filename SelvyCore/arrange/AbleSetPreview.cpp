/*
 * Prepares lyrics text and chord lines for display. A tag in a track name selects a size class,
 * whose characters per line give the font size for a width, and lines sorts the text into gaps,
 * sections and lyrics. The ChartLineView part cuts a line into words, with a chord carried by the
 * first word of its stretch, and chordText splits a chord into pieces of full and small size.
 */
#include "arrange/AbleSetPreview.h"

#include "arrange/NamedArrangements.h"
#include "charts/LyricsChart.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <algorithm>
#include <utility>

namespace selvy::AbleSetPreview {

// large leaves the switch, so a value outside the enumeration also reads as "large".
std::string_view rawValue(SizeClass sizeClass)
{
    switch (sizeClass) {
    case SizeClass::tiny: return "tiny";
    case SizeClass::small: return "small";
    case SizeClass::medium: return "medium";
    case SizeClass::large: break;
    }
    return "large";
}

std::optional<SizeClass> sizeClassFromRaw(std::string_view raw)
{
    // A new size class has to be added to this list, or its raw value won't be found here.
    for (SizeClass c : {SizeClass::tiny, SizeClass::small, SizeClass::medium, SizeClass::large})
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

int charsPerLine(SizeClass sizeClass)
{
    switch (sizeClass) {
    case SizeClass::tiny: return 81;
    case SizeClass::small: return 75;
    case SizeClass::medium: return 64;
    case SizeClass::large: break;
    }
    return 53;
}

SizeClass sizeClass(std::string_view trackName)
{
    const std::string name = Text::lower(trackName);
    // The first tag found in this order wins, in any case of letters; without one, the name counts
    // as medium.
    if (name.find("[tiny]") != std::string::npos) return SizeClass::tiny;
    if (name.find("[small]") != std::string::npos) return SizeClass::small;
    if (name.find("[large]") != std::string::npos) return SizeClass::large;
    return SizeClass::medium;
}

// With width 640, 0.5 per point and medium, a line takes 64 * 0.5 = 32 per point, so the size is
// 20. The floor of 1 keeps a zero glyph width from dividing by zero.
double fitFontSize(double width, SizeClass sizeClass, double glyphWidthPerPoint)
{
    const double perPoint = std::max(1.0, glyphWidthPerPoint * charsPerLine(sizeClass));
    return width / perPoint;
}

std::vector<Line> lines(std::string_view text, bool stripChords)
{
    std::vector<Line> result;
    const std::vector<std::string> pieces = LyricsChart::lines(text);
    result.reserve(pieces.size());
    for (size_t offset = 0; offset < pieces.size(); ++offset) {
        const std::string_view piece = Text::trimBlanks(pieces[offset]);
        Line line{offset, Line::Kind::blank, {}};
        if (piece.empty()) {
            // a gap
        } else if (piece.size() >= 2 && piece.front() == '{' && piece.back() == '}') {
            line.kind = Line::Kind::section;
            // A lone "{}" gives a section with empty text, while a single brace is a lyric.
            line.text = std::string(piece.substr(1, piece.size() - 2));
        } else {
            line.kind = Line::Kind::lyric;
            line.text = arrange::stripPickupMarkers(piece);
            if (stripChords) line.text = LyricsChart::plainLine(line.text);
        }
        result.push_back(std::move(line));
    }
    return result;
}

}  // namespace selvy::AbleSetPreview

namespace selvy::ChartLineView {

namespace {

/// Words of a text: each ends right after a blank; what follows the last blank is a last word.
std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> result;
    std::string word;
    for (char c : text) {
        word += c;
        // The blank stays with its word, so the words joined together give the text back; two
        // blanks in a row yield a word of one blank.
        if (c == ' ') result.push_back(std::exchange(word, {}));
    }
    if (!word.empty()) result.push_back(std::move(word));
    return result;
}

std::string smallText(std::string_view text)
{
    std::string shown;
    for (char c : text) {
        if (c == 'b')
            shown += "\u266D";
        else if (c == '#')
            shown += "\u266F";
        else
            shown += c;
    }
    return shown;
}

bool isAccidental(char c) { return c == 'b' || c == '#'; }

// "Bbm7" becomes B at full size, a small flat sign, m at full size and a small 7. A part that
// starts as neither a number nor a note, such as "N.C.", stays whole at full size.
void appendPart(std::string_view part, std::vector<ChordPiece>& pieces)
{
    const auto plain = [&](std::string_view t) {
        if (!t.empty()) pieces.push_back({std::string(t), false});
    };
    const auto small = [&](std::string_view t) {
        if (!t.empty()) pieces.push_back({smallText(t), true});
    };
    const auto accidentalRun = [](std::string_view t, size_t from) {
        size_t at = from;
        while (at < t.size() && isAccidental(t[at])) ++at;
        return at;
    };
    // After the root: its accidentals small, a quality at full size, the rest small.
    const auto tail = [&](size_t from) {
        const size_t afterSigns = accidentalRun(part, from);
        small(part.substr(from, afterSigns - from));
        std::string_view rest = part.substr(afterSigns);
        for (const std::string& quality : chordQualities()) {
            if (rest.substr(0, quality.size()) == quality) {
                plain(quality);
                rest.remove_prefix(quality.size());
                break;
            }
        }
        small(rest);
    };

    static const Regex numberForm("^[b#]?[1-7]");
    // Tested before the letters, so "b7" is a flat sign and the number 7, not the note b.
    if (numberForm.matches(part)) {
        const size_t afterSigns = accidentalRun(part, 0);
        small(part.substr(0, afterSigns));
        if (afterSigns < part.size() && part[afterSigns] >= '1' && part[afterSigns] <= '7') {
            plain(part.substr(afterSigns, 1));
            tail(afterSigns + 1);
        } else {
            plain(part.substr(afterSigns));
        }
        return;
    }
    if (!part.empty() && std::string_view("ABCDEFGabcdefg").find(part.front()) != std::string_view::npos) {
        plain(part.substr(0, 1));
        tail(1);
        return;
    }
    plain(part);
}

}  // namespace

const std::vector<std::string>& chordQualities()
{
    // "m" must stay last: the first match is taken, and "maj" or "min" would otherwise be cut
    // after the m.
    static const std::vector<std::string> qualities{"maj", "min", "dim", "aug", "m"};
    return qualities;
}

// "[G]Hello my [C]friend" gives "Hello " with G, "my " without a chord and "friend" with C.
std::vector<Segment> segments(std::string_view line)
{
    static const Regex bracketToken("\\[([^\\]]*)\\]");
    struct Entry {
        std::optional<std::string> chord;
        // Points into `line`, which outlives these entries; the segments get copies.
        std::string_view text;
    };
    std::vector<Entry> entries;
    const std::vector<Regex::Match> matches = bracketToken.searchAll(line);
    if (matches.empty()) {
        entries.push_back({std::nullopt, line});
    } else {
        if (matches.front().start > 0) entries.push_back({std::nullopt, line.substr(0, matches.front().start)});
        for (size_t i = 0; i < matches.size(); ++i) {
            const size_t end = i + 1 < matches.size() ? matches[i + 1].start : line.size();
            entries.push_back({matches[i].group(1), line.substr(matches[i].end, end - matches[i].end)});
        }
    }
    std::vector<Segment> result;
    for (const Entry& entry : entries) {
        std::vector<std::string> cut = words(entry.text);
        if (cut.empty()) {
            // A chord with no text behind it, as G in "[G][C]", still gets a segment, and so does
            // an empty line.
            result.push_back({entry.chord, {}});
            continue;
        }
        for (size_t i = 0; i < cut.size(); ++i)
            result.push_back({i == 0 ? entry.chord : std::nullopt, std::move(cut[i])});
    }
    return result;
}

std::vector<ChordPiece> chordText(std::string_view chord)
{
    const std::string_view trimmed = Text::trimBlanks(chord);
    std::vector<ChordPiece> pieces;
    const size_t slash = trimmed.find('/');
    // substr(0, npos) takes the whole chord when there is no slash. With several slashes, the
    // later ones stay in the second part.
    appendPart(trimmed.substr(0, slash), pieces);
    if (slash != std::string_view::npos) {
        pieces.push_back({"/", false});
        appendPart(trimmed.substr(slash + 1), pieces);
    }
    return pieces;
}

}  // namespace selvy::ChartLineView
