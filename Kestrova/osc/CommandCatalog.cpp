/*
 * Holds the built-in table of OSC commands and turns it, together with the user's saved presets,
 * into the grouped and searchable list a picker can show. The table is built once and shared; the
 * functions that make rows and sections copy from it, so callers may change what they get back. A
 * search runs from the table through the flat row list into sections, with categories kept in
 * table order. The preset functions store nothing themselves: they take the current list and hand
 * back a new one for the caller to keep.
 */
#include "osc/CommandCatalog.h"

#include "foundation/Text.h"

#include <algorithm>

namespace kestrova {

namespace {

std::vector<OSCCommand> ableSetCommands()
{
    // Each row is category, snippet, description. All three are text, so swapped fields would
    // still compile but land the row in a wrong section. Row order matters as well: the first row
    // of a category fixes where its section appears, and rows keep this order within it. Sample
    // arguments are part of the snippet and are searched too, so "120" finds the tempo row.
    return {
        {"Playback", "/global/play", "Start playback"},
        {"Playback", "/global/pause", "Pause playback"},
        {"Playback", "/global/stop", "Stop playback"},
        {"Playback", "/global/startPlaying", "Play from last cursor position"},
        {"Playback", "/global/continuePlaying", "Continue from playhead"},
        {"Playback", "/global/playPause", "Toggle between play and pause"},
        {"Playback", "/global/playStop", "Toggle between play and stop"},
        {"Playback", "/global/startRecording", "Start recording"},
        {"Playback", "/global/stopRecording", "Stop recording"},
        {"Playback", "/global/toggleRecording", "Toggle recording"},
        {"Playback", "/global/reEnableAutomation", "Re-enable overridden automation"},
        {"Playback", "/global/backToArrangement", "Switch back to the arrangement"},
        {"Playback", "/global/quantization 1", "Set launch quantization in bars"},
        {"Playback", "/global/tempo 120", "Set project tempo (overrides automation)"},
        {"Playback", "/global/tempo/adjust 1", "Adjust tempo by BPM delta"},
        {"Playback", "/global/tempo/reset", "Reset tempo to automation"},
        {"Loop", "/loop/enable", "Loop the current section"},
        {"Loop", "/loop/escape", "Disable loop, jump to next section"},
        {"Loop", "/loop/toggle", "Toggle looping of the current section"},
        {"Setlist", "/setlist/jumpToTime 0", "Jump to time in beats"},
        {"Setlist", "/setlist/jumpToSong 1", "Jump to song by position/name/RANDOM"},
        {"Setlist", "/setlist/jumpBySongs 1", "Jump forward or back by songs"},
        {"Setlist", "/setlist/jumpToSection 1", "Jump to section by position or name"},
        {"Setlist", "/setlist/jumpToQuickPlaySection 1", "Jump to a quick-play section"},
        {"Setlist", "/setlist/jumpBySections 1", "Jump forward or back by sections"},
        {"Setlist", "/setlist/jumpByBeats 1", "Jump forward or back by beats"},
        {"Setlist", "/setlist/jumpByBars 1", "Jump forward or back by bars"},
        {"Setlist", "/setlist/jumpByMeasures 1", "Jump forward or back by measures"},
        {"Setlist", "/setlist/jumpToQueued", "Jump to the queued position now"},
        {"Setlist", "/setlist/clearQueuedJump", "Cancel the queued jump"},
        {"Setlist", "/setlist/playCuedSong", "Play next song after current"},
        {"Setlist", "/setlist/go", "Context-aware progression"},
        {"Setlist", "/setlist/setLocatorsFromClips", "Create locators from clip names"},
        {"Setlist", "/setlist/removeClipLocators", "Remove locators made from clips"},
        {"Setlist", "/setlist/load Name", "Load a saved setlist by name"},
        {"Setlist", "/setlist/removeSong Name", "Remove a song from the setlist"},
        {"Setlist", "/setlist/toggleStop", "Toggle the stop marker after the song"},
        {"Lyrics", "/lyrics/jumpByLines 1 1", "Jump lines in a lyrics track"},
        {"Mixer", "/click/mute 1", "Mute (1) / unmute (0) all click tracks"},
        {"Mixer", "/click/solo 1", "Solo (1) / unsolo (0) all click tracks"},
        {"Mixer", "/mixer/[group]/mute 1", "Mute (1) / unmute (0) a group"},
        {"Mixer", "/mixer/[group]/solo 1", "Solo (1) / unsolo (0) a group"},
        {"Mixer", "/mixer/[group]/volume 0.85", "Set group volume (0-1)"},
        {"Mixer", "/mixer/[group]/fadeTo 0.85 1", "Fade group to volume over seconds"},
        {"Audio Interface", "/audioInterfaces/setScene A", "Switch the audio interface scene"},
        {"Audio Interface", "/audioInterfaces/toggleScene", "Toggle between interface scenes"},
        {"Audio Interface", "/audioInterfaces/arm 1", "Arm failover system"},
        {"UI", "/floatingWindow toggle", "Show or hide the floating window"},
        {"Settings", "/settings/autoplay 1", "Turn autoplay on (1) or off (0)"},
        {"Settings", "/settings/countIn 1", "Turn the count-in on (1) or off (0)"},
        {"Settings", "/settings/countInDuration 2", "Count-in bars (1, 2, 4)"},
        {"Settings", "/settings/jumpMode quantized", "quantized / end-of-section / end-of-song / manual"},
        {"Settings", "/settings/safeMode 1", "Turn safe mode on (1) or off (0)"},
        {"Settings", "/settings/alwaysStopOnSongEnd 1", "Always stop at the end of a song"},
        {"Settings", "/settings/autoJumpToNextSong 1", "Jump to the next song when one ends"},
        {"Settings", "/settings/autoLoopCurrentSection 1", "Loop the current section automatically"},
        {"Notify", "/notify/toast all Message", "Show a short message on devices"},
        {"Notify", "/notify/big all Message", "Show a big message on devices"},
        {"Notify", "/notify/cue all green", "Colored cue light"},
        {"Notify", "/notify/big/clear all", "Clear the big message"},
        {"Notify", "/notify/cue/clear all", "Clear the cue light"},
        {"MIDI", "/midi/send/note Port 60 100", "Send a MIDI note"},
        {"MIDI", "/midi/send/cc Port 1 127", "Send a MIDI control change"},
        {"MIDI", "/midi/send/pc Port 1", "Send a MIDI program change"},
        {"MIDI", "/midi/send/raw Port 90 60 100", "Send raw MIDI"},
        {"Devices", "/devices/showPage all setlist", "Show a page on devices"},
        {"Devices", "/devices/lock all", "Lock devices"},
        {"Devices", "/devices/unlock all", "Unlock devices"},
        {"Devices", "/devices/pressKey all Space", "Press a key on devices"},
        {"Shared", "/shared/myVar value", "Set a shared variable"},
    };
}

// Compares exact characters, so callers lower-case both sides first. An empty needle is found in
// every haystack.
bool containsText(std::string_view haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

const std::vector<CommandCatalog>& CommandCatalog::builtIn()
{
    // A function-local static is built on the first call and then stays put, which lets
    // catalogForLane hand out pointers into it and rows hold a reference. The list must never be
    // empty, because rows and sections call front() on it without a check.
    static const std::vector<CommandCatalog> catalogs{{"AbleSet", "+OSC", ableSetCommands()}};
    return catalogs;
}

// Matches when the lane name contains a catalog's name in any case, so extra words around the name
// do no harm. The first match wins, and the result is null when none fits. The pointer belongs to
// the static list and must not be deleted.
const CommandCatalog* CommandCatalog::catalogForLane(std::string_view laneName)
{
    const std::string lane = selvy::Text::lower(laneName);
    for (const CommandCatalog& catalog : builtIn())
        if (containsText(lane, selvy::Text::lower(catalog.name))) return &catalog;
    return nullptr;
}

// Keeps the order of first appearance rather than sorting, and rows of one category need not be
// adjacent. The built-in table gives Playback, Loop, Setlist and so on.
std::vector<std::string> CommandCatalog::categories(const std::vector<OSCCommand>& commands)
{
    std::vector<std::string> out;
    for (const OSCCommand& command : commands)
        if (std::find(out.begin(), out.end(), command.category) == out.end()) out.push_back(command.category);
    return out;
}

namespace OSCLibrary {

// Presets come first, in the order given, under the category that sections also puts first.
std::vector<OSCCommand> rows(const std::vector<std::string>& userPresets)
{
    std::vector<OSCCommand> out;
    for (const std::string& preset : userPresets) out.push_back({std::string(myCommandsCategory), preset, "Saved command"});
    const auto& catalog = CommandCatalog::builtIn().front().commands;
    out.insert(out.end(), catalog.begin(), catalog.end());
    return out;
}

// Collects the matching rows category by category. Only snippet and description are searched, not
// the category: "mixer" finds the four "/mixer/[group]" rows but not the two "/click" rows listed
// under Mixer.
std::vector<Section> sections(const std::vector<std::string>& userPresets, std::string_view search)
{
    const std::string query = selvy::Text::lower(selvy::Text::trimBlanks(search));
    // The presets' category is added by hand because the catalog's own categories don't supply it.
    // A built-in row using the same category name would make that section appear twice.
    std::vector<std::string> order{std::string(myCommandsCategory)};
    for (std::string& category : CommandCatalog::categories(CommandCatalog::builtIn().front().commands))
        order.push_back(std::move(category));
    const std::vector<OSCCommand> all = rows(userPresets);
    std::vector<Section> out;
    for (const std::string& category : order) {
        Section section{category, {}};
        for (const OSCCommand& row : all) {
            if (row.category != category) continue;
            // An empty query keeps every row. With no presets, " LOOP " becomes "loop" and leaves
            // the three Loop rows plus the autoLoopCurrentSection row under Settings.
            if (query.empty() || containsText(selvy::Text::lower(row.snippet), query) ||
                containsText(selvy::Text::lower(row.description), query))
                section.rows.push_back(row);
        }
        // Categories without a match are left out, so having no presets gives no presets section,
        // and a search that finds nothing gives an empty list.
        if (!section.rows.empty()) out.push_back(std::move(section));
    }
    return out;
}

// Returns the list with the trimmed text appended, or no value when there is nothing to add, so
// the caller can tell that its list is unchanged.
std::optional<std::vector<std::string>> addingPreset(const std::vector<std::string>& userPresets, std::string_view text)
{
    std::string trimmed(selvy::Text::trimBlanks(text));
    // The duplicate check runs on the trimmed text but respects case: with "/loop/stop" saved, "
    // /loop/stop " is refused while "/Loop/stop" is added.
    if (trimmed.empty() || std::find(userPresets.begin(), userPresets.end(), trimmed) != userPresets.end()) return std::nullopt;
    std::vector<std::string> out = userPresets;
    out.push_back(std::move(trimmed));
    return out;
}

// Drops each preset equal to the snippet, with case and blanks counting. When none matches, the
// result is a plain copy, so unlike addingPreset it doesn't signal that nothing changed.
std::vector<std::string> removingPreset(const std::vector<std::string>& userPresets, std::string_view snippet)
{
    std::vector<std::string> out;
    for (const std::string& preset : userPresets)
        if (preset != snippet) out.push_back(preset);
    return out;
}

}  // namespace OSCLibrary

}  // namespace kestrova
