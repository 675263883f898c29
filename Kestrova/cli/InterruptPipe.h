#pragma once

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace kestrova::cli {

/// Ctrl-C during a run: the handler only writes a byte to a pipe, and the event loop reads it
/// and asks the model to stop, so nothing but a write happens inside the signal handler.
class InterruptPipe {
public:
    InterruptPipe()
    {
        if (::pipe(s_fds) != 0) return;
        for (const int fd : s_fds) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        m_notifier = std::make_unique<QSocketNotifier>(s_fds[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char bytes[16];
            while (::read(s_fds[0], bytes, sizeof bytes) > 0) ++m_count;
            if (m_onInterrupt) m_onInterrupt(m_count);
        });
        struct sigaction action {};
        action.sa_handler = [](int) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(s_fds[1], &byte, 1);
        };
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &m_previous);
    }
    ~InterruptPipe()
    {
        ::sigaction(SIGINT, &m_previous, nullptr);
        m_notifier.reset();
        for (int& fd : s_fds) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
    InterruptPipe(const InterruptPipe&) = delete;
    InterruptPipe& operator=(const InterruptPipe&) = delete;
    /// Told on the event loop's thread with how many interrupts came so far.
    void onInterrupt(std::function<void(int)> told) { m_onInterrupt = std::move(told); }
    bool interrupted() const { return m_count > 0; }

private:
    static inline int s_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(int)> m_onInterrupt;
    struct sigaction m_previous {};
    int m_count = 0;
};

/// The exit status of a program stopped by Ctrl-C, as shells report it.
constexpr int interruptedExit = 128 + SIGINT;

}  // namespace kestrova::cli
