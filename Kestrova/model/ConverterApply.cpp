// Song Editor edits written into a song that is already built.
#include "model/ConverterModel.h"

#include "importer/MultiTracksImporter.h"
#include "library/SetTitles.h"
#include "model/detail/OffMainThread.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"

namespace kestrova {

namespace fs = std::filesystem;

namespace {

/// An apply's outcome with the snapshot it wrote, whose hashes become the job's baselines.
struct ApplyDone {
    std::variant<ApplyReport, ApplyFailure> outcome;
    std::shared_ptr<const ApplySnapshot> snapshot;
};

}  // namespace

void ConverterModel::applyEditsToBuiltSong(const selvy::Uuid& id,
                                           std::function<void(const std::variant<ApplyReport, ApplyFailure>&)> done)
{
    const ConvertJob* current = job(id);
    if (!current || m_applyingJobIDs.count(id)) return;
    std::set<selvy::Uuid> applying = m_applyingJobIDs;
    applying.insert(id);
    setApplyingJobIDs(std::move(applying));
    // What the settings lend the apply is taken now; what files tell (the guide pack, the User
    // Library, the template's colours, the set's meters) is read by the worker.
    ApplySettings settings;
    settings.guideVoice = m_songChoices.guideVoiceForJob(*current, m_soundLibrary.guideVoice());
    settings.clickOutput = builderOutput(m_settings.clickOutput());
    settings.guideOutput = builderOutput(m_settings.guideOutput());
    settings.laneFollowsTitle = selvy::SetTitles::laneMatchesTitle(m_defaults);
    const bool colorsKnown = sectionColorsKnown();
    runOffMainThread(
        this, m_workers,
        [job = *current, settings, guidePack = m_soundLibrary.guidePackURL(), lookup = libraryLookup(), environment = workerEnvironment(),
         colors = m_sectionColors, chosenTemplate = m_services.templateSet]() mutable {
            environment.userLibrary = lookup.find();
            std::optional<selvy::GuidePackIndex> pack;
            if (guidePack) pack = selvy::GuidePackIndex::build(*guidePack);
            if (!pack) pack = selvy::GuidePackIndex::build(selvy::GuidePack::guideSamplesFolderURL(environment.userLibrary));
            if (pack) settings.guidePack = std::make_shared<const selvy::GuidePackIndex>(std::move(*pack));
            // The hashes that become the baselines are made with the template's colours, so a
            // colour the template gives anyway never counts as an edit.
            settings.defaultColor = colorLookup(
                colors->ensure(chosenTemplate.empty() ? selvy::MultiTracksImporter::tracksTemplateURL() : chosenTemplate));
            auto snapshot = std::make_shared<const ApplySnapshot>(applySnapshot(job, settings));
            return ApplyDone{applyEdits(*snapshot, environment), snapshot};
        },
        [this, id, colorsKnown, done = std::move(done)](ApplyDone result) {
            if (!colorsKnown) emit changed(Property::sectionColorTable);
            const std::variant<ApplyReport, ApplyFailure>& outcome = result.outcome;
            const ApplySnapshot& snapshot = *result.snapshot;
            const ApplyReport* report = std::get_if<ApplyReport>(&outcome);
            if (report) {
                // The baselines become what this apply wrote: edits made meanwhile still show.
                updateJob(id, [&](ConvertJob& applied) {
                    applied.appliedHash = snapshot.editHash;
                    applied.appliedContentHash = snapshot.contentHash;
                    applied.appliedTagsInTitle = snapshot.tagsInTitle;
                    applied.appliedColor = snapshot.color;
                });
            }
            std::set<selvy::Uuid> still = m_applyingJobIDs;
            still.erase(id);
            setApplyingJobIDs(std::move(still));
            if (report)
                if (auto warning = customLaneWarning(report->result)) setLastApplyWarning(std::move(warning));
            if (done) done(outcome);
        });
}

}  // namespace kestrova
