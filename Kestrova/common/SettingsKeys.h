#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

/// The user-defaults keys of the app's services; each service reads and writes only its own.
namespace SettingsKey {
inline constexpr std::string_view ableSetCues = "ks12.ableSetCues";
inline constexpr std::string_view cuesGenerate = "ks12.cuesGenerate";
inline constexpr std::string_view oscSourceURLs = "ks12.oscSourceURLs";
inline constexpr std::string_view oscFetched = "ks12.oscFetched";
inline constexpr std::string_view lyricDefaults = "ks12.lyricDefaults.v2";
inline constexpr std::string_view commandLibrary = "ks12.commandLibrary.v1";
inline constexpr std::string_view customLaneDefaults = "ks12.customLaneDefaults.v2";
inline constexpr std::string_view legacyTemplate = "ks12.template";
inline constexpr std::string_view legacyGuidePack = "ks12.guidePack";
inline constexpr std::string_view legacyGuideVoice = "ks12.guideVoice";
inline constexpr std::string_view cueOrder = "ks12.cueOrder";
inline constexpr std::string_view renameRules = "ks12.renameRules";
inline constexpr std::string_view returnPlaces = "ks12.returnPlaces";
inline constexpr std::string_view legacyReturns = "ks12.returns";
inline constexpr std::string_view legacyReturnRules = "ks12.returnRules";
inline constexpr std::string_view activeReturnPlace = "ks12.activeReturnPlace";
inline constexpr std::string_view songVoiceOverride = "ks12.songVoiceOverride";
inline constexpr std::string_view timingWarningDismissed = "ks12.timingWarningDismissed";
inline constexpr std::string_view destination = "ks12.destination";
inline constexpr std::string_view sourceFolders = "ks12.sourceFolders";
inline constexpr std::string_view ableSet = "ks12.ableSet";
inline constexpr std::string_view clickOut = "ks12.clickOut";
inline constexpr std::string_view guideOut = "ks12.guideOut";
inline constexpr std::string_view tracksOut = "ks12.tracksOut";
inline constexpr std::string_view tracks = "ks12.tracks";
inline constexpr std::string_view osc = "ks12.osc";
inline constexpr std::string_view oscOffset = "ks12.oscOffset";
inline constexpr std::string_view oscPresets = "ks12.oscPresets";
inline constexpr std::string_view trackNames = "ks12.trackNames";
inline constexpr std::string_view ctrlExpanded = "ks12.ctrlExpanded";
}  // namespace SettingsKey

/// The eight control-track names, in the order they are created.
const std::vector<std::string>& controlTrackKeys();
/// The jump guide lane's track name: named in the same fields as the eight, and kept with them
/// once the musician names it.
inline constexpr std::string_view jumpGuideTrackKey = "+JUMPGUIDE";

}  // namespace kestrova
