/*
 * Cuts a lane's body at its banner lines into lead lines, section texts and tail lines, and joins
 * such parts into a body again. The setters of the three boxes go through writeBox, which either
 * splits, changes one part and composes, or replaces lines in place while the caller's BoxTyping
 * still matches the job. Blocks belong to sections by position, not by the name in the braces, so
 * composing writes the banners anew from the job's section names. New lanes start as bare banners,
 * and replaceBody decides whether timing outlives a change of text.
 */
#include "lyrics/LyricLanes.h"

#include "charts/ChordTokens.h"
#include "charts/LyricsChart.h"
#include "foundation/Text.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace kestrova::LyricsTracksSheet {

namespace Text = selvy::Text;

namespace {

std::string joinLines(const std::vector<std::string>& lines) { return Text::join(lines, "\n"); }

void appendLines(std::vector<std::string>& out, std::string_view text)
{
    for (std::string& line : laneLines(text)) out.push_back(std::move(line));
}

SongText* laneAt(ConvertJob& job, size_t lane) { return lane < job.textTracks.size() ? &job.textTracks[lane] : nullptr; }

// Empty texts add no lines, so the sections Verse and Chorus give "{Verse}\n{Chorus}", and a song
// without sections gives an empty body.
std::string skeleton(const ConvertJob& job)
{
    return composeSectionBody(std::vector<std::string>(job.sectionNames.size()), job.sectionNames);
}

/// The body line where a box's text starts once the blocks are composed.
size_t firstLineOf(const SectionBlocks& blocks, LaneBox box)
{
    if (box.kind == LaneBox::Kind::lead) return 0;
    size_t line = blocks.lead.size();
    const size_t before = box.kind == LaneBox::Kind::section ? std::min(box.section, blocks.sections.size()) : blocks.sections.size();
    for (size_t s = 0; s < before; ++s) line += 1 + laneLines(blocks.sections[s]).size();
    return box.kind == LaneBox::Kind::section ? line + 1 : line;
}

/// Writes one box's text into lane `lane`: `place` puts it into the body's blocks, which are
/// composed again; a box being typed in whose body is as its last key left it has its lines
/// replaced where they lie.
template <class Place>
void writeBox(ConvertJob& job, size_t lane, LaneBox box, std::string_view text, BoxTyping* typing, Place place)
{
    SongText* target = laneAt(job, lane);
    if (!target) return;
    std::vector<std::string> typed = laneLines(text);
    size_t first = 0;
    // A different box, lane, body or section list since the last key leads to the full split
    // below. Splitting while "{softly}" stands in a box would read it as a banner and move the
    // later blocks down by one.
    if (typing && typedAsLeft(job, lane, *typing) && typing->box == box) {
        std::vector<std::string> lines = laneLines(target->body);
        // Start and count are both held within the lines there are, so the erased range cannot run
        // past the end.
        first = std::min(typing->first, lines.size());
        const auto from = lines.begin() + static_cast<std::ptrdiff_t>(first);
        lines.erase(from, from + static_cast<std::ptrdiff_t>(std::min(typing->count, lines.size() - first)));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first), typed.begin(), typed.end());
        target->body = joinLines(lines);
    } else {
        SectionBlocks blocks = splitLane(target->body, job.sectionNames.size());
        place(blocks, typed);
        target->body = composeLane(blocks, job.sectionNames);
        // Measured after the change, because a section's start depends on the lead and the tail's
        // start on every section before it.
        first = firstLineOf(blocks, box);
    }
    // Recorded after either branch, so that the next key is compared with the body just written.
    // An emptied box has a count of 0, and the next key then inserts without erasing.
    if (typing) *typing = BoxTyping{lane, box, first, typed.size(), target->body, job.sectionNames};
}

}  // namespace

std::vector<std::string> laneLines(std::string_view text)
{
    // An empty box has to count zero lines, since firstLineOf adds this count to each banner when
    // it works out where a box starts.
    if (text.empty()) return {};
    return selvy::LyricsChart::lines(text);
}

std::string normalizedLineBreaks(std::string_view text) { return joinLines(laneLines(text)); }

bool isBannerLine(std::string_view line)
{
    const std::string_view trimmed = Text::trimBlanks(line);
    // "{}" passes too: it opens a block and takes up a section's place even though it has no name.
    return !trimmed.empty() && trimmed.front() == '{' && trimmed.back() == '}';
}

SectionBlocks splitLane(std::string_view body, size_t count)
{
    SectionBlocks blocks;
    std::vector<std::vector<std::string>> opened;  // each block's lines, its banner line first
    for (std::string& line : laneLines(body)) {
        if (isBannerLine(line))
            opened.push_back({std::move(line)});
        else if (opened.empty())
            blocks.lead.push_back(std::move(line));
        else
            opened.back().push_back(std::move(line));
    }
    for (size_t k = 0; k < opened.size(); ++k) {
        if (k < count) {
            // A section's banner is dropped here because composeLane writes it from the section
            // name. Blocks past `count` have no such name, so they keep theirs: with a count of 2
            // and the banners A, B and C, C goes to the tail whole.
            blocks.sections.push_back(joinLines(std::vector<std::string>(opened[k].begin() + 1, opened[k].end())));
        } else {
            blocks.tail.insert(blocks.tail.end(), std::make_move_iterator(opened[k].begin()),
                               std::make_move_iterator(opened[k].end()));
        }
    }
    // A body with too few banners gets empty texts, which lets setSectionText index any section of
    // the song.
    blocks.sections.resize(count);
    return blocks;
}

std::string composeLane(const SectionBlocks& blocks, const std::vector<std::string>& sectionNames)
{
    std::vector<std::string> lines = blocks.lead;
    // Runs over the names rather than the texts, so a section without text still gets its banner
    // and the later blocks keep their positions.
    for (size_t s = 0; s < sectionNames.size(); ++s) {
        lines.push_back("{" + sectionNames[s] + "}");
        if (s < blocks.sections.size() && !blocks.sections[s].empty()) appendLines(lines, blocks.sections[s]);
    }
    lines.insert(lines.end(), blocks.tail.begin(), blocks.tail.end());
    return joinLines(lines);
}

std::vector<std::string> splitSectionBody(std::string_view body, size_t count) { return splitLane(body, count).sections; }

std::string composeSectionBody(const std::vector<std::string>& texts, const std::vector<std::string>& sectionNames)
{
    return composeLane(SectionBlocks{{}, texts, {}}, sectionNames);
}

size_t lyricLineCount(std::string_view body)
{
    size_t count = 0;
    // Only the number of lines matters to replaceBody, so two bodies with different words can
    // count as equal.
    for (const auto& section : selvy::LyricsChart::split(body))
        for (const auto& line : section.lines)
            if (!line.numbered.empty()) ++count;
    return count;
}

std::string sectionText(const ConvertJob& job, size_t lane, size_t section)
{
    if (lane >= job.textTracks.size()) return {};
    const std::vector<std::string> texts = splitSectionBody(job.textTracks[lane].body, job.sectionNames.size());
    return section < texts.size() ? texts[section] : std::string();
}

bool typedAsLeft(const ConvertJob& job, size_t lane, const BoxTyping& typing)
{
    // A BoxTyping without a lane equals no index, so a fresh one leads writeBox to the full split.
    return typing.lane == lane && lane < job.textTracks.size() && job.textTracks[lane].body == typing.bodyLeft &&
           job.sectionNames == typing.sectionsLeft;
}

void setSectionText(ConvertJob& job, size_t lane, size_t section, std::string_view text, BoxTyping* typing)
{
    // Checked before writeBox, because the lambda indexes a list that holds exactly one text per
    // section name.
    if (section >= job.sectionNames.size()) return;
    writeBox(job, lane, LaneBox{LaneBox::Kind::section, section}, text, typing,
             [&](SectionBlocks& blocks, const std::vector<std::string>& lines) { blocks.sections[section] = joinLines(lines); });
}

std::string leadText(const ConvertJob& job, size_t lane)
{
    if (lane >= job.textTracks.size()) return {};
    return joinLines(splitLane(job.textTracks[lane].body, job.sectionNames.size()).lead);
}

void setLeadText(ConvertJob& job, size_t lane, std::string_view text, BoxTyping* typing)
{
    writeBox(job, lane, LaneBox{LaneBox::Kind::lead}, text, typing,
             [](SectionBlocks& blocks, const std::vector<std::string>& lines) { blocks.lead = lines; });
}

std::string tailText(const ConvertJob& job, size_t lane)
{
    if (lane >= job.textTracks.size()) return {};
    return joinLines(splitLane(job.textTracks[lane].body, job.sectionNames.size()).tail);
}

void setTailText(ConvertJob& job, size_t lane, std::string_view text, BoxTyping* typing)
{
    writeBox(job, lane, LaneBox{LaneBox::Kind::tail}, text, typing,
             [](SectionBlocks& blocks, const std::vector<std::string>& lines) { blocks.tail = lines; });
}

size_t bodyLineForCaret(std::string_view body, size_t section, size_t localLine)
{
    const std::vector<std::string> lines = laneLines(body);
    size_t banners = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!isBannerLine(lines[i])) continue;
        if (banners == section) return i + 1 + localLine;
        ++banners;
    }
    return 0;
}

size_t bodyLineForTailCaret(std::string_view body, size_t sectionCount, size_t localLine)
{
    const std::vector<std::string> lines = laneLines(body);
    size_t banners = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!isBannerLine(lines[i])) continue;
        if (banners == sectionCount) return i + localLine;
        ++banners;
    }
    return 0;
}

std::string sectionNote(const ConvertJob& job, size_t section)
{
    return section < job.sectionNotes.size() ? job.sectionNotes[section] : std::string();
}

void setSectionNote(ConvertJob& job, size_t section, std::string note)
{
    // Grows the list when it is too short and leaves a longer one at its length.
    if (job.sectionNotes.size() <= section) job.sectionNotes.resize(section + 1);
    job.sectionNotes[section] = std::move(note);
}

std::vector<std::string> chordPalette(const ConvertJob& job)
{
    std::set<std::string> chords;  // byte order of UTF-8 is code point order
    for (const SongText& lane : job.textTracks) {
        for (const std::string& token : selvy::charts::bracketedChords(lane.body)) {
            // Trimmed before it enters the set, so tokens that differ only in outer blanks become
            // one entry.
            const std::string_view chord = Text::trimBlanks(token);
            if (!chord.empty()) chords.emplace(chord);
        }
    }
    return {chords.begin(), chords.end()};
}

selvy::Uuid addTrack(ConvertJob& job)
{
    SongText lane;
    // The number comes from the lane count, not from the names in use, so a name can repeat after
    // a removal. The id is what tells lanes apart.
    lane.name = job.textTracks.empty() ? "Lyrics" : "Track " + std::to_string(job.textTracks.size() + 1);
    lane.body = skeleton(job);
    // Copied rather than moved, as the id is still read from `lane` afterwards.
    job.textTracks.push_back(lane);
    return lane.id;
}

std::optional<selvy::Uuid> removeTrack(ConvertJob& job, const selvy::Uuid& id)
{
    // An id that no lane has removes nothing, and the first lane's id is still returned.
    std::erase_if(job.textTracks, [&](const SongText& lane) { return lane.id == id; });
    if (job.textTracks.empty()) return std::nullopt;
    return job.textTracks.front().id;
}

std::optional<selvy::Uuid> addDefaultTracks(ConvertJob& job, const std::vector<LyricDefault>& defaults)
{
    const std::string body = skeleton(job);
    for (const LyricDefault& lane : defaults) {
        if (Text::trimBlanks(lane.name).empty()) continue;
        SongText added;
        added.name = lane.name;
        added.strip = lane.strip;
        added.body = body;
        job.textTracks.push_back(std::move(added));
    }
    // When every default is blank but the song already has lanes, the id returned is that of the
    // existing last lane.
    if (job.textTracks.empty()) return std::nullopt;
    return job.textTracks.back().id;
}

void replaceBody(SongText& lane, std::string body)
{
    // Compared while the lane still holds its old text. Going from 8 lyric lines to 8 other ones
    // keeps the beats; going to 7 clears both lists.
    if (lyricLineCount(body) != lyricLineCount(lane.body)) {
        lane.lineBeats.clear();
        lane.stops.clear();
    }
    lane.body = std::move(body);
}

void copyBody(ConvertJob& job, size_t from, size_t to)
{
    if (from >= job.textTracks.size() || to >= job.textTracks.size() || from == to) return;
    // The text alone is copied: the target keeps or loses its own timing and does not take the
    // source's.
    replaceBody(job.textTracks[to], job.textTracks[from].body);
}

std::vector<std::pair<size_t, std::string>> copySources(const ConvertJob& job, size_t lane)
{
    std::vector<std::pair<size_t, std::string>> sources;
    // The index travels with the name because skipped lanes leave gaps: for lanes "A", "" and "C",
    // lane 0 is offered (2, "C").
    for (size_t i = 0; i < job.textTracks.size(); ++i)
        if (i != lane && !Text::trimWhitespace(job.textTracks[i].name).empty()) sources.emplace_back(i, job.textTracks[i].name);
    return sources;
}

}  // namespace kestrova::LyricsTracksSheet

namespace kestrova::LyricDefaultsEditor {

void addDefault(std::vector<LyricDefault>& defaults)
{
    // The first default is "Track 1", unlike addTrack, which calls a song's first lane "Lyrics".
    LyricDefault added;
    added.name = "Track " + std::to_string(defaults.size() + 1);
    defaults.push_back(std::move(added));
}

}  // namespace kestrova::LyricDefaultsEditor
