/*
 * Edits the XML tree of an open set so that its markup takes the form one Live version writes.
 * `conform` drives the work: it stamps the header, runs the passes one after another over the same
 * tree, and turns what they report into summary lines. The order matters in places: the master
 * track transplant comes before the output names are respelled, because it copies the main track's
 * routing across exactly as it finds it. The smaller passes take just a root node and return
 * counts, so they can also be called on their own.
 */
#include "importer/LiveVersionConform.h"

#include "liveset/ALSDocument.h"
#include "liveset/LiveVersionRules.h"
#include "importer/MasterTrackTransplant.h"
#include "liveset/XMLElement.h"

#include <array>
#include <string_view>
#include <unordered_set>

namespace selvy::LiveVersionRules {

namespace {

// One lane as text, ready to be written into `Value` attributes. `lanesMatch` compares `type`
// alone; the other two fields matter only when `writeLanes` builds a list.
struct EditorLane {
    std::string_view type;
    std::string_view size;
    std::string_view minimized;
};

// The MIDI note editor lanes Live 11 writes into a new set; their Ids are their positions.
constexpr std::array<EditorLane, 4> kExpressionLanes{{{"0", "41", "false"}, {"1", "41", "false"}, {"2", "41", "true"}, {"3", "41", "true"}}};
// The types carry on from the first list, but the Ids start again at 0, because `writeLanes`
// numbers each list by position.
constexpr std::array<EditorLane, 2> kContentLanes{{{"4", "41", "false"}, {"5", "25", "true"}}};

// Lets a node be a key in an unordered set. The hash comes from the node's identity, not its
// content, so two elements with equal markup stay separate entries while two handles to one
// element count as the same.
struct NodeHash {
    size_t operator()(const pugi::xml_node& node) const { return node.hash_value(); }
};

// True when the list holds exactly these lane types in this order. Size, minimized state and Id
// are not compared, so a set whose lanes were merely resized or folded still matches and keeps its
// layout. A lane without a type value counts as a mismatch.
template <size_t N>
bool lanesMatch(pugi::xml_node list, const std::array<EditorLane, N>& lanes)
{
    const auto children = XMLElement::childElements(list);
    if (children.size() != N) return false;
    for (size_t i = 0; i < N; ++i) {
        if (!XMLElement::isNamed(children[i], "ExpressionLane")) return false;
        const auto type = XMLElement::attributeValue(XMLElement::firstChildNamed(children[i], "Type"), "Value");
        if (!type || *type != lanes[i].type) return false;
    }
    return true;
}

// Brings one list to the given lanes and returns whether it had to write. A mismatch is not
// patched: the existing lanes are all removed and the list is built anew. A missing or empty list
// has 0 lanes, which differs from N, so it takes the same route.
template <size_t N>
bool writeLanes(pugi::xml_node liveSet, std::string_view listName, const std::array<EditorLane, N>& lanes)
{
    pugi::xml_node list = XMLElement::firstChildNamed(liveSet, listName);
    if (!list) list = XMLElement::addChildNamed(liveSet, listName);
    if (lanesMatch(list, lanes)) return false;
    for (pugi::xml_node child : XMLElement::childElements(list)) list.remove_child(child);
    for (size_t i = 0; i < N; ++i) {
        pugi::xml_node lane = XMLElement::addChildNamed(list, "ExpressionLane");
        XMLElement::setAttributeValue(lane, "Id", std::to_string(i));
        XMLElement::setAttributeValue(XMLElement::addChildNamed(lane, "Type"), "Value", lanes[i].type);
        XMLElement::setAttributeValue(XMLElement::addChildNamed(lane, "Size"), "Value", lanes[i].size);
        XMLElement::setAttributeValue(XMLElement::addChildNamed(lane, "IsMinimized"), "Value", lanes[i].minimized);
    }
    return true;
}

/// Detaches every node of `nodes` from its parent. A node inside another one of the list goes
/// with that one: detaching frees a node's subtree, so it must not be touched again.
void detachAll(const std::vector<pugi::xml_node>& nodes)
{
    std::unordered_set<pugi::xml_node, NodeHash> doomed(nodes.begin(), nodes.end());
    for (pugi::xml_node node : nodes) {
        bool inside = false;
        for (pugi::xml_node up = node.parent(); up && !inside; up = up.parent()) inside = doomed.count(up) > 0;
        if (!inside) node.parent().remove_child(node);
    }
}

std::string plural(int n, std::string_view one, std::string_view many) { return std::string(n == 1 ? one : many); }

}  // namespace

int conformEditorLanes(pugi::xml_node root)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return 0;
    int written = 0;
    if (writeLanes(liveSet, "ExpressionLanes", kExpressionLanes)) ++written;
    if (writeLanes(liveSet, "ContentLanes", kContentLanes)) ++written;
    return written;
}

int clearSelection(pugi::xml_node root)
{
    int cleared = 0;
    for (pugi::xml_node flag : XMLElement::descendantsNamed(root, "IsContentSelectedInDocument")) {
        const auto value = XMLElement::attributeValue(flag, "Value");
        // Flags that are absent or already off are passed over, so the count holds real edits
        // only.
        if (!value || *value != "true") continue;
        XMLElement::setAttributeValue(flag, "Value", "false");
        ++cleared;
    }
    return cleared;
}

// Works on each scale in two steps, first the root element and then the name. `changed` remembers
// the first step, so an element altered in both still adds just one to `rewritten`.
ScaleConformCount conformScaleInformation(pugi::xml_node root, LiveVersion target)
{
    const bool live11 = target == LiveVersion::live11;
    const std::string_view kept = live11 ? "RootNote" : "Root";
    const std::string_view dropped = live11 ? "Root" : "RootNote";
    const std::string_view defaultName = live11 ? "Major" : "0";

    ScaleConformCount result;
    // Last first: a scale nested inside a root element that gets dropped is done before the
    // drop frees it. Only counts come out, so the order is not otherwise visible.
    const auto scales = XMLElement::descendantsNamed(root, "ScaleInformation");
    for (auto it = scales.rbegin(); it != scales.rend(); ++it) {
        pugi::xml_node scale = *it;
        bool changed = false;
        // Renaming keeps the chosen root: for Live 11, a `Root` of "2" becomes a `RootNote` of
        // "2". When both spellings are present the target's own one wins and the other is removed,
        // since renaming would leave two elements of the same name.
        if (pugi::xml_node other = XMLElement::firstChildNamed(scale, dropped)) {
            if (XMLElement::firstChildNamed(scale, kept))
                scale.remove_child(other);
            else
                other.set_name(std::string(kept).c_str());
            changed = true;
        }
        // Reached with nothing to keep only when neither spelling was there; the root then starts
        // at "0", placed as the first child.
        if (!XMLElement::firstChildNamed(scale, kept)) {
            pugi::xml_node rootNote = scale.prepend_child(std::string(kept).c_str());
            XMLElement::setAttributeValue(rootNote, "Value", "0");
            changed = true;
        }
        pugi::xml_node name = XMLElement::firstChildNamed(scale, "Name");
        if (!name) name = XMLElement::addChildNamed(scale, "Name");
        const std::string value = XMLElement::attributeValue(name, "Value").value_or("");
        // A name already in the target's form is left alone, so the element counts as rewritten
        // only if its root element changed.
        if (scaleNameInTargetForm(value, target)) {
            if (changed) ++result.rewritten;
            continue;
        }
        // "Major" and "0" are the default scale in the two spellings, and an empty name chose
        // nothing, so replacing them loses no choice. For Live 11, a rejected "5" becomes "Major"
        // and raises both counts, while a rejected "0" becomes "Major" and raises `rewritten`
        // alone.
        if (!value.empty() && value != "Major" && value != "0") ++result.resetToDefault;
        XMLElement::setAttributeValue(name, "Value", defaultName);
        ++result.rewritten;
    }
    return result;
}

MainTrackNaming conformMainTrackNames(pugi::xml_node root, LiveVersion target)
{
    MainTrackNaming naming;
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return naming;
    const bool live12 = target == LiveVersion::live12;
    // An existing `MainTrack` blocks the renaming, which would otherwise leave the set with two of
    // them.
    if (live12 && !XMLElement::firstChildNamed(liveSet, "MainTrack")) {
        if (pugi::xml_node master = XMLElement::firstChildNamed(liveSet, "MasterTrack")) {
            // The rename happens in place: `master` stays a valid handle, and the track keeps its
            // children, Ids and automation.
            master.set_name("MainTrack");
            // Only the exact name "Master" is respelled; a track the user named differently keeps
            // its name.
            if (pugi::xml_node name = XMLElement::elementAtPath(master, "Name/EffectiveName");
                XMLElement::attributeValue(name, "Value") == std::optional<std::string>("Master"))
                XMLElement::setAttributeValue(name, "Value", "Main");
            if (pugi::xml_node picker = XMLElement::firstChildNamed(liveSet, "AutoColorPickerForReturnAndMasterTracks"))
                picker.set_name("AutoColorPickerForReturnAndMainTracks");
            naming.renamedMainTrack = true;
        }
    }
    const std::string_view from = live12 ? "AudioOut/Master" : "AudioOut/Main";
    const std::string_view to = live12 ? "AudioOut/Main" : "AudioOut/Master";
    for (pugi::xml_node routing : XMLElement::descendantsNamed(root, "AudioOutputRouting")) {
        const pugi::xml_node targetElement = XMLElement::firstChildNamed(routing, "Target");
        // The whole target string must match, so outputs routed elsewhere are untouched. A routing
        // without a `Target` value compares unequal and is skipped too.
        if (XMLElement::attributeValue(targetElement, "Value") != std::optional<std::string>(from)) continue;
        XMLElement::setAttributeValue(targetElement, "Value", to);
        ++naming.reroutedOutputs;
    }
    return naming;
}

std::vector<std::string> conform(ALSDocument& document, LiveVersion target, bool transplantMaster)
{
    return conform(document, target, ConformOptions{.transplantMaster = transplantMaster, .skeleton = std::nullopt});
}

std::vector<std::string> conform(ALSDocument& document, LiveVersion target, const ConformOptions& options)
{
    std::vector<std::string> summary;
    const pugi::xml_node root = document.root();
    if (!root) return summary;
    const bool live11 = target == LiveVersion::live11;

    // Copied out before `stamp` runs, so that the old and new values can be compared; a header
    // lacking the attribute shows as "(none)" in the summary.
    const std::string before = XMLElement::attributeValue(root, "MinorVersion").value_or("(none)");
    document.stamp(target);
    const std::string after = XMLElement::attributeValue(root, "MinorVersion").value_or("");
    if (after != before) summary.push_back("header restamped " + before + " -> " + after);

    if (live11) {
        if (const int lists = conformEditorLanes(root); lists >= 1)
            summary.push_back("wrote Live 11's MIDI note editor lanes into " + std::to_string(lists) +
                              " list(s) (empty lanes crash Live 11 on any MIDI clip)");
        for (std::string_view name : forbiddenElements(target)) {
            const auto found = XMLElement::descendantsNamed(root, name);
            if (found.empty()) continue;
            detachAll(found);
            summary.push_back("dropped " + std::to_string(found.size()) + " <" + std::string(name) + "> element(s)");
        }
    }

    if (const ScaleConformCount scales = conformScaleInformation(root, target); scales.rewritten >= 1) {
        // The word is completed by count: 1 gives "1 scale entry", 3 gives "3 scale entries".
        std::string line = "rewrote " + std::to_string(scales.rewritten) + " scale entr" +
                           plural(scales.rewritten, "y", "ies") + " as " + std::string(label(target)) + " writes them";
        // Nested in the `rewritten` check without losing anything, because every reset also counts
        // as a rewrite.
        if (scales.resetToDefault >= 1)
            line += "; " + std::to_string(scales.resetToDefault) + " non-default scale(s) reset to the default";
        summary.push_back(std::move(line));
    }

    if (live11) {
        if (const int cleared = clearSelection(root); cleared >= 1)
            summary.push_back("cleared " + std::to_string(cleared) + " selection flag(s)");
    }

    if (live11 && options.transplantMaster) {
        // A transplant that throws leaves the tree as it was, so the failure becomes a summary
        // line and the passes below still run on the set.
        try {
            const auto report = options.skeleton ? MasterTrackTransplant::toLive11(root, *options.skeleton)
                                                 : MasterTrackTransplant::toLive11(root);
            summary.insert(summary.end(), report.begin(), report.end());
        } catch (const std::exception& error) {
            summary.push_back("master track NOT transplanted: " + std::string(error.what()));
        }
    }

    // A set whose header says one version and whose routing another plays nothing through the
    // main track of the version that opens it.
    const MainTrackNaming naming = conformMainTrackNames(root, target);
    if (naming.renamedMainTrack)
        summary.push_back("renamed <MasterTrack> to <MainTrack>, as Ableton Live 12 writes it");
    if (naming.reroutedOutputs >= 1)
        summary.push_back("rerouted " + std::to_string(naming.reroutedOutputs) + " audio output(s) to " +
                          (live11 ? "AudioOut/Master" : "AudioOut/Main") + ", as " + std::string(label(target)) + " writes them");

    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (live11) {
        // Nested group tracks reach one list through several FreezeSequencers: count it once.
        int emptied = 0;
        std::unordered_set<pugi::xml_node, NodeHash> seen;
        // Slots are gathered first and detached after the loop, so every list is read from a tree
        // that this step has not yet changed.
        std::vector<pugi::xml_node> slots;
        for (pugi::xml_node list : groupFreezeSlotLists(XMLElement::firstChildNamed(liveSet, "Tracks"))) {
            if (!seen.insert(list).second) continue;
            const auto held = XMLElement::childrenNamed(list, "ClipSlot");
            if (held.empty()) continue;
            slots.insert(slots.end(), held.begin(), held.end());
            // Counts lists, not slots: two lists holding 8 slots each are reported as 2. Lists
            // that were already empty were skipped above.
            ++emptied;
        }
        detachAll(slots);
        if (emptied >= 1) summary.push_back("emptied " + std::to_string(emptied) + " group freeze slot list(s)");
    }

    if (liveSet) {
        // Runs for both targets, after the passes that drop or replace elements, so the pool and
        // the references are those of the finished tree.
        const std::set<std::string> pool = groovePoolIds(liveSet);
        int neutralized = 0;
        for (pugi::xml_node ref : XMLElement::descendantsNamed(root, "GrooveId")) {
            const auto value = XMLElement::attributeValue(ref, "Value");
            // "-1" is the value for no groove and needs no pool entry. With a pool of "0" and "3",
            // a reference to "3" stays and one to "5" becomes "-1". Ids are compared as text.
            if (!value || *value == "-1" || pool.count(*value)) continue;
            XMLElement::setAttributeValue(ref, "Value", "-1");
            ++neutralized;
        }
        if (neutralized >= 1)
            summary.push_back("neutralized " + std::to_string(neutralized) + " dangling GrooveId reference(s)");
    }
    return summary;
}

}  // namespace selvy::LiveVersionRules
