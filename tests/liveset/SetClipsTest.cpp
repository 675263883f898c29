/*
 * Feeds small sets, written as text by the fixtures, to the clip readers and compares the clips
 * they report. A track is looked up by the beginning of its name, its arrangement container is
 * found, and the readable, named clips in it come back ordered by start. A last test runs the same
 * readers on a real set from the corpus and is skipped where there is no corpus.
 */
#include "liveset/SetClips.h"
#include "support/BeatLiterals.h"

#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"
#include "SetFixtures.h"

#include <gtest/gtest.h>

namespace selvy {

using namespace liveset;
using test::clipXML;
using test::parseSet;
using test::trackXML;
using selvy::music::operator""_beat;


TEST(SetClips, ClipsOnTrackListsNamedClipsByStart)
{
    // The clips are out of order on purpose. Three drop out: the one without a name, the one with
    // an empty name and the one starting at "x". A name of one space is kept as it stands, and
    // MidiClipSlot shows that an element name must match in full, not just begin with MidiClip.
    const std::string clips = clipXML("MidiClip", "16", nullptr) + clipXML("MidiClip", "0", "Verse") + clipXML("MidiClip", "8", "Chorus") +
                              clipXML("MidiClip", "x", "Unreadable") + clipXML("MidiClip", "12", "") + clipXML("MidiClip", "4", " ") +
                              clipXML("MidiClip", "8", "Chorus 2") + "<MidiClipSlot/>";
    const ALSDocument doc = parseSet(trackXML("MidiTrack", "SECTIONS +CC", clips));
    const std::vector<TimedName> expected{{0_beat, "Verse"}, {4_beat, " "}, {8_beat, "Chorus"}, {8_beat, "Chorus 2"}};
    EXPECT_EQ(clipsOnTrack(doc.root(), "SECTIONS"), expected);
}

TEST(SetClips, ClipsOnTrackReadsAudioClipsAndIsEmptyWithoutTrackOrContainer)
{
    // An audio track named like the guide lane is a stem, no lane: a lookup by the lane's name
    // passes it by.
    const ALSDocument doc = parseSet(trackXML("AudioTrack", "+GUIDE Voice", clipXML("AudioClip", "1", "Stem")) +
                                     trackXML("AudioTrack", "Vox Guide", clipXML("AudioClip", "2.5", "Intro")) +
                                     "<MidiTrack><Name><EffectiveName Value='Bare'/></Name></MidiTrack>");
    EXPECT_TRUE(clipsOnTrack(doc.root(), "+GUIDE").empty());
    EXPECT_EQ(clipsOnTrack(doc.root(), "Vox"), (std::vector<TimedName>{{2.5_beat, "Intro"}}));
    // "Bare" has a name but no device chain, so the lookup finds the track and the missing
    // container gives an empty list, the same answer as for no track at all.
    EXPECT_TRUE(clipsOnTrack(doc.root(), "Bare").empty());
    EXPECT_TRUE(clipsOnTrack(doc.root(), "Missing").empty());
}

TEST(SetClips, TrackHasClipsLooksOnlyAtClipElementsInTheContainer)
{
    const ALSDocument doc = parseSet(trackXML("AudioTrack", "Full", clipXML("AudioClip", "0", nullptr)) +
                                     trackXML("AudioTrack", "Empty", "<Other/>") + "<AudioTrack/>");
    EXPECT_TRUE(trackHasClips(trackNamed(doc.root(), "Full")));
    EXPECT_FALSE(trackHasClips(trackNamed(doc.root(), "Empty")));
    // The last track has no name to look it up by, so it is taken by its position.
    EXPECT_FALSE(trackHasClips(XMLElement::childElements(XMLElement::firstChildNamed(doc.liveSet(), "Tracks")).back()));
}

TEST(SetClips, RealSetListsArrangementClipsButNotTakeLanes)
{
    SKIP_WITHOUT_CORPUS();
    const ALSDocument doc = ALSDocument::load(test::corpusDir() / "als" / "live11-vocal.als");
    EXPECT_EQ(clipsOnTrack(doc.root(), "1-Audio"), (std::vector<TimedName>{{159.5625_beat, "Audio 3"}}));
    EXPECT_EQ(clipsOnTrack(doc.root(), "2-"), (std::vector<TimedName>{{0_beat, "helios 2"}}));
    EXPECT_TRUE(trackHasClips(trackNamed(doc.root(), "1-Audio")));
}

}  // namespace selvy
