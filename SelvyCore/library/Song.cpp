/*
 * Turns a song's stored fields into the texts and lists shown for it: key, colour, tags and the
 * title written into a set. What the name says and what the card says stay in separate fields and
 * are combined only on reading. A card colour overrides the name's colour, while card tags join
 * the name's tags.
 */
#include "library/Song.h"

#include "foundation/Text.h"
#include "library/LibraryScanner.h"
#include "library/SessionName.h"
#include "library/detail/NameText.h"
#include "library/detail/Hashing.h"

#include <algorithm>

namespace selvy {

namespace {

/// The inside of a colour attribute as a colour word: "[ Blue ]" gives "blue".
std::string colorWord(std::string_view attribute)
{
    // The brackets go first, since only then do the blanks inside them lie at the ends where
    // trimming reaches.
    return Text::lower(Text::trimHorizontal(detail::withoutFirstAndLastCharacter(attribute)));
}

}  // namespace

std::string Song::clickLoopAddress(const Uuid& uuid)
{
    return "corvanta://click-loop/" + uuid.text();
}

Song Song::clickLoopSong(const liveset::ArrangedSection& section, const Uuid& uuid)
{
    Song song;
    song.id = clickLoopAddress(uuid);
    song.title = section.safeClickLoopName();
    song.key = MusicalKey::parse(section.clickLoopKey);
    // Without a tempo above 0 the field stays absent, so no reader takes 0 for a real tempo.
    if (section.clickLoopBPM > 0) song.bpm = section.clickLoopBPM;
    if (section.clickLoopNumerator >= 1 && section.clickLoopDenominator >= 1)
        song.timeSignature = TimeSignature{section.clickLoopNumerator, section.clickLoopDenominator};
    return song;
}

std::optional<std::string> Song::keyDisplay(int64_t semitones) const
{
    if (!key) return std::nullopt;
    auto text = key->transposed(semitones).description();
    // Both keys move by the same step: Cmaj to Dmaj raised by 2 reads Dmaj to Emaj. The end key
    // may be dereferenced because modulates() requires it.
    if (modulates()) text += "\u2192" + endKey->transposed(semitones).description();
    return text;
}

bool Song::modulates() const
{
    return key && endKey && *key != *endKey;
}

std::string Song::displayTitle() const
{
    std::string shown = title;
    std::replace(shown.begin(), shown.end(), '_', '/');
    return shown;
}

std::optional<std::string> Song::ableSetColor() const
{
    // With "[Blue]" in the name, an absent card colour gives "blue", an empty one gives none, and
    // "red" gives "red" as the card spells it.
    if (cardColor) {
        if (cardColor->empty()) return std::nullopt;
        return *cardColor;
    }
    for (const auto& attribute : nameAttributes) {
        if (LibraryScanner::isColorAttribute(attribute)) return colorWord(attribute);
    }
    return std::nullopt;
}

std::vector<std::string> Song::tags() const
{
    if (cardTags.empty()) return nameTags;
    return SessionName::merge({nameTags, cardTags});
}

void Song::setTags(std::vector<std::string> tags)
{
    nameTags = std::move(tags);
}

std::vector<std::string> Song::cardOnlyTags() const
{
    return SessionName::without(cardTags, nameTags);
}

std::string Song::titleWithAttributes() const
{
    std::string text = title;
    auto append = [&text](std::string_view word) {
        text += ' ';
        text += word;
    };
    // With "[Blue]" and "[Live]" in the name of "Home", the card colour "red" gives "Home [red]
    // [Live]" and an empty one "Home [Live]".
    if (cardColor) {
        if (!cardColor->empty()) append("[" + *cardColor + "]");
        for (const auto& attribute : nameAttributes) {
            if (!LibraryScanner::isColorAttribute(attribute)) append(attribute);
        }
    } else {
        for (const auto& attribute : nameAttributes) append(attribute);
    }
    return text;
}

std::string Song::setTitle() const
{
    std::string text = titleWithAttributes();
    for (const auto& tag : nameTags) text += " #" + tag;
    return text;
}

std::string Song::setTitle(bool tagsWanted) const
{
    return tagsWanted && tagsInTitle ? setTitle() : titleWithAttributes();
}

size_t hashValue(const Song& song)
{
    // Equal songs must hash alike, so only fields that equality compares may be added. The path
    // goes in by its own hash because paths that differ in text, such as "a//b" and "a/b", can be
    // equal.
    detail::Hasher hasher;
    hasher.add(std::filesystem::hash_value(song.id));
    hasher.add(song.folderName);
    hasher.add(song.title);
    hasher.add(song.artist);
    hasher.add(song.key);
    hasher.add(song.endKey);
    hasher.add(song.bpm);
    hasher.add(song.timeSignature);
    hasher.add(song.coLocatedProjectCount);
    hasher.add(song.cardColor);
    hasher.add(song.nameTags);
    hasher.add(song.nameAttributes);
    hasher.add(song.cardTags);
    hasher.add(song.tagsInTitle);
    return hasher.value();
}

}  // namespace selvy
