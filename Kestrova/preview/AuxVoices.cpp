/*
 * Decodes the click and guide recordings on a worker and keeps the newest result of each. The
 * setters all end in request, which silences the voice, numbers the request and starts the decode.
 * The result comes back through the application's event queue to decoded, which checks the number
 * before storing it. The worker touches none of the object's fields, so they need no lock.
 */
#include "preview/AuxVoices.h"

#include "preview/SampleCache.h"

#include "foundation/HandedOver.h"

#include <QCoreApplication>

#include <cmath>

namespace kestrova::preview {

namespace {

// A failed decode gives null, which is handed over like a clip: `arrived` is emitted for it too,
// and the voice stays silent.
std::shared_ptr<const AudioClip> decodeMonoClip(const std::filesystem::path& file)
{
    std::optional<std::vector<float>> samples = decodeMonoSamples(file, PreviewMixer::rate);
    if (!samples) return nullptr;
    return std::make_shared<const AudioClip>(AudioClip{PreviewMixer::rate, 1, std::move(*samples)});
}

std::optional<std::filesystem::path> pathOf(const std::shared_ptr<const TemporaryRenderFile>& render)
{
    return render ? std::optional(render->path()) : std::nullopt;
}

}  // namespace

AuxVoices::AuxVoices(std::function<void(std::function<void()>)> runInBackground, QObject* parent)
    : QObject(parent), m_runInBackground(std::move(runInBackground)), m_self(std::make_shared<AuxVoices*>(this))
{
}

AuxVoices::~AuxVoices() { m_self.reset(); }

void AuxVoices::setClick(const std::optional<std::filesystem::path>& file, double offset)
{
    // Set before request, so a listener to `cleared` already reads the new offset.
    m_clickOffset = std::isfinite(offset) ? offset : 0.0;
    request(Voice::click, file, nullptr);
}

void AuxVoices::setGuide(const std::optional<std::filesystem::path>& file) { request(Voice::guide, file, nullptr); }

void AuxVoices::setClick(std::shared_ptr<const TemporaryRenderFile> render, double offset)
{
    m_clickOffset = std::isfinite(offset) ? offset : 0.0;
    // Taken in a statement of its own: within one call, the move could empty `render` before its
    // path is read.
    const std::optional<std::filesystem::path> file = pathOf(render);
    request(Voice::click, file, std::move(render));
}

void AuxVoices::setGuide(std::shared_ptr<const TemporaryRenderFile> render)
{
    const std::optional<std::filesystem::path> file = pathOf(render);
    request(Voice::guide, file, std::move(render));
}

void AuxVoices::request(Voice voice, const std::optional<std::filesystem::path>& file, std::shared_ptr<const TemporaryRenderFile> render)
{
    const std::size_t at = index(voice);
    // The decoded samples stay in memory; the file itself is held only while it is the voice.
    m_renders[at] = std::move(render);
    const uint64_t request = ++m_request[at];
    m_requestedBeforePlay[at] = m_playSerial;
    m_clips[at] = nullptr;
    emit cleared(voice);
    // Without a file the voice stays silent, and the number raised above already outdates a decode
    // still running.
    if (!file) return;
    m_runInBackground([voice, request, file = *file, keep = m_renders[at], self = std::weak_ptr(m_self)] {
        (void)keep;  // the file stays on disk until it is decoded
        std::shared_ptr<const AudioClip> clip = decodeMonoClip(file);
        // Qt's event queue hands the result over where ThreadSanitizer cannot see.
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  selvy::HandedOver([self, voice, request, clip = std::move(clip)]() mutable {
                                      if (const std::shared_ptr<AuxVoices*> voices = self.lock()) (*voices)->decoded(voice, request, std::move(clip));
                                  }),
                                  Qt::QueuedConnection);
    });
}

void AuxVoices::decoded(Voice voice, uint64_t request, std::shared_ptr<const AudioClip> clip)
{
    const std::size_t at = index(voice);
    if (request != m_request[at]) return;
    m_clips[at] = std::move(clip);
    // With the serial at 3, a request stores 3. If a playback starts before the clip arrives, 4 >
    // 3 and it joins; otherwise 3 > 3 is false.
    emit arrived(voice, m_playSerial > m_requestedBeforePlay[at]);
}

}  // namespace kestrova::preview
