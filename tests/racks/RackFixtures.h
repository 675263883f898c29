#pragma once

// Drum Rack pieces in the nesting Live writes into a set, reduced to the elements the rack
// readers and writers look at. A pad stores its note as 128 minus the note in its first
// `ReceivingNote`.

#include "liveset/SetFixtures.h"

#include <string>

namespace selvy::test {

/// One Simpler pad. `relativePath` and `path` go into its sample's `FileRef`.
inline std::string drumPadXML(const std::string& name, int note, const std::string& relativePath = "Samples/Click.wav",
                              const std::string& path = "/old/Click.wav")
{
    return "<DrumBranch Id=\"0\"><LomId Value=\"0\"/><Name><EffectiveName Value=\"" + name + "\"/><UserName Value=\"" + name +
           "\"/><Annotation Value=\"\"/><MemorizedFirstClipName Value=\"\"/></Name><IsSelected Value=\"false\"/>"
           "<DeviceChain><MidiToAudioDeviceChain Id=\"0\"><Devices><OriginalSimpler Id=\"0\"><Player><MultiSampleMap>"
           "<SampleParts><MultiSamplePart Id=\"0\"><SampleRef><FileRef><RelativePathType Value=\"3\"/><RelativePath Value=\"" +
           relativePath + "\"/><Path Value=\"" + path +
           "\"/><Type Value=\"1\"/><LivePackName Value=\"\"/><LivePackId Value=\"\"/><OriginalFileSize Value=\"10\"/>"
           "<OriginalCrc Value=\"0\"/></FileRef><LastModDate Value=\"0\"/></SampleRef></MultiSamplePart></SampleParts>"
           "</MultiSampleMap></Player><Pitch><TransposeKey><LomId Value=\"0\"/><Manual Value=\"0\"/></TransposeKey></Pitch>"
           "</OriginalSimpler></Devices></MidiToAudioDeviceChain></DeviceChain><MixerDevice><Speaker><LomId Value=\"0\"/>"
           "<Manual Value=\"true\"/></Speaker></MixerDevice><BranchInfo><ReceivingNote Value=\"" +
           std::to_string(128 - note) + "\"/><SendingNote Value=\"60\"/><ChokeGroup Value=\"0\"/></BranchInfo></DrumBranch>";
}

/// A Drum Rack device holding the pads.
inline std::string drumRackXML(const std::string& pads)
{
    return "<DrumGroupDevice Id=\"0\"><LomId Value=\"0\"/><Branches>" + pads + "</Branches></DrumGroupDevice>";
}

/// The four pads of a click rack on notes 36–39.
inline std::string clickPadsXML()
{
    return drumPadXML("ACCENT", 36, "Samples/Click Accent.wav") + drumPadXML("QUARTER", 37, "Samples/Click Quarter-2.wav") +
           drumPadXML("EIGHTH", 38, "Samples/Click Eighth.wav") + drumPadXML("SIXTEENTH", 39, "Samples/Click Sixteenth.wav");
}

/// A MIDI clip whose key tracks play the given notes, each once at its start.
inline std::string midiClipWithNotes(double start, const std::string& name, const std::vector<int>& notes)
{
    std::string keyTracks;
    int id = 1;
    for (int note : notes) {
        keyTracks += "<KeyTrack Id=\"" + std::to_string(id) + "\"><Notes><MidiNoteEvent Time=\"0\" Duration=\"0.25\" Velocity=\"100\" NoteId=\"" +
                     std::to_string(id) + "\"/></Notes><MidiKey Value=\"" + std::to_string(note) + "\"/></KeyTrack>";
        ++id;
    }
    const std::string startText = std::to_string(start);
    return "<MidiClip Id=\"0\" Time=\"" + startText + "\"><CurrentStart Value=\"" + startText + "\"/><CurrentEnd Value=\"" +
           std::to_string(start + 4) + "\"/><Name Value=\"" + name + "\"/><Notes><KeyTracks>" + keyTracks +
           "</KeyTracks></Notes></MidiClip>";
}

}  // namespace selvy::test
