#pragma once

#include "liveset/TempoAutomation.h"

#include <pugixml.hpp>
#include <vector>

/// The set's own time-signature automation: the meter parameter of the main track and the
/// `EnumEvent` list of the envelope aimed at it.
namespace selvy::racks {

/// Replaces the events of the envelope aimed at the meter parameter with one `EnumEvent` per
/// change (attributes Id 0, 1, …, Time, Value = the Live meter code): the first at Time
/// "-63072000" whatever its beat, the others at their beats. Leaves the set untouched when
/// `changes` is empty or the parameter, its target Id, the envelope or its "Automation/Events"
/// is missing.
void writeTimeSignatureAutomation(pugi::xml_node root, const std::vector<liveset::TimeSignatureEvent>& changes);

}  // namespace selvy::racks
