/*
 * Creates the group and return tracks of a merged set and puts tracks in their wanted order. A
 * group track starts as text written once per Live version; makeGroupTrack parses that text,
 * shifts its Ids and fills in Id, name and slots. Return tracks are instead copied from a template
 * track, with their Ids booked in the shared IdSource before the next copy is made. The two
 * ordering functions only move existing nodes within the track list: one sorts members behind
 * their group, the other sorts the top-level control tracks as a block.
 */
#include "merger/ALSMergerGroups.h"

#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/TrackOrder.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerIds.h"
#include "merger/ALSMergerRouting.h"
#include "merger/ALSMergerSelection.h"
#include "merger/ALSMergerTrackList.h"
#include "merger/ALSMergerTracks.h"

#include <algorithm>

namespace selvy::ALSMerger {

namespace {

/// Writes the group track text element by element, numbering every parameter target as it goes.
class GroupTrackWriter {
public:
    // firstId is the number the first parameter target gets; the writer counts up from there.
    GroupTrackWriter(bool live12, int64_t firstId) : m_live12(live12), m_nextId(firstId) {}

    // Meant for one call per writer, because the text and the Id counter both run on. The elements
    // are written strictly in sequence, so moving a call changes the element order as well as the
    // Ids that follow it.
    std::string text()
    {
        // The Id and name placeholders are replaced by makeGroupTrack once the text is parsed.
        // Setting them on the parsed tree means a name with an ampersand or a quote needs no
        // escaping here.
        open("GroupTrack", m_live12 ? R"( Id="__GROUP_ID__" SelectedToolPanel="7" SelectedTransformationName="" SelectedGeneratorName="")"
                                    : R"( Id="__GROUP_ID__")");
        value("LomId", "0");
        value("LomIdView", "0");
        value("IsContentSelectedInDocument", "false");
        value("PreferredContentViewMode", "0");
        open("TrackDelay");
        value("Value", "0");
        value("IsValueSampleBased", "false");
        close("TrackDelay");
        open("Name");
        value("EffectiveName", "__GROUP_NAME__");
        value("UserName", "__GROUP_NAME__");
        value("Annotation", "");
        value("MemorizedFirstClipName", "");
        close("Name");
        value("Color", m_live12 ? "69" : "7");
        open("AutomationEnvelopes");
        empty("Envelopes");
        close("AutomationEnvelopes");
        value("TrackGroupId", "-1");
        value("TrackUnfolded", "true");
        empty("DevicesListWrapper", R"( LomId="0")");
        empty("ClipSlotsListWrapper", R"( LomId="0")");
        if (m_live12) {
            empty("ArrangementClipsListWrapper", R"( LomId="0")");
            empty("TakeLanesListWrapper", R"( LomId="0")");
        }
        value("ViewData", "{}");
        open("TakeLanes");
        empty("TakeLanes");
        value("AreTakeLanesFolded", "true");
        close("TakeLanes");
        value("LinkedTrackGroupId", "-1");
        // Left empty because the number of scenes is not known yet; makeGroupTrack adds the slots.
        empty("Slots");
        if (m_live12) value("Freeze", "false");
        deviceChain();
        close("GroupTrack");
        return m_text;
    }

private:
    // Attributes are pasted straight behind the name, so they must begin with a space. Nothing in
    // these helpers escapes text, so what is passed in has to be valid XML already.
    void open(std::string_view name, std::string_view attributes = {}) { m_text += "<" + std::string(name) + std::string(attributes) + ">"; }
    void close(std::string_view name) { m_text += "</" + std::string(name) + ">"; }
    void empty(std::string_view name, std::string_view attributes = {}) { m_text += "<" + std::string(name) + std::string(attributes) + " />"; }
    void value(std::string_view name, std::string_view text) { empty(name, " Value=\"" + std::string(text) + "\""); }
    // Each call uses up one number. The Live 11 text starts at 22395 with the mixer's On switch,
    // gives 22396 to its Pointee and ends at 22415; the Live 12 text has three more targets and
    // runs from 216163 to 216186.
    std::string idAttribute() { return " Id=\"" + std::to_string(m_nextId++) + "\""; }
    void target(std::string_view name)
    {
        open(name, idAttribute());
        value("LockEnvelope", "0");
        close(name);
    }
    void range(std::string_view min, std::string_view max)
    {
        open("MidiControllerRange");
        value("Min", min);
        value("Max", max);
        close("MidiControllerRange");
    }
    // A switch takes a single Id, for automation; it has on/off thresholds where a continuous
    // parameter has a range and a modulation target.
    void onSwitch(std::string_view name)
    {
        open(name);
        value("LomId", "0");
        value("Manual", "true");
        target("AutomationTarget");
        open("MidiCCOnOffThresholds");
        value("Min", "64");
        value("Max", "127");
        close("MidiCCOnOffThresholds");
        close(name);
    }
    // Uses two Ids, automation first and modulation second. The range has to come before the
    // targets to keep the element order.
    void parameter(std::string_view name, std::string_view manual, std::string_view min, std::string_view max)
    {
        open(name);
        value("LomId", "0");
        value("Manual", manual);
        range(min, max);
        target("AutomationTarget");
        target("ModulationTarget");
        close(name);
    }
    // The display strings are plain text beside the target and are not derived from it, so change
    // them together.
    void routing(std::string_view name, std::string_view target, std::string_view upper, std::string_view lower)
    {
        open(name);
        value("Target", target);
        value("UpperDisplayString", upper);
        value("LowerDisplayString", lower);
        open("MpeSettings");
        value("ZoneType", "0");
        value("FirstNoteChannel", "1");
        value("LastNoteChannel", "15");
        close("MpeSettings");
        if (m_live12) value("MpePitchBendUsesTuning", "true");
        close(name);
    }
    /// The head every device of the chain shares, up to its source context.
    void deviceHead(std::string_view lastTimeable)
    {
        value("LomId", "0");
        value("LomIdView", "0");
        value("IsExpanded", "true");
        if (m_live12) value("BreakoutIsExpanded", "false");
        onSwitch("On");
        value("ModulationSourceCount", "0");
        empty("ParametersListWrapper", R"( LomId="0")");
        // The Pointee draws from the same counter as the targets, so every device head takes two
        // Ids: one for its On switch and one here.
        empty("Pointee", idAttribute());
        value("LastSelectedTimeableIndex", lastTimeable);
        value("LastSelectedClipEnvelopeIndex", "0");
        open("LastPresetRef");
        empty("Value");
        close("LastPresetRef");
        empty("LockedScripts");
        value("IsFolded", "false");
        value("ShouldShowPresetName", "true");
        value("UserName", "");
        value("Annotation", "");
        open("SourceContext");
        empty("Value");
        close("SourceContext");
        if (m_live12) {
            value("MpePitchBendUsesTuning", "true");
            value("ViewData", "{}");
        }
    }
    void mixer()
    {
        open("Mixer");
        deviceHead("4");
        open("Sends");
        // One send is written whatever the set holds; matchSendsToReturns can later cut it or use
        // it as the pattern for more.
        open("TrackSendHolder", R"( Id="0")");
        open("Send");
        value("LomId", "0");
        value("Manual", "1");
        range("0.0003162277571", "1");
        target("AutomationTarget");
        target("ModulationTarget");
        close("Send");
        // The same switch has a different element name in each version, so the name and not the
        // value depends on m_live12.
        value(m_live12 ? "EnabledByUser" : "Active", "true");
        close("TrackSendHolder");
        close("Sends");
        onSwitch("Speaker");
        value("SoloSink", "false");
        value("PanMode", "0");
        parameter("Pan", "0", "-1", "1");
        parameter("SplitStereoPanL", "-1", "-1", "1");
        parameter("SplitStereoPanR", "1", "-1", "1");
        parameter("Volume", "1", "0.0003162277571", "1.99526238");
        // Live 11 writes the width element with this spelling.
        value(m_live12 ? "ViewStateSessionTrackWidth" : "ViewStateSesstionTrackWidth", "93");
        // Written by hand because it does not fit parameter(): it has no modulation target, and
        // its range follows the automation target and exists for Live 12 only.
        open("CrossFadeState");
        value("LomId", "0");
        value("Manual", "1");
        target("AutomationTarget");
        if (m_live12) range("0", "2");
        close("CrossFadeState");
        empty("SendsListWrapper", R"( LomId="0")");
        close("Mixer");
    }
    void freezeSequencer()
    {
        open("FreezeSequencer");
        deviceHead("0");
        if (m_live12) {
            open("ClipSlotList");
            // These Ids are positions from 0 to 339 and do not come from the target counter.
            // fitClipSlots later cuts this list to the scene count but never adds to it, so 340 is
            // the most a group track made from this text can have here.
            for (int slot = 0; slot < 340; ++slot) {
                open("ClipSlot", " Id=\"" + std::to_string(slot) + "\"");
                value("LomId", "0");
                open("ClipSlot");
                empty("Value");
                close("ClipSlot");
                value("HasStop", "true");
                close("ClipSlot");
            }
            close("ClipSlotList");
        } else {
            // The Live 11 text keeps the list element but puts no slots in it.
            empty("ClipSlotList");
        }
        value("MonitoringEnum", "1");
        if (m_live12) value("KeepRecordMonitoringLatency", "true");
        open("Sample");
        open("ArrangerAutomation");
        empty("Events");
        open("AutomationTransformViewState");
        value("IsTransformPending", "false");
        empty("TimeAndValueTransforms");
        close("AutomationTransformViewState");
        close("ArrangerAutomation");
        close("Sample");
        target("VolumeModulationTarget");
        target("TranspositionModulationTarget");
        // Targets that exist only for Live 12 are written in between the common ones, so the Ids
        // after this point are shifted by one compared with the Live 11 sequence.
        if (m_live12) target("TransientEnvelopeModulationTarget");
        target("GrainSizeModulationTarget");
        target("FluxModulationTarget");
        target("SampleOffsetModulationTarget");
        if (m_live12) {
            target("ComplexProFormantsModulationTarget");
            target("ComplexProEnvelopeModulationTarget");
        }
        value("PitchViewScrollPosition", "-1073741824");
        value("SampleOffsetModulationScrollPosition", "-1073741824");
        open("Recorder");
        value("IsArmed", "false");
        value("TakeCounter", "1");
        close("Recorder");
        close("FreezeSequencer");
    }
    void deviceChain()
    {
        open("DeviceChain");
        open("AutomationLanes");
        // The nested element of the same name is intended: the inner one is the list of lanes, the
        // outer one also holds the folded flag.
        open("AutomationLanes");
        open("AutomationLane", R"( Id="0")");
        value("SelectedDevice", "1");
        value("SelectedEnvelope", "4");
        value("IsContentSelectedInDocument", "false");
        value("LaneHeight", "51");
        close("AutomationLane");
        close("AutomationLanes");
        value("AreAdditionalAutomationLanesFolded", "false");
        close("AutomationLanes");
        open("ClipEnvelopeChooserViewState");
        value("SelectedDevice", "0");
        value("SelectedEnvelope", "0");
        value("PreferModulationVisible", "false");
        close("ClipEnvelopeChooserViewState");
        routing("AudioInputRouting", "AudioIn/External/S0", "Ext. In", "1/2");
        routing("MidiInputRouting", "MidiIn/External.All/-1", "Ext: All Ins", "");
        routing("AudioOutputRouting", "AudioOut/None", "Sends Only", "");
        routing("MidiOutputRouting", "MidiOut/None", "None", "");
        // The mixer comes before the freeze sequencer and so takes the lower Ids.
        mixer();
        // The inner DeviceChain is the one that holds devices; a new group track has none.
        open("DeviceChain");
        empty("Devices");
        empty("SignalModulations");
        close("DeviceChain");
        freezeSequencer();
        close("DeviceChain");
    }

    bool m_live12;
    int64_t m_nextId;
    std::string m_text;
};

// Writes only the name elements that are there and adds none, so an element without a Name stays
// unnamed.
void setNameValues(pugi::xml_node element, std::string_view name)
{
    const pugi::xml_node names = element.child("Name");
    for (const char* child : {"EffectiveName", "UserName"})
        if (pugi::xml_node found = names.child(child)) XMLElement::setAttributeValue(found, "Value", name);
}

}  // namespace

const std::string& groupTrackTemplate(LiveVersion version)
{
    // Both texts are built on the first call, whichever version is asked for, and live until the
    // program ends, so the returned reference stays valid. C++ makes this first initialisation
    // happen once even when several threads arrive together.
    static const std::string live11 = GroupTrackWriter(false, 22395).text();
    static const std::string live12 = GroupTrackWriter(true, 216163).text();
    return version == LiveVersion::live12 ? live12 : live11;
}

pugi::xml_node makeGroupTrack(pugi::xml_document& holder, std::string_view name, int64_t sceneCount, LiveVersion version,
                              std::string_view id, int64_t idOffset)
{
    const std::unique_ptr<pugi::xml_document> parsed = parseFragment(groupTrackTemplate(version), "the built-in group track");
    // The parsed document is freed when this function returns, so the track is copied into the
    // holder. The returned node is valid only as long as the holder is.
    pugi::xml_node group = holder.append_copy(parsed->document_element());
    // The offset has to come before the Id is set, otherwise the Id the caller chose could be
    // shifted along with the template's.
    offsetSongIds(group, idOffset);
    XMLElement::setAttributeValue(group, "Id", id);
    setNameValues(group, name);
    if (pugi::xml_node slots = group.child("Slots"); sceneCount > 0 && slots) {
        // Slot Ids are positions, 0, 1, 2 for three scenes, and are added after the offset so they
        // keep counting from 0. A count of 0 or less leaves Slots empty.
        for (int64_t k = 0; k < sceneCount; ++k) {
            pugi::xml_node slot = slots.append_child("GroupTrackSlot");
            slot.append_attribute("Id") = std::to_string(k).c_str();
            slot.append_child("LomId").append_attribute("Value") = "0";
        }
    }
    return group;
}

void writeReturns(pugi::xml_node tracks, const std::vector<ReturnPlan::Final>& finals, pugi::xml_node returnTemplate, IdSource& ids)
{
    // The old returns go before the template is first copied, so returnTemplate must not be one of
    // the ReturnTrack children of this list.
    for (pugi::xml_node old : XMLElement::childrenNamed(tracks, "ReturnTrack")) tracks.remove_child(old);
    for (size_t h = 0; h < finals.size(); ++h) {
        const ReturnPlan::Final& final = finals[h];
        pugi::xml_node copy = tracks.append_copy(returnTemplate);
        // Every return is copied from one template, so each copy is moved past the last Id in use.
        // Its highest Id is booked before nextId is read, which puts the new send targets above
        // everything in the copy.
        shiftIds(copy, ids.last());
        ids.reserveThrough(maxId(copy));
        int64_t nextId = ids.last() + 1;
        for (pugi::xml_node lomId : XMLElement::descendantsNamed(copy, "LomId")) XMLElement::setAttributeValue(lomId, "Value", "0");
        setNameValues(copy, final.name);
        setOutputTarget(copy, final.output);
        // A negative colour means none was chosen, and the template's colour stays.
        if (final.color >= 0) setChildValue(copy, "Color", std::to_string(final.color));
        pugi::xml_node sends = XMLElement::elementAtPath(copy, "DeviceChain/Mixer/Sends");
        const std::vector<pugi::xml_node> holders = XMLElement::childrenNamed(sends, "TrackSendHolder");
        // Without a send to copy there is nothing to number, and the Ids booked above already
        // cover the whole track.
        if (holders.empty()) continue;
        pugi::xml_document templateHolder;
        // The pattern is kept in a separate document because the next line removes every holder,
        // including the one it comes from.
        const pugi::xml_node sendTemplate = templateHolder.append_copy(holders.back());
        for (pugi::xml_node old : holders) sends.remove_child(old);
        // Each return gets one send per return, itself included, so three returns give three
        // holders numbered 0, 1, 2 in every copy.
        for (size_t j = 0; j < finals.size(); ++j) {
            pugi::xml_node holder = sends.append_copy(sendTemplate);
            XMLElement::setAttributeValue(holder, "Id", std::to_string(j));
            pugi::xml_node send = holder.child("Send");
            if (!send) continue;
            // Two numbers are set aside per send even when one target is missing. Starting at 1041
            // with three returns, the sends take 1041 and 1042, 1043 and 1044, 1045 and 1046.
            if (pugi::xml_node automation = send.child("AutomationTarget")) XMLElement::setAttributeValue(automation, "Id", std::to_string(nextId));
            if (pugi::xml_node modulation = send.child("ModulationTarget")) XMLElement::setAttributeValue(modulation, "Id", std::to_string(nextId + 1));
            nextId += 2;
            // This is the lower end of the send range the group track writer uses, so the sends
            // between returns start fully down whatever the template had.
            setChildValue(send, "Manual", "0.0003162277571");
        }
        // nextId is one past the last number used; booking up to the one before keeps the next
        // copy clear of these targets.
        ids.reserveThrough(nextId - 1);
    }
}

void applyTrackOrder(pugi::xml_node tracks, const std::vector<std::string>& names)
{
    std::vector<std::string> order;
    order.reserve(names.size());
    // The wanted names are put into the form TrackOrder compares by once, instead of again for
    // every group.
    for (const std::string& name : names) order.push_back(TrackOrder::orderName(name));
    // Members by their group's Id, gathered in one walk.
    std::map<std::string, std::vector<pugi::xml_node>> members;
    for (pugi::xml_node child : XMLElement::childElements(tracks)) {
        const std::string_view tag = child.name();
        // Group tracks are not collected as members, so a group nested in another one is never
        // moved by this function.
        if (tag != "AudioTrack" && tag != "MidiTrack") continue;
        if (pugi::xml_node groupId = child.child("TrackGroupId")) members[groupId.attribute("Value").value()].push_back(child);
    }
    for (pugi::xml_node group : XMLElement::childrenNamed(tracks, "GroupTrack")) {
        const pugi::xml_attribute id = group.attribute("Id");
        if (!id) continue;
        const auto found = members.find(id.value());
        // A group with fewer than two members has nothing to sort.
        if (found == members.end() || found->second.size() < 2) continue;
        const std::vector<pugi::xml_node> sorted = TrackOrder::reorderedTracks(found->second, order);
        // An order that is already right leaves the nodes untouched, even when other tracks stand
        // between the members.
        if (sorted == found->second) continue;
        // Each member goes behind the one placed before it, the first straight behind the group: G
        // A B C with the order C, A, B becomes G C A B.
        pugi::xml_node after = group;
        for (pugi::xml_node member : sorted) {
            // pugixml returns a null node when a move is not possible; stopping there keeps the
            // rest where they were.
            if (!tracks.insert_move_after(member, after)) break;
            after = member;
        }
    }
}

void applyControlOrder(pugi::xml_node tracks, const std::vector<std::string>& names)
{
    std::vector<pugi::xml_node> controls;
    for (pugi::xml_node child : XMLElement::childElements(tracks))
        if (isTopLevelTrack(child)) controls.push_back(child);
    if (controls.size() < 2) return;
    std::vector<pugi::xml_node> sorted = controls;
    // Stable, so tracks with the same index keep the order they had in the set.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&names](pugi::xml_node a, pugi::xml_node b) { return nameOrderIndex(a, names) < nameOrderIndex(b, names); });
    // Control tracks already in the right sequence are left alone, even if they are scattered;
    // they are gathered into one block only when the sequence changes.
    if (sorted == controls) return;
    // The block goes where the first control track stood: in front of the first child after it
    // that is no control track.
    pugi::xml_node anchor = controls.front().previous_sibling();
    while (anchor && isTopLevelTrack(anchor)) anchor = anchor.previous_sibling();
    // With no anchor the first control track was the first child, so the block starts the list.
    // Otherwise it grows behind the anchor: X K1 Y K2, sorted as K2, K1, becomes X K2 K1 Y. The
    // anchor is no control track, so none of these moves can shift it.
    for (pugi::xml_node track : sorted) {
        if (anchor) tracks.insert_move_after(track, anchor);
        else tracks.prepend_move(track);
        anchor = track;
    }
}

}  // namespace selvy::ALSMerger
