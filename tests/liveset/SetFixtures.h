#pragma once

// Small Live set texts for the set-reader tests: just the elements the readers look at, in
// the nesting Live writes.

#include "liveset/ALSDocument.h"

#include <string>

namespace selvy::test {

/// An arrangement clip of the given element name starting at `start` (any text, so tests can
/// write unreadable numbers); no `Name` child when `name` is null.
inline std::string clipXML(const std::string& element, const std::string& start, const char* name, const std::string& extra = "")
{
    std::string xml = "<" + element + " Id=\"0\" Time=\"" + start + "\"><CurrentStart Value=\"" + start + "\"/>";
    if (name) xml += "<Name Value=\"" + std::string(name) + "\"/>";
    return xml + "<Color Value=\"5\"/>" + extra + "</" + element + ">";
}

/// A track element: `kind` is "AudioTrack", "MidiTrack", "GroupTrack" or "ReturnTrack". Audio
/// tracks keep their arrangement clips under "Sample", the others under "ClipTimeable".
inline std::string trackXML(const std::string& kind, const std::string& name, const std::string& clips = "",
                            const std::string& devices = "")
{
    const std::string sequencer = kind == "AudioTrack" ? "Sample" : "ClipTimeable";
    return "<" + kind + " Id=\"1\"><Name><EffectiveName Value=\"" + name + "\"/><UserName Value=\"\"/></Name>" +
           "<Color Value=\"3\"/><DeviceChain><Mixer><Speaker><Manual Value=\"true\"/></Speaker></Mixer>" +
           "<MainSequencer><" + sequencer + "><ArrangerAutomation><Events>" + clips + "</Events></ArrangerAutomation></" +
           sequencer + "></MainSequencer><DeviceChain><Devices>" + devices + "</Devices></DeviceChain></DeviceChain></" + kind + ">";
}

/// A whole set holding the tracks, with `afterTracks` after the `Tracks` element.
inline std::string setXML(const std::string& tracks, const std::string& afterTracks = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\"><LiveSet><Tracks>" + tracks + "</Tracks>" +
           afterTracks + "</LiveSet></Ableton>";
}

inline ALSDocument parseSet(const std::string& tracks, const std::string& afterTracks = "")
{
    return ALSDocument::parse(setXML(tracks, afterTracks), "test set");
}

}  // namespace selvy::test
