#pragma once

#include <QColor>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// AbleSet's 18 song colours (names, never palette indices) and the tag colour, plus the title
/// runs a song's name is drawn from. Pure; safe on any thread.
namespace selvy::ui::TagStyle {

/// The 18 colour names in picker order, gray last.
const std::vector<std::string>& ableSetColorOrder();
/// Name → 24-bit RGB (red in bits 16–23).
const std::map<std::string, uint32_t, std::less<>>& songColorValues();
/// The colour of an exactly matching (case-sensitive) name; absent for any other text.
std::optional<QColor> color(std::string_view name);
/// The tag colour: light blue under a dark appearance, deeper blue under a light one.
QColor nameColor(bool dark);

/// Each word with a leading "#", joined by single spaces; empty for no words.
std::string joinTags(const std::vector<std::string>& tags);

/// One run of a song title: the title itself, the colour dot, or the tags.
struct TitleRun {
    enum class Kind { title, dot, tags };
    Kind kind = Kind::title;
    std::string text{};
    bool operator==(const TitleRun&) const = default;
};
/// The title verbatim; " ●" when `colorName` is a known colour; " " + the joined tags when
/// there are any. Never an empty tag run.
std::vector<TitleRun> titleRuns(const std::string& title, const std::vector<std::string>& tags,
                                const std::optional<std::string>& colorName = std::nullopt);

}  // namespace selvy::ui::TagStyle

/// The rules behind the library's tag filter menu. Pure.
namespace selvy::ui::TagFilterMenu {

/// The distinct tags of all songs (the first spelling met wins, compared ignoring case),
/// sorted by localized case-insensitive order. Empty for no tags.
std::vector<std::string> allTags(const std::vector<std::vector<std::string>>& songs);
/// True when every word of the filter is among the song's tags ignoring case; true for an
/// empty filter.
bool matches(const std::vector<std::string>& songTags, const std::set<std::string>& filter);
/// "Tags" for an empty filter, else the words sorted by plain byte order, each with "#",
/// joined by spaces.
std::string label(const std::set<std::string>& filter);
/// True when the filter holds the tag ignoring case (its menu item shows checked).
bool isSelected(const std::set<std::string>& filter, const std::string& tag);
/// The filter after choosing the menu item `tag`: removes every word equal to it ignoring
/// case when one is there, else inserts it as spelled.
std::set<std::string> toggled(const std::set<std::string>& filter, const std::string& tag);

}  // namespace selvy::ui::TagFilterMenu
