// Convert: every ready job built into the song library, one after another.
#include "model/ConverterModel.h"

#include "convert/SongBuild.h"
#include "foundation/Text.h"
#include "library/LibraryConverter.h"
#include "model/detail/OffMainThread.h"

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;

/// One Convert run: the jobs to build in order and the settings taken when it started.
struct ConvertRun {
    // Ids rather than copies of the jobs: each job is looked up when its turn comes, so edits made
    // while earlier songs build still count.
    std::vector<selvy::Uuid> jobs;
    // Index of the next job to start. It moves past a job before that job is built, so the
    // callback simply goes on from here.
    size_t next = 0;
    // Copied from the model at the start, like the two fields below, so a setting changed during
    // the run does not split its songs between two folders.
    fs::path library;
    std::optional<fs::path> ableSetTemplate;
    selvy::Environment environment;
};

namespace {

// Fills only what the job knows: an empty key, a tempo of 0 or an empty time signature leaves that
// field of the request unset.
selvy::convert::SongRequest requestFor(const ConvertJob& job, const ConvertRun& run)
{
    selvy::convert::SongRequest request{
        .source = job.isManual ? job.sourceFolder : job.alsURL,
        .libraryFolder = run.library,
        .title = job.meta.title,
        .artist = job.meta.artist,
    };
    if (!job.meta.key.empty()) request.key = job.meta.key;
    if (job.meta.bpm > 0) request.bpm = job.meta.bpm;
    // The request takes the signature with a slash, so a job's "6:8" is passed on as "6/8".
    if (!job.meta.timeSig.empty()) {
        std::string timeSig = job.meta.timeSig;
        std::replace(timeSig.begin(), timeSig.end(), ':', '/');
        request.timeSig = timeSig;
    }
    request.lyricLanes = job.lyricLanes();
    request.ableSetTemplate = run.ableSetTemplate;
    return request;
}

}  // namespace

selvy::Environment ConverterModel::buildEnvironment() const
{
    selvy::Environment environment = m_services.environment;
    environment.userLibrary = userLibrary();
    // A settings domain already named in the host's environment wins over the model's own.
    if (!environment.defaults) environment.defaults = m_services.defaults;
    return environment;
}

void ConverterModel::setJobStatus(const selvy::Uuid& id, ConvertJob::Status status, std::string detail)
{
    // Status and detail change in one update, so the text of an earlier status never stands beside
    // a new one.
    updateJob(id, [&](ConvertJob& job) {
        job.status = status;
        job.detail = std::move(detail);
    });
}

void ConverterModel::convert(const std::optional<std::set<selvy::Uuid>>& only)
{
    if (m_converting || m_jobs.empty()) return;
    // A cancelled chooser leaves the destination unset, and the run ends on the next check with no
    // job touched.
    if (!m_destination && m_services.chooseLibraryFolder)
        if (auto chosen = m_services.chooseLibraryFolder()) setDestination(std::move(chosen));
    if (!m_destination) return;

    std::vector<selvy::Uuid> candidates;
    // Failed jobs are taken again, while a done job is left out even when `only` names it.
    for (const ConvertJob& job : m_jobs)
        if (job.status != ConvertJob::Status::done && (!only || only->count(job.id))) candidates.push_back(job.id);
    if (candidates.empty()) {
        setStatus("All songs are already built: click a song\u2019s green check to rebuild it.");
        return;
    }
    auto run = std::make_shared<ConvertRun>();
    size_t untitled = 0;
    // Works on the collected ids because setting a status changes entries of the job list.
    for (const selvy::Uuid& id : candidates) {
        // A title of blanks alone counts as missing.
        if (selvy::Text::trimHorizontal(job(id)->meta.title).empty()) {
            ++untitled;
            setJobStatus(id, ConvertJob::Status::failed, "Needs a title: its folder and session are named from it.");
        } else {
            run->jobs.push_back(id);
        }
    }
    if (run->jobs.empty()) {
        setStatus(std::string("Give ") + (untitled == 1 ? "this song" : "each song") + " a title before converting.");
        return;
    }
    // Set before the first build starts, so a second call returns at the top while this run is
    // under way.
    setConverting(true);
    const size_t count = run->jobs.size();
    setStatus("Converting " + std::to_string(count) + (count == 1 ? " song" : " songs") + "\u2026");
    run->library = *m_destination;
    run->ableSetTemplate = m_ableSetTemplate;
    run->environment = buildEnvironment();
    // Cleared so that the summary can only reveal a set built in this run.
    setLastConverted(std::nullopt);
    buildNext(std::move(run));
}

void ConverterModel::buildNext(std::shared_ptr<ConvertRun> run)
{
    // A job taken off the list since the run started is skipped; the rest still build.
    while (run->next < run->jobs.size() && !job(run->jobs[run->next])) ++run->next;
    if (run->next == run->jobs.size()) {
        convertSummary();
        return;
    }
    // A copy, since the job may be edited or removed while its song is building.
    const ConvertJob current = *job(run->jobs[run->next]);
    ++run->next;
    setJobStatus(current.id, ConvertJob::Status::working, current.isManual ? "Building\u2026" : "Converting\u2026");
    struct Outcome {
        std::optional<fs::path> set;
        std::string error;
    };
    runOffMainThread(
        this,
        [request = requestFor(current, *run), environment = run->environment]() {
            Outcome outcome;
            // A failure becomes text in the outcome, so the callback marks this one job failed and
            // the run goes on.
            try {
                outcome.set = selvy::convert::buildSong(request, environment).set;
            } catch (const std::exception& failure) {
                outcome.error = failure.what();
            }
            return outcome;
        },
        [this, run, current](Outcome outcome) {
            if (outcome.set) {
                setLastConverted(*outcome.set);
                updateJob(current.id, [&](ConvertJob& built) { built.builtSet = outcome.set; });
                setJobStatus(current.id, ConvertJob::Status::done, "\u2713 " + selvy::LibraryConverter::folderName(current.meta));
                // The draft goes only after the built set and the done status are recorded.
                deleteDraft(current);
            } else {
                // The draft stays, so the next run starts from the same edits.
                setJobStatus(current.id, ConvertJob::Status::failed, "\u26a0\ufe0f " + outcome.error);
            }
            // Reached after success and failure alike; this call is what keeps the run moving, and
            // the last one ends in the summary.
            buildNext(run);
        });
}

void ConverterModel::convertSummary()
{
    setConverting(false);
    size_t done = 0, failed = 0;
    // Counted from the list's statuses, so a job failed for want of a title is included although
    // no build ran for it.
    for (const ConvertJob& each : m_jobs) {
        if (each.status == ConvertJob::Status::done) ++done;
        if (each.status == ConvertJob::Status::failed) ++failed;
    }
    if (failed > 0)
        setStatus("Finished: " + std::to_string(done) + " done, " + std::to_string(failed) + " failed.");
    else
        setStatus("\u2705 Converted " + std::to_string(done) + (done == 1 ? " song" : " songs") + ".");
    // Nothing is revealed when no song of the run succeeded.
    if (m_lastConverted && m_services.reveal) m_services.reveal(*m_lastConverted);
}

}  // namespace kestrova
