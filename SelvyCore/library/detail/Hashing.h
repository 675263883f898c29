#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace selvy::detail {

/// Combines the hashes of a value's fields, in order, into one.
class Hasher {
public:
    void add(size_t hash) { m_seed ^= hash + 0x9e3779b97f4a7c15ULL + (m_seed << 6) + (m_seed >> 2); }

    template <typename T>
    void add(const T& value)
    {
        add(std::hash<T>{}(value));
    }

    /// Presence first, then the value, so that absent and a present default differ.
    template <typename T>
    void add(const std::optional<T>& value)
    {
        add(static_cast<size_t>(value.has_value()));
        if (value) add(*value);
    }

    /// The length first, then each element.
    template <typename T>
    void add(const std::vector<T>& values)
    {
        add(values.size());
        for (const auto& value : values) add(value);
    }

    size_t value() const { return m_seed; }

private:
    size_t m_seed = 0;
};

}  // namespace selvy::detail
