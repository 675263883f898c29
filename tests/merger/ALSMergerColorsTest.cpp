/*
 * Checks how tracks get their colours from their names. A name is normalised first; if it matches
 * the instrument table it takes the fixed colour from there, otherwise it takes the next colour of
 * a rotation. A memory object passed from one call to the next keeps the rotating choices, so the
 * same part looks the same in each song. The colour is written to the track and to its clips,
 * while group tracks are left alone.
 */
#include "merger/ALSMergerColors.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvy {

namespace {

// Looks at the direct child only, so a track's own colour is not confused with that of its clips.
// Without a Color the result is an empty string.
std::string colorOf(pugi::xml_node element)
{
    return element.child("Color").attribute("Value").value();
}

/// A set whose tracks have the given names; a name starting with "*" makes a group track.
ALSDocument setOf(const std::vector<std::string>& names)
{
    // Each track starts with colour 3, which makes an untouched one easy to spot. The MIDI clip
    // has no Color at all, so colouring has to create one.
    std::string xml = "<Ableton><LiveSet><Tracks>";
    for (const std::string& name : names) {
        const bool group = name.starts_with("*");
        const std::string tag = group ? "GroupTrack" : "AudioTrack";
        xml += "<" + tag + "><Name><EffectiveName Value=\"" + name.substr(group ? 1 : 0) + "\"/></Name><Color Value=\"3\"/>";
        if (!group) xml += "<DeviceChain><AudioClip><Color Value=\"3\"/></AudioClip><Slots><MidiClip/></Slots></DeviceChain>";
        xml += "</" + tag + ">";
    }
    return ALSDocument::parse(xml + "</Tracks></LiveSet></Ableton>", "colors.als");
}

// Returns handles into the document, so changes made through them show up when the tracks are
// fetched again.
std::vector<pugi::xml_node> tracksOf(const ALSDocument& document)
{
    return XMLElement::childElements(document.root().child("LiveSet").child("Tracks"));
}

}  // namespace

// Normalising drops bracketed parts, a trailing number and the words "track" and "group" where
// they only describe, folds the case and joins runs of blanks, so "GROUP 12" ends up empty.
TEST(TrackColorNames, NormaliseAndMatchTheInstrumentTable)
{
    struct Case {
        const char* name;
        const char* normalized;
        const char* color;  // "" for none
    };
    // Keywords match whole words, so "Aux Drums" gets a colour and "Drumloop" does not. "AG"
    // counts only as the whole name, not within "Acoustic AG". Synth and bass together take 66 in
    // either order, ahead of the 65 for bass alone.
    const Case cases[] = {
        {"Drums 2 (Group)", "drums", "14"},
        {"AG Track", "ag", "21"},
        {"AG", "ag", "21"},
        {"EG", "eg", "22"},
        {"Acoustic AG", "acoustic ag", ""},
        {"Synth Bass", "synth bass", "66"},
        {"Bass Synth", "bass synth", "66"},
        {"Bass DI", "bass di", "65"},
        {"Aux Drums", "aux drums", "14"},
        {"BGVs", "bgvs", "17"},
        {"Click Track", "click", "69"},
        {"drum", "drum", "14"},
        {"Drumloop", "drumloop", ""},
        {"Vox 2", "vox", ""},
        {"  Lead\t(L)  Vox ", "lead vox", ""},
        {"GROUP 12", "", ""},
        {"Piano (Grand) (Left)", "piano", "19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ALSMerger::normalizedTrackName(std::string(c.name)), c.normalized);
        const std::optional<std::string> color = ALSMerger::keywordColor(std::string(c.name));
        EXPECT_EQ(color.value_or(""), c.color);
    }
    EXPECT_EQ(ALSMerger::normalizedTrackName(std::nullopt), "");
    EXPECT_FALSE(ALSMerger::keywordColor(std::nullopt));
}

// Kick, Snare and Vox are new names and use up three colours of the rotation. The drums take
// theirs from the table without advancing it, and "Vox 2" normalises to "vox" and shares that
// colour.
TEST(TrackColorNames, RotatingColoursAreRememberedAcrossSongs)
{
    ALSMerger::ColorMemory memory;
    const ALSDocument first = setOf({"Kick", "Snare", "Drums 2 (Group)", "Vox", "Vox 2", "*Drums"});
    ALSMerger::colorTracksByName(tracksOf(first), memory);
    const std::vector<pugi::xml_node> tracks = tracksOf(first);
    EXPECT_EQ(colorOf(tracks[0]), "8");
    EXPECT_EQ(colorOf(tracks[1]), "9");
    EXPECT_EQ(colorOf(tracks[2]), "14");
    EXPECT_EQ(colorOf(tracks[3]), "11");
    EXPECT_EQ(colorOf(tracks[4]), "11");
    EXPECT_EQ(colorOf(tracks[5]), "3");  // a group keeps its colour
    // Counts the rotating colours handed out, not the tracks: six tracks have moved it by three.
    EXPECT_EQ(memory.next, 3u);
    // The track's clips, in the arrangement or in slots, take its colour.
    EXPECT_EQ(colorOf(tracks[0].child("DeviceChain").child("AudioClip")), "8");
    EXPECT_EQ(colorOf(tracks[0].child("DeviceChain").child("Slots").child("MidiClip")), "8");

    // With the same memory Vox gets 11 again although it now comes first, and Pad, a new name,
    // takes the fourth colour.
    const ALSDocument second = setOf({"Vox", "Pad"});
    ALSMerger::colorTracksByName(tracksOf(second), memory);
    EXPECT_EQ(colorOf(tracksOf(second)[0]), "11");
    EXPECT_EQ(colorOf(tracksOf(second)[1]), "16");
    EXPECT_EQ(memory.next, 4u);
}

// The rotation has fifteen colours: the fifteenth name gets the last one, 2, and the sixteenth
// gets 8 like the first.
TEST(TrackColorNames, TheSixteenthNewNameStartsTheRotationAgain)
{
    ALSMerger::ColorMemory memory;
    std::vector<std::string> names;
    // The names differ by a letter because a trailing number would be dropped, and all sixteen
    // would then share one colour.
    for (int i = 0; i < 16; ++i) names.push_back("Part " + std::string(1, static_cast<char>('a' + i)));
    const ALSDocument set = setOf(names);
    ALSMerger::colorTracksByName(tracksOf(set), memory);
    EXPECT_EQ(colorOf(tracksOf(set)[14]), "2");
    EXPECT_EQ(colorOf(tracksOf(set)[15]), "8");
}

// Both ColorIndex elements have to go, not just the first, leaving the new Color as the only
// child.
TEST(TrackColorNames, SetColorReplacesAnOldColorIndex)
{
    ALSDocument document = ALSDocument::parse(
        "<Ableton><AudioTrack><ColorIndex Value=\"2\"/><ColorIndex Value=\"4\"/></AudioTrack></Ableton>", "old.als");
    const pugi::xml_node track = document.root().child("AudioTrack");
    ALSMerger::setColor(track, "17");
    EXPECT_FALSE(track.child("ColorIndex"));
    EXPECT_EQ(XMLElement::childElements(track).size(), 1u);
    EXPECT_EQ(colorOf(track), "17");
}

}  // namespace selvy
