#pragma once

// A small song template for the builder tests: the control tracks, their palette clips and
// the song-wide parameters, in the nesting Live writes, and nothing else.

#include "songbuild/DownloadBuild.h"
#include "songbuild/FolderBuild.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "liveset/TimedName.h"
#include "liveset/XMLElement.h"
#include "support/TimingPrinters.h"

#include <ostream>
#include <vector>

#include <string>

namespace selvy::test {

/// The names of the set's tracks, in order.
inline std::vector<std::string> topLevelNames(const ALSDocument& doc)
{
    std::vector<std::string> names;
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(doc.liveSet(), "Tracks")))
        names.push_back(liveset::trackName(track));
    return names;
}


/// A track of `kind` ("AudioTrack" keeps arrangement clips under "Sample", others under
/// "ClipTimeable") named `name`, with `slotClips` in its clip slot list, `arranged` in its
/// arrangement container and `devices` in its device list.
inline std::string templateTrack(const std::string& kind, const std::string& name, const std::string& slotClips = "",
                                 const std::string& arranged = "", const std::string& devices = "")
{
    const std::string sequencer = kind == "AudioTrack" ? "Sample" : "ClipTimeable";
    return "<" + kind + " Id=\"10\"><Name><EffectiveName Value=\"" + name + "\" /><UserName Value=\"\" /></Name>"
           "<Color Value=\"2\" /><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/Main\" />"
           "<UpperDisplayString Value=\"Master\" /><LowerDisplayString Value=\"\" /></AudioOutputRouting>"
           "<MainSequencer><ClipSlotList><ClipSlot Id=\"0\"><ClipSlot><Value>" + slotClips + "</Value></ClipSlot></ClipSlot>"
           "</ClipSlotList><" + sequencer + "><ArrangerAutomation><Events>" + arranged + "</Events></ArrangerAutomation></" +
           sequencer + "></MainSequencer><DeviceChain><Devices>" + devices + "</Devices></DeviceChain></DeviceChain></" + kind +
           ">";
}

/// A palette MIDI clip named `name` with colour `color`.
inline std::string paletteMidiClip(const std::string& name, int color)
{
    return "<MidiClip Id=\"0\" Time=\"0\"><CurrentStart Value=\"0\" /><CurrentEnd Value=\"4\" /><Loop><LoopStart Value=\"0\" />"
           "<LoopEnd Value=\"4\" /><OutMarker Value=\"4\" /></Loop><Name Value=\"" + name + "\" /><Color Value=\"" +
           std::to_string(color) + "\" /><GrooveSettings><GrooveId Value=\"2\" /></GrooveSettings></MidiClip>";
}

/// The TEMPO palette clip: warp markers at beat 0 and 1/32 beat, a template-project sample.
inline std::string tempoPaletteClip()
{
    return "<AudioClip Id=\"0\" Time=\"0\"><CurrentStart Value=\"0\" /><CurrentEnd Value=\"4\" /><Name Value=\"Tempo\" />"
           "<WarpMarkers><WarpMarker Id=\"0\" SecTime=\"0\" BeatTime=\"0\" /><WarpMarker Id=\"1\" SecTime=\"0.02\" "
           "BeatTime=\"0.03125\" /></WarpMarkers><SampleRef><FileRef><RelativePathType Value=\"3\" />"
           "<RelativePath Value=\"\" /><Path Value=\"/Users/x/LIVE PLAYING/Tracks Template Project/Samples/Blank Audio File "
           "(Tempo).aif\" /></FileRef></SampleRef><IsSongTempoLeader Value=\"false\" /></AudioClip>";
}

/// An envelope aimed at the automation target `id`, holding `events`.
inline std::string automationEnvelope(const std::string& id, const std::string& events)
{
    return "<AutomationEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"" + id + "\" /></EnvelopeTarget><Automation>"
           "<Events>" + events + "</Events></Automation></AutomationEnvelope>";
}

/// The whole template set: SONG TITLE, TEMPO, TIME SIG, CLICK and SECTIONS +CC, a main
/// track with the tempo (target 8) and time-signature (target 9) parameters and an envelope
/// aimed at each, and a locator list holding one old locator.
inline std::string templateSetXML(const std::string& extraTracks = "")
{
    const std::string tracks =
        templateTrack("MidiTrack", "SONG TITLE") + templateTrack("AudioTrack", "TEMPO", tempoPaletteClip()) +
        templateTrack("MidiTrack", "TIME SIG", paletteMidiClip("4/4", 16)) +
        templateTrack("MidiTrack", "CLICK", paletteMidiClip("Click", 23)) +
        templateTrack("MidiTrack", "SECTIONS +CC",
                      paletteMidiClip("VERSE", 5) + paletteMidiClip("CHORUS", 7) + paletteMidiClip("INTRO", 9)) +
        extraTracks;
    const std::string envelopes =
        automationEnvelope("8", "<FloatEvent Id=\"0\" Time=\"-63072000\" Value=\"100\" />") + automationEnvelope("9", "");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 12.1\"><LiveSet>"
           "<NextPointeeId Value=\"100\" /><Tracks>" + tracks + "</Tracks><MainTrack><AutomationEnvelopes><Envelopes>" + envelopes +
           "</Envelopes></AutomationEnvelopes><DeviceChain><Mixer><Tempo><LomId Value=\"0\" /><Manual Value=\"100\" />"
           "<AutomationTarget Id=\"8\"><LockEnvelope Value=\"0\" /></AutomationTarget></Tempo><TimeSignature>"
           "<LomId Value=\"0\" /><Manual Value=\"201\" /><AutomationTarget Id=\"9\"><LockEnvelope Value=\"0\" />"
           "</AutomationTarget></TimeSignature></Mixer></DeviceChain></MainTrack><Locators><Locators><Locator Id=\"0\">"
           "<LomId Value=\"0\" /><Time Value=\"12\" /><Name Value=\"Old\" /><Annotation Value=\"\" />"
           "<IsSongStart Value=\"false\" /></Locator></Locators></Locators></LiveSet></Ableton>";
}

inline ALSDocument templateSet(const std::string& extraTracks = "")
{
    return ALSDocument::parse(templateSetXML(extraTracks), "template");
}

/// A download build of the fixture download "Fixture Song" by "Test Band" in Ab, from the
/// built-in template into `libraryFolder`; each test adds the choices it is about.
inline songbuild::DownloadBuild fixtureDownloadJob(const std::filesystem::path& downloadSet,
                                                             const std::filesystem::path& libraryFolder, double bpm = 72)
{
    songbuild::DownloadBuild job;
    job.downloadSet = downloadSet;
    job.settings.templateSet = MultiTracksImporter::tracksTemplateURL();
    job.settings.libraryFolder = libraryFolder;
    job.settings.meta = {.title = "Fixture Song", .artist = "Test Band", .key = "Ab", .bpm = bpm, .timeSig = "4/4"};
    return job;
}

/// A stem-folder build of "Song" by "Alpha Beta" in G from the stems in `sourceFolder`, from
/// the built-in template into `libraryFolder`.
inline songbuild::FolderBuild fixtureFolderJob(const std::filesystem::path& sourceFolder,
                                                         const std::filesystem::path& libraryFolder, double bpm = 120)
{
    songbuild::FolderBuild job;
    job.sourceFolder = sourceFolder;
    job.settings.templateSet = MultiTracksImporter::tracksTemplateURL();
    job.settings.libraryFolder = libraryFolder;
    job.settings.meta = {.title = "Song", .artist = "Alpha Beta", .key = "G", .bpm = bpm, .timeSig = "4/4"};
    return job;
}

}  // namespace selvy::test
