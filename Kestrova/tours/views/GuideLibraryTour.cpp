// The guide library's block of the screenshot tour, over the families the screenshot script
// prepared: "Stock/English" with two own recordings, "Choir Alto" of own
// recordings only, and the sample guide rack "Choir Guide.adg".
#include "SelvyUI/ClickPadControls.h"
#include "SelvyUI/CueFamilyControls.h"
#include "SelvyUI/CueLibrarySheet.h"
#include "SelvyUI/CuePrompts.h"
#include "SelvyUI/GuideRackImportSheet.h"
#include "shell/views/AppShell.h"
#include "cuelibrary/views/GuideLibraryViews.h"
#include "tours/views/ScreenshotSteps.h"
#include "cuelibrary/ClickSoundsService.h"
#include "cuelibrary/SoundLibraryService.h"
#include "common/OffMainThread.h"
#include "liveset/MidiClipContent.h"
#include "packs/GuidePack.h"
#include "preview/output/SinkOutput.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFamily = "Stock/English";

template <typename T>
T* keptAs(const ScreenshotSteps& steps, const std::string& name)
{
    return qobject_cast<T*>(steps.kept(name));
}

/// A plain window holding `content`, for widgets the app places inside other windows.
QWidget* holder(const char* name, QWidget* content, QSize size)
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(name);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(content);
    column->addStretch(1);
    window->resize(size);
    window->show();
    return window;
}

}  // namespace

void addGuideLibraryScreenshots(const ScreenshotSteps& steps, AppShell& shell)
{
    const AppServices& app = shell.services();
    // Found once, here: the views take the folders rather than look for them.
    auto places = std::make_shared<std::pair<fs::path, fs::path>>();
    auto player = std::make_shared<CueAuditionPlayer>(std::make_unique<preview::SinkOutput>(), startsOn(shell.backgroundWork()));
    QThreadPool* worker = &app.fileWork;

    steps.then([steps, &app, places, player, worker] {
        places->first = app.soundLibrary.libraryLookup().find();
        places->second = selvy::GuidePack::guideSamplesFolderURL(places->first);
        auto* sheet = new selvy::ui::CueLibrarySheet(selvy::ui::CueLibraryModel::Places{std::nullopt, places->first}, kFamily, std::nullopt,
                                                     selvy::ui::CueLibrarySheet::Hooks::desktop(), worker, player.get());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->resize(760, 640);
        sheet->show();
        sheet->activateWindow();
        steps.keep("cueLibrary", sheet);
    }, {});
    // Pictured active, as a user sees it open: the focus has settled where the sheet puts it.
    const auto settled = [steps] {
        auto* sheet = keptAs<selvy::ui::CueLibrarySheet>(steps, "cueLibrary");
        return !sheet || (!sheet->model().loading() && !sheet->model().families().empty() && sheet->isActiveWindow());
    };
    steps.then([steps] {
        auto* sheet = keptAs<selvy::ui::CueLibrarySheet>(steps, "cueLibrary");
        // Where the focus lands as the families load in depends on the timing: the picture
        // shows the sheet with nothing focused, its default button marked.
        if (QWidget* focused = sheet ? sheet->focusWidget() : nullptr) focused->clearFocus();
        steps.save(sheet, "cue-library");
        if (sheet) sheet->otherTabButton()->click();
    }, settled);
    steps.then([steps] {
        auto* sheet = keptAs<selvy::ui::CueLibrarySheet>(steps, "cueLibrary");
        if (QWidget* focused = sheet ? sheet->focusWidget() : nullptr) focused->clearFocus();
        steps.save(sheet, "cue-library-other-family");
        if (sheet) sheet->close();
    }, settled);

    steps.then([steps, places, worker] {
        selvy::ui::GuideRackImportSheet::Hooks hooks = selvy::ui::GuideRackImportSheet::Hooks::desktop();
        const fs::path rack = steps.samples / "Guide Rack" / "Choir Guide.adg";
        hooks.chooseRack = [rack](QWidget*) { return std::optional<fs::path>(rack); };
        auto* sheet = new selvy::ui::GuideRackImportSheet(places->second, places->first, hooks, worker);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->resize(720, 620);
        sheet->show();
        sheet->chooseRack();
        steps.keep("rackImport", sheet);
    }, {});
    steps.then([steps] {
        auto* sheet = keptAs<selvy::ui::GuideRackImportSheet>(steps, "rackImport");
        steps.save(sheet, "guide-rack-import");
        if (sheet) sheet->close();
        auto* prompt = new selvy::ui::CueTextPrompt(selvy::ui::CueTextPrompt::Field::cueName, "Name this cue",
                                                    "Pick a known cue so songs auto-place it, or type your own.", "BRIDGE 2", "Add");
        prompt->setAttribute(Qt::WA_DeleteOnClose);
        prompt->show();
        steps.keep("cueNamePrompt", prompt);
    }, [steps] {
        auto* sheet = keptAs<selvy::ui::GuideRackImportSheet>(steps, "rackImport");
        return !sheet || (sheet->model().choices().report.has_value() && !sheet->model().reading());
    });

    steps.then([steps, &app, places, player, worker] {
        auto* prompt = keptAs<QWidget>(steps, "cueNamePrompt");
        steps.save(prompt, "cue-name-prompt");
        if (prompt) prompt->close();
        auto* controls = new selvy::ui::CueFamilyControls(places->first, places->second, app.soundLibrary.guidePackURL(),
                                                          cueFamilyHooks(places->first, worker, player.get(), nullptr), worker);
        controls->setFamilies(app.soundLibrary.guideVoices());
        controls->setFamily(app.soundLibrary.guideVoice().empty() ? kFamily : app.soundLibrary.guideVoice());
        controls->setStatus("Test set built: 12 cues.");
        steps.keep("familyControls", holder("familyControlsDemo", controls, QSize(520, 220)));
    }, {});
    steps.then([steps, &app] {
        auto* window = keptAs<QWidget>(steps, "familyControls");
        steps.save(window, "cue-family-controls");
        if (window) window->close();
        // The rows edit tables of their own here: the tour stores nothing.
        auto families = std::make_shared<std::map<std::string, std::string>>(app.clickSounds.clickPadFamilies());
        auto pitches = std::make_shared<std::map<std::string, int64_t>>(app.clickSounds.clickPitches());
        (*pitches)["EIGHTH"] = 3;
        (*pitches)["SIXTEENTH"] = -5;
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        for (const std::string& pad : selvy::liveset::clickPadNames())
            column->addWidget(new selvy::ui::ClickPadControls(
                selvy::ui::ClickPadModel(pad, app.clickSounds.clickTree(), *families, *pitches), 80));
        QWidget* rowsWindow = holder("clickPadRowsDemo", rows, QSize(460, 200));
        // The tables live as long as the rows that point into them.
        QObject::connect(rowsWindow, &QObject::destroyed, [families, pitches] {});
        steps.keep("clickPadRows", rowsWindow);
    }, {});
    steps.then([steps] {
        auto* window = keptAs<QWidget>(steps, "clickPadRows");
        steps.save(window, "click-pad-rows");
        if (window) window->close();
    }, {});
    // The player goes with the last step that can play.
    steps.then([player] { player->stop(); }, {});
}

}  // namespace kestrova
