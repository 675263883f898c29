#pragma once

#include "liveset/TimedName.h"

#include <optional>
#include <type_traits>
#include <string>
#include <vector>

/// How a text track (lyrics or a number chart) becomes a lane of clips named with its lines
/// for AbleSet's lyrics display: chart sections are matched to the song's section locators in
/// order, each section's lines spread over it or placed at the beats the user tapped, and
/// blank lines and stops end the line before them. Pure functions.
namespace selvy::racks {

/// One line of a chart section: as written, and without its chords. A blank line has both
/// empty.
struct TextTrackLine {
    std::string numbered;
    std::string plain;
    bool operator==(const TextTrackLine&) const = default;
};

/// A chart section: its heading and its lines in order.
struct TextTrackSection {
    std::string name;
    std::vector<TextTrackLine> lines;
    bool operator==(const TextTrackSection&) const = default;
};

/// A clip of a text lane.
struct TextTrackClip {
    double start = 0;
    double length = 0;
    std::string name;
    bool operator==(const TextTrackClip&) const = default;
};

/// The lane's clips, in beat order. A section is placed at the next locator (from the one
/// after the previous match on) whose lower-cased name equals its name or extends it by a
/// word ("chorus" and "chorus 2"); locators before 0, at or after `songEnd`, unnamed or named
/// "count off" are not used. Its lines are spread evenly from the locator to the next
/// one (whole beats), or placed at their `lineBeats` entry (one entry per lyric line of the
/// whole body: blank lines take none, as lyric timing records them).
/// A clip runs to the next line, blank line or stop, never past `songEnd`, at least 0.25
/// beat; "[>]" marks a line timed before its section, "[<]" one that runs mostly into the
/// next section. Sections without a locator place nothing.
std::vector<TextTrackClip> textTrackClips(const std::vector<TextTrackSection>& sections, const std::vector<liveset::TimedName>& locators,
                                          bool stripChords, const std::vector<std::optional<double>>& lineBeats,
                                          const std::vector<double>& stops, double songEnd);

/// The same for sections of any chart type with `name` and `lines` of `numbered` and
/// `plain` texts.
template <typename Section>
std::vector<TextTrackClip> textTrackClips(const std::vector<Section>& sections, const std::vector<liveset::TimedName>& locators,
                                          bool stripChords, const std::vector<std::optional<double>>& lineBeats,
                                          const std::vector<double>& stops, double songEnd)
    requires(!std::is_same_v<Section, TextTrackSection>)
{
    std::vector<TextTrackSection> plainSections;
    plainSections.reserve(sections.size());
    for (const Section& section : sections) {
        TextTrackSection copy{section.name, {}};
        for (const auto& line : section.lines) copy.lines.push_back({line.numbered, line.plain});
        plainSections.push_back(std::move(copy));
    }
    return textTrackClips(plainSections, locators, stripChords, lineBeats, stops, songEnd);
}

}  // namespace selvy::racks
