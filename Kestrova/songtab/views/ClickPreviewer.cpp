/*
 * Plays a short audition of one song's click in stages. The press checks tempo and meter on the
 * calling thread, waits for the template's pads, has the sample files found through the background
 * runner, and queues the result back to the object's thread for playing. One request number,
 * raised by each stop, ties the stages together: a stage that finds a different number drops its
 * result.
 */
#include "songtab/views/ClickPreviewer.h"

#include "songtab/ClickPreviewTempo.h"
#include "cuelibrary/ClickSoundsService.h"
#include "converter/JobListService.h"
#include "cuelibrary/TemplatePads.h"
#include "preview/ClickLane.h"
#include "preview/SampleCache.h"

#include "foundation/HandedOver.h"

#include <QPointer>

namespace kestrova {

namespace {

preview::SampleSource sharedSamples()
{
    // Decoded once per run: a second press of any editor only copies.
    static preview::SampleCache cache;
    // The cache is static, so the lambda needs no capture and the returned source stays usable
    // after this call.
    return [](const std::filesystem::path& file) { return cache.samples(file, preview::PreviewMixer::rate); };
}

}  // namespace

ClickPreviewer::ClickPreviewer(ClickPreviewSources sources, std::unique_ptr<preview::AudioOutput> output, preview::SampleSource samples,
                               Background background, QObject* parent)
    : QObject(parent),
      m_sources(sources),
      m_background(std::move(background)),
      m_audition(std::make_unique<preview::ClickAudition>(std::move(output), samples ? std::move(samples) : sharedSamples(),
                                                          m_background))
{
    connect(m_audition.get(), &preview::ClickAudition::started, this, &ClickPreviewer::started);
}

ClickPreviewer::~ClickPreviewer() = default;

void ClickPreviewer::stopClickPreview()
{
    // Raised before the stop, so work still in preparation no longer matches and cannot start to
    // sound afterwards. A press at number 4 stops first and carries 5; the next press makes it 6,
    // and the first one is dropped.
    ++m_request;
    m_audition->stop();
}

void ClickPreviewer::previewClick(const selvy::Uuid& jobID)
{
    // What plays stops first, so a press with an unusable tempo or meter still silences it.
    stopClickPreview();
    const ConvertJob* job = m_sources.jobs.job(jobID);
    if (!job) return;
    const ClickPreviewTempo::Meter meter = ClickPreviewTempo::previewMeter(job->meta.timeSig);
    const double bpm = job->meta.bpm;
    if (!ClickPreviewTempo::previewPlays(bpm, meter)) return;
    const uint64_t request = m_request;
    QPointer<ClickPreviewer> guard(this);
    m_sources.pads.loadClickPads([guard, jobID, bpm, meter, request] {
        if (guard && guard->m_request == request) guard->playWithPads(jobID, bpm, meter.num, meter.den, request);
    });
}

void ClickPreviewer::playWithPads(const selvy::Uuid& jobID, double bpm, int num, int den, uint64_t request)
{
    // Looked up again because the job may have gone while the pads loaded. Tempo and meter stay
    // those of the press, while the mutes are read now.
    const ConvertJob* job = m_sources.jobs.job(jobID);
    if (!job) return;
    QPointer<ClickPreviewer> guard(this);
    // Finding the User Library and each pad's sample file asks the file system.
    auto work = [guard, request, bpm, num, den, pads = m_sources.pads.clickPadsCache().value_or(std::vector<std::string>{}),
                 families = m_sources.clicks.clickPadFamilies(), pitches = m_sources.clicks.clickPitches(), mutes = job->clickMutes,
                 lookup = m_sources.lookup] {
        const std::filesystem::path library = lookup.find();
        preview::ClickLane::PadSetup setup = preview::ClickLane::padSetup(
            pads, pitches, mutes, [&](std::string_view pad) { return preview::ClickLane::padSample(pad, families, library); });
        if (!guard) return;
        QMetaObject::invokeMethod(
            guard.data(),
            selvy::HandedOver([guard, request, bpm, num, den, setup = std::move(setup)] {
                // Checked once more on the object's own thread, since a stop or a newer press may
                // have come while the files were looked up.
                if (!guard || guard->m_request != request) return;
                guard->m_audition->playBars(bpm, num, den, setup.samples, setup.pitches, setup.muted);
            }),
            Qt::QueuedConnection);
    };
    m_background(std::move(work));
}

}  // namespace kestrova
