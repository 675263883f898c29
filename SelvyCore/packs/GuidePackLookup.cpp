/*
 * Answers cue, spelling and voice questions from the tables of a built index, which it only reads.
 * sampleURL translates a cue into the family's language and tries aliases before plain names;
 * sampleBaseName and the spelling maps build on its answer. The voice lookups search the whole
 * pack by base name instead, one voice after another. The only shared state written here is the
 * memo of spelling maps, under its lock.
 */
#include "foundation/Text.h"
#include "cuenames/CueLanguages.h"
#include "packs/GuidePackIndex.h"
#include "packs/detail/GuidePackMemo.h"
#include "cuenames/KnownCueNames.h"

#include <algorithm>
#include <set>

namespace selvy {

namespace fs = std::filesystem;

std::string GuidePackIndex::language(std::string_view family) const
{
    const std::string code = GuidePack::languageCode(family);
    // "en" from the name counts as no statement, so the language detected from the recordings may
    // still override it.
    if (code != "en") return code;
    const auto detected = m_data->detectedLanguage.find(Text::lower(family));
    return detected == m_data->detectedLanguage.end() ? "en" : detected->second;
}

std::optional<fs::path> GuidePackIndex::sampleURL(std::string_view cueName, std::string_view family) const
{
    const std::string familyKey = Text::lower(family);
    const auto lookupEntry = m_data->familyLookup.find(familyKey);
    if (lookupEntry == m_data->familyLookup.end()) return std::nullopt;
    const auto& lookup = lookupEntry->second;
    auto fileFor = [&](const std::string& key) -> std::optional<fs::path> {
        const auto found = lookup.find(key);
        if (found == lookup.end()) return std::nullopt;
        return found->second;
    };

    const std::string translated = GuidePack::translateCueName(cueName, language(family));
    if (const auto aliases = m_data->familyAliases.find(familyKey); aliases != m_data->familyAliases.end()) {
        // An alias for the cue as given is tried before one for its translation.
        for (const std::string& key : {GuidePack::normalizedCueName(cueName), GuidePack::normalizedCueName(translated)}) {
            const auto alias = aliases->second.find(key);
            if (alias == aliases->second.end()) continue;
            // A target the family does not hold lets the plain names decide.
            if (auto file = fileFor(GuidePack::normalizedCueName(alias->second))) return file;
        }
    }
    // The translation goes first: a Spanish family holding both "Coro" and "Chorus" plays "Coro"
    // for CHORUS.
    for (std::string_view candidate : {std::string_view(translated), cueName}) {
        // An empty name would give an empty key, which a file named only with separators can also
        // have.
        if (candidate.empty()) continue;
        if (auto file = fileFor(GuidePack::normalizedCueName(candidate))) return file;
    }
    return std::nullopt;
}

std::string GuidePackIndex::sampleBaseName(std::string_view cueName, std::string_view family) const
{
    const auto file = sampleURL(cueName, family);
    // The stem keeps a voice prefix: "Anna - Verse 2.wav" gives "Anna - Verse 2".
    return file ? file->stem().string() : std::string(cueName);
}

std::vector<GuidePack::NamedFile> GuidePackIndex::cueList(std::string_view family) const
{
    const auto* cues = cuesOf(family);
    if (!cues) return {};
    // Sorted as a copy because the shared list must keep its walk order. The stable sort leaves
    // files with equal names in that order.
    std::vector<GuidePack::NamedFile> sorted = *cues;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GuidePack::NamedFile& a, const GuidePack::NamedFile& b) { return Text::finderLess(a.name, b.name); });
    return sorted;
}

std::string GuidePackIndex::packSpelling(std::string_view name, std::string_view family) const
{
    const auto map = spellingMap(family);
    const auto found = map.find(GuidePack::normalizedCueName(name));
    return found == map.end() ? std::string(name) : found->second;
}

std::map<std::string, std::string> GuidePackIndex::spellingMap(std::string_view family) const
{
    {
        std::lock_guard guard(m_memo->lock);
        // Returns a copy made under the lock, so no caller holds a reference into the memo while
        // another thread writes to it.
        if (const auto found = m_memo->inverse.find(family); found != m_memo->inverse.end()) return found->second;
    }
    // Built without the lock: two threads that miss together build equal maps.
    std::map<std::string, std::string> map = buildSpellingMap(family);
    std::lock_guard guard(m_memo->lock);
    // A second thread that built the same map merely overwrites it with an equal one.
    m_memo->inverse[std::string(family)] = map;
    return map;
}

std::map<std::string, std::string> GuidePackIndex::buildSpellingMap(std::string_view family) const
{
    const auto& vocabulary = cuenames::knownCueNames();
    std::vector<std::string> baseNames;
    baseNames.reserve(vocabulary.size());
    std::set<std::string> seen;
    for (const std::string& cue : vocabulary) {
        baseNames.push_back(sampleBaseName(cue, family));
        // An unchanged name means either that the file is spelled exactly like the cue or that the
        // family has no file for it. Both reserve the key.
        if (baseNames.back() == cue) seen.insert(GuidePack::normalizedCueName(cue));
    }

    std::map<std::string, std::string> map;
    // A second pass, because a cue late in the vocabulary may reserve a key that an earlier one
    // would redirect. If CHORUS plays "Coro.wav" and nothing reserves "coro", the map gets "coro"
    // → "CHORUS".
    for (size_t i = 0; i < vocabulary.size(); ++i) {
        const std::string& cue = vocabulary[i];
        if (baseNames[i] == cue) continue;
        const std::string key = GuidePack::normalizedCueName(baseNames[i]);
        // A name the family itself uses for a cue written the vocabulary's way never redirects.
        if (seen.count(key)) continue;
        auto [entry, inserted] = map.emplace(key, cue);
        // When several cues play one file, the smallest name wins, whatever the vocabulary's
        // order.
        if (!inserted && cue < entry->second) entry->second = cue;
    }
    return map;
}

std::optional<fs::path> GuidePackIndex::sampleURLForBaseName(std::string_view baseName) const
{
    if (const auto exact = m_data->filesByBase.find(std::string(baseName)); exact != m_data->filesByBase.end()) return exact->second;
    if (const auto normalized = m_data->filesByBaseNorm.find(GuidePack::normalizedCueName(baseName)); normalized != m_data->filesByBaseNorm.end())
        return normalized->second;
    return std::nullopt;
}

std::vector<std::string> GuidePackIndex::voiceCandidates(std::string_view voice) const
{
    if (voice.empty()) return m_data->voices;
    const std::string language = GuidePack::languageCode(voice);
    const auto same = std::find_if(m_data->voices.begin(), m_data->voices.end(),
                                   [&](const std::string& v) { return Text::caseInsensitiveCompare(v, voice) == 0; });
    // A voice the pack lacks still comes first, as passed, and the pack's voices of its language
    // follow.
    const std::string first = same != m_data->voices.end() ? *same : std::string(voice);
    std::vector<std::string> candidates{first};
    for (const std::string& v : m_data->voices)
        if (v != first && GuidePack::languageCode(v) == language) candidates.push_back(v);
    return candidates;
}

std::optional<fs::path> GuidePackIndex::voiceSampleURL(std::string_view baseName, std::string_view voice) const
{
    const size_t dash = baseName.find(" - ");
    if (dash == std::string_view::npos) return sampleURLForBaseName(baseName);
    const std::string cue(baseName.substr(dash + 3));
    // The language is that of the chosen voice; the voice written in baseName matters only in the
    // final fallback.
    const std::string translated = GuidePack::translateCueName(cue, GuidePack::languageCode(voice));
    std::vector<std::string> cues;
    for (const std::string& c : {translated, cue})
        if (!c.empty()) cues.push_back(c);

    // Each voice is tried with both spellings before the next voice gets a turn. For "Anna -
    // CHORUS" with the voice "Luis" and the translation "Coro", the order is "Luis - Coro", "Luis
    // - CHORUS", the other voices likewise, "Coro", "CHORUS", then "Anna - CHORUS".
    for (const std::string& candidate : voiceCandidates(voice))
        for (const std::string& c : cues)
            if (auto file = sampleURLForBaseName(candidate + " - " + c)) return file;
    for (const std::string& c : cues)
        if (auto file = sampleURLForBaseName(c)) return file;
    return sampleURLForBaseName(baseName);
}

}  // namespace selvy
