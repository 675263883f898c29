/*
 * Converts an audio output between its short raw text, the routing target stored in a set and the
 * texts shown to a user. Each form is worked out on demand from the kind and a number counted from
 * 0; only the display texts count from 1. Text written by rawValue reads back through fromRawValue
 * as an equal output.
 */
#include "liveset/AudioOutput.h"

#include <charconv>

namespace selvy {

namespace {

/// A whole decimal number with an optional sign, within 64 bits; absent otherwise.
std::optional<int64_t> wholeNumber(std::string_view text)
{
    bool negative = false;
    // The sign is taken off by hand because the unsigned parse below accepts none. A second sign,
    // as in "+-5", then fails the digit check.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Parse the magnitude unsigned so that the most negative value reads too.
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr uint64_t limit = static_cast<uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > limit + 1) return std::nullopt;
        // Negating in two steps keeps the lowest value in range: for 2^63, magnitude - 1 is
        // INT64_MAX, and its negative less 1 is INT64_MIN. Zero is split off because 0 - 1 would
        // wrap.
        return magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
    }
    if (magnitude > limit) return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

}  // namespace

std::optional<AudioOutput> AudioOutput::fromRawValue(std::string_view raw)
{
    // Must come before the prefix test, as "main" also begins with "m" and would be refused for
    // its "ain".
    if (raw == "main") return main();
    if (raw.size() < 2 || (raw.front() != 's' && raw.front() != 'm')) return std::nullopt;
    const auto number = wholeNumber(raw.substr(1));
    if (!number || *number < 0) return std::nullopt;
    // Spelling is not kept: "s+01" gives stereo 1, whose raw text is "s1".
    return raw.front() == 's' ? stereo(*number) : mono(*number);
}

std::vector<AudioOutput> AudioOutput::options(int64_t pairs, int64_t channels)
{
    std::vector<AudioOutput> outputs{main()};
    for (int64_t pair = 0; pair < pairs; ++pair) outputs.push_back(stereo(pair));
    for (int64_t channel = 0; channel < channels; ++channel) outputs.push_back(mono(channel));
    return outputs;
}

std::string AudioOutput::rawValue() const
{
    switch (m_kind) {
    case Kind::stereo: return "s" + std::to_string(m_number);
    case Kind::mono: return "m" + std::to_string(m_number);
    case Kind::main: break;
    }
    return "main";
}

std::string AudioOutput::target() const
{
    switch (m_kind) {
    case Kind::stereo: return "AudioOut/External/S" + std::to_string(m_number);
    case Kind::mono: return "AudioOut/External/M" + std::to_string(m_number);
    case Kind::main: break;
    }
    return "AudioOut/Main";
}

std::string AudioOutput::upperDisplay() const
{
    return m_kind == Kind::main ? "Main" : "Ext. Out";
}

std::string AudioOutput::lowerDisplay() const
{
    switch (m_kind) {
    // Each pair covers two outputs, so pair 1 gives 2 * 1 + 1 and 2 * 1 + 2, shown as "3/4".
    case Kind::stereo: return std::to_string(2 * m_number + 1) + "/" + std::to_string(2 * m_number + 2);
    case Kind::mono: return std::to_string(m_number + 1);
    case Kind::main: break;
    }
    return "";
}

std::string AudioOutput::label() const
{
    return m_kind == Kind::main ? "Main" : "Ext. Out " + lowerDisplay();
}

}  // namespace selvy
