/*
 * Keeps the results of decoding a guide stem in two maps, one for fingerprints and one for
 * phrases, both keyed by the file's length and digest. Each question hashes the file first, then
 * either waits on the shared future found under that key or puts in its own and does the work. One
 * mutex guards both maps and is held just for look-ups and changes, not while a stem is decoded.
 */
#include "cues/GuideFingerprints.h"

#include <array>
#include <cstring>
#include <fstream>

namespace selvy::cues {

namespace {

/// A fast 64-bit digest of a file's bytes (multiply and rotate per word); reading the file
/// from the cache costs more than this does.
std::optional<uint64_t> digestOf(std::ifstream& in)
{
    constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    uint64_t lanes[4] = {kPrime, kPrime ^ 1, kPrime ^ 2, kPrime ^ 3};
    std::array<char, 1 << 16> buffer;
    uint64_t total = 0;
    // The buffer holds a whole number of 32-byte blocks, so bytes are left over for the tail loop
    // only in the last, short read. That read also sets the stream's fail state, which ends the
    // loop.
    while (in) {
        in.read(buffer.data(), buffer.size());
        const auto got = static_cast<size_t>(in.gcount());
        if (got == 0) break;
        total += got;
        size_t at = 0;
        for (; at + 32 <= got; at += 32) {
            for (int lane = 0; lane < 4; ++lane) {
                uint64_t word;
                std::memcpy(&word, buffer.data() + at + 8 * static_cast<size_t>(lane), 8);
                uint64_t& h = lanes[lane];
                h = (h ^ word) * kPrime;
                h ^= h >> 29;
            }
        }
        for (; at < got; ++at) lanes[0] = (lanes[0] ^ static_cast<unsigned char>(buffer[at])) * kPrime;
    }
    // Reaching the end of the file sets the eof and fail bits but not the bad bit, so this picks
    // out real read errors; a digest of half a file must not become a key.
    if (in.bad()) return std::nullopt;
    // The length goes in first, then the lanes in a fixed order, so that each lane's place counts
    // as well as its value.
    uint64_t digest = total * kPrime;
    for (const uint64_t lane : lanes) {
        digest = (digest ^ lane) * kPrime;
        digest ^= digest >> 31;
    }
    return digest;
}

}  // namespace

std::optional<std::pair<uint64_t, uint64_t>> GuideFingerprints::contentKey(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const auto digest = digestOf(in);
    if (!digest) return std::nullopt;
    return std::pair<uint64_t, uint64_t>{size, *digest};
}

template <typename Value, typename Make>
std::shared_ptr<const Value> GuideFingerprints::madeOnce(Made<Value>& made, const std::filesystem::path& file, const CancelToken& cancel,
                                                         const Make& make) const
{
    cancel.throwIfCancelled();
    const auto key = contentKey(file);
    // Without a key there is nothing to file the result under, so it is made afresh and not kept.
    if (!key) return make();

    while (true) {
        std::promise<std::shared_ptr<const Value>> promise;
        std::shared_future<std::shared_ptr<const Value>> pending;
        bool mine = false;
        {
            std::lock_guard lock(m_mutex);
            if (const auto found = made.find(*key); found != made.end()) {
                pending = found->second;
            } else {
                // The future goes into the map under the same lock as the look-up, so two threads
                // asking about the same bytes cannot both become the maker.
                pending = promise.get_future().share();
                made.emplace(*key, pending);
                mine = true;
            }
        }
        if (!mine) {
            try {
                return pending.get();
            } catch (const Cancelled&) {
                // The question that was making it was stopped and took its entry back; one
                // that is not stopped itself asks again.
                cancel.throwIfCancelled();
                continue;
            }
        }
        try {
            promise.set_value(make());
        } catch (const Cancelled&) {
            {
                std::lock_guard lock(m_mutex);
                // The entry is removed before the waiters are woken. In the other order a waiter
                // could ask again, find the same cancelled future and go round the loop until the
                // entry was gone.
                made.erase(*key);
            }
            promise.set_exception(std::current_exception());
            throw;
        } catch (...) {
            // Failures other than a cancel stay in the map: the maker rethrows this one from the
            // future below, and later questions about the same bytes get it too, without another
            // try.
            promise.set_exception(std::current_exception());
        }
        return pending.get();
    }
}

std::shared_ptr<const GuideFingerprints::Fingerprint> GuideFingerprints::of(const std::filesystem::path& guide,
                                                                             const CancelToken& cancel) const
{
    return madeOnce(m_made, guide, cancel, [&guide, &cancel]() -> std::shared_ptr<const Fingerprint> {
        auto made = GuideCueMatcher::fingerprint(guide, cancel);
        // A null result is kept like a fingerprint, so a stem that gives none is not decoded
        // again.
        return made ? std::make_shared<const Fingerprint>(std::move(*made)) : nullptr;
    });
}

std::shared_ptr<const GuideFingerprints::Phrases> GuideFingerprints::phrasesOf(const std::filesystem::path& guide,
                                                                                const CancelToken& cancel) const
{
    return madeOnce(m_phrases, guide, cancel,
                    [&guide, &cancel] { return std::make_shared<const Phrases>(GuideSlicer::phrases(guide, {}, cancel)); });
}

}  // namespace selvy::cues
