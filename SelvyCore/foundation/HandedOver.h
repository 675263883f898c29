#pragma once

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define SELVY_ANNOUNCE_HAND_OVERS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SELVY_ANNOUNCE_HAND_OVERS 1
#endif
#endif
#ifdef SELVY_ANNOUNCE_HAND_OVERS
// ThreadSanitizer's annotations (its run time defines them): a release on an address
// happens before every later acquire on it.
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace selvy {

/// A call made on one thread and run on another, handed over by a library that ThreadSanitizer
/// cannot see into (Qt's thread pools and event queues lock in code not built with it). Under
/// that sanitizer the hand-over is announced here: each new place of the call is released by the
/// thread that filled it, and the receiving thread acquires it before it touches it, whether it
/// runs the call or drops it. Elsewhere it is the call alone.
template <class Call>
class HandedOver {
public:
    explicit HandedOver(Call call) : m_call(std::move(call)) { handOver(); }
    HandedOver(HandedOver&& other) : m_call(std::move(other.m_call)) { handOver(); }
    // Copied only where the receiver takes copies (QThreadPool keeps a std::function).
    HandedOver(const HandedOver& other) : m_call(other.m_call) { handOver(); }
    HandedOver& operator=(const HandedOver&) = delete;
    HandedOver& operator=(HandedOver&&) = delete;
    ~HandedOver() { takeOver(); }

    void operator()()
    {
        takeOver();
        m_call();
        // Qt frees a queued call on whichever thread drops its last reference, which may be the
        // one that posted it, after this run: what the call did goes back over with it.
        handOver();
    }

private:
    void handOver()
    {
#ifdef SELVY_ANNOUNCE_HAND_OVERS
        __tsan_release(this);
#endif
    }
    void takeOver()
    {
#ifdef SELVY_ANNOUNCE_HAND_OVERS
        __tsan_acquire(this);
#endif
    }

    Call m_call;
};

}  // namespace selvy
