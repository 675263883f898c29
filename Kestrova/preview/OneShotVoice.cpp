/*
 * Makes a clip on a background worker, then posts it through Qt's event queue to the application
 * object's thread, where it is scheduled on the mixer only if the voice still exists and no stop
 * came in between.
 */
#include "preview/OneShotVoice.h"

#include "foundation/HandedOver.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kestrova::preview {

OneShotVoice::OneShotVoice(std::unique_ptr<AudioOutput> output, std::function<void(std::function<void()>)> runInBackground)
    : m_output(std::move(output)), m_runInBackground(std::move(runInBackground)), m_self(std::make_shared<OneShotVoice*>(this))
{
}

OneShotVoice::~OneShotVoice()
{
    // Goes first, so a clip still queued fails to lock its weak pointer and returns without
    // touching this object.
    m_self.reset();
    if (m_output && m_output->isRunning()) m_output->pause();
}

void OneShotVoice::stop(bool pauseOutput)
{
    // Outdates clips still being made: one requested at 3 finds 4 on arrival and is dropped.
    ++m_request;
    m_mixer.stopAll();
    if (pauseOutput && m_output->isRunning()) m_output->pause();
    m_playing = nullptr;
}

void OneShotVoice::play(Voice voice, std::function<std::shared_ptr<const AudioClip>()> make, std::function<void()> started)
{
    const uint64_t request = m_request;
    auto work = [voice, make = std::move(make), started = std::move(started), request, self = std::weak_ptr(m_self)] {
        std::shared_ptr<const AudioClip> clip = make();
        // Qt's event queue hands the clip over where ThreadSanitizer cannot see.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            selvy::HandedOver([self, request, voice, clip = std::move(clip), started] {
                const auto owner = self.lock();
                if (!owner || !clip) return;
                OneShotVoice& one = **owner;
                // A later play (or a stop) has taken over.
                if (request != one.m_request) return;
                // The output starts only once a clip is ready; if it cannot, `m_playing` stays
                // unchanged and `started` is not called.
                if (!one.m_output->isRunning() && !one.m_output->start(one.m_mixer)) return;
                one.m_playing = clip;
                one.m_mixer.schedule(voice, clip, 0, one.m_mixer.clock());
                if (started) started();
            }),
            Qt::QueuedConnection);
    };
    m_runInBackground(std::move(work));
}

}  // namespace kestrova::preview
