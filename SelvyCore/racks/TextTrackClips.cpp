/*
 * Turns chart sections into named clips in two passes. The first walks sections and locators
 * forward together and collects an entry for each placed line, blank line and stop. The second
 * sorts these entries by beat and lets each one end the clip before it, so entries without text
 * shape the lane but give no clip. A running count of lyric lines ties the sections to the tapped
 * beats and must advance for unplaced sections too.
 */
#include "racks/TextTrackClips.h"

#include "foundation/Text.h"
#include "racks/detail/RackHelpers.h"

#include <algorithm>
#include <cmath>

namespace selvy::racks {

namespace {

using detail::kMinimumClipLength;
constexpr std::string_view kEarlyMark = "[>]";
constexpr std::string_view kLateMark = "[<]";

/// A line placed on the lane, a blank line or a stop (no text).
struct Entry {
    double beat = 0;
    std::optional<std::string> text;
    // Set when the line was tapped before its section's locator or its text already carries the
    // early mark.
    bool early = false;
    // The beat of the next usable locator, or the song end; the second pass measures from it how
    // far a clip spills over.
    double sectionEnd = 0;
};

using detail::contains;

/// "chorus" matches "chorus" and "chorus 2" either way round, never "chorusline".
bool sectionMatchesLocator(const std::string& section, const std::string& locator)
{
    return section == locator || section.starts_with(locator + " ") || locator.starts_with(section + " ");
}

std::vector<liveset::TimedName> usableLocators(const std::vector<liveset::TimedName>& locators, double songEnd)
{
    std::vector<liveset::TimedName> usable;
    for (const liveset::TimedName& locator : locators) {
        // A section at the song's very start holds lines like any other: only those before
        // the start or from the song's end on have nowhere to play.
        if (!(locator.beat.beats() > -detail::kBeatEpsilon && locator.beat.beats() < songEnd - detail::kBeatEpsilon)) continue;
        // The trimmed name serves only this test; the locator is kept with its name as given.
        const std::string trimmed = Text::trimWhitespace(locator.name);
        if (trimmed.empty() || Text::lower(trimmed) == "count off") continue;
        usable.push_back(locator);
    }
    // Matching and section ends both rely on time order; locators on the same beat keep the order
    // they were given in.
    std::stable_sort(usable.begin(), usable.end(), [](const liveset::TimedName& a, const liveset::TimedName& b) { return a.beat < b.beat; });
    return usable;
}

/// The lyric lines of a section: its lines that are not blank. Lyric timing keeps one
/// `lineBeats` entry per lyric line, so blank lines take none.
size_t lyricLineCount(const TextTrackSection& section)
{
    // Blank is judged by the numbered text, as in placeSectionLines; the two must agree or later
    // sections would read the wrong tapped beats.
    return static_cast<size_t>(std::count_if(section.lines.begin(), section.lines.end(), [](const TextTrackLine& line) { return !line.numbered.empty(); }));
}

void placeSectionLines(const TextTrackSection& section, double start, double end, size_t firstLyricLine, bool stripChords,
                       const std::vector<std::optional<double>>& lineBeats, std::vector<Entry>& entries)
{
    const size_t count = section.lines.size();
    const double span = std::max(0.0, end - start);
    size_t lyricIndex = firstLyricLine;
    for (size_t k = 0; k < count; ++k) {
        const TextTrackLine& line = section.lines[k];
        // Blank lines take a slot here too. Three lines from beat 16 to 32 land on 16, 21.33 and
        // 26.67, rounded to 16, 21 and 27. An empty section skips the loop, so the count is not
        // zero in this division.
        const double spread = std::round(start + static_cast<double>(k) * span / static_cast<double>(count));
        if (line.numbered.empty()) {
            entries.push_back({spread, std::nullopt, false, end});
            continue;
        }
        // The index moves on before the text is checked, so a line left empty without its chords
        // still uses up its tapped beat.
        const size_t index = lyricIndex++;
        // A missing entry, or a list shorter than the lyrics, falls back to the even spread.
        const std::optional<double> timed = index < lineBeats.size() ? lineBeats[index] : std::nullopt;
        const double beat = timed ? *timed : spread;
        const std::string& text = stripChords ? line.plain : line.numbered;
        // Unlike a blank line, this one adds no entry, so the line before it plays on.
        if (text.empty()) continue;
        const bool early = (timed && *timed < start - detail::kBeatEpsilon) || contains(text, kEarlyMark);
        entries.push_back({beat, text, early, end});
    }
}

}  // namespace

std::vector<TextTrackClip> textTrackClips(const std::vector<TextTrackSection>& sections, const std::vector<liveset::TimedName>& locators,
                                          bool stripChords, const std::vector<std::optional<double>>& lineBeats,
                                          const std::vector<double>& stops, double songEnd)
{
    const std::vector<liveset::TimedName> usable = usableLocators(locators, songEnd);
    std::vector<std::string> locatorKeys;
    locatorKeys.reserve(usable.size());
    for (const liveset::TimedName& locator : usable) locatorKeys.push_back(Text::lower(locator.name));

    std::vector<Entry> entries;
    size_t cursor = 0;
    size_t linesSoFar = 0;
    for (const TextTrackSection& section : sections) {
        const std::string key = Text::lower(section.name);
        // The search starts after the last match, and a section without a match leaves the cursor
        // alone, so the next section can still use those locators.
        size_t match = cursor;
        while (match < usable.size() && !sectionMatchesLocator(key, locatorKeys[match])) ++match;
        if (match < usable.size()) {
            const double start = usable[match].beat.beats();
            const double end = match + 1 < usable.size() ? usable[match + 1].beat.beats() : songEnd;
            cursor = match + 1;
            placeSectionLines(section, start, end, linesSoFar, stripChords, lineBeats, entries);
        }
        // Counted outside the match, because the tapped beats cover the whole body, unplaced
        // sections included.
        linesSoFar += lyricLineCount(section);
    }
    // Stops are added last and the sort is stable, so a stop on a line's own beat follows that
    // line and leaves it no length.
    for (double stop : stops) entries.push_back({stop, std::nullopt, false, stop});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.beat < b.beat; });

    std::vector<TextTrackClip> clips;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (!entry.text) continue;
        const double end = std::min(i + 1 < entries.size() ? entries[i + 1].beat : songEnd, songEnd);
        // Drops lines at or past the song end, and all but the last of several entries on one
        // beat.
        if (end <= entry.beat + detail::kBeatEpsilon) continue;

        std::string name = *entry.text;
        // The early mark rules out the late one. A line at 30 in a section ending at 32 that runs
        // to 40 spends 2 beats inside and 8 beyond, so it gets the late mark; running to 33 it
        // would not.
        if (entry.early) {
            if (!contains(name, kEarlyMark)) name = std::string(kEarlyMark) + name;
        } else if (!contains(name, kLateMark) && end > entry.sectionEnd + detail::kBeatEpsilon && end - entry.sectionEnd > entry.sectionEnd - entry.beat) {
            name = std::string(kLateMark) + name;
        }
        // The song end wins over the minimum length: a line at 99.9 in a song ending at 100 gets
        // about 0.1 beat, not 0.25.
        const double length = std::min(std::max(end - entry.beat, kMinimumClipLength), songEnd - entry.beat);
        clips.push_back({entry.beat, length, std::move(name)});
    }
    return clips;
}

}  // namespace selvy::racks
