// Song Editor edits written into a song that is already built.
#include "model/ConverterModel.h"

#include "library/SetTitles.h"
#include "model/detail/OffMainThread.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"

namespace kestrova {

namespace fs = std::filesystem;

ApplySettings ConverterModel::applySettings(const ConvertJob& job) const
{
    ApplySettings settings;
    std::optional<selvy::GuidePackIndex> pack;
    if (m_guidePackURL) pack = selvy::GuidePackIndex::build(*m_guidePackURL);
    if (!pack) pack = selvy::GuidePackIndex::build(selvy::GuidePack::guideSamplesFolderURL(userLibrary()));
    if (pack) settings.guidePack = std::make_shared<const selvy::GuidePackIndex>(std::move(*pack));
    settings.guideVoice = guideVoiceForJob(job);
    settings.clickOutput = builderOutput(m_clickOutput);
    settings.guideOutput = builderOutput(m_guideOutput);
    settings.laneFollowsTitle = selvy::SetTitles::laneMatchesTitle(m_defaults);
    settings.defaultColor = defaultSectionColor();
    return settings;
}

void ConverterModel::applyEditsToBuiltSong(const selvy::Uuid& id,
                                           std::function<void(const std::variant<ApplyReport, ApplyFailure>&)> done)
{
    const ConvertJob* current = job(id);
    if (!current || m_applyingJobIDs.count(id)) return;
    std::set<selvy::Uuid> applying = m_applyingJobIDs;
    applying.insert(id);
    setApplyingJobIDs(std::move(applying));
    auto snapshot = std::make_shared<const ApplySnapshot>(applySnapshot(*current, applySettings(*current)));
    runOffMainThread(
        this, [snapshot, environment = buildEnvironment()]() { return applyEdits(*snapshot, environment); },
        [this, id, snapshot, done = std::move(done)](std::variant<ApplyReport, ApplyFailure> outcome) {
            const ApplyReport* report = std::get_if<ApplyReport>(&outcome);
            if (report) {
                // The baselines become what this apply wrote: edits made meanwhile still show.
                updateJob(id, [&](ConvertJob& applied) { applied.appliedHash = snapshot->editHash; });
                updateJob(id, [&](ConvertJob& applied) { applied.appliedContentHash = snapshot->contentHash; });
                updateJob(id, [&](ConvertJob& applied) { applied.appliedTagsInTitle = snapshot->tagsInTitle; });
                updateJob(id, [&](ConvertJob& applied) { applied.appliedColor = snapshot->color; });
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
