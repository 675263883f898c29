#pragma once

#include "arrange/RenderPlan.h"
#include "liveset/LoopLyrics.h"

#include <memory>
#include <pugixml.hpp>

namespace selvy {
class ALSDocument;
}

/// The lyrics a click loop shows while it runs: a chart's text on chart lanes (tracks made from
/// the built-in template when missing) or on every lyrics lane, or another song's lyrics lane
/// by lane. Edits in place; never throws.
namespace selvy::arrange {

/// For every click loop (negative `mapIndex`, no `countBar`) with `loopLyrics`, writes one clip
/// over its span: with a chart and chart lanes, each lane's text on its own track; with a chart
/// and no lanes, the text on every lyrics lane the set had when the step began; without a
/// chart, the song's lane texts (`songLyricTexts`), each on the lane of exactly its name, else
/// on the first lane not yet written for this loop in lane order, so that two texts never
/// land on one lane.
void writeLoopLyrics(pugi::xml_node root, const Plan& plan);

/// The lyrics lane of the set whose lane key equals the chart lane's; when there is none, a
/// copy of the built-in template's "Lyrics +LYRICS" track named for the chart lane, emptied,
/// routed to the main output with fresh Ids and one clip slot per scene, inserted before the
/// first group track (at the end without one). Empty when it can be neither found nor made.
/// `tracksTemplate` caches the template between calls; null the first time.
pugi::xml_node chartLaneTrack(pugi::xml_node root, const liveset::LoopLyrics::ChartLane& lane,
                              std::shared_ptr<const ALSDocument>* tracksTemplate = nullptr);

}  // namespace selvy::arrange
