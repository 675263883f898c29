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
    check(a.clickImportURL == b.clickImportURL && a.warpMarkers == b.warpMarkers && a.meta.bpm == b.meta.bpm, JobField::clickImport);
    check(a.warpModes == b.warpModes, JobField::warpModes);
    return fields;
}

}  // namespace

SectionsJobBinding::SectionsJobBinding(ConvertJob job, QObject* parent) : QObject(parent), m_job(std::move(job)) {}

bool SectionsJobBinding::edit(const std::function<void(ConvertJob&)>& change)
{
    ConvertJob next = m_job;
    change(next);
    std::swap(m_job, next);
    if (!announce(next)) {
        // Fields the tab does not watch may still have been touched: keep them.
        return false;
    }
    emit edited();
    return true;
}

void SectionsJobBinding::replace(ConvertJob job)
{
    std::swap(m_job, job);
    announce(job);
}

bool SectionsJobBinding::announce(const ConvertJob& before)
{
    const std::vector<JobField> fields = changedFields(before, m_job);
    if (fields.empty()) return false;
    ++m_revision;
    for (const JobField field : fields) emit fieldChanged(field);
    return true;
}

}  // namespace kestrova::sections
