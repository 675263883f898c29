#pragma once

#include <cstdint>
#include <string_view>

namespace selvy {

/// The 64-bit FNV-1a hash of the bytes (offset basis 14695981039346656037, prime
/// 1099511628211): the names of the app's cache files and draft stores. Pure.
constexpr uint64_t fnv1a64(std::string_view bytes)
{
    uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace selvy
