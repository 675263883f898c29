#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Chord symbols in charts: telling chords from lyrics, re-joining chords a page split into
/// pieces and splitting chords it ran together. Patterns are built once; any thread.
namespace selvy::charts {

/// The whole-chord pattern: letter, Nashville, Roman or solfège root, quality, extension,
/// alterations and an optional bass.
const std::string& chordPatternText();
/// The part of a chord after its root.
const std::string& chordTailPatternText();

/// True when the trimmed token is one whole chord ('F#m7', 'Bb/D', '4', 'vii°', 'Re/Fa#').
bool isWholeChord(std::string_view token);
/// True when the trimmed token is the tail of a chord but not a chord ('m7', 'sus4', '/B').
bool isChordFragment(std::string_view token);
/// True when every blank-separated word is a chord or a chord fragment (and there is one).
bool isChordLine(std::string_view line);
/// The text inside every "[...]" token, left to right.
std::vector<std::string> bracketedChords(std::string_view text);
/// 'GD/F#' gives 'G' and 'D/F#'; absent for a whole chord or text no chords cover.
std::optional<std::vector<std::string>> splitRunTogetherChords(std::string_view token);

/// The extension numbers joined onto the chord before them ("7", "9", "11", "13").
bool isExtensionFragment(std::string_view token);
/// Tokens with fragments joined onto the chord before; sets `letterJoined` when a fragment
/// starting with a letter was glued to a letter chord (never resets it).
std::vector<std::string> joinChordFragments(const std::vector<std::string>& tokens, bool& letterJoined);
/// The same join for tokens placed at x positions; a joined token keeps the first position.
std::vector<std::pair<std::string, double>> joinPlacedChordFragments(
    const std::vector<std::pair<std::string, double>>& tokens);

}  // namespace selvy::charts
