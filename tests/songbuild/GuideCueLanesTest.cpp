/*
 * Checks which cue clips land on a set's guide lanes, at which beat and on which drum pad. Most
 * tests build a set in memory with guideLane and laneSet, fill a GuideLaneCues with sections,
 * meters and cues, and hand both to writeGuideCueClips, which changes the set in place. The result
 * is read back through clipsOnTrack for names and beats, and through laneClips for ids, ends and
 * pad keys. The last test works on files instead, with rewriteGuideCues.
 */
#include "songbuild/BuildFixtures.h"
#include "support/BeatLiterals.h"
#include "songbuild/GuideCueLanes.h"
#include "songbuild/SongBuilder.h"
#include "liveset/SetClips.h"
#include "liveset/XMLElement.h"
#include "racks/GuideSetFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using liveset::TimedName;

using selvy::music::operator""_beat;

namespace {

const std::vector<std::string> kCues = {"INTRO", "VERSE", "CHORUS", "PRE-CHORUS", "SPARE"};

test::GuideTrackSpec guideLane(const std::string& name = "+GUIDE", const std::vector<std::string>& cues = kCues)
{
    test::GuideTrackSpec spec;
    spec.name = name;
    // Pad order decides the keys the tests expect: they count up from 36, so VERSE, the second
    // cue, sits on 37 and SPARE, the fifth, on 40.
    spec.pads = test::padsFor(cues);
    // The spare pad has no clip template: it is free for a user's own recording.
    for (const auto& clip : test::slotClipsFor(spec.pads))
        if (clip.name != "SPARE") spec.slotClips.push_back(clip);
    // An earlier arrangement clip. The expected lists do not hold it, so a write has to replace
    // the lane's clips, not add to them.
    spec.arrangement = {{"OLD", 40, 3}};
    return spec;
}

ALSDocument laneSet(const std::vector<test::GuideTrackSpec>& lanes = {guideLane()})
{
    test::GuideSetBuilder builder;
    return builder.document(lanes);
}

// The nodes are handles into `doc`, not copies, so the document must outlive the returned vector.
std::vector<pugi::xml_node> laneClips(const ALSDocument& doc, const char* lane = "+GUIDE")
{
    return XMLElement::childElements(XMLElement::arrangerEvents(liveset::requireTrack(doc.liveSet(), lane)));
}

// A clip without a key gives "-", which equals no key number and so fails the comparison instead
// of crashing.
std::string key(pugi::xml_node clip) { return XMLElement::valueAtPath(clip, "Notes/KeyTracks/KeyTrack/MidiKey").value_or("-"); }

}  // namespace

TEST(GuideCueClips, CallsSectionsOutOnTheBarBefore)
{
    ALSDocument doc = laneSet();
    songbuild::GuideLaneCues write;
    write.lane = "+GUIDE";
    // The clips must come out in time order although the sections do not. "Pre Chorus 2" finds the
    // PRE-CHORUS pad despite its case, space and number. The Intros at 0 and 0.5 leave one INTRO
    // at 0, and the Verse at 64 gets no callout because it starts at the song's length.
    write.sections = {{48_beat, "Chorus"}, {0_beat, "Intro"}, {16_beat, "verse"}, {35_beat, "Pre Chorus 2"}, {0.5_beat, "Intro"}, {64_beat, "Verse"}};
    // The results show bars of 4 beats before beat 32 and of 3 from there on: 16 is called at 12,
    // 35 at 32. Beat 48 lies inside a bar (lines at 44, 47, 50), so its callout takes the last
    // line before it, 47.
    write.meters = {{0, 201}, {32, 200}};
    write.length = 64;
    write.disabledNames = {"CHORUS"};
    songbuild::writeGuideCueClips(doc.root(), write);

    EXPECT_EQ(liveset::clipsOnTrack(doc.root(), "+GUIDE"),
              (std::vector<TimedName>{{0_beat, "INTRO"}, {12_beat, "VERSE"}, {32_beat, "PRE-CHORUS"}, {47_beat, "CHORUS"}}));
    const auto clips = laneClips(doc);
    ASSERT_EQ(clips.size(), 4u);
    for (size_t i = 0; i < clips.size(); ++i) EXPECT_EQ(XMLElement::attributeValue(clips[i], "Id"), std::to_string(i + 1));
    // A cue clip lasts a quarter beat, so it ends at 12 + 0.25. The loop end counts from the
    // clip's own start.
    EXPECT_EQ(XMLElement::valueAtPath(clips[1], "CurrentEnd"), "12.25");
    EXPECT_EQ(XMLElement::valueAtPath(clips[1], "Loop/LoopEnd"), "0.25");
    EXPECT_EQ(key(clips[1]), "37");
    // A disabled name keeps its clip, only switched off.
    EXPECT_EQ(XMLElement::valueAtPath(clips[3], "Disabled"), "true");
    EXPECT_EQ(XMLElement::valueAtPath(clips[1], "Disabled"), "false");
}

TEST(GuideCueClips, TheLoopGuideNamesTheSectionBefore)
{
    ALSDocument doc = laneSet({guideLane("+LOOPGUIDE")});
    songbuild::GuideLaneCues write;
    write.lane = "+LOOPGUIDE";
    write.sections = {{16_beat, "VERSE"}, {48_beat, "CHORUS"}};
    write.loopGuide = true;
    write.length = 96;
    songbuild::writeGuideCueClips(doc.root(), write);
    // The change at 48 is announced one 4-beat bar ahead under the name of the section that ends
    // there. VERSE has no section before it and CHORUS none after it, so there is no clip at 12 or
    // 92.
    EXPECT_EQ(liveset::clipsOnTrack(doc.root(), "+LOOPGUIDE"), (std::vector<TimedName>{{44_beat, "VERSE"}}));
}

TEST(GuideCueClips, PlacedCuesKeepClearOfCalloutsAndCustomRecordingsShareAPad)
{
    ALSDocument doc = laneSet();
    songbuild::GuideLaneCues write;
    write.lane = "+GUIDE";
    write.sections = {{48_beat, "Chorus"}};
    write.length = 96;
    // The cue at 43.9 would run to 44.15, into the CHORUS callout at 44, and is dropped; the one
    // at 43.75 ends exactly at 44 and stays. Bridge has neither a pad nor a recording, and the
    // Intros at 96 and -1 lie outside the song's 0 to 96.
    write.cues = {{"Pre-Chorus", 20, std::nullopt}, {"Intro", 24, std::nullopt}, {"verse", 43.9, std::nullopt},  {"Verse", 43.75, std::nullopt}, {"My Cue", 60, fs::path("/r/a.wav")},
                  {"MY CUE", 64, fs::path("/r/a.wav")}, {"Other", 68, fs::path("/r/b.wav")}, {"Bridge", 72, std::nullopt},
                  {"Intro", 96, std::nullopt},  {"Intro", -1, std::nullopt}};
    songbuild::writeGuideCueClips(doc.root(), write);

    EXPECT_EQ(liveset::clipsOnTrack(doc.root(), "+GUIDE"),
              (std::vector<TimedName>{{20_beat, "PRE-CHORUS"}, {24_beat, "INTRO"}, {43.75_beat, "VERSE"}, {44_beat, "CHORUS"}, {60_beat, "MY CUE"}, {64_beat, "MY CUE"}}))
        << "the third own recording finds no free pad";
    const auto clips = laneClips(doc);
    ASSERT_EQ(clips.size(), 6u);
    EXPECT_EQ(key(clips[4]), "40") << "the spare pad, the last free one";
    EXPECT_EQ(key(clips[5]), "40");
    const auto pads = XMLElement::descendantsNamed(liveset::requireTrack(doc.liveSet(), "+GUIDE"), "DrumBranch");
    EXPECT_EQ(XMLElement::valueAtPath(pads.back(), "Name/EffectiveName"), "MY CUE");
}

TEST(GuideCueClips, AMissingLaneFailsWithItsName)
{
    ALSDocument doc = laneSet();
    songbuild::GuideLaneCues write;
    // No sections or cues are set, so the lane must be looked up even when there is nothing to
    // write.
    write.lane = "+JUMPGUIDE";
    try {
        songbuild::writeGuideCueClips(doc.root(), write);
        FAIL() << "no error";
    } catch (const liveset::BuildError& error) {
        EXPECT_STREQ(error.what(), "Template track \u201C+JUMPGUIDE\u201D not found.");
    }
}

TEST(GuideCueClips, TheGuideTestSetPlaysEveryTemplateOnceThenTheCustomRecordings)
{
    test::TempDir dir;
    test::GuideSetBuilder guides;
    test::GuideTrackSpec lane;
    lane.pads = test::padsFor({"VERSE", "INTRO", "COUNTIN 4", "SPARE"});
    lane.slotClips = {{"VERSE", 36}, {"INTRO", 37}, {"COUNTIN 4", 38}};
    test::writeBytes(dir / "template.xml", test::templateSetXML(guides.track(lane)));
    ALSDocument::parse(test::readBytes(dir / "template.xml"), "template").write(dir / "Template.als");

    const fs::path out = songbuild::rewriteGuideCues(dir / "Template.als", dir / "Guide Cue Test.als", {{"Hey", dir / "hey.wav"}}, {});
    EXPECT_EQ(out, dir / "Guide Cue Test.als");
    const ALSDocument test = ALSDocument::load(out);
    // Cues follow every 2 beats from beat 4, INTRO ahead of VERSE although the pads hold them the
    // other way round. COUNTIN 4 gets no clip despite its template.
    EXPECT_EQ(liveset::clipsOnTrack(test.root(), "+GUIDE"), (std::vector<TimedName>{{4_beat, "INTRO"}, {6_beat, "VERSE"}, {8_beat, "HEY"}}));
    EXPECT_EQ(liveset::clipsOnTrack(test.root(), "TEMPO"), (std::vector<TimedName>{{0_beat, "120 BPM"}}));
    EXPECT_EQ(XMLElement::valueAtPath(XMLElement::childElements(XMLElement::arrangerEvents(liveset::requireTrack(test.liveSet(), "TEMPO"))).at(0),
                                      "CurrentEnd"),
              "14");
}

}  // namespace selvy
