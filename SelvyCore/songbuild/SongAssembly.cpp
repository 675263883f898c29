/*
 * Builds a song set by a fixed run of steps over one XML tree: the control lanes, the guide and
 * command lanes, the stems, then returns, lyrics and titles. The template arrives through a
 * future, which `loadTemplate` may take over from a read already begun. The steps edit that tree
 * in place and the set is written once, at the end. An error on the way leaves `undo` unkept, so
 * the caller can still take the build back.
 */
#include "songbuild/SongAssembly.h"

#include "library/SectionsLane.h"
#include "liveset/Orderings.h"
#include "packs/FileRefs.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/SoundLibrary.h"
#include "racks/GuidePadOrder.h"
#include "racks/GuideRack.h"
#include "racks/SongEnd.h"
#include "songbuild/CommandLanes.h"
#include "songbuild/GuideCueLanes.h"
#include "songbuild/LaneTracks.h"
#include "songbuild/LyricTracks.h"
#include "songbuild/ReturnsAndSends.h"
#include "songbuild/SongBuilder.h"
#include "songbuild/StructureWriters.h"
#include "songbuild/TempoAndMeterWriters.h"

#include <system_error>

namespace fs = std::filesystem;

namespace selvy::songbuild {

const Executor& BuildServices::background() const
{
    return executorOrInline(executor);
}

JoinedFuture<ALSDocument> startTemplateLoad(const std::filesystem::path& file, const Executor& background,
                                            std::shared_ptr<ParsedSetCache> templates)
{
    // With a cache the build fills in its own copy, so the parsed template stays as it was for the
    // next song.
    return runJoined(background, [templates = std::move(templates), file] { return templates ? templates->copyOf(file) : ALSDocument::load(file); });
}

JoinedFuture<ALSDocument> BuildServices::loadTemplate(const std::filesystem::path& file) const
{
    if (startedTemplate) {
        // The test and the move happen under one lock, so of two requests at the same time only
        // one gets the started read. The move leaves `load` invalid, which sends later requests on
        // to a read of their own.
        std::lock_guard lock(startedTemplate->taking);
        if (startedTemplate->load.valid() && startedTemplate->file == file) return std::move(startedTemplate->load);
    }
    return startTemplateLoad(file, background(), templates);
}

OpenSet assembleSong(JoinedFuture<ALSDocument>& templateLoad, SongPlan plan, const SongSettings& settings,
                     const detail::SongFolders& folders, detail::SongFoldersUndo& undo, const BuildServices& services)
{
    const fs::path& userLibrary = services.userLibrary;
    const ControlTracks& controls = settings.controls;
    const GuidePackIndex* pack = plan.pack.get();
    Environment cards;  // where the song's existing card is found
    cards.userLibrary = userLibrary;
    cards.defaults = services.defaults;
    // The job's own choice comes first, then the one stored for this set, then true.
    const bool tagsInTitle = settings.tagsInTitle.value_or(detail::storedTagsInTitle(folders.setFile, cards).value_or(true));

    services.progress.step(0.2, "Filling the track template");
    // Waits for the template here; a failed load throws before any lane is written.
    SongBuilder builder(templateLoad.get(), settings.templateSet);
    const pugi::xml_node root = builder.root();
    keepGuideLaneVariant(root, controls.ableSetCues);
    if (controls.songTitle) writeSongTitleClip(root, settings.meta.title, plan.songEnd);
    writeTempoTrack(root, plan.tempo, controls.tempo, plan.songEnd, plan.bpm);
    packs::relinkTempoSample(root, userLibrary);
    writeTimeSignatureClips(root, plan.meters, controls.timeSig, plan.songEnd);
    if (controls.click) {
        writeClickClips(root, plan.meters, settings.clickOutput, liveset::upperCasedEnabledNames(settings.clickPadMutes), plan.clickEnd);
        detail::setUpClickRack(root, settings.clickSamplesFolder, settings.clickPadFamilies, settings.clickPitches, userLibrary);
    }
    if (controls.sections) {
        writeSectionsClips(root, plan.sections, plan.sectionNotes, plan.sectionColors, pack, plan.sectionFamily, plan.songEnd);
        writeSectionLocators(root, plan.sections, settings.meta, plan.songEnd);
        // Works on the clips and locators written just above, so it has to follow both calls.
        library::nameLocatorsFromSections(root);
        racks::repairSongEnd(root);
    }

    services.progress.step(0.4, "Writing the guide lanes");
    const std::vector<SoundLibrary::CueGroup> cueGroups = SoundLibrary::read(userLibrary).guideCueGroups;
    // Holds what the guide lanes share, so that each call passes only what differs. `pack` is a
    // plain pointer kept alive by `plan`, which this function owns until it returns.
    const auto lane = [&](std::string name, std::vector<liveset::TimedName> sections, bool loopGuide, std::vector<CueEntry> cues,
                          std::set<std::string> disabled) {
        return GuideLaneCues{.lane = std::move(name),
                             .sections = std::move(sections),
                             .meters = plan.meters,
                             .loopGuide = loopGuide,
                             .cues = std::move(cues),
                             .length = plan.songEnd.beats(),
                             .allowCustom = true,
                             .disabledNames = std::move(disabled),
                             .pack = pack,
                             .family = plan.guideFamily,
                             .cueGroups = cueGroups};
    };
    // Declared outside the block because the copying of cue recordings near the end needs the same
    // list, and the plan is asked for it only once.
    std::vector<CueEntry> guideCues;
    if (controls.guide) {
        if (plan.guideCues) guideCues = plan.guideCues();
        if (!controls.ableSetCues) racks::applyGuidePadOrder(root, settings.guidePadOrder, true);
        writeGuideCueClips(root, lane("+GUIDE", {}, false, guideCues, plan.disabledCueNames));
        if (settings.guideOutput) routeControlTrack(root, "+GUIDE", *settings.guideOutput);
        if (controls.loopGuide) {
            // Callouts also come from `loopSections`, so this lane is written even when `loopCues`
            // is empty, unlike "+JUMPGUIDE" below.
            writeGuideCueClips(root, lane("+LOOPGUIDE", plan.loopSections, true, plan.loopCues, {}));
            if (settings.guideOutput) routeControlTrack(root, "+LOOPGUIDE", *settings.guideOutput);
        }
        if (controls.ableSetCues) {
            if (controls.jumpGuide && !plan.jumpCues.empty()) writeGuideCueClips(root, lane("+JUMPGUIDE", {}, false, plan.jumpCues, {}));
            if (plan.setUpCueLanes) setUpGuideLanes(root, pack, settings.guideVoice.value_or(""), cueGroups);
        } else {
            // A separate copy, so that `guideCues` keeps only the "+GUIDE" cues. `loopCues` is
            // empty when the loop guide is off, so it can be appended unchecked.
            std::vector<CueEntry> writtenCues = guideCues;
            writtenCues.insert(writtenCues.end(), plan.loopCues.begin(), plan.loopCues.end());
            detail::setUpGuideRacks(root, pack, plan.guideFamily, settings.guideVoice.value_or(GuidePack::defaultFamily(userLibrary)),
                                    settings.guidePadOrder, cueGroups, userLibrary, writtenCues);
        }
    }
    writeCommandLanes(root, plan.customLanes, controls.osc, settings.oscCommand, settings.oscOffset);

    services.progress.step(0.6, "Placing the stems");
    if (plan.placeStems) plan.placeStems(root, folders);

    services.progress.step(0.85, "Finishing the set");
    routeMatchingReturns(root, "TRACKS", settings.tracksOutput);
    // Over the section cues, which name the SECTIONS clips and locators the lanes line up with.
    layOutLyricTracks(root, plan.lyricLanes, plan.sections, plan.songEnd);
    // Comes after the stems are placed, since the names and return indexes in the settings also
    // concern their tracks. The loop guide counts only together with the guide, as its lane is
    // written only inside that block.
    detail::finishTracks(root, controls, controls.guide && controls.loopGuide, settings.trackNames, settings.returnBuses,
                         settings.returnIndexByStem);
    // A project folder that cannot be made does not stop the build; the error is dropped.
    std::error_code ignored;
    fs::create_directories(folders.setFolder / "Ableton Project Info", ignored);
    const SoundLibrary::AbleSetTransfer transfer = SoundLibrary::read(userLibrary).ableSet;
    detail::buildAbleSetFolder(folders.setFolder, transfer, settings.ableSetTemplate);
    if (controls.guide && pack) detail::copyLaneCueRecordings(folders.setFolder, transfer, guideCues, root, *pack, plan.guideFamily);
    if (plan.copyFiles) plan.copyFiles(folders);
    detail::writeSongTitles(root, tagsInTitle, settings.laneFollowsTitle, services.defaults);
    detail::syncTitleLanesWithStoredColor(root, folders.setFile, cards);

    // The last look at the token here before the set file is written.
    services.progress.check();
    if (services.besideWrite) {
        // Writing a set is mostly serialising and compressing it; the work that only reads
        // the tree runs meanwhile instead of after.
        builder.prepareToSave(folders.setFile);
        // From here until `writing.get()` two threads may read the tree at once, so every change
        // to it, `prepareToSave` included, has to be done before this line.
        std::future<void> writing = runInBackground(services.background(), [&builder, &folders] { builder.doc().write(folders.setFile); });
        // The write refers to `builder` and `folders`, so leaving this block early must still wait
        // for it.
        BackgroundWorkWait waitForWrite;
        waitForWrite.add(writing);
        std::exception_ptr besideError;
        try {
            services.besideWrite(SetView(builder.doc(), folders.setFile));
        } catch (...) {
            // Held back until the write has ended, so that a failure in the side work does not
            // cost the user the saved set.
            besideError = std::current_exception();
        }
        // A failed write throws here, ahead of any held error and before `undo.keep()`, so the
        // build can still be taken back.
        writing.get();
        undo.keep();
        if (besideError) std::rethrow_exception(besideError);
    } else {
        builder.save(folders.setFile);
        // Reached only when the save did not throw.
        undo.keep();
    }
    if (services.progress.sink) services.progress.sink->report(1, "Saved");
    // The document moves out of `builder`, so neither it nor `root` may be used for edits after
    // this.
    return OpenSet(std::move(builder.doc()), folders.setFile);
}

}  // namespace selvy::songbuild
