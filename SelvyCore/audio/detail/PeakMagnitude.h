#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// The loudest magnitude of one channel of interleaved samples, for the scans that read
/// whole stems (a click's last hit, a guide's phrases). The order in which a maximum is
/// taken does not change it, so the vector path answers exactly what a sample-by-sample
/// `std::max(peak, std::fabs(x))` answers: a NaN sample is skipped, -0 counts as 0.
namespace selvy::audio::detail {

/// max(0, |samples[i × stride]|) over `count` frames; `stride` is the channel count.
inline float peakMagnitude(const float* samples, int64_t count, int stride = 1)
{
    float peak = 0;
    int64_t i = 0;
#if defined(__SSE2__)
    if (stride == 1 || stride == 2) {
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        __m128 lanes = _mm_setzero_ps();
        // _mm_max_ps(x, lanes) keeps lanes where x is NaN, as std::max(peak, x) keeps peak.
        if (stride == 1) {
            for (; i + 4 <= count; i += 4)
                lanes = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + i), magnitude), lanes);
        } else {
            for (; i + 4 <= count; i += 4) {
                const __m128 a = _mm_loadu_ps(samples + 2 * i);
                const __m128 b = _mm_loadu_ps(samples + 2 * i + 4);
                const __m128 first = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
                lanes = _mm_max_ps(_mm_and_ps(first, magnitude), lanes);
            }
        }
        alignas(16) float out[4];
        _mm_store_ps(out, lanes);
        for (const float lane : out) peak = std::max(peak, lane);
    }
#endif
    for (; i < count; ++i) peak = std::max(peak, std::fabs(samples[i * stride]));
    return peak;
}

}  // namespace selvy::audio::detail
