/*
 * Walks the plan's placed sections and, for each click loop with lyrics, writes clips over the
 * loop's span through writeLyricClip. The text comes either from a chart, encoded per chart lane
 * or once for all lanes, or from another song, whose lane texts are first matched to this set's
 * lanes. Chart lanes that the set lacks are built from a template track, which is loaded on first
 * need and shared by the whole run. A new track is finished in a separate document and only then
 * copied into the set, so giving up early leaves the set's tracks untouched.
 */
#include "arrange/LoopLyricsLanes.h"

#include "arrange/LyricClipWriter.h"
#include "arrange/LyricLines.h"
#include "arrange/SourceLanes.h"
#include "arrange/detail/StepXml.h"
#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/LyricsLane.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerEdits.h"
#include "merger/ALSMergerRouting.h"
#include "merger/ALSMergerSends.h"
#include "liveset/ALSMergerElements.h"
#include "music/SetNumbers.h"
#include "songbuild/BuildNames.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace selvy::arrange {

namespace X = XMLElement;

namespace {

/// Where each song lane text goes: the lane of exactly its name when that lane is still free,
/// else its own position when free, else the first free lane; -1 when every lane is taken.
/// Exact names are placed first, so a text placed by position never takes the lane another
/// text names.
std::vector<int64_t> laneTargets(const std::vector<LaneText>& texts, const std::vector<pugi::xml_node>& lanes)
{
    std::vector<int64_t> target(texts.size(), -1);
    std::vector<bool> taken(lanes.size(), false);
    for (size_t j = 0; j < texts.size(); ++j) {
        for (size_t lane = 0; lane < lanes.size(); ++lane) {
            // Skipping taken lanes lets two texts of the same name land on two lanes of that name,
            // in order.
            if (!taken[lane] && detail::trackDisplayName(lanes[lane]) == texts[j].name) {
                target[j] = static_cast<int64_t>(lane);
                taken[lane] = true;
                break;
            }
        }
    }
    // With lanes A and B and texts B and X, the first pass gives B lane 1. X then finds its own
    // position 1 taken and falls back to lane 0. A third text would keep -1 and is not written.
    for (size_t j = 0; j < texts.size(); ++j) {
        if (target[j] >= 0) continue;
        size_t lane = j;
        if (lane >= lanes.size() || taken[lane]) {
            lane = 0;
            while (lane < lanes.size() && taken[lane]) ++lane;
        }
        if (lane >= lanes.size()) continue;
        target[j] = static_cast<int64_t>(lane);
        taken[lane] = true;
    }
    return target;
}

std::shared_ptr<const ALSDocument> loadTracksTemplate()
{
    // A template that cannot be loaded becomes null here, so that the failure ends in an empty
    // track instead of an exception leaving the lyrics step.
    try {
        return std::make_shared<const ALSDocument>(ALSDocument::load(MultiTracksImporter::tracksTemplateURL()));
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

pugi::xml_node chartLaneTrack(pugi::xml_node root, const liveset::LoopLyrics::ChartLane& lane,
                              std::shared_ptr<const ALSDocument>* tracksTemplate)
{
    const std::string key = liveset::lyricLaneKey(lane.name);
    // The search reads the set afresh on each call, so it also sees tracks that earlier calls
    // inserted. Keys are compared rather than display names, and a match returns before the
    // template is touched.
    for (const pugi::xml_node track : lyricsTracks(root))
        if (liveset::lyricLaneKey(detail::trackDisplayName(track)) == key) return track;

    const pugi::xml_node liveSet = X::firstChildNamed(root, "LiveSet");
    pugi::xml_node tracks = X::firstChildNamed(liveSet, "Tracks");
    if (!tracks) return {};

    std::shared_ptr<const ALSDocument> local;
    // A reference, so that a template loaded here lands in the caller's slot and later calls reuse
    // it. After a failed load the slot stays null and the next call tries again.
    std::shared_ptr<const ALSDocument>& held = tracksTemplate ? *tracksTemplate : local;
    if (!held) held = loadTracksTemplate();
    if (!held) return {};
    pugi::xml_node model;
    const pugi::xml_node templateTracks = X::firstChildNamed(X::firstChildNamed(held->root(), "LiveSet"), "Tracks");
    for (const pugi::xml_node track : X::childElements(templateTracks)) {
        if (detail::trackDisplayName(track).starts_with("Lyrics +LYRICS")) {
            model = track;
            break;
        }
    }
    if (!model) return {};

    // The holder owns the working copy and dies on return. That is why the function hands back the
    // node inserted into the set and never this one.
    pugi::xml_document holder;
    const pugi::xml_node copy = holder.append_copy(model);
    detail::resetLomIds(copy);
    // The new lane sits at the top level, so it plays to the main output rather than to a
    // group it is not in.
    ALSMerger::routeToMain(copy);
    MultiTracksImporter::setTrackName(copy, songbuild::chartLaneTrackName(lane));
    pugi::xml_node events = X::arrangerEvents(copy);
    while (pugi::xml_node child = events.first_child()) events.remove_child(child);
    for (const pugi::xml_node slot : X::descendantsNamed(copy, "ClipSlot")) {
        // Clips are gathered first and removed afterwards, because removing a node during the walk
        // would pull the tree from under it.
        std::vector<pugi::xml_node> clips;
        X::forEachElement(slot, [&](pugi::xml_node node) {
            if (node != slot && (X::isNamed(node, "MidiClip") || X::isNamed(node, "AudioClip"))) clips.push_back(node);
        });
        for (const pugi::xml_node clip : clips)
            if (clip.parent()) clip.parent().remove_child(clip);
    }
    // The copy gets its new Ids before the highest Id is looked up further down, so that the send
    // targets are numbered above these as well.
    MultiTracksImporter::renumberIds({copy}, root);
    const int64_t sceneCount = static_cast<int64_t>(X::childElements(X::firstChildNamed(liveSet, "Scenes")).size());
    ALSMerger::fitClipSlots(copy, sceneCount, true);
    // The template's track sends to the template's returns: it gets one send per return of
    // this set, the new send targets taking Ids above every Id in use.
    const int64_t returnCount = static_cast<int64_t>(X::childrenNamed(tracks, "ReturnTrack").size());
    pugi::xml_node counter = X::firstChildNamed(liveSet, "NextPointeeId");
    // The copy is not yet part of the set, so both trees are asked. With 5200 the highest in the
    // set, 5230 in the copy and a stored counter of 5225, numbering goes on from 5231; a stored
    // 5300 would win instead.
    int64_t nextId = std::max(ALSMerger::maxId(root), ALSMerger::maxId(copy)) + 1;
    if (const std::optional<int64_t> stored = music::parseInteger(counter.attribute("Value").value())) nextId = std::max(nextId, *stored);
    ALSMerger::addSend(copy, returnCount, nextId);
    // Written back only after the sends are added, so that the stored counter follows the Ids they
    // took.
    if (counter) X::setAttributeValue(counter, "Value", std::to_string(nextId));

    pugi::xml_node inserted;
    if (const pugi::xml_node group = X::firstChildNamed(tracks, "GroupTrack")) {
        inserted = tracks.insert_copy_before(copy, group);
    } else {
        const std::vector<pugi::xml_node> children = X::childElements(tracks);
        inserted = children.empty() ? tracks.append_copy(copy) : tracks.insert_copy_after(copy, children.back());
    }
    // Live numbers a track's send holders by position; the Id pass above gave them set-wide Ids.
    ALSMerger::numberSendHolders(tracks);
    return inserted;
}

void writeLoopLyrics(pugi::xml_node root, const Plan& plan)
{
    // Read once before any track is added, so chart lanes made for one loop do not receive the
    // text of a later loop that writes to every lane. Inserting tracks does not invalidate these
    // pugixml handles.
    const std::vector<pugi::xml_node> lanes = lyricsTracks(root);
    std::shared_ptr<const ALSDocument> tracksTemplate;
    for (const PlacedSection& entry : plan.placed) {
        if (entry.mapIndex >= 0 || entry.countBar || !entry.loopLyrics) continue;
        const liveset::LoopLyrics& lyrics = *entry.loopLyrics;
        if (lyrics.chart && !lyrics.chartLanes.empty()) {
            for (const liveset::LoopLyrics::ChartLane& lane : lyrics.chartLanes) {
                if (Text::trimHorizontal(lane.name).empty()) continue;
                const std::string text = liveset::encodeLyricsText(*lyrics.chart, lane.content);
                // Tested before the track is looked up, so a lane with nothing to show does not
                // cause a track to be made.
                if (text.empty()) continue;
                if (const pugi::xml_node track = chartLaneTrack(root, lane, &tracksTemplate))
                    writeLyricClip(track, text, entry.beat, entry.endBeat);
            }
        } else if (lyrics.chart) {
            const std::string text = liveset::encodeLyricsText(*lyrics.chart, lyrics.chartContent);
            if (text.empty()) continue;
            for (const pugi::xml_node lane : lanes) writeLyricClip(lane, text, entry.beat, entry.endBeat);
        } else {
            const std::vector<LaneText> texts = songLyricTexts(std::filesystem::path(lyrics.song), lyrics.sections);
            const std::vector<int64_t> targets = laneTargets(texts, lanes);
            for (size_t j = 0; j < texts.size(); ++j)
                if (targets[j] >= 0) writeLyricClip(lanes[static_cast<size_t>(targets[j])], texts[j].text, entry.beat, entry.endBeat);
        }
    }
}

}  // namespace selvy::arrange
