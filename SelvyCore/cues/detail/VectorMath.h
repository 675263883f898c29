#pragma once

#include <cstddef>

/// The inner loops of the cue analysis, vectorised for the processor at hand (AVX2 with FMA
/// when present, plain SSE otherwise). Results are single-precision sums whose rounding may
/// differ from a left-to-right sum in the last bits.
namespace selvy::cues::detail {

/// Σ a[i]·b[i] over n values; 0 for n = 0.
float dotProduct(const float* a, const float* b, size_t n);

/// Σ a[i]² over n values; 0 for n = 0.
float sumOfSquares(const float* a, size_t n);

}  // namespace selvy::cues::detail
