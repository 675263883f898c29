#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {

/// One audio output of Live: a stereo pair or a single channel of the audio interface
/// (counted from 0), or the main output. Identified by its raw text ("s0", "m3", "main"). A
/// plain value.
class AudioOutput {
public:
    enum class Kind { stereo, mono, main };

    /// The interface's stereo pair n: pair 0 is outputs 1 and 2.
    static AudioOutput stereo(int64_t pair) { return AudioOutput(Kind::stereo, pair); }
    /// The interface's single output n: 0 is output 1.
    static AudioOutput mono(int64_t channel) { return AudioOutput(Kind::mono, channel); }
    /// Live's main output.
    static AudioOutput main() { return AudioOutput(Kind::main, 0); }

    /// Reads "main", "s" + n or "m" + n (n a whole decimal number of at least 0, optional
    /// sign, 64-bit). Absent for any other text ("S1", "s", "s-1", "s1.5", "main2").
    static std::optional<AudioOutput> fromRawValue(std::string_view raw);

    /// `main`, then `stereo` 0 … pairs − 1, then `mono` 0 … channels − 1. Negative counts
    /// count as 0.
    static std::vector<AudioOutput> options(int64_t pairs, int64_t channels);

    Kind kind() const { return m_kind; }
    /// The pair or channel number; 0 for `main`.
    int64_t number() const { return m_number; }

    /// "s" + n, "m" + n or "main".
    std::string rawValue() const;
    /// The routing target Live stores: "AudioOut/External/S" + n, "AudioOut/External/M" + n
    /// or "AudioOut/Main".
    std::string target() const;
    /// "Ext. Out", or "Main" for the main output.
    std::string upperDisplay() const;
    /// "1/2" for stereo 0, "3" for mono 2; empty for the main output.
    std::string lowerDisplay() const;
    /// A readable name: "Ext. Out 5/6", "Ext. Out 3", "Main".
    std::string label() const;

    /// Equal exactly when the raw texts are equal.
    bool operator==(const AudioOutput&) const = default;

private:
    AudioOutput(Kind kind, int64_t number) : m_kind(kind), m_number(number) {}
    Kind m_kind;
    int64_t m_number;
};

/// Which outputs the stems, the click and the guide go to.
struct OutputRouting {
    AudioOutput stems = AudioOutput::main();
    AudioOutput click = AudioOutput::mono(2);
    AudioOutput guide = AudioOutput::mono(3);

    /// The standard routing: stems to the main output, click to output 3, guide to output 4.
    /// The same as a routing made without arguments.
    static OutputRouting defaultRouting() { return {}; }

    bool operator==(const OutputRouting&) const = default;
};

}  // namespace selvy

template <>
struct std::hash<selvy::AudioOutput> {
    size_t operator()(const selvy::AudioOutput& output) const noexcept
    {
        return std::hash<std::string>{}(output.rawValue());
    }
};
