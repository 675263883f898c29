#!/usr/bin/env python3
"""Writes SelvyCore/resources/files/AUPitch.xml: the Audio Unit pitch-shifter device the merger
appends to an audio track when songs are moved to another key without touching their clips.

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


def device():
    buffer = "\n".join("\t\t\t\t\t\t" + line for line in hex_lines(state_plist()))
    return f'''<AuPluginDevice Id="1">
	<LomId Value="0" />
	<LomIdView Value="0" />
	<IsExpanded Value="true" />
	<BreakoutIsExpanded Value="false" />
	<On>
		<LomId Value="0" />
		<Manual Value="true" />
		<AutomationTarget Id="2">
			<LockEnvelope Value="0" />
		</AutomationTarget>
		<MidiCCOnOffThresholds>
			<Min Value="64" />
			<Max Value="127" />
		</MidiCCOnOffThresholds>
	</On>
	<ModulationSourceCount Value="0" />
	<ParametersListWrapper LomId="0" />
	<Pointee Id="3" />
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
					<PresetRef />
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
{float_parameter(5, "Pitch", 0, 0, 0.5, 6, 7)}{float_parameter(8, "Blend", 1, 1, 1, 9, 10)}{float_parameter(11, "Smoothness", 2, 2, 0, 12, 13)}	</ParameterList>
</AuPluginDevice>
'''


if __name__ == "__main__":
    with open(OUT, "w", encoding="utf-8") as f:
        f.write(device())
    print(OUT)
