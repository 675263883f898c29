/*
 * Drives the app's own windows through a list of scripted steps, saves pictures of them as PNG
 * files and, when asked, checks the layout of the pictured windows. runScreenshotTour only queues
 * steps, its own first and then those of the other tours, and the Tour object runs them one at a
 * time from the event loop. Many pictures take two steps, one that opens or changes a view and a
 * later one that saves it, so that the event loop can lay it out in between. The steps share the
 * app's live state: songs converted, cleared or edited early on are what later steps find, so
 * their order matters. Faults found by the checks gather in the Tour and are written out after the
 * last step, just before the app quits.
 */
#include "tours/views/ScreenshotTour.h"

#include "shell/views/AppShell.h"
#include "tours/views/ArrangementTour.h"
#include "cliplibrary/views/CCEnvelopeEditor.h"
#include "cliplibrary/views/CCGraphEditor.h"
#include "cliplibrary/views/CommandLibrarySheet.h"
#include "converter/views/ControlTracksSection.h"
#include "converter/views/JobCard.h"
#include "lyrics/views/LyricsTimingSheet.h"
#include "tours/views/LibraryBatchTour.h"
#include "tours/views/LibraryTour.h"
#include "tours/views/LyricsTour.h"
#include "shell/views/MainWindow.h"
#include "tours/views/SectionsTour.h"
#include "osc/views/OSCLibraryWindow.h"
#include "common/views/SwatchPicker.h"
#include "SelvyUI/AbleSetTransferSection.h"
#include "SelvyUI/ClickStartPicker.h"
#include "SelvyUI/FilePicker.h"
#include "SelvyUI/FilePickerSheet.h"
#include "SelvyUI/HoverHelp.h"
#include "SelvyUI/RenderPulse.h"
#include "SelvyUI/SongColorButton.h"
#include "SelvyUI/SongTitleText.h"
#include "SelvyUI/TagFilterMenuButton.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ViewChecks.h"
#include "settings/views/ArtistInitialsCard.h"
#include "settings/views/PadMapSheet.h"
#include "tours/views/ScreenshotSteps.h"
#include "settings/views/SettingsWindow.h"
#include "editor/views/SongEditorWindow.h"
#include "tours/views/TracksTour.h"
#include "library/SongLayout.h"
#include "shell/ConverterModel.h"
#include "lyrics/LyricsTimingController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

/// The button each picture's sheet or alert presses on Return as it opens: the default its
/// window names, else its confirming button ("" for a sheet of choices that no button confirms,
/// where Return presses nothing). A confirmation confirms on Return, one that destroys
/// something too, unless its window names Cancel.
const std::map<std::string, QString>& defaultButtons()
{
    // The keys are picture names as given to save or check, without the "-dark" or "-light"
    // suffix. A label with a number in it, such as "Clear 3 Songs", holds only while the tour
    // reaches that window with that many songs, so a change to the samples or to earlier steps can
    // call for a change here. A picture without an entry keeps the general default-button check.
    static const std::map<std::string, QString> named{
        {"arrangement-add-section", ""},
        {"arrangement-click-loop", "Apply"},
        {"arrangement-click-loop-lyrics", "Apply"},
        {"arrangement-loop-count", "Apply"},
        {"arrangement-seam", "Apply"},
        {"arrangement-sheet", "Update Short"},
        {"cc-envelope", "Save"},
        {"chart-lyrics-sheet", "Import"},
        {"clear-confirm", "Clear 3 Songs"},
        {"click-import", "Apply"},
        {"clip-library", "Done"},
        {"crop-sheet", "Use crop"},
        {"cue-library", "Done"},
        {"cue-library-other-family", "Done"},
        {"cue-name-prompt", "Add"},
        {"custom-lane-defaults", "Done"},
        {"file-picker", "Done"},
        {"guide-rack-import", "Import 4 Cues"},
        {"library-card-confirm", "Rewrite Card"},
        {"library-consistent-confirm", "Update 1 Song + 1 Card"},
        {"library-cues-confirm", "Convert 3 Songs"},
        {"library-learn-confirm", "Learn from 4 songs"},
        {"library-palette", "Done"},
        {"library-rename", "Rename"},
        {"library-reset-confirm", "Reset This Song"},
        {"library-trash-confirm", "Move to Trash"},
        {"lyric-defaults", "Done"},
        {"pad-map", "Done"},
        {"rack-reorder", "Apply\u2026"},
        {"return-rules", "Done"},
        {"section-notes", "Done"},
        {"section-notes-import", "Import Notes"},
        {"sections-cc-sheet", "Save"},
        {"sections-osc-sheet", "Set"},
        {"sections-overlap-alert", "OK"},
        {"sections-rename-clip", "Rename"},
        {"track-name-defaults", "Done"},
        {"unzip-prompt", "Unzip"},
    };
    return named;
}

/// The tour: a list of steps, each run when the previous one's wait is over.
class Tour : public QObject {
public:
    // The shell is the parent, so the tour is deleted with it and runScreenshotTour needs to keep
    // no owner. The suffix keeps the light and the dark run's files apart in one folder.
    Tour(AppShell& shell, fs::path folder, bool dark, bool checkViews)
        : QObject(&shell), m_folder(std::move(folder)), m_suffix(dark ? "-dark" : "-light"), m_checkViews(checkViews)
    {
        // Missing parent folders are made too and an existing folder is fine. Saving a picture
        // does not create folders, so this has to come first.
        fs::create_directories(m_folder);
        // A filter on the application sees the events of all its widgets. It goes in before any
        // step runs, so the windows that steps open are caught at their first Show; one that was
        // already showing has no recorded size and skips the default-size check.
        if (m_checkViews) qApp->installEventFilter(this);
    }

    /// Windows the tour makes for its own pictures go with the tour if no step has closed them.
    ~Tour() override { closeOwnWindows(); }

    // Queue steps before start(), not from inside a running step: next() holds a reference into
    // m_steps while the step runs, and growing the vector could move the function being executed.
    // Without a `ready` the step runs at its turn with no wait.
    void then(std::function<void()> step, std::function<bool()> ready = {}) { m_steps.push_back({std::move(step), std::move(ready)}); }

    /// Keeps a window the tour made with no other owner, so that it never outlives the tour.
    QWidget* own(QWidget* window)
    {
        // Held weakly, because many of these windows delete themselves on close; the entry then
        // reads null and closeOwnWindows has nothing left to delete. The window is handed back so
        // that the call can wrap the `new` expression.
        m_ownWindows.emplace_back(window);
        return window;
    }

    // The first step runs from the event loop and not inside this call, so the caller can finish
    // its setup first. With `this` as context the timer is dropped if the tour is deleted.
    void start() { QTimer::singleShot(0, this, [this] { next(); }); }

    // Saves one PNG and then checks the window around the widget. The checks come last because
    // they resize the window, which must not show in the picture.
    void save(QWidget* widget, const std::string& name)
    {
        // Steps pass on whatever a lookup gave them, so null is expected when a view did not open.
        // That picture is skipped with a line on stderr and the tour goes on.
        if (!widget) {
            std::cerr << "screenshot " << name << ": nothing to show" << std::endl;
            return;
        }
        // Paints now and then handles what is still queued, so the grab shows the state the step
        // has just set and not the frame before it.
        widget->repaint();
        QApplication::processEvents();
        // For example "settings" in the dark run becomes settings-dark.png.
        const fs::path file = m_folder / (name + m_suffix + ".png");
        // The path goes to stdout only once the PNG has been written, so that output lists the
        // pictures that exist.
        if (widget->grab().save(QString::fromStdString(file.string()))) std::cout << file.string() << std::endl;
        // The check takes the whole top-level window, even when the picture shows just one widget
        // inside it.
        if (m_checkViews) checkWindow(widget->window(), name);
    }

    void check(QWidget* widget, const std::string& name)
    {
        if (m_checkViews && widget) checkWindow(widget->window(), name);
    }

    // Both widgets are widened to their top-level windows, since it is the edge between two
    // windows that is looked at. The finding is filed under the picture's name like those of
    // checkWindow.
    void checkOver(QWidget* front, QWidget* under, const std::string& name)
    {
        if (m_checkViews && front && under) note(name, "as shown", selvy::ui::ViewChecks::edges(front->window(), under->window()));
    }

private:
    // `ready` may be empty; next() tests for that before calling it.
    struct Step {
        std::function<void()> run;
        std::function<bool()> ready;
    };

    /// The checks over the window a picture shows, as shown and at its minimum size. A picture
    /// made of several (a menu drawn over its window) is checked through its own windows.
    void checkWindow(QWidget* window, const std::string& picture)
    {
        namespace checks = selvy::ui::ViewChecks;
        // A widget in a hidden window can still be grabbed, but its window is not checked.
        if (!window || !window->isVisible()) return;
        std::vector<checks::Fault> asShown = checks::all(window);
        // The button Return presses as the window opens, held to the default the window names.
        if (const auto named = defaultButtons().find(picture); named != defaultButtons().end()) {
            // The general checks judge the default button by their own rule. For a picture in the
            // table that verdict is dropped and the named button decides, otherwise the two could
            // report against each other.
            std::erase_if(asShown, [](const checks::Fault& fault) { return fault.check == "default"; });
            const std::vector<checks::Fault> more = checks::returnKey(window, named->second);
            asShown.insert(asShown.end(), more.begin(), more.end());
        }
        note(picture, "as shown", asShown);
        // A menu, a popover or a tooltip is as big as its contents: no one resizes it.
        if (qobject_cast<QMenu*>(window) || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) return;
        // Remembered because the sizes tried below must be undone: later steps go on using the
        // same window.
        const QSize shown = window->size();
        // Equal minimum and maximum sizes mean a fixed window, which has no other size to check.
        if (window->minimumSize() == window->maximumSize()) return;
        // What is checked again at each other size: the layout's and the paint's checks.
        const auto faultsAtSize = [window] {
            // Leaves out the default-button check, since which button Return presses does not hang
            // on the window's size.
            std::vector<checks::Fault> found = checks::cutTexts(window);
            for (std::vector<checks::Fault> more : {checks::overlaps(window), checks::contrasts(window), checks::painted(window)})
                found.insert(found.end(), more.begin(), more.end());
            return found;
        };
        const auto sized = [window, &faultsAtSize](QSize size, const std::string& name) {
            // The size is read back after settling because a window may not end up at the size
            // asked for. The label then names the size that was checked, in the form "at its
            // default size 700x760".
            window->resize(size);
            settle();
            const QSize at = window->size();
            return std::pair{faultsAtSize(), name + " " + std::to_string(at.width()) + "x" + std::to_string(at.height())};
        };
        // The size the window opened at, when the tour has since resized it.
        if (const auto opened = m_openedSizes.find(window); opened != m_openedSizes.end() && opened->second.first && opened->second.second != shown) {
            // Reached, for instance, by "settings-all": the window was stretched after it opened,
            // so it is checked once more at the size it opened with. A null pointer in the entry
            // means that window is gone, and its size is not used for another one at the same
            // address.
            auto [found, size] = sized(opened->second.second, "at its default size");
            note(picture, size, found);
        }
        const auto leastSize = [window] {
            // A minimum with a zero width or height counts as not set, and the layout's hint is
            // used in its place. Where there is no hint either, (-1, -1) is raised to 1x1 so that
            // resize gets a valid size.
            const QSize least = window->minimumSize();
            return least.isEmpty() ? window->minimumSizeHint().expandedTo(QSize(1, 1)) : least;
        };
        // Already shown at its least size, so that check would repeat the first one. The resize
        // undoes the default-size pass above, which may have left the window larger.
        if (leastSize() == shown) {
            window->resize(shown);
            settle();
            return;
        }
        // A window whose rows reflow with its width finds its least height once at its least
        // width: it is resized again until its minimum holds still.
        for (int pass = 0; pass < 4 && window->size() != leastSize(); ++pass) {
            // leastSize() is asked again in each pass, because the narrower width can raise the
            // height: rows that wrap may turn a minimum of 400x300 into 400x360, which the next
            // pass applies. Four passes at most, so a minimum that keeps moving cannot hold up the
            // tour.
            window->resize(leastSize());
            settle();
            // Laid out once more at that size, with every row's least height as it now is.
            if (QLayout* layout = window->layout()) {
                // Invalidating drops the layout's cached sizes and activating computes them again
                // at once, so the loop's next look at the minimum reads fresh numbers.
                layout->invalidate();
                layout->activate();
                settle();
            }
        }
        const QSize at = window->size();
        note(picture, "at its minimum size " + std::to_string(at.width()) + "x" + std::to_string(at.height()), faultsAtSize());
        // Puts back the size the window had on entry, for the steps and pictures that follow.
        window->resize(shown);
        settle();
    }

    /// Notes each window's size as it first shows: its default size.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // isWidgetType makes the static_cast valid, and isWindow leaves out child widgets, which
        // get Show events of their own.
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            auto* widget = static_cast<QWidget*>(watched);
            // A window gone and another at its address starts afresh.
            auto& entry = m_openedSizes[widget];
            // The pointer is null for a new entry and for one whose window has been deleted, and
            // both take the size now. A living window that is hidden and shown again keeps its
            // first size.
            if (!entry.first) entry = {QPointer<QWidget>(widget), widget->size()};
        }
        // The filter only watches: the event is passed on to its receiver unchanged.
        return QObject::eventFilter(watched, event);
    }

    // Lets a resize work its way through. Handling a posted layout request can post another for a
    // child or a parent, so one turn may not be enough; a fixed three turns also ends when an
    // animation keeps posting events.
    static void settle()
    {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    /// Keeps each fault once, with the pictures it was seen in.
    void note(const std::string& picture, const std::string& size, const std::vector<selvy::ui::ViewChecks::Fault>& found)
    {
        // The size is part of the line compared, so the same fault at another size is an entry of
        // its own.
        for (const auto& fault : found) {
            const std::string line = fault.check + "\t" + fault.where + "\t" + fault.detail + "\t" + size;
            auto seen = std::find_if(m_faults.begin(), m_faults.end(), [&](const auto& entry) { return entry.first == line; });
            // A fault already known is not added again, and only the first picture is kept with
            // it: one seen "as shown" in "settings" and again in "settings-all" is listed once,
            // under "settings".
            if (seen == m_faults.end()) m_faults.emplace_back(line, picture);
        }
    }

    void writeFaults()
    {
        // Asked at the end, when the whole tour has had its chance to request symbols. These lines
        // belong to no one picture, hence "any", and the closing tab leaves the size column empty
        // so the columns still match the other faults.
        for (const std::string& name : selvy::ui::Symbols::undrawnAsked())
            m_faults.emplace_back("symbol\t\"" + name + "\"\thas no drawing and shows as a dot\t", "any");
        // Replaces the list of an earlier run and is written even when there are no faults, so an
        // empty view-checks-dark.txt means a finished run that found none. The columns are
        // picture, check, place, detail and size.
        std::ofstream out(m_folder / ("view-checks" + m_suffix + ".txt"));
        for (const auto& [line, picture] : m_faults) out << picture << "\t" << line << "\n";
    }

    void closeOwnWindows()
    {
        // A window that already deleted itself reads as null here, and deleting null does nothing.
        // The list is cleared afterwards, so the second call, from the destructor, finds nothing
        // to do.
        for (QPointer<QWidget>& window : m_ownWindows) delete window.data();
        m_ownWindows.clear();
    }

    // Runs at most one step and then sets a timer for its own next call. Between the calls the
    // event loop is free to paint, load and deliver signals, which is what the `ready` checks wait
    // for.
    void next()
    {
        if (m_index >= m_steps.size()) {
            // Written while the windows still exist, before anything is closed.
            if (m_checkViews) writeFaults();
            closeOwnWindows();
            QApplication::closeAllWindows();
            QApplication::quit();
            return;
        }
        Step& step = m_steps[m_index];
        if (step.ready) {
            // An invalid timer means that no wait is under way, so it starts at the first look and
            // not again at each retry.
            if (!m_waiting.isValid()) m_waiting.start();
            // Asked again every 100 ms for at most 120000 ms, two minutes. After that the step
            // runs although it is not ready, so steps must cope with missing windows and
            // unfinished data and not rely on their `ready`.
            if (!step.ready() && m_waiting.elapsed() < 120000) {
                QTimer::singleShot(100, this, [this] { next(); });
                return;
            }
            // The next step that waits then gets its full two minutes.
            m_waiting.invalidate();
        }
        ++m_index;
        step.run();
        // Set only after the step has returned, so the events that save() handles in the middle of
        // a step cannot start the next one. The quarter second gives a view just opened time to
        // appear before it is pictured.
        QTimer::singleShot(250, this, [this] { next(); });
    }

    fs::path m_folder;
    std::string m_suffix;
    std::vector<Step> m_steps;
    // The next step to run; equal to the number of steps when the tour is over.
    size_t m_index = 0;
    // Valid only while the step at m_index is being waited for.
    QElapsedTimer m_waiting;
    bool m_checkViews = false;
    std::vector<std::pair<std::string, std::string>> m_faults;  ///< a fault's line, the first picture it was seen in
    std::map<QWidget*, std::pair<QPointer<QWidget>, QSize>> m_openedSizes;  ///< each window's size as it first showed
    std::vector<QPointer<QWidget>> m_ownWindows;  ///< the windows the tour made for its pictures
};

/// The tour as the windows' own blocks see it.
ScreenshotSteps screenshotSteps(Tour& tour, const std::vector<fs::path>& sources)
{
    // Shared by `keep` and `kept`, whose copies live on in queued steps after this function has
    // returned. The weak pointers make `kept` return null for an object deleted since.
    auto held = std::make_shared<std::map<std::string, QPointer<QObject>>>();
    ScreenshotSteps steps;
    // These functions refer to the tour itself, so copies of them may be called only while it
    // lives. Steps queued in the tour meet that by themselves.
    steps.then = [&tour](std::function<void()> step, std::function<bool()> ready) { tour.then(std::move(step), std::move(ready)); };
    steps.save = [&tour](QWidget* widget, const std::string& name) { tour.save(widget, name); };
    steps.check = [&tour](QWidget* widget, const std::string& name) { tour.check(widget, name); };
    steps.checkOver = [&tour](QWidget* front, QWidget* under, const std::string& name) { tour.checkOver(front, under, name); };
    steps.keep = [held](const std::string& name, QObject* object) { (*held)[name] = object; };
    steps.kept = [held](const std::string& name) -> QObject* {
        const auto found = held->find(name);
        return found == held->end() ? nullptr : found->second.data();
    };
    // With a first source of samples/downloads this is samples. Without sources it stays an empty
    // path.
    steps.samples = sources.empty() ? fs::path() : sources.front().parent_path();
    return steps;
}

// Looked up afresh by the steps and not kept, so a window closed in the meantime gives null and no
// stale pointer.
MainWindow* mainWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MainWindow*>(top); window && window->isVisible()) return window;
    return nullptr;
}

}  // namespace

// Returns before any step has run. The lambdas therefore hold references only to the shell and its
// services, which outlive this call, and take copies of local helpers such as allLoaded and
// readyDownloads.
void runScreenshotTour(AppShell& shell, const fs::path& folder, bool dark, std::vector<fs::path> sources, bool checkViews)
{
    auto* tour = new Tour(shell, folder, dark, checkViews);
    const AppServices& app = shell.services();
    const auto allLoaded = [&app] {
        // While a scan is running more songs may still come, so the list is not judged yet. After
        // the scan an empty list counts as loaded.
        if (app.sources.scanningInput()) return false;
        for (const ConvertJob& job : app.jobs.list())
            if (!job.loaded) return false;
        return true;
    };
    // The empty window has to be pictured before the first source is added.
    tour->then([tour, &app, sources] {
        tour->save(mainWindow(), "main-empty");
        for (const fs::path& source : sources) app.sources.addSourceFolder(source);
    });
    tour->then([tour] {
        if (MainWindow* window = mainWindow()) {
            if (QMessageBox* alert = window->content()->zipAlert()) {
                tour->save(alert, "unzip-prompt");
                // Answered as a user would, by pressing the button, so the alert is gone before
                // the main window is pictured. When no alert came up the step does nothing.
                for (QAbstractButton* button : alert->buttons())
                    if (button->text() == "Not Now") button->click();
            }
        }
    }, allLoaded);
    tour->then([tour] {
        if (MainWindow* window = mainWindow()) {
            window->content()->setShowConverted(true);
            tour->save(window, "main-full");
        }
    });
    // The first ready song is built as a user builds it: its card's "Convert" opens the Song
    // Editor, whose BUILD builds it alone; the others follow in one run.
    const auto readyDownloads = [&app] {
        // Gives ids and not pointers, because the job list can change between steps. It is worked
        // out when a step runs: on the second use the song built alone is no longer ready, so the
        // remaining ones go into the common run.
        std::vector<selvy::Uuid> ready;
        for (const ConvertJob& job : app.jobs.list())
            if (!job.alreadyConverted && job.status == ConvertJob::Status::ready && !job.isManual) ready.push_back(job.id);
        return ready;
    };
    tour->then([&shell, readyDownloads] {
        const std::vector<selvy::Uuid> ready = readyDownloads();
        MainWindow* window = mainWindow();
        if (ready.empty() || !window) return;
        for (JobCard* card : window->content()->cards())
            if (card->jobID() == ready.front())
                if (auto* convert = card->findChild<QPushButton*>("convertButton")) convert->click();
        // Looked up only after the click above, which is what opens the Song Editor. Without a
        // window, an editor or the button nothing is built here, and the next step takes the song
        // along with the others.
        if (auto* editor = qobject_cast<SongEditorWindow*>(shell.window("songEditor")); editor && editor->editor())
            if (auto* build = editor->editor()->findChild<QPushButton*>("buildButton")) build->click();
    }, allLoaded);
    tour->then([&app, readyDownloads] {
        const std::vector<selvy::Uuid> ready = readyDownloads();
        // Nothing ready means no run is started. The step waits for the single build to end, and
        // the picture after it waits for this run in the same way.
        if (!ready.empty()) app.convertRun.convert(std::set<selvy::Uuid>(ready.begin(), ready.end()));
    }, [&app] { return !app.convertRun.converting(); });
    tour->then([tour] { tour->save(mainWindow(), "main-converted"); }, [&app] { return !app.convertRun.converting(); });
    tour->then([&app] {
        app.settings.controlTracks().setControlTracksExpanded(true);
        app.settings.controlTracks().setDefaultGuideMode(GuideMode::cues);
    });
    tour->then([tour] { tour->save(mainWindow(), "control-tracks"); });
    tour->then([&app] {
        // Set back to rack and folded again, so the pictures that follow do not show the expanded
        // section.
        app.settings.controlTracks().setDefaultGuideMode(GuideMode::rack);
        app.settings.controlTracks().setControlTracksExpanded(false);
        MainWindow* window = mainWindow();
        if (!window) return;
        for (JobCard* card : window->content()->cards())
            if (auto* check = card->findChild<QToolButton*>("doneCheck"); check && check->isVisible()) {
                // Stands in for the mouse pointer moving onto the check. One visible check is
                // enough, since the help shows in a single shared panel, so the loop stops there.
                QEvent enter(QEvent::Enter);
                QApplication::sendEvent(check, &enter);
                break;
            }
    });
    tour->then([tour] { tour->save(selvy::ui::HoverInfoPanel::shared().window(), "hover-help"); });
    tour->then([] {
        selvy::ui::HoverInfoPanel::shared().hide(selvy::ui::HoverInfoPanel::shared().owner());
        if (MainWindow* window = mainWindow()) window->content()->confirmClear();
    });
    tour->then([tour] {
        MainWindow* window = mainWindow();
        QMessageBox* box = window ? window->content()->clearConfirmation() : nullptr;
        tour->save(box, "clear-confirm");
        // Matched by the start of its text, so the number of songs in the label does not matter.
        // The click empties the job list, which is why later steps undo the clearing before they
        // look for a song.
        if (box)
            for (QAbstractButton* button : box->buttons())
                if (button->text().startsWith("Clear ")) button->click();
    });
    tour->then([tour] { tour->save(mainWindow(), "clear-undo"); });
    tour->then([&shell] { shell.openWindow("settings"); });
    const auto settingsSettled = [&shell] {
        auto* settings = qobject_cast<SettingsWindow*>(shell.window("settings"));
        // A missing window counts as settled, otherwise the tour would sit out the two minutes for
        // nothing. The initials card may be absent, and it is waited for only when it is there.
        return !settings || (!settings->ableSetSection()->listingPending() && settings->familyControls() && !settings->clickPadRows().empty() &&
                             (!settings->artistInitials() || !settings->artistInitials()->loading()));
    };
    tour->then([tour, &shell] { tour->save(shell.window("settings"), "settings"); }, settingsSettled);
    tour->then([&shell] {
        // Tall enough to show every card at once, with the AbleSet lists filled in.
        QWidget* settings = shell.window("settings");
        // The window becomes four pixels taller than the scroll area's contents: contents of 1800
        // give a height of 1804, and nothing is left to scroll.
        if (auto* scroll = settings ? settings->findChild<QScrollArea*>() : nullptr)
            settings->resize(settings->width(), scroll->widget()->sizeHint().height() + 4);
    });
    tour->then([tour, &shell] { tour->save(shell.window("settings"), "settings-all"); }, settingsSettled);
    tour->then([&shell] {
        QWidget* settings = shell.window("settings");
        // Brought back to an ordinary height before the pad map opens over it.
        if (settings) settings->resize(settings->width(), 760);
        if (auto* window = qobject_cast<SettingsWindow*>(settings)) window->openPadMap();
    });
    tour->then([tour, &shell] {
        auto* settings = qobject_cast<SettingsWindow*>(shell.window("settings"));
        PadMapSheet* sheet = settings ? settings->padMap() : nullptr;
        tour->save(sheet, "pad-map");
        // Later steps cannot see this step's locals, so the sheet travels as a property of the
        // tour. The cast to QObject* matters: the steps that read it ask the variant for exactly
        // that type. Other views below are handed on in the same way.
        if (sheet) tour->setProperty("rackReorder", QVariant::fromValue(static_cast<QObject*>(sheet->openRackReorder())));
    }, [&shell] {
        auto* settings = qobject_cast<SettingsWindow*>(shell.window("settings"));
        // The label starts with an ellipsis until the pad count is known, so the picture waits for
        // that as well as for the pads.
        return !settings || !settings->padMap() || (!settings->padMap()->loading() && !settings->padMap()->padCountLabel()->text().startsWith("\u2026"));
    });
    tour->then([tour, &shell] {
        auto* sheet = qobject_cast<RackReorderSheet*>(tour->property("rackReorder").value<QObject*>());
        tour->save(sheet, "rack-reorder");
        // Closed before the pad map it was opened from.
        if (sheet) sheet->close();
        auto* settings = qobject_cast<SettingsWindow*>(shell.window("settings"));
        if (settings && settings->padMap()) settings->padMap()->close();
    }, [tour] {
        auto* sheet = qobject_cast<RackReorderSheet*>(tour->property("rackReorder").value<QObject*>());
        return !sheet || sheet->loaded();
    });
    tour->then([tour, &shell] {
        if (auto* settings = qobject_cast<SettingsWindow*>(shell.window("settings"))) settings->close();
        // The song title with its colour and tags, the tag filter and a pulsing outline.
        QWidget* holder = tour->own(new QWidget(nullptr, Qt::Window));
        holder->setObjectName("titleDemo");
        holder->setAttribute(Qt::WA_DeleteOnClose);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(14);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new selvy::ui::SongColorButton(std::string("teal"), {}));
        auto* title = new selvy::ui::SongTitleText("Mercy", {"live", "acoustic"});
        // The constructor is given the title and tags; the colour goes in through this call.
        title->setTitle("Mercy", {"live", "acoustic"}, std::string("teal"));
        line->addWidget(title);
        line->addStretch(1);
        auto* tags = new selvy::ui::TagFilterMenuButton;
        tags->setTags({"acoustic", "Ballad", "live"});
        tags->setFilter({"live"});
        line->addWidget(tags);
        column->addLayout(line);
        auto* bar = new QLabel("Build");
        bar->setObjectName("pulsingBar");
        bar->setAlignment(Qt::AlignCenter);
        bar->setMinimumHeight(32);
        bar->setStyleSheet("QLabel { background: rgba(128,128,128,60); border-radius: 8px; }");
        column->addWidget(bar);
        holder->resize(460, 140);
        holder->show();
        auto* pulsing = new selvy::ui::Pulsing(bar, selvy::ui::Theme::accent());
        pulsing->setActive(true);
        tour->setProperty("titleDemo", QVariant::fromValue(static_cast<QObject*>(holder)));
    });
    tour->then([tour] {
        auto* holder = qobject_cast<QWidget*>(tour->property("titleDemo").value<QObject*>());
        tour->save(holder, "title-tags");
        // Opens the colour popover after the holder has been saved, so that it is not in the way;
        // the next step pictures it.
        if (auto* button = holder ? holder->findChild<selvy::ui::SongColorButton*>() : nullptr) button->click();
    });
    tour->then([tour] {
        auto* holder = qobject_cast<QWidget*>(tour->property("titleDemo").value<QObject*>());
        auto* button = holder ? holder->findChild<selvy::ui::SongColorButton*>() : nullptr;
        tour->save(button ? button->popover() : nullptr, "song-color-popover");
        if (button && button->popover()) button->popover()->close();
        if (auto* tags = holder ? holder->findChild<selvy::ui::TagFilterMenuButton*>() : nullptr) {
            // The entries are built for the current tags first. popup() returns at once, unlike
            // exec(), so the step can end with the menu still open for the next one to save. It
            // opens at the button's lower left corner.
            tags->rebuildMenu();
            tags->tagMenu()->popup(tags->mapToGlobal(QPoint(0, tags->height())));
        }
    });
    tour->then([tour] {
        auto* holder = qobject_cast<QWidget*>(tour->property("titleDemo").value<QObject*>());
        auto* tags = holder ? holder->findChild<selvy::ui::TagFilterMenuButton*>() : nullptr;
        tour->save(tags ? tags->tagMenu() : nullptr, "tag-filter-menu");
        if (tags) tags->tagMenu()->close();
        // Deletes the holder with everything in it, so this comes after the last use of the tag
        // button.
        if (holder) holder->close();
        auto* picker = new selvy::ui::FilePickerSheet(
            "Settings to copy", "settings file",
            {"Computer-Specific Settings.json", "Device Views.json", "MIDI Mappings.json", "OSC.json", "Project.json", "specific-midi.json"},
            {"OSC.json", "Project.json"}, [](const std::string& name) { return selvy::ui::FilePicker::settingsNote(name); }, {});
        tour->own(picker);
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->show();
        tour->setProperty("picker", QVariant::fromValue(static_cast<QObject*>(picker)));
    });
    tour->then([tour] {
        auto* picker = qobject_cast<QWidget*>(tour->property("picker").value<QObject*>());
        tour->save(picker, "file-picker");
        if (picker) picker->close();
    });
    tour->then([&shell] { shell.openWindow("about"); });
    tour->then([tour, &shell] { tour->save(shell.window("about"), "about"); });
    tour->then([&shell, &app] {
        app.osc.setOscCommand("/global/play");
        shell.openWindow("oscLibrary");
    });
    tour->then([tour, &shell] { tour->save(shell.window("oscLibrary"), "osc-library"); });
    tour->then([tour] {
        QWidget* holder = tour->own(new QWidget(nullptr, Qt::Window));
        holder->setObjectName("swatchDemo");
        holder->setAttribute(Qt::WA_DeleteOnClose);
        auto* row = new QHBoxLayout(holder);
        row->addWidget(new QLabel("Track color"));
        auto* button = new AbletonSwatchButton("#22a5eb");
        row->addWidget(button);
        holder->show();
        // Opens the colour grid once the holder is on screen, so the grid has a visible button to
        // open from.
        button->setShowing(true);
        tour->setProperty("swatch", QVariant::fromValue(static_cast<QObject*>(button)));
    });
    tour->then([tour] {
        auto* button = qobject_cast<AbletonSwatchButton*>(tour->property("swatch").value<QObject*>());
        tour->save(button ? static_cast<QWidget*>(button->grid()) : nullptr, "swatch-picker");
        if (button) {
            // The grid is put away first, because closing the holder takes the button with it.
            button->setShowing(false);
            button->window()->close();
        }
    });
    // The bar-1 picker over a made-up click recording: a hit every half second from 0.52 s, bar 1
    // put 12 ms after the third hit, so the chosen hit's line and the offset show.
    tour->then([tour, &shell] {
        const std::vector<double> hits{0.52, 1.02, 1.52, 2.02, 2.52, 3.02, 3.52, 4.02, 4.52, 5.02, 5.52};
        selvy::ui::ClickStartPicker::Reader reader;
        // Neither reader function looks at the path, so the length and the peaks are made up here
        // and no recording is read for them.
        reader.duration = [](const fs::path&) { return 12.0; };
        reader.windowPeaks = [hits](const fs::path&, int bins, double start, double end) {
            std::vector<float> peaks(static_cast<std::size_t>(bins), 0.02f);
            for (int i = 0; i < bins; ++i) {
                // Takes the time at the middle of each bin. Over 0 to 12 s in 600 bins, bin 26
                // lies at 26.5 * 12 / 600 = 0.53 s, 0.01 s after the first hit, and gets 0.9 * (1
                // - 0.01 / 0.08) = 0.7875. A hit fades out over 0.08 s and the next comes half a
                // second later, so two never meet in a bin; the rest stays at 0.02.
                const double t = start + (i + 0.5) * (end - start) / bins;
                for (const double hit : hits)
                    if (t >= hit && t < hit + 0.08) peaks[static_cast<std::size_t>(i)] = static_cast<float>(0.9 * (1 - (t - hit) / 0.08));
            }
            return peaks;
        };
        QWidget* holder = tour->own(new QWidget(nullptr, Qt::Window));
        holder->setObjectName("clickStartDemo");
        holder->setAttribute(Qt::WA_DeleteOnClose);
        auto* column = new QVBoxLayout(holder);
        // The 2 counts from zero and means the third hit, at 1.52 s; with the offset of 0.012 s
        // bar 1 falls at 1.532 s.
        auto* picker = new selvy::ui::ClickStartPicker("click.wav", hits, 2, 0.012, shell.backgroundWork(), reader);
        column->addWidget(picker);
        holder->resize(640, 230);
        holder->show();
        tour->setProperty("clickStart", QVariant::fromValue(static_cast<QObject*>(picker)));
    }, [] { return true; });
    tour->then(
        [tour] {
            auto* picker = qobject_cast<selvy::ui::ClickStartPicker*>(tour->property("clickStart").value<QObject*>());
            tour->save(picker ? picker->window() : nullptr, "click-start-picker");
            if (picker) picker->window()->close();
        },
        [tour] {
            auto* picker = qobject_cast<selvy::ui::ClickStartPicker*>(tour->property("clickStart").value<QObject*>());
            return picker && picker->isLoaded();
        });
    // The defaults sheets with a few entries of a user's own (an empty rule shows the
    // placeholders); the lists the app had come back afterwards.
    auto keptRules = std::make_shared<std::vector<RenameRule>>();
    // Shared pointers, because one step fills these lists and a later one reads them, long after
    // this function has returned.
    auto keptLanes = std::make_shared<std::vector<LaneDefault>>();
    tour->then([&shell, &app, keptRules, keptLanes] {
        *keptRules = app.places.renameRules();
        *keptLanes = app.laneDefaults.customLaneDefaults();
        using selvy::Uuid;
        app.places.setRenameRules({{Uuid::random(), "KEYS _", "+G:KEYS _"},
                                    {Uuid::random(), "BGV _", "BGV _ +G:VOX"},
                                    {Uuid::random(), "Click Track", "CLICK"},
                                    {Uuid::random(), "", ""}});
        app.laneDefaults.setCustomLaneDefaults({{Uuid::random(), "OSC Commands +OSC"},
                                                {Uuid::random(), "Lights +OSC"},
                                                {Uuid::random(), "Band Notes"}});
        shell.openWindow("trackNameDefaults");
    });
    tour->then([tour, &shell] {
        tour->save(shell.window("trackNameDefaults"), "track-name-defaults");
        if (QWidget* sheet = shell.window("trackNameDefaults")) sheet->close();
        shell.openWindow("customLaneDefaults");
    });
    tour->then([tour, &shell, &app, keptRules, keptLanes] {
        tour->save(shell.window("customLaneDefaults"), "custom-lane-defaults");
        if (QWidget* sheet = shell.window("customLaneDefaults")) sheet->close();
        // Put back only after both sheets have been saved and closed, so neither picture shows the
        // lists changing.
        app.places.setRenameRules(*keptRules);
        app.laneDefaults.setCustomLaneDefaults(*keptLanes);
    });
    // The clip library with a note, a plain CC and a drawn CC, then the drawn one's envelope
    // sheet: two lanes, the first with a bent rise, and the hover readout over it.
    tour->then([&shell, &app] {
        std::vector<CommandDef> clips(4);
        clips[0].name = "/loop/enable";
        clips[1].name = "Kick hit";
        clips[1].midi = MidiMsg{false, 36, 100, {}, 4, std::nullopt};
        clips[2].name = "Filter sweep";
        // The clip lasts 8 beats and the first lane's points span all of them, from 0 to 8. The
        // 1.4 on its first point is the only bend that is not zero, and it shapes the rise from 12
        // to 118.
        clips[2].midi = MidiMsg{true, 74, 127, {}, 8,
                                std::vector<CCLane>{CCLane{selvy::Uuid::random(), 74, {CCPoint{0, 12, 1.4}, CCPoint{4, 118, 0}, CCPoint{8, 40, 0}}, 100},
                                                    CCLane{selvy::Uuid::random(), 1, {CCPoint{0, 64, 0}, CCPoint{6, 100, 0}}, 100}}};
        clips[3].name = "Volume swell";
        clips[3].midi = MidiMsg{true, 7, 127, {}, 4, std::nullopt};
        app.laneDefaults.setCommandLibrary(clips);
        shell.openWindow("clipLibrary");
    });
    tour->then([tour, &shell, &app] {
        auto* sheet = qobject_cast<CommandLibrarySheet*>(shell.window("clipLibrary"));
        tour->save(sheet, "clip-library");
        // The drawn clip is the third one put in by the step before. It is found by position in
        // the stored library, so the size is checked before its id is read.
        if (sheet && app.laneDefaults.commandLibrary().size() > 2) sheet->drawEnvelope(app.laneDefaults.commandLibrary()[2].id);
    });
    tour->then([&shell] {
        auto* sheet = qobject_cast<CommandLibrarySheet*>(shell.window("clipLibrary"));
        CCEnvelopeEditor* editor = sheet ? sheet->envelopeEditor() : nullptr;
        if (!editor) return;
        CCGraphEditor* graph = editor->graph();
        const QPointF at(graph->width() * 0.22, graph->height() * 0.5);
        // Sent straight to the graph, so the picture does not depend on where the real pointer is.
        // No button is down, which makes it a hover and not a drag.
        QMouseEvent hover(QEvent::MouseMove, at, graph->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(graph, &hover);
    });
    tour->then([tour, &shell] {
        auto* sheet = qobject_cast<CommandLibrarySheet*>(shell.window("clipLibrary"));
        CCEnvelopeEditor* editor = sheet ? sheet->envelopeEditor() : nullptr;
        tour->save(editor, "cc-envelope");
        // Dismissed without accepting, and before the library sheet it was opened from.
        if (editor) editor->reject();
        if (sheet) sheet->close();
    });
    // The lyric timing sheet on the sample song: its stems loaded and the click on, lines marked
    // across two sections with one blank, and a second Verse that can copy the first's timing.
    tour->then([&shell, &app] {
        // The clear-confirm step may have emptied the list; undoing it brings the converted songs
        // back.
        if (app.jobs.list().empty()) app.jobs.undoClearJobs();
        for (const ConvertJob& job : app.jobs.list()) {
            // Takes the first song that was built and not made by hand. The loop ends right after
            // that song has been changed.
            if (job.isManual || job.status != ConvertJob::Status::done) continue;
            app.jobs.updateJob(job.id, [](ConvertJob& song) {
                SongText lane;
                lane.name = "Lyrics +LYRICS";
                lane.body = "{Verse}\nEvening falls on the river\nLights come on one by one\nI can hear you singing\nAcross the water\n"
                            "{Chorus}\nHold on, hold on\nTill the morning comes\nHold on\n"
                            "{Verse}\nStreets are quiet now\nThe last train has gone";
                // One entry for each sung line, nine in all: four in the first Verse, three in the
                // Chorus and two in the second Verse. The {…} headings take none. The two empty
                // entries are the second Verse, left unmarked so that its timing can be copied.
                lane.lineBeats = {0, 4, 10, 12, 16, 19.5, 24, std::nullopt, std::nullopt};
                // The second line starts at beat 4 and the third at 10; the stop at 8 leaves the
                // two beats between them blank.
                lane.stops = {8};
                song.textTracks = {lane};
            });
            shell.timeLyrics(job.id, 0);
            break;
        }
    });
    const auto timingSheet = [&shell] { return qobject_cast<LyricsTimingSheet*>(shell.window("lyricsTiming")); };
    tour->then([timingSheet] {
        // A click on a disabled checkbox does nothing, so the step waits until the stems are
        // loaded and the box can be used.
        if (LyricsTimingSheet* sheet = timingSheet()) sheet->findChild<QCheckBox*>("click")->click();
    }, [timingSheet] {
        LyricsTimingSheet* sheet = timingSheet();
        return !sheet || (sheet->controller().loaded() && !sheet->controller().player().preparingPreview() && sheet->controller().click().isEnabled());
    });
    tour->then([tour, timingSheet] {
        LyricsTimingSheet* sheet = timingSheet();
        tour->save(sheet, "lyrics-timing");
        if (sheet) sheet->close();
    }, [timingSheet] {
        LyricsTimingSheet* sheet = timingSheet();
        // The box being on is not enough: the click must have been rendered and handed to the
        // player before the sheet is pictured.
        return !sheet || (!sheet->controller().click().isRendering() && sheet->controller().player().voices().hasClick());
    });
    // The Song Editor: a song waiting to be built, the built sample song reopened with an edit
    // (its folder name says another tempo than its set plays), and the hint without a song.
    const auto songEditor = [&shell] { return qobject_cast<SongEditorWindow*>(shell.window("songEditor")); };
    tour->then([&shell, &app] {
        if (app.jobs.list().empty()) app.jobs.undoClearJobs();
        std::optional<selvy::Uuid> waiting;
        // A ready song is preferred and a failed one is taken only when none is ready. With
        // neither, the id stays empty and the editor opens without a song.
        for (const ConvertJob& job : app.jobs.list())
            if (job.status == ConvertJob::Status::ready && !waiting) waiting = job.id;
        for (const ConvertJob& job : app.jobs.list())
            if (job.status == ConvertJob::Status::failed && !waiting) waiting = job.id;
        app.jobs.setEditingJobID(waiting);
        shell.openWindow("songEditor");
    });
    tour->then([tour, songEditor] { tour->save(songEditor(), "song-editor-song"); });
    // A tempo Live does not play: the Song tab and the build bar say what BUILD would stop at.
    const auto waitingTempo = std::make_shared<std::optional<double>>();
    tour->then([&app, songEditor, waitingTempo] {
        SongEditorWindow* window = songEditor();
        if (!window || !window->editor()) return;
        const selvy::Uuid id = window->editor()->jobID();
        if (const ConvertJob* job = app.jobs.job(id)) *waitingTempo = job->meta.bpm;
        // Live's tempo ends at 999 BPM, so 1000 is just past the limit. The song's own tempo is
        // kept first, for the step that puts it back.
        app.jobs.updateJob(id, [](ConvertJob& job) { job.meta.bpm = 1000; });
    });
    tour->then([tour, songEditor] { tour->save(songEditor(), "song-editor-tempo-refused"); });
    tour->then([&app, songEditor, waitingTempo] {
        SongEditorWindow* window = songEditor();
        if (!window || !window->editor() || !*waitingTempo) return;
        app.jobs.updateJob(window->editor()->jobID(), [bpm = **waitingTempo](ConvertJob& job) { job.meta.bpm = bpm; });
    });
    // Lyric lanes off: where the Lyrics & Chords tab would be, the editor says where to turn them on.
    tour->then([tour, songEditor] {
        SongEditorWindow* window = songEditor();
        SongEditor* editor = window ? window->editor() : nullptr;
        QWidget* hint = editor ? editor->absentTabHint(SongEditorTag::lyrics) : nullptr;
        // No hint means that there is nothing to show here, and the picture is left out.
        if (!hint) return;
        editor->tabView()->setCurrentWidget(hint);
        tour->save(window, "song-editor-lyrics-off");
        // Back to the first tab, so the pictures that follow do not open on the hint.
        editor->tabView()->setCurrentIndex(0);
    });
    tour->then([&app] {
        for (const ConvertJob& job : app.jobs.list()) {
            if (job.status != ConvertJob::Status::done || !job.builtSet) continue;
            ConvertJob reopened = ConvertJob::forLibrarySong(selvy::SongLayout::songFolder(*job.builtSet), *job.builtSet);
            reopened.meta = job.meta;
            reopened.loaded = true;
            // The guide its set plays is the one it was built with here.
            reopened.builtGuideMode = app.settings.controlTracks().guideModeForJob(job);
            // Names and beats pair up by position: Intro at beat 0, Verse 1 at 8, Chorus at 16. In
            // 4/4 those are bars 1, 3 and 5.
            reopened.sectionNames = {"Intro", "Verse 1", "Chorus"};
            reopened.sectionBeats = {0, 8, 16};
            // The new song is added to a copy and the whole list is then replaced. That is the
            // list this loop runs over, so the loop has to stop straight afterwards; the id comes
            // from the local song and not from the list.
            std::vector<ConvertJob> jobs = app.jobs.list();
            jobs.push_back(reopened);
            app.jobs.setJobs(std::move(jobs));
            app.jobs.setEditingJobID(reopened.id);
            break;
        }
    });
    tour->then([tour, songEditor] { tour->save(songEditor(), "song-editor-reopened"); },
               [songEditor] {
                   SongEditorWindow* window = songEditor();
                   // The timing is compared after the editor has opened, so the picture waits
                   // until a mismatch has been found. A missing window or editor ends the wait at
                   // once.
                   return !window || !window->editor() || !window->editor()->editorModel().timingMismatches().empty();
               });
    tour->then([&app] { app.jobs.setEditingJobID(std::nullopt); });
    tour->then([tour, songEditor] {
        tour->save(songEditor(), "song-editor-none");
        if (SongEditorWindow* window = songEditor()) window->close();
    });
    // The lyrics views on the sample song: its Lyrics & Chords tab, the defaults, a chart PDF
    // reviewed beside its original at the caret's page, the format help, a song map's notes and
    // the click loop's chart sheet over two sets.
    auto* lyrics = new LyricsTour(shell, folder.parent_path() / "screenshot-lyrics-files", tour);
    // The lyrics tour is a child of the tour, so it lives as long as the steps that point to it.
    // Its files go beside the picture folder and not into it: pictures in out/shots put them in
    // out/screenshot-lyrics-files.
    tour->then([lyrics] {
        lyrics->dressSong();
        lyrics->songEditor();
    });
    tour->then([tour, lyrics] { tour->save(lyrics->songEditor(), "song-editor-lyrics"); });
    tour->then([lyrics] { lyrics->openTab(); });
    tour->then([tour, lyrics] { tour->save(lyrics->tab(), "lyrics-tab"); });
    tour->then([tour, lyrics] { tour->save(lyrics->openDefaults(), "lyric-defaults"); });
    tour->then([lyrics] { lyrics->readChart(); });
    // Reading the chart and showing its page each finish in their own time, so the chart picture
    // is split into three steps: read, move the caret once the chart is ready, and save once the
    // page shows.
    tour->then([lyrics] { lyrics->moveCaretToSecondPage(); }, [lyrics] { return lyrics->chartReady(); });
    tour->then([tour, lyrics] { tour->save(lyrics->chartSheet(), "chart-import"); }, [lyrics] { return lyrics->pageShown(); });
    tour->then([tour, lyrics] { tour->save(lyrics->formatHelp(), "chart-format-help"); });
    tour->then([tour, lyrics] {
        // The chart is closed before the notes open, so the two sheets are not up together.
        lyrics->closeChart();
        tour->save(lyrics->openNotes(), "section-notes-import");
    });
    tour->then([lyrics] { lyrics->openChartLyrics(); });
    tour->then([tour, lyrics] { tour->save(lyrics->chartLyricsSheet(), "chart-lyrics-sheet"); }, [lyrics] { return lyrics->chartLyricsReady(); });
    tour->then([lyrics] { lyrics->finish(); });
    const ScreenshotSteps steps = screenshotSteps(*tour, sources);
    // These calls only add steps, so their pictures follow those above in the order of the calls.
    // `steps` is gone when this function returns, so a step queued through it needs its own copy
    // of what it uses.
    addArrangementTour(shell, steps);
    addTracksTour(shell, steps);
    addSectionsTourSteps(shell.songEditorServices(), steps.then, steps.save);
    addGuideLibraryScreenshots(steps, shell);
    addLibraryTour(shell, steps);
    addLibraryBatchTour(shell, steps);
    // Comes last, once the whole list of steps is in place.
    tour->start();
}

}  // namespace kestrova
