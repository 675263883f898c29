#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class UserDefaults;
}

namespace kestrova {

/// A section name with its colour: one of the sixteen standard names or one of the user's own
/// (kept under "manualSongCustomSections"). The section editors build their name menus and
/// default colours from it; the job model asks it whether a section's colour is the template's.
/// Plain value; the operations read the user defaults afresh on every call. Main thread.
struct SectionPreset {
    std::string name;
    std::string hex;  ///< RRGGBB without "#", kept as given

    bool operator==(const SectionPreset&) const = default;
    /// The name upper-cased: names that differ only in case share it.
    std::string id() const;

    /// The template's colour (hex) of a section name; none for a name it gives no colour, and
    /// for every name while its colours are unknown. `EditsService::templateColorHex` is one.
    using TemplateColor = std::function<std::optional<std::string>(std::string_view)>;

    /// "Intro", "Verse", "Pre-Chorus", … "Ending" (sixteen, fixed order).
    static const std::vector<std::string>& standardNames();
    /// "Count-In".
    static const std::string& countInName();
    /// The colour of a standard name that neither the template nor the user colours: "808080".
    static const std::string& neutralHex();

    /// The first of `presets` with the name (case ignored, not trimmed); null when none has it.
    static const SectionPreset* find(const std::vector<SectionPreset>& presets, std::string_view name);
    /// The template's colour of the name, else the first custom section's of that name (case
    /// ignored, not trimmed); none when neither has one.
    static std::optional<std::string> colorHex(std::string_view name, const TemplateColor& templateColor,
                                               const selvy::UserDefaults& defaults);
    /// The sixteen standard names in order, each with its template colour, else its custom
    /// colour, else "808080".
    static std::vector<SectionPreset> standardSections(const TemplateColor& templateColor, const selvy::UserDefaults& defaults);
    /// The user's sections in stored order; empty when none are stored or they do not decode.
    static std::vector<SectionPreset> loadCustom(const selvy::UserDefaults& defaults);
    /// Replaces the stored list.
    static void saveCustom(selvy::UserDefaults& defaults, const std::vector<SectionPreset>& presets);
    /// Stores the name (blanks and tabs trimmed) with the colour at the end of the list, in
    /// place of any entry of that name ignoring case; a blank name changes nothing.
    static void addOrUpdate(selvy::UserDefaults& defaults, std::string_view name, std::string hex);
};

}  // namespace kestrova
