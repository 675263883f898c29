/*
 * Turns the guide packs' cue translations around, so that a translated section word leads to its
 * English one. English words and translations both pass through keyForm before they are compared,
 * so case and hyphens make no difference. The table is filled on the first call and is constant
 * afterwards.
 */
#include "cuenames/ForeignSectionWords.h"

#include "foundation/Text.h"
#include "cuenames/CueLanguages.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace selvy::ChartParser {

namespace {

// The section words charts and guides share, in the order their translations are taken.
constexpr std::string_view kSectionWords[] = {
    "INTRO", "VERSE",        "CHORUS", "POST-CHORUS", "PRE-CHORUS", "BRIDGE",    "REFRAIN",   "TAG",   "ENDING",
    "OUTRO", "INTERLUDE",    "INSTRUMENTAL", "VAMP",  "TURNAROUND", "BREAKDOWN", "BREAK",     "CODA",  "ACAPELLA",
};

// Hyphens become blanks before the trim, so one at either end disappears too. Text looked up in
// the table must have this same form.
std::string keyForm(std::string_view word)
{
    std::string key = Text::upper(word);
    std::replace(key.begin(), key.end(), '-', ' ');
    return Text::trimWhitespace(key);
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& foreignSectionWords()
{
    static const std::map<std::string, std::string, std::less<>> table = [] {
        std::set<std::string, std::less<>> english;
        for (std::string_view word : kSectionWords) english.insert(keyForm(word));
        std::map<std::string, std::string, std::less<>> words;
        const auto& translations = GuidePack::cueTranslations();
        // The language order matters: a spelling already in the table is skipped below, so the
        // earlier language keeps it.
        for (const char* language : {"es", "fr", "pt"}) {
            const auto languageTable = translations.find(language);
            if (languageTable == translations.end()) continue;
            for (std::string_view word : kSectionWords) {
                const auto translated = languageTable->second.find(std::string(word));
                if (translated == languageTable->second.end()) continue;
                std::string key = keyForm(translated->second);
                // The English set is in key form too, so a translation written "Pre-Chorus" is
                // recognised as English and left out.
                if (key.empty() || english.count(key) || words.count(key)) continue;
                words.emplace(std::move(key), std::string(word));
            }
        }
        // Spanish charts spell the quiet breakdown out.
        for (const char* alias : {"BAJE INTENSIDAD", "BAJA INTENSIDAD"}) words.emplace(alias, "BREAKDOWN");
        return words;
    }();
    return table;
}

}  // namespace selvy::ChartParser
