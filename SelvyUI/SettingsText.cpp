/*
 * Works out the texts and yes-or-no answers that the settings sections show. The skip-word
 * functions pass text through the `StemLocator` parser, store and formatter, and the two that
 * write read the result back, so the field shows what was stored.
 */
#include "SelvyUI/SettingsText.h"

#include "importer/StemLocator.h"

namespace selvy::ui {

std::string SettingsText::sampleTitle(const SongTitleFields& fields)
{
    // Fixed sample values; `fields` alone decides which of them appear after "Mercy ".
    SetTitles::FieldValues sample;
    sample.artist = "Quillmarsh Choir";
    sample.key = "Amaj";
    sample.tempo = 72;
    sample.time = std::pair{4, 4};
    return "Mercy " + SetTitles::composeFields(sample, fields);
}

std::optional<std::string> SettingsText::outdatedWarning(const std::optional<std::string>& outdatedReader,
                                                         const SongTitleFields& fields)
{
    // Both are needed: a known older reader and a choice of fields it cannot read.
    if (!outdatedReader || !fields.needsNewerCompanion()) return std::nullopt;
    return "Corvanta " + *outdatedReader + " on this computer only reads titles with Key on and no BPM or Time. Update Corvanta to " +
           std::string(SetTitles::selvyCoreVersion) + " or later before merging songs built like this.";
}

bool SettingsText::showsEmptyTitleNote(const SongTitleFields& fields)
{
    return !fields.artist && !fields.key && !fields.tempo && !fields.time;
}

std::string SettingsText::skipWordsText(const UserDefaults& defaults)
{
    return StemLocator::formatSkipWords(StemLocator::previewSkipWords(defaults));
}

std::string SettingsText::commitSkipWords(UserDefaults& defaults, const std::string& text)
{
    // Store first, then format from the store: returning `text` itself would show the typed form
    // instead.
    StemLocator::setPreviewSkipWords(defaults, StemLocator::parseSkipWords(text));
    return skipWordsText(defaults);
}

std::string SettingsText::resetSkipWords(UserDefaults& defaults)
{
    // An empty list stands for "nothing stored", so the text read back is the defaults.
    StemLocator::setPreviewSkipWords(defaults, {});
    return skipWordsText(defaults);
}

bool SettingsText::skipWordsResetEnabled(const std::string& text)
{
    // Compares parsed word lists rather than raw text, so word order counts.
    return StemLocator::parseSkipWords(text) != StemLocator::defaultPreviewSkipWords();
}

std::string SettingsText::versionLine(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build)
{
    std::string line = "Version " + shortVersion.value_or("1.0");
    // No short version and build "42" give "Version 1.0 (42)"; an absent or empty build leaves out
    // the brackets.
    if (build && !build->empty()) line += " (" + *build + ")";
    return line;
}

}  // namespace selvy::ui
