/*
 * Moves the crop sheet's file work to a worker and returns each result to the application object's
 * thread as a posted call. The worker half holds copies of the service and its input, so it
 * touches no member of the run. The posted half reaches live objects only after checking they
 * still exist: a load checks its receiver, a save checks the run itself. A save then edits the job
 * through the binding and reports by signal.
 */
#include "sections/SectionsCropRun.h"

#include "common/OffMainThread.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace kestrova::sections {

CropSheet loadCropSheet(const CropSheet& asked)
{
    CropSheet sheet = makeCropSheet(asked.recording, asked.start, asked.end, asked.label, asked.startBeat, asked.bpm,
                                    recordingSeconds(asked.recording));
    takeCropWaveform(sheet, loadCropWaveform(sheet));
    return sheet;
}

void takeLoadedCropSheet(CropSheet& shown, const CropSheet& loaded)
{
    const double trimStart = shown.trimStart;
    const double trimEnd = shown.trimEnd;
    shown.bufStart = loaded.bufStart;
    shown.bufEnd = loaded.bufEnd;
    shown.windowStart = loaded.windowStart;
    shown.windowEnd = loaded.windowEnd;
    shown.peaks = loaded.peaks;
    // The handles stay; a window fitted closer than them must not leave them outside it.
    shown.trimStart = std::clamp(trimStart, shown.windowStart, shown.windowEnd);
    // A handle at 8 s with a new window of 10 to 20 s moves to 10. std::clamp needs the window's
    // start to be no later than its end.
    shown.trimEnd = std::clamp(trimEnd, shown.windowStart, shown.windowEnd);
}

CueCropRun::CueCropRun(SectionsJobBinding& binding, CropServices services, QObject* parent)
    : QObject(parent), m_binding(binding), m_services(std::move(services)), m_self(std::make_shared<CueCropRun*>(this))
{
    if (!m_services.load) m_services.load = loadCropSheet;
    if (!m_services.save) m_services.save = saveCueCrop;
}

CueCropRun::~CueCropRun()
{
    // This is the lasting owner the saves' weak pointers watch, so a save ending later finds
    // nothing to lock and skips its GUI half. The file work itself is not cancelled.
    m_self.reset();
}

void CueCropRun::run(std::function<void()> task) const
{
    m_services.runInBackground(std::move(task));
}

void CueCropRun::load(const CropSheet& asked, QObject* receiver, std::function<void(const CropSheet&)> deliver)
{
    // The run is not captured, so a delivery depends on the receiver alone and still arrives if
    // the run is destroyed first.
    run([guard = QPointer<QObject>(receiver), load = m_services.load, asked, deliver = std::move(deliver)] {
        CropSheet loaded = load(asked);
        postToThreadOf(QCoreApplication::instance(), [guard, deliver, loaded = std::move(loaded)] {
            if (guard) deliver(loaded);
        });
    });
}

void CueCropRun::useCrop(const GuideCue& cue, const CueCropRecording& recording)
{
    // A count, not a flag, because saves may overlap: with two running, the first to end leaves 1
    // and saving() stays true.
    ++m_saving;
    run([self = std::weak_ptr(m_self), save = m_services.save, cue, recording] {
        CueCropSaved saved = save(recording);
        postToThreadOf(QCoreApplication::instance(), [self, cue, recording, saved = std::move(saved)] {
            const std::shared_ptr<CueCropRun*> alive = self.lock();
            if (!alive) return;
            CueCropRun& run = **alive;
            // Lowered before either exit, so slots of failed and applied already see the new
            // saving() state.
            --run.m_saving;
            if (saved.problem) {
                emit run.failed(QString::fromStdString(*saved.problem));
                return;
            }
            bool taken = false;
            run.m_binding.edit([&](ConvertJob& job) { taken = applyCueCrop(job, cue, recording.start, recording.end); });
            if (taken) emit run.applied(cue.id, saved.stored);
        });
    });
}

}  // namespace kestrova::sections
