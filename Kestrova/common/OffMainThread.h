#pragma once

#include "foundation/HandedOver.h"

#include <QCoreApplication>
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

#include <functional>
#include <memory>
#include <utility>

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

namespace detail {

/// A call posted to another thread through Qt, announced to ThreadSanitizer (see selvy::HandedOver).
using selvy::HandedOver;
using selvy::startHandedOver;
using selvy::waitForDoneHandedOver;

}  // namespace detail

/// Posts `call` to `context`'s thread, to run there from its event loop (dropped when the
/// context goes first). For calls made on another thread than the context's.
template <class Call>
void postToThreadOf(QObject* context, Call call)
{
    QMetaObject::invokeMethod(context, detail::HandedOver<Call>(std::move(call)), Qt::QueuedConnection);
}

/// A hook that starts each task it is given on `pool`, for the classes that take their worker
/// as a function. The pool must outlive every call of the hook.
inline std::function<void(std::function<void()>)> startsOn(QThreadPool& pool)
{
    return [&pool](std::function<void()> task) { selvy::startHandedOver(pool, std::move(task)); };
}

/// Runs work on `pool` at background niceness and hands its result back to `context`'s
/// thread; the result is dropped when the context is gone by then. The context must join
/// `pool` before it is destroyed (a pool it owns does), or the result could be posted to it
/// while it goes.
template <class Work, class Deliver>
void runOffMainThread(QObject* context, QThreadPool& pool, Work work, Deliver deliver)
{
    QPointer<QObject> guard(context);
    // The pool hands the work to its thread through Qt's locks too.
    selvy::startHandedOver(pool, [guard, work = std::move(work), deliver = std::move(deliver)]() mutable {
        auto result = [&] {
            const BackgroundNiceness nicer;
            return work();
        }();
        if (!guard) return;
        postToThreadOf(guard.data(), [deliver = std::move(deliver), result = std::move(result)]() mutable { deliver(std::move(result)); });
    });
}

/// Posts `step` from a worker to the application's thread, where it runs with the owner unless
/// the owner has gone by then. Owners keep a `shared_ptr` to themselves and reset it first in
/// their destructor; workers carry only the weak handle, so a task that outlives its owner
/// never touches it.
template <class Owner, class Step>
void postBackTo(std::weak_ptr<Owner*> owner, Step step)
{
    postToThreadOf(QCoreApplication::instance(), [owner = std::move(owner), step = std::move(step)]() mutable {
        if (const std::shared_ptr<Owner*> alive = owner.lock()) step(**alive);
    });
}

}  // namespace kestrova
