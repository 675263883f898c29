#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

/// Putting the built-in template's guide and click racks back into a built song, and the
/// device swap it and the guide-lane host switch share.
namespace selvy {
class GuidePackIndex;
}

namespace selvy::songbuild {

class TemplateLanes;

/// Replaces every child of the song track's device list `songDevices` with copies of the
/// children of `templateDevices`: their Ids (and the references to them) moved past every Id
/// of `root`, their `LomId`s "0". The caller raises `NextPointeeId` afterwards.
void copyTemplateDevices(pugi::xml_node root, pugi::xml_node songDevices, pugi::xml_node templateDevices);

/// The same for a caller that copies into several tracks of one set: `largestId` holds the
/// set's largest `Id` between calls (none: the set is walked for it) and is left at the largest
/// after the copy, so the set is walked once rather than once per track. The caller adds no Id
/// to the set between calls.
void copyTemplateDevices(pugi::xml_node root, pugi::xml_node songDevices, pugi::xml_node templateDevices,
                         std::optional<int64_t>& largestId);

/// Gives every "+GUIDE…", "+LOOPGUIDE…" and "CLICK…" track of the set that does not host the
/// AbleSet Cues plug-in the device chain of the template's first track of that name, then
/// refills it from the sound choices: section names re-spelled from `sectionRenames` to
/// `voice`, the guide rack filled from the voice in the User Library's guide samples (else its
/// pads laid out in `padOrder` and pointed at the voice), missing guide samples healed, the
/// click pads pointed at their families, pitched and muted, sampler volumes at 0 dB, and
/// `NextPointeeId` raised. Returns the number of tracks whose devices were replaced; 0, with
/// the set unchanged, when the template cannot be read or no track qualifies. Never throws.
/// `templateLanes` and `guideSamples` (the User Library's guide samples indexed) are read here
/// when not given; a batch reads them once for all its songs.
int refreshControlRacks(pugi::xml_node root, const std::string& voice, const std::vector<std::string>& padOrder,
                        const std::map<std::string, std::string>& clickPadFamilies, const std::map<std::string, int64_t>& clickPitches,
                        const std::map<std::string, bool>& clickPadMutes, const std::vector<std::string>& sectionRenames,
                        const std::filesystem::path& userLibrary, const TemplateLanes* templateLanes = nullptr,
                        const GuidePackIndex* guideSamples = nullptr);

}  // namespace selvy::songbuild
