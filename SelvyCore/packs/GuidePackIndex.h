#pragma once

#include "foundation/NamedFile.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace selvy::GuidePack {

/// The extensions of the samples guide and click packs bring, lower case: "wav", "aif",
/// "aiff". Pack imports, the tidy of the guide folder and the click library take these.
const std::set<std::string, std::less<>>& audioExtensions();
/// The extensions of the cue recordings a guide family plays, lower case: the sample
/// extensions and every other format the audio library decodes and Live plays ("m4a", "mp3",
/// "flac", "ogg"), as a family imported from a Drum Rack keeps its pads' files as they were.
const std::set<std::string, std::less<>>& familyRecordingExtensions();
/// The extensions the user's own recordings may have: the sample extensions plus "mp3" and
/// "m4a".
const std::set<std::string, std::less<>>& ownRecordingExtensions();
/// True when the file name has a sample extension (any letter case) and is no AppleDouble
/// companion ("._" prefix).
bool isSampleFileName(const std::string& fileName);
/// True when the file name has a family-recording extension and is no AppleDouble companion.
bool isFamilyRecordingFileName(const std::string& fileName);
/// True when the file name has an own-recording extension and is no AppleDouble companion.
bool isOwnRecordingFileName(const std::string& fileName);

/// The number of pads of a guide Drum Rack.
inline constexpr int rackPadCount = 128;

/// The key form of every cue lookup: composed (NFC), diacritics removed, lower case, runs of
/// "-", "_" and "/" and runs of white space each made one blank, trimmed. "Pre-Chorus",
/// "PRE CHORUS" and " pre - chorus " all give "pre chorus".
std::string normalizedCueName(std::string_view name);

/// Lower-cased family path → normalised cue name → sample file.
using FamilyLookup = std::unordered_map<std::string, std::unordered_map<std::string, std::filesystem::path>>;

/// The language of each family whose recordings are named in one: lower-cased family path →
/// "es", "fr" or "pt" for the language whose translated cue names match the most keys
/// (strictly more than an earlier language, tried in the order es, fr, pt), when at least
/// three match. Families with fewer get no entry.
std::map<std::string, std::string> detectLanguages(const FamilyLookup& lookup);

/// The order of voice and family pickers: names starting with "english" (any case) first,
/// then Finder order.
bool nameOrderLess(const std::string& a, const std::string& b);

}  // namespace selvy::GuidePack

namespace selvy {

/// The index of one guide pack folder, built by one walk: which file plays a cue in a family,
/// which families, voices and cue lists the folder holds, each family's language and aliases.
/// An immutable value after `build`, safe to share between threads. Copies are cheap: they
/// share the scanned content and one memo of spelling maps, which has its own lock. Folders are walked in Finder order, so "the later
/// file" of two with the same key is the same on every file system.
class GuidePackIndex {
public:
    /// The index of `root`; none when the root cannot be listed or holds no sample file. A
    /// file is a sample when its extension is a family-recording extension, wherever it lies:
    /// a pad's mp3 a rack import copied into "MAIN" plays like a pack's wav, and every own
    /// recording stored in "_Imported" is found again. Hidden items and links to folders are
    /// skipped.
    static std::optional<GuidePackIndex> build(const std::filesystem::path& root);

    /// The folder that was scanned, as given.
    const std::filesystem::path& root() const { return m_data->root; }
    /// Every sample file under its base name (the file walked last wins a clash).
    const std::unordered_map<std::string, std::filesystem::path>& filesByBase() const { return m_data->filesByBase; }
    /// The same files under their normalised base name.
    const std::unordered_map<std::string, std::filesystem::path>& filesByBaseNorm() const { return m_data->filesByBaseNorm; }
    /// The voice names (the text before the first " - " of a file's base name), in name order.
    const std::vector<std::string>& voices() const { return m_data->voices; }
    /// Lower-cased family path → every sample file of the family with its cue name, in walk order.
    const std::unordered_map<std::string, std::vector<GuidePack::NamedFile>>& familyCueList() const { return m_data->familyCueList; }
    /// Lower-cased family path → normalised cue name → the file that plays it.
    const GuidePack::FamilyLookup& familyLookup() const { return m_data->familyLookup; }
    /// Every family path as its folders spell it, in name order.
    const std::vector<std::string>& familyNames() const { return m_data->familyNames; }
    /// Lower-cased family path → normalised alias key → alias target as written.
    const std::unordered_map<std::string, std::map<std::string, std::string>>& familyAliases() const { return m_data->familyAliases; }
    /// Lower-cased family path → detected language code.
    const std::map<std::string, std::string>& detectedLanguage() const { return m_data->detectedLanguage; }

    // Cue lookups. None of them fails; a family the index does not hold is empty.

    /// "es", "fr" or "pt" when the family's leaf name says so, else the detected language,
    /// else "en".
    std::string language(std::string_view family) const;
    /// The file that plays the cue in the family: through the family's aliases (cue, then its
    /// translation), then the translated cue, then the cue itself; none when nothing matches.
    std::optional<std::filesystem::path> sampleURL(std::string_view cueName, std::string_view family) const;
    /// The base name of `sampleURL`'s file; the cue name unchanged when there is none.
    std::string sampleBaseName(std::string_view cueName, std::string_view family) const;
    /// The family's files with their cue names in Finder order ("VERSE 2" before "VERSE 10");
    /// a cue recorded in "MAIN" and "_Imported" is listed twice.
    std::vector<GuidePack::NamedFile> cueList(std::string_view family) const;
    /// The vocabulary name of a name written the family's way ("Coro" gives "CHORUS" in a
    /// Spanish family); the name unchanged when the family has no such spelling.
    std::string packSpelling(std::string_view name, std::string_view family) const;
    /// The family's spelling map (normalised file base name → vocabulary name), built on first
    /// demand and kept under the family text exactly as passed. Thread-safe.
    std::map<std::string, std::string> spellingMap(std::string_view family) const;
    /// Builds the spelling map over the known cue names; used by `spellingMap`.
    std::map<std::string, std::string> buildSpellingMap(std::string_view family) const;
    /// A file anywhere in the pack by its base name, exactly or normalised; none otherwise.
    std::optional<std::filesystem::path> sampleURLForBaseName(std::string_view baseName) const;
    /// The file for a "voice - cue" base name spoken by the chosen voice or, failing that, by
    /// another voice of its language, then without a voice, then the base name itself.
    std::optional<std::filesystem::path> voiceSampleURL(std::string_view baseName, std::string_view voice) const;
    /// The voice itself (as the pack spells it) followed by the pack's other voices of its
    /// language; all voices for an empty voice name.
    std::vector<std::string> voiceCandidates(std::string_view voice) const;

    // Families and voices.

    /// The cues of every installed non-stock family that speaks the family's language, each
    /// file once, from this index's cue lists.
    std::vector<GuidePack::NamedFile> sameLanguageFamilies(std::string_view family,
                                                           const std::filesystem::path& userLibrary) const;
    /// The voices without the " guide" voices of languages that have another voice.
    std::vector<std::string> preferredVoices() const;
    /// "English Female", else the first English voice, else the first voice of
    /// `preferredVoices`; "" when the pack has no voice.
    std::string defaultVoice() const;

private:
    struct Memo;

    GuidePackIndex() = default;
    const std::vector<GuidePack::NamedFile>* cuesOf(std::string_view family) const;

    /// The scanned content, shared by all copies of the index.
    struct Data {
        std::filesystem::path root;
        std::unordered_map<std::string, std::filesystem::path> filesByBase;
        std::unordered_map<std::string, std::filesystem::path> filesByBaseNorm;
        std::vector<std::string> voices;
        std::unordered_map<std::string, std::vector<GuidePack::NamedFile>> familyCueList;
        GuidePack::FamilyLookup familyLookup;
        std::vector<std::string> familyNames;
        std::unordered_map<std::string, std::map<std::string, std::string>> familyAliases;
        std::map<std::string, std::string> detectedLanguage;
    };

    std::shared_ptr<const Data> m_data;
    std::shared_ptr<Memo> m_memo;
};

}  // namespace selvy
