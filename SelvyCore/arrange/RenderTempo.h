#pragma once

#include "arrange/RenderPlan.h"

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// The song's tempo and meter in a rendered set: the main track's automation envelope of a
/// parameter rebuilt so that every piece of the arrangement keeps the value it had in the
/// source, a click loop holds its own tempo or meter, and the value jumps exactly at the seams.
namespace selvy::arrange {

/// Rebuilds the envelope of `parameter` ("Tempo" or "TimeSignature") on the main track of the
/// set under `root` by the plan's segments. Initial events (before -1,000,000 beats) stay;
/// timed events are copied per segment to their output times, with synthesized events (copies
/// of the earliest timed event, else of the first initial one) where a piece starts between
/// events, where a click loop's override begins and ends, and where the arrangement jumps
/// between values; redundant synthesized events are dropped. The first copy of a source event
/// keeps its Id; added events and further copies take Ids above the largest Id of the set. An event whose `Time` does not read as a number is kept unchanged.
/// Without an envelope, events, or timed events (unless an override needs an initial value),
/// the tree is left as it is. `NextPointeeId` is raised above the new Ids. Never throws.
void rewriteMasterAutomation(pugi::xml_node root, const Plan& plan, std::string_view parameter);

/// The `Value` of the last event whose time is at most `beat` + 0.000001 (`events` sorted by
/// time); absent when none is that early or that event has no `Value`.
std::optional<std::string> valueAt(const std::vector<Pt>& events, double beat);  // the automation's stored times, compared as read

/// The text an override is written as: a tempo as its shortest decimal with a fraction
/// ("100.0"), a meter as Live's code ("303" for 7/8). Absent when the segment has no override
/// for the parameter, or a tempo that is not finite.
std::optional<std::string> overrideText(const Segment& segment, std::string_view parameter);

}  // namespace selvy::arrange
