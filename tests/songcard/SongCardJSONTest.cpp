// The card's JSON form: every key read on its own, nothing of a file lost by writing it back.
#include "songcard/SongCardJSON.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace selvy {

using namespace songcard;

namespace {

// An ASSERT cannot be used in a function that returns a value, so a failed decoding is reported
// with EXPECT and the caller goes on with a default card.
SongCard read(const std::string& text)
{
    const auto card = decodeSongCard(text);
    EXPECT_TRUE(card.has_value()) << text;
    return card.value_or(SongCard{});
}

// Only the card passes from reading to writing, so whatever survives of unreadable or unknown
// content must travel inside the SongCard itself.
CardJSON rewritten(const std::string& text)
{
    return songCardJSON(read(text));
}

using test::keysOf;

/// A card with every field set away from its default.
SongCard fullCard()
{
    // Because no field has its default, a field forgotten in reading, writing or comparing makes
    // the round trip fail. A new field needs a value here and its key in the expected list of
    // KeysAreWrittenInTheOrderOfTheFields.
    SongCard card;
    card.version = 18;
    card.guide = "drumRack";
    card.click = "audio";
    card.voice = "English Female";
    card.clickFamily = "Woodblock";
    card.loopGuide = false;
    card.jumpGuide = false;
    card.sections = {{0, "Intro"}, {16.5, "Verse 1"}};
    card.cues = {{12, "VERSE"}};
    card.clickPads = {{"ACCENT", "New Click - Woodblock - Accent"}};
    card.updated = "2025-03-01T18:20:05Z";
    card.source = "Song - Band - Ab - 72 BPM";
    card.sourceSig = "af63bd4c8601b7be";
    card.missingMedia = 2;
    card.liveMajor = 12;
    card.tracks = {{"Bass", 4, "AudioTrack", 1, "Bass [noshift]"}};
    card.returns = {{"TRACKS", "Ext. Out 3/4", {"Bass"}, "AudioOut/External/S1", true}};
    card.lyricLanes = {{"Lyrics +LYRICS", {"one", "two"}}};
    card.mapLanes = {{"+GUIDE", false, {{12, "VERSE", 0.25}}}};
    card.mapMeter = {{0, "4/4"}, {32, "6/8"}};
    card.isMultiTracks = true;
    card.returnsUsed = {true, false};
    // The second lane leaves its two optional flags unset, so the round trip covers unset flags as
    // well as set ones.
    card.controlLanes = {{"CLICK", "MidiTrack", true, true, false}, {"Lights", "AudioTrack", false, std::nullopt, std::nullopt}};
    card.songMap = {{"Intro", 0, 16.5, 1, 4, 12}};
    NamedArrangement arrangement{"Short", {liveset::ArrangedSection::make(0, 1, 0, true, "Opener", 2)}, "2025-03-02T10:00:00Z", true};
    liveset::ArrangedSection loop = liveset::ArrangedSection::clickLoop(4);
    // The lyrics are held by a shared pointer, and a decoded card has an object of its own. The
    // round trip can only succeed if cards compare what the pointer holds and not the pointer.
    loop.clickLoopLyrics = std::make_shared<const liveset::LoopLyrics>(liveset::LoopLyrics::forChart(
        "{Verse}\nHello", "Chart", liveset::LoopLyrics::ChartContent::both,
        {liveset::LoopLyrics::ChartLane::make("Chords", liveset::LoopLyrics::ChartContent::chords)}, "/charts/a.txt"));
    arrangement.sections.push_back(loop);
    card.arrangements = {arrangement};
    card.guidePads = {"CHORUS", "VERSE"};
    card.locatorsNeedNaming = true;
    card.alsTimeSig = "4:4";
    card.alsTempo = 72.5;
    card.alsTempoChanges = 1;
    card.guideFamily = "Stock/English";
    card.cueConfirmations = {{"12.0|VERSE", 0.8f}};
    card.tempoMap = {{0, 72.5}, {4, 96}};
    card.meterMap = {{0, 201}, {32, 302}};
    card.setTags({"live", "slow"});
    card.setTagsInTitle(false);
    card.setColor("red");
    return card;
}

}  // namespace

TEST(SongCardJSON, FullCardRoundTripsThroughItsText)
{
    const SongCard card = fullCard();
    const auto text = encodeSongCard(card);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find('\n'), std::string::npos) << "written compact";
    const auto back = decodeSongCard(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, card);
    // Comparing the JSON too catches a difference that the card's own comparison might not look
    // at.
    EXPECT_EQ(songCardJSON(*back), songCardJSON(card));
    // Widened to a double, 0.8f would be written as 0.800000011920929.
    EXPECT_EQ(songCardJSON(card)["cueConfirmations"]["12.0|VERSE"].dump(), "0.8") << "a float is written as its own shortest text";
}

TEST(SongCardJSON, KeysAreWrittenInTheOrderOfTheFields)
{
    // The list has 37 keys. The last three, the tags, their flag and the colour, are there only
    // because fullCard() stores values for them.
    const std::vector<std::string> expected = {
        "version",      "guide",        "click",         "voice",       "clickFamily",    "loopGuide",    "jumpGuide",
        "sections",     "cues",         "clickPads",     "updated",     "source",         "sourceSig",    "missingMedia",
        "liveMajor",    "tracks",       "returns",       "lyricLanes",  "mapLanes",       "mapMeter",     "isMultiTracks",
        "returnsUsed",  "controlLanes", "songMap",       "arrangements", "guidePads",     "locatorsNeedNaming",
        "alsTimeSig",   "alsTempo",     "alsTempoChanges", "guideFamily", "cueConfirmations", "tempoMap", "meterMap",
        "tags",         "tagsInTitle",  "color"};
    EXPECT_EQ(keysOf(songCardJSON(fullCard())), expected);
}

TEST(SongCardJSON, EmptyObjectReadsAsTheDefaultsAndWritesThirtyFourKeys)
{
    const SongCard card = read("{}");
    EXPECT_EQ(card, SongCard{});
    EXPECT_EQ(card.version, 0);
    EXPECT_TRUE(card.loopGuide);
    EXPECT_TRUE(card.jumpGuide);
    EXPECT_FALSE(card.isMultiTracks);
    // The three are joined with "or", so a stored value in any one of them fails the check.
    EXPECT_FALSE(card.storedTags || card.storedTagsInTitle || card.storedColor);
    // With nothing stored the flag still answers true, so storing nothing and storing true mean
    // the same.
    EXPECT_TRUE(card.tagsInTitle());
    const CardJSON json = songCardJSON(card);
    // That is the 37 keys of a full card less the tags, their flag and the colour, which are left
    // out while nothing is stored. Empty lists, objects and texts are written out, as the next
    // lines show.
    EXPECT_EQ(json.size(), 34u);
    EXPECT_EQ(json["sections"], CardJSON::array());
    EXPECT_EQ(json["clickPads"], CardJSON::object());
    EXPECT_EQ(json["voice"], "");
}

TEST(SongCardJSON, EachKeyIsReadOnItsOwn)
{
    // A version written as text is unreadable; everything else still reads.
    SongCard card = read(R"({"version": "18", "voice": "Dutch", "loopGuide": null, "jumpGuide": false, "alsTempo": 120})");
    EXPECT_EQ(card.version, 0);
    EXPECT_EQ(card.voice, "Dutch");
    EXPECT_TRUE(card.loopGuide) << "null takes the default";
    EXPECT_FALSE(card.jumpGuide);
    EXPECT_EQ(card.alsTempo, 120);

    struct Case {
        const char* text;
        int64_t version;
    };
    // 18.0 is accepted because it is a whole number, while 18.5 is not cut to 18 and true is not
    // taken as 1. The largest unsigned 64-bit number does not fit the signed field and gives 0
    // where a plain conversion would give -1. A negative version fits and is kept.
    for (const Case& c : std::vector<Case>{{R"({"version": 18})", 18},
                                           {R"({"version": 18.0})", 18},
                                           {R"({"version": 18.5})", 0},
                                           {R"({"version": true})", 0},
                                           {R"({"version": 18446744073709551615})", 0},
                                           {R"({"version": -3})", -3}}) {
        EXPECT_EQ(read(c.text).version, c.version) << c.text;
    }
}

TEST(SongCardJSON, NotAnObjectIsNoCard)
{
    // The first two texts are valid JSON but no objects, the third lacks its closing brace and the
    // last is empty. None of them gives a default card, so a caller can tell a broken file from an
    // empty object.
    EXPECT_FALSE(decodeSongCard("[]"));
    EXPECT_FALSE(decodeSongCard("\"card\""));
    EXPECT_FALSE(decodeSongCard("{\"version\": 18"));
    EXPECT_FALSE(decodeSongCard(""));
}

TEST(SongCardJSON, StrictRecordsNeedEveryKey)
{
    struct Case {
        const char* text;
        bool reads;
    };
    // A strict record takes extra keys but fails as a whole when a key is missing, null or of the
    // wrong type. Values given by position in an array are not accepted either.
    for (const Case& c : std::vector<Case>{{R"({"beat": 4, "name": "Verse"})", true},
                                           {R"({"beat": 4, "name": "Verse", "extra": 1})", true},
                                           {R"({"beat": 4})", false},
                                           {R"({"beat": "4", "name": "Verse"})", false},
                                           {R"({"beat": 4, "name": null})", false},
                                           {R"([4, "Verse"])", false}}) {
        EXPECT_EQ(fromJSON<CueRec>(CardJSON::parse(c.text)).has_value(), c.reads) << c.text;
    }
    // Strictness reaches into nested lists: one bad clip costs the whole lane, while the lists of
    // the card itself drop only the element that failed.
    EXPECT_TRUE(fromJSON<MapLaneRec>(CardJSON::parse(R"({"name": "+GUIDE", "isCustom": false, "clips": [{"beat": 1, "name": "A", "length": 1}]})")));
    EXPECT_FALSE(fromJSON<MapLaneRec>(CardJSON::parse(R"({"name": "+GUIDE", "isCustom": false, "clips": [{"beat": 1, "name": "A"}]})")))
        << "one clip without its length fails the lane";
    EXPECT_FALSE(fromJSON<LaneRec>(CardJSON::parse(R"({"name": "Lyrics", "lines": ["a", 2]})")));
}

TEST(SongCardJSON, LenientRecordsTakeTheirDefaults)
{
    const SongCard card = read(R"({"tracks": [{"name": "Bass"}], "returns": [{"name": "FX", "hasDevice": "yes"}],
                                  "controlLanes": [{"name": "CLICK"}]})");
    ASSERT_EQ(card.tracks.size(), 1u);
    // Only the name was given. The remaining values are the defaults of the record, among them -1
    // and "AudioTrack".
    EXPECT_EQ(card.tracks[0], (TrackRec{"Bass", -1, "AudioTrack", 0, ""}));
    ASSERT_EQ(card.returns.size(), 1u);
    // The text "yes" is no boolean, so the flag falls back to false and the return itself is still
    // read.
    EXPECT_EQ(card.returns[0], (ReturnRec{"FX", "", {}, "", false}));
    ASSERT_EQ(card.controlLanes.size(), 1u);
    // A lane is top-level unless the file says otherwise, while the two optional flags stay unset.
    // An unset flag is left out on writing, so the lane comes back with three keys.
    EXPECT_EQ(card.controlLanes[0], (SetlistLanes::ControlLane{"CLICK", "AudioTrack", true, std::nullopt, std::nullopt}));
    EXPECT_EQ(keysOf(toJSON(card.controlLanes[0])), (std::vector<std::string>{"name", "kind", "isTopLevel"}));
}

TEST(SongCardJSON, TagsFlagAndColourAreNormalisedOnReading)
{
    SongCard card = read(R"({"tags": [], "tagsInTitle": true, "color": ""})");
    // An empty tag list and a flag equal to its default are both stored as nothing. That is why
    // neither key turns up again on writing.
    EXPECT_FALSE(card.storedTags);
    EXPECT_FALSE(card.storedTagsInTitle);
    EXPECT_TRUE(card.tagsInTitle());
    // The empty colour is not treated like the empty tags: it stays stored and is written back,
    // which keeps it distinct from a card that has no colour key.
    EXPECT_EQ(card.storedColor, "");
    CardJSON json = songCardJSON(card);
    EXPECT_FALSE(json.contains("tags"));
    EXPECT_FALSE(json.contains("tagsInTitle"));
    EXPECT_EQ(json["color"], "");

    card = read(R"({"tags": ["live"], "tagsInTitle": false})");
    EXPECT_EQ(card.tags(), std::vector<std::string>{"live"});
    EXPECT_FALSE(card.tagsInTitle());
    json = songCardJSON(card);
    EXPECT_EQ(json["tags"], CardJSON::parse(R"(["live"])"));
    EXPECT_EQ(json["tagsInTitle"], false);

    // The setters apply the same rule as reading, so clearing the tags and setting the default
    // flag removes both keys instead of writing [] and true.
    card.setTags({});
    card.setTagsInTitle(true);
    EXPECT_FALSE(songCardJSON(card).contains("tags"));
    EXPECT_FALSE(songCardJSON(card).contains("tagsInTitle"));
}

TEST(SongCardJSON, ListsKeepTheElementsThatRead)
{
    const std::string text = R"({"sections": [{"beat": 0, "name": "Intro"}, {"beat": 16}, {"beat": 32, "name": "Chorus"}],
                                 "cues": [{"beat": 12, "name": "VERSE"}],
                                 "cueConfirmations": {"12.0|VERSE": 0.9, "16.0|CHORUS": "high"},
                                 "arrangements": [{"name": "A"}, 7]})";
    const SongCard card = read(text);
    // The section without a name is skipped and the rest move up, so three elements give two.
    // Positions in the decoded list therefore need not match those in the file.
    EXPECT_EQ(card.sections, (std::vector<CueRec>{{0, "Intro"}, {32, "Chorus"}}));
    EXPECT_EQ(card.cues, (std::vector<CueRec>{{12, "VERSE"}}));
    // The same holds for the entries of an object: "high" is no number, so that pair goes and the
    // other stays.
    EXPECT_EQ(card.cueConfirmations, (std::map<std::string, float>{{"12.0|VERSE", 0.9f}}));
    ASSERT_EQ(card.arrangements.size(), 1u);
    EXPECT_EQ(card.arrangements[0].name, "A");
}

TEST(SongCardJSON, RewritingKeepsWhatCouldNotBeRead)
{
    const std::string text = R"({"version": "18", "sections": [{"beat": 0, "name": "Intro"}, {"beat": 16}],
                                 "tracks": [{"name": "Bass", "color": "blue"}], "cueConfirmations": {"A": 0.5, "B": "x"},
                                 "tags": ["live", 5], "color": 7})";
    const CardJSON original = CardJSON::parse(text);
    // Nothing is changed between reading and writing, so each key must come back as it stood in
    // the file. The version stays the text "18" although the card reads it as 0, and the track
    // keeps its unknown "color" key.
    const CardJSON json = rewritten(text);
    for (const char* key : {"version", "sections", "tracks", "cueConfirmations", "tags", "color"})
        EXPECT_EQ(json[key], original[key]) << key;
}

TEST(SongCardJSON, AChangedListKeepsItsUnreadableElementsAfterItsOwn)
{
    SongCard card = read(R"({"arrangements": [{"name": "A"}, "broken", {"name": "B", "viaAbleSet": "yes"}]})");
    // The third element is an object with one wrong-typed flag and still reads, while the string
    // does not. So the list holds A and B.
    ASSERT_EQ(card.arrangements.size(), 2u);
    EXPECT_FALSE(card.arrangements[1].viaAbleSet) << "a wrong-typed flag reads as its default";
    // Adding an entry makes the list differ from what was read, so it can no longer be written
    // back as it stood and has to be put together anew.
    card.arrangements.push_back(NamedArrangement{"C", {}, "", true});
    const CardJSON json = songCardJSON(card);
    ASSERT_EQ(json["arrangements"].size(), 4u);
    EXPECT_EQ(json["arrangements"][0]["name"], "A");
    // The readable entries A, B and C come first, and "broken" moves from index 1 to index 3. Its
    // old place is not kept once the list has changed.
    EXPECT_EQ(json["arrangements"][2]["name"], "C");
    EXPECT_EQ(json["arrangements"][3], "broken");

    // A changed value that is no list drops what could not be read.
    card = read(R"({"version": "18"})");
    // The unreadable "18" had been read as 0, so setting 18 is a change. A single value has no
    // room for both, and the new one wins.
    card.version = 18;
    EXPECT_EQ(songCardJSON(card)["version"], 18);
}

TEST(SongCardJSON, UnknownKeysSurviveARewriteAfterTheKnownOnes)
{
    // One unknown key stands before the version and one after it, so the test shows that both move
    // behind the known keys.
    const CardJSON json = rewritten(R"({"futureKey": {"a": [1, 2]}, "version": 19, "another": "x"})");
    EXPECT_EQ(json["futureKey"], CardJSON::parse(R"({"a": [1, 2]})"));
    EXPECT_EQ(json["another"], "x");
    EXPECT_EQ(json["version"], 19);
    const std::vector<std::string> keys = keysOf(json);
    // These are the 34 keys of a default card plus the two unknown ones, which follow at 34 and 35
    // in the order they had in the file.
    ASSERT_EQ(keys.size(), 36u);
    EXPECT_EQ(keys[34], "futureKey");
    EXPECT_EQ(keys[35], "another");
}

TEST(SongCardJSON, NumbersThatAreNotFiniteCannotBeEncoded)
{
    SongCard card;
    // JSON has no form for NaN or infinity. Encoding gives no text at all, so such a card cannot
    // overwrite a good file.
    card.alsTempo = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(encodeSongCard(card));
    card.alsTempo = 120;
    // The tempo is valid again, so the failure now comes from inside a list: the check covers
    // nested numbers as well as the card's own fields.
    card.tempoMap = {{0, std::numeric_limits<double>::infinity()}};
    EXPECT_FALSE(encodeSongCard(card));
    // With the last bad number gone the same card encodes, which shows that nothing else stood in
    // the way.
    card.tempoMap.clear();
    EXPECT_TRUE(encodeSongCard(card));
}

TEST(SongCardJSON, TextThatIsNotUtf8IsWrittenWithReplacementCharacters)
{
    SongCard card;
    // The byte 0xFF does not occur in valid UTF-8. The space after it is needed, because a hex
    // escape would take in any hex digits that followed.
    card.voice = "Bad \xff name";
    const auto text = encodeSongCard(card);
    ASSERT_TRUE(text);
    // The three bytes are U+FFFD in UTF-8. One bad byte costs one character, where a non-finite
    // number costs the whole text.
    EXPECT_EQ(read(*text).voice, "Bad \xEF\xBF\xBD name");
}

TEST(SongCardJSON, LaneKindsMatchTheirRawValuesExactly)
{
    SongCard card;
    card.guide = "drumRack";
    card.click = "audioEmpty";
    EXPECT_EQ(card.guideKind(), liveset::GuideLaneKind::drumRack);
    EXPECT_EQ(card.clickKind(), racks::ClickLaneKind::audioEmpty);
    // A different case of one letter is enough to match nothing. The result is then empty and not
    // some default kind, so callers must handle a lane of unknown kind.
    card.guide = "DrumRack";
    card.click = "ableSetCues";
    EXPECT_FALSE(card.guideKind());
    EXPECT_FALSE(card.clickKind()) << "the click has no AbleSet Cues kind";
}

TEST(SongCardJSON, MergerViewsOfTheCard)
{
    const SongCard card = fullCard();
    // The order of the values differs between the two types: the long output name comes before the
    // displayed one here, but after it in the card's record.
    EXPECT_EQ(card.returnInfos(), (std::vector<ALSMerger::ReturnInfo>{{"TRACKS", "AudioOut/External/S1", "Ext. Out 3/4", true}}));
    // The track's last text, "Bass [noshift]", is used as its name in place of "Bass". When that
    // text is empty, as for the plain card below, the name itself is used.
    EXPECT_EQ(card.songTracks(), (std::vector<ALSMerger::SongTrack>{{"Bass [noshift]", 1, 4, "AudioTrack"}}));
    SongCard plain;
    plain.tracks = {{"Keys", 2, "MidiTrack", 0, ""}};
    EXPECT_EQ(plain.songTracks()[0].name, "Keys");
}

TEST(CueConfirmationKey, RoundsToHalfBeatsAndKeysTheTrimmedUpperCasedName)
{
    struct Case {
        double beat;
        const char* name;
        const char* key;
    };
    // The beat is doubled, rounded and halved, with halves going away from zero. 12.26 gives
    // 24.52, then 25, then 12.5, and 12.25 gives 24.5 and also ends at 12.5, where rounding to
    // even would give 12.0. -0.25 becomes -0.5, and -0.2 is written 0.0 without a minus sign. 31.9
    // and 32.1 meet at 32.0, so a cue that moved slightly keeps its key.
    for (const Case& c : std::vector<Case>{{12.26, " verse 1 ", "12.5|VERSE 1"},
                                           {3, "verse 1", "3.0|VERSE 1"},
                                           {0.74, "A", "0.5|A"},
                                           {0.75, "A", "1.0|A"},
                                           {-0.25, "A", "-0.5|A"},
                                           {-0.2, "A", "0.0|A"},
                                           {12.25, "\tChorus\t", "12.5|CHORUS"},
                                           {12.75, "Chorus", "13.0|CHORUS"},
                                           {31.9, " Chorus", "32.0|CHORUS"},
                                           {32.1, "CHORUS ", "32.0|CHORUS"}}) {
        EXPECT_EQ(cueConfirmationKey(c.name, c.beat), c.key) << c.beat << " " << c.name;
    }
    // Trimming takes spaces and tabs only, so a name that begins with a line break has a key of
    // its own.
    EXPECT_EQ(cueConfirmationKey("\nA", 1), "1.0|\nA") << "line breaks are not trimmed";
}

}  // namespace selvy
