/*
 * Turns lyrics text into the single encoded string of a lyrics lane, and lane names into
 * comparison keys. Text is first cut into sections, each line is reduced to the wanted content,
 * and the sections are then joined with backslashes. Since the backslash is the only separator,
 * backslashes inside items are replaced and empty lines are kept out before joining.
 */
#include "liveset/LyricsLane.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "cuenames/CueNames.h"

#include <algorithm>

namespace selvy::liveset {

namespace {

const Regex& chordGroupPattern()
{
    // Matches from "[" to the nearest "]", so "[]" counts as a group and a "[" that is never
    // closed stays in the text.
    static const Regex pattern("\\[[^\\]]*\\]");
    return pattern;
}

const Regex& chordTextPattern()
{
    static const Regex pattern("\\[([^\\]]*)\\]");
    return pattern;
}

const Regex& whiteSpaceRunPattern()
{
    static const Regex pattern("\\s+");
    return pattern;
}

const Regex& leadingMarkerPattern()
{
    static const Regex pattern("^\\s*>\\s*");
    return pattern;
}

const Regex& lyricsTagPattern()
{
    static const Regex pattern("\\+LYRICS", Regex::Options{true});
    return pattern;
}

std::string_view before(std::string_view text, std::string_view marker)
{
    const size_t at = text.find(marker);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

// The encoded text has no escape: a backslash written as is would read as a line break, and
// one next to a separator as a section break, moving every later line into the wrong section.
std::string withoutBackslashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string reducedLine(const std::string& line, LoopLyrics::ChartContent content)
{
    switch (content) {
    case LoopLyrics::ChartContent::lyrics: {
        // Groups vanish without leaving a space, so "Hel[G]lo" becomes "Hello". The gap in "Hello
        // [G] world" is two spaces wide afterwards, which is why white space runs are collapsed
        // next.
        const std::string words = chordGroupPattern().replaceAll(line, "");
        return Text::trimHorizontal(whiteSpaceRunPattern().replaceAll(words, " "));
    }
    case LoopLyrics::ChartContent::chords: {
        std::string chords;
        bool first = true;
        // "[G]Hello [D/F#]world" gives "G D/F#"; a line without groups gives an empty string,
        // which encodeLyricsText drops.
        for (const Regex::Match& match : chordTextPattern().searchAll(line)) {
            if (!first) chords += ' ';
            chords += match.group(1);
            first = false;
        }
        return chords;
    }
    case LoopLyrics::ChartContent::both: return line;
    }
    return line;
}

}  // namespace

std::optional<std::string> lyricSectionHeader(std::string_view sectionName)
{
    std::string_view cut = before(sectionName, "{");
    // The space is part of the marker, so a name such as "A+B" is kept whole.
    cut = before(cut, " +");
    cut = before(cut, ">>>");

    std::string name = Text::trimHorizontal(cut);
    // The header is wrapped in double asterisks, so asterisks of its own would blur where the bold
    // text ends. For "> Verse* 2 {x2}" the cuts leave "> Verse* 2", this step "> Verse 2" and the
    // marker removal "Verse 2".
    name.erase(std::remove(name.begin(), name.end(), '*'), name.end());
    if (const auto marker = leadingMarkerPattern().search(name)) name.erase(0, marker->end);

    name = Text::upper(Text::trimHorizontal(name));
    if (name.empty()) return std::nullopt;
    return "**" + cuenames::normalizedCueName(name) + "**";
}

std::string encodeLyricSections(const std::vector<LyricSection>& sections)
{
    std::string encoded;
    bool firstSection = true;
    for (const LyricSection& section : sections) {
        // Skipped before firstSection is touched, so an empty section adds no separator. "Verse 2"
        // with the line "a\b", followed by an unnamed section with "c", encodes as "**VERSE
        // 2**\a/b\\c".
        if (section.lines.empty()) continue;
        if (!firstSection) encoded += "\\\\";
        firstSection = false;

        bool firstItem = true;
        const auto addItem = [&](const std::string& item) {
            if (!firstItem) encoded += '\\';
            firstItem = false;
            encoded += withoutBackslashes(item);
        };
        if (const auto header = lyricSectionHeader(section.name)) addItem(*header);
        for (const std::string& line : section.lines) addItem(line);
    }
    return encoded;
}

std::string encodeLyricsText(std::string_view text, LoopLyrics::ChartContent content)
{
    // Starting with one unnamed section means sections.back() is valid from the first line on.
    std::vector<LyricSection> sections(1);
    for (std::string_view rawLine : Text::splitLines(text)) {
        const std::string line = Text::trimHorizontal(rawLine);
        // The size test comes first because front() and back() need a non-empty string.
        if (line.size() >= 2 && line.front() == '{' && line.back() == '}') {
            std::string name = Text::trimHorizontal(std::string_view(line).substr(1, line.size() - 2));
            // Consecutive headers keep only the last; a header before any text names the
            // unnamed first section.
            if (sections.back().lines.empty())
                sections.back().name = std::move(name);
            else
                sections.push_back({std::move(name), {}});
            continue;
        }
        if (line.empty()) continue;
        std::string reduced = reducedLine(line, content);
        // Reduction can empty a line that had text, as with a line of words when only chords are
        // wanted. An empty item would put two backslashes side by side, which reads as a section
        // break.
        if (!reduced.empty()) sections.back().lines.push_back(std::move(reduced));
    }
    return encodeLyricSections(sections);
}

std::string lyricLaneKey(std::string_view laneName)
{
    const std::string withoutChords = chordGroupPattern().replaceAll(laneName, "");
    const std::string withoutTag = lyricsTagPattern().replaceAll(withoutChords, "");
    // Trimming comes last because removing a group or the tag leaves spaces at the ends. Spaces
    // inside the name are not collapsed, so they still tell two keys apart.
    return Text::lower(Text::trimHorizontal(withoutTag));
}

}  // namespace selvy::liveset
