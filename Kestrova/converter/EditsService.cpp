/*
 * Compares a library song's edit hash with the one its last apply left, and runs applies on a
 * worker thread. The comparison uses the template's section colours, held in one shared table that
 * the file queue, an apply or an outside offer can fill. An apply copies the job on the main
 * thread, lets the worker complete the inputs and write the edits, then returns to the main thread
 * to move the baselines, clear the applying mark and report.
 */
#include "converter/EditsService.h"

#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ParsedSetCache.h"
#include "converter/JobListService.h"
#include "common/OffMainThread.h"
#include "common/StoredValues.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"

#include <QThreadPool>

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

/// An apply's outcome with the snapshot it wrote, whose hashes become the job's baselines.
struct ApplyDone {
    std::variant<ApplyReport, ApplyFailure> outcome;
    std::shared_ptr<const ApplySnapshot> snapshot;
};

}  // namespace

EditsService::EditsService(JobListService& jobs, QThreadPool& fileWork, QThreadPool& workers,
                           std::shared_ptr<selvy::ParsedSetCache> templates, fs::path templateSet, ApplyInputsOf applyInputs,
                           QObject* parent)
    : QObject(parent), m_jobs(jobs), m_fileWork(fileWork), m_workers(workers), m_templates(std::move(templates)),
      m_templateSet(std::move(templateSet)), m_applyInputs(std::move(applyInputs))
{
}

EditsService::~EditsService() = default;

fs::path EditsService::templateIn(const fs::path& chosen)
{
    return chosen.empty() ? selvy::MultiTracksImporter::tracksTemplateURL() : chosen;
}

std::optional<std::string> EditsService::templateColorHex(std::string_view sectionName) const
{
    const auto table = m_sectionColors->table();
    return table ? SectionColors::colorHexIn(*table, sectionName) : std::nullopt;
}

DefaultSectionColor EditsService::defaultSectionColor() const { return SectionColors::lookup(m_sectionColors->table()); }

std::function<DefaultSectionColor()> EditsService::templateSectionColors() const
{
    // Captures copies of the shared pointers and the path instead of `this`, so a worker can call
    // it without touching the service's members.
    return [colors = m_sectionColors, chosen = m_templateSet, templates = m_templates] {
        return SectionColors::lookup(colors->ensure(templateIn(chosen), templates.get()));
    };
}

void EditsService::announceSectionColors() { emit sectionColorTableChanged(); }

bool EditsService::sectionColorsKnown() const { return m_sectionColors->table() != nullptr; }

bool EditsService::needsSectionColors(const ConvertJob& job)
{
    // The three lists may differ in length, and a section counts only where all of them have an
    // entry: with 5 names, 4 beats and 2 colours, only the first 2 colours are looked at.
    const size_t count = std::min({job.sectionNames.size(), job.sectionBeats.size(), job.sectionColors.size()});
    for (size_t i = 0; i < count; ++i)
        if (!selvy::Text::trimHorizontal(job.sectionColors[i]).empty()) return true;
    return false;
}

void EditsService::loadSectionColors()
{
    // Finding the installed template asks the file system too, so the worker does it.
    runOffMainThread(
        this, m_fileWork,
        [colors = m_sectionColors, chosen = m_templateSet, templates = m_templates] {
            return colors->ensure(templateIn(chosen), templates.get()) != nullptr;
        },
        [this](bool) { emit sectionColorTableChanged(); });
}

void EditsService::offerSectionColors(SectionColors::Table table)
{
    m_sectionColors->offer(std::move(table));
    emit sectionColorTableChanged();
}

bool EditsService::hasUnappliedEdits(const fs::path& setFile) const
{
    const auto& jobs = m_jobs.list();
    const auto found = std::find_if(jobs.begin(), jobs.end(), [&](const ConvertJob& job) { return job.alsURL == setFile; });
    if (found == jobs.end() || !found->loadedFromLibrary) return false;
    // Comes before the hash is made: without the table, a section coloured just as the template
    // colours it could pass for an edit. A job without section colours is compared at once.
    if (!sectionColorsKnown() && needsSectionColors(*found)) return false;
    return found->editHash(defaultSectionColor()) != found->appliedHash;
}

void EditsService::setLastApplyWarning(std::optional<std::string> warning)
{
    if (stored::assign(m_lastApplyWarning, std::move(warning))) emit lastApplyWarningChanged(m_lastApplyWarning);
}

void EditsService::setApplyingJobIDs(std::set<selvy::Uuid> ids)
{
    if (stored::assign(m_applyingJobIDs, std::move(ids))) emit applyingJobIDsChanged(m_applyingJobIDs);
}

void EditsService::applyEditsToBuiltSong(const selvy::Uuid& id, std::function<void(const std::variant<ApplyReport, ApplyFailure>&)> done)
{
    const ConvertJob* current = m_jobs.job(id);
    // Two applies of one job could write the same set at once, so the second is dropped. `done` is
    // not called for it, nor for an unknown id.
    if (!current || m_applyingJobIDs.count(id)) return;
    std::set<selvy::Uuid> applying = m_applyingJobIDs;
    applying.insert(id);
    setApplyingJobIDs(std::move(applying));
    // What the settings lend the apply is taken now; what files tell (the guide pack, the User
    // Library, the template's colours, the set's meters) is read by the worker.
    ApplyInputs inputs = m_applyInputs ? m_applyInputs(*current) : ApplyInputs{};
    // Noted before the worker starts, because the worker may fill the shared table; asked
    // afterwards, it could not tell that the colours were still unread when this apply began.
    const bool colorsKnown = sectionColorsKnown();
    runOffMainThread(
        this, m_workers,
        [job = *current, inputs = std::move(inputs), colorsOf = templateSectionColors()]() mutable {
            selvy::Environment& environment = inputs.environment;
            // Has to come first: the fallback guide pack below is looked up from this User
            // Library.
            if (inputs.findUserLibrary) environment.userLibrary = inputs.findUserLibrary();
            ApplySettings& settings = inputs.settings;
            std::optional<selvy::GuidePackIndex> pack;
            if (inputs.guidePack) pack = selvy::GuidePackIndex::build(*inputs.guidePack);
            if (!pack) pack = selvy::GuidePackIndex::build(selvy::GuidePack::guideSamplesFolderURL(environment.userLibrary));
            if (pack) settings.guidePack = std::make_shared<const selvy::GuidePackIndex>(std::move(*pack));
            // The hashes that become the baselines are made with the template's colours, so a
            // colour the template gives anyway never counts as an edit.
            settings.defaultColor = colorsOf();
            // The write and the baseline hashes both come from this one snapshot, so the baselines
            // describe what was written even if the listed job changes meanwhile.
            auto snapshot = std::make_shared<const ApplySnapshot>(applySnapshot(job, settings));
            return ApplyDone{applyEdits(*snapshot, environment), snapshot};
        },
        [this, id, colorsKnown, done = std::move(done)](ApplyDone result) {
            if (!colorsKnown) emit sectionColorTableChanged();
            const std::variant<ApplyReport, ApplyFailure>& outcome = result.outcome;
            const ApplySnapshot& snapshot = *result.snapshot;
            const ApplyReport* report = std::get_if<ApplyReport>(&outcome);
            if (report) {
                // The baselines become what this apply wrote: edits made meanwhile still show.
                m_jobs.updateJob(id, [&](ConvertJob& applied) {
                    // Suppose the job was applied at hash B and edited to C while the worker ran:
                    // the baseline becomes B, and C still differs from it. Hashing the listed job
                    // here would pass C off as applied. If the job has left the list, nothing is
                    // changed.
                    applied.appliedHash = snapshot.editHash;
                    applied.appliedContentHash = snapshot.contentHash;
                    applied.appliedTagsInTitle = snapshot.tagsInTitle;
                    applied.appliedColor = snapshot.color;
                });
            }
            // Starts from the present set, not from one captured at the start: another job's apply
            // may have begun or ended meanwhile, and an old copy would undo that.
            std::set<selvy::Uuid> still = m_applyingJobIDs;
            still.erase(id);
            setApplyingJobIDs(std::move(still));
            if (report) {
                std::optional<std::string> warning = customLaneWarning(report->result);
                if (auto aside = backupSetAsideWarning(*report)) warning = warning ? *warning + " " + *aside : *aside;
                if (auto unrecorded = backupUnrecordedWarning(*report)) warning = warning ? *warning + " " + *unrecorded : *unrecorded;
                if (warning) setLastApplyWarning(std::move(warning));
            }
            // Runs last, so the callback finds the baselines and the applying set up to date and
            // may start another apply of the same job.
            if (done) done(outcome);
        });
}

}  // namespace kestrova
