/*
 * Adds steps that open the Sections tab on sample songs, bring it into a chosen state and hand it
 * or one of its sheets to `save`. Each step goes to `then` as an action plus a condition, which
 * has to hold before that action runs; an empty condition means nothing to wait for. The steps
 * share shared pointers to guarded widget pointers: one step fills them, later ones read them, and
 * a null one lets the conditions pass. Order matters: a converted download comes first, its stems
 * then become a manual song, and the import and crop steps look that manual song up in the job
 * list.
 */
#include "tours/views/SectionsTour.h"

#include "cliplibrary/views/CCEnvelopeEditor.h"
#include "sections/views/SectionsClickImportPanel.h"
#include "sections/views/SectionsOscSheet.h"
#include "sections/views/SectionsCropSheet.h"
#include "sections/views/SectionsClipMenus.h"
#include "sections/views/SectionsTab.h"
#include "sections/views/SectionsTabTools.h"
#include "converter/JobListService.h"
#include "preview/StemMixPlayer.h"

#include "SelvyUI/ClickStartPicker.h"
#include "SelvyUI/HoverHelp.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace kestrova {

namespace {

/// The tab of a song in a window of its own, as the editor would show it.
QPointer<SectionsTab> openTab(const SongEditorServices& app, const selvy::Uuid& jobID)
{
    // The tab is found by its title and made without a parent, so it is a top-level window. An
    // unknown title gives null, which the callers' later steps test for.
    for (const SongEditorTab& entry : songEditorTabs()) {
        if (entry.title != "Sections") continue;
        QWidget* made = entry.make(SongEditorTabContext{app, jobID, [] {}}, nullptr);
        // Closing the window deletes it, which sets the `QPointer` handed back to null; steps that
        // run afterwards see an empty pointer instead of a dangling one.
        made->setAttribute(Qt::WA_DeleteOnClose);
        made->resize(1100, 600);
        made->show();
        return qobject_cast<SectionsTab*>(made);
    }
    return nullptr;
}

// True once nothing the picture depends on is still being worked out: the song is read, the
// preview is prepared and has peaks, an imported recording has its own peaks, and no detection
// runs. A tab that is gone counts as settled, so a condition built on this does not wait for it.
bool settled(const QPointer<SectionsTab>& tab)
{
    if (!tab) return true;
    sections::SectionsController& controller = tab->controller();
    return controller.songRead() && !tab->player().preparingPreview() && !tab->player().visiblePeaks().empty() &&
           (!controller.recording().stem() || !controller.recording().contents().peaks.empty()) && (!tab->tools() || !tab->tools()->detection->detecting());
}

}  // namespace

void addSectionsTourSteps(SongEditorServices app, const std::function<void(std::function<void()>, std::function<bool()>)>& then,
                          const std::function<void(QWidget*, const std::string&)>& save)
{
    // The pointer is empty while the steps are being added and is filled when the first one runs.
    // Sharing it by `shared_ptr` lets the later lambdas see that value; a plain copy would stay
    // null.
    auto download = std::make_shared<QPointer<SectionsTab>>();
    then(
        [app, download] {
            for (const ConvertJob& job : app.jobs.list()) {
                // Only a song converted here from a set qualifies: manual songs, songs loaded from
                // the library, songs without a set and failed jobs are passed over.
                if (job.isManual || job.loadedFromLibrary || job.alsURL.empty() || job.status == ConvertJob::Status::failed) continue;
                // The song is changed before its tab is opened, so the tab starts with the guide
                // and loop settings in place.
                app.jobs.updateJob(job.id, [](ConvertJob& song) {
                    song.guideModeRaw = static_cast<int64_t>(GuideMode::cues);
                    song.loopGuideOn = true;
                    song.jumpGuideOn = true;
                    song.jumpGuideCues = {ManualCue{selvy::Uuid::random(), selvy::music::StoredBeatPosition::fromBeats(16), "CHORUS"}};
                    // Sections are filled in only when the song has none. Names and beats pair up
                    // by index: VERSE 1 starts at beat 8, CHORUS at beat 24.
                    if (song.sectionNames.empty()) {
                        song.sectionNames = {"INTRO", "VERSE 1", "CHORUS"};
                        song.sectionBeats = {0, 8, 24};
                    }
                });
                *download = openTab(app, job.id);
                break;
            }
        },
        {});
    then([download, save] {
        // Saved before the zoom and playback below change the view, so this picture shows the tab
        // at its opening zoom.
        save(*download, "sections-download");
        // Playing, closer in: the pause symbol on the play button, the Spacing grid over the waveform.
        if (!*download) return;
        (*download)->setZoom(8);
        (*download)->player().play();
    }, [download] { return settled(*download); });
    // One count of tries serves two waits, for playback and then for the hover card. The first
    // gives up above 30 and the second above 60, so the second has at least 30 tries left even
    // when the first used up its share.
    auto waited = std::make_shared<int>(0);
    // Set only once the pointer event has been sent. When no cue could be hovered it stays false,
    // and the next step does not wait for a card that will not come.
    auto hovering = std::make_shared<bool>(false);
    then([download, save, hovering] {
        if (!*download) return;
        save(*download, "sections-download-playing");
        (*download)->player().pause();
        // The pointer resting on a guide cue's tick: its status in the hover help. A cue the
        // guide heard with a weak match says the most; any guide cue will do.
        const std::vector<sections::LaneCue>& cues = (*download)->controller().laneCues();
        // Picked in three passes, the first match in each being kept by the `!shown` test: a
        // weakly matched audio cue, then any cue tied to the guide, then simply the first cue in
        // the list.
        const sections::LaneCue* shown = nullptr;
        for (const sections::LaneCue& cue : cues)
            if (!shown && cue.guideID && cue.source == "audio" && cue.score < sections::confirmedScore) shown = &cue;
        for (const sections::LaneCue& cue : cues)
            if (!shown && cue.guideID) shown = &cue;
        if (!shown && !cues.empty()) shown = &cues.front();
        if (!shown) return;
        SectionsTimelineView& view = (*download)->timeline();
        (*download)->scrollToBeat(shown->beat - 4);
        // Lets events left pending by the scroll run before the marker's position is read; a
        // position from before the scroll would put the pointer beside the tick.
        QCoreApplication::processEvents();
        const QPoint at = view.markerRect(0, shown->id).center().toPoint();
        // A made-up move with no button held, sent straight to the timeline, so the picture does
        // not depend on where the real pointer is. `sendEvent` handles it before returning, which
        // is why the event can live on the stack.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view.mapToGlobal(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        *hovering = true;
    }, [download, waited] {
        // A song that cannot play (no sound device) is pictured as it is after a few tries.
        return !*download || (*download)->player().isPlaying() || ++*waited > 30;
    });
    then([download, save] {
        if (!*download) return;
        SectionsTab& tab = **download;
        QWidget* card = selvy::ui::HoverInfoPanel::shared().window();
        // After a timed-out wait the card may be hidden or belong to another widget; then no
        // picture is saved, but the tab is still closed below.
        if (card && card->isVisible() && selvy::ui::HoverInfoPanel::shared().owner() == tab.timeline().cueStatusOwner()) {
            // The card is a window of its own: drawn over the tab where it shows.
            QPixmap picture = tab.grab();
            {
                // The painter lives in a block of its own so that it has finished with the pixmap
                // before the label below takes it.
                QPainter painter(&picture);
                QPoint place = tab.mapFromGlobal(card->pos());
                // Keeps the card wholly inside the picture where it fits: in a tab 1100 wide, a
                // card 300 wide at x 950 is drawn at 800. The inner `max` holds the upper bound at
                // 0 for a card larger than the tab, since `clamp` needs its bounds in order.
                place.setX(std::clamp(place.x(), 0, std::max(tab.width() - card->width(), 0)));
                place.setY(std::clamp(place.y(), 0, std::max(tab.height() - card->height(), 0)));
                painter.drawPixmap(place, card->grab());
            }
            auto* holder = new QLabel;
            holder->setPixmap(picture);
            // The pixmap's size is in device pixels and a widget's is not: at a ratio of 2, 2200
            // by 1200 becomes a label of 1100 by 600.
            holder->resize(picture.size() / picture.devicePixelRatio());
            save(holder, "sections-download-cue-status");
            // The label has no parent to delete it.
            delete holder;
        }
        selvy::ui::HoverInfoPanel::shared().hide(tab.timeline().cueStatusOwner());
        tab.close();
    }, [download, hovering, waited] {
        // The tests run left to right, so a try is counted only while a card is expected and has
        // not yet appeared for this timeline.
        return !*download || !*hovering || selvy::ui::HoverInfoPanel::shared().owner() == (*download)->timeline().cueStatusOwner() ||
               ++*waited > 60;
    });

    auto manual = std::make_shared<QPointer<SectionsTab>>();
    // The lane's id, then the ids of its CC clip and its OSC clip, kept for the later steps that
    // open the sheets.
    auto clips = std::make_shared<std::pair<selvy::Uuid, std::pair<selvy::Uuid, selvy::Uuid>>>();
    then(
        [app, manual, clips] {
            // The sample's plain stems: the first download's stems as a folder of stems.
            std::optional<selvy::Uuid> stemSong;
            for (const ConvertJob& job : app.jobs.list()) {
                // The download shown above: its stems play (another may have lost its audio).
                if (job.isManual || job.loadedFromLibrary || job.alsURL.empty() || job.status == ConvertJob::Status::failed) continue;
                // A new job with its own id that borrows the download's folder, details and stems;
                // the download itself stays as it is.
                ConvertJob song;
                song.isManual = true;
                song.loaded = true;
                song.sourceFolder = job.stemsFolderPath();
                song.meta = job.meta;
                song.stems = job.stems;
                // The id is noted before the song is moved into the list, as the moved-from job
                // should not be read again.
                stemSong = song.id;
                std::vector<ConvertJob> jobs = app.jobs.list();
                jobs.push_back(std::move(song));
                app.jobs.setJobs(std::move(jobs));
                break;
            }
            for (const ConvertJob& job : app.jobs.list()) {
                // If no download qualified, `stemSong` is empty and differs from every id, so no
                // job is taken and no tab opens.
                if (job.id != stemSong) continue;
                CustomLaneModel lane;
                lane.name = "LIGHTS";
                MidiMsg cc;
                cc.isCC = true;
                cc.number = 11;
                cc.value = 20;
                cc.lengthBeats = 2;
                // The envelope runs from 20 at the clip's start to 120 at beat 2, matching the
                // message's number, first value and length above.
                cc.ccLanes = std::vector<CCLane>{CCLane{selvy::Uuid::random(), 11, {CCPoint{0, 20, 0}, CCPoint{2, 120, 0.3}}, 100}};
                // The CC clip covers beats 9 to 11 and the OSC clip starts at 11.5, so the two
                // stand side by side in the lane without overlapping.
                const CustomSpot ccClip{selvy::Uuid::random(), selvy::music::StoredBeatPosition::fromBeats(9), "Swell", cc};
                // An OSC clip carries its messages in the text, separated by a semicolon, and has
                // no MIDI message.
                const CustomSpot oscClip{selvy::Uuid::random(), selvy::music::StoredBeatPosition::fromBeats(11.5), "/global/play; /loop/enable",
                                         std::nullopt};
                lane.spots = {ccClip, oscClip};
                *clips = {lane.id, {ccClip.id, oscClip.id}};
                // The lambda holds `lane` by reference, so it has to run before this step's action
                // returns. The two warp markers place beat 0 at 0.5 s and beat 1 at 1.0 s, which
                // makes half a second a beat.
                app.jobs.updateJob(job.id, [&](ConvertJob& song) {
                    song.guideModeRaw = static_cast<int64_t>(GuideMode::rack);
                    song.countInOn = true;
                    song.countInBars = 2;
                    song.countInBeforeSong = true;
                    song.sectionNames = {"INTRO", "VERSE 1", "CHORUS", "HARMONY SOLO"};
                    song.sectionBeats = {0, 8, 20, 28};
                    // Markers from a click import: the Warp row shows.
                    song.warpMarkers = {
                        WarpPoint{selvy::Uuid::random(), selvy::music::Seconds(0.5), selvy::music::StoredBeatPosition::fromBeats(0)},
                        WarpPoint{selvy::Uuid::random(), selvy::music::Seconds(1.0), selvy::music::StoredBeatPosition::fromBeats(1)}};
                    song.sectionNotes.clear();
                    song.sectionColors.clear();
                    song.sectionCueOn.clear();
                    // The change to 6/8 at beat 12 and the BREAK cue at 13 both fall inside VERSE
                    // 1, which runs from 8 to 20, close to the clips and so in the same stretch of
                    // the timeline.
                    song.meterChanges = {MeterChange{.beat = selvy::music::StoredBeatPosition::fromBeats(12), .num = 6, .den = 8}};
                    song.perfCues = {ManualCue{selvy::Uuid::random(), selvy::music::StoredBeatPosition::fromBeats(13), "BREAK"}};
                    song.customLanes = {lane};
                });
                *manual = openTab(app, job.id);
                if (*manual) (*manual)->setZoom(8);
                break;
            }
        },
        {});
    then([manual, save] {
        if (*manual) (*manual)->scrollToBeat(8.5);
        save(*manual, "sections-manual");
    }, [manual] { return settled(*manual); });
    // Opening a sheet and saving it are separate steps, here and for the sheets and alerts below,
    // so that it can be laid out and painted in between.
    then([manual, clips] {
        if (*manual) (*manual)->openCCSheet(clips->first, clips->second.first);
    }, {});
    then([manual, clips, save] {
        if (!*manual) return;
        // Sheets are found as children of the tab; the visibility test leaves out one that was
        // dismissed but not yet deleted.
        for (auto* sheet : (*manual)->findChildren<CCEnvelopeEditor*>())
            if (sheet->isVisible()) {
                save(sheet, "sections-cc-sheet");
                sheet->reject();
            }
        (*manual)->openOscSheet(clips->first, clips->second.second, false);
    }, {});
    then([manual, save] {
        if (!*manual) return;
        for (auto* sheet : (*manual)->findChildren<SectionsOscSheet*>())
            if (sheet->isVisible()) {
                // The second address is left unfinished, so the sheet is pictured in the middle of
                // typing. The field is looked up by its object name; without it the sheet is saved
                // with the clip's own text.
                if (auto* field = sheet->findChild<QLineEdit*>("oscField")) field->setText("/global/play; /lo");
                save(sheet, "sections-osc-sheet");
                sheet->reject();
            }
        // A drag of the BREAK cue onto the VERSE 1 callout is refused.
        SectionsTab& tab = **manual;
        for (const sections::LaneCue& cue : tab.controller().laneCues())
            if (cue.label == "BREAK") tab.timeline().dropCue(0, cue.id, 4.1);
    }, {});
    then([manual, clips, save] {
        if (!*manual) return;
        if (QMessageBox* alert = (*manual)->overlapAlert()) {
            save(alert, "sections-overlap-alert");
            // Put away before the rename alert opens, so that the two do not stand over the tab
            // together.
            alert->close();
        }
        // The OSC clip's rename alert, as its menu's "Rename…" opens it.
        openRenameClip(**manual, sections::SpotRef{clips->first, clips->second.second});
    }, [manual] { return !*manual || (*manual)->overlapAlert(); });
    then([manual, save] {
        if (!*manual) return;
        for (auto* alert : (*manual)->findChildren<SectionsRenameClip*>())
            if (alert->isVisible()) {
                save(alert, "sections-rename-clip");
                alert->reject();
            }
        (*manual)->close();
    }, {});
    // Comes last because these steps look for a manual song, which the steps above have added by
    // the time they run.
    addSectionsToolsTourSteps(app, then, save);
}

// Works on the first manual job in the list. Without one the pointers stay empty, the conditions
// pass and the actions do nothing.
void addSectionsToolsTourSteps(SongEditorServices app, const std::function<void(std::function<void()>, std::function<bool()>)>& then,
                               const std::function<void(QWidget*, const std::string&)>& save)
{
    // The plain-stems song with the guide recording found beside it taken by "Import guide…":
    // the recording's strip under the waveform, its cues looked for.
    auto imported = std::make_shared<QPointer<SectionsTab>>();
    then(
        [app, imported] {
            for (const ConvertJob& job : app.jobs.list()) {
                if (!job.isManual) continue;
                *imported = openTab(app, job.id);
                // The whole recording in view, with its spoken parts.
                if (*imported) (*imported)->setZoom(2);
                break;
            }
        },
        {});
    // Importing needs only the song to be read, so this does not wait for peaks or detection as
    // `settled` would.
    then([imported] { if (*imported) importGuide(**imported); },
         [imported] { return !*imported || (*imported)->controller().songRead(); });
    // `settled` also passes when there is no recording at all, so the condition asks for the
    // recording's stem as well; otherwise the picture could be taken before the import has
    // arrived.
    then(
        [imported, save] {
            if (!*imported) return;
            (*imported)->scrollToBeat(-8);
            save(*imported, "sections-manual-guide");
            (*imported)->close();
        },
        [imported] { return settled(*imported) && (!*imported || (*imported)->controller().recording().stem()); });

    // The plain-stems song again, now with its guide recording: the click import with bar 1 on
    // the third hit, nudged, and the crop sheet over the first spoken cue.
    auto tab = std::make_shared<QPointer<SectionsTab>>();
    // Filled along with the tab and read again by the next step, which looks for the click file in
    // the same folder.
    auto folder = std::make_shared<std::filesystem::path>();
    then(
        [app, tab, folder] {
            for (const ConvertJob& job : app.jobs.list()) {
                if (!job.isManual) continue;
                *folder = job.stemsFolderPath();
                // Here the recording is written into the job directly, before the tab opens,
                // instead of going through `importGuide` as above.
                app.jobs.updateJob(job.id, [&](ConvertJob& song) {
                    song.guideImportURL = *folder / "Guide.wav";
                    song.guideCuesLoaded = true;
                });
                *tab = openTab(app, job.id);
                break;
            }
        },
        {});
    auto panel = std::make_shared<QPointer<SectionsClickImportPanel>>();
    then(
        [tab, folder, panel] {
            if (!*tab) return;
            *panel = openClickImport(**tab);
            // The file is handed over by path, so no file dialog has to be answered.
            if ((*tab)->tools()) (*tab)->tools()->clickImport->chooseFile(*folder / "Click.wav");
        },
        [tab] { return settled(*tab); });
    then(
        [tab, panel] {
            // Hits count from 0, so index 2 is the third; the second argument is the nudge. The
            // condition waits for the picker, which the panel does not have at first.
            if (*panel && *tab && (*tab)->tools()) (*tab)->tools()->clickImport->setBarOne(2, 0.012);
        },
        [panel] { return !*panel || (*panel)->picker(); });
    then(
        [tab, panel, save] {
            if (!*panel) return;
            (*panel)->adjustSize();
            save(*panel, "click-import");
            (*panel)->close();
            if (!*tab) return;
            // A cue over the recording's first spoken phrase.
            SectionsTab& shown = **tab;
            // A margin of 0.3 s is put around the first phrase: one from 5.0 to 7.2 gives a cue
            // from 4.7 to 7.5, and one starting at 0.2 is held at 0. With no phrases found the cue
            // runs from 4 to 6 s.
            const std::vector<sections::GuidePhrase>& phrases = shown.controller().recording().contents().phrases;
            GuideCue cue;
            cue.label = "VERSE 1";
            cue.start = selvy::music::Seconds(phrases.empty() ? 4 : std::max(0.0, phrases.front().start - 0.3));
            cue.end = selvy::music::Seconds(phrases.empty() ? 6 : phrases.front().end + 0.3);
            cue.beat = selvy::music::StoredBeatPosition::fromBeats(8);
            cue.source = "audio";
            // The edit goes through the open tab's controller and stores a copy with the same id,
            // so the cue is in the song when the crop sheet is opened by that id.
            shown.controller().edit([&](ConvertJob& song) { song.guideCues.push_back(cue); });
            openCropSheet(shown, cue.id);
        },
        [panel] {
            // The panel's picker has to be there and have finished loading before the panel is
            // saved; a panel that is already gone lets the step go on.
            auto* picker = *panel ? qobject_cast<selvy::ui::ClickStartPicker*>((*panel)->picker()) : nullptr;
            return !*panel || (picker && picker->isLoaded());
        });
    then(
        [tab, save] {
            if (!*tab) return;
            for (auto* sheet : (*tab)->findChildren<SectionsCropSheet*>())
                if (sheet->isVisible()) {
                    save(sheet, "crop-sheet");
                    sheet->close();
                }
            (*tab)->close();
        },
        [tab] {
            // Ready when a visible crop sheet reports itself loaded. A sheet still loading, or not
            // yet shown, keeps the step waiting, while a closed tab ends the wait.
            if (!*tab) return true;
            for (auto* sheet : (*tab)->findChildren<SectionsCropSheet*>())
                if (sheet->isVisible() && sheet->loaded()) return true;
            return false;
        });
}

}  // namespace kestrova
