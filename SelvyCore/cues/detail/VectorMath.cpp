/*
 * Computes single-precision dot products with either a plain loop or an AVX2 loop using fused
 * multiply-add. The first call asks the processor which one it can run, and later calls reuse that
 * choice. A sum of squares is the dot product of an array with itself, so it takes the same path.
 */
#include "cues/detail/VectorMath.h"

#include <immintrin.h>

namespace selvy::cues::detail {

namespace {

float dotPortable(const float* a, const float* b, size_t n)
{
    // Four running sums let the compiler keep them in separate registers.
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i) s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

__attribute__((target("avx2,fma"))) float horizontalSum(__m256 v)
{
    const __m128 low = _mm256_castps256_ps128(v);
    const __m128 high = _mm256_extractf128_ps(v, 1);
    // For lanes 1 to 8 the halves add up to 6, 8, 10, 12; the next step leaves 16 and 20 in the
    // low lanes, and the last gives 36.
    __m128 sum = _mm_add_ps(low, high);
    sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 0x55));
    return _mm_cvtss_f32(sum);
}

// Must be reached only through the check in `chooseDot`: a processor without AVX2 and FMA faults
// on these instructions.
__attribute__((target("avx2,fma"))) float dotAvx2(const float* a, const float* b, size_t n)
{
    __m256 s0 = _mm256_setzero_ps();
    __m256 s1 = _mm256_setzero_ps();
    __m256 s2 = _mm256_setzero_ps();
    __m256 s3 = _mm256_setzero_ps();
    size_t i = 0;
    // With n = 45 this loop takes 32 values, the next one 8 and the scalar one 5. Unaligned loads
    // let both arrays start at any float.
    for (; i + 32 <= n; i += 32) {
        s0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), s0);
        s1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), s1);
        s2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 16), _mm256_loadu_ps(b + i + 16), s2);
        s3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 24), _mm256_loadu_ps(b + i + 24), s3);
    }
    for (; i + 8 <= n; i += 8) s0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), s0);
    float sum = horizontalSum(_mm256_add_ps(_mm256_add_ps(s0, s1), _mm256_add_ps(s2, s3)));
    for (; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

using DotFunction = float (*)(const float*, const float*, size_t);

DotFunction chooseDot()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return dotAvx2;
    return dotPortable;
}

}  // namespace

float dotProduct(const float* a, const float* b, size_t n)
{
    static const DotFunction dot = chooseDot();
    return dot(a, b, n);
}

float sumOfSquares(const float* a, size_t n) { return dotProduct(a, a, n); }

}  // namespace selvy::cues::detail
