#pragma once

// Sets as this system wrote them before its racks took Live 12's set form: pads with their note
// in `ZoneSettings` and their mixer wrapped in an `AudioBranchMixerDevice`, Simplers without
// Live 12's sections, MIDI clips with an automation wrapper, plug-ins with an overwrite
// protection number and without their MPE, axis and side-chain settings.

#include "liveset/XMLElement.h"

#include <pugixml.hpp>
#include <string>
#include <vector>

namespace selvy::test {

/// Removes the named children with the line break before each.
inline void removeChildren(pugi::xml_node parent, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        for (pugi::xml_node child : XMLElement::childrenNamed(parent, name)) {
            const pugi::xml_node before = child.previous_sibling();
            if (before && before.type() == pugi::node_pcdata) parent.remove_child(before);
            parent.remove_child(child);
        }
}

/// Turns every pad, Simpler, sample part, MIDI clip and plug-in under `root` into the form sets
/// built before held them in; values and Ids stay.
inline void toOldSetForms(pugi::xml_node root)
{
    namespace X = XMLElement;
    for (pugi::xml_node pad : X::descendantsNamed(root, "DrumBranch")) {
        if (pugi::xml_node info = X::firstChildNamed(pad, "BranchInfo")) info.set_name("ZoneSettings");
        removeChildren(pad, {"Color", "AutoColored"});
        pugi::xml_node mixer = X::firstChildNamed(pad, "MixerDevice");
        pugi::xml_node wrapped = mixer.prepend_child("AudioBranchMixerDevice");
        wrapped.append_attribute("Id").set_value("0");
        while (wrapped.next_sibling()) wrapped.append_move(wrapped.next_sibling());
    }
    for (pugi::xml_node simpler : X::descendantsNamed(root, "OriginalSimpler")) {
        removeChildren(simpler, {"Filter", "Shaper", "AuxEnv", "Lfo", "AuxLfos.0", "AuxLfos.1", "KeyDst", "VelDst", "RelVelDst",
                                 "MidiCtrl.0", "MidiCtrl.1", "MidiCtrl.2", "MidiCtrl.3", "MidiCtrl.4", "MidiCtrl.5"});
        removeChildren(X::firstChildNamed(simpler, "Player"), {"SubOsc"});
        removeChildren(X::firstChildNamed(simpler, "Pitch"), {"Envelope"});
        pugi::xml_node preset = X::elementAtPath(simpler, "LastPresetRef/Value");
        while (preset.first_child()) preset.remove_child(preset.first_child());
        pugi::xml_node scale = X::elementAtPath(simpler, "Globals/EnvScale");
        pugi::xml_node time = X::firstChildNamed(scale, "EnvTime");
        while (time.first_child()) scale.append_move(time.first_child());
        removeChildren(scale, {"EnvTime", "EnvTimeKeyScale", "EnvTimeIncludeAttack"});
        pugi::xml_node view = X::firstChildNamed(simpler, "ViewSettings");
        removeChildren(view, {"Seconds", "SelectedSampleChannel", "VerticalSampleZoom", "IsAutoSelectEnabled", "SimplerBreakoutVisible"});
        pugi::xml_node zoom = X::firstChildNamed(view, "ZoneEditorVisible");
        zoom.set_name("ZoomFactor");
        zoom.attribute("Value").set_value("1");
    }
    for (pugi::xml_node part : X::descendantsNamed(root, "MultiSamplePart")) {
        part.remove_attribute("InitUpdateAreSlicesFromOnsetsEditableAfterRead");
        if (pugi::xml_node editable = X::firstChildNamed(part, "AreSlicesFromOnsetsEditable")) {
            editable.set_name("AreSlicesFromOnsetsFrozen");
            editable.attribute("Value").set_value("false");
        }
        removeChildren(X::firstChildNamed(part, "SampleWarpProperties"), {"TimeSignature", "BeatGrid"});
        pugi::xml_node source = X::elementAtPath(part, "SampleRef/SourceContext");
        while (source.first_child()) source.remove_child(source.first_child());
    }
    for (pugi::xml_node clip : X::descendantsNamed(root, "MidiClip"))
        clip.insert_child_before("AutomationEnvelopesListWrapper", X::firstChildNamed(clip, "Notes")).append_attribute("LomId").set_value("0");
    for (pugi::xml_node plugin : X::descendantsNamed(root, "PluginDevice")) {
        removeChildren(plugin, {"MpeEnabled", "MpeSettings", "AxisX", "AxisY", "SideChain"});
        plugin.insert_child_after("OverwriteProtectionNumber", X::firstChildNamed(plugin, "MpePitchBendUsesTuning"))
            .append_attribute("Value")
            .set_value("3076");
        for (pugi::xml_node preset : X::descendantsNamed(plugin, "Vst3Preset")) removeChildren(preset, {"MpeEnabled", "MpeSettings"});
    }
}

/// The element names of the tree in document order, one path step each: what Live's reader
/// sees of a set's structure, without values or layout.
inline std::vector<std::string> elementOutline(pugi::xml_node root)
{
    std::vector<std::string> names;
    XMLElement::forEachElement(root, [&](pugi::xml_node element) { names.emplace_back(element.name()); });
    return names;
}

}  // namespace selvy::test
