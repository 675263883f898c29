/*
 * Keeps the state of one voice report's sheet and runs its file work as a chain of jobs, one at a
 * time. A match or an added recording is queued by enqueue; startNext takes the front job to the
 * pool, reads the family again on the same worker and hands the result back, where the callback
 * starts the next job. The sheet's choices and the aliases feed two derived indexes that answer
 * the menus' questions, so refreshDerived has to follow a change to either.
 */
#include "batch/CuesReportSession.h"

#include "foundation/Text.h"
#include "common/OffMainThread.h"
#include "packs/FamilyAliases.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuidePackIndex.h"

#include <QThreadPool>

#include <exception>
#include <utility>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

/// The pack as it is now; none when there is no pack folder or it holds no recording.
std::optional<selvy::GuidePackIndex> indexOf(const std::optional<fs::path>& pack)
{
    if (!pack) return std::nullopt;
    return selvy::GuidePackIndex::build(*pack);
}

}  // namespace

CuesReportSession::CuesReportSession(librarytexts::CuesReport report, Services services, QObject* parent)
    : QObject(parent), m_report(std::move(report)), m_services(std::move(services))
{
    refreshDerived();
    // Nothing to offer for a run that used the generated voice.
    if (!m_report.generate) enqueue({});
}

bool CuesReportSession::canAddRecording() const
{
    // The tests run left to right, so an unset guidePack is not called, which would throw
    // std::bad_function_call.
    return m_services.workers && m_services.guidePack && m_services.guidePack().has_value();
}

std::optional<std::string> CuesReportSession::currentRecording(const std::string& cue) const
{
    // The sheet's choice hides the run's pair: when the run matched "Bridge" to "Hit A" and the
    // sheet chose "Hit B", the answer is "Hit B".
    if (const auto chosen = m_cueMatches.find(cue); chosen != m_cueMatches.end()) return chosen->second;
    for (const auto& [matched, recording] : m_report.matched)
        if (matched == cue) return recording;
    return std::nullopt;
}

bool CuesReportSession::recordingInUse(const std::string& recording, const std::string& cue) const
{
    return cuesreport::recordingInUse(recording, cue, currentRecording(cue), m_sharing, m_inUse);
}

std::vector<std::string> CuesReportSession::cuesSharingRecording(const std::string& cue) const
{
    return cuesreport::cuesSharingRecording(cue, currentRecording(cue), m_sharing);
}

void CuesReportSession::refreshDerived()
{
    // Both indexes are rebuilt whole, so a cue that moved to another recording also vanishes from
    // the list of its former one.
    m_sharing = cuesreport::sharingIndex(cuesreport::effectiveMatches(m_report, m_cueMatches));
    m_inUse = cuesreport::inUseSet(m_aliases, m_report.usedWavs);
}

void CuesReportSession::matchCue(const std::string& cue, const std::string& recording)
{
    m_cueMatches[cue] = recording;
    refreshDerived();
    // The job carries its own copies of the cue, the names and the report, so on the worker it
    // reads no member of this object.
    enqueue([cue, recording, report = m_report](const fs::path& userLibrary, const std::optional<fs::path>& pack) {
        const std::optional<selvy::GuidePackIndex> index = indexOf(pack);
        const cuesreport::CueMatchOutcome outcome = cuesreport::matchCue(cue, recording, report, userLibrary, index ? &*index : nullptr);
        Step step;
        step.problems = outcome.problems;
        return step;
    });
    emit changed();
}

void CuesReportSession::addRecording(const std::string& cue, const fs::path& file)
{
    enqueue([cue = selvy::Text::trimWhitespace(cue), file, family = m_report.family](const fs::path& userLibrary, const std::optional<fs::path>&) {
        Step step;
        try {
            selvy::GuidePack::importSample(file, cue, family, userLibrary);
            step.imported = true;
        } catch (const std::exception& error) {
            // Caught here, the refusal becomes a problem line: imported stays false, and the
            // family is still read again after the step.
            step.problems.push_back(error.what());
        }
        return step;
    });
    emit changed();
}

void CuesReportSession::enqueue(Work work)
{
    if (!m_services.workers) return;
    m_queue.push_back(std::move(work));
    // While a job runs, its callback takes the next one from the queue; starting here as well
    // would let two jobs overlap.
    if (!m_running) startNext();
}

void CuesReportSession::startNext()
{
    if (m_queue.empty()) {
        m_running = false;
        emit changed();
        return;
    }
    m_running = true;
    Work work = std::move(m_queue.front());
    m_queue.pop_front();
    // Asked anew for each job and before leaving the main thread, where this callback belongs.
    const std::optional<fs::path> pack = m_services.guidePack ? m_services.guidePack() : std::nullopt;
    runOffMainThread(
        this, *m_services.workers,
        [work = std::move(work), pack, lookup = m_services.userLibrary, family = m_report.family] {
            const fs::path userLibrary = lookup ? lookup() : fs::path();
            // The constructor queues an empty job, which goes straight to reading the family.
            Step step = work ? work(userLibrary, pack) : Step{};
            // The family is read after the step, so the menus show what the step left on disk.
            const std::optional<selvy::GuidePackIndex> index = indexOf(pack);
            step.recordings = cuesreport::familyCueNames(index ? &*index : nullptr, family);
            step.aliases = selvy::GuidePack::aliases(family, userLibrary);
            return step;
        },
        [this](Step step) {
            // The recordings and aliases replace the former ones, while problems pile up over the
            // session.
            m_recordings = std::move(step.recordings);
            m_aliases = std::move(step.aliases);
            m_problems.insert(m_problems.end(), step.problems.begin(), step.problems.end());
            refreshDerived();
            if (step.imported && m_services.refreshVoices) m_services.refreshVoices(m_report.family);
            startNext();
        });
}

}  // namespace kestrova
