/*
 * Queues the screenshot steps for a finished song's tracks and notes. The first step picks the
 * song, gives it the active place's returns and opens the editor; the later ones look the window
 * and tab up again each time, switch tabs, open sheets and save pictures. The chosen song's id and
 * the notes sheet pass from step to step through shared pointers, since the steps outlive this
 * function's locals. The steps must run in the order added, and the shell must outlive them
 * because they hold it by reference.
 */
#include "tours/views/TracksTour.h"

#include "shell/views/AppShell.h"
#include "tracks/views/ReturnDefaultsSheet.h"
#include "tracks/views/ReturnsEditor.h"
#include "tracks/views/SectionNotesSheet.h"
#include "editor/views/SongEditorWindow.h"
#include "converter/JobListService.h"
#include "defaults/PlacesService.h"
#include "tracks/ReturnsEdits.h"

#include <QDialog>
#include <QPointer>
#include <QTabWidget>

#include <memory>
#include <optional>

namespace kestrova {

namespace {

/// Brings the editor's tab of that title to the front, as a click on it does.
void showTab(SongEditorWindow* window, const QString& title)
{
    // A null window, or one without a tab widget of this object name, leaves everything as it is,
    // so a tour that found no song passes through here.
    auto* tabs = window ? window->findChild<QTabWidget*>("editorTabs") : nullptr;
    if (!tabs) return;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == title) tabs->setCurrentIndex(i);
}

}  // namespace

void addTracksTour(AppShell& shell, const ScreenshotSteps& tour)
{
    const AppServices& app = shell.services();
    const auto then = [&tour](std::function<void()> step, std::function<bool()> ready = {}) { tour.then(std::move(step), std::move(ready)); };
    // Stays empty until the first step finds a song; each later use of the id tests it or follows
    // such a test.
    auto songID = std::make_shared<std::optional<selvy::Uuid>>();
    auto notes = std::make_shared<QPointer<QWidget>>();
    const auto editorWindow = [&shell] { return qobject_cast<SongEditorWindow*>(shell.window("songEditor")); };
    const auto tracksTab = [editorWindow]() -> ReturnsEditor* {
        SongEditorWindow* window = editorWindow();
        return window ? window->findChild<ReturnsEditor*>() : nullptr;
    };

    then([&shell, &app, songID] {
        if (app.jobs.list().empty()) app.jobs.undoClearJobs();
        // The test on the id keeps the first match, so later finished songs do not replace it.
        for (const ConvertJob& job : app.jobs.list())
            if (job.status == ConvertJob::Status::done && !job.isManual && !*songID) *songID = job.id;
        if (!*songID) return;
        // Two places: the church sends keys and pads to a return of their own.
        PlacesService& places = app.places;
        if (places.returnPlaces().size() < 2) {
            // The order matters: this rule goes to the place active before the new one is added,
            // and the calls after addPlace go to whichever place is active then.
            places.setActivePlaceRules({{selvy::Uuid::random(), "BASS", "TRACKS +G:TRACKS"}});
            places.addPlace("Church");
            places.setActivePlaceReturns({{selvy::Uuid::random(), "TRACKS +G:TRACKS", 1005}, {selvy::Uuid::random(), "KEYS", 1003}});
            places.setActivePlaceRules({{selvy::Uuid::random(), "KEYS _", "KEYS"},
                                        {selvy::Uuid::random(), "PADS", "KEYS"},
                                        {selvy::Uuid::random(), "SYNTH _", "KEYS"}});
        }
        const selvy::Uuid church = places.activePlace().id;
        app.jobs.updateJob(**songID, [&](ConvertJob& song) {
            ReturnsEdits::applyPlace(song, places, church);
            song.sectionNames = {"Intro", "Verse", "Chorus", "Bridge"};
            song.sectionNotes = {"", "keys only", "full band"};
        });
        app.jobs.setEditingJobID(**songID);
        shell.openWindow("songEditor");
    });
    then([editorWindow] {
        showTab(editorWindow(), "Tracks");
    });
    then([tour, editorWindow, tracksTab] {
        tour.save(editorWindow(), "song-editor-tracks");
        tour.save(tracksTab(), "tracks-tab");
    }, [tracksTab] {
        ReturnsEditor* tab = tracksTab();
        return !tab || (tab->stemsLoaded() && !tab->overlay()->lines().empty());
    });
    then([tracksTab] {
        if (ReturnsEditor* tab = tracksTab()) tab->openPlacesSheet();
    });
    then([tour, tracksTab] {
        ReturnsEditor* tab = tracksTab();
        tour.save(tab ? tab->placesSheet() : nullptr, "return-rules");
        if (tab && tab->placesSheet()) tab->placesSheet()->accept();
    });
    then([editorWindow] {
        showTab(editorWindow(), "Section Notes");
    });
    then([tour, editorWindow] { tour.save(editorWindow(), "song-editor-notes"); });
    then([&app, songID, notes] {
        if (*songID) *notes = SectionNotesSheet::present(app.jobs, **songID, nullptr);
    });
    then([tour, notes, editorWindow] {
        tour.save(notes->data(), "section-notes");
        if (*notes) (*notes)->close();
        if (SongEditorWindow* window = editorWindow()) window->close();
    });
}

}  // namespace kestrova
