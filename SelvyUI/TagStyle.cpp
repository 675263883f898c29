/*
 * Turns colour names into colours and tag lists into text, menu entries and filter decisions.
 * Colour names match byte for byte, while the filter functions compare tags through QString so
 * that case does not count. The filter itself is a byte-ordered set, so it can hold two spellings
 * of one word, and the functions that read or change it allow for that. Nothing is kept between
 * calls but two constant tables, built on first use.
 */
#include "SelvyUI/TagStyle.h"

#include <QCollator>
#include <QString>

#include <algorithm>

namespace selvy::ui {

namespace {

// Decodes both as UTF-8 first, so that letters outside ASCII fold as well: "É" equals "é".
bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

const std::vector<std::string>& TagStyle::ableSetColorOrder()
{
    static const std::vector<std::string> order{"red",  "orange", "amber",  "yellow", "lime",   "green",
                                                "emerald", "teal", "cyan", "sky",    "blue",   "indigo",
                                                "violet", "purple", "fuchsia", "pink", "rose", "gray"};
    return order;
}

const std::map<std::string, uint32_t, std::less<>>& TagStyle::songColorValues()
{
    static const std::map<std::string, uint32_t, std::less<>> values{
        {"gray", 0x6B7280},   {"red", 0xEF4444},    {"orange", 0xF97316}, {"amber", 0xF59E0B},  {"yellow", 0xEAB308},
        {"lime", 0x84CC16},   {"green", 0x22C55E},  {"emerald", 0x10B981}, {"teal", 0x14B8A6}, {"cyan", 0x06B6D4},
        {"sky", 0x0EA5E9},    {"blue", 0x3B82F6},   {"indigo", 0x6366F1}, {"violet", 0x8B5CF6}, {"purple", 0xA855F7},
        {"fuchsia", 0xD946EF}, {"pink", 0xEC4899},  {"rose", 0xF43F5E}};
    return values;
}

std::optional<QColor> TagStyle::color(std::string_view name)
{
    const auto& values = songColorValues();
    // The map's transparent `std::less<>` lets the view be looked up without building a string.
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return QColor::fromRgb(static_cast<QRgb>(found->second) | 0xFF000000u);
}

QColor TagStyle::nameColor(bool dark)
{
    // The light appearance's blue is deep enough to read at 4.5:1 on a white row and on a chosen one.
    return dark ? QColor::fromRgbF(0.5f, 0.76f, 1.0f) : QColor(28, 102, 178);
}

std::string TagStyle::joinTags(const std::vector<std::string>& tags)
{
    std::string out;
    for (const std::string& tag : tags) {
        // Each word adds at least its "#", so the text is empty only before the first word, even
        // when a tag is empty.
        if (!out.empty()) out += ' ';
        out += '#' + tag;
    }
    return out;
}

std::vector<TagStyle::TitleRun> TagStyle::titleRuns(const std::string& title, const std::vector<std::string>& tags,
                                                    const std::optional<std::string>& colorName)
{
    // The title run is there even when empty. The spaces belong to the later runs, so the texts
    // can be drawn end to end: "Intro" in red with tags a and b gives "Intro", " ●", " #a #b".
    std::vector<TitleRun> runs{{TitleRun::Kind::title, title}};
    if (colorName && color(*colorName)) runs.push_back({TitleRun::Kind::dot, " \u25CF"});
    if (!tags.empty()) runs.push_back({TitleRun::Kind::tags, " " + joinTags(tags)});
    return runs;
}

std::vector<std::string> TagFilterMenu::allTags(const std::vector<std::vector<std::string>>& songs)
{
    std::vector<std::string> kept;
    // Holds lower-cased forms only for the duplicate test; `kept` has the spelling as met, so
    // "Rock" followed by "rock" leaves "Rock".
    std::set<QString> seen;
    for (const auto& tags : songs)
        for (const std::string& tag : tags)
            if (seen.insert(QString::fromStdString(tag).toLower()).second) kept.push_back(tag);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so tags the collator calls equal stay in the order they were met.
    std::stable_sort(kept.begin(), kept.end(), [&](const std::string& a, const std::string& b) {
        return collator.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    });
    return kept;
}

bool TagFilterMenu::matches(const std::vector<std::string>& songTags, const std::set<std::string>& filter)
{
    // Words narrow the list together: a song tagged "Live" and "Fast" passes {"live"} but not
    // {"live", "slow"}.
    return std::all_of(filter.begin(), filter.end(), [&](const std::string& word) {
        return std::any_of(songTags.begin(), songTags.end(), [&](const std::string& tag) { return equalIgnoringCase(tag, word); });
    });
}

std::string TagFilterMenu::label(const std::set<std::string>& filter)
{
    if (filter.empty()) return "Tags";
    // std::set<std::string> already orders by bytes: upper case before lower case.
    return TagStyle::joinTags(std::vector<std::string>(filter.begin(), filter.end()));
}

bool TagFilterMenu::isSelected(const std::set<std::string>& filter, const std::string& tag)
{
    return std::any_of(filter.begin(), filter.end(), [&](const std::string& word) { return equalIgnoringCase(word, tag); });
}

std::set<std::string> TagFilterMenu::toggled(const std::set<std::string>& filter, const std::string& tag)
{
    std::set<std::string> out;
    bool removed = false;
    // Runs to the end instead of stopping at the first match: {"Rock", "rock", "pop"} toggled with
    // "ROCK" must leave {"pop"}, or the item would still show checked.
    for (const std::string& word : filter) {
        if (equalIgnoringCase(word, tag)) removed = true;
        else out.insert(word);
    }
    if (!removed) out.insert(tag);
    return out;
}

}  // namespace selvy::ui
