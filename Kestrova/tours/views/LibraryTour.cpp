/*
 * Queues the steps that picture the song library, first empty and then with five sample songs made
 * from one built song. Each sample gets a card with its own peculiarity, and the later steps
 * select samples by index to show the list, the detail pages, the menus, a search and a song saved
 * by an older program version. Conditions between the steps wait for scans, inspections and
 * waveforms, because these finish after the call that starts them. The function that makes a
 * sample song is shared with the batch tour.
 */
#include "tours/views/LibraryTour.h"

#include "shell/views/AppShell.h"
#include "songlibrary/views/LibraryDetailPage.h"
#include "songlibrary/views/LibrarySongList.h"
#include "shell/views/MainWindow.h"
#include "songlibrary/views/SongLibraryView.h"
#include "converter/JobListService.h"
#include "songlibrary/LibraryBatchFlows.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

// Shared by the queued steps. One step makes all five songs, so sets is either empty or complete
// by the time later steps look. Their order matters: index 0 is used for the context menu, 1 for
// the locked song, 2 for the edited Cues song and 3 for the detail pages.
struct TourState {
    std::string rootBefore;
    fs::path library;
    std::vector<fs::path> sets;  ///< in the order made: old card, Live 11, Cues, tempo change, empty lanes
};

// Looked up again at each use, because the steps run one after another over time. Null when no
// main window is visible, which the conditions below treat as ready so that the tour does not
// stall.
SongLibraryView* libraryView()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MainWindow*>(top); window && window->isVisible()) return window->content()->libraryView();
    return nullptr;
}

MainWindow* window()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<MainWindow*>(top); main && main->isVisible()) return main;
    return nullptr;
}

/// The menu's picture over the window, where it would open under the options button.
void saveMenu(const ScreenshotSteps& steps, QWidget* base, QMenu* menu, QWidget* anchor, const char* name = "library-options")
{
    // The menu is not opened. It is sized, grabbed and painted onto the window's picture, so no
    // popup takes over input while the tour runs.
    if (!base || !menu || !anchor) return;
    menu->ensurePolished();
    menu->adjustSize();
    QPixmap picture = base->grab();
    {
        QPainter painter(&picture);
        QPoint at = anchor->mapTo(base, QPoint(0, anchor->height()));
        // Starts under the button's left edge and moves left as far as needed to fit. With a base
        // of 1100, a menu of 300 and a button at 950, the menu lands at 800. The inner max keeps
        // the upper bound from falling below 0, since std::clamp is undefined when its bounds are
        // reversed.
        at.setX(std::clamp(at.x(), 0, std::max(base->width() - menu->width(), 0)));
        painter.drawPixmap(at, menu->grab());
    }
    // A label carries the finished pixmap, as save takes a widget. It is sized in logical pixels,
    // so a picture from a high-density screen is not shown too large.
    auto* holder = new QLabel;
    holder->setPixmap(picture);
    holder->resize(picture.size() / picture.devicePixelRatio());
    steps.save(holder, name);
    delete holder;
}

/// A song's context menu over the window at its row, its "Guide Family" submenu open beside it.
void saveGuideFamilyMenu(const ScreenshotSteps& steps, QWidget* base, SongLibraryView& view, const fs::path& set)
{
    // The caller owns the context menu, and the pointer frees it on each way out. The submenu is
    // found among the menu's children and goes with it, so both are grabbed before this function
    // returns.
    std::unique_ptr<QMenu> menu(view.contextMenu(set));
    QMenu* family = menu->findChild<QMenu*>("libraryGuideFamilyMenu");
    if (!base || !family) return;
    menu->ensurePolished();
    menu->adjustSize();
    family->ensurePolished();
    family->adjustSize();
    QPixmap picture = base->grab();
    {
        QPainter painter(&picture);
        const int row = view.rows()->rowOf(set);
        // A song that the list doesn't show gives a negative row, which is raised to 0, so the
        // menu then opens at the first row.
        const QRect rect = view.list()->visualRect(view.rows()->index(std::max(row, 0)));
        QPoint at = view.list()->viewport()->mapTo(base, rect.center());
        // Room is kept for both menus side by side. With a base of 1100, a menu of 240 and a
        // submenu of 200, the left edge can be at most 660.
        at.setX(std::clamp(at.x(), 0, std::max(base->width() - menu->width() - family->width(), 0)));
        at.setY(std::clamp(at.y(), 0, std::max(base->height() - menu->height(), 0)));
        painter.drawPixmap(at, menu->grab());
        const QRect entry = menu->actionGeometry(family->menuAction());
        // The submenu overlaps the menu's right edge by 4 pixels and starts level with its own
        // entry. For a menu at 500, 300 that is 240 wide with the entry 60 down, it is drawn at
        // 736, 360.
        painter.drawPixmap(at + QPoint(menu->width() - 4, entry.top()), family->grab());
    }
    auto* holder = new QLabel;
    holder->setPixmap(picture);
    holder->resize(picture.size() / picture.devicePixelRatio());
    steps.save(holder, "library-guide-family");
    delete holder;
}

}  // namespace

// Copies the folder, renames the files in it, then rewrites the card. File errors go to an error
// code and are not thrown, so a failed step leaves the rest to carry on. The returned path names
// the set inside the copy, also when no card could be read and dress was not called. library must
// exist already, because the copy creates only the last folder.
fs::path addTourSong(const fs::path& builtSet, const fs::path& library, const std::string& folderName, const selvy::Environment& environment,
                     const std::function<void(selvy::songcard::SongCard&)>& dress)
{
    std::error_code error;
    const fs::path folder = library / folderName;
    fs::copy(builtSet.parent_path(), folder, fs::copy_options::recursive, error);
    // The set, its backup and its card take this song's name ("Evening Song - Nora.als"), so a
    // dialog that names one shows this song's file, not the song it was copied from.
    const std::string own = folderName.substr(0, folderName.find(" | "));
    // From "Evening Song - Nora | C | 90 BPM | 4:4" the part before the first bar is kept. A
    // folder name without a bar is used whole, since substr then runs to the end.
    const std::string built = builtSet.stem().string();
    fs::path set = folder / builtSet.filename();
    // Nothing is renamed when the names already agree. Otherwise each suffix is tried in turn, and
    // files the built song doesn't have are passed over.
    if (!own.empty() && own != built)
        for (const char* suffix : {".als", ".als.bak", ".selvycore.json", ".kestrova.json"}) {
            const fs::path from = folder / (built + suffix);
            if (!fs::exists(from, error)) continue;
            fs::rename(from, folder / (own + suffix), error);
            // The path follows the set only if its rename worked. After a failure it still names
            // the file as it was copied, so the card below is written for a set that is there.
            if (std::string_view(suffix) == ".als" && !error) set = folder / (own + suffix);
        }
    // The card is read from the original song and not from the copy, then written for the copy.
    // The built song itself stays as it is.
    std::optional<selvy::songcard::SongCard> card = selvy::songcard::readSongCard(builtSet, environment);
    if (!card) return set;
    // Emptied before dress runs, so that whatever dress puts into the card is kept.
    card->leftovers = {};
    dress(*card);
    // If the card can't be encoded nothing is written, and the folder keeps whatever card came
    // with the copy.
    if (const auto bytes = selvy::songcard::encodeSongCard(*card)) selvy::songcard::writeSongCard(*bytes, set, environment);
    return set;
}

void addLibraryTour(AppShell& shell, const ScreenshotSteps& steps)
{
    auto state = std::make_shared<TourState>();
    // True when neither a scan nor a refresh is running. Used where a picture or a change of root
    // must not fall in the middle of one.
    const auto settled = [] {
        SongLibraryView* view = libraryView();
        return !view || (!view->library().scanning() && !view->library().pass().refreshing());
    };
    steps.then(
        [state, steps] {
            MainWindow* main = window();
            if (!main || !main->content()->libraryView()) return;
            SongLibraryModel& library = main->content()->libraryView()->library();
            // Taken before the first change of root, as the last step needs it to restore the
            // library.
            state->rootBefore = library.libraryRootPath();
            const fs::path empty = steps.samples / "library-tour-empty";
            std::error_code error;
            fs::create_directories(empty, error);
            main->content()->setShowLibrary(true);
            library.setLibraryRootPath(empty.string());
            library.rescan();
            main->resize(1100, 720);
        },
        {});
    // Saving is a step of its own, because the rescan started above has to end before the picture
    // is worth taking.
    steps.then([steps] { steps.save(window(), "library-empty"); }, settled);

    steps.then(
        [state, &shell, steps] {
            SongLibraryView* view = libraryView();
            if (!view) return;
            std::optional<fs::path> built;
            for (const ConvertJob& job : shell.services().jobs.list())
                if (job.status == ConvertJob::Status::done && job.builtSet && !built) built = job.builtSet;
            if (!built) return;
            const selvy::Environment environment = shell.services().buildEnvironment();
            state->library = steps.samples / "library-tour";
            std::error_code error;
            fs::remove_all(state->library, error);
            // Creates the whole chain, so this one call also makes the library folder that
            // addTourSong copies into. The folder holds no set and stands for a download that was
            // not converted.
            fs::create_directories(state->library / "Unconverted Download" / "MultiTracks", error);
            using selvy::songcard::SongCard;
            // The tag is in the folder name and in the card. The search for "#live" further down
            // is meant to find this song.
            state->sets.push_back(addTourSong(*built, state->library, "Morning Light #live - Nora | G | 72 BPM | 4:4", environment,
                                          [](SongCard& card) {
                                              card.version = 16;
                                              card.guide = "drumRack";
                                              card.click = "drumRack";
                                              card.setTags({"live", "acoustic"});
                                          }));
            state->sets.push_back(addTourSong(*built, state->library, "Old Friend - Nora | C | 90 BPM | 4:4", environment, [](SongCard& card) {
                card.liveMajor = 11;
                card.guide = "drumRack";
                card.click = "drumRack";
            }));
            state->sets.push_back(addTourSong(*built, state->library, "Cue Song - The Band | D | 120 BPM | 4:4", environment, [](SongCard& card) {
                card.guide = "ableSetCues";
                card.click = "audio";
                card.setColor("blue");
            }));
            // The folder name says 100 BPM and 6:8 while the card's set values say 104 and 4:4.
            // The mismatch is intended, so the detail page has something to point out.
            state->sets.push_back(addTourSong(*built, state->library, "Tempo Song - The Band | A | 100 BPM | 6:8", environment, [](SongCard& card) {
                card.guide = "audio";
                card.click = "none";
                card.alsTempoChanges = 2;
                card.alsTempo = 104;
                card.alsTimeSig = "4:4";
                for (auto& [pad, sample] : card.clickPads) sample = "Old " + sample;
                // A map that already has two or more entries is kept. Otherwise it becomes 100
                // from position 0 and 104 from position 64, so the song has a tempo change in
                // either case.
                if (card.tempoMap.size() < 2) card.tempoMap = {{0, 100}, {64, 104}};
                card.lyricLanes = {{"Lead", {"Morning comes over the water", "", "and the light is on the hill"}},
                                   {"", {"ooh", "ooh, ah"}}};
                // A return that plays into a bus track of the set: shown by that track's name.
                selvy::songcard::ReturnRec verb{"Verb", "Vocal Bus", {}, "AudioOut/Track.40/TrackIn", true};
                if (!card.tracks.empty()) {
                    // The last track's name is taken out of the other returns before it goes to
                    // the new one, so it is listed under one return only. A song without tracks
                    // gets the return with no stems.
                    const std::string moved = card.tracks.back().name;
                    for (auto& ret : card.returns) std::erase(ret.stems, moved);
                    verb.stems = {moved};
                }
                card.returns.push_back(std::move(verb));
            }));
            state->sets.push_back(addTourSong(*built, state->library, "Quiet One - X | E | 80 BPM | 4:4", environment, [](SongCard& card) {
                card.guide = "audioEmpty";
                card.click = "audioEmpty";
                card.mapLanes.clear();
            }));
            // All five songs are on disk before the root is changed, so the scan does not meet a
            // half-made folder.
            view->library().setLibraryRootPath(state->library.string());
            view->library().rescan();
        },
        settled);
    // Stricter than settled: the songs must also be listed and the facts of the last one read.
    // Without this, a moment before the scan has begun could pass as finished.
    const auto listed = [state] {
        SongLibraryView* view = libraryView();
        return !view || (view->library().songs().size() >= state->sets.size() && !view->library().scanning() &&
                         !view->library().pass().refreshing() && view->library().pass().facts(state->sets.empty() ? fs::path() : state->sets.back()));
    };
    // The Cues song's job is opened from the library and edited, so its row carries the mark.
    steps.then(
        [state] {
            // Opens the Cue Song. The job may still be loading when this call returns, so the edit
            // is left to the next step.
            if (SongLibraryView* view = libraryView(); view && state->sets.size() > 3) view->library().editing().openInSongEditor(state->sets[2]);
        },
        listed);
    steps.then(
        [state, &shell] {
            // Hides other visible top-level windows, such as the editor just opened, so that they
            // don't stand over the library. They are hidden and not closed, so they live on.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != window() && top->isVisible() && top->objectName() != "hoverInfo") top->hide();
            SongLibraryView* view = libraryView();
            if (!view || state->sets.size() < 3) return;
            if (const ConvertJob* job = view->library().editing().jobFor(state->sets[2])) {
                // Works on a copy of the list and hands it back whole. Only the first section name
                // of the matching job changes, for example from "Intro" to "Intro (edited)". The
                // job pointer is not used after setJobs, which may replace what it points to.
                std::vector<ConvertJob> jobs = shell.services().jobs.list();
                for (ConvertJob& each : jobs)
                    if (each.id == job->id && !each.sectionNames.empty()) each.sectionNames.front() += " (edited)";
                shell.services().jobs.setJobs(std::move(jobs));
            }
        },
        [state] {
            SongLibraryView* view = libraryView();
            const ConvertJob* job = view && state->sets.size() > 2 ? view->library().editing().jobFor(state->sets[2]) : nullptr;
            // Waits while the job is loading from the library, so that the edit is not made to a
            // job that is still being filled. With no job there is nothing to wait for.
            return !view || !job || !job->libraryLoading;
        });
    steps.then([steps] { steps.save(window(), "library-list"); }, settled);

    steps.then(
        [state] {
            if (SongLibraryView* view = libraryView(); view && state->sets.size() > 3) view->library().selection().select(state->sets[3]);
        },
        {});
    // Builds a condition for one song: its inspection must be there and the detail page must have
    // stopped reading. The index is captured by value, and a song that was not made counts as
    // ready.
    const auto inspected = [state](size_t index) {
        return [state, index] {
            SongLibraryView* view = libraryView();
            return !view || state->sets.size() <= index || (view->library().selection().inspection(state->sets[index]) && !view->detail()->isReading());
        };
    };
    // The detail shows the song's waveform on its map: it is read after the inspection.
    steps.then([steps] { steps.save(window(), "library-detail"); }, [state, read = inspected(3)] {
        SongLibraryView* view = libraryView();
        // read() comes first, so the waveform's peaks are asked for only once the inspection is
        // in.
        return read() && (!view || state->sets.size() <= 3 || view->library().selection().mapPeaks(state->sets[3]) != nullptr);
    });
    steps.then(
        [steps] {
            if (SongLibraryView* view = libraryView()) view->detail()->setPage(1);
        },
        {});
    steps.then([steps] { steps.save(window(), "library-returns"); }, {});
    steps.then(
        [] {
            if (SongLibraryView* view = libraryView()) {
                // The lane is opened because its lines would stay folded away in the picture. An
                // empty list is left alone.
                view->detail()->setPage(3);
                if (QTreeWidget* lanes = view->detail()->lyricList(); lanes && lanes->topLevelItemCount() > 0)
                    lanes->topLevelItem(0)->setExpanded(true);
            }
        },
        {});
    steps.then([steps] { steps.save(window(), "library-lyrics"); }, {});
    steps.then(
        [steps] {
            SongLibraryView* view = libraryView();
            if (!view) return;
            // Back to the first page, so the menu is pictured over the map and not over the lyrics
            // left from the step before.
            view->detail()->setPage(0);
            saveMenu(steps, window(), view->optionsMenu(), view->optionsButton());
        },
        {});
    // A song's own guide family; then the Cues songs left behind by a changed Cues setting.
    steps.then(
        [steps, state] {
            SongLibraryView* view = libraryView();
            if (view && !state->sets.empty()) saveGuideFamilyMenu(steps, window(), *view, state->sets.front());
        },
        {});
    steps.then(
        [] {
            SongLibraryView* view = libraryView();
            // Only marks the Cues settings as changed, without changing one, so that the next
            // picture shows how the library offers to apply them.
            if (view && view->batch()) view->batch()->guideKind().markCuesSettingsDirty();
        },
        {});
    steps.then([steps] { steps.save(window(), "library-apply"); }, {});
    steps.then(
        [] {
            if (SongLibraryView* view = libraryView()) view->searchField()->setText("#live");
        },
        {});
    steps.then([steps] { steps.save(window(), "library-filtered"); }, {});
    steps.then(
        [state] {
            SongLibraryView* view = libraryView();
            if (!view) return;
            // The filter is cleared before the selection, because the "#live" search would
            // otherwise still apply while Old Friend is selected.
            view->searchField()->clear();
            if (state->sets.size() > 1) view->library().selection().select(state->sets[1]);
        },
        {});
    steps.then([steps] { steps.save(window(), "library-locked"); }, [state, read = inspected(1)] {
        SongLibraryView* view = libraryView();
        // The waveform is waited for as with the detail picture above, this time for the song at
        // index 1.
        return read() && (!view || state->sets.size() <= 1 || view->library().selection().mapPeaks(state->sets[1]) != nullptr);
    });
    steps.then(
        [state] {
            MainWindow* main = window();
            if (!main) return;
            if (SongLibraryView* view = libraryView()) {
                // The selection is dropped first because the selected song lies in the sample
                // library. Then the user's root returns and the window leaves the library.
                view->library().selection().select(std::nullopt);
                view->library().setLibraryRootPath(state->rootBefore);
            }
            main->content()->setShowLibrary(false);
        },
        {});
}

}  // namespace kestrova
