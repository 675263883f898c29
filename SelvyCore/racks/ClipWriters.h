#pragma once

#include "liveset/BuildError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The clips the builder writes into a set's lanes: named MIDI clips over a span, controller
/// envelopes of custom clips, tempo clips copied from the TEMPO palette, and the small clip
/// questions of the guide lanes. Every MIDI clip comes from the one clip layout of
/// `loopingMidiClip`, so outside text (titles, lyrics, commands) is always escaped and never
/// breaks a clip. Works on the caller's parsed set; saves nothing; not thread-safe per set.
namespace selvy::racks {

/// A custom-lane clip to write.
struct CustomClip {
    struct CC {
        struct Point {
            double beat = 0;   ///< beats from the clip start; the job's stored custom lanes, written as stored
            int64_t value = 0;
            double curve = 0;  ///< bend of the segment starting here; 0 is straight
            bool operator==(const Point&) const = default;
        };
        struct Lane {
            int64_t controller = 0;
            std::vector<Point> points;
            bool operator==(const Lane&) const = default;
        };
        std::vector<Lane> lanes;
        double lengthBeats = 0;  ///< the clip's length; at least 0.25 beat is written; the job's stored custom lanes, written as stored
        bool operator==(const CC&) const = default;
    };

    double beat = 0;  // the job's stored custom lanes, written as stored
    std::string name;
    std::vector<int64_t> notes;
    std::optional<CC> cc;
    bool operator==(const CustomClip&) const = default;
};

/// The name suffix of a guide lane that drives AbleSet's Cues plug-in: the lane named
/// "+GUIDE +OSC [/cues/say] [single] [playing]" speaks its clip names.
inline constexpr std::string_view cuesOSCTag = "+OSC [/cues/say] [single] [playing]";

/// One clip of a lane the builder rewrites: where it starts, how long it is (beats), its name.
struct NamedClip {
    double start = 0;
    double length = 0;
    std::string name;
    bool operator==(const NamedClip&) const = default;
};

/// A MIDI clip named `name` (any text) from beat 0 to `length`, looping over its whole length,
/// colour 69, 4/4, no notes. Returned in a holder document whose document element is the clip
/// (`Id` "0"). Throws `BuildError::badClipXML()` when the length is not a finite number.
std::unique_ptr<pugi::xml_document> makeMidiClip(std::string_view name, double length);

/// Replaces the arrangement clips of `track` (its "Sample" container, else its "ClipTimeable"
/// one) with one MIDI clip per entry, in start order (equal starts keep their order), numbered
/// `Id` 1, 2, …, coloured `clipColor(track, 0)`. Every clip is built before the lane is
/// touched, so a failure leaves the lane as it was. Throws `BuildError::clipContainerNotFound`
/// carrying `trackName` when the track has no container, `BuildError::badClipXML()` when an
/// entry's start or length is not a finite number.
void writeNamedClips(pugi::xml_node track, std::string_view trackName, const std::vector<NamedClip>& clips);

/// The colour new clips of a track take: the integer `Color` of the first MIDI clip in its
/// clip slots, else of the first MIDI clip anywhere below it, else the track's own `Color`,
/// else `fallback`. A missing or unreadable colour passes to the next source.
int64_t clipColor(pugi::xml_node track, int64_t fallback);

/// The `ClipEnvelope` text of one controller lane: an event at -63072000 holding the first
/// point's value, then one `FloatEvent` per point in beat order (Id from 1, negative beats
/// at 0, values clamped to 0…127), curved segments carrying their four control points
/// ("%.6f"). `PointeeId` is "0"; the caller aims the envelope at its controller.
std::string clipEnvelopeXML(const std::vector<CustomClip::CC::Point>& points);

/// The envelopes of all lanes, in lane order, with nothing between them.
std::string clipEnvelopesXML(const std::vector<CustomClip::CC::Lane>& lanes);

/// True when one of the track's arrangement clips has a name, a note or a clip envelope;
/// false for a track without a clip container.
bool laneHasContent(pugi::xml_node track);

/// A copy of the TEMPO palette clip placed from `start` to `end`, named `bpmLabel(bpm)`, its
/// warp markers off beat 0 set so that 1/32 beat lasts 1.875 ÷ `bpm` seconds, and marked as
/// the song's tempo leader. Returned in a holder document (not inserted). Missing children are
/// passed over; a tempo that gives no finite positive time leaves the markers as they were.
std::unique_ptr<pugi::xml_document> makeTempoClip(pugi::xml_node palette, double bpm, double start, double end);

/// The first element named `elementName` ("AudioClip", "MidiClip") below the track's
/// "DeviceChain/MainSequencer/ClipSlotList"; empty when there is none.
pugi::xml_node slotClip(pugi::xml_node track, std::string_view elementName);

/// True when the clip's name, upper-cased ("" without a `Name`), is one of `upperNames`.
bool clipNamedIn(pugi::xml_node clip, const std::set<std::string, std::less<>>& upperNames);

/// True when the clip's upper-cased name starts with "COUNTIN".
bool isCountInClip(pugi::xml_node clip);

/// True when `a` starts before `b`; a missing or unreadable `Time` counts as 0.
bool clipTimeOrder(pugi::xml_node a, pugi::xml_node b);

/// Text that XML 1.0 can hold, for values written through the element API: control
/// characters other than tab, line feed and carriage return and the non-characters U+FFFE and
/// U+FFFF are dropped, invalid UTF-8 becomes U+FFFD. Everything else is kept as it is.
std::string xmlSafeText(std::string_view text);

}  // namespace selvy::racks
