/*
 * Matches section names to the words the guide can speak, and works out bar positions over a list
 * of meter changes. For names, sectionCueLabel tries the family's samples first and then
 * paletteCueName, which itself tries the full spelling before the plain cue. For positions,
 * barLength turns a meter code into beats; sectionAnnouncementBeat applies it to the code
 * meterBefore picks, and barBeatString adds up bars with it. The word tables are function-local
 * statics, filled on first use.
 */
#include "cuenames/CueVocabulary.h"

#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "music/TimeSignature.h"
#include "cuenames/CueNames.h"
#include "cuenames/CueLanguages.h"
#include "cuenames/KnownCueNames.h"
#include "cuenames/detail/CueText.h"

#include <algorithm>
#include <cmath>

namespace selvy::cuenames {

const NameSet& guidePaletteNames()
{
    static const NameSet names(knownCueNames().begin(), knownCueNames().end());
    return names;
}

const NameSet& perfCueNames()
{
    // The misheard and short spellings stay members: older guide recordings and racks use them.
    static const NameSet names = {
        "BUILD",         "CONTINUE TO BUILD", "SLOWLY BUILD",   "DRUMS IN",    "DRUMS",         "DRUM SOLO",
        "GUITAR IN",     "KEYS",              "BASS",           "ALL IN",      "FULL BAND",     "HITS",
        "HOLD",          "SWELL",             "SOFTLY",         "CYMBALS",     "KICK",          "BIG ENDING",
        "LAST TIME",     "KEY CHANGE UP",     "KEY CHANGE DOWN", "AD LIB",     "ACAPELLA",      "ACAPELA",
        "EXHORTAION",    "EXHORTATION",       "CONTINUE BUILD", "KC UP",       "KC DOWN",       "WORSHIP FREE",
        "BREAKDOWN",     "TURNAROUND",        "INTERLUDE",      "INSTRUMENTAL", "VAMP",         "TAG",
    };
    return names;
}

const std::map<std::string, std::string, std::less<>>& digitWords()
{
    static const std::map<std::string, std::string, std::less<>> words = [] {
        std::map<std::string, std::string, std::less<>> table;
        for (const auto& [digit, word] : GuidePack::numberWords()) table.emplace(std::to_string(digit), word);
        return table;
    }();
    return words;
}

const NameSet& countWords()
{
    static const NameSet words = [] {
        NameSet set;
        for (const auto& entry : GuidePack::numberWords()) set.insert(entry.second);
        return set;
    }();
    return words;
}

namespace {

// The search resumes behind the inserted text, so a replacement is not itself replaced. `from`
// must not be empty, since an empty text is found at every position.
void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::optional<std::string> paletteCueName(std::string_view sectionName, const NameSet& palette)
{
    std::string spelled = Text::upper(sectionName);
    // The alias table compares a whole name, while these replacements also reach spellings inside
    // a longer one.
    replaceAll(spelled, "PRE CHORUS", "PRE-CHORUS");
    replaceAll(spelled, "PRECHORUS", "PRE-CHORUS");
    replaceAll(spelled, "POST CHORUS", "POST-CHORUS");
    replaceAll(spelled, "POSTCHORUS", "POST-CHORUS");
    // The numbered spelling is tried first, then the bare cue. With the guide palette "prechorus
    // 2" gives "PRE-CHORUS 2", but "prechorus 9" is no member and falls back to "PRE-CHORUS".
    if (std::string base = normalizedCueName(spelled); palette.count(base)) return base;
    if (std::string cue = canonicalCueName(sectionName); palette.count(cue)) return cue;
    return std::nullopt;
}

std::string sectionCueLabel(std::string_view sectionName, const std::vector<GuidePack::NamedFile>& familySamples)
{
    const std::string key = detail::alphanumericKey(Text::upper(sectionName));
    for (const GuidePack::NamedFile& sample : familySamples) {
        const std::string upper = Text::upper(sample.name);
        if (detail::alphanumericKey(upper) == key) return upper;
    }
    if (auto cue = paletteCueName(sectionName, guidePaletteNames())) return *cue;
    return Text::upper(sectionName);
}

std::string sectionWordKey(std::string_view text)
{
    // Working on code points makes each pop remove a whole character, not one byte of it.
    std::u32string key = Text::codePoints(detail::alphanumericKey(Text::upper(text)));
    while (!key.empty() && detail::isNumberCharacter(key.back())) key.pop_back();
    return Text::fromCodePoints(key);
}

// The parameter `countWords` hides the function of that name here. `sectionKeys` must hold keys as
// sectionWordKey makes them: with "VERSE" among them, "VERSE 2" is rejected.
bool isSpeechVocabularyWord(std::string_view name, const NameSet& countWords, const NameSet& sectionKeys)
{
    if (countWords.count(name) || name.starts_with("COUNTIN")) return false;
    return sectionKeys.count(sectionWordKey(name)) == 0;
}

std::map<std::string, std::string> translatedPerfCueNames(std::string_view language)
{
    std::map<std::string, std::string> names;
    if (language.empty() || language == "en") return names;
    // The set is walked in byte order and emplace keeps an existing entry, which decides the
    // English name for a shared translation.
    for (const std::string& cue : perfCueNames()) {
        std::string translated = Text::upper(GuidePack::translateCueName(cue, language));
        if (translated != cue) names.emplace(std::move(translated), cue);
    }
    return names;
}

// Code 201 (4/4) gives 4 and code 302 (6/8) gives 3. A result of 0 must be tested before dividing;
// in sectionAnnouncementBeat it leaves the announcement on the section's own beat.
double barLength(int64_t encoded)
{
    const TimeSignature meter = TimeSignature::fromAbletonEncoded(encoded);
    if (meter.denominator <= 0) return 0;
    return TimeSignature::barBeats(meter.numerator, meter.denominator);
}

int64_t meterBefore(music::BeatPosition beat, const std::vector<MeterChange>& meter)
{
    // The thousandth keeps out a change standing on the beat itself: for beat 16 the limit is
    // 15.999001. The added 1e-6 absorbs rounding.
    const double justBefore = beat.beats() - 0.001 + 1e-6;
    // The list is not sorted here, so it must already be in rising beat order.
    for (auto change = meter.rbegin(); change != meter.rend(); ++change)
        if (change->beat <= justBefore) return change->encoded;
    return meter.empty() ? 201 : meter.front().encoded;
}

// With 4/4 from 0 and 3/4 from 16, a section at 16 is announced at 12, not 13.
double sectionAnnouncementBeat(double beat, const std::vector<MeterChange>& meter)
{
    return beat - barLength(meterBefore(music::BeatPosition::fromBeats(beat), meter));
}

std::string barBeatString(double beat, const std::vector<MeterChange>& meter)
{
    // An empty list becomes 4/4 from beat 0, so `events[i]` below always exists. The stable sort
    // keeps changes on one beat in their given order, and the last of them takes effect.
    std::vector<MeterChange> events = meter.empty() ? std::vector<MeterChange>{MeterChange{0, 201}} : meter;
    std::stable_sort(events.begin(), events.end(), [](const MeterChange& a, const MeterChange& b) { return a.beat < b.beat; });

    double bars = 0;
    size_t i = 0;
    while (i + 1 < events.size() && beat + 1e-9 >= events[i + 1].beat) {
        // Each finished stretch counts as whole bars, so 18 beats of 4/4, which is 4.5 bars, count
        // as 5.
        if (const double length = barLength(events[i].encoded); length > 0)
            bars += std::round((events[i + 1].beat - events[i].beat) / length);
        ++i;
    }

    const TimeSignature current = TimeSignature::fromAbletonEncoded(events[i].encoded);
    const double length = barLength(events[i].encoded);
    const double offset = std::max(0.0, beat - events[i].beat);
    const double wholeBars = length > 0 ? std::floor(offset / length + 1e-9) : 0;
    // The beat shown is the meter's own unit, half a quarter note in 6/8; the lower limit of 1
    // prevents a division by zero.
    const double beatUnit = 4.0 / static_cast<double>(std::max<int64_t>(1, current.denominator));
    const double inBar = std::round(((offset - length * wholeBars) / beatUnit + 1) * 100) / 100;
    // With 4/4 from 0 and 6/8 from 16, beat 20.5 has 4 bars behind it and an offset of 4.5: one
    // whole bar and 1.5 beats, so "6.4".
    return NumberFormat::shortestTrimmed(bars + wholeBars + 1) + "." + NumberFormat::shortestTrimmed(inBar);
}

}  // namespace selvy::cuenames
