/*
 * Brings cue names and sample base names to one upper-case spelling in the voice's language.
 * `canonicalSampleName` drives the work: it splits voice from cue, settles which words are the
 * cue, gets the language from the voice through `languageCode`, and leaves the lookup to
 * `translateCueName`. Table keys are upper-case English, so parentheses, digits and variant
 * spellings have to be resolved before that last step. The tables are built on first use, then
 * only read, and are handed out by reference.
 */
#include "cuenames/CueLanguages.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "foundation/detail/Blanks.h"

#include <charconv>
#include <cstdint>

namespace selvy::GuidePack {

namespace {

using detail::trimBlanks;

using Table = std::map<std::string, std::string>;

// `substr` clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of reading past its end.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

/// A whole decimal number with an optional sign; absent for anything else or on overflow.
std::optional<int64_t> wholeNumber(std::string_view text)
{
    // `from_chars` accepts a minus sign but not a plus, so the plus is removed by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text: "12a" parses as 12 but stops at the "a".
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// Translate a name only once, because a translated word can itself be an English key: in "fr",
// CHORUS becomes REFRAIN, and a second pass would turn that into BOUCLE. A cue missing from a
// table keeps its English name, as SIX does in "fr".
const std::map<std::string, Table>& cueTranslations()
{
    // The values are the names that packs give their recordings, precomposed (NFC).
    static const std::map<std::string, Table> tables = {
        {"es",
         {
             {"CHORUS", "CORO"},
             {"VERSE", "VERSO"},
             {"BRIDGE", "PUENTE"},
             {"PRE-CHORUS", "PRE CORO"},
             {"POST-CHORUS", "POST-CORO"},
             {"INTERLUDE", "INTERLUDIO"},
             {"TAG", "REPETIR"},
             {"ACAPELLA", "ACAPELA"},
             {"EXHORTATION", "EXHORTACIÓN"},
             {"ENDING", "FINAL"},
             {"BIG ENDING", "FINAL GRANDE"},
             {"BREAKDOWN", "BAJAR INTENSIDAD"},
             {"BUILD", "SUBIR INTENSIDAD"},
             {"DRUMS", "BATERÍA"},
             {"DRUMS IN", "ENTRA BATERÍA"},
             {"BASS", "BAJO"},
             {"GUITAR", "GUITARRA"},
             {"KEYS", "TECLADOS"},
             {"HITS", "PULSOS"},
             {"HOLD", "SOSTENER"},
             {"SOFTLY", "SUAVE"},
             {"ALL IN", "TODA LA BANDA"},
             {"BREAK", "PAUSA"},
             {"KEY CHANGE UP", "SUBE TONO"},
             {"KEY CHANGE DOWN", "BAJA TONO"},
             {"LAST TIME", "ÚLTIMA VEZ"},
             {"ONE", "UNO"},
             {"TWO", "DOS"},
             {"THREE", "TRES"},
             {"FOUR", "CUATRO"},
             {"FIVE", "CINCO"},
             {"SIX", "SEIS"},
             {"SEVEN", "SIETE"},
         }},
        {"fr",
         {
             {"CHORUS", "REFRAIN"},
             {"VERSE", "COUPLET"},
             {"BRIDGE", "PONT"},
             {"PRE-CHORUS", "PRÉ-REFRAIN"},
             {"POST-CHORUS", "POST-REFRAIN"},
             {"ACAPELLA", "A CAPPELLA"},
             {"ENDING", "FINALE"},
             {"DRUMS", "BATTERIE"},
             {"DRUMS IN", "BATTERIE IN"},
             {"GUITAR", "GUITARE"},
             {"KEYS", "CLAVIER"},
             {"HITS", "ACCENT"},
             {"HOLD", "TENIR"},
             {"BREAK", "PAUSE"},
             {"ONE", "UN"},
             {"TWO", "DEUX"},
             {"THREE", "TROIS"},
             {"FOUR", "QUATRE"},
             {"FIVE", "CINQ"},
             {"VAMP", "TRANSITION"},
             {"TURNAROUND", "RETOUR"},
             {"REFRAIN", "BOUCLE"},
         }},
        {"pt",
         {
             {"CHORUS", "REFRÃO"},
             {"VERSE", "VERSO"},
             {"BRIDGE", "PONTE"},
             {"PRE-CHORUS", "PRÉ-REFRÃO"},
             {"POST-CHORUS", "PÓS-REFRÃO"},
             {"INTERLUDE", "INTERLÚDIO"},
             {"TAG", "REPETE"},
             {"ACAPELLA", "A CAPELA"},
             {"EXHORTATION", "ADMINISTRAÇÃO"},
             {"ENDING", "FINAL"},
             {"BIG ENDING", "FIRMATA"},
             {"BREAKDOWN", "GRANDE PAUSA"},
             {"BUILD", "CRESCI"},
             {"DRUMS", "BATERIA"},
             {"DRUMS IN", "ENTRA A BATERIA"},
             {"BASS", "BAIXO"},
             {"GUITAR", "GUITARRA"},
             {"KEYS", "TECLAS"},
             {"HITS", "ATAQUE"},
             {"HOLD", "SEGURA"},
             {"SOFTLY", "SUAVE"},
             {"ALL IN", "TODA A BANDA"},
             {"BREAK", "PAUSA"},
             {"KEY CHANGE UP", "SOBE O TOM"},
             {"KEY CHANGE DOWN", "DESCE O TOM"},
             {"LAST TIME", "ÚLTIMA VEZ"},
             {"ONE", "UM"},
             {"TWO", "DOIS"},
             {"THREE", "TRES"},
             {"FOUR", "QUATRO"},
             {"FIVE", "CINCO"},
             {"SIX", "SEIS"},
             {"VAMP", "RAMPA"},
             {"REFRAIN", "CHORO"},
             {"OUTRO", "SAÍDA"},
             {"SLOWLY BUILD", "CRESCENDO"},
             {"CHANNEL", "CANAL"},
             {"CLICK", "CLIQUE"},
         }},
    };
    return tables;
}

const std::map<int, std::string>& numberWords()
{
    static const std::map<int, std::string> words = {{1, "ONE"},  {2, "TWO"}, {3, "THREE"}, {4, "FOUR"},
                                                     {5, "FIVE"}, {6, "SIX"}, {7, "SEVEN"}};
    return words;
}

const std::set<std::string, std::less<>>& translatableCueNames()
{
    // Only the English keys are gathered, and a key shared by several languages is stored once.
    // Adding a key to any table therefore also affects which parenthesised names
    // `canonicalSampleName` prefers, whatever the voice's language.
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> all;
        for (const auto& [code, table] : cueTranslations())
            for (const auto& [english, translated] : table) all.insert(english);
        return all;
    }();
    return names;
}

std::string leafName(std::string_view familyOrVoice)
{
    std::string_view text = familyOrVoice;
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    // Nothing but slashes was given, so the original text is returned rather than an empty name.
    if (text.empty()) return std::string(familyOrVoice);
    const size_t slash = text.rfind('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

std::string languageCode(std::string_view familyOrVoice)
{
    // Only the last piece counts: "Guides/Spanish Female" gives "es", but "French/Female" gives
    // "en".
    const std::string leaf = Text::upper(leafName(familyOrVoice));
    if (startsWith(leaf, "SPANISH")) return "es";
    if (startsWith(leaf, "FRENCH")) return "fr";
    if (startsWith(leaf, "PORTUG")) return "pt";
    return "en";
}

const Table& translationTable(std::string_view languageCode)
{
    // A static empty table lets the function return a reference that stays valid for languages
    // without a table, "en" included.
    static const Table none;
    const auto& tables = cueTranslations();
    const auto found = tables.find(std::string(languageCode));
    return found == tables.end() ? none : found->second;
}

std::string translateCueName(std::string_view cueName, std::string_view languageCode)
{
    // White space is required before the digits, so "TAKE2" has no suffix, and neither does a bare
    // "12" once trimmed.
    static const Regex trailingNumber(R"(\s+\d+$)");
    const std::string text = trimBlanks(cueName);
    std::string base = text;
    std::string suffix;
    if (auto match = trailingNumber.search(text)) {
        std::string digits;
        // The match includes the white space before the number. Dropping it and adding one space
        // gives a uniform suffix: "Verse \t3" in "fr" becomes "COUPLET 3".
        for (char c : match->group(0))
            if (c != ' ' && c != '\t') digits += c;
        suffix = " " + digits;
        base = text.substr(0, match->start);
    }
    std::string word = Text::upper(base);
    const Table& table = translationTable(languageCode);
    if (auto found = table.find(word); found != table.end()) word = found->second;
    return word + suffix;
}

std::string canonicalSampleName(std::string_view sampleBaseName)
{
    // The first " - " separates voice from cue; later ones stay in the cue. A hyphen without
    // spaces, as in "Pre-Chorus", does not split.
    const size_t dash = sampleBaseName.find(" - ");
    if (dash == std::string_view::npos) return Text::upper(sampleBaseName);
    const std::string voice = trimBlanks(sampleBaseName.substr(0, dash));
    std::string cue = trimBlanks(sampleBaseName.substr(dash + 3));

    // "Intro (Drums In)": a pack names the cue it plays in parentheses after a section word.
    const size_t open = cue.find(" (");
    if (open != std::string::npos && !cue.empty() && cue.back() == ')') {
        const std::string outer = trimBlanks(std::string_view(cue).substr(0, open));
        // The closing parenthesis lies at or after `open + 2`, so the length cannot wrap below
        // zero. In "Intro (Drums In)" `open` is 5 and the size 16, giving 8 characters from
        // position 7: "Drums In".
        const std::string inner = trimBlanks(std::string_view(cue).substr(open + 2, cue.size() - 1 - (open + 2)));
        const auto& translatable = translatableCueNames();
        // The inner name wins only if it is translatable and the outer one is not. "Intro (Drums
        // In)" gives "Drums In", while "Chorus (Drums In)" stays "Chorus" because both are known.
        if (!inner.empty() && translatable.count(Text::upper(inner)) && !translatable.count(Text::upper(outer)))
            cue = inner;
        else
            cue = outer;
    }

    // Only a cue that is nothing but a number is spelled out, so "Verse 2" keeps its digit. It
    // must happen before translation: "2" becomes TWO, which "es" then turns into DOS.
    if (auto number = wholeNumber(cue)) {
        const auto& words = numberWords();
        // The range check also keeps `at` from throwing; 8 and above stay as digits.
        if (*number >= 1 && *number <= 7) cue = words.at(static_cast<int>(*number));
    }

    const std::string upperCue = Text::upper(cue);
    // The tables know only the key ACAPELLA, so these spellings would otherwise miss the lookup.
    if (upperCue == "A CAPELLA" || upperCue == "ACAPPELLA") cue = "ACAPELLA";

    return Text::upper(voice) + " - " + translateCueName(cue, languageCode(voice));
}

std::string canonicalSampleCue(std::string_view sampleBaseName)
{
    // The name is made canonical before it is cut, so the cue comes back already translated into
    // the voice's language.
    const std::string canonical = canonicalSampleName(sampleBaseName);
    const size_t dash = canonical.find(" - ");
    return dash == std::string::npos ? canonical : canonical.substr(dash + 3);
}

}  // namespace selvy::GuidePack
