#pragma once

#include "job/ConvertJob.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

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
    clickImport,        ///< clickImportURL, warpMarkers
    warpModes,
    baseTempo,          ///< meta.bpm: the song's tempo, the Song tab's and the click import's
    baseMeter,          ///< meta.timeSig: the song's base meter, the Song tab's
    clickMutes,         ///< the click pads the song mutes, the Song tab's
    guideMode,          ///< guideModeRaw: the song's own guide choice, the Song tab's
};

/// Copies the fields of `from` that `fields` name into `to`, leaving every other field of `to`
/// as it is: an edit lands in the one job without undoing what other views wrote there.
void copyJobFields(ConvertJob& to, const ConvertJob& from, const std::vector<JobField>& fields);

/// Writes the named fields of the tab's job into the one job the editor edits (and saves its
/// draft).
using JobWrite = std::function<void(const ConvertJob& job, const std::vector<JobField>& fields)>;

/// The Sections tab's view of the one job the Song Editor edits. It holds the job as last seen
/// so the tab's memoised lists and workers read a stable value, and it never writes that value
/// back whole: every edit goes through `edit`, which compares the fields before and after,
/// tells `edited` which fields changed (their owner writes exactly those into the one job),
/// and then announces each changed field once; an edit that changes nothing announces nothing
/// (a rename to the same text starts no preview render and writes no draft). A change made
/// anywhere else comes in through `replace`, so the tab redraws and its previews follow.
/// Lives on the GUI thread.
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
    /// Takes the song as it stands now in the one job (another view edited it, or a reload):
    /// every watched field that differs is announced, but `edited` is not (the change did not
    /// come from the tab). A state whose watched fields all match announces nothing.
    void replace(const ConvertJob& job);

signals:
    void fieldChanged(kestrova::sections::JobField field);
    /// An edit of the tab changed these fields: they are to be written into the one job. Told
    /// before the fields are announced, so a watcher's own follow-up edit is written after it.
    void edited(const std::vector<kestrova::sections::JobField>& fields);

private:
    void announce(const std::vector<JobField>& fields);

    ConvertJob m_job;
    uint64_t m_revision = 0;
};

}  // namespace kestrova::sections
