/*
 * Runs one import at a time and turns its end into a signal or one line of text. The work uses
 * only copies and may run on the pool, while the model's own fields are touched on its own thread,
 * before the start and again in `land`. Listeners get `changed` at the start and at the end, then
 * `familiesChanged` if something was added.
 */
#include "SelvyUI/GuideFamilyImportModel.h"

#include "foundation/HandedOver.h"
#include "packs/PackImport.h"

#include <QPointer>
#include <QThreadPool>

#include <variant>
#include <vector>

namespace selvy::ui {

namespace fs = std::filesystem;

GuideFamilyImportModel::GuideFamilyImportModel(fs::path userLibrary, QThreadPool* worker, QObject* parent)
    : QObject(parent), m_userLibrary(std::move(userLibrary)), m_worker(worker)
{
}

std::string GuideFamilyImportModel::importErrorMessage(const std::exception& error)
{
    // The switch has no default, so a kind without a case would leave it and get the general line
    // at the end.
    if (const auto* known = dynamic_cast<const GuidePack::ImportError*>(&error)) {
        switch (known->kind()) {
        case GuidePack::ImportError::Kind::noAudio: return "No audio files found in that folder or zip.";
        case GuidePack::ImportError::Kind::emptyName: return "Couldn't work out a family name.";
        // The reason names the entry that was refused, which the user needs to see.
        case GuidePack::ImportError::Kind::unzipFailed: return "Couldn't unzip that file. " + std::string(error.what());
        }
    }
    return "Import failed: " + std::string(error.what());
}

void GuideFamilyImportModel::importFromFolderOrZip(const fs::path& chosen)
{
    if (m_importing) return;
    m_importError.reset();
    m_importing = true;
    emit changed();

    // The families added, or the line of what stopped the import.
    using Outcome = std::variant<std::vector<std::string>, std::string>;
    // Holds its own copies of both paths and no `this`, as it may still run after the model is
    // gone. A std::exception becomes text here because it must not escape from a pool task.
    auto work = [chosen, userLibrary = m_userLibrary]() -> Outcome {
        try {
            return GuidePack::importPack(chosen, userLibrary);
        } catch (const std::exception& error) {
            return importErrorMessage(error);
        }
    };
    auto land = [this](Outcome outcome) {
        // Cleared before the signals, so listeners read the finished state.
        m_importing = false;
        if (const auto* families = std::get_if<std::vector<std::string>>(&outcome)) {
            if (families->empty()) m_importError = nothingFound;
            emit changed();
            if (!families->empty()) emit familiesChanged(QString::fromStdString(families->front()));
            return;
        }
        m_importError = std::get<std::string>(outcome);
        emit changed();
    };
    if (!m_worker) {
        land(work());
        return;
    }
    // A model destroyed meanwhile leaves the guard null, and the outcome is dropped.
    QPointer<GuideFamilyImportModel> guard(this);
    selvy::startHandedOver(*m_worker, [guard, work = std::move(work), land = std::move(land)]() mutable {
        Outcome outcome = work();
        QMetaObject::invokeMethod(
            guard.data(),
            selvy::HandedOver([guard, land = std::move(land), outcome = std::move(outcome)]() mutable {
                if (guard) land(std::move(outcome));
            }),
            Qt::QueuedConnection);
    });
}

}  // namespace selvy::ui
