#include "sections/SectionsJobBinding.h"

#include <vector>

namespace kestrova::sections {

namespace {

std::vector<JobField> changedFields(const ConvertJob& a, const ConvertJob& b)
{
    std::vector<JobField> fields;
    auto check = [&](bool same, JobField field) {
        if (!same) fields.push_back(field);
    };
    check(a.perfCues == b.perfCues, JobField::perfCues);
    check(a.guideCues == b.guideCues && a.guideCuesLoaded == b.guideCuesLoaded, JobField::guideCues);
    check(a.loopGuideCues == b.loopGuideCues, JobField::loopGuideCues);
    check(a.jumpGuideCues == b.jumpGuideCues, JobField::jumpGuideCues);
    check(a.loopGuideOn == b.loopGuideOn && a.jumpGuideOn == b.jumpGuideOn, JobField::guideLaneSwitches);
    check(a.customLanes == b.customLanes, JobField::customLanes);
    check(a.countInOn == b.countInOn && a.countInBars == b.countInBars && a.countInBeforeSong == b.countInBeforeSong &&
              a.countInSectionsDuringPlayback == b.countInSectionsDuringPlayback,
          JobField::countIn);
    check(a.sectionNames == b.sectionNames && a.sectionBeats == b.sectionBeats && a.sectionNotes == b.sectionNotes &&
              a.sectionColors == b.sectionColors && a.sectionCueOn == b.sectionCueOn,
          JobField::sections);
    check(a.meterChanges == b.meterChanges, JobField::meterChanges);
    check(a.tempoPoints == b.tempoPoints, JobField::tempoPoints);
    check(a.audioStartSec == b.audioStartSec, JobField::audioStart);
    check(a.guideImportURL == b.guideImportURL, JobField::guideImport);
    check(a.guideVoice == b.guideVoice, JobField::guideVoice);
    check(a.cueConfirmations == b.cueConfirmations, JobField::cueConfirmations);
    check(a.clickImportURL == b.clickImportURL && a.warpMarkers == b.warpMarkers, JobField::clickImport);
    check(a.warpModes == b.warpModes, JobField::warpModes);
    check(a.meta.bpm == b.meta.bpm, JobField::baseTempo);
    check(a.meta.timeSig == b.meta.timeSig, JobField::baseMeter);
    check(a.clickMutes == b.clickMutes, JobField::clickMutes);
    check(a.guideModeRaw == b.guideModeRaw, JobField::guideMode);
    return fields;
}

}  // namespace

void copyJobFields(ConvertJob& to, const ConvertJob& from, const std::vector<JobField>& fields)
{
    for (const JobField field : fields) {
        switch (field) {
        case JobField::perfCues: to.perfCues = from.perfCues; break;
        case JobField::guideCues:
            to.guideCues = from.guideCues;
            to.guideCuesLoaded = from.guideCuesLoaded;
            break;
        case JobField::loopGuideCues: to.loopGuideCues = from.loopGuideCues; break;
        case JobField::jumpGuideCues: to.jumpGuideCues = from.jumpGuideCues; break;
        case JobField::guideLaneSwitches:
            to.loopGuideOn = from.loopGuideOn;
            to.jumpGuideOn = from.jumpGuideOn;
            break;
        case JobField::customLanes: to.customLanes = from.customLanes; break;
        case JobField::countIn:
            to.countInOn = from.countInOn;
            to.countInBars = from.countInBars;
            to.countInBeforeSong = from.countInBeforeSong;
            to.countInSectionsDuringPlayback = from.countInSectionsDuringPlayback;
            break;
        case JobField::sections:
            to.sectionNames = from.sectionNames;
            to.sectionBeats = from.sectionBeats;
            to.sectionNotes = from.sectionNotes;
            to.sectionColors = from.sectionColors;
            to.sectionCueOn = from.sectionCueOn;
            break;
        case JobField::meterChanges: to.meterChanges = from.meterChanges; break;
        case JobField::tempoPoints: to.tempoPoints = from.tempoPoints; break;
        case JobField::audioStart: to.audioStartSec = from.audioStartSec; break;
        case JobField::guideImport: to.guideImportURL = from.guideImportURL; break;
        case JobField::guideVoice: to.guideVoice = from.guideVoice; break;
        case JobField::cueConfirmations: to.cueConfirmations = from.cueConfirmations; break;
        case JobField::clickImport:
            to.clickImportURL = from.clickImportURL;
            to.warpMarkers = from.warpMarkers;
            break;
        case JobField::warpModes: to.warpModes = from.warpModes; break;
        case JobField::baseTempo: to.meta.bpm = from.meta.bpm; break;
        case JobField::baseMeter: to.meta.timeSig = from.meta.timeSig; break;
        case JobField::clickMutes: to.clickMutes = from.clickMutes; break;
        case JobField::guideMode: to.guideModeRaw = from.guideModeRaw; break;
        }
    }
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
