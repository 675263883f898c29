/*
 * Checks the writers for the SONG TITLE, TEMPO and TIME SIG tracks and the readers that get tempo
 * and meter back from a saved set. Writers for tempo and meter have two results: the clips, which
 * a flag can turn off, and the automation envelope on the main track, which is written either way.
 * In the fixture template the tempo envelope aims at target 8 and the meter envelope at 9, and the
 * tests look them up by those ids. Times far below 0 mark the value that holds from before the
 * song.
 */
#include "songbuild/BuildFixtures.h"
#include "songbuild/SongBuilder.h"
#include "songbuild/TempoAndMeterWriters.h"
#include "liveset/SetClips.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "support/BeatLiterals.h"
#include "support/TestSupport.h"
#include "support/TestValues.h"
#include "support/TimingPrinters.h"

#include <functional>
#include <gtest/gtest.h>

namespace selvy {

using liveset::TimedName;

using selvy::music::operator""_beat;

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

/// (Time, Value) of the events aimed at the automation target `id`, in document order.
Events envelopeEvents(pugi::xml_node root, const std::string& id)
{
    Events events;
    for (pugi::xml_node envelope : XMLElement::descendantsNamed(root, "AutomationEnvelope")) {
        // Envelopes for other parameters share the tree, so the target id is what tells them
        // apart.
        if (XMLElement::valueAtPath(envelope, "EnvelopeTarget/PointeeId") != id) continue;
        int expectedId = 0;
        for (pugi::xml_node event : XMLElement::childElements(XMLElement::elementAtPath(envelope, "Automation/Events"))) {
            // Ids must count from 0 within the envelope. Checking it here covers every test that
            // reads events through this helper.
            EXPECT_EQ(XMLElement::attributeValue(event, "Id"), std::to_string(expectedId++));
            events.emplace_back(event.attribute("Time").value(), event.attribute("Value").value());
        }
    }
    return events;
}

using test::arrangedClips;

}  // namespace

TEST(SongTitleClip, IsOneUpperCasedClipOverTheWholeSongThatReadsBackUnescaped)
{
    songbuild::SongBuilder builder(test::templateSet());
    builder.requireTrack("SONG TITLE");
    // A clip left over on the track, which the writer has to remove: the count of 1 below would
    // otherwise be 2.
    XMLElement::arrangerEvents(builder.requireTrack("SONG TITLE")).append_child("MidiClip");
    // Markup characters, quotes and an accented letter together: the title must be upper-cased
    // beyond ASCII, é to É, and be escaped exactly once.
    songbuild::writeSongTitleClip(builder.root(), "Rock & <Roll> \"Live\" café", 212.5_beat);

    EXPECT_EQ(liveset::clipsOnTrack(builder.root(), "SONG TITLE"), (std::vector<TimedName>{{0_beat, "ROCK & <ROLL> \"LIVE\" CAFÉ"}}));
    const auto clips = arrangedClips(builder, "SONG TITLE");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(test::valueAt(clips[0], "CurrentEnd"), "212.5");
    EXPECT_EQ(test::valueAt(clips[0], "Loop/LoopEnd"), "212.5");
    EXPECT_EQ(test::valueAt(clips[0], "Color"), "69");
    EXPECT_EQ(XMLElement::attributeValue(clips[0], "Id"), "0");
}

TEST(ControlTrackWriters, ATemplateWithoutTheTrackFailsWithItsName)
{
    struct Case {
        const char* track;
        std::function<void(pugi::xml_node)> write;
    };
    const Case cases[] = {
        {"SONG TITLE", [](pugi::xml_node root) { songbuild::writeSongTitleClip(root, "x", 8_beat); }},
        {"TEMPO", [](pugi::xml_node root) { songbuild::writeTempoTrack(root, {}, true, 8_beat, 120); }},
        {"TIME SIG", [](pugi::xml_node root) { songbuild::writeTimeSignatureClips(root, {}, true, 8_beat); }},
    };
    for (const Case& c : cases) {
        std::string xml = test::templateSetXML();
        const std::string name = "<EffectiveName Value=\"" + std::string(c.track) + "\" />";
        // Renaming the track in the XML text makes the lookup by name fail. Should the fixture's
        // spelling change, find returns npos and replace throws, so a case cannot run against an
        // unchanged template unnoticed.
        xml.replace(xml.find(name), name.size(), "<EffectiveName Value=\"Renamed\" />");
        ALSDocument doc = ALSDocument::parse(xml, "template");
        try {
            // The lists are empty on purpose: a missing track has to be reported even when there
            // is nothing to write but the defaults.
            c.write(doc.root());
            ADD_FAILURE() << c.track << ": no error";
        } catch (const liveset::BuildError& error) {
            EXPECT_EQ(std::string(error.what()), "Template track \u201C" + std::string(c.track) + "\u201D not found.");
        }
    }
}

TEST(TempoTrack, WritesOneWarpedClipPerSegmentAndTheStepAutomation)
{
    songbuild::SongBuilder builder(test::templateSet());
    // The second segment has no successor, so its clip runs to the end at 200.
    songbuild::writeTempoTrack(builder.root(), {{0, 120}, {64, 140}}, true, 200_beat, 120);

    EXPECT_EQ(liveset::clipsOnTrack(builder.root(), "TEMPO"), (std::vector<TimedName>{{0_beat, "120 BPM"}, {64_beat, "140 BPM"}}));
    const auto clips = arrangedClips(builder, "TEMPO");
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(XMLElement::attributeValue(clips[0], "Id"), "1");
    EXPECT_EQ(XMLElement::attributeValue(clips[1], "Id"), "2");
    EXPECT_EQ(XMLElement::attributeValue(clips[1], "Time"), "64");
    EXPECT_EQ(test::valueAt(clips[1], "CurrentEnd"), "200");
    EXPECT_EQ(test::valueAt(clips[0], "IsSongTempoLeader"), "true");
    const auto markers = XMLElement::descendantsNamed(clips[0], "WarpMarker");
    EXPECT_EQ(XMLElement::attributeValue(markers[0], "SecTime"), "0");
    // 0.015625 s is 1/32 of a beat at 120 BPM: 0.03125 * 60 / 120. The marker pair is what gives
    // the clip its tempo, so this value has to follow the BPM.
    EXPECT_EQ(XMLElement::attributeValue(markers[1], "SecTime"), "0.015625");
    // The copies play the template's blank file from the template project.
    EXPECT_EQ(test::valueAt(clips[0], "SampleRef/FileRef/RelativePathType"), "1");
    EXPECT_EQ(test::valueAt(clips[0], "SampleRef/FileRef/RelativePath"),
              "../../../LIVE PLAYING/Tracks Template Project/Samples/Blank Audio File (Tempo).aif");

    // A change is a pair of events on one beat, the old value and then the new one. With 140 alone
    // at 64 the envelope would ramp from 120 over the whole first segment.
    EXPECT_EQ(envelopeEvents(builder.root(), "8"),
              (Events{{"-63072000", "120"}, {"64", "120"}, {"64", "140"}, {"200", "140"}}));
    // The reader undoes this: the early event comes back as beat 0, the pair as one point, and the
    // closing event at 200 is dropped.
    EXPECT_EQ(liveset::tempoEvents(builder.root()), (std::vector<TempoMap::Point>{{0, 120}, {64, 140}}));
    EXPECT_EQ(test::valueAt(builder.root(), "LiveSet/MainTrack/DeviceChain/Mixer/Tempo/Manual"), "120");
}

TEST(TempoTrack, AutomationStaysInTimeOrder)
{
    struct Case {
        const char* what;
        std::vector<TempoMap::Point> points;
        music::BeatPosition end;
        Events expected;
        std::vector<TimedName> clips;
    };
    // Each point after the first adds an old and new pair, and a closing event repeats the value
    // in force at the end. Two points on beat 32 thus give four events there, 100, 110, 110, 120,
    // but one clip, for the last of them. A point at 128 past the end at 96 keeps its events after
    // the closing one and gets no clip. A first point at 8 is held from the start, though its clip
    // begins at 8.
    const Case cases[] = {
        {"no points: the song tempo", {}, 96_beat, {{"-63072000", "92.5"}, {"96", "92.5"}}, {{0_beat, "92.5 BPM"}}},
        {"two points on one beat", {{0, 100}, {32, 110}, {32, 120}}, 96_beat,
         {{"-63072000", "100"}, {"32", "100"}, {"32", "110"}, {"32", "110"}, {"32", "120"}, {"96", "120"}},
         {{0_beat, "100 BPM"}, {32_beat, "120 BPM"}}},
        {"a point at the end", {{0, 100}, {96, 130}}, 96_beat,
         {{"-63072000", "100"}, {"96", "100"}, {"96", "130"}, {"96", "130"}}, {{0_beat, "100 BPM"}}},
        {"a point past the end", {{0, 100}, {64, 110}, {128, 130}}, 96_beat,
         {{"-63072000", "100"}, {"64", "100"}, {"64", "110"}, {"96", "110"}, {"128", "110"}, {"128", "130"}},
         {{0_beat, "100 BPM"}, {64_beat, "110 BPM"}}},
        {"first point later than 0", {{8, 90}}, 16_beat, {{"-63072000", "90"}, {"16", "90"}}, {{8_beat, "90 BPM"}}},
        {"points out of order", {{32, 110}, {0, 100}}, 64_beat,
         {{"-63072000", "100"}, {"32", "100"}, {"32", "110"}, {"64", "110"}}, {{0_beat, "100 BPM"}, {32_beat, "110 BPM"}}},
    };
    for (const Case& c : cases) {
        songbuild::SongBuilder builder(test::templateSet());
        // 92.5 is the song tempo for all cases, but it shows up just where there are no points.
        songbuild::writeTempoTrack(builder.root(), c.points, true, c.end, 92.5);
        const Events events = envelopeEvents(builder.root(), "8");
        EXPECT_EQ(events, c.expected) << c.what;
        // Times are compared as numbers, since as text "128" would sort before "96". Equal
        // neighbours are allowed because a step puts two events on one beat.
        for (size_t i = 1; i < events.size(); ++i)
            EXPECT_LE(*music::parseNumber(events[i - 1].first), *music::parseNumber(events[i].first)) << c.what << " event " << i;
        EXPECT_EQ(liveset::clipsOnTrack(builder.root(), "TEMPO"), c.clips) << c.what;
    }
}

TEST(TempoTrack, WithoutClipsStillWritesTheTempo)
{
    songbuild::SongBuilder builder(test::templateSet());
    // The flag governs the clips alone: the automation and the manual tempo are still needed for
    // the song to play at its speed.
    songbuild::writeTempoTrack(builder.root(), {{0, 128}}, false, 32_beat, 128);
    EXPECT_TRUE(arrangedClips(builder, "TEMPO").empty());
    EXPECT_EQ(envelopeEvents(builder.root(), "8"), (Events{{"-63072000", "128"}, {"32", "128"}}));
    EXPECT_EQ(test::valueAt(builder.root(), "LiveSet/MainTrack/DeviceChain/Mixer/Tempo/Manual"), "128");
}

TEST(TempoTrack, WithoutAPaletteClipFailsBeforeChangingAnything)
{
    std::string xml = test::templateSetXML();
    xml.replace(xml.find(test::tempoPaletteClip()), test::tempoPaletteClip().size(), "");
    ALSDocument doc = ALSDocument::parse(xml, "template");
    // An existing clip that must outlive the failed call. It shows that the palette is looked up
    // before the track is cleared.
    XMLElement::arrangerEvents(liveset::requireTrack(doc.liveSet(), "TEMPO")).append_child("AudioClip");
    try {
        songbuild::writeTempoTrack(doc.root(), {{0, 120}}, true, 8_beat, 120);
        FAIL() << "no error";
    } catch (const liveset::BuildError& error) {
        EXPECT_STREQ(error.what(), "Clip container for track \u201CTEMPO palette clip\u201D not found.");
    }
    EXPECT_EQ(XMLElement::childElements(XMLElement::arrangerEvents(liveset::requireTrack(doc.liveSet(), "TEMPO"))).size(), 1u);
    // 100 is the template's own tempo, so the envelope was not touched before the error either.
    EXPECT_EQ(envelopeEvents(doc.root(), "8"), (Events{{"-63072000", "100"}}));
}

TEST(TempoAutomation, WithoutAnEnvelopeWritesNothing)
{
    std::string xml = test::templateSetXML();
    const std::string target = "<PointeeId Value=\"8\" />";
    // Aims the template's one tempo envelope at another target, so nothing is left for the tempo
    // writer to fill. It must then neither throw nor overwrite the envelope that belongs to 77.
    xml.replace(xml.find(target), target.size(), "<PointeeId Value=\"77\" />");
    ALSDocument doc = ALSDocument::parse(xml, "template");
    songbuild::writeTempoAutomation(doc.root(), {{0, 120}}, 32_beat, 120);
    EXPECT_EQ(envelopeEvents(doc.root(), "77"), (Events{{"-63072000", "100"}}));
}

TEST(TimeSignatureTrack, WritesNamedClipsPerMeterAndTheEnumAutomation)
{
    songbuild::SongBuilder builder(test::templateSet());
    // 6 = 6 + 99 * 0 is 7/1, by the rule (numerator - 1) + 99 * log2(denominator).
    songbuild::writeTimeSignatureClips(builder.root(), {{0, 201}, {32, 302}, {56, 6}}, true, 64_beat);

    EXPECT_EQ(liveset::clipsOnTrack(builder.root(), "TIME SIG"),
              (std::vector<TimedName>{{0_beat, "4/4"}, {32_beat, "6/8"}, {56_beat, "7/1"}}));
    const auto clips = arrangedClips(builder, "TIME SIG");
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(XMLElement::attributeValue(clips[1], "Id"), "2");
    EXPECT_EQ(test::valueAt(clips[1], "CurrentEnd"), "56");
    // Loop times are relative to the clip: 56 - 32 = 24, while CurrentEnd above is a song
    // position.
    EXPECT_EQ(test::valueAt(clips[1], "Loop/LoopEnd"), "24");
    EXPECT_EQ(test::valueAt(clips[1], "Loop/OutMarker"), "24");

    // Meter values are enumerated and do not ramp, so one event per change is enough: no pairs as
    // in the tempo envelope, and no closing event.
    EXPECT_EQ(envelopeEvents(builder.root(), "9"), (Events{{"-63072000", "201"}, {"32", "302"}, {"56", "6"}}));
    EXPECT_EQ(liveset::timeSignatureEvents(builder.root()),
              (std::vector<liveset::TimeSignatureEvent>{{0, 201}, {32, 302}, {56, 6}}));
    EXPECT_EQ(test::valueAt(builder.root(), "LiveSet/MainTrack/DeviceChain/Mixer/TimeSignature/Manual"), "201");
}

TEST(TimeSignatureTrack, EdgeCases)
{
    {
        songbuild::SongBuilder builder(test::templateSet());
        // With no meters the song counts as 4/4, in the clip as well as in the automation.
        songbuild::writeTimeSignatureClips(builder.root(), {}, true, 16_beat);
        EXPECT_EQ(liveset::clipsOnTrack(builder.root(), "TIME SIG"), (std::vector<TimedName>{{0_beat, "4/4"}}));
        EXPECT_EQ(envelopeEvents(builder.root(), "9"), (Events{{"-63072000", "201"}}));
    }
    {
        // A meter list that starts late still holds its meter from the beginning of time; an
        // unreadable denominator shows as 0.
        songbuild::SongBuilder builder(test::templateSet());
        // 9902 = 2 + 99 * 100, so the numerator is 3 and the denominator would be 2 to the power
        // of 100. Just the clip's name falls back to 0; the automation keeps the number as given.
        songbuild::writeTimeSignatureClips(builder.root(), {{8, 302}, {16, 9902}}, true, 24_beat);
        EXPECT_EQ(liveset::clipsOnTrack(builder.root(), "TIME SIG"), (std::vector<TimedName>{{8_beat, "6/8"}, {16_beat, "3/0"}}));
        EXPECT_EQ(envelopeEvents(builder.root(), "9"), (Events{{"-63072000", "302"}, {"16", "9902"}}));
        EXPECT_EQ(test::valueAt(builder.root(), "LiveSet/MainTrack/DeviceChain/Mixer/TimeSignature/Manual"), "302");
    }
    {
        songbuild::SongBuilder builder(test::templateSet());
        songbuild::writeTimeSignatureClips(builder.root(), {{0, 201}, {16, 302}}, false, 24_beat);
        EXPECT_TRUE(arrangedClips(builder, "TIME SIG").empty());
        EXPECT_EQ(envelopeEvents(builder.root(), "9"), (Events{{"-63072000", "201"}, {"16", "302"}}));
    }
    {
        std::string xml = test::templateSetXML();
        const std::string palette = test::paletteMidiClip("4/4", 16);
        // Removes the palette clip that new clips are copied from. Unlike the TEMPO writer, which
        // throws in this case, this one skips the clips and goes on to write the automation.
        xml.replace(xml.find(palette), palette.size(), "");
        songbuild::SongBuilder builder(ALSDocument::parse(xml, "template"));
        XMLElement::arrangerEvents(builder.requireTrack("TIME SIG")).append_child("MidiClip");
        songbuild::writeTimeSignatureClips(builder.root(), {{0, 302}}, true, 24_beat);
        EXPECT_EQ(arrangedClips(builder, "TIME SIG").size(), 1u) << "old clips stay without a palette";
        EXPECT_EQ(envelopeEvents(builder.root(), "9"), (Events{{"-63072000", "302"}}));
    }
}

TEST(TimingReaders, ReadBackWhatWasSavedAndNothingFromUnreadableFiles)
{
    test::TempDir dir;
    songbuild::SongBuilder builder(test::templateSet());
    songbuild::writeTempoTrack(builder.root(), {{0, 120}, {16, 90}}, true, 48_beat, 120);
    songbuild::writeTimeSignatureClips(builder.root(), {{0, 201}, {16, 302}}, true, 48_beat);
    // Goes through a real file, so packing and parsing are covered as well as the tree.
    builder.save(dir / "Song.als");

    EXPECT_EQ(songbuild::readTempoEvents(dir / "Song.als"), (std::vector<TempoMap::Point>{{0, 120}, {16, 90}}));
    EXPECT_EQ(songbuild::readTimeSignatures(dir / "Song.als"), (std::vector<liveset::TimeSignatureEvent>{{0, 201}, {16, 302}}));
    test::writeBytes(dir / "junk.als", "junk");
    // An unreadable or missing file gives an empty list, not an exception, so a caller cannot tell
    // it from a set without events.
    EXPECT_TRUE(songbuild::readTempoEvents(dir / "junk.als").empty());
    EXPECT_TRUE(songbuild::readTimeSignatures(dir / "missing.als").empty());
}

}  // namespace selvy
