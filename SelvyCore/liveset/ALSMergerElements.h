#pragma once

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace selvy::ALSMerger {

/// A track's display name: the `Value` of its first `Name` › first `EffectiveName`;
/// absent when any of those is missing.
std::optional<std::string> effectiveName(pugi::xml_node track);

/// The largest integer `Id` attribute of the element and all its descendants; 0 when none.
/// Attributes that do not read as integers are ignored.
int64_t maxId(pugi::xml_node element);

/// On every track of root › `LiveSet` › `Tracks` whose name, upper-cased, begins with "CLICK"
/// ("Click 2", "CLICK TRACK"), sets the `Value` of every `GrooveId` element below it to "-1"
/// (adding a missing one): a click never plays with a groove.
/// Returns how many values changed; 0 without a track list. Never fails.
int clearClickGrooves(pugi::xml_node root);

/// True when the name, lower-cased, contains "click" or "guide": a control stem's name.
bool isClickOrGuideName(std::string_view name);

/// Sets the `Value` of the element's first direct child named `name`, appending that child
/// as the last one first when it is missing.
void setChildValue(pugi::xml_node element, std::string_view name, std::string_view value);

/// The event lists (`Events` elements, not copies) of a set's tempo and time-signature
/// automation on its main track ("MainTrack", else "MasterTrack"); each empty when missing.
struct TempoAndMeterEvents {
    pugi::xml_node tempo;
    pugi::xml_node meter;
};

/// The main track's automation envelopes decide when any holds events: the last whose
/// "Automation/Events" has a `FloatEvent` and that automates the `Tempo` parameter (its
/// `PointeeId` names the parameter's `AutomationTarget`; any envelope when the parameter has
/// no target Id) gives the tempo list, likewise with an `EnumEvent` for `TimeSignature`. Otherwise the lists under "MasterChain/Mixer/Tempo" and
/// "MasterChain/Mixer/TimeSignature" (else the first `Tempo` / `TimeSignature` below the
/// track), at "ArrangerAutomation/Events". Both empty without a `LiveSet` or main track.
TempoAndMeterEvents tempoAndMeterEvents(pugi::xml_node root);

}  // namespace selvy::ALSMerger
