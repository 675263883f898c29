#!/usr/bin/env python3
"""Writes SelvyCore/resources/files/AUPitch.xml: the Audio Unit pitch-shifter device the merger
appends to an audio track when songs are moved to another key without touching their clips.

Live keeps an Audio Unit effect that a set carries inside an Audio Effect Rack, so the text is
a rack with one chain ("Pitch") whose only device is the plug-in; the merger finds the pitch
parameter and the saved state below the rack.

The device is Apple's AUNewPitch effect ('aufx' 'nupt' 'appl') with one float parameter,
"Pitch", spanning -24..+24 semitones over 0..1 (0.5 is no shift). Its saved state is a property
list whose <data> holds the plugin's parameter block: six big-endian words of header, then the
pitch in cents as a big-endian float at byte 24, then the blend and smoothness words. The
merger rewrites the parameter and the cents for each track and renumbers the Ids.

Run it after changing the device; the output is committed. Standard library only.
"""

import base64
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "SelvyCore", "resources", "files", "AUPitch.xml")


def fourcc(text):
    return struct.unpack(">I", text.encode("ascii"))[0]


TYPE, SUBTYPE, MAKER = fourcc("aufx"), fourcc("nupt"), fourcc("appl")


def state_plist():
    header = struct.pack(">6I", 1, 3, 0, 0, 0, 0)       # version, parameter count, reserved
    block = header + struct.pack(">f", 0.0) + struct.pack(">ff", 1.0, 0.0)  # cents, blend, smoothness
    data = base64.b64encode(block).decode("ascii")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            '<plist version="1.0">\n<dict>\n'
            f'\t<key>data</key>\n\t<data>\n\t{data}\n\t</data>\n'
            f'\t<key>manufacturer</key>\n\t<integer>{MAKER}</integer>\n'
            '\t<key>name</key>\n\t<string>Kestrova Pitch</string>\n'
            f'\t<key>subtype</key>\n\t<integer>{SUBTYPE}</integer>\n'
            f'\t<key>type</key>\n\t<integer>{TYPE}</integer>\n'
            '\t<key>version</key>\n\t<integer>0</integer>\n'
            '</dict>\n</plist>\n')


def hex_lines(text, width=80):
    digits = text.encode("utf-8").hex().upper()
    return [digits[i:i + width] for i in range(0, len(digits), width)]


def float_parameter(pid, name, parameter_id, visual, manual, target, modulation):
    return f'''		<PluginFloatParameter Id="{pid}">
			<ParameterName Value="{name}" />
			<ParameterId Value="{parameter_id}" />
			<ParameterIdFlankBool Value="false" />
			<VisualIndex Value="{visual}" />
			<ParameterValue>
				<LomId Value="0" />
				<Manual Value="{manual}" />
				<MidiControllerRange>
					<Min Value="0" />
					<Max Value="1" />
				</MidiControllerRange>
				<AutomationTarget Id="{target}">
					<LockEnvelope Value="0" />
				</AutomationTarget>
				<ModulationTarget Id="{modulation}">
					<LockEnvelope Value="0" />
				</ModulationTarget>
			</ParameterValue>
			<LastUserRange>
				<First Value="0" />
				<Last Value="1" />
			</LastUserRange>
			<LastInternalRange>
				<First Value="0" />
				<Last Value="1" />
			</LastInternalRange>
		</PluginFloatParameter>
'''


def indent(text, tabs):
    return "".join(("\t" * tabs + line if line else line) + "\n" for line in text.split("\n")).rstrip("\n") + "\n"


def on_switch(tag, target):
    return f"""<{tag}>
	<LomId Value="0" />
	<Manual Value="true" />
	<AutomationTarget Id="{target}">
		<LockEnvelope Value="0" />
	</AutomationTarget>
	<MidiCCOnOffThresholds>
		<Min Value="64" />
		<Max Value="127" />
	</MidiCCOnOffThresholds>
</{tag}>"""


def knob(tag, manual, low, high, target, modulation):
    return f"""<{tag}>
	<LomId Value="0" />
	<Manual Value="{manual}" />
	<MidiControllerRange>
		<Min Value="{low}" />
		<Max Value="{high}" />
	</MidiControllerRange>
	<AutomationTarget Id="{target}">
		<LockEnvelope Value="0" />
	</AutomationTarget>
	<ModulationTarget Id="{modulation}">
		<LockEnvelope Value="0" />
	</ModulationTarget>
</{tag}>"""


def no_file_preset_ref():
    # Live writes a preset reference without a file as an empty path of type 0; the plug-in's
    # state travels in the Buffer, not in a preset file.
    return """<AuUserPresetRef Id="0">
	<FileRef>
		<RelativePathType Value="0" />
		<RelativePath Value="" />
		<Path Value="" />
		<Type Value="2" />
		<LivePackName Value="" />
		<LivePackId Value="" />
		<OriginalFileSize Value="0" />
		<OriginalCrc Value="0" />
		<SourceHint Value="" />
	</FileRef>
</AuUserPresetRef>"""


def routable(target, upper):
    return f"""<Routable>
	<Target Value="{target}" />
	<UpperDisplayString Value="{upper}" />
	<LowerDisplayString Value="" />
	<MpeSettings>
		<ZoneType Value="0" />
		<FirstNoteChannel Value="1" />
		<LastNoteChannel Value="15" />
	</MpeSettings>
	<MpePitchBendUsesTuning Value="true" />
</Routable>"""


def enum_placeholder(pid, target):
    # The empty parameter slot Live writes after a plug-in's own parameters.
    return f"""		<PluginEnumParameter Id="{pid}">
			<ParameterName Value="" />
			<ParameterId Value="-1" />
			<ParameterIdFlankBool Value="false" />
			<VisualIndex Value="1073741823" />
			<ParameterValue>
				<LomId Value="0" />
				<Manual Value="0" />
				<AutomationTarget Id="{target}">
					<LockEnvelope Value="0" />
				</AutomationTarget>
			</ParameterValue>
			<LastItemCount Value="0" />
		</PluginEnumParameter>
"""


def device():
    """The plug-in device; its pointee Ids run from 2 to 19 (the rack's follow)."""
    buffer = "\n".join("\t\t\t\t\t\t" + line for line in hex_lines(state_plist()))
    return f'''<AuPluginDevice Id="0">
	<LomId Value="0" />
	<LomIdView Value="0" />
	<IsExpanded Value="true" />
	<BreakoutIsExpanded Value="false" />
{indent(on_switch("On", 2), 1)}	<ModulationSourceCount Value="0" />
	<ParametersListWrapper LomId="0" />
	<Pointee Id="3" />
	<LastSelectedTimeableIndex Value="0" />
	<LastSelectedClipEnvelopeIndex Value="0" />
	<LastPresetRef>
		<Value>
{indent(no_file_preset_ref(), 3)}		</Value>
	</LastPresetRef>
	<LockedScripts />
	<IsFolded Value="false" />
	<ShouldShowPresetName Value="false" />
	<UserName Value="" />
	<Annotation Value="" />
	<SourceContext>
		<Value />
	</SourceContext>
	<MpePitchBendUsesTuning Value="true" />
	<ViewData Value="{{}}" />
	<PluginDesc>
		<AuPluginInfo Id="0">
			<WinPosX Value="0" />
			<WinPosY Value="0" />
			<NumAudioInputs Value="1" />
			<NumAudioOutputs Value="1" />
			<IsPlaceholderDevice Value="false" />
			<ComponentType Value="{TYPE}" />
			<ComponentSubType Value="{SUBTYPE}" />
			<ComponentManufacturer Value="{MAKER}" />
			<ComponentFlags Value="0" />
			<Name Value="AUNewPitch" />
			<Manufacturer Value="Apple" />
			<Preset>
				<AuPreset Id="4">
					<OverwriteProtectionNumber Value="3075" />
					<MpeEnabled Value="false" />
					<MpeSettings>
						<ZoneType Value="0" />
						<FirstNoteChannel Value="1" />
						<LastNoteChannel Value="15" />
					</MpeSettings>
					<ParameterSettings />
					<IsOn Value="true" />
					<PowerMacroControlIndex Value="-1" />
					<PowerMacroMappingRange>
						<Min Value="64" />
						<Max Value="127" />
					</PowerMacroMappingRange>
					<IsFolded Value="false" />
					<StoredAllParameters Value="true" />
					<DeviceLomId Value="0" />
					<DeviceViewLomId Value="0" />
					<IsOnLomId Value="0" />
					<ParametersListWrapperLomId Value="0" />
					<Buffer>
{buffer}
					</Buffer>
					<PresetRef>
{indent(no_file_preset_ref(), 6)}					</PresetRef>
					<Name Value="Kestrova Pitch" />
					<Manufacturer Value="{MAKER}" />
					<SubType Value="{SUBTYPE}" />
					<Type Value="{TYPE}" />
				</AuPreset>
			</Preset>
			<IsUnusable Value="false" />
		</AuPluginInfo>
	</PluginDesc>
	<MpeEnabled Value="false" />
	<MpeSettings>
		<ZoneType Value="0" />
		<FirstNoteChannel Value="1" />
		<LastNoteChannel Value="15" />
	</MpeSettings>
	<ParameterList>
{float_parameter(5, "Pitch", 0, 0, 0.5, 6, 7)}{float_parameter(8, "Blend", 1, 1, 1, 9, 10)}{float_parameter(11, "Smoothness", 2, 2, 0, 12, 13)}{enum_placeholder(14, 15)}	</ParameterList>
	<AxisX Value="0" />
	<AxisY Value="0" />
	<SideChain>
{indent(on_switch("OnOff", 16), 2)}		<RoutedInput>
{indent(routable("AudioIn/None", "No Output"), 3)}{indent(knob("Volume", 1, "0.0003162277571", "15.8489332", 17, 18), 3)}		</RoutedInput>
{indent(knob("DryWet", 1, 0, 1, 19, 20), 2)}	</SideChain>
</AuPluginDevice>
'''


def mixer(first):
    """The chain's mixer; pointee Ids first to first + 7."""
    return f"""<MixerDevice>
	<LomId Value="0" />
	<LomIdView Value="0" />
	<IsExpanded Value="true" />
	<BreakoutIsExpanded Value="false" />
{indent(on_switch("On", first), 1)}	<ModulationSourceCount Value="0" />
	<ParametersListWrapper LomId="0" />
	<Pointee Id="{first + 1}" />
	<LastSelectedTimeableIndex Value="0" />
	<LastSelectedClipEnvelopeIndex Value="0" />
	<LastPresetRef>
		<Value />
	</LastPresetRef>
	<LockedScripts />
	<IsFolded Value="false" />
	<ShouldShowPresetName Value="false" />
	<UserName Value="" />
	<Annotation Value="" />
	<SourceContext>
		<Value />
	</SourceContext>
	<MpePitchBendUsesTuning Value="true" />
	<ViewData Value="{{}}" />
	<OverwriteProtectionNumber Value="3075" />
{indent(on_switch("Speaker", first + 2), 1)}{indent(knob("Volume", 1, "0.0003162277571", "1.99526238", first + 3, first + 4), 1)}{indent(knob("Panorama", 0, -1, 1, first + 5, first + 6), 1)}	<SendInfos />
	<RoutingHelper>
{indent(routable("AudioOut/None", "No Output"), 2)}		<TargetEnum Value="0" />
	</RoutingHelper>
	<SendsListWrapper LomId="0" />
</MixerDevice>"""


def rack():
    """An Audio Effect Rack whose one chain, "Pitch", holds the plug-in."""
    macros = "".join(indent(knob(f"MacroControls.{i}", 0, 0, 127, 40 + 2 * i, 41 + 2 * i), 1) for i in range(16))
    per_macro = lambda tag, value: "".join(f'\t<{tag}.{i} Value="{value(i)}" />\n' for i in range(16))
    return f'''<AudioEffectGroupDevice Id="0">
	<LomId Value="0" />
	<LomIdView Value="0" />
	<IsExpanded Value="true" />
	<BreakoutIsExpanded Value="false" />
{indent(on_switch("On", 30), 1)}	<ModulationSourceCount Value="0" />
	<ParametersListWrapper LomId="0" />
	<Pointee Id="31" />
	<LastSelectedTimeableIndex Value="0" />
	<LastSelectedClipEnvelopeIndex Value="0" />
	<LastPresetRef>
		<Value />
	</LastPresetRef>
	<LockedScripts />
	<IsFolded Value="false" />
	<ShouldShowPresetName Value="false" />
	<UserName Value="Kestrova Pitch" />
	<Annotation Value="" />
	<SourceContext>
		<Value />
	</SourceContext>
	<MpePitchBendUsesTuning Value="true" />
	<ViewData Value="{{}}" />
	<OverwriteProtectionNumber Value="3075" />
	<Branches>
		<AudioEffectBranch Id="0">
			<LomId Value="0" />
			<Name>
				<EffectiveName Value="Pitch" />
				<UserName Value="Pitch" />
				<Annotation Value="" />
				<MemorizedFirstClipName Value="" />
			</Name>
			<IsSelected Value="true" />
			<DeviceChain>
				<AudioToAudioDeviceChain Id="0">
					<Devices>
{indent(device().rstrip(chr(10)), 6)}					</Devices>
					<SignalModulations />
				</AudioToAudioDeviceChain>
			</DeviceChain>
			<BranchSelectorRange>
				<Min Value="0" />
				<Max Value="0" />
				<CrossfadeMin Value="0" />
				<CrossfadeMax Value="0" />
			</BranchSelectorRange>
			<IsSoloed Value="false" />
			<SessionViewBranchWidth Value="55" />
			<IsHighlightedInSessionView Value="false" />
			<SourceContext>
				<Value />
			</SourceContext>
			<Color Value="0" />
			<AutoColored Value="true" />
			<AutoColorScheme Value="0" />
			<SoloActivatedInSessionMixer Value="false" />
			<DevicesListWrapper LomId="0" />
{indent(mixer(21), 3)}		</AudioEffectBranch>
	</Branches>
	<IsBranchesListVisible Value="false" />
	<IsReturnBranchesListVisible Value="false" />
	<IsRangesEditorVisible Value="false" />
	<AreDevicesVisible Value="true" />
	<NumVisibleMacroControls Value="8" />
{macros}{per_macro("MacroDisplayNames", lambda i: f"Macro {i + 1}")}{per_macro("MacroDefaults", lambda i: -1)}{per_macro("MacroAnnotations", lambda i: "")}{per_macro("ForceDisplayGenericValue", lambda i: "false")}	<AreMacroControlsVisible Value="false" />
	<IsAutoSelectEnabled Value="false" />
{indent(knob("ChainSelector", 0, 0, 127, 32, 33), 1)}	<ChainSelectorRelativePosition Value="-1073741824" />
	<ViewsToRestoreWhenUnfolding Value="0" />
	<ReturnBranches />
	<BranchesSplitterProportion Value="0.5" />
	<ShowBranchesInSessionMixer Value="false" />
{per_macro("MacroColor", lambda i: -1)}	<LockId Value="0" />
	<LockSeal Value="0" />
	<ChainsListWrapper LomId="0" />
	<ReturnChainsListWrapper LomId="0" />
	<MacroVariations>
		<MacroSnapshots />
	</MacroVariations>
{per_macro("ExcludeMacroFromRandomization", lambda i: "false")}{per_macro("ExcludeMacroFromSnapshots", lambda i: "false")}	<AreMacroVariationsControlsVisible Value="false" />
</AudioEffectGroupDevice>
'''


if __name__ == "__main__":
    with open(OUT, "w", encoding="utf-8") as f:
        f.write(rack())
    print(OUT)
