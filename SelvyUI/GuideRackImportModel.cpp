/*
 * Carries the import sheet's choices through reading a preset, listing collections and importing.
 * Each job copies what it needs from the model and runs through onWorker, and a second function
 * then applies the result on the model's thread. Reads and imports share one failure text. An
 * import needs both a rack and a report, so a read has to succeed first.
 */
#include "SelvyUI/GuideRackImportModel.h"

#include "foundation/FolderListing.h"
#include "foundation/HandedOver.h"
#include "packs/GuideFamilies.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <variant>

namespace selvy::ui {

namespace fs = std::filesystem;

namespace {

/// A read or an import: its report, or the sentence of what stopped it.
using Outcome = std::variant<GuideRackImport::Report, std::string>;

// Turns a std::exception into the text side of the outcome, so that it does not escape into the
// pool's thread.
template <class Run>
Outcome attempt(Run run)
{
    try {
        return run();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace

GuideRackImportModel::GuideRackImportModel(fs::path guideRoot, fs::path userLibrary, QThreadPool* worker, QObject* parent)
    : QObject(parent), m_guideRoot(std::move(guideRoot)), m_userLibrary(std::move(userLibrary)), m_worker(worker)
{
}

// `work` may run while the user edits the choices or after the model is gone, so it must capture
// copies and no `this`. `then` may use `this`, as it runs on the model's thread and only while the
// guard holds. Without a worker both run before onWorker returns, so a caller with a busy flag
// sets it beforehand.
template <class Work, class Then>
void GuideRackImportModel::onWorker(Work work, Then then)
{
    if (!m_worker) {
        then(work());
        return;
    }
    QPointer<GuideRackImportModel> guard(this);
    selvy::startHandedOver(*m_worker, [guard, work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            guard.data(),
            selvy::HandedOver([guard, then = std::move(then), result = std::move(result)]() mutable {
                if (guard) then(std::move(result));
            }),
            Qt::QueuedConnection);
    });
}

bool GuideRackImportModel::canImport() const { return m_choices.report && m_choices.importableCount() > 0 && !m_working; }

GuideRackImport::ReadOptions GuideRackImportModel::readOptions() const
{
    // Filled by position, so the order must follow the struct's fields.
    return GuideRackImport::ReadOptions{m_choices.familyPath(), m_choices.searchRoots, m_choices.renamed, m_userLibrary};
}

void GuideRackImportModel::chooseRack(const fs::path& preset)
{
    m_choices.chooseRack(preset);
    m_failure.reset();
    reloadReport();
}

void GuideRackImportModel::reloadReport()
{
    if (!m_choices.rack) return;
    // With reads 4 and 5 under way, 4 is dropped whenever it lands, as the counter stands at 5;
    // m_reading then stays true until 5 lands.
    const uint64_t generation = ++m_readGeneration;
    m_reading = true;
    emit changed();
    onWorker([rack = *m_choices.rack, options = readOptions()] { return attempt([&] { return GuideRackImport::readPreset(rack, options); }); },
             [this, generation](Outcome outcome) {
                 // A read of choices made before the newest one is never shown.
                 if (generation != m_readGeneration) return;
                 m_reading = false;
                 if (auto* report = std::get_if<GuideRackImport::Report>(&outcome)) {
                     m_choices.report = std::move(*report);
                     m_failure.reset();
                 } else {
                     // Without a report canImport() is false until a read succeeds.
                     m_choices.report.reset();
                     m_failure = std::get<std::string>(outcome);
                 }
                 emit changed();
             });
}

void GuideRackImportModel::locateSamples(const fs::path& folder)
{
    // Added before the read, which copies the list of folders when it starts.
    m_choices.searchRoots.push_back(folder);
    reloadReport();
}

std::vector<std::string> GuideRackImportModel::listCollections(const fs::path& guideRoot)
{
    std::vector<std::string> names;
    for (const FolderListing::Entry& entry : FolderListing::entries(guideRoot))
        if (entry.isFolder && GuidePack::isCollectionFolder(entry.path)) names.push_back(entry.name);
    // Compares character codes, so "Tracks" comes before "click".
    std::sort(names.begin(), names.end());
    return names;
}

void GuideRackImportModel::refreshCollections()
{
    onWorker([root = m_guideRoot] { return listCollections(root); },
             [this](std::vector<std::string> names) {
                 m_collections = std::move(names);
                 emit changed();
             });
}

void GuideRackImportModel::performImport()
{
    // The working flag refuses a second import until the first has landed.
    if (!m_choices.rack || !m_choices.report || m_working) return;
    m_working = true;
    emit changed();
    GuideRackImport::ImportOptions options{readOptions(), m_choices.dropped, true};
    onWorker(
        [rack = *m_choices.rack, root = m_guideRoot, options = std::move(options)] {
            return attempt([&] { return GuideRackImport::importRack(rack, root, options); });
        },
        [this](Outcome outcome) {
            m_working = false;
            // The report stays after a failed import, so the user can try again from the same
            // choices; a failed read removes it.
            if (auto* failure = std::get_if<std::string>(&outcome)) {
                m_failure = *failure;
                emit changed();
                return;
            }
            const auto& report = std::get<GuideRackImport::Report>(outcome);
            // Fewer cues written than the rack could give is no success: the sheet says which.
            if (auto unwritten = GuideRackImportChoices::unwrittenMessage(report)) {
                m_failure = std::move(unwritten);
                emit changed();
                return;
            }
            m_failure.reset();
            // The state is settled before listeners hear of the success, and `finished` goes last
            // because the sheet closes on it.
            emit changed();
            emit imported(QString::fromStdString(report.family));
            emit finished();
        });
}

}  // namespace selvy::ui
