/*
 * Reads, prints, transposes and compares musical keys held as a pitch class and a mode. The
 * constructor folds any number into 0 to 11, and the other methods lean on that: parsing and
 * transposing may hand it sums outside the octave, and printing uses the result directly as an
 * index.
 */
#include "music/MusicalKey.h"

#include "foundation/Text.h"


namespace selvy {

namespace {

// The remainder of a negative number is negative in C++, so -1 gives -1 and then 11.
int64_t flooredModulo12(int64_t value)
{
    const int64_t remainder = value % 12;
    return remainder < 0 ? remainder + 12 : remainder;
}

std::optional<int64_t> letterValue(char32_t letter)
{
    switch (letter) {
    case U'C': return 0;
    case U'D': return 2;
    case U'E': return 4;
    case U'F': return 5;
    case U'G': return 7;
    case U'A': return 9;
    case U'B': return 11;
    default: return std::nullopt;
    }
}

}  // namespace

MusicalKey::MusicalKey(int64_t pitchClass, Mode mode) : m_pitchClass(flooredModulo12(pitchClass)), m_mode(mode) {}

std::optional<MusicalKey> MusicalKey::parse(std::string_view text)
{
    const std::u32string chars = Text::codePoints(Text::trimHorizontal(text));
    if (chars.empty()) return std::nullopt;

    // Only the ASCII letters upper-case to a note letter on their own.
    char32_t letter = chars[0];
    if (letter >= U'a' && letter <= U'z') letter = letter - U'a' + U'A';
    const std::optional<int64_t> base = letterValue(letter);
    if (!base) return std::nullopt;

    size_t restStart = 1;
    int64_t accidental = 0;
    if (chars.size() > 1) {
        // The second character is tested for an accidental before the mode is read, so "bb" is B
        // flat major and "Bbm" is B flat minor.
        if (chars[1] == U'#') {
            accidental = 1;
            restStart = 2;
        } else if (chars[1] == U'b') {
            accidental = -1;
            restStart = 2;
        }
    }

    const std::string rest = Text::lower(Text::fromCodePoints(std::u32string_view(chars).substr(restStart)));
    Mode mode;
    // "maj" must be tested before "m", which it also begins with. Only the start counts, so "Am7"
    // reads as A minor.
    if (rest.empty() || rest.starts_with("maj"))
        mode = Mode::major;
    else if (rest.starts_with("m"))
        mode = Mode::minor;
    else
        return std::nullopt;
    // The sum may leave the octave: "Cb" gives 0 - 1 = -1, stored as 11, and "B#" gives 12, stored
    // as 0.
    return MusicalKey(*base + accidental, mode);
}

std::optional<MusicalKey::Mode> MusicalKey::modeFromRaw(std::string_view raw)
{
    if (raw == "major") return Mode::major;
    if (raw == "minor") return Mode::minor;
    return std::nullopt;
}

const std::vector<std::string>& MusicalKey::noteNames()
{
    static const std::vector<std::string> names = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    return names;
}

// Names use flats only, so a key parsed from "C#" prints as "Dbmaj".
std::string MusicalKey::description() const
{
    return noteNames()[static_cast<size_t>(m_pitchClass)] + (m_mode == Mode::major ? "maj" : "min");
}

MusicalKey MusicalKey::transposed(int64_t semitones) const
{
    // Reduce first so that no shift, however large, can overflow the sum.
    return MusicalKey(m_pitchClass + semitones % 12, m_mode);
}

// Gives the shortest shift, from -6 to 6, ignoring the modes. C to G is 7, which becomes -5; B to
// C is -11, which becomes 1. A tritone keeps its sign: 0 to 6 gives 6, and 6 to 0 gives -6.
int64_t MusicalKey::semitoneDistance(const MusicalKey& target) const
{
    int64_t distance = target.m_pitchClass - m_pitchClass;
    if (distance >= 7) distance -= 12;
    if (distance < -6) distance += 12;
    return distance;
}

std::string_view rawValue(MusicalKey::Mode mode) { return mode == MusicalKey::Mode::major ? "major" : "minor"; }

size_t hashValue(const MusicalKey& key)
{
    size_t seed = 0;
    auto mix = [&seed](size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<int64_t>{}(key.pitchClass()));
    mix(std::hash<std::string_view>{}(rawValue(key.mode())));
    return seed;
}

}  // namespace selvy
