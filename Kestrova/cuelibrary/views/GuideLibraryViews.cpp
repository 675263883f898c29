#include "cuelibrary/views/GuideLibraryViews.h"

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
                                                   selvy::UserDefaults* defaults)
{
    selvy::ui::CueFamilyControls::Hooks hooks = selvy::ui::CueFamilyControls::Hooks::desktop();
    hooks.openCueLibrary = [userLibrary, worker, player, defaults](QWidget* over, const std::optional<fs::path>& root, const std::string& family) {
        auto* sheet = new selvy::ui::CueLibrarySheet(selvy::ui::CueLibraryModel::Places{root, userLibrary}, family, std::nullopt,
                                                     selvy::ui::CueLibrarySheet::Hooks::desktop(), worker, player, defaults,
                                                     over ? over->window() : nullptr);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        // Closing the sheet silences what it played.
        QObject::connect(sheet, &QDialog::finished, sheet, [player] {
            if (player) player->stop();
        });
        sheet->open();
    };
    hooks.openRackImport = [userLibrary, worker, defaults](QWidget* over, const fs::path& guideRoot, std::function<void(const QString&)> imported) {
        auto* sheet = new selvy::ui::GuideRackImportSheet(guideRoot, userLibrary, selvy::ui::GuideRackImportSheet::Hooks::desktop(),
                                                          worker, defaults, over ? over->window() : nullptr);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        QObject::connect(sheet, &selvy::ui::GuideRackImportSheet::imported, sheet, [imported](const QString& family) {
            if (imported) imported(family);
        });
        sheet->open();
    };
    return hooks;
}

}  // namespace kestrova
