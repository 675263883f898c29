#pragma once

#include "foundation/NamedFile.h"
#include "music/MusicalTime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The closed vocabulary the spoken guide speaks: section words, counts and performance cues,
/// the words a section name turns into, the audio-match thresholds, and the bar-dot-beat text
/// of a beat position. Every table is built once on first use and never changed; all of it
/// may be read from any thread.
namespace selvy::cuenames {

/// A meter in force from `beat` on, in Live's time-signature code
/// ((numerator − 1) + 99 × log2(denominator); 4/4 is 201).
struct MeterChange {
    double beat = 0;  // the card's stored meter times, read and written back unchanged
    int64_t encoded = 201;
    bool operator==(const MeterChange&) const = default;
};

using NameSet = std::set<std::string, std::less<>>;

/// The 82 cue names of the guide palette (`knownCueNames` as a set).
const NameSet& guidePaletteNames();
/// The 36 performance cue names: the cues that are no section words.
const NameSet& perfCueNames();
/// "1" → "ONE" … "7" → "SEVEN"; nothing for 8 and above.
const std::map<std::string, std::string, std::less<>>& digitWords();
/// "ONE" … "SEVEN": the count words kept out of the speech vocabulary.
const NameSet& countWords();

/// The least score of a cue heard in a guide: the build's guide analysis, the Sections tab's
/// detection and `kestrova cues detect` all hear with it, and a match at or above it is a cue.
inline constexpr float defaultAudioThreshold = 0.85f;
/// The lowest threshold the built-in cue fingerprints are matched with.
inline constexpr float builtinAudioThreshold = 0.92f;
/// The score from which a detected cue counts as confirmed.
inline constexpr float cueConfirmBar = 0.93f;

/// The palette cue a section name calls for: the name upper-cased with the pre-/post-chorus
/// spellings joined by "-", in its canonical spelling when the palette holds that, else the
/// section's spoken cue (`canonicalCueName`) when the palette holds it; absent otherwise.
std::optional<std::string> paletteCueName(std::string_view sectionName, const NameSet& palette);

/// What the guide says for a section: the upper-cased name of the first family sample whose
/// letters and digits equal the section name's ("Verse 1" finds "Verse-1" as "VERSE-1"), else
/// `paletteCueName` against the guide palette, else the section name upper-cased.
std::string sectionCueLabel(std::string_view sectionName, const std::vector<GuidePack::NamedFile>& familySamples);

/// The section word of a name: its letters and digits upper-cased, trailing number characters
/// removed ("Verse 2", "VERSE-2" and "verse" all give "VERSE"; "2" gives "").
std::string sectionWordKey(std::string_view text);

/// True when the name belongs in the speech vocabulary: it is no count word, does not begin
/// with "COUNTIN", and its section word is none of the song's section keys.
bool isSpeechVocabularyWord(std::string_view name, const NameSet& countWords, const NameSet& sectionKeys);

/// The performance cue names spoken in a language: translated upper-case name → English name,
/// for the names the language spells differently (the first English name wins a shared
/// spelling). Empty for "" and "en".
std::map<std::string, std::string> translatedPerfCueNames(std::string_view language);

/// A beat position as "bar.beat" text ("1.1" at the start, "2.2.5" at beat 5.5 in 4/4), the
/// beat in the bar rounded to two decimals. Bars are counted over the meter changes (4/4 when
/// there are none); positions before the first change count from its start.
std::string barBeatString(double beat, const std::vector<MeterChange>& meter);  // a text of the card's stored times, which need not lie on a tick

/// Quarter-note beats in one bar of a meter code; 0 when its denominator is out of range.
double barLength(int64_t encoded);

/// The meter code played just before `beat`, in the bar that ends there: that of the last
/// change (the list searched from its end) at or before a thousandth of a beat earlier; before
/// every change the first one's; 4/4 without changes.
int64_t meterBefore(music::BeatPosition beat, const std::vector<MeterChange>& meter);

/// Where the guide announces a section that starts at `beat`: one bar earlier, the bar measured
/// in the meter played just before the section (`meterBefore`). Where the meter changes at the
/// section, the announcement stays on the bar the musician hears before it, not a bar of the
/// new meter. Every build path, the editors and the readers of a built guide lane use this one.
double sectionAnnouncementBeat(double beat, const std::vector<MeterChange>& meter);  // stored section beats, moved as numbers

}  // namespace selvy::cuenames
