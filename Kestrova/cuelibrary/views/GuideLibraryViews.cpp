/*
 * Lets the cue library play recordings through the app's previewer and builds the hooks that open
 * the library and rack import sheets. A hook runs later than the function that makes it, so it
 * holds copies of the paths and pointers, and it creates a new sheet at each call. When the app
 * gives its sound service, signals link an open library sheet with the app's family list in both
 * directions.
 */
#include "cuelibrary/views/GuideLibraryViews.h"

#include "cuelibrary/SoundLibraryService.h"

#include "SelvyUI/CueLibrarySheet.h"
#include "SelvyUI/GuideRackImportSheet.h"

#include <QWidget>

namespace kestrova {

namespace fs = std::filesystem;

CueAuditionPlayer::CueAuditionPlayer(std::unique_ptr<preview::AudioOutput> output, std::function<void(std::function<void()>)> runInBackground)
    : m_previewer(std::move(output), std::move(runInBackground))
{
}

void CueAuditionPlayer::play(const fs::path& file, double startSeconds, double durationSeconds)
{
    m_previewer.play(file, startSeconds, durationSeconds);
}

void CueAuditionPlayer::stop()
{
    m_previewer.stop();
}

selvy::ui::CueFamilyControls::Hooks cueFamilyHooks(fs::path userLibrary, QThreadPool* worker, selvy::ui::CueLibraryPlayer* player,
                                                   selvy::UserDefaults* defaults, SoundLibraryService* sounds)
{
    selvy::ui::CueFamilyControls::Hooks hooks = selvy::ui::CueFamilyControls::Hooks::desktop();
    hooks.openCueLibrary = [userLibrary, worker, player, defaults, sounds](QWidget* over, const std::optional<fs::path>& root,
                                                                          const std::string& family) {
        auto* sheet = new selvy::ui::CueLibrarySheet(selvy::ui::CueLibraryModel::Places{root, userLibrary}, family, std::nullopt,
                                                     selvy::ui::CueLibrarySheet::Hooks::desktop(), worker, player, defaults,
                                                     over ? over->window() : nullptr);
        // Nothing here keeps the sheet, so it deletes itself on closing; it is a child of the
        // window it covers when there is one.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        // Closing the sheet silences what it played.
        QObject::connect(sheet, &QDialog::finished, sheet, [player] {
            if (player) player->stop();
        });
        if (sounds) {
            // Families another app (or an import) installed or removed show in the open sheet.
            selvy::ui::CueLibraryModel& model = sheet->model();
            // The model is the context object, so the connection ends with it and the captured
            // reference is not used afterwards.
            QObject::connect(sounds, &SoundLibraryService::guideFamiliesChanged, &model, [&model] { model.refreshFamilies(model.selectedFamily()); });
            // A family the sheet made (or deleted) reaches the app's family list without waiting
            // for the folder watcher. A reload that lists what the app already knows (a switch of
            // family, a sample added) reads nothing again.
            QObject::connect(&model, &selvy::ui::CueLibraryModel::reloaded, sounds, [sounds, &model] {
                // Should a refresh of the model announce a reload, equal lists also end the
                // exchange between these two connections.
                if (model.families() != sounds->guideVoices()) sounds->guideFamiliesDidChange();
            });
        }
        // This does not wait for the sheet to close: the hook returns while it is shown, and the
        // connections above do the rest.
        sheet->open();
    };
    hooks.openRackImport = [userLibrary, worker, defaults](QWidget* over, const fs::path& guideRoot, std::function<void(const QString&)> imported) {
        auto* sheet = new selvy::ui::GuideRackImportSheet(guideRoot, userLibrary, selvy::ui::GuideRackImportSheet::Hooks::desktop(),
                                                          worker, defaults, over ? over->window() : nullptr);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        QObject::connect(sheet, &selvy::ui::GuideRackImportSheet::imported, sheet, [imported](const QString& family) {
            // Calling an empty function would throw, so the check lets a caller pass none.
            if (imported) imported(family);
        });
        sheet->open();
    };
    return hooks;
}

}  // namespace kestrova
