// The Song Library's selected song: its reads, its timing warning, opening it in the Song Editor
// and writing its edits back.
#include "model/SongLibraryModel.h"

#include "model/ConvertJob.h"
#include "model/EditsService.h"
#include "model/JobListService.h"
#include "model/LibraryJobData.h"
#include "model/SongChoicesService.h"
#include "model/SongLibraryModelImpl.h"
#include "model/SongLibraryReads.h"
#include "model/SoundLibraryService.h"
#include "model/TemplatePads.h"
#include "model/detail/OffMainThread.h"

#include <fmt/format.h>

#include <variant>

namespace kestrova {

namespace fs = std::filesystem;

// ---- Selection and reads ------------------------------------------------------------------

void SongLibraryModel::select(std::optional<fs::path> set)
{
    if (m_selected == set) {
        if (set) refreshInspection(*set);
        return;
    }
    m_selected = std::move(set);
    emit selectionChanged(m_selected);
    if (m_selected) refreshInspection(*m_selected);
}

const selvy::cards::SongInspection* SongLibraryModel::inspection(const fs::path& set) const
{
    const auto found = m_inspections.find(set);
    return found == m_inspections.end() ? nullptr : &found->second;
}

const SongMapData* SongLibraryModel::mapData(const fs::path& set) const
{
    const auto found = m_maps.find(set);
    return found == m_maps.end() ? nullptr : &found->second;
}

const std::vector<float>* SongLibraryModel::mapPeaks(const fs::path& set) const
{
    const auto found = m_peaks.find(set);
    return found == m_peaks.end() ? nullptr : &found->second;
}

void SongLibraryModel::refreshInspection(const fs::path& set)
{
    const selvy::Environment environment = m_services.environment ? m_services.environment() : selvy::Environment{};
    const auto findUserLibrary = m_services.findUserLibrary;
    const auto withUserLibrary = [findUserLibrary](selvy::Environment env) {
        if (env.userLibrary.empty() && findUserLibrary) env.userLibrary = findUserLibrary();
        return env;
    };
    std::atomic<int64_t>* parsed = &m_impl->setsParsed;

    if (m_services.loadPeaks && !m_peaks.count(set) && m_impl->peaksReading.insert(set).second) {
        runOffMainThread(
            this, m_impl->reads, [set, load = m_services.loadPeaks] { return load(set); },
            [this, set](std::optional<std::vector<float>> peaks) {
                m_impl->peaksReading.erase(set);
                // A song playing no audio gets no entry, so a later selection tries again.
                if (!peaks) return;
                m_peaks[set] = std::move(*peaks);
                emit mapPeaksChanged(set);
            });
    }
    if (!m_maps.count(set) && m_impl->mapsReading.insert(set).second) {
        runOffMainThread(
            this, m_impl->reads, [set, environment, withUserLibrary, parsed] {
                return SongLibraryReads::readMapData(set, withUserLibrary(environment), *parsed);
            },
            [this, set](SongMapData data) {
                m_impl->mapsReading.erase(set);
                m_maps[set] = std::move(data);
                emit mapDataChanged(set);
            });
    }
    if (!m_inspections.count(set) && m_impl->inspectionsReading.insert(set).second) {
        std::function<std::map<std::string, std::string>()> samples;
        if (m_services.clickSamplesReader) samples = m_services.clickSamplesReader();
        runOffMainThread(
            this, m_impl->reads, [set, samples = std::move(samples), environment, withUserLibrary, parsed] {
                return SongLibraryReads::readInspection(set, samples ? samples() : std::map<std::string, std::string>{},
                                                        withUserLibrary(environment), *parsed);
            },
            [this, set](selvy::cards::SongInspection read) {
                m_impl->inspectionsReading.erase(set);
                m_inspections[set] = std::move(read);
                emit inspectionChanged(set);
            });
    }
}

void SongLibraryModel::forgetInspection(const fs::path& set)
{
    m_inspections.erase(set);
    m_maps.erase(set);
}

// ---- Timing warning -----------------------------------------------------------------------

std::vector<selvy::racks::TimingMismatch> SongLibraryModel::timingMismatches(const fs::path& set) const
{
    const selvy::songcard::SongCard* found = card(set);
    const LibrarySong* listed = song(set);
    if (!found || !listed) return {};
    selvy::racks::CardTiming timing{found->version, std::nullopt, std::nullopt};
    if (!found->alsTimeSig.empty()) timing.alsTimeSig = found->alsTimeSig;
    if (found->alsTempo > 0) timing.alsTempo = found->alsTempo;
    return selvy::racks::timingMismatches(timing, listed->displayName);
}

bool SongLibraryModel::showsTimingWarning(const fs::path& set) const
{
    const auto mismatches = timingMismatches(set);
    if (mismatches.empty()) return false;
    if (!m_services.songChoices) return true;
    const auto& dismissed = m_services.songChoices->timingWarningDismissed();
    const auto found = dismissed.find(set.string());
    return found == dismissed.end() || found->second != selvy::cards::timingWarningSignature(mismatches);
}

void SongLibraryModel::dismissTimingWarning(const fs::path& set)
{
    const auto mismatches = timingMismatches(set);
    if (mismatches.empty() || !m_services.songChoices) return;
    std::map<std::string, std::string> dismissed = m_services.songChoices->timingWarningDismissed();
    dismissed[set.string()] = selvy::cards::timingWarningSignature(mismatches);
    m_services.songChoices->setTimingWarningDismissed(std::move(dismissed));
}

// ---- Song Editor and edits ----------------------------------------------------------------

const ConvertJob* SongLibraryModel::jobFor(const fs::path& set) const
{
    if (!m_services.jobs) return nullptr;
    for (const ConvertJob& job : m_services.jobs->list())
        if (job.alsURL == set) return &job;
    return nullptr;
}

bool SongLibraryModel::hasUnappliedEdits(const fs::path& set) const
{
    const ConvertJob* job = jobFor(set);
    return job && job->loadedFromLibrary && m_services.edits && m_services.edits->hasUnappliedEdits(set);
}

bool SongLibraryModel::isApplying(const fs::path& set) const
{
    const ConvertJob* job = jobFor(set);
    return job && m_services.edits && m_services.edits->applyingJobIDs().count(job->id) > 0;
}

void SongLibraryModel::openInSongEditor(const fs::path& set)
{
    const LibrarySong* listed = song(set);
    if (!listed || !m_services.jobs) return;
    if (isLocked(set)) {
        m_upgradeSong = *listed;
        emit upgradeSongChanged(m_upgradeSong);
        return;
    }
    if (const ConvertJob* job = jobFor(set)) {
        const selvy::Uuid id = job->id;
        m_services.jobs->setOpenEditorForJobID(id);
        emit songEditorRequested(id);
        const auto read = m_impl->jobReadStamps.find(id);
        if (read == m_impl->jobReadStamps.end() || job->libraryLoading) return;
        // A set rewritten since the job was read (a batch, Live, another apply) is read again
        // unless the job holds edits: those stay, and their apply is refused.
        runOffMainThread(
            this, m_impl->reads, [set] { return SongLibraryReads::setStamp(set); },
            [this, id, set, was = read->second](std::optional<fs::file_time_type> now) {
                if (!now || *now == was) return;
                const ConvertJob* current = m_services.jobs->job(id);
                if (!current || current->libraryLoading || hasUnappliedEdits(set)) return;
                m_services.jobs->updateJob(id, [](ConvertJob& reading) { reading.libraryLoading = true; });
                loadJob(id, set);
            });
        return;
    }
    ConvertJob job = placeholderLibraryJob(*listed);
    const selvy::Uuid id = job.id;
    m_services.jobs->append(std::move(job));
    m_services.jobs->setOpenEditorForJobID(id);
    emit songEditorRequested(id);
    loadJob(id, set);
}

void SongLibraryModel::loadJob(const selvy::Uuid& id, const fs::path& set)
{
    std::function<std::vector<std::string>()> pads;
    if (m_services.templatePads) pads = m_services.templatePads->clickPadsReader();
    std::string voice;
    if (m_services.songChoices) {
        const auto& overrides = m_services.songChoices->songVoiceOverride();
        if (const auto found = overrides.find(set.string()); found != overrides.end()) voice = found->second;
    }
    if (voice.empty() && m_services.soundLibrary) voice = m_services.soundLibrary->guideVoice();
    selvy::Environment environment = m_services.environment ? m_services.environment() : selvy::Environment{};
    struct Read {
        std::optional<fs::file_time_type> stamp;
        LibraryJobData data;
    };
    runOffMainThread(
        this, m_impl->reads,
        [set, pads, voice, environment, findUserLibrary = m_services.findUserLibrary, parsed = &m_impl->setsParsed]() mutable {
            if (environment.userLibrary.empty() && findUserLibrary) environment.userLibrary = findUserLibrary();
            Read read;
            // The time is taken first: a rewrite during the read counts as one after it.
            read.stamp = SongLibraryReads::setStamp(set);
            read.data = LibraryJobData::read(set, pads ? pads() : std::vector<std::string>{}, voice, environment);
            ++*parsed;
            return read;
        },
        [this, id](Read read) {
            // The job may have been removed, or the list cleared, while the set was read.
            const ConvertJob* job = m_services.jobs->job(id);
            if (!job) return;
            const DefaultSectionColor color = m_services.edits ? m_services.edits->defaultSectionColor() : DefaultSectionColor{};
            m_services.jobs->updateJob(id, [&](ConvertJob& filled) { fillLibraryJob(filled, read.data, color); });
            if (read.stamp) m_impl->jobReadStamps[id] = *read.stamp;
            emit editsStateChanged();
            if (!m_services.warmPreview) return;
            const ConvertJob* filled = m_services.jobs->job(id);
            if (!filled) return;
            // The song's own stems folder (its "_MultiTracks"), where a built song keeps them.
            detail::startHandedOver(m_impl->reads, [warm = m_services.warmPreview, folder = filled->stemsFolderPath()] {
                const BackgroundNiceness nicer;
                warm(folder);
            });
        });
}

void SongLibraryModel::applySongEdits(const fs::path& set)
{
    const ConvertJob* job = jobFor(set);
    if (!job || !m_services.edits) return;
    const selvy::Uuid id = job->id;
    const auto read = m_impl->jobReadStamps.find(id);
    const std::optional<fs::file_time_type> was =
        read == m_impl->jobReadStamps.end() ? std::nullopt : std::optional<fs::file_time_type>(read->second);
    runOffMainThread(
        this, m_impl->reads, [set] { return SongLibraryReads::setStamp(set); },
        [this, id, set, was](std::optional<fs::file_time_type> now) {
            if (was && now && *now != was) {
                const LibrarySong* listed = song(set);
                const std::string name = listed ? listed->displayName : set.stem().string();
                m_applyMessage = fmt::format("\u201c{}\u201d changed on disk after it was opened in the Song Editor, so its edits were not "
                                             "written: they would undo that change. Remove the song from the list and open it again "
                                             "from the Library to edit it as it is now.",
                                             name);
                emit applyMessageChanged(m_applyMessage);
                return;
            }
            m_services.edits->applyEditsToBuiltSong(id, [this, id, set](const std::variant<ApplyReport, ApplyFailure>& result) {
                if (const auto* failure = std::get_if<ApplyFailure>(&result)) {
                    m_applyMessage = failure->message;
                    emit applyMessageChanged(m_applyMessage);
                    return;
                }
                // The set is the job's again: a later open finds them in step.
                runOffMainThread(
                    this, m_impl->reads, [set] { return SongLibraryReads::setStamp(set); },
                    [this, id, set](std::optional<fs::file_time_type> written) {
                        if (written) m_impl->jobReadStamps[id] = *written;
                        forgetInspection(set);
                        if (m_selected == set) refreshInspection(set);
                    });
                emit editsStateChanged();
            });
        });
}

void SongLibraryModel::clearUpgradeSong()
{
    if (!m_upgradeSong) return;
    m_upgradeSong.reset();
    emit upgradeSongChanged(std::nullopt);
}

void SongLibraryModel::clearApplyMessage()
{
    if (!m_applyMessage) return;
    m_applyMessage.reset();
    emit applyMessageChanged(std::nullopt);
}

}  // namespace kestrova
