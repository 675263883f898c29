/*
 * Checks the code that reads, mutes, colours, removes and adds the stem tracks of a song set, with
 * extra rules for the recorded click and guide. A test assembles a tiny set as XML text, wraps it
 * in a `SongBuilder`, calls one of the `songbuild` functions on the builder's root, and then
 * compares the returned value or reads the changed nodes back by path. The set lives in memory; a
 * temporary folder is used where the result depends on stem files. Calls on one builder add up, so
 * the order of the steps inside a test matters.
 */
#include "songbuild/ControlStems.h"
#include "songbuild/SongBuilder.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

/// An audio track in group `group` ("-1": top level) with one audio clip.
std::string stemTrack(const std::string& name, const std::string& group = "7", bool muted = false, const std::string& color = "4",
                      bool withClip = true)
{
    // The clip takes the track's name and colour, so a test can tell whether a recolour reached
    // both. Its `Path` points into "/old", and without a clip the `Events` element stays empty,
    // which leaves the track with nothing to copy a new clip from.
    const std::string clip = withClip ? "<AudioClip Id=\"3\" Time=\"0\"><Name Value=\"" + name + "\" /><Color Value=\"" + color +
                                            "\" /><SampleRef><FileRef><RelativePathType Value=\"1\" /><RelativePath Value=\"_MultiTracks/" +
                                            name + ".wav\" /><Path Value=\"/old/" + name + ".wav\" /><OriginalFileSize Value=\"1\" />"
                                            "</FileRef></SampleRef></AudioClip>"
                                      : "";
    // Mute is stored inverted: `Speaker/Manual` is "false" for a muted track. The track id is 20
    // for whatever is built here, so a track that a test adds can be recognised by a different id.
    return "<AudioTrack Id=\"20\"><TrackGroupId Value=\"" + group + "\" /><Name><EffectiveName Value=\"" + name +
           "\" /><UserName Value=\"\" /></Name><Color Value=\"" + color + "\" /><DeviceChain><AudioOutputRouting>"
           "<Target Value=\"AudioOut/GroupTrack\" /><UpperDisplayString Value=\"Group\" /><LowerDisplayString Value=\"\" />"
           "</AudioOutputRouting><Mixer><Speaker><Manual Value=\"" + (muted ? "false" : "true") + "\" /></Speaker></Mixer>"
           "<MainSequencer><Sample><ArrangerAutomation><Events>" + clip + "</Events></ArrangerAutomation></Sample></MainSequencer>"
           "</DeviceChain></AudioTrack>";
}

// Its id 7 is the default `group` of `stemTrack`, which is what makes those tracks its members. In
// a set that starts with it, the group is track 0 and the first stem is track 1.
std::string group() { return "<GroupTrack Id=\"7\"><TrackGroupId Value=\"-1\" /><Name><EffectiveName Value=\"Song - AB\" /></Name></GroupTrack>"; }

// `tracks` is pasted in unescaped, so it has to be well-formed XML already.
songbuild::SongBuilder stemSetOf(const std::string& tracks)
{
    return songbuild::SongBuilder(
        ALSDocument::parse("<Ableton><LiveSet><NextPointeeId Value=\"50\" /><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>", "set"));
}

// Counts the direct children of `Tracks`, group track included, and throws on an index past the
// end rather than returning an empty node.
pugi::xml_node trackAt(const songbuild::SongBuilder& builder, size_t index)
{
    return XMLElement::childElements(XMLElement::firstChildNamed(builder.liveSet(), "Tracks")).at(index);
}

}  // namespace

// A file goes to the first track of its kind, even when a later track matches another file by
// name: "Click [noshift]" gets "Click.wav", while "Click 2" gets nothing although "Click 2.wav"
// exists. "Guide Click" counts as a click, so no track is left for the guide file and it gets a
// row of its own.
TEST(ControlStems, StatesPairTracksWithTheFirstFileOfTheirKind)
{
    test::TempDir dir;
    const fs::path set = dir / "Song" / "Song.als";
    // The ".asd" file and the dot file are decoys that must not be paired. "Bass.wav" is a
    // playback stem and must not produce a row.
    for (const char* file : {"Click.wav", "Click 2.wav", "Click.wav.asd", ".Guide.wav", "Guide | Song.wav", "Bass.wav"})
        test::writeBytes(dir / "Song" / "_MultiTracks" / file, "x");
    const songbuild::SongBuilder builder = stemSetOf(group() + stemTrack("Click [noshift]", "7", true, "x") + stemTrack("Click 2") +
                                           stemTrack("Bass") + stemTrack("Guide Click", "-1"));

    const std::vector<songbuild::ControlStemState> states = songbuild::controlStemStates(builder.root(), set);
    // The colour "x" is no number and reads as 69, the same value the guide row has without any
    // track. Rows with a track come first, in set order, followed by the one that has just a file.
    const std::vector<songbuild::ControlStemState> expected = {
        {"Click [noshift]", true, true, true, dir / "Song" / "_MultiTracks" / "Click.wav", 69},
        {"Click 2", true, true, false, std::nullopt, 4},
        {"Guide Click", true, true, false, std::nullopt, 4},
        {"Guide", false, false, false, dir / "Song" / "_MultiTracks" / "Guide | Song.wav", 69},
    };
    EXPECT_EQ(states, expected);

    // With no stem folder beside the set, the three click tracks are still reported, without
    // files. The guide row existed because of its file alone, so it disappears.
    const auto withoutFolder = songbuild::controlStemStates(builder.root(), dir / "Elsewhere" / "Song.als");
    ASSERT_EQ(withoutFolder.size(), 3u);
    for (const auto& state : withoutFolder) EXPECT_FALSE(state.file) << state.name;
}

// Each track but Bass fails one condition: Keys is not muted, Pad is outside the group, and Click
// and Guide are control stems. Bass is reported without its "[noshift]" tag.
TEST(ControlStems, MutedStemNamesAreGroupedPlaybackStems)
{
    const songbuild::SongBuilder builder = stemSetOf(group() + stemTrack("Bass [noshift]", "7", true) + stemTrack("Keys", "7", false) +
                                           stemTrack("Pad", "-1", true) + stemTrack("Click", "7", true) +
                                           stemTrack("Guide", "7", true));
    EXPECT_EQ(songbuild::mutedStemNames(builder.root()), (std::set<std::string>{"Bass"}));
}

// Both functions match on the name without tags, so the key "Click" reaches "Click [noshift]", and
// both return how many tracks really changed.
TEST(ControlStems, MutesAndColoursFollowBaseNames)
{
    songbuild::SongBuilder builder = stemSetOf(group() + stemTrack("Click [noshift]") + stemTrack("Bass", "7", true) + stemTrack("Keys", "7", false, "9"));
    // Bass is already muted and Keys already plays, so Click is the one change counted.
    EXPECT_EQ(songbuild::applyStemMutes(builder.root(), {{"Click", true}, {"Bass", true}, {"Keys", false}}), 1);
    EXPECT_EQ(XMLElement::valueAtPath(trackAt(builder, 1), "DeviceChain/Mixer/Speaker/Manual"), "false");
    EXPECT_EQ(songbuild::applyStemMutes(builder.root(), {}), 0);

    // Colours are clamped to 0 through 69: 100 becomes 69 and -3 becomes 0. Keys already has 9 and
    // is not counted, which gives 2. The clip has to take the new colour along with its track.
    EXPECT_EQ(songbuild::applyStemColors(builder.root(), {{"Click", 100}, {"Bass", -3}, {"Keys", 9}}), 2);
    EXPECT_EQ(XMLElement::valueAtPath(trackAt(builder, 1), "Color"), "69");
    EXPECT_EQ(XMLElement::valueAtPath(trackAt(builder, 1), "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events/AudioClip/Color"), "69");
    EXPECT_EQ(XMLElement::valueAtPath(trackAt(builder, 2), "Color"), "0");
}

// The bool after the set path picks the kind, true for click and false for guide. The result says
// whether the set changed, so the steps run in sequence on one builder: mute, mute again, remove,
// then ask for a track that is gone.
TEST(ControlStems, KeepLeavesOutMutesOrPlaysTheTracksOfOneKind)
{
    songbuild::SongBuilder builder = stemSetOf(group() + stemTrack("Guide 1") + stemTrack("Guide 2") + stemTrack("Bass"));
    EXPECT_FALSE(songbuild::applyControlStemKeep(builder.root(), "/s/Song.als", true, songbuild::StemKeep::leaveOut, std::nullopt,
                                           songbuild::AudioOutput::main()));
    EXPECT_TRUE(songbuild::applyControlStemKeep(builder.root(), "/s/Song.als", false, songbuild::StemKeep::muted, std::nullopt,
                                          songbuild::AudioOutput::main()));
    // Track 2 is "Guide 2", which shows that the mute reaches further than the first guide track.
    EXPECT_EQ(XMLElement::valueAtPath(trackAt(builder, 2), "DeviceChain/Mixer/Speaker/Manual"), "false");
    EXPECT_FALSE(songbuild::applyControlStemKeep(builder.root(), "/s/Song.als", false, songbuild::StemKeep::muted, std::nullopt,
                                           songbuild::AudioOutput::main()))
        << "already muted";
    EXPECT_TRUE(songbuild::applyControlStemKeep(builder.root(), "/s/Song.als", false, songbuild::StemKeep::leaveOut, std::nullopt,
                                          songbuild::AudioOutput::main()));
    EXPECT_EQ(test::trackNamesOf(builder), (Names{"Song - AB", "Bass"}));
    EXPECT_FALSE(songbuild::applyControlStemKeep(builder.root(), "/s/Song.als", false, songbuild::StemKeep::playing, std::nullopt,
                                           songbuild::AudioOutput::main()))
        << "no track and no file";
}

// A missing control stem is made from its file when some stem track has a clip to serve as the
// model. Click goes first in the group and the guide follows it, ahead of the playback stems.
TEST(ControlStems, AddsAStemFromItsFileIntoTheGroupClickFirst)
{
    test::TempDir dir;
    const fs::path set = dir / "Song" / "Song.als";
    const fs::path guideFile = dir / "Song" / "_MultiTracks" / "Guide | Song - AB.wav";
    test::writeBytes(guideFile, "12345");
    songbuild::SongBuilder builder = stemSetOf(group() + stemTrack("Click", "7") + stemTrack("Bass", "7", true, "4", false) + stemTrack("Keys"));

    // Bass has no clip and is muted, so it cannot be the model; Click and Keys both have one.
    ASSERT_TRUE(songbuild::applyControlStemKeep(builder.root(), set, false, songbuild::StemKeep::muted, guideFile,
                                          songbuild::AudioOutput::externalMono(4)));
    EXPECT_EQ(test::trackNamesOf(builder), (Names{"Song - AB", "Click", "Guide", "Bass", "Keys"}));
    const pugi::xml_node guide = trackAt(builder, 2);
    EXPECT_EQ(XMLElement::valueAtPath(guide, "DeviceChain/Mixer/Speaker/Manual"), "false");
    // The stems in this set have colour 4, so 69 shows that the new track does not keep its
    // model's colour.
    EXPECT_EQ(XMLElement::valueAtPath(guide, "Color"), "69");
    // The output channel counts from 1 in the call and from 0 in the set, so mono output 4 is
    // written as M3.
    EXPECT_EQ(XMLElement::valueAtPath(guide, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/M3");
    const pugi::xml_node clip = XMLElement::descendantsNamed(guide, "AudioClip").at(0);
    // The clip is named after the whole file name without its extension, while the track is just
    // "Guide".
    EXPECT_EQ(XMLElement::valueAtPath(clip, "Name"), "Guide | Song - AB");
    EXPECT_EQ(XMLElement::valueAtPath(clip, "Color"), "69");
    EXPECT_EQ(XMLElement::valueAtPath(clip, "SampleRef/FileRef/RelativePath"), "_MultiTracks/Guide | Song - AB.wav");
    // The size is read from the file on disk, which holds the five bytes "12345".
    EXPECT_EQ(XMLElement::valueAtPath(clip, "SampleRef/FileRef/OriginalFileSize"), "5");
    EXPECT_NE(XMLElement::attributeValue(guide, "Id"), "20") << "fresh ids";

    // A click added later goes first in the group.
    songbuild::SongBuilder clickless = stemSetOf(group() + stemTrack("Guide", "7") + stemTrack("Keys"));
    // "Click.wav" was never written in the temporary folder. The stem is added all the same, with
    // a file size of 0.
    ASSERT_TRUE(songbuild::applyControlStemKeep(clickless.root(), set, true, songbuild::StemKeep::playing, dir / "Click.wav",
                                          songbuild::AudioOutput::externalMono(3)));
    EXPECT_EQ(test::trackNamesOf(clickless), (Names{"Song - AB", "Click", "Guide", "Keys"}));
    EXPECT_EQ(XMLElement::valueAtPath(trackAt(clickless, 1), "DeviceChain/Mixer/Speaker/Manual"), "true");
    EXPECT_EQ(XMLElement::valueAtPath(trackAt(clickless, 1), "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events/AudioClip/SampleRef/FileRef/OriginalFileSize"), "0");

    // The one stem here has no clip, so there is no model. The call must return false and leave
    // the track list as it was, with no half-made track in it.
    songbuild::SongBuilder noModel = stemSetOf(group() + stemTrack("Bass", "7", false, "4", false));
    EXPECT_FALSE(songbuild::applyControlStemKeep(noModel.root(), set, true, songbuild::StemKeep::playing, guideFile, songbuild::AudioOutput::main()));
    EXPECT_EQ(test::trackNamesOf(noModel), (Names{"Song - AB", "Bass"}));
}

}  // namespace selvy
