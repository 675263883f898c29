/*
 * Transposes key names, alone or inside text after a "Key:" label. The text function finds the
 * labels and passes each name to `transposeKeyName`, which moves the root note and keeps the rest,
 * such as "m".
 */
#include "merger/ALSMergerKeys.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <array>
#include <vector>

namespace selvy::ALSMerger {

namespace {

// Both tables are indexed by semitones above C.
constexpr std::array<const char*, 12> kSharpSpelling = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr std::array<const char*, 12> kFlatSpelling = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

int letterPitchClass(char letter)
{
    switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
    }
}

const Regex& keyToken()
{
    // Group 1 is the label with its blanks, group 2 the name up to a "}" or "/", without trailing
    // blanks.
    static const Regex pattern(R"((Key:\s*)([^}/\s](?:[^}/]*[^}/\s])?))");
    return pattern;
}

}  // namespace

std::string transposeKeyName(std::string_view key, int semitones)
{
    std::string_view rest = key;
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) return std::string(key);
    const char letter = rest.front() >= 'a' && rest.front() <= 'z' ? static_cast<char>(rest.front() - 'a' + 'A') : rest.front();
    const int pitchClass = letterPitchClass(letter);
    // A name without a note letter, such as "None", comes back unchanged.
    if (pitchClass < 0) return std::string(key);
    rest.remove_prefix(1);
    int accidental = 0;
    if (!rest.empty() && (rest.front() == '#' || rest.front() == 'b')) {
        accidental = rest.front() == '#' ? 1 : -1;
        rest.remove_prefix(1);
    }
    // "Bbm" up 3 gives (11 - 1 + 3) % 12 = 1, "Dbm". The remainder can be negative: "C" down 1
    // gives -1, then 11, "B".
    int pitch = (pitchClass + accidental + semitones % 12) % 12;
    if (pitch < 0) pitch += 12;
    // Only a written "#" selects sharps; a plain "C" up 1 becomes "Db".
    return std::string(accidental == 1 ? kSharpSpelling[pitch] : kFlatSpelling[pitch]) + std::string(rest);
}

std::string transposeKeysInText(std::string_view text, int semitones)
{
    const std::vector<Regex::Match> matches = keyToken().searchAll(text);
    if (matches.empty()) return std::string(text);
    std::string out(text);
    // Back to front, so a replacement of another length does not shift the matches still to come.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        const std::string replacement = match->group(1) + transposeKeyName(Text::trimBlanks(match->group(2)), semitones);
        out.replace(match->start, match->end - match->start, replacement);
    }
    return out;
}

}  // namespace selvy::ALSMerger
