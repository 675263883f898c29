/*
 * Checks how a song's control lanes are chosen, routed, renamed, removed and moved, and how an OSC
 * command clip is written. setWithLocatorsOf wraps hand-made tracks in a minimal set, a songbuild
 * function changes it in place through the builder's root, and the tests compare track names in
 * order or read outputs with target. Lanes are found by track name, but the rule differs: some
 * functions take a prefix, others need a whole word or the exact name. Track type counts too, as
 * return and audio tracks may carry the same names.
 */
#include "songbuild/BuildFixtures.h"
#include "support/BeatLiterals.h"
#include "songbuild/CommandLanes.h"
#include "songbuild/LaneTracks.h"
#include "songbuild/SongBuilder.h"
#include "liveset/SetClips.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

namespace selvy {

using Names = std::vector<std::string>;

using selvy::music::operator""_beat;

namespace {

// The device a guide lane carries marks its variant: a drum rack, or the AbleSet Cues plugin
// below.
const std::string kRack = "<DrumGroupDevice Id=\"5\" />";
const std::string kCuesPlugin = "<PluginDevice Id=\"6\"><PlugName Value=\"AbleSet Cues\" /></PluginDevice>";

/// A set whose tracks are `tracks` (built with `test::templateTrack`) plus the OSC lane.
songbuild::SongBuilder setWithLocatorsOf(const std::string& tracks)
{
    // The tracks appear in the order given, so their position in `tracks` is the index that target
    // expects.
    return songbuild::SongBuilder(ALSDocument::parse(
        "<Ableton><LiveSet><Tracks>" + tracks + "</Tracks><Locators><Locators /></Locators></LiveSet></Ableton>", "set"));
}

// The routing test relies on this order: 0 and 1 are the two +GUIDE variants, 2 is +LOOPGUIDE, 3
// is +GUIDEX and 4 is +JUMPGUIDE. Tracks appended by a test start at 5.
std::string guideVariants()
{
    return test::templateTrack("MidiTrack", "+GUIDE", "", "", kRack) +
           test::templateTrack("MidiTrack", "+GUIDE +OSC [/cues/say] [single] [playing]", "", "", kCuesPlugin) +
           test::templateTrack("MidiTrack", "+LOOPGUIDE", "", "", kRack) +
           test::templateTrack("MidiTrack", "+GUIDEX", "", "", kRack) +
           test::templateTrack("MidiTrack", "+JUMPGUIDE +OSC [/cues/say]", "", "", kCuesPlugin);
}

std::string target(const songbuild::SongBuilder& builder, size_t index)
{
    // Tracks of every type count towards the index. One past the end throws, and a track without a
    // routing target gives "?".
    const auto tracks = XMLElement::childElements(XMLElement::firstChildNamed(builder.liveSet(), "Tracks"));
    return XMLElement::valueAtPath(tracks.at(index), "DeviceChain/AudioOutputRouting/Target").value_or("?");
}

}  // namespace

TEST(LaneTracks, KeepsTheGuideVariantOfTheChosenHost)
{
    {
        songbuild::SongBuilder builder = setWithLocatorsOf(guideVariants());
        // Without the plugin both +OSC lanes go, +JUMPGUIDE included, although it has no rack
        // version to take its place.
        songbuild::keepGuideLaneVariant(builder.root(), false);
        EXPECT_EQ(test::trackNamesOf(builder), (Names{"+GUIDE", "+LOOPGUIDE", "+GUIDEX"}));
    }
    {
        songbuild::SongBuilder builder = setWithLocatorsOf(guideVariants());
        // With the plugin the plain +GUIDE goes. +LOOPGUIDE has just a rack version and stays
        // either way, and +GUIDEX is no guide lane despite its beginning.
        songbuild::keepGuideLaneVariant(builder.root(), true);
        EXPECT_EQ(test::trackNamesOf(builder), (Names{"+GUIDE +OSC [/cues/say] [single] [playing]", "+LOOPGUIDE", "+GUIDEX",
                                           "+JUMPGUIDE +OSC [/cues/say]"}));
    }
}

TEST(LaneTracks, RoutesByPrefixAndReturnsByWord)
{
    songbuild::SongBuilder builder = setWithLocatorsOf(guideVariants() + test::templateTrack("ReturnTrack", "+GUIDE return") +
                                     test::templateTrack("ReturnTrack", "A-TRACKS +G:TRACKS") +
                                     test::templateTrack("ReturnTrack", "Tracks Bus") + test::templateTrack("ReturnTrack", "FX"));
    // Channels count from 1 and Live's mono targets from 0, so channel 4 becomes M3.
    songbuild::routeControlTrack(builder.root(), "+GUIDE", songbuild::AudioOutput::externalMono(4));
    EXPECT_EQ(target(builder, 0), "AudioOut/External/M3");
    EXPECT_EQ(target(builder, 1), "AudioOut/External/M3");
    EXPECT_EQ(target(builder, 3), "AudioOut/External/M3") << "+GUIDEX has the prefix";
    EXPECT_EQ(target(builder, 2), "AudioOut/Main");
    EXPECT_EQ(target(builder, 5), "AudioOut/Main") << "return tracks are not control tracks";

    // A return track cannot be sent to a group, so this call must leave it on the main output.
    songbuild::routeMatchingReturns(builder.root(), "TRACKS", songbuild::AudioOutput::groupTrack());
    EXPECT_EQ(target(builder, 6), "AudioOut/Main");
    // Channel 5 opens the third stereo pair, and pairs count from 0: (5 - 1) / 2 = 2, hence S2.
    // The word matches in any case, so "Tracks Bus" is routed too.
    songbuild::routeMatchingReturns(builder.root(), "TRACKS", songbuild::AudioOutput::externalStereo(5));
    EXPECT_EQ(target(builder, 6), "AudioOut/External/S2");
    EXPECT_EQ(target(builder, 7), "AudioOut/External/S2");
    EXPECT_EQ(target(builder, 8), "AudioOut/Main");
    EXPECT_EQ(target(builder, 4), "AudioOut/Main");
}

TEST(LaneTracks, RemovesAndRenamesByPrefixButNeverReturns)
{
    songbuild::SongBuilder builder = setWithLocatorsOf(test::templateTrack("MidiTrack", "CLICK") + test::templateTrack("MidiTrack", "CLICK 2") +
                                     test::templateTrack("MidiTrack", "TEMPO") + test::templateTrack("ReturnTrack", "CLICK R"));
    // A blank new name is ignored. Had it been applied, the next call would find no track starting
    // with CLICK.
    songbuild::renameControlTracks(builder.root(), {{"CLICK", "   "}});
    // The new name is trimmed and replaces the whole old one, not just the prefix, so "CLICK 2"
    // loses its number and two tracks end up alike.
    songbuild::renameControlTracks(builder.root(), {{"CLICK", "  Metronome\t"}});
    EXPECT_EQ(test::trackNamesOf(builder), (Names{"Metronome", "Metronome", "TEMPO", "CLICK R"}));
    songbuild::removeTracksWithPrefixes(builder.root(), {"Metro", "CLICK"});
    EXPECT_EQ(test::trackNamesOf(builder), (Names{"TEMPO", "CLICK R"}));
    // An empty prefix list must remove nothing.
    songbuild::removeTracksWithPrefixes(builder.root(), {});
    EXPECT_EQ(test::trackNamesOf(builder).size(), 2u);
}

// A download's stems may be named like the lanes (in capitals too): switching a lane off,
// renaming, routing or moving it never touches them.
TEST(LaneTracks, StemsNamedLikeTheLanesAreNeverTakenForThem)
{
    // Stems are audio tracks and lanes are MIDI tracks, and that type is what tells them apart. In
    // stems + lanes the stems take indexes 0 and 1 and the lanes 2 and 3.
    const std::string stems = test::templateTrack("AudioTrack", "CLICK") + test::templateTrack("AudioTrack", "SECTIONS");
    const std::string lanes = test::templateTrack("MidiTrack", "CLICK") + test::templateTrack("MidiTrack", "SECTIONS +CC");
    {
        songbuild::SongBuilder builder = setWithLocatorsOf(stems + lanes);
        songbuild::removeTracksWithPrefixes(builder.root(), {"CLICK", "SECTIONS"});
        EXPECT_EQ(test::trackNamesOf(builder), (Names{"CLICK", "SECTIONS"}));
        // The names alone could not show which pair was removed, as the lanes share their
        // beginnings with the stems; no MIDI track may be left.
        EXPECT_TRUE(XMLElement::childrenNamed(XMLElement::firstChildNamed(builder.liveSet(), "Tracks"), "MidiTrack").empty());
    }
    {
        songbuild::SongBuilder builder = setWithLocatorsOf(stems + lanes);
        songbuild::renameControlTracks(builder.root(), {{"CLICK", "Metronome"}});
        EXPECT_EQ(test::trackNamesOf(builder), (Names{"CLICK", "SECTIONS", "Metronome", "SECTIONS +CC"}));
    }
    {
        songbuild::SongBuilder builder = setWithLocatorsOf(stems + lanes);
        songbuild::routeControlTrack(builder.root(), "CLICK", songbuild::AudioOutput::externalMono(4));
        EXPECT_EQ(target(builder, 0), "AudioOut/Main");
        EXPECT_EQ(target(builder, 2), "AudioOut/External/M3");
    }
    {
        songbuild::SongBuilder builder = setWithLocatorsOf(test::templateTrack("MidiTrack", "+GUIDE") + stems + lanes);
        songbuild::moveGuideLanesAfterSections(builder.root());
        // +GUIDE lands after the MIDI lane "SECTIONS +CC", not after the audio stem "SECTIONS"
        // that comes first.
        EXPECT_EQ(test::trackNamesOf(builder), (Names{"CLICK", "SECTIONS", "CLICK", "SECTIONS +CC", "+GUIDE"}));
    }
}

TEST(LaneTracks, MovesTheGuideLanesBelowTheSections)
{
    songbuild::SongBuilder builder = setWithLocatorsOf(
        test::templateTrack("MidiTrack", "+JUMPGUIDE x") + test::templateTrack("MidiTrack", "+GUIDEX") +
        test::templateTrack("MidiTrack", "SONG TITLE") + test::templateTrack("MidiTrack", "SECTIONS +CC") +
        test::templateTrack("MidiTrack", "TEMPO") + test::templateTrack("MidiTrack", "+GUIDE +OSC [/cues/say]") +
        test::templateTrack("MidiTrack", "+GUIDE"));
    songbuild::moveGuideLanesAfterSections(builder.root());
    // The first +GUIDE track and then +JUMPGUIDE follow the sections, whatever their order before.
    // +GUIDEX stays because the name must match as a whole word, and the second +GUIDE stays
    // because one track per lane moves.
    EXPECT_EQ(test::trackNamesOf(builder), (Names{"+GUIDEX", "SONG TITLE", "SECTIONS +CC", "+GUIDE +OSC [/cues/say]", "+JUMPGUIDE x", "TEMPO",
                                       "+GUIDE"}));
    const songbuild::SongBuilder noSections = setWithLocatorsOf(test::templateTrack("MidiTrack", "+GUIDE"));
    // Without a SECTIONS lane there is nothing to move behind, so the order stays as it is.
    songbuild::moveGuideLanesAfterSections(noSections.root());
    EXPECT_EQ(test::trackNamesOf(noSections), (Names{"+GUIDE"}));
}

TEST(OscCommandLane, OneHalfBeatClipNamedWithTheCommand)
{
    songbuild::SongBuilder builder = setWithLocatorsOf(test::templateTrack("MidiTrack", "OSC Commands +OSC", test::paletteMidiClip("x", 41),
                                                         "<MidiClip Id=\"1\" />"));
    // The negative last argument still gives a clip at beat 0. The quotes and the ampersand must
    // come back unchanged from the clip's name.
    songbuild::writeOscCommandClips(builder.root(), "/setlist/jump \"Intro\" & go", -2);
    EXPECT_EQ(liveset::clipsOnTrack(builder.root(), "OSC Commands +OSC"),
              (std::vector<liveset::TimedName>{{0_beat, "/setlist/jump \"Intro\" & go"}}));
    const pugi::xml_node clip = XMLElement::childElements(XMLElement::arrangerEvents(builder.requireTrack("OSC Commands +OSC"))).at(0);
    EXPECT_EQ(XMLElement::valueAtPath(clip, "CurrentEnd"), "0.5");
    // The colour comes from the lane's palette clip, while the arrangement clip that was there
    // before is replaced.
    EXPECT_EQ(XMLElement::valueAtPath(clip, "Color"), "41");
    EXPECT_EQ(XMLElement::attributeValue(clip, "Id"), "0");

    // This lane needs its exact name: one extra word and it counts as missing, unlike the prefix
    // matches above.
    songbuild::SongBuilder noLane = setWithLocatorsOf(test::templateTrack("MidiTrack", "OSC Commands +OSC x"));
    EXPECT_THROW(songbuild::writeOscCommandClips(noLane.root(), "/x", 0), liveset::BuildError);
}

}  // namespace selvy
