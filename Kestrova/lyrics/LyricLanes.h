#pragma once

#include "foundation/Uuid.h"
#include "job/ConvertJob.h"
#include "job/Routing.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The rules of a song's lyric lanes as the Lyrics tab edits them: a lane body cut into one text
/// per song section under "{Section}" banner lines and composed back, the caret's line in the
/// whole body, section notes, the chord palette, and adding, removing and copying lanes. Every
/// rule cuts text into lines the one way lane readers do (each line break character ends a line,
/// a CR LF pair ends one), and composing writes "\n" alone. No edit drops text: lines before the
/// first banner and blocks past the last section are kept and can be edited apart. Plain
/// functions over a job; any thread, one job per thread.
namespace kestrova::LyricsTracksSheet {

/// The text cut into lines (`LyricsChart::lines`); the empty text has no lines.
std::vector<std::string> laneLines(std::string_view text);
/// The text with every line break written as "\n".
std::string normalizedLineBreaks(std::string_view text);
/// True for a line that, trimmed of spaces and tabs, starts with "{" and ends with "}".
bool isBannerLine(std::string_view line);

/// A lane body seen as the song's sections.
struct SectionBlocks {
    std::vector<std::string> lead;      ///< lines before the first banner line
    std::vector<std::string> sections;  ///< one text per song section, lines joined by "\n"
    std::vector<std::string> tail;      ///< the banner lines and lines of blocks past the last section
    bool operator==(const SectionBlocks&) const = default;
};

/// The body cut at its banner lines: the k-th banner's block is section k's text; exactly
/// `count` sections (missing ones empty).
SectionBlocks splitLane(std::string_view body, size_t count);
/// The body of the blocks: the lead lines, one banner line per section name followed by that
/// section's lines (an empty text adds none), then the tail lines; joined by "\n".
std::string composeLane(const SectionBlocks& blocks, const std::vector<std::string>& sectionNames);

/// Exactly `count` section texts of the body (`splitLane`'s sections).
std::vector<std::string> splitSectionBody(std::string_view body, size_t count);
/// One banner line per section name, each followed by its text's lines; "" without sections.
std::string composeSectionBody(const std::vector<std::string>& texts, const std::vector<std::string>& sectionNames);

/// The number of lyric lines of a body: non-blank lines under a banner whose name is not blank
/// (the lines `lineBeats` holds one entry for).
size_t lyricLineCount(std::string_view body);

/// One box of a lane's body: the lines before the first banner, a section's, or the blocks past
/// the last section.
struct LaneBox {
    enum class Kind { lead, section, tail };
    Kind kind = Kind::section;
    size_t section = 0;  ///< for `Kind::section`
    bool operator==(const LaneBox&) const = default;
};

/// A box being typed in key by key, and where its lines lie in the lane's body as its last key
/// left them. A line on its way to its final text may read as a banner line for a key or two
/// ("{softly}" on the way to "{softly} Amazing"); the next key then puts the box's text back
/// into those same lines rather than cutting the body anew at that line. No lane: nothing is
/// being typed.
struct BoxTyping {
    std::optional<size_t> lane;
    LaneBox box;
    size_t first = 0;  ///< the body's line where the box's text starts
    size_t count = 0;  ///< its number of lines
    std::string bodyLeft;
    std::vector<std::string> sectionsLeft;  ///< the song's section names then
};

/// Whether lane `lane`'s body and the song's sections are as the typing's last key left them:
/// the boxes show the body as typed, and read it again only once the box is left.
bool typedAsLeft(const ConvertJob& job, size_t lane, const BoxTyping& typing);

/// Section `section`'s text of lane `lane`; "" for a lane or section that does not exist.
std::string sectionText(const ConvertJob& job, size_t lane, size_t section);
/// Writes section `section`'s text of lane `lane`, rewriting every banner line from the song's
/// section names and keeping the lead and tail lines; nothing for a lane or section that does
/// not exist. With `typing`, the text is the box's next key (see `BoxTyping`); the writes below
/// take it alike.
void setSectionText(ConvertJob& job, size_t lane, size_t section, std::string_view text, BoxTyping* typing = nullptr);

/// The lines before the first banner of lane `lane`, joined by "\n"; "" when there are none.
std::string leadText(const ConvertJob& job, size_t lane);
/// Writes the lines before the first banner; nothing for a lane that does not exist.
void setLeadText(ConvertJob& job, size_t lane, std::string_view text, BoxTyping* typing = nullptr);
/// The blocks past the last section of lane `lane`, banner lines included, joined by "\n".
std::string tailText(const ConvertJob& job, size_t lane);
/// Writes the blocks past the last section; nothing for a lane that does not exist.
void setTailText(ConvertJob& job, size_t lane, std::string_view text, BoxTyping* typing = nullptr);

/// The whole body's line (0-based) of line `localLine` of section `section`'s box: the line of
/// banner number `section` + 1 + `localLine`; 0 when the body has fewer banners.
size_t bodyLineForCaret(std::string_view body, size_t section, size_t localLine);
/// The whole body's line of line `localLine` of the box of blocks past the last section.
size_t bodyLineForTailCaret(std::string_view body, size_t sectionCount, size_t localLine);

/// The note of section `section`; "" past the end of the notes.
std::string sectionNote(const ConvertJob& job, size_t section);
/// Sets the note of section `section`, first padding the notes with empty ones.
void setSectionNote(ConvertJob& job, size_t section, std::string note);

/// Every distinct chord token of every lane, trimmed of spaces and tabs, empty ones left out,
/// in code point order ("A7" before "Am", capitals before small letters).
std::vector<std::string> chordPalette(const ConvertJob& job);

/// Appends a lane named "Lyrics" (the first) or "Track N" with the song's section skeleton and
/// returns its id (the lane to select).
selvy::Uuid addTrack(ConvertJob& job);
/// Removes every lane with the id; returns the first remaining lane's id to select, if any.
std::optional<selvy::Uuid> removeTrack(ConvertJob& job, const selvy::Uuid& id);
/// Appends one lane per default whose name is not blank (name as stored, its strip flag, the
/// section skeleton); returns the last lane's id to select, if any.
std::optional<selvy::Uuid> addDefaultTracks(ConvertJob& job, const std::vector<LyricDefault>& defaults);

/// Gives the lane a new body; its timing (`lineBeats`, `stops`) is kept only when the new body
/// has as many lyric lines as the old one, else cleared, so that no clip lands at another
/// line's beat.
void replaceBody(SongText& lane, std::string body);
/// Lane `to` takes lane `from`'s body (`replaceBody`); nothing when either does not exist.
void copyBody(ConvertJob& job, size_t from, size_t to);

/// The names of the lanes "Copy from" offers to lane `lane`: the other lanes whose name is not
/// blank, as (index, name) in lane order.
std::vector<std::pair<size_t, std::string>> copySources(const ConvertJob& job, size_t lane);

}  // namespace kestrova::LyricsTracksSheet

/// The user's default lyric lanes as the defaults editor changes them.
namespace kestrova::LyricDefaultsEditor {

/// Appends a default named "Track " + (count before + 1), chords kept.
void addDefault(std::vector<LyricDefault>& defaults);

}  // namespace kestrova::LyricDefaultsEditor
