#pragma once

// Small guide-lane sets for the rack and lane tests, in the nesting Live writes: a MIDI track
// with a Drum Rack (`DrumGroupDevice` › `Branches` › `DrumBranch` pads holding a Simpler),
// cue clips in its clip slots and cue clips in its arrangement. Pointee Ids are counted from
// one counter and the set's `NextPointeeId` lies above them, so the Id rules can be checked
// after an edit.

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "racks/CueKeys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selvy::test {

struct GuidePadSpec {
    std::string name;
    int note = 36;
    std::string samplePath = "/old/guide/sample.wav";
};

struct GuideClipSpec {
    std::string name;
    std::optional<int> key;  ///< no notes when absent
    double time = 0;         ///< arrangement clips only
};

struct GuideTrackSpec {
    std::string name = "+GUIDE";
    std::vector<GuidePadSpec> pads;
    std::vector<GuideClipSpec> slotClips;  ///< one slot each, in order
    int emptySlots = 0;                    ///< empty slots after the filled ones
    std::vector<GuideClipSpec> arrangement;
};

/// Builds set texts; every Id of one builder is fresh.
class GuideSetBuilder {
public:
    std::string midiClip(const GuideClipSpec& clip, double time)
    {
        const std::string t = number(time);
        const std::string end = number(time + 1);
        std::string xml = "<MidiClip Id=\"" + std::to_string(m_clipId++) + "\" Time=\"" + t + "\">" +
                          "<LomId Value=\"0\"/><LomIdView Value=\"0\"/><CurrentStart Value=\"" + t + "\"/><CurrentEnd Value=\"" +
                          end + "\"/><Loop><LoopStart Value=\"0\"/><LoopEnd Value=\"1\"/><StartRelative Value=\"0\"/>" +
                          "<LoopOn Value=\"true\"/><OutMarker Value=\"1\"/><HiddenLoopStart Value=\"0\"/><HiddenLoopEnd Value=\"1\"/></Loop>" +
                          "<Name Value=\"" + clip.name + "\"/><Annotation Value=\"\"/><Color Value=\"5\"/><Disabled Value=\"false\"/>" +
                          "<Notes><KeyTracks>";
        if (clip.key)
            xml += "<KeyTrack Id=\"0\"><Notes><MidiNoteEvent Time=\"0\" Duration=\"0.5\" Velocity=\"100\" OffVelocity=\"64\" NoteId=\"" +
                   std::to_string(m_noteId++) + "\"/></Notes><MidiKey Value=\"" + std::to_string(*clip.key) + "\"/></KeyTrack>";
        return xml + "</KeyTracks><NoteIdGenerator><NextId Value=\"2\"/></NoteIdGenerator></Notes></MidiClip>";
    }

    std::string pad(const GuidePadSpec& pad, int id)
    {
        return "<DrumBranch Id=\"" + std::to_string(id) + "\"><LomId Value=\"0\"/><Name><EffectiveName Value=\"" + pad.name +
               "\"/><UserName Value=\"" + pad.name + "\"/><Annotation Value=\"\"/><MemorizedFirstClipName Value=\"\"/></Name>" +
               "<IsSelected Value=\"false\"/><DeviceChain><MidiToAudioDeviceChain Id=\"0\"><Devices><OriginalSimpler Id=\"0\">" +
               "<LomId Value=\"0\"/><Pointee Id=\"" + pointee() + "\"/><Player><MultiSampleMap><SampleParts>" +
               "<MultiSamplePart Id=\"0\"><LomId Value=\"0\"/><Name Value=\"old\"/><Selection Value=\"true\"/>" +
               "<SampleStart Value=\"0\"/><SampleEnd Value=\"999\"/>" +
               "<SustainLoop><Start Value=\"0\"/><End Value=\"999\"/><Mode Value=\"0\"/></SustainLoop>" +
               "<ReleaseLoop><Start Value=\"0\"/><End Value=\"999\"/><Mode Value=\"3\"/></ReleaseLoop>" +
               "<SampleRef><FileRef><RelativePathType Value=\"0\"/><RelativePath Value=\"\"/><Path Value=\"" + pad.samplePath +
               "\"/><Type Value=\"1\"/><OriginalFileSize Value=\"0\"/><OriginalCrc Value=\"0\"/></FileRef>" +
               "<LastModDate Value=\"0\"/><DefaultDuration Value=\"1000\"/><DefaultSampleRate Value=\"44100\"/></SampleRef>" +
               "</MultiSamplePart></SampleParts></MultiSampleMap></Player>" +
               "<VolumeAndPan><Volume><LomId Value=\"0\"/><Manual Value=\"-12\"/><AutomationTarget Id=\"" + pointee() +
               "\"><LockEnvelope Value=\"0\"/></AutomationTarget><ModulationTarget Id=\"" + pointee() +
               "\"><LockEnvelope Value=\"0\"/></ModulationTarget></Volume></VolumeAndPan>" +
               "<Globals><IsSimpler Value=\"true\"/><PlaybackMode Value=\"1\"/></Globals></OriginalSimpler>" +
               "</Devices></MidiToAudioDeviceChain></DeviceChain><BranchInfo><ReceivingNote Value=\"" + std::to_string(128 - pad.note) +
               "\"/><SendingNote Value=\"60\"/><ChokeGroup Value=\"0\"/></BranchInfo></DrumBranch>";
    }

    std::string track(const GuideTrackSpec& spec)
    {
        std::string slots;
        int slotId = 0;
        for (const GuideClipSpec& clip : spec.slotClips)
            slots += "<ClipSlot Id=\"" + std::to_string(slotId++) + "\"><LomId Value=\"0\"/><ClipSlot><Value>" + midiClip(clip, 0) +
                     "</Value></ClipSlot><HasStop Value=\"true\"/><NeedRefreeze Value=\"true\"/></ClipSlot>";
        for (int i = 0; i < spec.emptySlots; ++i)
            slots += "<ClipSlot Id=\"" + std::to_string(slotId++) +
                     "\"><LomId Value=\"0\"/><ClipSlot><Value/></ClipSlot><HasStop Value=\"true\"/><NeedRefreeze Value=\"true\"/></ClipSlot>";
        std::string clips;
        for (const GuideClipSpec& clip : spec.arrangement) clips += midiClip(clip, clip.time);
        std::string pads;
        int padId = 0;
        for (const GuidePadSpec& p : spec.pads) pads += pad(p, padId++);

        return "<MidiTrack Id=\"" + std::to_string(m_trackId++) + "\"><LomId Value=\"0\"/><Name><EffectiveName Value=\"" +
               spec.name + "\"/><UserName Value=\"" + spec.name + "\"/><Annotation Value=\"\"/><MemorizedFirstClipName Value=\"\"/></Name>" +
               "<Color Value=\"69\"/><TrackGroupId Value=\"-1\"/><DeviceChain><Mixer><Speaker><Manual Value=\"true\"/><AutomationTarget Id=\"" +
               pointee() + "\"><LockEnvelope Value=\"0\"/></AutomationTarget></Speaker></Mixer><MainSequencer><ClipSlotList>" + slots +
               "</ClipSlotList><ClipTimeable><ArrangerAutomation><Events>" + clips +
               "</Events></ArrangerAutomation></ClipTimeable></MainSequencer><DeviceChain><Devices><DrumGroupDevice Id=\"0\">" +
               "<Pointee Id=\"" + pointee() + "\"/><Branches>" + pads +
               "</Branches></DrumGroupDevice></Devices></DeviceChain></DeviceChain></MidiTrack>";
    }

    /// A whole set of the tracks, its `NextPointeeId` one above the last pointee Id given.
    std::string set(const std::vector<GuideTrackSpec>& tracks)
    {
        std::string body;
        for (const GuideTrackSpec& spec : tracks) body += track(spec);
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" MinorVersion=\"12.0_12049\" "
               "Creator=\"Ableton Live 12.1\"><LiveSet><NextPointeeId Value=\"" +
               std::to_string(m_pointee) + "\"/><Tracks>" + body + "</Tracks></LiveSet></Ableton>\n";
    }

    ALSDocument document(const std::vector<GuideTrackSpec>& tracks) { return ALSDocument::parse(set(tracks), "guide test set"); }

private:
    static std::string number(double value)
    {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    }
    std::string pointee() { return std::to_string(m_pointee++); }

    int m_clipId = 1;
    int m_noteId = 1;
    int m_trackId = 10;
    int m_pointee = 100;
};

/// Pads named after the cues on notes from `firstNote` up, in order.
inline std::vector<GuidePadSpec> padsFor(const std::vector<std::string>& names, int firstNote = 36)
{
    std::vector<GuidePadSpec> pads;
    for (size_t i = 0; i < names.size(); ++i) pads.push_back({names[i], firstNote + static_cast<int>(i), "/old/" + names[i] + ".wav"});
    return pads;
}

/// One slot clip per pad, playing its note.
inline std::vector<GuideClipSpec> slotClipsFor(const std::vector<GuidePadSpec>& pads)
{
    std::vector<GuideClipSpec> clips;
    for (const GuidePadSpec& pad : pads) clips.push_back({pad.name, pad.note, 0});
    return clips;
}

/// The set's track at that index (throws when there is none).
inline pugi::xml_node trackAt(const ALSDocument& document, size_t index = 0)
{
    return XMLElement::childElements(document.root().child("LiveSet").child("Tracks")).at(index);
}

/// Each Drum Rack pad below the lane as (name, note), -1 for a pad without a note.
inline std::vector<std::pair<std::string, int64_t>> padNotesOf(pugi::xml_node lane)
{
    std::vector<std::pair<std::string, int64_t>> result;
    for (const pugi::xml_node pad : XMLElement::descendantsNamed(lane, "DrumBranch"))
        result.emplace_back(racks::padName(pad), racks::padNote(pad).value_or(-1));
    return result;
}

}  // namespace selvy::test
