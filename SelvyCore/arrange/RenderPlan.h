#pragma once

#include "arrange/AbleSetNames.h"
#include "liveset/LoopLyrics.h"
#include "music/TimeSignature.h"
#include "racks/BarMap.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <vector>

/// The values that travel from the arrangement planner to the renderer: the plan (how source
/// time of a built song's set maps onto the output set, and which sections the output has), the
/// working records the renderer's steps hand each other, and the error of planning and
/// rendering. Positions and lengths are quarter-note beats: "source" beats are positions in the
/// song's own set, "output" beats positions in the rendered set. Tempo is in beats per minute.
/// Plain values; a step never changes the plan it is given, so plans are shared freely between
/// threads once made.
namespace selvy::arrange {

/// How long the tracks fade around a seam: out over `before` beats up to it, back in over
/// `after` beats after it. A total of 0 or less means a hard edit.
struct SeamCrossfade {
    double before = 0;
    double after = 0;
    bool operator==(const SeamCrossfade&) const = default;
    double total() const { return before + after; }
};

/// One stretch of the source copied to the output, keeping its length.
struct Segment {
    double srcStart = 0;          ///< source beat where the stretch begins
    double srcEnd = 0;            ///< source beat where it ends (exclusive); +infinity for the tail
    double dstStart = 0;          ///< output beat where `srcStart` lands
    /// The stretch plays no song audio, only tempo, meter and click (a click loop and its
    /// count-in); its source range only lends automation context.
    bool controlOnly = false;
    std::optional<double> tempoOverride;         ///< BPM held over the whole stretch
    std::optional<TimeSignature> meterOverride;  ///< meter held over the whole stretch
    /// Keeps a seam at the start even where the source runs on without a gap.
    bool hardEdge = false;

    bool operator==(const Segment&) const = default;
    double length() const { return srcEnd - srcStart; }
    /// Output beat where the stretch ends; +infinity for the tail.
    double dstEnd() const { return dstStart + length(); }
};

/// One section of the output, in output order: a song map section (`mapIndex` >= 0), a click
/// loop or the count-in placed before a click loop (both `mapIndex` -1, `srcBeat` -1).
struct PlacedSection {
    std::string name;              ///< display name: renamed with the map name's braces part, a click loop's safe name, "COUNT-IN"
    int64_t mapIndex = -1;         ///< the song map section it plays; -1 for click loops and count-ins
    double beat = 0;               ///< output start; the set's clip times, moved and written back as numbers
    double endBeat = 0;            ///< output end, after head and tail trims; the set's clip times, moved and written back as numbers
    double srcBeat = -1.0;         ///< source start of the map section before any head trim; -1 without one; the set's clip times as read
    int64_t loopCount = 0;         ///< AbleSet loop count (1 "+LOOP", n >= 2 "+LOOP:n"); 0 none
    bool countIn = false;          ///< the guide counts in before this section
    std::optional<SeamCrossfade> crossfade;  ///< at the seam where this section starts; none = hard edit
    SectionFlags flags;            ///< the planner sets only `skip`, for a dropped section kept for AbleSet
    std::optional<std::string> announce;     ///< what the guide announces at the end instead of a skipped next section
    std::optional<TimeSignature> countBar;   ///< only on a count-in: the meter of its bars
    bool restOfLyrics = false;     ///< after this section, show the lyrics the arrangement leaves out
    std::optional<liveset::LoopLyrics> loopLyrics;  ///< only on a click loop: its lyric and chart lanes

    bool operator==(const PlacedSection&) const = default;

    /// The name the rendered set's section clip and locator carry: with L the larger of the
    /// flags' and the section's own loop count, the name unchanged when L is 0 and there is no
    /// skip or jump, else the name rewritten with L, the skip and the jump.
    std::string ableSetName() const;
};

/// A fade over a run of sections AbleSet jumps over: from `start` (output beat of the run's
/// first section) to `end` (where its last section ends), with the crossfade of the played
/// section after the run.
struct SkipFade {
    double start = 0;
    double end = 0;
    SeamCrossfade crossfade;
    bool operator==(const SkipFade&) const = default;
};

/// The result of planning an arrangement of a built song.
struct Plan {
    std::vector<Segment> segments;        ///< the cut list in output order
    std::vector<PlacedSection> placed;    ///< the output's sections in output order, count-ins included
    BarMap barMap;                        ///< the source's bar numbering
    double sourceEnd = 0;                 ///< where the song ends in the source (its SONG END)
    double outputEnd = 0;                 ///< where the last placed section ends in the output
    bool isIdentity = false;              ///< the plan reproduces the song unchanged
    std::vector<std::string> warnings;    ///< for the user, in the order the planner met them
    bool viaAbleSet = false;              ///< skips and loops ride on AbleSet flags over the song's layout
    /// Only for an arrangement made of click loops alone: the name it was planned under, which
    /// names the rendered set's title locator.
    std::optional<std::string> titleOverride;
    /// Only for a single click loop rendered on its own: the key its title shows.
    std::optional<std::string> titleKey;
    std::vector<SkipFade> skipFades;

    bool operator==(const Plan&) const = default;
};

/// A lyric clip taken out of the source because it straddles a section start and belongs to
/// the section after it.
struct LyricPickup {
    std::string xml;   ///< the clip element's XML text
    double lead = 0;   ///< beats from the clip's start to the section start
    double length = 0; ///< the clip's length in beats
    bool operator==(const LyricPickup&) const = default;
};

/// A spoken-guide clip taken out of the source's guide lane, kept for the section it announces.
struct Callout {
    std::string xml;           ///< the clip element's XML text
    double lead = 0;           ///< beats from the clip's start to the start of the announced section
    double length = 0;         ///< the clip's length in beats
    std::string originalName;  ///< the clip's name as found
    bool isSectionName = false;///< the clip speaks the announced section's own name
    bool isCount = false;      ///< the clip's base name is a count word ("ONE" … "EIGHT")
    bool operator==(const Callout&) const = default;
};

/// The part of one source clip that one segment keeps, for the per-track clip rewrite.
struct Slice {
    int64_t clip = 0;  ///< index of the source clip in its track's clip list
    double a = 0;      ///< source beat where the kept part begins: max(segment start, clip start)
    double b = 0;      ///< source beat where it ends: min(segment end, clip end)
    double cs = 0;     ///< the clip's own start
    double ce = 0;     ///< the clip's own end
    double shift = 0;  ///< beats that move the piece to its output place
    bool operator==(const Slice&) const = default;
};

/// An automation event and its time, for the automation rewrite. The element belongs to the
/// document being rewritten; the record is only valid while that document lives.
struct Pt {
    double time = 0;
    pugi::xml_node el;
    bool operator==(const Pt&) const = default;
};

/// The failure of planning or rendering an arrangement; what() is the user's sentence.
class RenderError : public std::runtime_error {
public:
    enum class Kind {
        unreadable,       ///< the set to rewrite parses but has no root element
        emptyMap,         ///< the song's card is older than version 12, or its song map is empty
        emptyArrangement, ///< no sections, or no section plays any song audio
        missingCard,      ///< the song has no card beside its set
        unreadableCard,   ///< the card exists but cannot be read or decoded
    };

    /// "cannot read " and the set's file name.
    static RenderError unreadable(const std::filesystem::path& setFile);
    /// "the song has no default map (card older than v12?)".
    static RenderError emptyMap();
    /// "the arrangement has no sections".
    static RenderError emptyArrangement();
    /// Names the set whose card is missing and says to rebuild the song.
    static RenderError missingCard(const std::filesystem::path& setFile);
    /// Names the card that cannot be read, the reason, and says to rebuild the song.
    static RenderError unreadableCard(const std::filesystem::path& cardFile, const std::string& reason);

    Kind kind() const { return m_kind; }
    /// The file the error names; empty for `emptyMap` and `emptyArrangement`.
    const std::filesystem::path& file() const { return m_file; }

private:
    RenderError(Kind kind, const std::string& message, std::filesystem::path file);
    Kind m_kind;
    std::filesystem::path m_file;
};

}  // namespace selvy::arrange
