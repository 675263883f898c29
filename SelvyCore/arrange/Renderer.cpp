/*
 * Carries a render from a song's set to a new file. The path form loads the set and hands it to
 * the document form, which builds the tempo map, runs the steps on that one document, settles its
 * Ids and writes it. The steps share no state but the document and the values applyPlan takes out
 * of it, so their order there is part of the result.
 */
#include "arrange/Renderer.h"

#include "arrange/RenderSteps.h"
#include "foundation/FileNames.h"
#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/ArrangementReaders.h"
#include "liveset/TempoAutomation.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerIdPasses.h"
#include "merger/ALSMergerSampleRefs.h"

#include <algorithm>
#include <string>

namespace selvy::arrange {

RenderTargetError::RenderTargetError(const std::filesystem::path& songSet)
    : std::runtime_error("Kestrova will not write a rendered arrangement over the song's own set \"" +
                         songSet.filename().string() + "\"; choose another output file.")
{
}

void applyPlan(const Plan& plan, pugi::xml_node root, const TempoMap& tempo)
{
    // The lanes are read as the song has them before any clip moves; the callouts and lyric
    // pickups leave their lanes here and come back at their output places below.
    const std::vector<liveset::TimedName> sections = sortedSectionClips(root);
    // Templates are read before the tracks are rewritten, while the song's own clips are still in
    // place to copy from.
    const std::optional<std::string> sectionTemplate = sections.empty() ? std::nullopt : sectionClipTemplate(root);
    const CalloutMap callouts = takeGuideCallouts(root, plan.barMap);
    const std::optional<std::string> guideTemplate = guideClipTemplate(root);
    const bool restOfLyrics =
        std::any_of(plan.placed.begin(), plan.placed.end(), [](const PlacedSection& p) { return p.restOfLyrics; });
    // The lyric clips are collected only if some section asks for the rest of the lyrics; an empty
    // list skips that step below.
    const std::vector<std::vector<LyricClip>> laneClips = restOfLyrics ? lyricClipLists(root) : std::vector<std::vector<LyricClip>>{};
    const std::vector<PickupMap> pickups = takeLyricPickups(root);

    for (pugi::xml_node track : liveset::liveSetTracks(root)) renderTrack(track, plan, tempo);

    rewriteMasterAutomation(root, plan, "Tempo");
    rewriteMasterAutomation(root, plan, "TimeSignature");
    placeGuideCallouts(root, plan, callouts);
    if (std::any_of(plan.placed.begin(), plan.placed.end(), [](const PlacedSection& p) { return p.announce.has_value(); }))
        rewriteAnnouncements(root, plan);
    rewriteTempoClips(root, plan, guideTemplate);
    insertLyricPickups(root, plan, pickups);
    if (!laneClips.empty()) writeRestOfLyrics(root, plan, laneClips, sections);
    writeLoopLyrics(root, plan);
    writeCountInCues(root, plan);
    writeClickLoopSectionClips(root, plan, sectionTemplate);
    renameSectionClips(root, plan);
    rebuildLocators(root, plan);
}

void settleRenderedIds(pugi::xml_node root)
{
    // The counter starts above the largest Id, so with 90 as the largest the first new one is 91.
    // The maximum taken below keeps NextPointeeId above both the counter and the Ids really
    // present.
    int64_t counter = ALSMerger::maxId(root) + 1;
    ALSMerger::dedupeIds(root, counter);
    if (pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet"))
        ALSMerger::setChildValue(liveSet, "NextPointeeId", std::to_string(std::max(counter, ALSMerger::maxId(root) + 1)));
}

void writeRendered(ALSDocument& songDocument, const std::filesystem::path& songSet, const std::filesystem::path& outputSet,
                   const Plan& plan)
{
    // Checked before anything is rewritten, so a refused target leaves the document as it was.
    if (FileNames::sameFile(songSet, outputSet)) throw RenderTargetError(songSet);
    const pugi::xml_node root = songDocument.root();
    if (!root) throw RenderError::unreadable(songSet);
    // The tempo map comes from the document already in memory: the set is read once.
    const TempoMap tempo = TempoMap::make(liveset::tempoEvents(root), 120);
    // The map must exist by now: clips are cut by the song's own tempo, and this call rewrites the
    // tempo envelope.
    applyPlan(plan, root, tempo);
    settleRenderedIds(root);
    ALSMerger::rebaseSampleRefs(root, songSet);
    songDocument.write(outputSet);
}

void writeRendered(const std::filesystem::path& songSet, const std::filesystem::path& outputSet, const Plan& plan)
{
    // Checked here as well, so that a refused target does not cost a load.
    if (FileNames::sameFile(songSet, outputSet)) throw RenderTargetError(songSet);
    ALSDocument document = ALSDocument::load(songSet);
    writeRendered(document, songSet, outputSet, plan);
}

}  // namespace selvy::arrange
