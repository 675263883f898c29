#pragma once

#include "sections/lanes/SectionsLaneSel.h"
#include "sections/lanes/SectionsLaneSwitches.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The Loop Guide and Jump Guide lanes as the lane list offers them: the "Guide lanes" items of
/// the "Add lane" menu, turning a lane on and removing it (its cues stay in the song), how each
/// lane's row looks, and the AbleSet Cues option that keeps section callouts off the guide lane.
/// Plain rules over a job; the rows only call these.
namespace kestrova::sections {

/// One entry of the "Add lane" menu's "Guide lanes" section.
struct GuideLanesMenuItem {
    enum class Kind {
        loopGuide,  ///< "Loop Guide": turns the Loop Guide lane on
        jumpGuide,  ///< "Jump Guide": turns the Jump Guide lane on
        footnote,   ///< a plain text saying why an item is greyed
    };
    Kind kind = Kind::footnote;
    std::string_view text;
    bool enabled = true;
    bool operator==(const GuideLanesMenuItem&) const = default;
};

/// The "Guide lanes" section, in menu order: "Loop Guide" while that lane is off (greyed with an
/// audio guide), "Jump Guide" while that lane is off (greyed unless the song speaks through
/// AbleSet Cues), then a footnote for an audio or Drum Rack guide. Empty when the section is left
/// out: for a library song, and once both lanes are on.
std::vector<GuideLanesMenuItem> guideLanesMenuSection(const ConvertJob& job, const GuideLaneSettings& settings);

/// The song's own Loop Guide switch on. The lane is then seeded from the sections unless it
/// kept cues from before it was removed (`seedLoopGuideCues`, which the tab runs as the switch
/// turns on).
void turnOnLoopGuideLane(ConvertJob& job);
/// The song's own Jump Guide switch on; no cue is added.
void turnOnJumpGuideLane(ConvertJob& job);
/// A Loop or Jump Guide row's trash button: the lane's switch becomes an explicit false (the
/// setting no longer decides) and its cues stay in the song; `selection` is cleared when it
/// was that lane. Nothing for another kind of lane.
void removeGuideLane(ConvertJob& job, LaneSel::Kind lane, std::optional<LaneSel>& selection);

/// The cues of the Loop Guide or the Jump Guide lane.
std::vector<ManualCue>& guideLaneCues(ConvertJob& job, LaneSel::Kind lane);
const std::vector<ManualCue>& guideLaneCues(const ConvertJob& job, LaneSel::Kind lane);

/// How a Loop or Jump Guide row and its menus differ from its twin's.
struct GuideLaneLook {
    std::string_view title;       ///< "Loop Guide", "Jump Guide"
    std::string_view symbol;      ///< beside the title
    std::string_view removeHelp;  ///< the trash button's help
    bool sectionsFirst = false;   ///< the add menu lists "Sections" before "Performance"
    uint32_t rgb = 0;             ///< the lane's colour: its circle, strip and ticks
};
/// The look of `lane`, which is `loopGuide` or `jumpGuide` (anything else reads as the Loop Guide).
const GuideLaneLook& guideLaneLook(LaneSel::Kind lane);

/// One headed group of names a Loop or Jump Guide lane's menus offer, each as the cue stores it
/// (English; section names upper-cased).
struct GuideLaneNameGroup {
    std::string_view header;  ///< "Performance", "Sections"
    std::vector<std::string> names;
    bool operator==(const GuideLaneNameGroup&) const = default;
};
/// Which menu the names are for: a row's "Add cue" menu, or a tick's "Change to" submenu.
enum class GuideLaneNamesUse { addCue, changeTo };
/// The groups of a lane's "Add cue" menu or of a tick's "Change to" submenu, in the lane's order
/// ("Performance" first on the Loop Guide lane, "Sections" first on the Jump Guide lane).
/// "Performance" holds the performance cue names the family can speak (as the lane spells them),
/// sorted; "Sections" the sixteen standard sections, upper-cased, in their order, except that the
/// Loop Guide lane's "Change to" keeps only those the family can speak: that lane re-announces
/// sections, so a section it cannot say would fall silent.
std::vector<GuideLaneNameGroup> guideLaneCueNames(LaneSel::Kind lane, GuideLaneNamesUse use,
                                                  const std::map<std::string, std::filesystem::path>& samples, std::string_view laneLang);

/// One entry of a Loop or Jump Guide tick's context menu, in menu order.
struct GuideLaneCueMenuItem {
    enum class Kind {
        changeTo,   ///< the "Change to" submenu (`guideLaneCueNames` with `changeTo`)
        deleteCue,  ///< "Delete cue", destructive
    };
    Kind kind = Kind::changeTo;
    std::string_view text;
    bool operator==(const GuideLaneCueMenuItem&) const = default;
};
/// The menu of a stored cue's tick; the faint ticks of derived cues have none.
const std::vector<GuideLaneCueMenuItem>& guideLaneCueMenu();

/// "Change to": the cue's label becomes `label`; its id and beat stay, so no placement rule is
/// asked again. False when the lane no longer holds the cue or it already reads so.
bool relabelGuideLaneCue(ConvertJob& job, LaneSel::Kind lane, const selvy::Uuid& cue, const std::string& label);
/// "Delete cue": removes every cue of that id from the lane. False when there was none.
bool deleteGuideLaneCue(ConvertJob& job, LaneSel::Kind lane, const selvy::Uuid& cue);

inline constexpr std::string_view cuesCountInOptionTitle = "Disable section cues for AbleSet Cues plugin";
inline constexpr std::string_view cuesCountInOptionHelp =
    "Match the AbleSet Cues plugin's \"Count-In Sections During Playback\" setting. When on, the plugin announces sections "
    "itself, so +GUIDE gets only count-in + performance cues. When off, +GUIDE also gets the section callouts (one bar "
    "before each). +LOOPGUIDE always re-announces sections.";

/// The AbleSet Cues count-in option shows under the guide lane's row: the song has a guide lane
/// and speaks through the AbleSet Cues plugin.
bool cuesCountInOptionShown(const GuideLanes& lanes, int64_t guideMode);
/// The option's switch: only `countInSectionsDuringPlayback` changes. True when it did.
bool setCuesCountInOption(ConvertJob& job, bool on);

}  // namespace kestrova::sections
