/*
 * Queues a run of steps that photograph the arrangement editor: prepare a saved arrangement, open
 * the sheet on it, picture it, then open and close its sub-views in turn. The steps share the
 * sheet through one state object, and a step's second argument is the condition it waits for
 * before its action runs. Order matters, since each view has to be gone before the next opens and
 * the sheet itself is dismissed last.
 */
#include "tours/views/ArrangementTour.h"

#include "SelvyUI/ArrangementSheets.h"
#include "SelvyUI/ArrangementTimeline.h"
#include "shell/views/AppShell.h"
#include "shell/views/MainWindow.h"
#include "arrangement/views/SongArrangeSheet.h"
#include "shell/views/SongArrangeOpening.h"
#include "arrangement/ArrangementSheetModel.h"
#include "converter/JobListService.h"
#include "common/OffMainThread.h"
#include "preview/StemMixPlayer.h"
#include "songcard/SongCardFile.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <memory>

namespace kestrova {

namespace {

// Shared by the queued lambdas, which keep it alive through their shared pointer. The sheet is a
// QPointer, so it turns null if the sheet is destroyed between two steps; that is why the steps
// test it again before use.
struct TourState {
    QPointer<SongArrangeSheet> sheet;
    bool opened = false;
};

/// The sheet's picture with the popover drawn where it floats over it.
void saveWithPopover(const ScreenshotSteps& steps, SongArrangeSheet* sheet, QWidget* popover, const std::string& name)
{
    // With no popover the sheet is saved alone.
    if (!sheet || !popover) return steps.save(sheet, name);
    QPixmap picture = sheet->grab();
    {
        // The inner scope ends the painter before the pixmap is copied into the label; a pixmap
        // should not be used elsewhere while it is still being painted on.
        QPainter painter(&picture);
        // Both origins are taken in global coordinates, so the difference is the popover's place
        // within the sheet. With the sheet at (100, 80) and the popover at (340, 260), it is drawn
        // at (240, 180).
        const QPoint at = popover->mapToGlobal(QPoint(0, 0)) - sheet->mapToGlobal(QPoint(0, 0));
        painter.drawPixmap(at, popover->grab());
    }
    // Saving takes a widget, so the composed picture travels in a label. The label has no parent
    // and is deleted by hand below.
    auto* holder = new QLabel;
    holder->setPixmap(picture);
    // A grab is in device pixels. At a ratio of 2, an 820 by 520 sheet gives 1640 by 1040 pixels,
    // and the division brings the label back to 820 by 520.
    holder->resize(picture.size() / picture.devicePixelRatio());
    steps.save(holder, name);
    delete holder;
    // The label holds nothing but pixels, so the checks go to the real widgets, both under the
    // picture's name.
    steps.check(sheet, name);
    steps.check(popover, name);
}

}  // namespace

void addArrangementTour(AppShell& shell, const ScreenshotSteps& steps)
{
    auto state = std::make_shared<TourState>();
    // False while there is no sheet yet, so a step waiting on this also waits for the opening
    // callback to deliver one.
    const auto loaded = [state] { return state->sheet && state->sheet->model().loaded() && !state->sheet->model().busy(); };
    steps.then(
        [&shell, state] {
            std::optional<std::filesystem::path> set;
            // The test on `set` keeps the first finished job that has a built set; later ones
            // don't replace it.
            for (const ConvertJob& job : shell.services().jobs.list())
                if (job.status == ConvertJob::Status::done && job.builtSet && !set) set = job.builtSet;
            if (!set) return;
            const selvy::Environment environment = shell.services().buildEnvironment();
            const std::optional<selvy::songcard::SongCard> card = selvy::songcard::readSongCard(*set, environment);
            // An empty song map stops here, because the code below uses `count - 1` as a section
            // index.
            if (!card || card->songMap.empty()) return;
            // A dropped section, a repeat, a two-bar click loop at 90 BPM, AbleSet carrying the loops.
            const auto count = static_cast<int64_t>(card->songMap.size());
            // With a song map of five sections the list becomes 0, click loop, 2, 3, 4, 4: section
            // 1 is left out and the last one comes twice.
            std::vector<selvy::liveset::ArrangedSection> sections{selvy::liveset::ArrangedSection::make(0, 0, 0, false, "", 0)};
            selvy::liveset::ArrangedSection loop = selvy::liveset::ArrangedSection::clickLoop(2);
            loop.clickLoopBPM = 90;
            loop.clickLoopName = "Warm up";
            sections.push_back(loop);
            for (int64_t i = 2; i < count; ++i) sections.push_back(selvy::liveset::ArrangedSection::make(i, 0, 0, false, "", 0));
            sections.push_back(selvy::liveset::ArrangedSection::make(count - 1, 0, 0, true, "", 2));
            selvy::songcard::NamedArrangement arrangement;
            arrangement.name = "Short";
            arrangement.sections = std::move(sections);
            arrangement.viaAbleSet = true;
            // Saved before the sheet opens, because the next step looks for this arrangement by
            // name among those the sheet offers.
            selvy::songcard::saveArrangementToCard(*set, arrangement, environment);
            QWidget* parent = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<MainWindow*>(top); window && window->isVisible()) parent = window;
            openSongArrangeSheet(shell, *set, parent, {}, [state](SongArrangeSheet* sheet) { state->sheet = sheet; });
        },
        {});
    steps.then(
        [state] {
            if (!state->sheet) return;
            ArrangementSheetModel& model = state->sheet->model();
            for (const auto& saved : model.saved())
                if (saved.name == "Short") model.pickSaved(saved);
            state->sheet->resize(820, 520);
        },
        loaded);
    // The song's waveform is under the cards once its mix is in: pictured then, never while
    // the audio is still being prepared.
    const auto heard = [state, loaded] {
        // Tested first, as it also guarantees that the sheet exists before its player is read.
        if (!loaded()) return false;
        const preview::StemMixPlayer& player = state->sheet->player();
        return !player.preparingPreview() && player.hasMix() && !player.filePeaks().empty();
    };
    steps.then([steps, state] { steps.save(state->sheet, "arrangement-sheet"); }, heard);

    // Queues three steps for one view: open it, picture and close it once it is showing, then wait
    // until it has gone. Both conditions also pass when the sheet no longer exists, so the tour
    // moves on.
    const auto openAndSave = [steps, state](std::function<void(ArrangementSheetModel&)> open, std::string name) {
        steps.then(
            [state, open] {
                if (state->sheet) open(state->sheet->model());
            },
            {});
        steps.then(
            [steps, state, name] {
                if (!state->sheet) return;
                QWidget* shown = state->sheet->openSheet();
                // The trim popover is pictured together with the sheet it floats over; other views
                // are saved by themselves.
                if (qobject_cast<selvy::ui::TrimPopover*>(shown)) saveWithPopover(steps, state->sheet, shown, name);
                else steps.save(shown, name);
                // Dialogs are rejected, so nothing in them is accepted. The popover is not a
                // dialog and is closed by cancelling the trim through the model.
                if (auto* dialog = qobject_cast<QDialog*>(shown)) dialog->reject();
                else if (shown) state->sheet->model().sheets().cancelTrim();
            },
            [state] { return !state->sheet || state->sheet->openSheet(); });
        // Does nothing but wait. Without it the next view's step could find the previous one still
        // open and picture that.
        steps.then([] {}, [state] { return !state->sheet || !state->sheet->openSheet(); });
    };
    openAndSave([](ArrangementSheetModel& model) { model.sheets().onAdd(1); }, "arrangement-add-section");
    openAndSave(
        [](ArrangementSheetModel& model) {
            // The entry is found by its kind, so its position in the menu doesn't matter.
            for (const auto& entry : model.sheets().sectionMenu(1))
                if (entry.kind == ArrangementEditSheets::MenuEntry::Kind::clickLoop) model.sheets().runMenuEntry(1, entry);
        },
        "arrangement-click-loop");
    // A caller that also gives the loop a key and a Remove action shows the whole sheet, here
    // with a chart's lyrics on the loop.
    struct LoopValues {
        std::string name = "Walk-in", bpm = "120", meter = "6/8", key = "Gbmin";
        bool countIn = true;
        int64_t bars = 1;
        std::optional<selvy::liveset::LoopLyrics> lyrics = selvy::liveset::LoopLyrics::forChart(
            "{Verse}\n[G]Morning has come\n{Chorus}\n[D]Shine on every shore", "Morning Song",
            selvy::liveset::LoopLyrics::ChartContent::lyrics,
            {selvy::liveset::LoopLyrics::ChartLane::make("Lyrics", selvy::liveset::LoopLyrics::ChartContent::lyrics)}, std::nullopt);
    };
    steps.then(
        [&shell, steps, state] {
            if (!state->sheet) return;
            // Every binding below captures this pointer, so the values live as long as the sheet
            // holds its bindings.
            auto values = std::make_shared<LoopValues>();
            using selvy::ui::Binding;
            // Built directly rather than through the model, so it is kept by name for the next
            // step instead of going through `openAndSave`. Its two action callbacks are empty: the
            // arrangement isn't touched.
            auto* loop = new selvy::ui::ClickLoopSheet(
                {[values] { return values->name; }, [values](std::string t) { values->name = std::move(t); }},
                {[values] { return values->bpm; }, [values](std::string t) { values->bpm = std::move(t); }},
                {[values] { return values->meter; }, [values](std::string t) { values->meter = std::move(t); }},
                {[values] { return values->countIn; }, [values](bool on) { values->countIn = on; }},
                {[values] { return values->bars; }, [values](int64_t n) { values->bars = n; }},
                Binding<std::string>{[values] { return values->key; }, [values](std::string t) { values->key = std::move(t); }}, "Click loop",
                [] {}, [](double, std::optional<selvy::TimeSignature>, bool, int64_t) {}, state->sheet);
            selvy::ui::LoopLyricsOptions lyrics;
            lyrics.background = startsOn(shell.backgroundWork());
            lyrics.lyrics = {[values] { return values->lyrics; },
                             [values](std::optional<selvy::liveset::LoopLyrics> l) { values->lyrics = std::move(l); }};
            loop->setLyrics(std::move(lyrics));
            loop->setAttribute(Qt::WA_DeleteOnClose);
            loop->show();
            steps.keep("clickLoopLyrics", loop);
        },
        {});
    steps.then(
        [steps] {
            auto* loop = qobject_cast<QWidget*>(steps.kept("clickLoopLyrics"));
            if (!loop) return;
            steps.save(loop, "arrangement-click-loop-lyrics");
            // Closing also deletes the sheet, through the attribute set when it was made, so the
            // picture has to be taken first.
            loop->close();
        },
        {});
    openAndSave(
        [](ArrangementSheetModel& model) {
            const auto splices = model.draftModel().splices();
            // Takes the key of the last splice, or seam 1 when the draft has none. Splices keyed 2
            // and 5 open seam 5.
            model.sheets().onSeam(splices.empty() ? 1 : std::prev(splices.end())->first);
        },
        "arrangement-seam");
    openAndSave([](ArrangementSheetModel& model) { model.sheets().onLoopCustom(0); }, "arrangement-loop-count");
    openAndSave(
        [](ArrangementSheetModel& model) {
            const auto& draft = model.draftModel().draft();
            if (!draft) return;
            // For the six-section example above this is 5, the repeated section at the end.
            const int64_t last = static_cast<int64_t>(draft->sections().size()) - 1;
            ArrangementEditSheets& sheets = model.sheets();
            for (const auto& entry : sheets.sectionMenu(last))
                if (entry.kind == ArrangementEditSheets::MenuEntry::Kind::trim) sheets.runMenuEntry(last, entry);
            // Set after the menu entry has started the trim, so that the picture shows a trim
            // being edited.
            sheets.trimHead = 1;
            sheets.touch();
        },
        "arrangement-trim");
    // Queued last, since the views above are all opened from this sheet.
    steps.then([state] {
        if (state->sheet) state->sheet->reject();
    }, {});
}

}  // namespace kestrova
