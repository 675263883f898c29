#pragma once

#include <cstdint>
#include <limits>

namespace selvy::arrange::detail {

/// Bar arithmetic that saturates instead of overflowing, for bar numbers, trims and counts that
/// come from a card.
inline int64_t barsPlus(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

}  // namespace selvy::arrange::detail
