/*
 * Takes a click recording from file to song: analyze() reads it on a worker, the setters adjust
 * the import, the preview plays it, and apply() edits the job. Worker results come back as posted
 * callbacks that lock m_self weakly, then compare a generation number, so a result that arrives
 * late changes no hits. The user's click sounds travel the same way but are matched by the mutes
 * they were read with. Setters that change what is heard restart a running preview before emitting
 * changed().
 */
#include "sections/SectionsClickImportRun.h"

#include "common/OffMainThread.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace kestrova::sections {

ClickImportRun::ClickImportRun(SectionsJobBinding& binding, ClickPreviewPlayer& player, ClickPreviewRenderer renderer,
                               ClickImportServices services, QObject* parent)
    : QObject(parent),
      m_binding(binding),
      m_services(std::move(services)),
      m_preview(player, std::move(renderer), *m_services.previewPool),
      m_self(std::make_shared<ClickImportRun*>(this))
{
    if (!m_services.analyze) m_services.analyze = analyzeClickRecording;
    connect(&m_preview, &ClickPreviewRun::stateChanged, this, &ClickImportRun::changed);
    // The click mutes are the song's: muted on the Song tab, the preview here follows.
    connect(&m_binding, &SectionsJobBinding::fieldChanged, this, [this](JobField field) {
        // Without pads or a reading under way there is nothing to renew: the next analyze() asks
        // for pads itself.
        if (field == JobField::clickMutes && (m_pads || m_analyzing) && m_binding.job().clickMutes != m_padMutes) loadPads();
    });
}

QThreadPool& ClickImportRun::previewPool() const
{
    return *m_services.previewPool;
}

ClickImportRun::~ClickImportRun()
{
    // Released first, so lock() fails in callbacks still queued and none reaches a run being
    // destroyed. The player is then given back while m_preview still exists.
    m_self.reset();
    m_preview.stop(true);
}

void ClickImportRun::run(std::function<void()> task) const
{
    m_services.runInBackground(std::move(task));
}

bool ClickImportRun::canApply() const
{
    if (!m_import.source || !m_import.hitCount || m_analyzing) return false;
    const std::size_t start = effectiveStartIndex(m_import);
    // Hits before bar 1 do not count: with start 3 and a minimum of 2, five onsets are needed.
    // Subtracting start from the unsigned size() instead would wrap if start were the larger.
    return m_import.onsets.size() >= start + minClickHits;
}

ClickPreviewSong ClickImportRun::song() const
{
    ClickPreviewSong values = m_services.song ? m_services.song() : ClickPreviewSong{};
    // Without a song service the meter stays at the struct's default 4/4 with no meter segments.
    if (!m_services.song) {
        values.isManual = m_binding.job().isManual;
        values.audioStartSec = m_binding.job().audioStartSec;
        values.baseBPM = m_binding.job().meta.bpm;
    }
    if (m_pads) values.pads = *m_pads;
    return values;
}

void ClickImportRun::open(const std::optional<std::filesystem::path>& source)
{
    m_import.source = source;
    analyze();
}

void ClickImportRun::chooseFile(const std::filesystem::path& source)
{
    m_import.source = source;
    analyze();
}

void ClickImportRun::setSubdivision(ClickSubdivision subdivision)
{
    if (subdivision == m_import.subdivision) return;
    m_import.subdivision = subdivision;
    analyze();
}

void ClickImportRun::analyze()
{
    // The hits go away until the new ones arrive, and the preview with them.
    m_preview.stop(true);
    resetClickAnalysis(m_import);
    m_problem.reset();
    // Raised even when there is no source, so clearing the file also drops a reading still under
    // way.
    const std::uint64_t generation = ++m_generation;
    if (!m_import.source) {
        m_analyzing = false;
        emit changed();
        return;
    }
    m_analyzing = true;
    const std::map<std::string, bool>& mutes = m_binding.job().clickMutes;
    // Pads are read along with the first analysis and kept for later ones; they are read again
    // here only if the mutes differ from those they were read with.
    const bool wantPads = m_services.padSetup && (!m_pads || m_padMutes != mutes);
    // The worker gets copies of all it uses. `mutes` is a reference, but capturing it by value
    // copies the map, so later edits to the job do not reach the task.
    run([self = std::weak_ptr(m_self), analyze = m_services.analyze, pads = wantPads ? m_services.padSetup : nullptr, mutes,
         source = *m_import.source, subdivision = m_import.subdivision, generation] {
        ClickAnalysisResult result = analyze(source, subdivision);
        std::optional<preview::ClickLane::PadSetup> setup;
        if (pads) setup = pads(mutes);
        postToThreadOf(QCoreApplication::instance(),
                       [self, source, generation, mutes, result = std::move(result), setup = std::move(setup)]() mutable {
            const std::shared_ptr<ClickImportRun*> alive = self.lock();
            if (!alive) return;
            ClickImportRun& run = **alive;
            // Taken before the generation check because pads depend on the mutes, not on the
            // recording: a superseded reading can still deliver usable ones.
            if (setup) run.takePads(mutes, std::move(*setup));
            // A newer file, subdivision or a close came since: this reading is stale.
            if (generation != run.m_generation) return;
            run.m_analyzing = false;
            if (result.problem) {
                run.m_problem = std::move(result.problem);
            } else {
                takeClickAnalysis(run.m_import, source, result.analysis, run.m_binding.job());
                // Too few hits sets a problem, yet the import keeps what was found, so problem()
                // and a filled import can occur together.
                if (run.m_import.onsets.size() < minClickHits)
                    run.m_problem = clickApplyRefusalText(ClickApplyRefusal::tooFewHits, run.m_import);
            }
            emit run.changed();
        });
    });
    emit changed();
}

void ClickImportRun::loadPads()
{
    if (!m_services.padSetup) return;
    run([self = std::weak_ptr(m_self), pads = m_services.padSetup, mutes = m_binding.job().clickMutes] {
        preview::ClickLane::PadSetup setup = pads(mutes);
        postToThreadOf(QCoreApplication::instance(), [self, mutes, setup = std::move(setup)]() mutable {
            if (const std::shared_ptr<ClickImportRun*> alive = self.lock()) (*alive)->takePads(mutes, std::move(setup));
        });
    });
}

void ClickImportRun::takePads(const std::map<std::string, bool>& mutes, preview::ClickLane::PadSetup pads)
{
    // Sounds read with older mutes are dropped here, so m_pads and m_padMutes are replaced
    // together or not at all.
    if (mutes != m_binding.job().clickMutes) return;
    // Must be read before the assignment below, after which it would be true every time.
    const bool renewed = m_pads.has_value();
    m_pads = std::move(pads);
    m_padMutes = mutes;
    // A preview playing the user's sounds plays them with the new mutes.
    if (renewed && !m_hearOriginal) restartPreview();
}

void ClickImportRun::restartPreview()
{
    m_preview.restartIfActive(m_import, song(), m_hearOriginal);
}

void ClickImportRun::setBarOne(std::size_t startIndex, double nudge)
{
    if (startIndex == m_import.startIndex && nudge == m_import.nudge) return;
    m_import.startIndex = startIndex;
    m_import.nudge = nudge;
    restartPreview();
    emit changed();
}

void ClickImportRun::setMode(ClickTempoMode mode)
{
    if (mode == m_import.mode) return;
    m_import.mode = mode;
    restartPreview();
    emit changed();
}

void ClickImportRun::setNormalizeBPM(double bpm)
{
    if (bpm == m_import.normalizeBPM) return;
    m_import.normalizeBPM = bpm;
    // No restart here: a rendered click keeps its old tempo until the next start or restart reads
    // the new value.
    emit changed();
}

void ClickImportRun::setHearOriginal(bool original)
{
    if (original == m_hearOriginal) return;
    m_hearOriginal = original;
    restartPreview();
    emit changed();
}

void ClickImportRun::toggleListen()
{
    // Preparing counts as active, so a second press during a render cancels it.
    if (m_preview.active()) m_preview.stop(true);
    else if (hasHits()) m_preview.start(m_import, song(), m_hearOriginal);
    emit changed();
}

std::optional<std::string> ClickImportRun::apply()
{
    // Stopping comes before the edit because it puts back the audio start saved when the preview
    // began. Done afterwards, it would overwrite the offset of a newly applied bar 1 with the old
    // one.
    m_preview.stop(true);
    if (m_analyzing || !m_import.hitCount)
        return clickApplyRefusalText(ClickApplyRefusal::tooFewHits, m_import);
    std::optional<ClickApplyRefusal> refusal;
    m_binding.edit([&](ConvertJob& job) { refusal = applyClickImport(m_import, job); });
    if (refusal) return clickApplyRefusalText(*refusal, m_import);
    return std::nullopt;
}

void ClickImportRun::close()
{
    m_preview.stop(true);
    // Makes the pending reading stale. The source and any hits stay in m_import.
    ++m_generation;
    m_analyzing = false;
}

}  // namespace kestrova::sections
