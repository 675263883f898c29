/*
 * Checks the writers that turn a song's meters, sections and title into CLICK clips, SECTIONS +CC
 * clips and locators. Typically a test takes a fresh set from the fixture template, lets a writer
 * change the tree under its root, and reads the result back through the liveset readers or by XML
 * path, so writer and reader have to agree. Expected colours come from palette clips in that
 * template and change with it. The sync cases depend on their order: write the built locators, add
 * the ones placed by hand, then sync what those two steps left.
 */
#include "songbuild/BuildFixtures.h"
#include "support/BeatLiterals.h"
#include "songbuild/SongBuilder.h"
#include "songbuild/SongSettings.h"
#include "songbuild/StructureWriters.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "liveset/XMLElement.h"
#include "packs/PackFixtures.h"
#include "support/ParamNames.h"
#include "support/TestValues.h"
#include "racks/SongEnd.h"

#include <gtest/gtest.h>

#include <ostream>

namespace selvy {

using liveset::TimedName;

using selvy::music::operator""_beat;

namespace {

using test::arrangedClips;

/// (note, time) of every note in the clip, by note then time.
std::vector<std::pair<std::string, std::string>> notesOf(pugi::xml_node clip)
{
    // The key is stored once on the KeyTrack and its events carry just a time, hence the two
    // nested walks. Nothing is sorted here: the order of the pairs is the document's, so a
    // comparison also pins the order in which the writer lays out keys and times.
    std::vector<std::pair<std::string, std::string>> notes;
    for (pugi::xml_node keyTrack : XMLElement::descendantsNamed(clip, "KeyTrack"))
        for (pugi::xml_node note : XMLElement::descendantsNamed(keyTrack, "MidiNoteEvent"))
            notes.emplace_back(test::valueAt(keyTrack, "MidiKey"), note.attribute("Time").value());
    return notes;
}

}  // namespace

TEST(ClickClips, OneLoopingBarPerMeterSegmentColouredLikeThePalette)
{
    songbuild::SongBuilder builder(test::templateSet());
    // A meter is one number, (numerator - 1) + 99 * log2(denominator): 201 = 3 + 99 * 2 is 4/4,
    // 302 = 5 + 99 * 3 is 6/8, and 6 + 99 * 3 is 7/8. The last meter starts on the end at 40 and
    // so must yield no clip.
    songbuild::writeClickClips(builder.root(), {{0, 201}, {16, 302}, {28, 6 + 99 * 3}, {40, 201}}, songbuild::AudioOutput::externalMono(3), {},
                         40_beat);

    EXPECT_EQ(liveset::clipsOnTrack(builder.root(), "CLICK"),
              (std::vector<TimedName>{{0_beat, "4/4 Acc"}, {16_beat, "6/8 Acc"}, {28_beat, "7/8 Acc"}}));
    const auto clips = arrangedClips(builder, "CLICK");
    ASSERT_EQ(clips.size(), 3u);
    // Loop length and clip end, both in quarter-note beats. A bar is numerator * 4 / denominator,
    // so 6/8 loops 3 and 7/8 loops 3.5, while the clip itself runs to the next meter or to the
    // song's end.
    const std::pair<const char*, const char*> loops[] = {{"4", "16"}, {"3", "28"}, {"3.5", "40"}};
    for (size_t i = 0; i < clips.size(); ++i) {
        // Clip Ids count from 1 here, unlike the locators' Ids, which count from 0.
        EXPECT_EQ(XMLElement::attributeValue(clips[i], "Id"), std::to_string(i + 1));
        EXPECT_EQ(test::valueAt(clips[i], "Loop/LoopEnd"), loops[i].first);
        EXPECT_EQ(test::valueAt(clips[i], "CurrentEnd"), loops[i].second);
        EXPECT_EQ(test::valueAt(clips[i], "Color"), "23");
    }
    // Four keys share the 4/4 bar without doubling a time: 36 has the downbeat, 37 the other
    // quarters, 38 the eighths between them and 39 the sixteenths left over, which makes 1 + 3 + 4
    // + 8 = 16 notes.
    EXPECT_EQ(notesOf(clips[0]), (std::vector<std::pair<std::string, std::string>>{
                                     {"36", "0"}, {"37", "1"}, {"37", "2"}, {"37", "3"}, {"38", "0.5"}, {"38", "1.5"},
                                     {"38", "2.5"}, {"38", "3.5"}, {"39", "0.25"}, {"39", "0.75"}, {"39", "1.25"}, {"39", "1.75"},
                                     {"39", "2.25"}, {"39", "2.75"}, {"39", "3.25"}, {"39", "3.75"}}));
    const pugi::xml_node click = builder.requireTrack("CLICK");
    // The routing target counts outputs from 0 and the label shown counts from 1, so mono output 3
    // is M2 with the label "3".
    EXPECT_EQ(test::valueAt(click, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/M2");
    EXPECT_EQ(test::valueAt(click, "DeviceChain/AudioOutputRouting/LowerDisplayString"), "3");
}

TEST(ClickClips, EdgeCases)
{
    {
        songbuild::SongBuilder builder(test::templateSet());
        // No meters at all still gives one 4/4 clip over the song. Naming all four pads in the
        // fourth argument leaves that clip without notes, and no output means the main one.
        songbuild::writeClickClips(builder.root(), {}, std::nullopt, {"ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH"}, 10_beat);
        const auto clips = arrangedClips(builder, "CLICK");
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(test::valueAt(clips[0], "Name"), "4/4 Acc");
        EXPECT_EQ(test::valueAt(clips[0], "Loop/LoopEnd"), "4");
        EXPECT_TRUE(notesOf(clips[0]).empty());
        // An empty clip still needs its id generator set, and the first free id is then 1.
        EXPECT_EQ(test::valueAt(clips[0], "Notes/NoteIdGenerator/NextId"), "1");
        EXPECT_EQ(test::valueAt(builder.requireTrack("CLICK"), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/Main");
    }
    {
        // A meter at or past the end stops the walk; a denominator of 1 loops four beats a count.
        songbuild::SongBuilder builder(test::templateSet());
        // 2 = 2 + 99 * 0 is 3/1, so a bar is 3 * 4 = 12 beats. The loop keeps that full length
        // although the song ends at 8; it is not cut to the clip.
        songbuild::writeClickClips(builder.root(), {{0, 2}, {8, 201}, {12, 302}}, std::nullopt, {}, 8_beat);
        const auto clips = arrangedClips(builder, "CLICK");
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(test::valueAt(clips[0], "Name"), "3/1 Acc");
        EXPECT_EQ(test::valueAt(clips[0], "Loop/LoopEnd"), "12");
    }
    {
        std::string xml = test::templateSetXML();
        const std::string palette = test::paletteMidiClip("Click", 23);
        // The text must match the fixture's palette clip exactly. If the fixture changes, find
        // returns npos and replace throws, so the case cannot pass with the palette still in
        // place.
        xml.replace(xml.find(palette), palette.size(), "");
        songbuild::SongBuilder builder(ALSDocument::parse(xml, "template"));
        songbuild::writeClickClips(builder.root(), {}, std::nullopt, {}, 4_beat);
        // Without a palette clip the track is still written, with 13 in place of the palette's 23.
        EXPECT_EQ(test::valueAt(arrangedClips(builder, "CLICK").at(0), "Color"), "13");
    }
}

TEST(SectionsClips, NamesColoursAndSpans)
{
    songbuild::SongBuilder builder(test::templateSet());
    // Deliberately out of order, with mixed case, a blank name, two names on beat 16, one row a
    // rounding error short of the end and one past it.
    const std::vector<TimedName> sections = {
        {48_beat, "chorus"}, {0_beat, "Count In"}, {8_beat, "Intro"}, {16_beat, "verse 1"}, {16_beat, "Bridge"}, {32_beat, "   "}, {40_beat, "Verse 2"},
        {63.9999999_beat, "Outro"}, {70_beat, "Tag"},
    };
    // Notes are matched by beat: the one at 16 is trimmed and appended in braces, the one at 41
    // meets no section, and the blank one at 48 must not leave empty braces behind.
    const std::map<music::BeatPosition, std::string> notes = {{16_beat, " soft "}, {41_beat, "ignored"}, {48_beat, "  "}};
    const std::map<music::BeatPosition, int64_t> colors = {{40_beat, 70}, {8_beat, 33}};
    songbuild::writeSectionsClips(builder.root(), sections, notes, colors, nullptr, "", 64_beat);

    // "Bridge" sorts before "verse 1" at beat 16 and gets no span; the blank row at 32 is
    // gone and does not cut the verse short; rows at or next to the end get no clip.
    EXPECT_EQ(liveset::clipsOnTrack(builder.root(), "SECTIONS +CC"),
              (std::vector<TimedName>{{0_beat, "COUNT-IN"}, {8_beat, "INTRO"}, {16_beat, "VERSE 1 {soft}"}, {40_beat, "VERSE 2"}, {48_beat, "CHORUS"}}));
    const auto clips = arrangedClips(builder, "SECTIONS +CC");
    ASSERT_EQ(clips.size(), 5u);
    // Colour, end and loop length for each clip. A clip ends where the next surviving section
    // starts, so VERSE 1 runs from 16 to 40, past the blank row at 32, and loops 40 - 16 = 24
    // beats.
    const std::tuple<const char*, const char*, const char*> expected[] = {
        {"12", "8", "8"},     // count-in: no palette entry
        {"33", "16", "8"},    // chosen colour
        {"5", "40", "24"},    // VERSE palette colour
        {"5", "48", "8"},     // a chosen colour of 70 falls back to the palette
        {"7", "64", "16"},    // CHORUS
    };
    for (size_t i = 0; i < clips.size(); ++i) {
        EXPECT_EQ(XMLElement::attributeValue(clips[i], "Id"), std::to_string(i + 1));
        EXPECT_EQ(test::valueAt(clips[i], "Color"), std::get<0>(expected[i])) << i;
        EXPECT_EQ(test::valueAt(clips[i], "CurrentEnd"), std::get<1>(expected[i])) << i;
        EXPECT_EQ(test::valueAt(clips[i], "Loop/LoopEnd"), std::get<2>(expected[i])) << i;
    }
}

TEST(SectionsClips, StoredNotesAreKeyedOnTheGridAndMovedByTheCountIn)
{
    // A note stored a rounding error off its section's start still names that section; of two
    // stored beats on one tick the lower stays; the count-in moves every key.
    const std::map<double, std::string> stored = {{7.9999999, "early"}, {8, "exact"}, {16.0000001, "late"}, {24.5, "off the beat"}};
    // The second argument is a shift, here 4 beats: 8 becomes 12, 16 becomes 20 and 24.5 becomes
    // 28.5. Snapping to the grid comes with it, which is why the keys compare equal to exact
    // beats.
    EXPECT_EQ(songbuild::byBeatPosition(stored, 4_beat - 0_beat),
              (std::map<music::BeatPosition, std::string>{{12_beat, "early"}, {20_beat, "late"}, {28.5_beat, "off the beat"}}));

    songbuild::SongBuilder builder(test::templateSet());
    // Without a shift the note stored at 16.0000001 has to meet the section at exactly 16. An
    // unsnapped key would miss it and the clip would be named plain VERSE.
    songbuild::writeSectionsClips(builder.root(), {{0_beat, "Intro"}, {16_beat, "Verse"}}, songbuild::byBeatPosition(stored), {}, nullptr, "",
                                  32_beat);
    EXPECT_EQ(liveset::clipsOnTrack(builder.root(), "SECTIONS +CC"), (std::vector<TimedName>{{0_beat, "INTRO"}, {16_beat, "VERSE {late}"}}));
}

TEST(SectionsClips, AFamilysOwnNamesFindTheirPaletteColour)
{
    test::PackRoot pack;
    // The folder is the voice family's name; its recordings carry Spanish names for chorus, verse
    // and bridge.
    for (const char* cue : {"CORO", "VERSO", "PUENTE"}) pack.add(std::string("Voces/MAIN/") + cue + ".wav");
    const GuidePackIndex index = pack.index();
    // The respelling needs both a family and a recording for the cue: Chorus becomes CORO for
    // "Voces", but stays as it is with no family given, and Outro stays because the pack has no
    // such file.
    EXPECT_EQ(songbuild::respellForPack({16_beat, "Chorus"}, &index, "Voces"), (TimedName{16_beat, "CORO"}));
    EXPECT_EQ(songbuild::respellForPack({16_beat, "Chorus"}, &index, ""), (TimedName{16_beat, "Chorus"}));
    EXPECT_EQ(songbuild::respellForPack({16_beat, "Outro"}, &index, "Voces"), (TimedName{16_beat, "Outro"}));

    songbuild::SongBuilder builder(test::templateSet());
    songbuild::writeSectionsClips(builder.root(), {{0_beat, "Coro"}}, {}, {}, &index, "Voces", 16_beat);
    // 7 is the colour CHORUS gets in the test above, so a section typed in the family's language
    // is coloured like its English counterpart.
    EXPECT_EQ(test::valueAt(arrangedClips(builder, "SECTIONS +CC").at(0), "Color"), "7");
}

TEST(SectionLocators, TitleSectionsAndSongEndInTimeOrder)
{
    songbuild::SongBuilder builder(test::templateSet());
    // The section at 0 shares its beat with the title, and the one at 79.9999995 falls on the end
    // once rounded. Neither may get a locator of its own.
    const std::vector<TimedName> sections = {{32_beat, "Chorus {x2}"}, {0_beat, "Intro"}, {16_beat, "verse"}, {79.9999995_beat, "Tag"}, {20_beat, "  "}};
    songbuild::writeSectionLocators(builder.root(), sections, {"Rock & <Roll>", "A \"B\"", "G", 120, "4/4"}, 80_beat);

    // Names are compared as read back, so the ampersand, angle brackets and quotes must survive
    // the XML escaping. Braces already in a section's name are kept.
    EXPECT_EQ(liveset::locatorList(builder.root()), (std::vector<TimedName>{{0_beat, "Rock & <Roll> {A \"B\" / Key: G}"},
                                                                         {16_beat, "> VERSE"},
                                                                         {32_beat, "> CHORUS {x2}"},
                                                                         {80_beat, "SONG END"}}));
    const auto locators = XMLElement::childElements(XMLElement::elementAtPath(builder.liveSet(), "Locators/Locators"));
    ASSERT_EQ(locators.size(), 4u);
    for (size_t i = 0; i < locators.size(); ++i) EXPECT_EQ(XMLElement::attributeValue(locators[i], "Id"), std::to_string(i));
    EXPECT_EQ(test::valueAt(locators[0], "IsSongStart"), "false");

    // A set without a Locators element has nowhere to write, and this must raise a BuildError that
    // names the container, not pass silently.
    songbuild::SongBuilder noLocators(ALSDocument::parse("<Ableton><LiveSet><Tracks /></LiveSet></Ableton>", "bare"));
    try {
        songbuild::writeSectionLocators(noLocators.root(), sections, {}, 80_beat);
        FAIL() << "no error";
    } catch (const liveset::BuildError& error) {
        EXPECT_STREQ(error.what(), "Clip container for track \u201CLocators\u201D not found.");
    }
}

TEST(SectionLocators, ControlCharactersInATitleNeverBreakTheSet)
{
    songbuild::SongBuilder builder(test::templateSet());
    // XML 1.0 cannot hold the bytes 0x01 and 0x1F, and 0xFF is never valid in UTF-8. Written raw,
    // they would make a set that cannot be read again.
    songbuild::writeSectionLocators(builder.root(), {}, {"Song\x01\x1f Title\xff", "Band", "", 120, "4/4"}, 8_beat);
    const ALSDocument reread = ALSDocument::parse(builder.doc().xmlText(), "written");
    // The control characters vanish and the invalid byte becomes U+FFFD, which is EF BF BD in
    // UTF-8. An empty key leaves its label in place with nothing after it.
    EXPECT_EQ(liveset::locatorList(reread.root()).front().name, "Song Title\xEF\xBF\xBD {Band / Key: }");
}

namespace {

/// A set's sections before an edit and after it, with locators placed in Live beside the
/// built ones, and the locators the edit must leave.
struct LocatorSyncCase {
    // Also serves as the name of the test instance, through test::LabelName.
    const char* label;
    std::vector<TimedName> before;
    std::vector<TimedName> after;
    // Added after the built locators and before the sync, under the exact names given here, with
    // no "> " put in front.
    std::vector<TimedName> placedInLive;
    // The end handed to the sync. The built set's "SONG END" is at 32 in every case, so another
    // value here asks whether that locator should move.
    music::BeatPosition end;
    std::vector<TimedName> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Failures then print the label in place of raw bytes.
void PrintTo(const LocatorSyncCase& c, std::ostream* os) { *os << c.label; }

// COUNT-IN sits on beat 0, where the title's locator stands, so it never appears in the expected
// lists.
const std::vector<TimedName> kBuilt = {{0_beat, "COUNT-IN"}, {4_beat, "VERSE"}, {12_beat, "CHORUS"}};

/// The locators after the sync, as written in time order; the built set holds the title, the
/// sections of `before` and "SONG END" at 32, and the case's own locators.
std::vector<TimedName> syncedLocators(const LocatorSyncCase& c)
{
    songbuild::SongBuilder builder(test::templateSet());
    songbuild::writeSectionLocators(builder.root(), c.before, {"Song", "Band", "G", 120, "4/4"}, 32_beat);
    // This handle is used again after the sync, so the sync has to edit the Locators element in
    // place; replacing the element would leave the handle dangling.
    const pugi::xml_node locators = XMLElement::elementAtPath(builder.liveSet(), "Locators/Locators");
    // Far above the Ids the writer gave out from 0, so a placed locator cannot share one before
    // the sync renumbers them.
    int64_t id = 100;
    for (const TimedName& locator : c.placedInLive) racks::appendLocator(locator.name, id, locators, locator.beat.beats());
    songbuild::syncSectionLocators(builder.root(), c.before, c.after, c.end);

    std::vector<std::string> ids;
    for (const pugi::xml_node locator : XMLElement::childrenNamed(locators, "Locator"))
        ids.push_back(XMLElement::attributeValue(locator, "Id").value_or(""));
    // Ids are read in document order, so this holds only if the sync both sorts the locators by
    // time and renumbers them, the placed ones included.
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], std::to_string(i)) << "Ids count from 0 in time order";
    return liveset::locatorList(builder.root());
}

// Takes the rows by value, so kBuilt can be passed without being changed.
std::vector<TimedName> plus(std::vector<TimedName> rows, const std::vector<TimedName>& more)
{
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

}  // namespace

struct SectionLocatorSync : ::testing::TestWithParam<LocatorSyncCase> {};

TEST_P(SectionLocatorSync, MovesOnlyTheLocatorsOfTheSectionsThatChanged)
{
    EXPECT_EQ(syncedLocators(GetParam()), GetParam().expected);
}

// In these cases the sync acts on the difference between the two section lists, not on what it
// finds in the set. A locator placed on a section's beat survives that section's removal or
// renaming, and an added section reuses a locator that already bears its name. Sections sharing a
// beat yield the last in name order, so Bridge, Tag and Interlude give TAG. "SONG END" moves from
// 32 to 56 when Outro is newly added at 40, but stays at 32 when Outro was there before the edit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionLocatorSync,
    ::testing::Values(
        LocatorSyncCase{"a recolour leaves a locator placed in Live", kBuilt, kBuilt, {{24_beat, "SOLO"}}, 32_beat,
                        {{0_beat, "Song {Band / Key: G}"}, {4_beat, "> VERSE"}, {12_beat, "> CHORUS"}, {24_beat, "SOLO"}, {32_beat, "SONG END"}}},
        LocatorSyncCase{"a removed section takes only its own locator", kBuilt, {{0_beat, "COUNT-IN"}, {4_beat, "VERSE"}}, {{24_beat, "SOLO"}}, 32_beat,
                        {{0_beat, "Song {Band / Key: G}"}, {4_beat, "> VERSE"}, {24_beat, "SOLO"}, {32_beat, "SONG END"}}},
        LocatorSyncCase{"an added section gets a locator", kBuilt, plus(kBuilt, {{20_beat, "Bridge"}}), {{24_beat, "SOLO"}}, 32_beat,
                        {{0_beat, "Song {Band / Key: G}"}, {4_beat, "> VERSE"}, {12_beat, "> CHORUS"}, {20_beat, "> BRIDGE"}, {24_beat, "SOLO"},
                         {32_beat, "SONG END"}}},
        LocatorSyncCase{"a moved section moves its locator", kBuilt, {{0_beat, "COUNT-IN"}, {4_beat, "VERSE"}, {16_beat, "CHORUS"}},
                        {{24_beat, "SOLO"}}, 32_beat,
                        {{0_beat, "Song {Band / Key: G}"}, {4_beat, "> VERSE"}, {16_beat, "> CHORUS"}, {24_beat, "SOLO"}, {32_beat, "SONG END"}}},
        LocatorSyncCase{"a section added at a placed locator named after it shares it", kBuilt, plus(kBuilt, {{24_beat, "Solo"}}),
                        {{24_beat, "SOLO"}}, 32_beat,
                        {{0_beat, "Song {Band / Key: G}"}, {4_beat, "> VERSE"}, {12_beat, "> CHORUS"}, {24_beat, "SOLO"}, {32_beat, "SONG END"}}},
        LocatorSyncCase{"a section added at a placed locator of another name gets its own", kBuilt, plus(kBuilt, {{24_beat, "Tag"}}),
                        {{24_beat, "SOLO"}}, 32_beat,
                        {{0_beat, "Song {Band / Key: G}"}, {4_beat, "> VERSE"}, {12_beat, "> CHORUS"}, {24_beat, "SOLO"}, {24_beat, "> TAG"},
                         {32_beat, "SONG END"}}},
        LocatorSyncCase{"a section renamed in place renames its own locator only", kBuilt,
                        {{0_beat, "COUNT-IN"}, {4_beat, "VERSE"}, {12_beat, "Bridge"}}, {{12_beat, "KEY CHANGE"}}, 32_beat,
                        {{0_beat, "Song {Band / Key: G}"}, {4_beat, "> VERSE"}, {12_beat, "> BRIDGE"}, {12_beat, "KEY CHANGE"},
                         {32_beat, "SONG END"}}},
        LocatorSyncCase{"a removed section beside a placed locator at its beat", kBuilt, {{0_beat, "COUNT-IN"}, {4_beat, "VERSE"}},
                        {{12_beat, "Drum fill"}}, 32_beat,
                        {{0_beat, "Song {Band / Key: G}"}, {4_beat, "> VERSE"}, {12_beat, "Drum fill"}, {32_beat, "SONG END"}}},
        LocatorSyncCase{"three sections on one beat get one locator", kBuilt,
                        plus(kBuilt, {{20_beat, "Bridge"}, {20_beat, "Tag"}, {20_beat, "Interlude"}}), {}, 32_beat,
                        {{0_beat, "Song {Band / Key: G}"}, {4_beat, "> VERSE"}, {12_beat, "> CHORUS"}, {20_beat, "> TAG"}, {32_beat, "SONG END"}}},
        LocatorSyncCase{"a section added past the end moves the end after it", kBuilt, plus(kBuilt, {{40_beat, "Outro"}}), {{36_beat, "Click off"}},
                        56_beat,
                        {{0_beat, "Song {Band / Key: G}"}, {4_beat, "> VERSE"}, {12_beat, "> CHORUS"}, {36_beat, "Click off"}, {40_beat, "> OUTRO"},
                         {56_beat, "SONG END"}}},
        LocatorSyncCase{"a section already past an early end leaves the end", plus(kBuilt, {{40_beat, "Outro"}}), plus(kBuilt, {{40_beat, "Outro"}}),
                        {{40_beat, "> OUTRO"}}, 56_beat,
                        {{0_beat, "Song {Band / Key: G}"}, {4_beat, "> VERSE"}, {12_beat, "> CHORUS"}, {32_beat, "SONG END"}, {40_beat, "> OUTRO"}}}),
    test::LabelName{});

TEST(SectionLocators, ManySectionsOnOneBeatWriteOneLocator)
{
    std::vector<TimedName> sections = kBuilt;
    // All on beat 20, so 10000 rows must collapse to a single one, the last in name order.
    for (int i = 0; i < 10000; ++i) sections.push_back({20_beat, "Section " + std::to_string(i)});
    songbuild::SongBuilder built(test::templateSet());
    songbuild::writeSectionLocators(built.root(), sections, {"Song", "Band", "G", 120, "4/4"}, 32_beat);
    songbuild::writeSectionsClips(built.root(), sections, {}, {}, nullptr, "", 32_beat);
    // Title, VERSE, CHORUS, one section and "SONG END" make 5. The clips number 4, since COUNT-IN
    // has a clip at 0 but no locator and the end has no clip.
    EXPECT_EQ(liveset::locatorList(built.root()).size(), 5u);
    EXPECT_EQ(liveset::clipsOnTrack(built.root(), "SECTIONS +CC").size(), 4u);

    songbuild::SongBuilder synced(test::templateSet());
    songbuild::writeSectionLocators(synced.root(), kBuilt, {"Song", "Band", "G", 120, "4/4"}, 32_beat);
    // Adding the same rows through the sync must pick the same survivor as writing them from
    // scratch. If the two broke ties differently, an edited set would differ from a rebuilt one.
    songbuild::syncSectionLocators(synced.root(), kBuilt, sections, 32_beat);
    EXPECT_EQ(liveset::locatorList(synced.root()), liveset::locatorList(built.root())) << "one locator per SECTIONS clip";
}

}  // namespace selvy
