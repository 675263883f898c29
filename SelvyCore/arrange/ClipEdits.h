#pragma once

#include "arrange/RenderPlan.h"
#include "liveset/TempoMap.h"

#include <cstddef>
#include <optional>
#include <pugixml.hpp>
#include <utility>
#include <vector>

/// Edits of single arrangement clips for the renderer: a clip's end or start moved without
/// moving its audio, a whole clip shifted in time, its loop pulled in, fades written at seams,
/// the clips of a lane put in start order, and the questions the track rewrite asks of a clip
/// list. Each edit changes only the element it is given; nothing here fails or throws: a value
/// that is missing or does not read as a number makes the edit skip that step.
namespace selvy::arrange {

/// Where one slice lands in the output and how far its clip's audio could ring on.
struct Reach {
    double outStart = 0;    ///< output beat where the piece starts
    double outEnd = 0;      ///< output beat where the piece is cut
    double ringOutEnd = 0;  ///< output beat where its clip's audio (or the next cut point) ends
    bool operator==(const Reach&) const = default;
};

/// One piece of a track's rewrite: where it starts in the output, the element that plays it,
/// the slice it came from and how far it may play on.
struct PlacedClip {
    double outStart = 0;
    pugi::xml_node element;
    Slice slice;
    double endLimit = 0;
};

/// The elements whose name ends in "Clip", in the given order.
std::vector<pugi::xml_node> clipElements(const std::vector<pugi::xml_node>& elements);

/// (CurrentStart, CurrentEnd) of the clip; absent unless both read as numbers.
std::optional<std::pair<double, double>> clipSpan(pugi::xml_node clip);

/// True when the clip's loop is on and the clip plays more than 1/64 beat past one loop: such
/// a clip is played by repeating its loop, so it is never cut into pieces of its audio.
bool playsPastLoop(pugi::xml_node clip);

/// The first clip that plays past its loop; empty when none does.
pugi::xml_node firstLoopingClip(const std::vector<pugi::xml_node>& clips);

/// Searching from the last clip back: the index of the first clip with a readable span that
/// ends at or before the section's start and plays past its loop.
std::optional<size_t> lastLoopingClipBefore(const std::vector<pugi::xml_node>& clips, const PlacedSection& section);

/// True when some clip with a readable span overlaps the section's output range.
bool anyClipOverlaps(const std::vector<pugi::xml_node>& clips, const PlacedSection& section);

/// One reach per slice. Unless `free`, a piece may not ring on past the first cut point at or
/// after its own end (nor be pulled in before that end).
std::vector<Reach> sliceReaches(const std::vector<Slice>& slices, bool free, const std::vector<double>& cutPoints);

/// For each reach, the output end its piece plays to: its ring-out end, held before the next
/// piece's start and the limit, when that reaches more than 1/64 beat past the cut; else the cut.
std::vector<double> ringOutEnds(const std::vector<Reach>& reaches, double limit);

/// Pulls the loop's end (and out marker, and hidden loop end) in to LoopStart + length when
/// they lie beyond it; nothing for a length of 0 or less or without a readable LoopStart.
void clampLoopEnd(pugi::xml_node clip, double length);

/// Ends the clip at `newEnd` with its audio where it was.
void setClipEnd(pugi::xml_node clip, const TempoMap& tempo, double newEnd);

/// Starts the clip at `newStart` with the audio under the new start the audio that was there.
void setClipStart(pugi::xml_node clip, const TempoMap& tempo, double newStart);

/// Moves the whole clip (start, end and "Time") by `offset` beats; nothing for |offset| ≤ 1e-6.
void shiftClip(pugi::xml_node clip, double offset);

/// Fades the audio clips that end at `endSeam` out over `fadeOut` beats and those that start at
/// `startSeam` in over `fadeIn` beats (each at most the clip's length). Warped clips take the
/// lengths in beats, unwarped ones in seconds at their source position. MIDI clips, clips that
/// play past their loop and clips without `Fades` are left alone.
void applySeamFades(const std::vector<PlacedClip>& placed, const TempoMap& tempo, double endSeam, double startSeam,
                    double fadeOut, double fadeIn);

/// Puts the container's clips in start order (stable; an unreadable start counts as 0) after
/// its other children, which keep their order.
void sortClips(pugi::xml_node container);

}  // namespace selvy::arrange
