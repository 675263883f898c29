#pragma once

#include "arrange/RenderPlan.h"
#include "liveset/ALSDocument.h"

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

/// Small sets for the renderer's steps: tracks with arrangement clips, written as XML text and
/// parsed into a document, and readers of what a step left behind.
namespace selvy::test::steps {

/// A clip's fields; the XML carries LomId 7 and LomIdView 8 so that a copy that keeps them shows.
struct ClipSpec {
    ClipSpec(double start_, double end_, std::string name_, std::optional<int> id_ = {}, std::string extra_ = {},
             std::string element_ = "MidiClip", std::optional<double> loopEnd_ = {})
        : start(start_), end(end_), name(std::move(name_)), id(id_), extra(std::move(extra_)), element(std::move(element_)),
          loopEnd(loopEnd_)
    {
    }
    double start = 0;
    double end = 4;
    std::string name;
    std::optional<int> id;           ///< the clip's `Id`; none: no attribute
    std::string extra;               ///< more children, as XML text
    std::string element = "MidiClip";
    std::optional<double> loopEnd;   ///< the loop's end; none: the clip's length
};

/// The clip's XML text.
std::string clipXml(const ClipSpec& clip);
/// A track named `name` holding the clips in its arrangement (MIDI path; audio path for an
/// "AudioTrack"), with `extra` XML after its `Name`.
std::string trackXml(const std::string& name, const std::vector<ClipSpec>& clips, const std::string& element = "MidiTrack",
                     const std::string& extra = "");
/// A track without a clip container.
std::string bareTrackXml(const std::string& name, const std::string& element = "MidiTrack");
/// "<Ableton><LiveSet><Tracks>" + tracks + "</Tracks>" + liveSetExtra + "</LiveSet></Ableton>".
std::string setXml(const std::vector<std::string>& tracks, const std::string& liveSetExtra = "");
/// The set parsed.
ALSDocument parseSet(const std::string& xml);

/// A placed section with the fields every step reads; the rest keep their defaults.
arrange::PlacedSection placed(const std::string& name, int64_t mapIndex, double beat, double endBeat, double srcBeat);
/// A plan of these placed sections.
arrange::Plan planOf(std::vector<arrange::PlacedSection> placedSections, double outputEnd = 0, double sourceEnd = 0,
                     BarMap barMap = BarMap());
/// A segment that plays `srcStart`…`srcEnd` from `dstStart`.
arrange::Segment piece(double srcStart, double srcEnd, double dstStart);
/// A control-only segment of `length` beats from source beat `srcStart`, with these overrides.
arrange::Segment controlPiece(double srcStart, double length, double dstStart, std::optional<double> bpm,
                              std::optional<TimeSignature> meter = {});
/// A plan of these segments.
arrange::Plan segmentPlan(std::vector<arrange::Segment> segments);

/// One clip as a step left it.
struct ClipState {
    double start = 0;
    double end = 0;
    std::string name;
    bool operator==(const ClipState&) const = default;
};
void PrintTo(const ClipState& clip, std::ostream* out);

/// The clips of the first track whose name starts with `prefix`, in document order.
std::vector<pugi::xml_node> clipsOf(pugi::xml_node root, const std::string& prefix);
/// Their start, end and name.
std::vector<ClipState> clipStates(pugi::xml_node root, const std::string& prefix);
/// The `Value` at `path` below the element; "" when missing.
std::string valueAt(pugi::xml_node element, const std::string& path);

}  // namespace selvy::test::steps
