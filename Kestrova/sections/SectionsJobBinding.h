#pragma once

#include "job/ConvertJob.h"

#include <QObject>

#include <cstdint>
#include <functional>

namespace kestrova::sections {

/// The fields of a song the Sections tab edits, as the tab watches them.
enum class JobField {
    perfCues,
    guideCues,
    loopGuideCues,
    jumpGuideCues,
    guideLaneSwitches,  ///< loopGuideOn, jumpGuideOn
    customLanes,
    countIn,            ///< countInOn, countInBars, countInBeforeSong, countInSectionsDuringPlayback
    sections,           ///< the five section lists
    meterChanges,
    tempoPoints,
    audioStart,
    guideImport,
    guideVoice,
    cueConfirmations,
    clickImport,        ///< clickImportURL, warpMarkers and the song's tempo
    warpModes,
};

/// The job the Sections tab edits. Every edit goes through `edit`, which compares the fields
/// before and after and announces each field that really changed, once, and then the edit as
/// a whole; an edit that changes nothing announces nothing (a rename to the same text starts
/// no preview render and writes no draft). Lives on the GUI thread.
class SectionsJobBinding : public QObject {
    Q_OBJECT
public:
    explicit SectionsJobBinding(ConvertJob job, QObject* parent = nullptr);

    const ConvertJob& job() const { return m_job; }
    /// Counts the edits that changed something: what the tab keys its memoised lists on.
    uint64_t revision() const { return m_revision; }

    /// Applies `change` to a copy of the job and keeps the copy when a field changed. True when
    /// something changed.
    bool edit(const std::function<void(ConvertJob&)>& change);
    /// Takes a new state of the song from outside the tab (a reload): every field that differs
    /// is announced, but `edited` is not (the change did not come from the tab).
    void replace(ConvertJob job);

signals:
    void fieldChanged(kestrova::sections::JobField field);
    /// After an edit of the tab that changed something: the job is to be written back.
    void edited();

private:
    bool announce(const ConvertJob& before);

    ConvertJob m_job;
    uint64_t m_revision = 0;
};

}  // namespace kestrova::sections
