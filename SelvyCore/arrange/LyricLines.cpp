/*
 * Reads a song set's lyrics lanes into one encoded text per lane. The overload taking a path loads
 * the set and passes its root to the other, which makes sections from the section clips, picks the
 * ones the arrangement names and sends each lane's clips through lyricLinesBySection. An arranged
 * section's mapIndex counts into the sorted list from songSections, so that order decides which
 * lines a section gets.
 */
#include "arrange/LyricLines.h"

#include "arrange/detail/StepXml.h"
#include "cuenames/CueNames.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <exception>

namespace selvy::arrange {

using detail::kSlack;

std::vector<SongSection> songSections(const std::vector<liveset::TimedName>& clips, double songEnd)
{
    std::vector<liveset::TimedName> kept;
    for (const liveset::TimedName& clip : clips)
        if (!cuenames::isSongEndName(clip.name)) kept.push_back(clip);
    // Clips at the same beat keep their given order; the first of them becomes a section of zero
    // length, since it ends where the next one starts.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });
    std::vector<SongSection> sections;
    sections.reserve(kept.size());
    // With clips at 0, 16 and 48 and a songEnd of 64 the spans are 0 to 16, 16 to 48 and 48 to 64.
    for (size_t i = 0; i < kept.size(); ++i)
        sections.push_back({kept[i].name, kept[i].beat.beats(), i + 1 < kept.size() ? kept[i + 1].beat.beats() : songEnd});
    return sections;
}

namespace {

bool belongsTo(const LyricClip& clip, const SongSection& section)
{
    const double c = section.start, d = section.end, s = clip.start, e = clip.end;
    const std::optional<char> marker = lyricPickupMarker(clip.text);
    if (c - kSlack <= s && s < d - kSlack) {
        if (e <= d + kSlack) return true;
        if (marker) return *marker == '<';
        // Here the clip starts in this section and runs past its end. A clip from 6 to 10 over a
        // boundary at 8 has 2 beats on each side, and "<=" keeps it here, while the strict ">" in
        // the later section's test below refuses the same half. Both comparisons have to change
        // together, or an even split is listed twice or lost.
        return e - d <= d - s;
    }
    if (s < c - kSlack && e > c + kSlack) {
        if (marker) return *marker == '>';
        return e - c > c - s;
    }
    return false;
}

}  // namespace

std::vector<liveset::LyricSection> lyricLinesBySection(const std::vector<LyricClip>& laneClips,
                                                       const std::vector<SongSection>& sections)
{
    std::vector<liveset::LyricSection> result;
    result.reserve(sections.size());
    for (const SongSection& section : sections) {
        liveset::LyricSection& lines = result.emplace_back();
        lines.name = section.name;
        for (const LyricClip& clip : laneClips) {
            if (!belongsTo(clip, section)) continue;
            std::string line = withoutPickupMarkers(clip.text);
            if (!line.empty()) lines.lines.push_back(std::move(line));
        }
    }
    return result;
}

std::vector<LaneText> songLyricTexts(const std::filesystem::path& setFile, const std::vector<liveset::ArrangedSection>& arranged)
{
    try {
        const ALSDocument set = ALSDocument::load(setFile);
        return songLyricTexts(set.root(), arranged);
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<LaneText> songLyricTexts(pugi::xml_node root, const std::vector<liveset::ArrangedSection>& arranged)
{
    if (!root) return {};
    const std::vector<SongSection> sections = songSections(sectionClips(root), songEndOf(root));
    if (sections.empty()) return {};

    std::vector<SongSection> chosen;
    for (const liveset::ArrangedSection& entry : arranged) {
        // Both bounds are tested as int64_t, so a negative index is dropped before the cast to
        // size_t below would turn it into a huge one.
        if (entry.clickLoopBars > 0 || entry.mapIndex < 0 || entry.mapIndex >= static_cast<int64_t>(sections.size())) continue;
        chosen.push_back(sections[static_cast<size_t>(entry.mapIndex)]);
    }
    if (chosen.empty()) chosen = sections;

    std::vector<LaneText> texts;
    const std::vector<pugi::xml_node> tracks = lyricsTracks(root);
    // The loop reads lanes with the index of tracks, so the two lists must stay parallel.
    const std::vector<std::vector<LyricClip>> lanes = lyricClipLists(tracks);
    for (size_t lane = 0; lane < tracks.size(); ++lane) {
        std::string text = liveset::encodeLyricSections(lyricLinesBySection(lanes[lane], chosen));
        if (!text.empty()) texts.push_back({detail::trackDisplayName(tracks[lane]), std::move(text)});
    }
    return texts;
}

}  // namespace selvy::arrange
