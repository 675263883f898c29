#pragma once

#include <pugixml.hpp>
#include <vector>

namespace selvy::settools::detail {

/// Detaches the tracks (children of `LiveSet` › `Tracks` under `root`) and mends what named
/// them: a routing that took input from or sent output to a removed track becomes a "None"
/// routing, and an automation envelope aimed at a parameter inside one is removed. A track
/// removed without this leaves references Live cannot resolve.
void removeTracks(pugi::xml_node root, const std::vector<pugi::xml_node>& tracks);

}  // namespace selvy::settools::detail
