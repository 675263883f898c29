#include "sections/SectionsJobBinding.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace kestrova::sections {

namespace {

/// Calls `visit(field, members)` for each watched field, in the order fields are announced;
/// `members(job)` ties the job's members that make up the field, so one list both compares
/// and copies them.
template <class Visit>
void forEachField(Visit&& visit)
{
    visit(JobField::perfCues, [](auto& job) { return std::tie(job.perfCues); });
    visit(JobField::guideCues, [](auto& job) { return std::tie(job.guideCues, job.guideCuesLoaded); });
    visit(JobField::loopGuideCues, [](auto& job) { return std::tie(job.loopGuideCues); });
    visit(JobField::jumpGuideCues, [](auto& job) { return std::tie(job.jumpGuideCues); });
    visit(JobField::guideLaneSwitches, [](auto& job) { return std::tie(job.loopGuideOn, job.jumpGuideOn); });
    visit(JobField::customLanes, [](auto& job) { return std::tie(job.customLanes); });
    visit(JobField::countIn,
          [](auto& job) { return std::tie(job.countInOn, job.countInBars, job.countInBeforeSong, job.countInSectionsDuringPlayback); });
    visit(JobField::sections,
          [](auto& job) { return std::tie(job.sectionNames, job.sectionBeats, job.sectionNotes, job.sectionColors, job.sectionCueOn); });
    visit(JobField::meterChanges, [](auto& job) { return std::tie(job.meterChanges); });
    visit(JobField::tempoPoints, [](auto& job) { return std::tie(job.tempoPoints); });
    visit(JobField::audioStart, [](auto& job) { return std::tie(job.audioStartSec); });
    visit(JobField::guideImport, [](auto& job) { return std::tie(job.guideImportURL); });
    visit(JobField::guideVoice, [](auto& job) { return std::tie(job.guideVoice); });
    visit(JobField::cueConfirmations, [](auto& job) { return std::tie(job.cueConfirmations); });
    visit(JobField::clickImport, [](auto& job) { return std::tie(job.clickImportURL, job.warpMarkers); });
    visit(JobField::warpModes, [](auto& job) { return std::tie(job.warpModes); });
    visit(JobField::baseTempo, [](auto& job) { return std::tie(job.meta.bpm); });
    visit(JobField::baseMeter, [](auto& job) { return std::tie(job.meta.timeSig); });
    visit(JobField::clickMutes, [](auto& job) { return std::tie(job.clickMutes); });
    visit(JobField::guideMode, [](auto& job) { return std::tie(job.guideModeRaw); });
}

std::vector<JobField> changedFields(const ConvertJob& a, const ConvertJob& b)
{
    std::vector<JobField> fields;
    forEachField([&](JobField field, auto members) {
        if (members(a) != members(b)) fields.push_back(field);
    });
    return fields;
}

}  // namespace

void copyJobFields(ConvertJob& to, const ConvertJob& from, const std::vector<JobField>& fields)
{
    forEachField([&](JobField field, auto members) {
        if (std::find(fields.begin(), fields.end(), field) != fields.end()) members(to) = members(from);
    });
}

SectionsJobBinding::SectionsJobBinding(ConvertJob job, QObject* parent) : QObject(parent), m_job(std::move(job)) {}

bool SectionsJobBinding::edit(const std::function<void(ConvertJob&)>& change)
{
    ConvertJob next = m_job;
    change(next);
    const std::vector<JobField> fields = changedFields(m_job, next);
    if (fields.empty()) return false;
    m_job = std::move(next);
    // Written first: a watcher that edits again (the Loop Guide's cues after a section edit)
    // writes its own fields after these, never a state of the one job older than them.
    emit edited(fields);
    announce(fields);
    return true;
}

void SectionsJobBinding::replace(const ConvertJob& job)
{
    const std::vector<JobField> fields = changedFields(m_job, job);
    // Fields the tab does not watch are taken too, so the job it holds stays the one job.
    m_job = job;
    announce(fields);
}

void SectionsJobBinding::announce(const std::vector<JobField>& fields)
{
    if (fields.empty()) return;
    ++m_revision;
    for (const JobField field : fields) emit fieldChanged(field);
}

}  // namespace kestrova::sections
