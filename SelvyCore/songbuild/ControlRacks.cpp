/*
 * Swaps the device chains of a built song's guide and click tracks for the template's and then
 * applies the sound choices to them. `refreshControlRacks` first copies devices track by track,
 * passing the largest Id along so the set need not be walked each time. The guide steps follow,
 * then the click steps, all working on the fresh racks. `NextPointeeId` is raised last, when no
 * later step can add an Id.
 */
#include "songbuild/ControlRacks.h"

#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "merger/ALSMergerIds.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/SoundLibrary.h"
#include "racks/ClickRack.h"
#include "racks/GuidePadOrder.h"
#include "racks/GuideRack.h"
#include "racks/GuideRevoicing.h"
#include "racks/GuideSamples.h"
#include "songbuild/TemplateLanes.h"

#include <algorithm>
#include <optional>

namespace selvy::songbuild {

namespace X = XMLElement;

namespace {

/// The table with upper-cased pad names, as the click rack writers look pads up.
template <typename Value>
std::map<std::string, Value> byUpperPadName(const std::map<std::string, Value>& table)
{
    std::map<std::string, Value> upper;
    // Pads that differ only in case fall together and the later one in map order wins: with "Kick"
    // and "kick" the value of "kick" stays.
    for (const auto& [pad, value] : table) upper[Text::upper(pad)] = value;
    return upper;
}

}  // namespace

void copyTemplateDevices(pugi::xml_node root, pugi::xml_node songDevices, pugi::xml_node templateDevices)
{
    std::optional<int64_t> largestId;
    copyTemplateDevices(root, songDevices, templateDevices, largestId);
}

void copyTemplateDevices(pugi::xml_node root, pugi::xml_node songDevices, pugi::xml_node templateDevices,
                         std::optional<int64_t>& largestId)
{
    // Taken before the old devices are removed, so their Ids count too. With a largest Id of 500
    // the base is 501.
    const int64_t base = (largestId ? *largestId : ALSMerger::maxId(root)) + 1;
    while (pugi::xml_node child = songDevices.first_child()) songDevices.remove_child(child);
    int64_t copied = 0;
    for (pugi::xml_node device : X::childElements(templateDevices)) {
        pugi::xml_node copy = songDevices.append_copy(device);
        ALSMerger::shiftIds(copy, base);
        X::forEachElement(copy, [](pugi::xml_node node) {
            if (X::isNamed(node, "LomId")) X::setAttributeValue(node, "Value", "0");
        });
        copied = std::max(copied, ALSMerger::maxId(copy));
    }
    // The copies' Ids lie above every other Id of the set, so their largest is the set's. Copies
    // without an Id leave it open: the devices removed may have held the largest.
    if (copied >= base) largestId = copied;
    else largestId.reset();
}

int refreshControlRacks(pugi::xml_node root, const std::string& voice, const std::vector<std::string>& padOrder,
                        const std::map<std::string, std::string>& clickPadFamilies, const std::map<std::string, int64_t>& clickPitches,
                        const std::map<std::string, bool>& clickPadMutes, const std::vector<std::string>& sectionRenames,
                        const std::filesystem::path& userLibrary, const TemplateLanes* templateLanes,
                        const GuidePackIndex* guideSamples)
{
    // Keeps a template loaded here alive until the end, since `templateLanes` is only a raw
    // pointer to it.
    std::shared_ptr<const TemplateLanes> own;
    if (!templateLanes) {
        try {
            own = TemplateLanes::load(MultiTracksImporter::tracksTemplateURL());
        } catch (const std::exception&) {
            // Nothing in the set has been touched yet.
            return 0;
        }
        templateLanes = own.get();
    }
    const pugi::xml_node model = templateLanes->root(TemplateLanes::Variant::asIs);

    int replaced = 0;
    // Empty at first, so the first copy walks the set. The loop may add Ids only through
    // `copyTemplateDevices`, or the carried value would be too low.
    std::optional<int64_t> largestId;
    // No name here is a prefix of another, so no track is handled twice.
    for (std::string_view name : {"+GUIDE", "+LOOPGUIDE", "CLICK"}) {
        const std::vector<pugi::xml_node> modelTracks = liveset::tracksWithPrefix(model, name);
        const pugi::xml_node modelDevices = modelTracks.empty() ? pugi::xml_node() : X::elementAtPath(modelTracks.front(), "DeviceChain/DeviceChain/Devices");
        if (!modelDevices) continue;
        for (pugi::xml_node track : liveset::tracksWithPrefix(root, name)) {
            const pugi::xml_node devices = X::elementAtPath(track, "DeviceChain/DeviceChain/Devices");
            // Tracks hosting the plug-in keep their own devices and are not counted.
            if (liveset::hostsAbleSetCuesPlugin(track) || !devices) continue;
            copyTemplateDevices(root, devices, modelDevices, largestId);
            ++replaced;
        }
    }
    if (replaced == 0) return 0;

    std::optional<GuidePackIndex> ownPack;
    if (!guideSamples) ownPack = GuidePackIndex::build(GuidePack::appFolder(userLibrary) / "Guide Samples");
    // Stays null when the caller gave no index and none came from the User Library; the steps that
    // need samples are then skipped.
    const GuidePackIndex* pack = guideSamples ? guideSamples : ownPack ? &*ownPack : nullptr;
    int filled = 0;
    if (pack) {
        if (!sectionRenames.empty()) racks::revoice(root, sectionRenames, voice, *pack);
        filled = racks::buildGuideRack(root, *pack, voice, SoundLibrary::read(userLibrary).guideCueGroups, userLibrary);
    }
    // Fallback when there is no index or the voice filled nothing: the template's own pads stay,
    // put in the chosen order, and are pointed at the voice only if there is an index.
    if (filled == 0) {
        racks::applyGuidePadOrder(root, padOrder, false);
        if (pack) racks::repointGuideSamples(root, *pack, voice);
    }
    // Runs on both paths, after the pads have been filled or repointed, so it sees the final
    // sample references.
    racks::healGuidePads(root, voice, userLibrary);
    racks::setSimplerVolumes(root, {"+GUIDE", "+LOOPGUIDE"}, 0.0);

    racks::repointClickSamples(root, GuidePack::appFolder(userLibrary) / "Click Samples", byUpperPadName(clickPadFamilies), userLibrary);
    // Comes after the pads are pointed at their families, so it also covers samples those choices
    // left missing.
    racks::relinkMissingClickSamples(root, userLibrary);
    racks::setClickPitch(root, byUpperPadName(clickPitches));
    racks::setSimplerVolumes(root, {"CLICK"}, 0.0);
    racks::setClickPadMutes(root, byUpperPadName(clickPadMutes));

    // The set is walked again because `largestId` knows only the copied devices, not what the rack
    // steps did since. A largest Id of 900 gives 901.
    if (pugi::xml_node next = X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "NextPointeeId"))
        X::setAttributeValue(next, "Value", std::to_string(ALSMerger::maxId(root) + 1));
    return replaced;
}

}  // namespace selvy::songbuild
