#pragma once

// The watch on the window's event loop that the window flows run under. How long the loop stood
// still depends on the machine and what else runs on it, so no test holds it to a limit: each
// flow records its longest stall, and bench/ui/WindowFlowBench.cpp runs the flows and reports it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

namespace kestrova::testing {

/// How long the calling thread has waited, runnable, for a CPU held by other work (from the
/// kernel's scheduler statistics); nothing when the kernel doesn't keep them.
class RunQueueWait {
public:
    RunQueueWait() : m_file(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~RunQueueWait()
    {
        if (m_file >= 0) ::close(m_file);
    }
    RunQueueWait(const RunQueueWait&) = delete;
    RunQueueWait& operator=(const RunQueueWait&) = delete;
    /// Milliseconds waited so far: the second of the file's three counts, in nanoseconds.
    std::optional<qint64> ms() const
    {
        if (m_file < 0) return std::nullopt;
        char text[96] = {};
        const ssize_t length = ::pread(m_file, text, sizeof text - 1, 0);
        if (length <= 0) return std::nullopt;
        unsigned long long running = 0, waiting = 0;
        if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return std::nullopt;
        return static_cast<qint64>(waiting / 1000000);
    }

private:
    int m_file;
};

/// A timer on the GUI thread that must keep firing: the longest gap between its ticks is how
/// long the event loop was ever blocked. A gap counts only the time the thread ran or waited on
/// something of its own, not the time it stood ready while other processes (the tests running
/// beside it on a busy machine) held every CPU.
class LoopWatch {
public:
    LoopWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            const qint64 waited = m_runQueue.ms().value_or(0);
            const qint64 gap = now - m_last - (waited - m_lastWaited);
            if (gap > m_longest) {
                m_longest = gap;
                m_longestEnd = now;
                m_longestWall = now - m_last;
            }
            m_last = now;
            m_lastWaited = waited;
            ++m_ticks;
        });
        m_lastWaited = m_runQueue.ms().value_or(0);
        m_clock.start();
        m_timer.start();
    }
    ~LoopWatch() { stop(); }
    LoopWatch(const LoopWatch&) = delete;
    LoopWatch& operator=(const LoopWatch&) = delete;
    /// Stops watching, and records the longest stall as the test's `longest_stall_ms` property and
    /// its report as `stall_report`. A watch still running when it ends stops then.
    void stop()
    {
        if (!m_timer.isActive()) return;
        m_timer.stop();
        ::testing::Test::RecordProperty("longest_stall_ms", static_cast<int>(m_longest));
        ::testing::Test::RecordProperty("stall_report", report());
    }
    int ticks() const { return m_ticks; }
    /// Marks a step of the flow, so a stall can be told where it happened.
    void mark(const std::string& step) { m_marks += " " + step + "@" + std::to_string(m_clock.elapsed()); }
    /// The longest stall with the moment it ended, and the marks.
    std::string report() const
    {
        return std::to_string(m_longest) + " ms (" + std::to_string(m_longestWall) + " ms by the clock), ending at " +
               std::to_string(m_longestEnd) + " ms; steps:" + m_marks;
    }

private:
    RunQueueWait m_runQueue;
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_lastWaited = 0;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
    qint64 m_longestWall = 0;
    int m_ticks = 0;
    std::string m_marks;
};

}  // namespace kestrova::testing
