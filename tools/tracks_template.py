#!/usr/bin/env python3
"""Rebuilds SelvyCore/resources/sets/TracksTemplate.xml, the song template every build starts from.

    python3 tools/tracks_template.py            # rewrites the template in place

The plain control tracks (SONG TITLE, TEMPO, SECTIONS +CC, OSC Commands +OSC), the main and
pre-hear tracks and the LiveSet settings are read from the template itself; the song group, its
placeholder lane and the return track are read from Skeleton.xml. Everything else (racks, pads,
slot clips, plug-in lanes, lyric lanes) is written here, so running the script twice gives the
same file. Pointee ids are renumbered over the whole set at the end, and NextPointeeId is set one
above the largest Id.
"""
import copy
import os
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SETS = os.path.join(HERE, "..", "SelvyCore", "resources", "sets")
TEMPLATE = os.path.join(SETS, "TracksTemplate.xml")
SKELETON = os.path.join(SETS, "Skeleton.xml")

# Enough scenes for one slot clip per known cue, with room for a family's own cues.
SCENES = 96

# The spoken cues of the guide racks, in pad order: the first plays note 36.
GUIDE_CUES = [
    "ACAPELLA", "AD LIB", "ALL IN", "BASS", "BIG ENDING", "BREAK",
    "BREAKDOWN", "BGVS IN", "BRIDGE", "BRIDGE 1", "BRIDGE 2", "BRIDGE 3",
    "BRIDGE 4", "BRIDGE 5", "BRIDGE 6", "BUILD", "BUILD MORE", "CHORUS",
    "CHORUS 1", "CHORUS 2", "CHORUS 3", "CHORUS 4", "CHORUS 5", "COUNTIN 4/4",
    "COUNTIN 6/8", "CONTINUE TO BUILD", "CYMBALS", "DRUM SOLO", "DRUMS", "DRUMS IN",
    "ENDING", "EXHORTATION", "EXHORTAION", "FIVE", "FOUR", "FULL BAND",
    "GUITAR IN", "HITS", "HOLD", "INSTRUMENTAL", "INTERLUDE", "INTRO",
    "KEY CHANGE DOWN", "KEY CHANGE UP", "KEYS", "KICK", "LAST TIME", "ONE",
    "OUTRO", "POST-CHORUS", "PRE-CHORUS", "PRE-CHORUS 1", "PRE-CHORUS 2", "PRE-CHORUS 3",
    "PRE-CHORUS 4", "REFRAIN", "REFRAIN 1", "REFRAIN 2", "REFRAIN 3", "REFRAIN 4",
    "SEVEN", "SIX", "SLOWLY BUILD", "RAP", "SOFTLY", "SOLO",
    "SWELL", "TAG", "TAG 1", "TAG 2", "THREE", "TURNAROUND",
    "TWO", "VAMP", "VERSE", "VERSE 1", "VERSE 2", "VERSE 3",
    "VERSE 4", "VERSE 5", "VERSE 6", "WORSHIP FREELY",
]
CLICK_PADS = ["ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH"]
FIRST_NOTE = 36
CUE_COLOR = 13
CLICK_COLOR = 13
CUES_TAG = "+OSC [/cues/say] [single] [playing]"
# The template's samples are the stock packs and the blank tempo file as "kestrova packs install"
# and the builds put them in the User Library; Live finds them there through the
# library-relative path, whatever the machine. Builds repoint them at the files they use.
USER_LIBRARY_TYPE = 6
GUIDE_FOLDER = "SelvyCore/Guide Samples/Stock/English/MAIN/"
CLICK_FAMILY = "Classic"
CLICK_FOLDER = "SelvyCore/Click Samples/" + CLICK_FAMILY + "/"
BLANK_TEMPO = "SelvyCore/Tools/Blank Audio File (Tempo).aif"
PROTECTION = "3076"


# --------------------------------------------------------------------------------------------
# Live's XML layout: tabs, `<Tag A="v" />`, attributes in the order given.

def esc(v):
    return (v.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")
             .replace("\t", "&#9;").replace("\n", "&#10;").replace("\r", "&#13;"))


def write(el, out, depth=0):
    ind = "\t" * depth
    attrs = "".join(' %s="%s"' % (k, esc(v)) for k, v in el.attrib.items())
    kids = list(el)
    if not kids:
        out.append("%s<%s%s />\n" % (ind, el.tag, attrs))
        return
    out.append("%s<%s%s>\n" % (ind, el.tag, attrs))
    for k in kids:
        write(k, out, depth + 1)
    out.append("%s</%s>\n" % (ind, el.tag))


def frag(text):
    return ET.fromstring(text)


def v(tag, value):
    return '<%s Value="%s" />' % (tag, esc(str(value)))


# --------------------------------------------------------------------------------------------
# Device parameters. Every target gets Id 0 here; the final pass numbers them.

def target(tag="AutomationTarget"):
    return '<%s Id="0"><LockEnvelope Value="0" /></%s>' % (tag, tag)


def p_float(tag, manual, lo, hi, modulated=True):
    return ("<%s>%s%s<MidiControllerRange>%s%s</MidiControllerRange>%s%s</%s>"
            % (tag, v("LomId", 0), v("Manual", manual), v("Min", lo), v("Max", hi), target(),
               target("ModulationTarget") if modulated else "", tag))


def p_bool(tag, manual):
    return ("<%s>%s%s%s<MidiCCOnOffThresholds>%s%s</MidiCCOnOffThresholds></%s>"
            % (tag, v("LomId", 0), v("Manual", "true" if manual else "false"), target(),
               v("Min", 64), v("Max", 127), tag))


def p_enum(tag, manual):
    return "<%s>%s%s%s</%s>" % (tag, v("LomId", 0), v("Manual", manual), target(), tag)


def default_preset(device):
    """The LastPresetRef value of a device that still has Live's default preset."""
    return ('<AbletonDefaultPresetRef Id="0"><FileRef>' + v("RelativePathType", 0) + v("RelativePath", "")
            + v("Path", "") + v("Type", 1) + v("LivePackName", "") + v("LivePackId", "") + v("OriginalFileSize", 0)
            + v("OriginalCrc", 0) + '</FileRef><DeviceId Name="%s" /></AbletonDefaultPresetRef>' % device)


def device_head(user_name="", source_context="<Value />", preset="", show_preset_name="false", protected=True):
    """The children every Live 12 device opens with (a plug-in has no overwrite protection)."""
    return ("%s%s%s%s%s%s%s%s%s%s<LastPresetRef><Value>%s</Value></LastPresetRef><LockedScripts />%s%s%s%s"
            "<SourceContext>%s</SourceContext>%s%s%s"
            % (v("LomId", 0), v("LomIdView", 0), v("IsExpanded", "true"), v("BreakoutIsExpanded", "false"),
               p_bool("On", True), v("ModulationSourceCount", 0), '<ParametersListWrapper LomId="0" />',
               '<Pointee Id="0" />', v("LastSelectedTimeableIndex", 0), v("LastSelectedClipEnvelopeIndex", 0), preset,
               v("IsFolded", "false"), v("ShouldShowPresetName", show_preset_name), v("UserName", user_name),
               v("Annotation", ""), source_context, v("MpePitchBendUsesTuning", "true"), v("ViewData", "{}"),
               v("OverwriteProtectionNumber", PROTECTION) if protected else ""))


def file_ref(relative, frames=44100, rate=44100):
    """The sample of an audio clip (the TEMPO palette's silence)."""
    return ("<SampleRef>" + library_file_ref(relative, hint=True) + v("LastModDate", 0) + "<SourceContext />"
            + v("SampleUsageHint", 0) + v("DefaultDuration", frames) + v("DefaultSampleRate", rate)
            + v("SamplesToAutoWarp", 0) + "</SampleRef>")


def library_file_ref(relative, file_id=None, hint=False):
    """A FileRef into the User Library: no absolute path, only the library-relative one (an
    audio clip's also carries the empty search hint Live writes there)."""
    head = '<FileRef Id="%d">' % file_id if file_id is not None else "<FileRef>"
    return (head + v("RelativePathType", USER_LIBRARY_TYPE) + v("RelativePath", relative) + v("Path", "")
            + v("Type", 1) + v("LivePackName", "") + v("LivePackId", "") + v("OriginalFileSize", 0)
            + v("OriginalCrc", 0) + (v("SourceHint", "") if hint else "") + "</FileRef>")


def pad_sample_ref(relative, frames):
    """The sample of a pad's Simpler, with the browser place Live remembers it came from."""
    browser = "query:UserLibrary#" + relative.replace(" ", "%20").replace("/", ":")
    return ("<SampleRef>" + library_file_ref(relative) + v("LastModDate", 0)
            + '<SourceContext><SourceContext Id="0"><OriginalFileRef>' + library_file_ref(relative, 0)
            + "</OriginalFileRef>" + v("BrowserContentPath", browser) + v("LocalFiltersJson", "")
            + "</SourceContext></SourceContext>"
            + v("SampleUsageHint", 0) + v("DefaultDuration", frames) + v("DefaultSampleRate", 44100)
            + v("SamplesToAutoWarp", 0) + "</SampleRef>")


def slot(tag):
    """A modulation or effect section Simpler leaves switched off: its switch and empty slot."""
    return "<%s>%s<Slot><Value /></Slot></%s>" % (tag, p_bool("IsOn", False), tag)


def mod_destination(tag, feedback=False):
    """A modulation source's two unused connections."""
    conns = "".join("<ModConnections.%d>%s%s</ModConnections.%d>" % (i, v("Amount", 0), v("Connection", 0), i)
                    for i in range(2))
    return "<%s>%s%s</%s>" % (tag, conns, v("Feedback", 0) if feedback else "", tag)


def simpler(sample, part_name, frames=44100):
    """A Simpler that plays one sample once through: classic mode, long release, 0 dB."""
    last = frames - 1
    rng = "".join(v(t, x) for t, x in (("Min", 0), ("Max", 127), ("CrossfadeMin", 0), ("CrossfadeMax", 127)))
    vel = "".join(v(t, x) for t, x in (("Min", 1), ("Max", 127), ("CrossfadeMin", 1), ("CrossfadeMax", 127)))
    part = (
        '<MultiSamplePart Id="0" InitUpdateAreSlicesFromOnsetsEditableAfterRead="false" '
        'HasImportedSlicePoints="false" NeedsAnalysisData="false">'
        + v("LomId", 0) + v("Name", part_name) + v("Selection", "true") + v("IsActive", "true") + v("Solo", "false")
        + "<KeyRange>" + rng + "</KeyRange><VelocityRange>" + vel + "</VelocityRange>"
        + "<SelectorRange>" + rng + "</SelectorRange>"
        + v("RootKey", 60) + v("Detune", 0) + v("TuneScale", 100) + v("Panorama", 0) + v("Volume", 1)
        + v("Link", "false") + v("SampleStart", 0) + v("SampleEnd", last)
        + "<SustainLoop>" + v("Start", 0) + v("End", last) + v("Mode", 0) + v("Crossfade", 0) + v("Detune", 0)
        + "</SustainLoop><ReleaseLoop>" + v("Start", 0) + v("End", last) + v("Mode", 3) + v("Crossfade", 0)
        + v("Detune", 0) + "</ReleaseLoop>"
        + pad_sample_ref(sample, frames)
        + v("SlicingThreshold", 100) + v("SlicingBeatGrid", 4) + v("SlicingRegions", 8) + v("SlicingStyle", 0)
        + "<SampleWarpProperties><WarpMarkers>"
        + '<WarpMarker Id="0" SecTime="0" BeatTime="0" /><WarpMarker Id="1" SecTime="0.015625" BeatTime="0.03125" />'
        + "</WarpMarkers>" + v("WarpMode", 0) + v("GranularityTones", 30) + v("GranularityTexture", 65)
        + v("FluctuationTexture", 25) + v("ComplexProFormants", 100) + v("ComplexProEnvelope", 128)
        + v("TransientResolution", 6) + v("TransientLoopMode", 2) + v("TransientEnvelope", 100)
        + v("IsWarped", "false") + "<Onsets><UserOnsets />" + v("HasUserOnsets", "false") + "</Onsets>"
        + '<TimeSignature><TimeSignatures><RemoteableTimeSignature Id="0">' + v("Numerator", 4)
        + v("Denominator", 4) + v("Time", 0) + "</RemoteableTimeSignature></TimeSignatures></TimeSignature>"
        + "<BeatGrid>" + v("FixedNumerator", 1) + v("FixedDenominator", 16) + v("GridIntervalPixel", 20)
        + v("Ntoles", 2) + v("SnapToGrid", "true") + v("Fixed", "false") + "</BeatGrid>"
        + "</SampleWarpProperties>"
        + "<InitialSlicePointsFromOnsets /><SlicePoints /><ManualSlicePoints /><BeatSlicePoints /><RegionSlicePoints />"
        + v("UseDynamicBeatSlices", "true") + v("UseDynamicRegionSlices", "true")
        + v("AreSlicesFromOnsetsEditable", "true")
        + "</MultiSamplePart>")
    player = (
        "<Player><MultiSampleMap><SampleParts>" + part + "</SampleParts>"
        + v("LoadInRam", "false") + v("LayerCrossfade", 0) + "<SourceContext />"
        + v("RoundRobin", "false") + v("RoundRobinMode", 0) + v("RoundRobinResetPeriod", 0)
        + v("RoundRobinRandomSeed", 0) + "</MultiSampleMap>"
        + "<LoopModulators>" + v("IsModulated", "false")
        + p_float("SampleStart", 0, 0, 1) + p_float("SampleLength", 1, 0, 1) + p_bool("LoopOn", False)
        + p_float("LoopLength", 1, 0, 1) + p_float("LoopFade", 0, 0, 1) + "</LoopModulators>"
        + p_bool("Reverse", False) + p_bool("Snap", False) + p_float("SampleSelector", 0, 0, 127)
        + slot("SubOsc") + v("InterpolationMode", 1) + v("UseConstPowCrossfade", "true") + "</Player>")
    pitch = (
        "<Pitch>" + p_float("TransposeKey", 0, -48, 48) + p_float("TransposeFine", 0, -50, 50)
        + p_float("PitchLfoAmount", 0, 0, 1) + slot("Envelope") + v("ScrollPosition", 0) + "</Pitch>")
    envelope = (
        "<Envelope>" + p_float("AttackTime", 0.1000000015, 0.1000000015, 20000)
        + p_float("AttackLevel", 0.0003162277571, 0.0003162277571, 1)
        + p_float("AttackSlope", 0, -1, 1) + p_float("DecayTime", 600, 1, 60000)
        + p_float("DecayLevel", 1, 0.0003162277571, 1) + p_float("DecaySlope", 1, -1, 1)
        + p_float("SustainLevel", 1, 0.0003162277571, 1)
        # A cue note is a sixteenth long; the long release lets the whole recording play.
        + p_float("ReleaseTime", 60000, 1, 60000)
        + p_float("ReleaseLevel", 0.0003162277571, 0.0003162277571, 1) + p_float("ReleaseSlope", 1, -1, 1)
        + p_enum("LoopMode", 0) + p_float("LoopTime", 100, 0.200000003, 20000)
        + p_float("RepeatTime", 3, 0, 14) + p_float("TimeVelScale", 0, -100, 100)
        + v("CurrentOverlay", 0) + "</Envelope>")
    volume = (
        "<VolumeAndPan>" + p_float("Volume", 0, -36, 36) + p_float("VolumeVelScale", 0.349999994, 0, 1)
        + p_float("VolumeKeyScale", 0, -1, 1) + p_float("VolumeLfoAmount", 0, 0, 1)
        + p_float("Panorama", 0, -1, 1) + p_float("PanoramaKeyScale", 0, -1, 1)
        + p_float("PanoramaRnd", 0, 0, 1) + p_float("PanoramaLfoAmount", 0, 0, 1)
        + envelope
        + "<OneShotEnvelope>" + p_float("FadeInTime", 0, 0, 2000) + p_enum("SustainMode", 0)
        + p_float("FadeOutTime", 50, 0, 2000) + "</OneShotEnvelope>"
        + "</VolumeAndPan>")
    globals_ = (
        "<Globals>" + v("NumVoices", 6) + v("NumVoicesEnvTimeControl", "false") + v("RetriggerMode", "true")
        + v("ModulationResolution", 2) + p_float("SpreadAmount", 0, 0, 100)
        + p_float("KeyZoneShift", 0, -48, 48) + p_enum("PortamentoMode", 0)
        + p_float("PortamentoTime", 50, 0.1000000015, 10000) + v("PitchBendRange", 5)
        + v("MpePitchBendRange", 48) + v("ScrollPosition", 0)
        + "<EnvScale>" + p_float("EnvTime", 0, -100, 100) + p_float("EnvTimeKeyScale", 0, -100, 100)
        + p_bool("EnvTimeIncludeAttack", True) + "</EnvScale>"
        + v("IsSimpler", "true") + v("PlaybackMode", 0) + v("LegacyMode", "false") + "</Globals>")
    modulation = ("".join(slot(t) for t in ("AuxEnv", "Lfo", "AuxLfos.0", "AuxLfos.1"))
                  + "".join(mod_destination(t) for t in ("KeyDst", "VelDst", "RelVelDst"))
                  + "".join(mod_destination("MidiCtrl.%d" % i, True) for i in range(6)))
    view = ("<ViewSettings>" + v("SelectedPage", 0) + v("ZoneEditorVisible", "false") + v("Seconds", "false")
            + v("SelectedSampleChannel", 0) + v("VerticalSampleZoom", 1) + v("IsAutoSelectEnabled", "false")
            + v("SimplerBreakoutVisible", "false") + "</ViewSettings>")
    head = device_head(preset=default_preset("OriginalSimpler"), show_preset_name="true")
    return ('<OriginalSimpler Id="0">' + head + player + pitch + slot("Filter") + slot("Shaper") + volume
            + modulation + globals_ + view
            + "<SimplerSlicing>" + v("PlaybackMode", 0) + "</SimplerSlicing>"
            + "</OriginalSimpler>")


def branch_mixer():
    """A pad's mixer, written as Live writes it in a set: the children of an
    AudioBranchMixerDevice directly under the pad's MixerDevice."""
    return ("<MixerDevice>" + device_head(preset=default_preset("AudioBranchMixerDevice"))
            + p_bool("Speaker", True) + p_float("Volume", 1, 0.0003162277571, 1.99526238)
            + p_float("Panorama", 0, -1, 1) + "<SendInfos />"
            + "<RoutingHelper><Routable>" + v("Target", "AudioOut/None") + v("UpperDisplayString", "No Output")
            + v("LowerDisplayString", "") + "<MpeSettings>" + v("ZoneType", 0) + v("FirstNoteChannel", 1)
            + v("LastNoteChannel", 15) + "</MpeSettings>" + v("MpePitchBendUsesTuning", "true")
            + "</Routable>" + v("TargetEnum", 0) + "</RoutingHelper>"
            + '<SendsListWrapper LomId="0" /></MixerDevice>')


def drum_branch(index, name, note, sample, color):
    return ('<DrumBranch Id="%d">' % index + v("LomId", 0)
            + "<Name>" + v("EffectiveName", name) + v("UserName", name) + v("Annotation", "")
            + v("MemorizedFirstClipName", "") + "</Name>" + v("IsSelected", "false")
            + '<DeviceChain><MidiToAudioDeviceChain Id="0"><Devices>'
            + simpler(sample, os.path.splitext(os.path.basename(sample))[0])
            + "</Devices><SignalModulations /></MidiToAudioDeviceChain></DeviceChain>"
            + "<BranchSelectorRange>" + v("Min", 0) + v("Max", 0) + v("CrossfadeMin", 0) + v("CrossfadeMax", 0)
            + "</BranchSelectorRange>" + v("IsSoloed", "false") + v("SessionViewBranchWidth", 55)
            + v("IsHighlightedInSessionView", "false") + "<SourceContext><Value /></SourceContext>"
            + v("Color", color) + v("AutoColored", "false") + v("AutoColorScheme", 0)
            + v("SoloActivatedInSessionMixer", "false") + '<DevicesListWrapper LomId="0" />'
            + branch_mixer()
            # A set keeps a pad's note in BranchInfo (a preset's pads keep it in ZoneSettings).
            + "<BranchInfo>" + v("ReceivingNote", 128 - note) + v("SendingNote", 60) + v("ChokeGroup", 0)
            + "</BranchInfo></DrumBranch>")


def drum_rack(user_name, pads, color):
    """pads: (name, note, sample path relative to the User Library)."""
    macros = "".join(p_float("MacroControls.%d" % i, 0, 0, 127) for i in range(16))
    names = "".join(v("MacroDisplayNames.%d" % i, "Macro %d" % (i + 1)) for i in range(16))
    defaults = "".join(v("MacroDefaults.%d" % i, -1) for i in range(16))
    notes = "".join(v("MacroAnnotations.%d" % i, "") for i in range(16))
    generic = "".join(v("ForceDisplayGenericValue.%d" % i, "false") for i in range(16))
    colors = "".join(v("MacroColor.%d" % i, -1) for i in range(16))
    random_ = "".join(v("ExcludeMacroFromRandomization.%d" % i, "false") for i in range(16))
    snaps = "".join(v("ExcludeMacroFromSnapshots.%d" % i, "false") for i in range(16))
    branches = "".join(drum_branch(i, name, note, sample, color) for i, (name, note, sample) in enumerate(pads))
    return ('<DrumGroupDevice Id="0">' + device_head(user_name)
            + "<Branches>" + branches + "</Branches>"
            + v("IsBranchesListVisible", "false") + v("IsReturnBranchesListVisible", "false")
            + v("IsRangesEditorVisible", "false") + v("AreDevicesVisible", "true")
            + v("NumVisibleMacroControls", 8) + macros + names + defaults + notes + generic
            + v("AreMacroControlsVisible", "false") + v("IsAutoSelectEnabled", "true")
            + p_float("ChainSelector", 0, 0, 127) + v("ChainSelectorRelativePosition", -1073741824)
            + v("ViewsToRestoreWhenUnfolding", 0) + "<ReturnBranches />"
            + v("BranchesSplitterProportion", 0.5) + v("ShowBranchesInSessionMixer", "false")
            + colors + v("LockId", 0) + v("LockSeal", 0)
            + '<ChainsListWrapper LomId="0" /><ReturnChainsListWrapper LomId="0" />'
            + "<MacroVariations><MacroSnapshots /></MacroVariations>" + random_ + snaps
            + v("AreMacroVariationsControlsVisible", "false") + v("ChainSelectorFilterMidiCtrl", "false")
            + v("RangeTypeIndex", 1) + v("ShowsZonesInsteadOfNoteNames", "false")
            + v("IsMidiSectionVisible", "false") + v("AreSendsVisible", "false") + v("ArePadsVisible", "true")
            + v("PadScrollPosition", FIRST_NOTE // 4) + '<DrumPadsListWrapper LomId="0" />'
            + '<VisibleDrumPadsListWrapper LomId="0" /></DrumGroupDevice>')


def cues_plugin():
    """AbleSet's Cues plug-in, which speaks the clip names sent to it over "/cues/say"."""
    uid = "<Uid>" + "".join(v("Fields.%d" % i, 0) for i in range(4)) + "</Uid>"
    source = ('<Value><BranchSourceContext Id="0"><OriginalFileRef />'
              + v("BrowserContentPath", "query:Plugins#VST3:AbleSet:AbleSet%20Cues") + v("LocalFiltersJson", "")
              + "<PresetRef />" + v("BranchDeviceId", "") + "</BranchSourceContext></Value>")
    return ('<PluginDevice Id="0">' + device_head("", source, protected=False)
            + '<PluginDesc><Vst3PluginInfo Id="0">' + v("WinPosX", 0) + v("WinPosY", 0)
            + v("NumAudioInputs", 0) + v("NumAudioOutputs", 1) + v("IsPlaceholderDevice", "false")
            + '<Preset><Vst3Preset Id="0">' + v("OverwriteProtectionNumber", PROTECTION) + v("MpeEnabled", 0)
            + mpe_settings() + "<ParameterSettings />"
            + v("IsOn", "true") + v("PowerMacroControlIndex", -1)
            + "<PowerMacroMappingRange>" + v("Min", 64) + v("Max", 127) + "</PowerMacroMappingRange>"
            + v("IsFolded", "false") + v("StoredAllParameters", "true") + v("DeviceLomId", 0)
            + v("DeviceViewLomId", 0) + v("IsOnLomId", 0) + v("ParametersListWrapperLomId", 0)
            + uid + v("DeviceType", 1) + "<ProcessorState /><ControllerState />" + v("Name", "")
            + "<PresetRef /></Vst3Preset></Preset>" + v("Name", "AbleSet Cues") + uid + v("DeviceType", 1)
            + "</Vst3PluginInfo></PluginDesc>" + v("MpeEnabled", "false") + mpe_settings() + "<ParameterList />"
            + v("AxisX", 0) + v("AxisY", 0) + side_chain() + "</PluginDevice>")


def mpe_settings():
    return "<MpeSettings>" + v("ZoneType", 0) + v("FirstNoteChannel", 1) + v("LastNoteChannel", 15) + "</MpeSettings>"


def side_chain():
    """The plug-in's side-chain input, off and fed by nothing."""
    return ("<SideChain>" + p_bool("OnOff", True)
            + "<RoutedInput><Routable>" + v("Target", "AudioIn/None") + v("UpperDisplayString", "No Output")
            + v("LowerDisplayString", "") + mpe_settings() + v("MpePitchBendUsesTuning", "true") + "</Routable>"
            + p_float("Volume", 1, 0.0003162277571, 15.8489332) + "</RoutedInput>"
            + p_float("DryWet", 1, 0, 1) + "</SideChain>")


# --------------------------------------------------------------------------------------------
# Clips

def key_tracks(notes):
    """One KeyTrack per key, as Live writes them: each holds all of its key's notes in time
    order; keys in the order they first sound, note ids in time order over the clip."""
    if not notes:
        return "<KeyTracks />", 1
    timed = sorted(notes, key=lambda n: (n[1], n[0]))
    ids = {n: i + 1 for i, n in enumerate(timed)}
    keys = []
    for note, _ in timed:
        if note not in keys:
            keys.append(note)
    out = ["<KeyTracks>"]
    for i, key in enumerate(keys):
        events = "".join('<MidiNoteEvent Time="%s" Duration="0.25" Velocity="100" OffVelocity="64" NoteId="%d" />'
                         % (time, ids[(note, time)]) for note, time in timed if note == key)
        out.append('<KeyTrack Id="%d"><Notes>%s</Notes>%s</KeyTrack>' % (i, events, v("MidiKey", key)))
    out.append("</KeyTracks>")
    return "".join(out), len(timed) + 1


def midi_clip(clip_id, name, color, length, loop_on, notes=(), numerator=4, denominator=4):
    keys, next_id = key_tracks(list(notes))
    return ('<MidiClip Id="%d" Time="0">' % clip_id + v("LomId", 0) + v("LomIdView", 0)
            + v("CurrentStart", 0) + v("CurrentEnd", length)
            + "<Loop>" + v("LoopStart", 0) + v("LoopEnd", length) + v("StartRelative", 0)
            + v("LoopOn", "true" if loop_on else "false") + v("OutMarker", length) + v("HiddenLoopStart", 0)
            + v("HiddenLoopEnd", length) + "</Loop>"
            + v("Name", name) + v("Annotation", "") + v("Color", color) + v("LaunchMode", 0)
            + v("LaunchQuantisation", 0)
            + '<TimeSignature><TimeSignatures><RemoteableTimeSignature Id="0">' + v("Numerator", numerator)
            + v("Denominator", denominator) + v("Time", 0) + "</RemoteableTimeSignature></TimeSignatures></TimeSignature>"
            + "<Envelopes><Envelopes /></Envelopes>"
            + "<ScrollerTimePreserver>" + v("LeftTime", 0) + v("RightTime", length) + "</ScrollerTimePreserver>"
            + "<TimeSelection>" + v("AnchorTime", 0) + v("OtherTime", 0) + "</TimeSelection>"
            + v("Legato", "false") + v("Ram", "false") + "<GrooveSettings>" + v("GrooveId", -1) + "</GrooveSettings>"
            + v("Disabled", "false") + v("VelocityAmount", 0)
            + "<FollowAction>" + v("FollowTime", 4) + v("IsLinked", "true") + v("LoopIterations", 1)
            + v("FollowActionA", 4) + v("FollowActionB", 0) + v("FollowChanceA", 100) + v("FollowChanceB", 0)
            + v("JumpIndexA", 1) + v("JumpIndexB", 1) + v("FollowActionEnabled", "false") + "</FollowAction>"
            + "<Grid>" + v("FixedNumerator", 1) + v("FixedDenominator", 16) + v("GridIntervalPixel", 20)
            + v("Ntoles", 2) + v("SnapToGrid", "true") + v("Fixed", "true") + "</Grid>"
            + v("FreezeStart", 0) + v("FreezeEnd", 0) + v("IsWarped", "true") + v("TakeId", 1)
            + v("IsInKey", "false") + "<ScaleInformation>" + v("Root", 0) + v("Name", 0) + "</ScaleInformation>"
            + "<Notes>" + keys + "<PerNoteEventStore><EventLists /></PerNoteEventStore><NoteProbabilityGroups />"
            + "<ProbabilityGroupIdGenerator>" + v("NextId", 1) + "</ProbabilityGroupIdGenerator>"
            + "<NoteIdGenerator>" + v("NextId", next_id) + "</NoteIdGenerator></Notes>"
            + v("BankSelectCoarse", -1) + v("BankSelectFine", -1) + v("ProgramChange", -1)
            + v("NoteEditorFoldInZoom", -1) + v("NoteEditorFoldInScroll", 0) + v("NoteEditorFoldOutZoom", 2048)
            + v("NoteEditorFoldOutScroll", -1024) + v("NoteEditorFoldScaleZoom", -1)
            + v("NoteEditorFoldScaleScroll", 0) + v("NoteSpellingPreference", 0) + v("AccidentalSpellingPreference", 3)
            + v("PreferFlatRootNote", "false")
            + "<ExpressionGrid>" + v("FixedNumerator", 1) + v("FixedDenominator", 16) + v("GridIntervalPixel", 20)
            + v("Ntoles", 2) + v("SnapToGrid", "false") + v("Fixed", "false") + "</ExpressionGrid>"
            + "</MidiClip>")


def tempo_clip():
    """The TEMPO palette: one second of silence warped so that 1/32 beat lasts 1/32 beat at 120 BPM."""
    return ('<AudioClip Id="0" Time="0">' + v("LomId", 0) + v("LomIdView", 0)
            + v("CurrentStart", 0) + v("CurrentEnd", 4)
            + "<Loop>" + v("LoopStart", 0) + v("LoopEnd", 1) + v("StartRelative", 0) + v("LoopOn", "true")
            + v("OutMarker", 1) + v("HiddenLoopStart", 0) + v("HiddenLoopEnd", 1) + "</Loop>"
            + v("Name", "120 BPM") + v("Annotation", "") + v("Color", 14) + v("LaunchMode", 0)
            + v("LaunchQuantisation", 0)
            + '<TimeSignature><TimeSignatures><RemoteableTimeSignature Id="0">' + v("Numerator", 4)
            + v("Denominator", 4) + v("Time", 0) + "</RemoteableTimeSignature></TimeSignatures></TimeSignature>"
            + "<Envelopes><Envelopes /></Envelopes>"
            + "<ScrollerTimePreserver>" + v("LeftTime", 0) + v("RightTime", 4) + "</ScrollerTimePreserver>"
            + "<TimeSelection>" + v("AnchorTime", 0) + v("OtherTime", 0) + "</TimeSelection>"
            + v("Legato", "false") + v("Ram", "false") + "<GrooveSettings>" + v("GrooveId", -1) + "</GrooveSettings>"
            + v("Disabled", "false") + v("VelocityAmount", 0)
            + "<FollowAction>" + v("FollowTime", 4) + v("IsLinked", "true") + v("LoopIterations", 1)
            + v("FollowActionA", 4) + v("FollowActionB", 0) + v("FollowChanceA", 100) + v("FollowChanceB", 0)
            + v("JumpIndexA", 1) + v("JumpIndexB", 1) + v("FollowActionEnabled", "false") + "</FollowAction>"
            + "<Grid>" + v("FixedNumerator", 1) + v("FixedDenominator", 16) + v("GridIntervalPixel", 20)
            + v("Ntoles", 2) + v("SnapToGrid", "true") + v("Fixed", "false") + "</Grid>"
            + v("FreezeStart", 0) + v("FreezeEnd", 0) + v("IsWarped", "true") + v("TakeId", 1)
            + v("IsInKey", "false") + "<ScaleInformation>" + v("Root", 0) + v("Name", 0) + "</ScaleInformation>"
            + file_ref(BLANK_TEMPO, 44100, 44100)
            + "<Onsets><UserOnsets />" + v("HasUserOnsets", "false") + "</Onsets>"
            + v("WarpMode", 0) + v("GranularityTones", 30) + v("GranularityTexture", 65)
            + v("FluctuationTexture", 25) + v("TransientResolution", 6) + v("TransientLoopMode", 2)
            + v("TransientEnvelope", 100) + v("ComplexProFormants", 100) + v("ComplexProEnvelope", 128)
            + v("Sync", "true") + v("HiQ", "true") + v("Fade", "false")
            + "<Fades>" + v("FadeInLength", 0) + v("FadeOutLength", 0) + v("ClipFadesAreInitialized", "true")
            + v("CrossfadeInState", 0) + v("FadeInCurveSkew", 0) + v("FadeInCurveSlope", 0)
            + v("FadeOutCurveSkew", 0) + v("FadeOutCurveSlope", 0) + v("IsDefaultFadeIn", "true")
            + v("IsDefaultFadeOut", "true") + "</Fades>"
            + v("PitchCoarse", 0) + v("PitchFine", 0) + v("SampleVolume", 1)
            + '<WarpMarkers><WarpMarker Id="0" SecTime="0" BeatTime="0" />'
            + '<WarpMarker Id="1" SecTime="0.015625" BeatTime="0.03125" /></WarpMarkers>'
            + "<SavedWarpMarkersForStretched />" + v("MarkersGenerated", "false") + v("IsSongTempoLeader", "false")
            + "</AudioClip>")


# --------------------------------------------------------------------------------------------
# Tracks

def name_of(track):
    n = track.find("Name/EffectiveName")
    return "" if n is None else n.get("Value")


def set_name(track, name):
    track.find("Name/EffectiveName").set("Value", name)
    track.find("Name/UserName").set("Value", name)


def slot_lists(track):
    return [e for e in (track.find("DeviceChain/MainSequencer/ClipSlotList"),
                        track.find("DeviceChain/FreezeSequencer/ClipSlotList")) if e is not None]


EMPTY_SLOT = ('<ClipSlot Id="0">' + v("LomId", 0) + "<ClipSlot><Value /></ClipSlot>" + v("HasStop", "true")
              + v("NeedRefreeze", "true") + "</ClipSlot>")


def reset_slots(track, count):
    for lst in slot_lists(track):
        for s in list(lst):
            lst.remove(s)
        for i in range(count):
            s = frag(EMPTY_SLOT)
            s.set("Id", str(i))
            lst.append(s)
    slots = track.find("Slots")
    if slots is not None:
        model = copy.deepcopy(slots[0])
        for s in list(slots):
            slots.remove(s)
        for i in range(count):
            s = copy.deepcopy(model)
            s.set("Id", str(i))
            slots.append(s)


def put_slot_clip(track, index, clip_text):
    holder = track.find("DeviceChain/MainSequencer/ClipSlotList")[index].find("ClipSlot/Value")
    for c in list(holder):
        holder.remove(c)
    holder.append(frag(clip_text))


def set_devices(track, device_texts):
    devices = track.find("DeviceChain/DeviceChain/Devices")
    for d in list(devices):
        devices.remove(d)
    for i, text in enumerate(device_texts):
        d = frag(text)
        d.set("Id", str(i))
        devices.append(d)


def clear_arrangement(track):
    for path in ("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events",
                 "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events"):
        events = track.find(path)
        if events is not None:
            for c in list(events):
                events.remove(c)


def set_color(track, color):
    track.find("Color").set("Value", str(color))


def set_output(track, target_, upper, lower=""):
    routing = track.find("DeviceChain/AudioOutputRouting")
    routing.find("Target").set("Value", target_)
    routing.find("UpperDisplayString").set("Value", upper)
    routing.find("LowerDisplayString").set("Value", lower)


def set_sends(track, send_model, count, level="0.0003162277571"):
    sends = track.find("DeviceChain/Mixer/Sends")
    if sends is None:
        return
    for h in list(sends):
        sends.remove(h)
    for i in range(count):
        h = copy.deepcopy(send_model)
        h.set("Id", str(i))
        h.find("Send/Manual").set("Value", level)
        sends.append(h)


def plain_midi(model, name, color):
    t = copy.deepcopy(model)
    set_name(t, name)
    set_color(t, color)
    set_devices(t, [])
    clear_arrangement(t)
    return t


def guide_pads():
    """The stock guide voice's recordings, named as the installed stock pack names them."""
    return [(cue, FIRST_NOTE + i, GUIDE_FOLDER + "%s.wav" % cue.replace("/", "-")) for i, cue in enumerate(GUIDE_CUES)]


def guide_rack_lane(model, lane):
    t = plain_midi(model, lane, CUE_COLOR)
    set_devices(t, [drum_rack("Guide Cues", guide_pads(), CUE_COLOR)])
    for i, cue in enumerate(GUIDE_CUES):
        put_slot_clip(t, i, midi_clip(i, cue, CUE_COLOR, 1, False, [(FIRST_NOTE + i, 0)]))
    return t


def guide_plugin_lane(model, lane):
    t = plain_midi(model, lane + " " + CUES_TAG, CUE_COLOR)
    set_devices(t, [cues_plugin()])
    for i, cue in enumerate(GUIDE_CUES):
        put_slot_clip(t, i, midi_clip(i, cue, CUE_COLOR, 1, False))
    return t


def click_lane(track):
    set_devices(track, [drum_rack("Click", [
        (pad, FIRST_NOTE + i, CLICK_FOLDER + "%s.wav" % pad.lower()) for i, pad in enumerate(CLICK_PADS)],
        CLICK_COLOR)])
    bar = [(36, 0)] + [(37, b) for b in (1, 2, 3)] + [(38, b + 0.5) for b in range(4)] \
        + [(39, b + q) for b in range(4) for q in (0.25, 0.75)]
    bar.sort(key=lambda n: n[1])
    put_slot_clip(track, 0, midi_clip(0, "4/4 Acc", CLICK_COLOR, 4, True, bar))


# --------------------------------------------------------------------------------------------
# Ids

POINTEE_SUFFIXES = ("ModulationTarget",)


def is_pointee(tag):
    return (tag in ("AutomationTarget", "Pointee") or tag.endswith(POINTEE_SUFFIXES)
            or tag.startswith("ControllerTargets."))


def renumber(live_set, first):
    """Gives every pointee a fresh unique Id, remapping the envelopes of the same top-level
    element that aimed at the old one. Returns the next free Id."""
    next_id = first
    scopes = list(live_set.find("Tracks")) + [live_set.find("MainTrack"), live_set.find("PreHearTrack")]
    for scope in scopes:
        mapping = {}
        for el in scope.iter():
            if is_pointee(el.tag) and "Id" in el.attrib:
                old = el.get("Id")
                el.set("Id", str(next_id))
                if old != "0":
                    mapping[old] = str(next_id)
                next_id += 1
        for ref in scope.iter("PointeeId"):
            if ref.get("Value") in mapping:
                ref.set("Value", mapping[ref.get("Value")])
    return next_id


def max_id(el):
    best = 0
    for e in el.iter():
        i = e.get("Id")
        if i is not None and i.lstrip("-").isdigit():
            best = max(best, int(i))
    return best


# --------------------------------------------------------------------------------------------

def main():
    root = ET.parse(TEMPLATE).getroot()
    skeleton = ET.parse(SKELETON).getroot()
    live_set = root.find("LiveSet")
    tracks = live_set.find("Tracks")
    by_name = {name_of(t): t for t in tracks}
    skel_tracks = list(skeleton.find("LiveSet/Tracks"))
    skel_group = next(t for t in skel_tracks if t.tag == "GroupTrack")
    skel_member = next(t for t in skel_tracks if t.tag == "AudioTrack")
    skel_return = next(t for t in skel_tracks if t.tag == "ReturnTrack")
    send_model = copy.deepcopy(skel_member.find("DeviceChain/Mixer/Sends/TrackSendHolder"))

    midi_model = copy.deepcopy(by_name["SONG TITLE"])
    reset_slots(midi_model, SCENES)
    set_devices(midi_model, [])
    clear_arrangement(midi_model)
    midi_model.find("TrackGroupId").set("Value", "-1")

    # Control tracks that keep what the template gave them (names, colours, palettes).
    title = copy.deepcopy(by_name["SONG TITLE"])
    sections = copy.deepcopy(by_name["SECTIONS +CC"])
    osc = copy.deepcopy(by_name["OSC Commands +OSC"])
    tempo = copy.deepcopy(by_name["TEMPO"])
    palettes = {}
    for t in (title, sections, osc, tempo):
        kept = []
        lst = t.find("DeviceChain/MainSequencer/ClipSlotList")
        for s in lst:
            for c in s.find("ClipSlot/Value"):
                kept.append(copy.deepcopy(c))
        palettes[name_of(t)] = kept
        reset_slots(t, SCENES)
        clear_arrangement(t)
        set_devices(t, [])
        for i, clip in enumerate(kept):
            clip.set("Id", str(i))
            t.find("DeviceChain/MainSequencer/ClipSlotList")[i].find("ClipSlot/Value").append(clip)

    # TEMPO: the warped palette clip every tempo segment copies.
    put_slot_clip(tempo, 0, tempo_clip())
    # TIME SIG: one palette clip named after the meter.
    time_sig = plain_midi(midi_model, "TIME SIG", 14)
    put_slot_clip(time_sig, 0, midi_clip(0, "4/4", 14, 4, True))
    # CLICK: the click rack and the colour its bar clips take.
    click = plain_midi(midi_model, "CLICK", CLICK_COLOR)
    click_lane(click)
    # OSC Commands: the colour of command clips.
    if not palettes["OSC Commands +OSC"]:
        put_slot_clip(osc, 0, midi_clip(0, "OSC COMMAND", 16, 0.5, False))

    lanes = []
    for lane in ("+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"):
        lanes.append(guide_rack_lane(midi_model, lane))
        lanes.append(guide_plugin_lane(midi_model, lane))

    lyrics = plain_midi(midi_model, "Lyrics +LYRICS", 25)
    numbers = plain_midi(midi_model, "Numbers +LYRICS", 25)

    group = copy.deepcopy(skel_group)
    set_name(group, "SONG")
    set_color(group, 2)
    reset_slots(group, SCENES)
    member = copy.deepcopy(skel_member)
    set_name(member, "Stem")
    reset_slots(member, SCENES)
    ret = copy.deepcopy(skel_return)
    set_name(ret, "TRACKS +G:TRACKS")
    set_color(ret, 2)

    ordered = [title, tempo, time_sig, click, sections] + lanes + [osc, lyrics, numbers, group, member, ret]
    for t in list(tracks):
        tracks.remove(t)
    for i, t in enumerate(ordered, start=1):
        t.set("Id", str(i))
        t.find("TrackGroupId").set("Value", "-1")
        if t is not ret:  # a return keeps its own holder, which it cannot enable
            set_sends(t, send_model, 1)
        tracks.append(t)
    member.find("TrackGroupId").set("Value", group.get("Id"))

    # Scenes: one per clip slot.
    scenes = live_set.find("Scenes")
    model_scene = copy.deepcopy(scenes[0])
    for s in list(scenes):
        scenes.remove(s)
    for i in range(SCENES):
        s = copy.deepcopy(model_scene)
        s.set("Id", str(i))
        scenes.append(s)
    sends_pre = live_set.find("SendsPre")
    for c in list(sends_pre):
        sends_pre.remove(c)
    sends_pre.append(frag('<SendPreBool Id="0" Value="false" />'))

    next_id = renumber(live_set, 1000)
    live_set.find("NextPointeeId").set("Value", str(max(next_id, max_id(root) + 1)))

    out = ['<?xml version="1.0" encoding="UTF-8"?>\n']
    write(root, out)
    with open(TEMPLATE, "w", encoding="utf-8") as f:
        f.write("".join(out))


if __name__ == "__main__":
    sys.exit(main())
