#pragma once

#include "arrange/SourceLanes.h"
#include "liveset/LoopLyrics.h"
#include "liveset/LyricsLane.h"
#include "liveset/TimedName.h"

#include <filesystem>
#include <string>
#include <vector>

/// The lyric lines of a song, section by section: the readers behind the steps that show
/// whole sections of lyrics in one clip. Pure readers; nothing here changes a set or throws.
namespace selvy::arrange {

/// A section of a song: its name and its span in source beats.
struct SongSection {
    std::string name;
    double start = 0;
    double end = 0;
    bool operator==(const SongSection&) const = default;
};

/// One lyrics lane's text: the lane's track name and its encoded lyrics.
struct LaneText {
    std::string name;
    std::string text;
    bool operator==(const LaneText&) const = default;
};

/// The section clips as sections: clips named "SONG END" (any case) dropped, the rest sorted
/// by start (stable), each ending where the next starts and the last at `songEnd`. Empty for
/// no clips.
std::vector<SongSection> songSections(const std::vector<liveset::TimedName>& clips, double songEnd);

/// For each given section, in the given order (repeats kept), the lines of `laneClips` that
/// belong to it. A clip that crosses a section boundary belongs to exactly one side: the one
/// its "[<]" (earlier) or "[>]" (later) marker names, else the side holding more of it (an
/// exact half goes to the earlier). Lines lose their markers and are trimmed; empty lines
/// are dropped. Sections without lines are listed with none.
std::vector<liveset::LyricSection> lyricLinesBySection(const std::vector<LyricClip>& laneClips,
                                                       const std::vector<SongSection>& sections);

/// Per lyrics lane of the song set at `setFile` (lane order), its name and the encoded lyrics
/// of the chosen sections: the map sections the arrangement plays, in its order with repeats
/// (click loops and indices outside the song's sections ignored), or every section when none
/// qualifies. Lanes without a line in those sections are left out. Empty when the set cannot
/// be read or has no section clips.
std::vector<LaneText> songLyricTexts(const std::filesystem::path& setFile,
                                     const std::vector<liveset::ArrangedSection>& arranged);

/// `songLyricTexts` over a set already open.
std::vector<LaneText> songLyricTexts(pugi::xml_node root, const std::vector<liveset::ArrangedSection>& arranged);

}  // namespace selvy::arrange
