/*
 * Queues the steps that picture a library's batch dialogs over the main window. The first step
 * copies a built song into four sample songs with different cards and points the library at them,
 * and an empty step then waits for the scan. Each question after that is asked, pictured and
 * declined before the next, followed by the progress, results, alert, report, palette and rename
 * pictures. The steps run after the queuing function has returned, so they share one state object
 * and look up the window and view afresh each time. The last step puts the earlier library root
 * back.
 */
#include "tours/views/LibraryBatchTour.h"

#include "shell/views/AppShell.h"
#include "songlibrary/views/CuePaletteEditor.h"
#include "songlibrary/views/LibraryBatchViews.h"
#include "shell/views/LibraryBatchSetup.h"
#include "tours/views/LibraryTour.h"
#include "shell/views/MainWindow.h"
#include "songlibrary/views/SongLibraryView.h"
#include "songlibrary/views/SongRenameSheet.h"
#include "converter/JobListService.h"
#include "songlibrary/LibraryBatchFlows.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>

#include <chrono>
#include <memory>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

// Filled by the tour's first step and read by the later ones. The order of sets is a contract: the
// steps pick songs by index, for example 1 for the reset question because only that song is given
// a backup here. The list stays empty when there is no built song to copy, so steps test its size
// before they index it.
struct BatchTourState {
    std::string rootBefore;
    fs::path library;
    std::vector<fs::path> sets;  ///< drum-rack, drum-rack with a backup, old card, Cues
};

// Searches the application's top-level widgets at each call and keeps no pointer, so a step that
// runs much later can't hold a window that has since gone. Gives null when no main window is
// visible.
MainWindow* shownWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<MainWindow*>(top); main && main->isVisible()) return main;
    return nullptr;
}

SongLibraryView* shownLibrary()
{
    MainWindow* main = shownWindow();
    return main ? main->content()->libraryView() : nullptr;
}

// Null when either the window, its library view or the view's batch object is missing, so callers
// need just one test.
LibraryBatchFlows* flows()
{
    SongLibraryView* view = shownLibrary();
    return view ? view->batch() : nullptr;
}

/// The dialog's picture over the window it belongs to, dimmed behind it, as it shows there.
void saveOver(const ScreenshotSteps& steps, QWidget* dialog, const std::string& name)
{
    MainWindow* main = shownWindow();
    if (!main || !dialog) {
        steps.save(dialog, name);
        return;
    }
    // A dialog that was not shown has had no layout pass, so it is polished and sized to its
    // contents before it is grabbed. A visible one keeps the size its step gave it.
    dialog->ensurePolished();
    if (!dialog->isVisible()) dialog->adjustSize();
    QPixmap picture = main->grab();
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // label below takes a copy.
        QPainter painter(&picture);
        painter.fillRect(QRect(QPoint(), main->size()), QColor(0, 0, 0, 70));
        const QPixmap front = dialog->grab();
        // grab() returns device pixels. Dividing by the ratio gives the logical size in which the
        // window and the painter are measured, so the dialog is centred on high-density screens
        // too.
        const QSize size = front.size() / front.devicePixelRatio();
        // Centred across, with a third of the spare height above and at least 40 pixels from the
        // top. In a window of 1100 by 720, a dialog of 400 by 300 lands at 350, 140. One 660 high
        // would get 20 and is moved down to 40.
        const QPoint at((main->width() - size.width()) / 2, std::max(40, (main->height() - size.height()) / 3));
        painter.drawPixmap(at, front);
    }
    // The finished picture is put in a label because save takes a widget. The label has no parent,
    // so it is deleted by hand. The two checks below are given the real dialog, since the label
    // holds only pixels.
    auto* holder = new QLabel;
    holder->setPixmap(picture);
    holder->resize(picture.size() / picture.devicePixelRatio());
    steps.save(holder, name);
    delete holder;
    steps.check(dialog, name);
    steps.checkOver(dialog, main, name);
}

// True once the named question is the one pending, its confirm button may be pressed and its
// dialog exists. Without a library view it is also true, so that the tour moves on instead of
// waiting for a dialog that can't come.
bool questionReady(const char* name)
{
    SongLibraryView* view = shownLibrary();
    if (!view) return true;
    const LibraryBatchFlows* batch = view->batch();
    return batch && batch->confirmation() && batch->confirmation()->name == name && batch->confirmation()->confirmEnabled &&
           view->batchDialogs() && view->batchDialogs()->confirmationDialog();
}

// Answers the open question with false, so the batch it offers is not confirmed, then clears an
// alert and results as well. The next question thus starts with nothing left over from this one.
void putAway()
{
    if (LibraryBatchFlows* batch = flows()) {
        batch->answer(false);
        batch->dismissAlert();
        batch->dismissResults();
    }
}

/// Asks one question, waits for its words, pictures it over the window and puts it away.
void pictureQuestion(const ScreenshotSteps& steps, const char* name, const std::string& picture, std::function<void(LibraryBatchFlows&)> ask)
{
    // A question is asked only when the library is neither scanning nor refreshing and no batch is
    // busy. No view counts as settled, for the same reason as in questionReady.
    const auto settled = [] {
        SongLibraryView* view = shownLibrary();
        return !view || (!view->library().scanning() && !view->library().pass().refreshing() && view->batch() && !view->batch()->busy());
    };
    // Asking and picturing are two steps, because the dialog's words may arrive after the call
    // that asks. The condition given as the second argument is what a step waits for before its
    // action runs.
    steps.then(
        [ask] {
            if (LibraryBatchFlows* batch = flows()) ask(*batch);
        },
        settled);
    // steps and picture are captured by value since this runs after the function has returned.
    // name is kept as a bare pointer, so callers must pass a string literal or another string that
    // lives as long as the steps.
    steps.then(
        [steps, picture] {
            SongLibraryView* view = shownLibrary();
            saveOver(steps, view && view->batchDialogs() ? view->batchDialogs()->confirmationDialog() : nullptr, picture);
            putAway();
        },
        [name] { return questionReady(name); });
}

// Makes up the outcome of a run without running one, so no set is touched. Indexes go through
// at(), which throws if a song is missing: Cues outcomes need two sets and the other kinds three.
// Callers check for four first.
BatchOutcome sampleOutcome(const BatchTourState& state, BatchKind kind, const std::string& title)
{
    BatchOutcome outcome;
    outcome.kind = kind;
    outcome.title = title;
    const auto song = [&state](size_t index) {
        const fs::path& set = state.sets.at(index);
        // The song is named after its folder, so the label carries the key and tempo too, as in
        // "Morning Light - Nora | G | 72 BPM | 4:4".
        return BatchSong{set.parent_path(), set, set.parent_path().filename().string()};
    };
    BatchSongResult done;
    done.song = song(0);
    done.cues.recordingByCue = {{"INTRO", "Intro"}, {"VERSE", "Verse"}, {"CHORUS", "Chorus"}};
    done.cues.recordings = {"Intro", "Verse", "Chorus"};
    outcome.results.push_back(done);
    // The same result object is changed and pushed again. The cue map is replaced, while the list
    // of recordings carries over from the first song.
    done.song = song(1);
    done.cues.recordingByCue = {{"BRIDGE", "Bridge"}};
    done.cues.missingCues = {"TAG", "VAMP"};
    outcome.results.push_back(done);
    // An outcome of kind toCues therefore holds two results, and one of another kind holds a third
    // that was skipped, with the sentence that explains it.
    if (kind != BatchKind::toCues) {
        BatchSongResult skipped;
        skipped.song = song(2);
        skipped.status = BatchSongResult::Status::skipped;
        skipped.sentence = "\u201C" + skipped.song.displayName + "\u201D was saved by Live 11 and is left as it is.";
        outcome.results.push_back(skipped);
    }
    return outcome;
}

}  // namespace

// Only queues the steps. The shared pointer keeps the state alive until the last of them has run,
// while shell is captured by reference and must outlive them.
void addLibraryBatchTour(AppShell& shell, const ScreenshotSteps& steps)
{
    auto state = std::make_shared<BatchTourState>();
    steps.then(
        [state, &shell, steps] {
            MainWindow* main = shownWindow();
            if (!main || !main->content()->libraryView()) return;
            // The first finished job that has a built set wins, as the test on built stops later
            // ones from replacing it. With none, the step ends before it changes the library.
            std::optional<fs::path> built;
            for (const ConvertJob& job : shell.services().jobs.list())
                if (job.status == ConvertJob::Status::done && job.builtSet && !built) built = job.builtSet;
            if (!built) return;
            SongLibraryModel& library = main->content()->libraryView()->library();
            // Must be read before the root is changed below, since the last step restores this
            // value.
            state->rootBefore = library.libraryRootPath();
            const selvy::Environment environment = shell.services().buildEnvironment();
            state->library = steps.samples / "library-batch-tour";
            std::error_code error;
            // Clears the songs of an earlier run, which would otherwise be listed beside the new
            // ones. The folder is then made again because addTourSong copies into it and needs it
            // to exist.
            fs::remove_all(state->library, error);
            fs::create_directories(state->library, error);
            using selvy::songcard::SongCard;
            state->sets.push_back(addTourSong(*built, state->library, "Morning Light - Nora | G | 72 BPM | 4:4", environment, [](SongCard& card) {
                card.guide = "drumRack";
                card.missingMedia = 1;
            }));
            state->sets.push_back(addTourSong(*built, state->library, "Evening Song - Nora | C | 90 BPM | 4:4", environment, [](SongCard& card) {
                card.guide = "drumRack";
            }));
            state->sets.push_back(addTourSong(*built, state->library, "Old Friend - The Band | D | 120 BPM | 4:4", environment, [](SongCard& card) {
                card.guide = "drumRack";
                card.version = 16;
            }));
            state->sets.push_back(addTourSong(*built, state->library, "Cue Song - The Band | A | 100 BPM | 4:4", environment, [](SongCard& card) {
                card.guide = "ableSetCues";
            }));
            const fs::path backup = state->sets[1].string() + ".bak";
            // The copied song folder may already hold a backup of this name, hence the overwrite.
            // The file time is set after the copy, because copying writes the file anew.
            fs::copy_file(state->sets[1], backup, fs::copy_options::overwrite_existing, error);
            // The reset question names the backup's date: one fixed date, so each run shows the same.
            using namespace std::chrono;
            fs::last_write_time(backup, file_clock::from_sys(time_point_cast<system_clock::duration>(sys_days{year{2025} / March / 1} + hours{18} + minutes{20})), error);
            main->content()->setShowLibrary(true);
            main->resize(1100, 720);
            // The root changes only after all four songs and the backup are on disk, so the scan
            // meets finished folders.
            library.setLibraryRootPath(state->library.string());
            library.rescan();
        },
        {});
    // An empty step that serves as a barrier. It waits until at least as many songs are listed as
    // were made, the scan and refresh have ended and the last song's facts are in, so the
    // questions below can count on them.
    steps.then([] {},
               [state] {
                   SongLibraryView* view = shownLibrary();
                   return !view || state->sets.empty() ||
                          (view->library().songs().size() >= state->sets.size() && !view->library().scanning() &&
                           !view->library().pass().refreshing() && view->library().pass().facts(state->sets.back()));
               });

    pictureQuestion(steps, "libraryCuesConfirm", "library-cues-confirm", [](LibraryBatchFlows& batch) { batch.guideKind().askCuesConversion(false); });
    pictureQuestion(steps, "libraryConsistentConfirm", "library-consistent-confirm", [](LibraryBatchFlows& batch) { batch.upkeep().askMakeConsistent(); });
    pictureQuestion(steps, "libraryResetConfirm", "library-reset-confirm", [state](LibraryBatchFlows& batch) {
        // The size is tested when the step runs and not when it is queued, because the first step
        // has not yet filled the list at that time.
        if (state->sets.size() > 1) batch.upkeep().askReset(state->sets[1]);
    });
    pictureQuestion(steps, "libraryCardConfirm", "library-card-confirm", [state](LibraryBatchFlows& batch) {
        if (!state->sets.empty()) batch.upkeep().askCardCheck(state->sets[0]);
    });
    pictureQuestion(steps, "libraryTrashConfirm", "library-trash-confirm", [state](LibraryBatchFlows& batch) {
        if (!state->sets.empty()) batch.upkeep().askTrash(state->sets[0]);
    });
    pictureQuestion(steps, "libraryLearnConfirm", "library-learn-confirm", [](LibraryBatchFlows& batch) { batch.voices().askLearnVoices(); });

    // The progress as a conversion shows it while its first song is in hand.
    steps.then(
        [steps, state] {
            SongLibraryView* view = shownLibrary();
            if (!view || !view->batchDialogs() || state->sets.size() < 2) return;
            BatchProgressOverlay* overlay = view->batchDialogs()->progressOverlay();
            // Of as many songs as the conversion question above offered to convert.
            const size_t songs = view->library().pass().songsWithoutCues().size();
            // Zero songs done out of the total, with the first sample named as the one in hand. No
            // conversion runs: the overlay is set by hand, saved and cleared within the same step,
            // so it is gone from the later pictures.
            overlay->setProgress(BatchProgress{0, songs, state->sets[0].parent_path().filename().string(), "Converting to AbleSet Cues"});
            steps.save(shownWindow(), "library-progress");
            overlay->setProgress(std::nullopt);
        },
        {});
    steps.then(
        [steps, state] {
            MainWindow* main = shownWindow();
            if (!main || state->sets.size() < 4) return;
            // Lives on the stack with the window as its parent. It is destroyed at the end of this
            // step, long before the window, and Qt takes it off the parent's list, so it is not
            // deleted twice.
            BatchResultsSheet results(sampleOutcome(*state, BatchKind::makeConsistent, "Making consistent"), std::nullopt, main);
            saveOver(steps, &results, "library-results");
        },
        {});
    // The alert a conversion to AbleSet Cues shows for the first song it could not convert.
    steps.then(
        [steps, state] {
            MainWindow* main = shownWindow();
            if (!main || state->sets.size() < 2) return;
            // As the run words a song whose set lost its guide track in Live.
            QMessageBox* alert = makeCuesErrorDialog(librarytexts::setNotAsBuiltText(state->sets[1].parent_path().filename().string(), state->sets[1],
                                                                                     selvy::liveset::BuildError::trackNotFound("+GUIDE")),
                                                     main);
            // The alert is drawn without being run, so no modal loop holds up the tour. This step
            // owns it and deletes it afterwards.
            saveOver(steps, alert, "library-cues-error");
            delete alert;
        },
        {});
    // The voice report over a family the sample library holds, its menus filled from the pack.
    steps.then(
        [steps, state, &shell] {
            MainWindow* main = shownWindow();
            if (!main || state->sets.size() < 4) return;
            const BatchOutcome converted = sampleOutcome(*state, BatchKind::toCues, "Converting to AbleSet Cues");
            auto* report = new BatchResultsSheet(converted, librarytexts::cuesReport(converted, "Choir Alto", false), main,
                                                 libraryVoiceReportServices(shell.services()));
            // Kept under a name because the report works on after this step. The next step fetches
            // it by the same name, waits until its session is idle, then pictures and deletes it.
            steps.keep("library-cues-report", report);
        },
        {});
    steps.then(
        [steps] {
            auto* report = qobject_cast<BatchResultsSheet*>(steps.kept("library-cues-report"));
            if (!report) return;
            saveOver(steps, report, "library-cues-report");
            delete report;
        },
        [steps] {
            auto* report = qobject_cast<BatchResultsSheet*>(steps.kept("library-cues-report"));
            return !report || !report->voiceReport() || !report->voiceReport()->session().working();
        });
    // The cue palette with a cue selected, once the voice's family is read.
    steps.then(
        [] {
            SongLibraryView* view = shownLibrary();
            CuePaletteEditor* palette = view ? view->openPalette() : nullptr;
            if (palette && !palette->editor().groups().empty() && !palette->editor().groups().front().cues.empty()) {
                const auto& first = palette->editor().groups().front();
                // The second cue of the first group is taken when there is one, otherwise the
                // first. The tests above make sure that both the group and its cues exist.
                if (QWidget* row = palette->cueRow(first.cues.size() > 1 ? first.cues[1] : first.cues[0], first.id)) {
                    // Selected as a user would, from the keyboard.
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
                    // sendEvent delivers at once and does not take ownership, so an event on the
                    // stack is enough here. A posted event would have to be on the heap.
                    QCoreApplication::sendEvent(row, &press);
                }
            }
        },
        {});
    steps.then(
        [steps] {
            SongLibraryView* view = shownLibrary();
            CuePaletteEditor* palette = view ? view->paletteSheet() : nullptr;
            if (!palette) return;
            saveOver(steps, palette, "library-palette");
            palette->close();
        },
        [] {
            SongLibraryView* view = shownLibrary();
            CuePaletteEditor* palette = view ? view->paletteSheet() : nullptr;
            // Two things arrive separately: the cues read for the voice's family, and the
            // selection made by the key press. The picture waits for both.
            return !palette || (palette->familyCuesRead() && palette->editor().selected().has_value());
        });
    // The rename sheet with a new title typed, its plan in.
    steps.then(
        [state] {
            SongLibraryView* view = shownLibrary();
            if (!view || state->sets.empty()) return;
            if (SongRenameSheet* sheet = view->openRename(state->sets[0])) sheet->field(0)->setText("Morning Light (Acoustic)");
        },
        {});
    steps.then(
        [steps] {
            SongLibraryView* view = shownLibrary();
            SongRenameSheet* sheet = view ? view->renameSheet() : nullptr;
            if (!sheet) return;
            sheet->resize(560, 560);
            saveOver(steps, sheet, "library-rename");
            sheet->close();
        },
        [] {
            SongLibraryView* view = shownLibrary();
            // A plan that is no longer pending may still be absent, so both are tested. With no
            // view or no sheet the step goes ahead and does nothing.
            return !view || !view->renameSheet() || (!view->renameSheet()->planPending() && view->renameSheet()->plan());
        });
    steps.then(
        [state] {
            MainWindow* main = shownWindow();
            if (!main) return;
            if (SongLibraryView* view = shownLibrary()) {
                // The selected song belongs to the sample library, so the selection is dropped
                // before the root moves away from it.
                view->library().selection().select(std::nullopt);
                view->library().setLibraryRootPath(state->rootBefore);
            }
            main->content()->setShowLibrary(false);
        },
        {});
}

}  // namespace kestrova
