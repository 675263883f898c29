#pragma once

#include "job/JobParts.h"
#include "cuelibrary/SpeechModel.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class UserDefaults;
}

/// The Settings window's rules that need no window: the performance-cue engine choice, the
/// output rows, the companion app's version check and the edits of the OSC source list.
namespace kestrova::SettingsRules {

/// One choice of the performance-cue engine: the stored value and the picker's label.
struct EngineChoice {
    std::string_view value;
    std::string_view label;
};
/// "sections", "audio", "apple" (the built-in speech recognizer; the default) and "whisper", in
/// the picker's order.
const std::vector<EngineChoice>& engineChoices();
/// The picker's value: what `currentGuideEngine` reads ("apple" when nothing is stored).
std::string shownEngine(const selvy::UserDefaults& defaults);
/// Stores "audio" over a stored "off" (the engine it always meant); true when it did. Nothing
/// else is touched: an absent key stays absent.
bool migrateOffEngine(selvy::UserDefaults& defaults);
/// Stores a choice; true when the speech model is to be preloaded (the choice reads as
/// "whisper").
bool chooseEngine(selvy::UserDefaults& defaults, std::string_view value);
/// The speech model's status line under the picker while "whisper" is chosen.
std::string_view whisperStatusText(GuideASRStatus::State state);

/// The row an output picker shows for `current` among `choices`; none for an output not among
/// them (a group output).
std::optional<std::size_t> outputChoiceIndex(const std::vector<Output>& choices, const Output& current);

/// The companion app's version as installed here, looked up by its bundle identifier; none
/// when it is not installed. No such app runs on this platform, so the lookup finds none.
std::optional<std::string> installedCompanionVersion();
/// True when version `a` orders before `b`: digit runs compared by their value, everything
/// else by character, over the whole texts; a text that is a prefix of the other first.
bool versionOrdersBefore(std::string_view a, std::string_view b);
/// The installed companion's version when it is older than this build's title format
/// (`selvyCoreVersion`); none when there is no companion or it is as new or newer.
std::optional<std::string> outdatedCompanionVersion(const std::function<std::optional<std::string>()>& installed = installedCompanionVersion);

/// The source list without the entries at `positions` (positions past the end ignored), the
/// rest in order.
std::vector<std::string> removingSources(std::vector<std::string> sources, const std::set<std::size_t>& positions);
/// The source list with an empty entry appended, for the new row to show its placeholder.
std::vector<std::string> addingSource(std::vector<std::string> sources);
/// "Clear scraped (12)".
std::string clearScrapedTitle(std::size_t scraped);

/// Which way Move Up and Move Down can take the selected rows of a list of `count` rows.
struct RowMoves {
    bool up = false;    ///< a row is chosen and the first chosen is below the top
    bool down = false;  ///< a row is chosen and the last chosen is above the bottom
    bool operator==(const RowMoves&) const = default;
};
/// Neither way with no row chosen; positions past the end are not rows.
RowMoves rowMoves(const std::set<std::size_t>& selected, std::size_t count);
/// Where the rows at `from` stand after `movingOffsets(items, from, to)` over `count` rows, so
/// that they stay chosen and the next Move Up or Move Down takes them on.
std::set<std::size_t> movedPositions(const std::set<std::size_t>& from, std::size_t to, std::size_t count);

/// The entries at `from` moved together, in their order, to before the entry that stood at
/// `to` (the list's size: to the end), as a list's drag and drop moves rows.
template <typename T>
std::vector<T> movingOffsets(const std::vector<T>& items, const std::set<std::size_t>& from, std::size_t to)
{
    std::vector<T> moved;
    std::vector<T> rest;
    std::size_t before = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (from.count(i)) {
            moved.push_back(items[i]);
            if (i < to) ++before;
        } else {
            rest.push_back(items[i]);
        }
    }
    const std::size_t at = std::min(rest.size(), (to > items.size() ? items.size() : to) - before);
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(), moved.end());
    return rest;
}

}  // namespace kestrova::SettingsRules
