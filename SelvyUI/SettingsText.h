#pragma once

#include "library/SetTitles.h"

#include <optional>
#include <string>

namespace selvy {
class UserDefaults;
}

/// What the song-title and preview-skip-word settings sections show and write. Pure apart from
/// the defaults they are handed.
namespace selvy::ui::SettingsText {

/// "Mercy " + the brace group of the sample song (Quillmarsh Choir, Amaj, 72 BPM, 4/4) under
/// the chosen fields.
std::string sampleTitle(const SongTitleFields& fields);
/// The warning about an older companion app, when one is installed and the fields need a newer
/// reader; absent otherwise.
std::optional<std::string> outdatedWarning(const std::optional<std::string>& outdatedReader, const SongTitleFields& fields);
/// True when all four fields are off (the empty-braces note shows).
bool showsEmptyTitleNote(const SongTitleFields& fields);

/// The stored skip words joined with ", " ("click, guide" when none are stored).
std::string skipWordsText(const UserDefaults& defaults);
/// Parses and stores the field's text; answers the text the field shows afterwards.
std::string commitSkipWords(UserDefaults& defaults, const std::string& text);
/// Removes the stored words; answers "click, guide".
std::string resetSkipWords(UserDefaults& defaults);
/// False exactly when the text parses to the default words in their order.
bool skipWordsResetEnabled(const std::string& text);

/// "Version " + the short version ("1.0" when absent) + " (" + build + ")" when there is a build.
std::string versionLine(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build);

}  // namespace selvy::ui::SettingsText
