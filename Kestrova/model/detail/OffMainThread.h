#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace kestrova {

/// Runs work on `pool` and hands its result back to `context`'s thread; the result is dropped
/// when the context is gone by then.
template <class Work, class Deliver>
void runOffMainThread(QObject* context, QThreadPool& pool, Work work, Deliver deliver)
{
    QPointer<QObject> guard(context);
    pool.start([guard, work = std::move(work), deliver = std::move(deliver)]() mutable {
        auto result = work();
        if (!guard) return;
        QMetaObject::invokeMethod(
            guard.data(),
            [deliver = std::move(deliver), result = std::move(result)]() mutable { deliver(std::move(result)); },
            Qt::QueuedConnection);
    });
}

/// The same on the shared worker pool.
template <class Work, class Deliver>
void runOffMainThread(QObject* context, Work work, Deliver deliver)
{
    runOffMainThread(context, *QThreadPool::globalInstance(), std::move(work), std::move(deliver));
}

}  // namespace kestrova
