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

namespace detail {

inline void announceRelease([[maybe_unused]] const void* address)
{
#ifdef SELVY_ANNOUNCE_HAND_OVERS
    __tsan_release(const_cast<void*>(address));
#endif
}

inline void announceAcquire([[maybe_unused]] const void* address)
{
#ifdef SELVY_ANNOUNCE_HAND_OVERS
    __tsan_acquire(const_cast<void*>(address));
#endif
}

}  // namespace detail

/// A call made on one thread and run on another, handed over by a library that ThreadSanitizer
/// cannot see into (Qt's thread pools and event queues lock in code not built with it). Under
/// that sanitizer the hand-over is announced here: each new place of the call is released by the
/// thread that filled it, and the receiving thread acquires it before it touches it, whether it
/// runs the call or drops it. A call given the pool it runs on (`startHandedOver`) also
/// announces its end there, once it and all it captured are gone, so the thread that waits for
/// the pool (`waitForDoneHandedOver`) sees everything the call did. Elsewhere it is the call
/// alone.
template <class Call>
class HandedOver {
public:
    explicit HandedOver(Call call, const void* endsOn = nullptr) : m_end{endsOn}, m_call(std::move(call)) { handOver(); }
    HandedOver(HandedOver&& other) : m_end{other.m_end.place}, m_call(std::move(other.m_call)) { handOver(); }
    // Copied only where the receiver takes copies (QThreadPool keeps a std::function).
    HandedOver(const HandedOver& other) : m_end{other.m_end.place}, m_call(other.m_call) { handOver(); }
    HandedOver& operator=(const HandedOver&) = delete;
    HandedOver& operator=(HandedOver&&) = delete;
    ~HandedOver() { takeOver(); }

    void operator()()
    {
        takeOver();
        m_end.ran = true;
        m_call();
        // Qt frees a queued call on whichever thread drops its last reference, which may be the
        // one that posted it, after this run: what the call did goes back over with it.
        handOver();
    }

private:
    /// Announces the end of a call that ran; a member made before the call, so it goes after
    /// it: what the call captured is gone by then, and its destruction is part of the work waited
    /// for.
    struct EndOfCall {
        const void* place = nullptr;
        bool ran = false;
        EndOfCall(const void* endsOn) : place(endsOn) {}
        EndOfCall(const EndOfCall&) = delete;
        EndOfCall& operator=(const EndOfCall&) = delete;
        ~EndOfCall()
        {
            if (ran && place) detail::announceRelease(place);
        }
    };

    void handOver() { detail::announceRelease(this); }
    void takeOver() { detail::announceAcquire(this); }

    EndOfCall m_end;
    Call m_call;
};

/// Starts `call` on `pool` (a QThreadPool, or any pool with `start` and `waitForDone`), handed
/// over as above and announcing its end on the pool. Every task on a pool that someone waits
/// for goes through here. `startArguments` follow the call (a QThreadPool's priority).
template <class Pool, class Call, class... StartArguments>
void startHandedOver(Pool& pool, Call call, StartArguments... startArguments)
{
    pool.start(HandedOver<Call>(std::move(call), &pool), startArguments...);
}

/// Waits until `pool` has no task left, and takes over what its tasks did: a pool's own wait
/// locks where ThreadSanitizer cannot see, so without this the waiting thread's reads of what
/// the tasks wrote (or its freeing of what they used) look unordered to it.
template <class Pool>
void waitForDoneHandedOver(Pool& pool)
{
    pool.waitForDone();
    detail::announceAcquire(&pool);
}

}  // namespace selvy
