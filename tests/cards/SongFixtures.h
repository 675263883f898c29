#pragma once

// Finished songs for the in-place update tests: the built-in track template reduced to its
// Drum Rack guide lanes, with sections and guide cue clips laid by the racks code, saved as
// "<folder>/Song/Song.als" beside a User Library of the test's own.

#include "library/SongCardLocation.h"
#include "fixtures/AudioFixtures.h"
#include "foundation/Resources.h"
#include "foundation/Text.h"
#include "packs/HostEnvironment.h"
#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePack.h"
#include "racks/ClipWriters.h"
#include "racks/CueKeys.h"
#include "racks/GuideCueClips.h"
#include "racks/GuideLanes.h"
#include "racks/PadSamples.h"
#include "support/TestSupport.h"
#include "support/CorpusChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace selvy::test {

/// A cue clip to lay on a guide lane: the lane's slot clip `slotClip` at `beat`, named `name`
/// when given.
struct CueClip {
    std::string lane;
    std::string slotClip;
    double beat = 0;
    std::string name = {};
};

/// One arrangement clip of a guide lane as read back: the lane it belongs to (without the
/// plug-in tag), its name, start and whether it is switched off.
struct LaneClip {
    std::string lane;
    std::string name;
    double beat = 0;
    bool disabled = false;
    bool operator==(const LaneClip&) const = default;
    bool operator<(const LaneClip& other) const
    {
        return std::tie(lane, beat, name, disabled) < std::tie(other.lane, other.beat, other.name, other.disabled);
    }
};

inline std::ostream& operator<<(std::ostream& out, const LaneClip& clip)
{
    return out << clip.lane << " " << clip.name << " @" << clip.beat << (clip.disabled ? " (off)" : "");
}

inline pugi::xml_node trackCalled(pugi::xml_node root, std::string_view name)
{
    for (pugi::xml_node track : XMLElement::childElements(root.child("LiveSet").child("Tracks")))
        if (XMLElement::valueAtPath(track, "Name/EffectiveName") == name) return track;
    return {};
}

/// The template with only its Drum Rack guide lanes: the plug-in variants removed.
inline ALSDocument drumRackTemplate()
{
    ALSDocument document = ALSDocument::load(Resources::require("TracksTemplate", "als"));
    pugi::xml_node tracks = document.liveSet().child("Tracks");
    for (pugi::xml_node track : XMLElement::childElements(tracks))
        if (XMLElement::valueAtPath(track, "Name/EffectiveName").value_or("").find("+OSC [/cues/say]") != std::string::npos)
            tracks.remove_child(track);
    return document;
}

/// Writes the SECTIONS clips (each up to the next, the last 16 beats long).
inline void writeSections(pugi::xml_node root, const std::vector<std::pair<double, std::string>>& sections)
{
    std::vector<racks::NamedClip> clips;
    for (size_t i = 0; i < sections.size(); ++i) {
        const double end = i + 1 < sections.size() ? sections[i + 1].first : sections[i].first + 16;
        clips.push_back({sections[i].first, end - sections[i].first, sections[i].second});
    }
    racks::writeNamedClips(trackCalled(root, "SECTIONS +CC"), "SECTIONS +CC", clips);
}

/// Lays the cue clips as the guide cue writer does: copies of the lanes' slot clips.
inline void layCueClips(pugi::xml_node root, const std::vector<CueClip>& cues)
{
    for (const CueClip& cue : cues) {
        const pugi::xml_node lane = trackCalled(root, cue.lane);
        const auto clips = racks::sessionGuideClips(lane);
        int64_t nextId = 1;  // clip Ids are unique within their lane
        for (pugi::xml_node clip : XMLElement::childElements(XMLElement::arrangerEvents(lane)))
            nextId = std::max<int64_t>(nextId, clip.attribute("Id").as_llong() + 1);
        std::set<int64_t> used;
        const std::optional<std::string> name = cue.name.empty() ? std::nullopt : std::optional<std::string>(cue.name);
        racks::placeGuideCueClip(clips.at(cue.slotClip), false, name, nextId, used, cue.beat, 0.25, {},
                                               XMLElement::arrangerEvents(lane));
    }
}

/// Gives `cue` an own recording on the lane: a free pad pointed at `recording` and a clip,
/// copied from the INTRO slot clip, that plays it at `beat`.
inline void layOwnRecording(pugi::xml_node root, const std::string& laneName, const std::string& cue,
                            const std::filesystem::path& recording, double beat)
{
    const pugi::xml_node lane = trackCalled(root, laneName);
    std::set<int64_t> used;
    for (pugi::xml_node clip : XMLElement::childElements(XMLElement::arrangerEvents(lane)))
        if (const auto note = racks::clipNoteKey(clip)) used.insert(*note);
    const auto note = racks::assignCueToFreePad(cue, recording, lane, used);
    ASSERT_TRUE(note.has_value());
    layCueClips(root, {{laneName, "INTRO", beat, cue}});
    pugi::xml_node placed = XMLElement::childElements(XMLElement::arrangerEvents(lane)).back();
    for (pugi::xml_node key : XMLElement::descendantsNamed(placed, "MidiKey")) key.attribute("Value").set_value(std::to_string(*note).c_str());
}

/// A Drum Rack song at `set`: sections INTRO, VERSE, CHORUS {2x} and OUTRO; callouts and a
/// count on "+GUIDE", a loop cue, two jump cues, and the cue SHOUT played from `recording` (an
/// existing audio file) at beat 60.
inline void writeDrumRackSong(const std::filesystem::path& set, const std::filesystem::path& recording)
{
    ALSDocument song = drumRackTemplate();
    const pugi::xml_node root = song.root();
    writeSections(root, {{0, "INTRO"}, {16, "VERSE"}, {48, "CHORUS {2x}"}, {80, "OUTRO"}});
    layCueClips(root, {{"+GUIDE", "ONE", 0},
                       {"+GUIDE", "VERSE", 12},
                       {"+GUIDE", "CHORUS", 44},
                       {"+GUIDE", "OUTRO", 76},
                       {"+LOOPGUIDE", "VERSE", 44},
                       {"+JUMPGUIDE", "CHORUS", 96},
                       {"+JUMPGUIDE", "BRIDGE", 100}});
    layOwnRecording(root, "+GUIDE", "SHOUT", recording, 60);
    std::filesystem::create_directories(set.parent_path());
    song.write(set);
}

/// Every arrangement clip of the set's guide lanes, sorted.
inline std::vector<LaneClip> guideLaneClips(pugi::xml_node root)
{
    std::vector<LaneClip> clips;
    for (pugi::xml_node track : XMLElement::childElements(root.child("LiveSet").child("Tracks"))) {
        const std::string name = XMLElement::valueAtPath(track, "Name/EffectiveName").value_or("");
        if (!name.starts_with("+GUIDE") && !name.starts_with("+LOOPGUIDE") && !name.starts_with("+JUMPGUIDE")) continue;
        const std::string lane = name.substr(0, name.find(' '));
        for (pugi::xml_node clip : XMLElement::childElements(XMLElement::arrangerEvents(track))) {
            const auto start = music::parseNumber(XMLElement::valueAtPath(clip, "CurrentStart").value_or(""));
            clips.push_back({lane, XMLElement::valueAtPath(clip, "Name").value_or(""), start.value_or(-1),
                             XMLElement::valueAtPath(clip, "Disabled") == "true"});
        }
    }
    std::sort(clips.begin(), clips.end());
    return clips;
}

/// The names of the set's tracks that start like a guide lane, in order.
inline std::vector<std::string> guideLaneNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    for (pugi::xml_node track : XMLElement::childElements(root.child("LiveSet").child("Tracks"))) {
        const std::string name = XMLElement::valueAtPath(track, "Name/EffectiveName").value_or("");
        if (name.starts_with("+GUIDE") || name.starts_with("+LOOPGUIDE") || name.starts_with("+JUMPGUIDE")) names.push_back(name);
    }
    return names;
}

/// Pointee Ids (as livecheck counts them) used more than once, or not below `NextPointeeId`.
inline std::vector<std::string> pointeeIdFaults(pugi::xml_node root)
{
    std::map<std::string, int> uses;
    XMLElement::forEachElement(root, [&](pugi::xml_node node) {
        const std::string_view name = node.name();
        if (name == "AutomationTarget" || name == "ModulationTarget" || name == "Pointee" || name == "ControllerTargets")
            if (pugi::xml_attribute id = node.attribute("Id")) ++uses[id.value()];
    });
    const int64_t next = root.child("LiveSet").child("NextPointeeId").attribute("Value").as_llong();
    std::vector<std::string> faults;
    for (const auto& [id, count] : uses) {
        if (count > 1) faults.push_back("pointee id " + id + " used " + std::to_string(count) + " times");
        if (std::stoll(id) >= next) faults.push_back("pointee id " + id + " >= NextPointeeId");
    }
    return faults;
}

/// A file's bytes and modification time, to show it was not touched.
struct FileStamp {
    std::string bytes;
    std::filesystem::file_time_type modified;
    bool operator==(const FileStamp&) const = default;
};

inline FileStamp stampOf(const std::filesystem::path& file)
{
    return {readBytes(file), std::filesystem::last_write_time(file)};
}

/// The counts of livecheck's last line for Live 12.
struct LivecheckCounts {
    int unknown = 0;
    int missing = 0;
    int idFaults = 0;
};

/// Absent without python3 or the tools folder.
inline std::optional<LivecheckCounts> livecheckCounts(const std::filesystem::path& set)
{
    const std::string report = livecheck(set, "live12-sets");
    std::smatch match;
    if (!std::regex_search(report, match, std::regex("unknown (\\d+), missing (\\d+), idfaults (\\d+)"))) return std::nullopt;
    return LivecheckCounts{std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3])};
}

/// Livecheck finds no unknown or missing element and no Id fault (a plug-in's parameter list,
/// which Live fills when it loads the plug-in, aside).
inline void expectLivecheckPasses(const std::filesystem::path& set)
{
    const auto counts = livecheckCounts(set);
    if (!counts) return;
    EXPECT_EQ(counts->unknown, 0);
    EXPECT_EQ(counts->idFaults, 0);
    for (const std::string& context : livecheckContexts(set, "live12-sets", "missing"))
        EXPECT_TRUE(isPluginParameterList(context)) << "missing element: " << context;
}

/// Every arrangement clip of the lane plays the pad of its cue.
inline void expectClipsPlayTheirCuesPads(pugi::xml_node lane)
{
    namespace X = XMLElement;
    for (pugi::xml_node clip : X::childElements(X::arrangerEvents(lane))) {
        const std::string name = X::valueAtPath(clip, "Name").value_or("");
        const auto note = racks::clipNoteKey(clip);
        ASSERT_TRUE(note) << name;
        bool padOfCue = false;
        for (pugi::xml_node pad : X::descendantsNamed(lane, "DrumBranch"))
            if (racks::padNote(pad) == note)
                padOfCue = racks::cueKey(racks::padName(pad)) == racks::cueKey(name);
        EXPECT_TRUE(padOfCue) << name;
    }
}

/// The sample of the pad that plays the clip's note, on the clip's lane; "" when none does.
inline std::string sampleOfClip(pugi::xml_node lane, pugi::xml_node clip)
{
    const auto note = racks::clipNoteKey(clip);
    for (pugi::xml_node pad : XMLElement::descendantsNamed(lane, "DrumBranch"))
        if (note && racks::padNote(pad) == note) return racks::drumBranchSamplePath(pad).value_or("");
    return "";
}

/// The first arrangement clip of the track with that name; empty when there is none.
inline pugi::xml_node clipNamed(pugi::xml_node track, std::string_view name)
{
    for (pugi::xml_node clip : XMLElement::childElements(XMLElement::arrangerEvents(track)))
        if (XMLElement::valueAtPath(clip, "Name") == name) return clip;
    return {};
}

/// A test with the Drum Rack song of `writeDrumRackSong` at `set`, its own User Library in
/// the settings and the environment, and an own recording of the cue SHOUT.
struct DrumRackSongTest : ::testing::Test {
    TempDir dir;
    InMemoryDefaults defaults;
    std::filesystem::path library = dir / "User Library";
    Environment environment = environmentFor(library, &defaults);
    std::filesystem::path set = dir / "Song" / "Song.als";
    std::filesystem::path recording = dir / "Recordings" / "Shout take 3.wav";

    void SetUp() override
    {
        std::filesystem::create_directories(library);
        GuidePack::setUserLibraryFromDefaults(defaults, library);
        fixtures::writeAudio(recording, fixtures::tone(0.5, 440));
        writeDrumRackSong(set, recording);
    }

    ALSDocument reopened() const { return ALSDocument::load(set); }
};

}  // namespace selvy::test
