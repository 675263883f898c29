/*
 * Brings the tempo and meter control clips inside click loops in line with what each loop plays,
 * editing the rendered set in place. A clip belongs to a loop by its start on the output timeline,
 * so the clips must already stand at their output positions. The tempo pass is the full entry: it
 * runs the meter renaming and the count-bar cues first, so both happen even when no loop has a
 * tempo of its own. The collected loops point into the plan's segments, so the plan must stay
 * unchanged while a pass runs.
 */
#include "arrange/RenderControlClips.h"

#include "arrange/RenderGuide.h"
#include "arrange/detail/StepXml.h"
#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/ArrangementReaders.h"
#include "liveset/ControlLanes.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"
#include "music/SteadyTempo.h"

#include <cmath>
#include <vector>

namespace selvy::arrange {

namespace X = XMLElement;
using detail::kSlack;

namespace {

/// The first segment of `loops` whose output range holds a clip starting at `start`.
const Segment* controlLoopHolding(const std::vector<const Segment*>& loops, double start)
{
    // A loop lasts as long in the output as its source stretch. One placed at 16 from source beats
    // 0 to 8 covers 16 up to 24, and a clip at 24 belongs to whatever follows. Both bounds move
    // down by the slack, so rounding cannot push a clip into the wrong segment.
    for (const Segment* loop : loops)
        if (loop->dstStart - kSlack <= start && start < loop->dstStart + (loop->srcEnd - loop->srcStart) - kSlack) return loop;
    return nullptr;
}

/// The clip lists of the set's lanes of that kind (never a stem of a like name).
std::vector<pugi::xml_node> controlTrackClipLists(pugi::xml_node root, liveset::ControlLane lane)
{
    std::vector<pugi::xml_node> lists;
    for (const pugi::xml_node track : liveset::controlLanes(root, lane))
        if (pugi::xml_node events = X::arrangerEvents(track)) lists.push_back(events);
    return lists;
}

// Sets the value only when the clip already has that child, so no element is added to a clip that
// lacks it.
void setPresentChildValue(pugi::xml_node clip, std::string_view name, std::string_view value)
{
    if (const pugi::xml_node child = X::firstChildNamed(clip, name)) X::setAttributeValue(child, "Value", value);
}

}  // namespace

void renameTimeSignatureClips(pugi::xml_node root, const Plan& plan)
{
    std::vector<const Segment*> loops;
    for (const Segment& segment : plan.segments)
        if (segment.controlOnly && segment.meterOverride) loops.push_back(&segment);
    if (loops.empty()) return;
    for (const pugi::xml_node events : controlTrackClipLists(root, liveset::ControlLane::timeSig)) {
        for (const pugi::xml_node clip : detail::clipsIn(events)) {
            const std::optional<double> start = detail::childNumber(clip, "CurrentStart");
            if (!start) continue;
            if (const Segment* loop = controlLoopHolding(loops, *start))
                ALSMerger::setChildValue(clip, "Name", loop->meterOverride->description());
        }
    }
}

void rewriteTempoClips(pugi::xml_node root, const Plan& plan, const std::optional<std::string>& guideTemplate)
{
    renameTimeSignatureClips(root, plan);
    writeCountBarCues(root, plan, guideTemplate);

    std::vector<const Segment*> loops;
    // A tempo that is zero, negative or not finite gives no usable seconds per beat, so such a
    // loop is left out and its clips keep their timing.
    for (const Segment& segment : plan.segments)
        if (segment.controlOnly && segment.tempoOverride && std::isfinite(*segment.tempoOverride) && *segment.tempoOverride > 0)
            loops.push_back(&segment);
    if (loops.empty()) return;
    for (const pugi::xml_node events : controlTrackClipLists(root, liveset::ControlLane::tempo)) {
        for (const pugi::xml_node clip : detail::clipsIn(events)) {
            if (!X::isNamed(clip, "AudioClip")) continue;
            const std::optional<double> start = detail::childNumber(clip, "CurrentStart");
            if (!start) continue;
            const Segment* loop = controlLoopHolding(loops, *start);
            if (!loop) continue;
            const double bpm = *loop->tempoOverride;

            const std::vector<pugi::xml_node> markers = X::descendantsNamed(clip, "WarpMarker");
            const std::optional<double> b0 = markers.empty() ? std::nullopt : detail::attributeNumber(markers[0], "BeatTime");
            const std::optional<double> s0 = markers.empty() ? std::nullopt : detail::attributeNumber(markers[0], "SecTime");
            if (markers.size() >= 2 && b0 && s0) {
                // The first marker is the fixed point. With it at beat 0 and second 0 and a tempo
                // of 100, a marker at beat 4 moves to 2.4 seconds. Beat times never change, and a
                // marker without a readable one keeps its seconds.
                for (size_t i = 1; i < markers.size(); ++i)
                    if (const std::optional<double> beat = detail::attributeNumber(markers[i], "BeatTime"))
                        detail::setAttributeNumber(markers[i], "SecTime", *s0 + music::secondsAtTempo(*beat - *b0, bpm));
                ALSMerger::setChildValue(clip, "Name", music::bpmLabel(bpm));
            } else {
                // An unwarped clip would otherwise set the loop's tempo back to the song's.
                setPresentChildValue(clip, "IsSongTempoLeader", "false");
                setPresentChildValue(clip, "IsSongTempoMaster", "false");
            }
        }
    }
}

}  // namespace selvy::arrange
