#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {

/// A song's key: a pitch class (C = 0 … B = 11) and a mode. A plain value; safe to share
/// between threads.
class MusicalKey {
public:
    enum class Mode { major, minor };

    /// Keeps the pitch class floored modulo 12 (-1 becomes 11, 25 becomes 1).
    MusicalKey(int64_t pitchClass, Mode mode);

    /// Reads key text such as "C", " c#m ", "Bbmaj7", "Amin": a letter A–G (either case), an
    /// optional "#" or lower-case "b", then nothing, "maj…" (major) or "m…" (minor), case
    /// ignored. Absent for any other text ("A minor", "Csus", "H", "F♯").
    static std::optional<MusicalKey> parse(std::string_view text);

    /// The mode whose raw text is exactly "major" or "minor"; absent for any other text.
    static std::optional<Mode> modeFromRaw(std::string_view raw);

    /// The twelve note names by pitch class, black keys spelled as flats ("C", "Db", … "B").
    static const std::vector<std::string>& noteNames();

    int64_t pitchClass() const { return m_pitchClass; }
    Mode mode() const { return m_mode; }

    /// The note name followed by "maj" or "min": "Cmaj", "Ebmin". `parse` reads it back.
    std::string description() const;
    /// The same mode, the pitch class moved by any number of semitones (wrapping round).
    MusicalKey transposed(int64_t semitones) const;
    /// The shortest signed shift from this key's pitch class to the target's, -6 to +6; a
    /// tritone is +6 upwards in pitch-class number and -6 downwards. Modes play no part.
    int64_t semitoneDistance(const MusicalKey& target) const;

    bool operator==(const MusicalKey&) const = default;

private:
    int64_t m_pitchClass;
    Mode m_mode;
};

/// "major" or "minor".
std::string_view rawValue(MusicalKey::Mode mode);

/// Hash of the pitch class, then of the mode's raw text.
size_t hashValue(const MusicalKey& key);

}  // namespace selvy

template <>
struct std::hash<selvy::MusicalKey> {
    size_t operator()(const selvy::MusicalKey& key) const noexcept { return selvy::hashValue(key); }
};
