#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kestrova {

/// While it lives, the calling thread runs nicer than the window's thread (at least nice 10),
/// so a scan or a build on every core never takes the processor from the event loop. The old
/// niceness comes back afterwards where the system lets a thread lower it again.
class BackgroundNiceness {
public:
    BackgroundNiceness()
    {
#ifdef __linux__
        m_thread = static_cast<id_t>(::syscall(SYS_gettid));
        errno = 0;
        const int old = ::getpriority(PRIO_PROCESS, m_thread);
        if (errno == 0 && old < backgroundNice && ::setpriority(PRIO_PROCESS, m_thread, backgroundNice) == 0) m_old = old;
#endif
    }
    ~BackgroundNiceness()
    {
#ifdef __linux__
        if (m_old != unchanged) ::setpriority(PRIO_PROCESS, m_thread, m_old);
#endif
    }
    BackgroundNiceness(const BackgroundNiceness&) = delete;
    BackgroundNiceness& operator=(const BackgroundNiceness&) = delete;

private:
    static constexpr int backgroundNice = 10;
    static constexpr int unchanged = 100;
#ifdef __linux__
    id_t m_thread = 0;
#endif
    int m_old = unchanged;
};

/// Runs work on `pool` at background niceness and hands its result back to `context`'s
/// thread; the result is dropped when the context is gone by then. The context must join
/// `pool` before it is destroyed (a pool it owns does), or the result could be posted to it
/// while it goes.
template <class Work, class Deliver>
void runOffMainThread(QObject* context, QThreadPool& pool, Work work, Deliver deliver)
{
    QPointer<QObject> guard(context);
    pool.start([guard, work = std::move(work), deliver = std::move(deliver)]() mutable {
        auto result = [&] {
            const BackgroundNiceness nicer;
            return work();
        }();
        if (!guard) return;
        QMetaObject::invokeMethod(
            guard.data(),
            [deliver = std::move(deliver), result = std::move(result)]() mutable { deliver(std::move(result)); },
            Qt::QueuedConnection);
    });
}

}  // namespace kestrova
