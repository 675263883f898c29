#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace selvy {

/// Thrown by long work that stopped because its cancel token was cancelled. Whatever the work
/// had made is taken back the way a failure takes it back.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("Cancelled.") {}
};

/// Asks long work to stop. Copies share one flag, so the caller keeps a copy and cancels it
/// from any thread while the work checks its own. A default token is never cancelled.
class CancelToken {
public:
    CancelToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}

    /// Asks every holder of this token to stop; safe from any thread.
    void cancel() const { m_flag->store(true, std::memory_order_relaxed); }
    /// Whether `cancel()` was called on this token or a copy of it.
    bool cancelled() const { return m_flag->load(std::memory_order_relaxed); }
    /// Throws `Cancelled` once the token is cancelled.
    void throwIfCancelled() const
    {
        if (cancelled()) throw Cancelled();
    }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

/// Where long work says how far it is. The app shows it in a sheet, the command line may print
/// it, tests record it. `report` is called on the working thread; it must be cheap and must
/// not throw.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    /// `fraction` of the work is done (0 to 1, never going back within one run) and `step`
    /// names what is being done now ("Placing stems").
    virtual void report(double fraction, std::string_view step) = 0;
};

/// A sink that drops every report.
class SilentProgress : public ProgressSink {
public:
    void report(double, std::string_view) override {}
};

/// What long work is handed: where to report and what to check for cancelling. A default value
/// reports nowhere and is never cancelled.
struct Progress {
    ProgressSink* sink = nullptr;  ///< none: reports are dropped
    CancelToken cancel;

    /// Reports to the sink, then stops the work with `Cancelled` when the token asks it to.
    void step(double fraction, std::string_view what) const
    {
        if (sink) sink->report(fraction, what);
        cancel.throwIfCancelled();
    }
    /// Stops the work with `Cancelled` when the token asks it to.
    void check() const { cancel.throwIfCancelled(); }
    /// Reports the work complete (fraction 1) without checking the token: once the work has
    /// made its changes for good, a late cancel no longer takes them back.
    void finish(std::string_view what) const
    {
        if (sink) sink->report(1, what);
    }
};

}  // namespace selvy
