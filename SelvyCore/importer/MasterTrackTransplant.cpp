/*
 * Swaps a set's `MainTrack` for a `MasterTrack` taken from a Live 11 skeleton set. The new track
 * is prepared in a separate document: it gets Ids above those in use, then the old track's mixer
 * values, envelopes, routing and colour, with parameters paired by element name. Only then does it
 * take the old track's place, and `NextPointeeId` is raised past the new Ids. The checks that
 * throw come before that swap, which is what leaves a set intact on failure.
 */
#include "importer/MasterTrackTransplant.h"

#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "music/SetNumbers.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_set>

namespace selvy::MasterTrackTransplant {

namespace {

const std::unordered_set<std::string_view>& listLocalIdElements()
{
    // Their Ids number positions inside one list, not pointees of the whole set.
    static const std::unordered_set<std::string_view> names{"ClipSlot", "ExpressionLane", "GroupTrackSlot"};
    return names;
}

/// Parameter element name keyed by its AutomationTarget Id, or the reverse, over a mixer's
/// children that have a name and an AutomationTarget with an Id.
template <typename Visit>
void forEachParameter(pugi::xml_node mixer, Visit&& visit)
{
    // Looks at direct children only; a child without an automation target, such as a plain
    // setting, is never passed to `visit`.
    for (pugi::xml_node parameter : XMLElement::childElements(mixer)) {
        if (!*parameter.name()) continue;
        const auto id = XMLElement::attributeValue(XMLElement::firstChildNamed(parameter, "AutomationTarget"), "Id");
        if (id) visit(parameter, *id);
    }
}

void detachChildElements(pugi::xml_node element)
{
    for (pugi::xml_node child : XMLElement::childElements(element)) element.remove_child(child);
}

// Does the work for both `toLive11` overloads; a null `skeletonFile` selects the bundled skeleton.
std::vector<std::string> transplant(pugi::xml_node root, const std::filesystem::path* skeletonFile)
{
    pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    const pugi::xml_node main = XMLElement::firstChildNamed(liveSet, "MainTrack");
    // Comes before the skeleton is loaded, so a set with nothing to transplant cannot fail on an
    // unreadable skeleton.
    if (!liveSet || !main) return {};

    const ALSDocument skeleton = ALSDocument::load(skeletonFile ? *skeletonFile : MultiTracksImporter::bundledSkeleton(false));
    const pugi::xml_node skeletonMaster =
        XMLElement::firstChildNamed(XMLElement::firstChildNamed(skeleton.root(), "LiveSet"), "MasterTrack");
    if (!skeletonMaster) throw MasterTrackTransplantError(1, "Skeleton11 has no <MasterTrack> to transplant");
    // The copy lives in a holder document of its own until it replaces the main track.
    pugi::xml_document holder;
    const pugi::xml_node copy = holder.append_copy(skeletonMaster);
    if (!copy) throw MasterTrackTransplantError(1, "Skeleton11 has no <MasterTrack> to transplant");

    // Fresh Ids start above both the highest Id in the tree and the stored counter. With a highest
    // Id of 840 and a counter of 900, the first new Id is 901. Without a readable counter the tree
    // alone decides, and a negative maximum is raised to 0 so that numbering starts at 1.
    int64_t highest = ALSMerger::maxId(root);
    const pugi::xml_node nextPointee = XMLElement::firstChildNamed(liveSet, "NextPointeeId");
    if (const auto stored = music::parseInteger(XMLElement::attributeValue(nextPointee, "Value").value_or("")))
        highest = std::max(highest, *stored);
    else if (highest < 0)
        highest = 0;
    int64_t next = highest + 1;

    std::unordered_map<std::string, std::string> idMap;
    // Must come before the pointee loop, which needs the finished map. If an automation target
    // goes from "8" to "901", a `PointeeId` of "8" in the copy has to follow it; values the map
    // lacks stay as they are.
    renumberIds(copy, next, idMap);
    for (pugi::xml_node pointee : XMLElement::descendantsNamed(copy, "PointeeId")) {
        const auto value = XMLElement::attributeValue(pointee, "Value");
        if (!value) continue;
        if (const auto mapped = idMap.find(*value); mapped != idMap.end())
            XMLElement::setAttributeValue(pointee, "Value", mapped->second);
    }
    // These elements hold their number in `Value`, not in an `Id` attribute, so `renumberIds` does
    // not reach them. They are reset instead of keeping the skeleton's numbers.
    for (std::string_view name : {"LomId", "LomIdView"}) {
        for (pugi::xml_node lom : XMLElement::descendantsNamed(copy, name)) XMLElement::setAttributeValue(lom, "Value", "0");
    }

    const pugi::xml_node sourceMixer = XMLElement::elementAtPath(main, "DeviceChain/Mixer");
    const pugi::xml_node destinationMixer = XMLElement::elementAtPath(copy, "DeviceChain/Mixer");
    // Both mixers are needed, one to read values and target Ids from and one to receive them. This
    // is the last deliberate throw.
    if (!sourceMixer || !destinationMixer) throw MasterTrackTransplantError(2, "a master track has no Mixer");

    // From here on the set is changed.
    std::unordered_map<std::string, std::string> sourceNames;  // AutomationTarget Id -> parameter
    forEachParameter(sourceMixer, [&](pugi::xml_node parameter, const std::string& id) { sourceNames[id] = parameter.name(); });

    // Pairs with `sourceNames` to lead from an old target Id through the parameter name to the new
    // target Id. It is filled after the renumbering, so it holds the copy's final Ids.
    std::unordered_map<std::string, std::string> destinationIds;  // parameter -> AutomationTarget Id
    std::vector<std::string> carried;
    forEachParameter(destinationMixer, [&](pugi::xml_node parameter, const std::string& id) {
        // Recorded ahead of the early returns below, so a parameter's envelope can still move when
        // its value is equal or cannot be carried.
        destinationIds[parameter.name()] = id;
        const auto sourceValue = XMLElement::attributeValue(
            XMLElement::firstChildNamed(XMLElement::firstChildNamed(sourceMixer, parameter.name()), "Manual"), "Value");
        if (!sourceValue) return;
        const pugi::xml_node manual = XMLElement::firstChildNamed(parameter, "Manual");
        if (!manual) return;
        const auto own = XMLElement::attributeValue(manual, "Value");
        // Values are compared as text, so "1" and "1.0" differ and the source's spelling is
        // written. Equal values stay out of the report.
        if (own && *own == *sourceValue) return;
        XMLElement::setAttributeValue(manual, "Value", *sourceValue);
        carried.push_back(std::string(parameter.name()) + " " + *sourceValue);
    });

    std::vector<std::string> report;
    if (!carried.empty()) report.push_back("carried mixer values: " + Text::join(carried, ", "));

    if (pugi::xml_node envelopes = XMLElement::elementAtPath(copy, "AutomationEnvelopes/Envelopes")) {
        // The skeleton's own envelopes go first; otherwise they would sit beside the moved ones
        // and could drive the same parameters.
        detachChildElements(envelopes);
        std::vector<std::string> moved;
        size_t notCarried = 0;
        const pugi::xml_node sourceEnvelopes = XMLElement::elementAtPath(main, "AutomationEnvelopes/Envelopes");
        for (pugi::xml_node envelope : XMLElement::childElements(sourceEnvelopes)) {
            // For example, an envelope on Id "8" finds "Tempo" in `sourceNames`, then "905" under
            // "Tempo" in `destinationIds`. If either lookup fails, say for a target on a device,
            // the envelope is left behind and counted.
            const auto target = XMLElement::valueAtPath(envelope, "EnvelopeTarget/PointeeId");
            const auto parameter = target ? sourceNames.find(*target) : sourceNames.end();
            const auto destination =
                parameter != sourceNames.end() ? destinationIds.find(parameter->second) : destinationIds.end();
            if (destination == destinationIds.end()) {
                ++notCarried;
                continue;
            }
            // The envelope is copied with the Ids it had in the main track, since the renumbering
            // has already run; only its target is pointed at the new parameter.
            const pugi::xml_node moving = envelopes.append_copy(envelope);
            if (!moving) {
                ++notCarried;
                continue;
            }
            XMLElement::setAttributeValue(XMLElement::elementAtPath(moving, "EnvelopeTarget/PointeeId"), "Value",
                                          destination->second);
            const size_t events = XMLElement::childElements(XMLElement::elementAtPath(moving, "Automation/Events")).size();
            moved.push_back(parameter->second + " (" + std::to_string(events) + " event" + (events == 1 ? "" : "s") + ")");
        }
        if (!moved.empty()) report.push_back("moved envelopes: " + Text::join(moved, ", "));
        if (notCarried >= 1)
            report.push_back("NOT carried: " + std::to_string(notCarried) +
                             " envelope(s) on a target that is not a mixer parameter");
    }

    const pugi::xml_node sourceRouting = XMLElement::elementAtPath(main, "DeviceChain/AudioOutputRouting");
    const pugi::xml_node destinationRouting = XMLElement::elementAtPath(copy, "DeviceChain/AudioOutputRouting");
    // The strings are carried as the source spells them, so a target of "AudioOut/Main" arrives
    // unchanged. `conform` respells it afterwards with `conformMainTrackNames`; a direct caller of
    // `toLive11` gets it as it is.
    if (sourceRouting && destinationRouting) {
        for (std::string_view name : {"Target", "UpperDisplayString", "LowerDisplayString"}) {
            const auto value = XMLElement::attributeValue(XMLElement::firstChildNamed(sourceRouting, name), "Value");
            const pugi::xml_node field = XMLElement::firstChildNamed(destinationRouting, name);
            if (value && field) XMLElement::setAttributeValue(field, "Value", *value);
        }
        if (const auto target = XMLElement::attributeValue(XMLElement::firstChildNamed(sourceRouting, "Target"), "Value"))
            report.push_back("output " + *target);
    }

    const auto color = XMLElement::attributeValue(XMLElement::firstChildNamed(main, "Color"), "Value");
    if (const pugi::xml_node ownColor = XMLElement::firstChildNamed(copy, "Color"); color && ownColor)
        XMLElement::setAttributeValue(ownColor, "Value", *color);

    // Devices are written differently by the two versions; carrying Live 12 device XML into a
    // Live 11 set risks a set that does not open, so they stay behind and the report says so.
    const size_t devices = XMLElement::childElements(XMLElement::elementAtPath(main, "DeviceChain/DeviceChain/Devices")).size();
    if (devices >= 1) report.push_back("NOT carried: " + std::to_string(devices) + " device(s) on the master");

    // The position is read while `main` is still in the list. Removing `main` frees its subtree,
    // so everything taken from it must have been read by now, and no handle into it may be used
    // later.
    const size_t position = *XMLElement::indexOfChild(liveSet, main);
    liveSet.remove_child(main);
    // Inserts a second copy, which leaves `copy` in the holder document; later edits through
    // `copy` would not reach the set.
    XMLElement::insertCopyAt(liveSet, position, copy);

    if (nextPointee) {
        // The highest Id is measured again after the insertion, so Ids brought in by moved
        // envelopes count too. If the renumbering ended with `next` at 961 and the tree's highest
        // Id is 960, the counter becomes 961.
        const int64_t above = std::max(next, ALSMerger::maxId(root) + 1);
        XMLElement::setAttributeValue(nextPointee, "Value", std::to_string(above));
    }

    if (pugi::xml_node picker = XMLElement::firstChildNamed(liveSet, "AutoColorPickerForReturnAndMainTracks")) {
        const auto children = XMLElement::childElements(picker);
        // An empty picker passes this test as well and is renamed; one holding any other child
        // element keeps its Live 12 name.
        const bool onlyIndex = std::all_of(children.begin(), children.end(),
                                           [](pugi::xml_node child) { return XMLElement::isNamed(child, "NextColorIndex"); });
        if (onlyIndex) picker.set_name("AutoColorPickerForReturnAndMasterTracks");
    }

    report.insert(report.begin(), "transplanted <MainTrack> into a native Live 11 <MasterTrack>");
    return report;
}

}  // namespace

std::vector<std::string> toLive11(pugi::xml_node root) { return transplant(root, nullptr); }

std::vector<std::string> toLive11(pugi::xml_node root, const std::filesystem::path& skeleton)
{
    return transplant(root, &skeleton);
}

void renumberIds(pugi::xml_node element, int64_t& next, std::unordered_map<std::string, std::string>& idMap)
{
    // A null element leaves both `next` and `idMap` as they were.
    if (!element) return;
    const auto& listLocal = listLocalIdElements();
    XMLElement::forEachElement(element, [&](pugi::xml_node node) {
        pugi::xml_attribute id = node.attribute("Id");
        // With `next` at 901, the Ids "5", "0", "9" become "901", "0", "902"; the map then holds 5
        // -> 901 and 9 -> 902, and `next` ends at 903.
        if (*node.name() && !listLocal.count(node.name()) && id && std::string_view(id.value()) != "0") {
            const std::string fresh = std::to_string(next++);
            // The old Id is the map key, so it has to be stored before `set_value` overwrites it.
            idMap[id.value()] = fresh;
            id.set_value(fresh.c_str());
        }
    });
}

}  // namespace selvy::MasterTrackTransplant
