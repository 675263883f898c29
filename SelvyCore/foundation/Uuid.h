#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace selvy {

/// A 128-bit universally unique identifier. A plain value.
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    /// A fresh random (version 4) identifier from the system's cryptographic random source.
    static Uuid random();
    /// Reads the 36-character text form (either letter case); absent for any other text.
    static std::optional<Uuid> parse(std::string_view text);

    /// Upper-case hexadecimal in groups of 8, 4, 4, 4 and 12 joined by "-".
    std::string text() const;

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;
};

/// Hash of the sixteen bytes.
size_t hashValue(const Uuid& uuid);

}  // namespace selvy

template <>
struct std::hash<selvy::Uuid> {
    size_t operator()(const selvy::Uuid& uuid) const noexcept { return selvy::hashValue(uuid); }
};
