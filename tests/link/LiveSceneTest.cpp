// The companion's scene snapshot: strict decoding and the values read from it.
#include "link/LiveScene.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace {

using selvy::link::LiveScene;
using selvy::link::LiveSceneDecodingError;
using selvy::link::LiveSectionInfo;
using selvy::link::LiveSongInfo;
using selvy::link::LiveTrackInfo;
using Json = nlohmann::json;

// Feeds small JSON snapshots and hand-built records to the scene types and checks the values they
// give back. The decoding rows start from one valid scene, change one spot in a copy, dump it to
// text and decode that text, so a failing row has one cause. The other tests call the value
// readers directly, with tables where a rule has several edge cases. No test changes anything
// another one reads.
Json track(int64_t i, std::string name, std::string kind = "audio", std::string group = "")
{
    return Json{{"i", i}, {"n", name}, {"c", 0}, {"k", kind}, {"g", group}, {"m", false}, {"v", 0.85}, {"s", Json::array()}};
}

// Leaves the songs key out when no list is given, which is a different input from an empty list;
// the group-track test needs both forms.
Json sceneWith(Json tracks, std::optional<Json> songs = std::nullopt)
{
    Json scene = {{"tempo", 120}, {"tracks", std::move(tracks)}, {"returns", Json::array({{{"i", 0}, {"n", "A-Reverb"}}})}};
    if (songs) scene["songs"] = *songs;
    return scene;
}

struct SceneDecodeCase {
    const char* label;
    Json scene;
    bool decodes;
};

// GoogleTest finds this through the argument's namespace and prints the label where it would
// otherwise print the struct's bytes.
void PrintTo(const SceneDecodeCase& c, std::ostream* out) { *out << c.label; }

// Takes the value by copy, so the shared base scene stays as it was and one row's change cannot
// reach the next.
Json with(Json value, const std::function<void(Json&)>& change)
{
    change(value);
    return value;
}

const std::vector<SceneDecodeCase>& sceneDecodeCases()
{
    const Json base = sceneWith(Json::array({track(0, "Song - G", "group"), track(1, "Bass", "audio", "Song - G")}));
    // In the send rows, [[0,"x"]] is a pair with text inside, while [3] has an entry that is no
    // list. 18446744073709551615 is 2^64 - 1: it parses as an unsigned number, and an unchecked
    // cast to int64_t would turn it into -1.
    static const std::vector<SceneDecodeCase> cases = {
        {"minimal scene", base, true},
        {"integer tempo counts as a number", with(base, [](Json& j) { j["tempo"] = 96; }), true},
        {"null optional text is absent", with(base, [](Json& j) { j["name"] = nullptr; }), true},
        {"null db is absent", with(base, [](Json& j) { j["tracks"][0]["db"] = nullptr; }), true},
        {"unknown keys are ignored", with(base, [](Json& j) { j["extra"] = {1, 2}; }), true},
        {"missing tempo fails", with(base, [](Json& j) { j.erase("tempo"); }), false},
        {"tempo as text fails", with(base, [](Json& j) { j["tempo"] = "120"; }), false},
        {"track without sends fails", with(base, [](Json& j) { j["tracks"][1].erase("s"); }), false},
        {"fractional index fails", with(base, [](Json& j) { j["tracks"][1]["i"] = 1.5; }), false},
        {"mute as number fails", with(base, [](Json& j) { j["tracks"][1]["m"] = 0; }), false},
        {"send holding text fails", with(base, [](Json& j) { j["tracks"][1]["s"] = {{0, "x"}}; }), false},
        {"send that is no list fails", with(base, [](Json& j) { j["tracks"][1]["s"] = {3}; }), false},
        {"return without name fails", with(base, [](Json& j) { j["returns"][0].erase("n"); }), false},
        {"song without aup fails",
         with(base, [](Json& j) { j["songs"] = {{{"n", "A"}, {"loc", ""}, {"t", 0}, {"e", 8}, {"g", ""}, {"gi", -1}, {"p", 0}}}; }), false},
        {"songs that are no list fail", with(base, [](Json& j) { j["songs"] = Json::object(); }), false},
        {"index beyond 64 bits fails", with(base, [](Json& j) { j["tracks"][1]["i"] = 18446744073709551615ull; }), false},
        {"tracks missing fails", with(base, [](Json& j) { j.erase("tracks"); }), false},
        {"a list instead of an object fails", Json::array(), false},
    };
    return cases;
}

class LiveSceneDecoding : public testing::TestWithParam<SceneDecodeCase> {};

TEST_P(LiveSceneDecoding, AcceptsOnlyWhatTheRecordsAllow)
{
    const std::string text = GetParam().scene.dump();
    if (GetParam().decodes)
        EXPECT_NO_THROW(LiveScene::decode(text));
    else
        EXPECT_THROW(LiveScene::decode(text), LiveSceneDecodingError);
}

INSTANTIATE_TEST_SUITE_P(Records, LiveSceneDecoding, testing::ValuesIn(sceneDecodeCases()), selvy::test::LabelName{});

TEST(LiveSceneDecodingText, MalformedJSONFails) { EXPECT_THROW(LiveScene::decode("{\"tempo\":"), LiveSceneDecodingError); }

TEST(LiveSceneDecodingText, EncodesBackWithTheSameKeys)
{
    Json source = sceneWith(Json::array({with(track(0, "Song - G", "group"), [](Json& j) {
                                            j["loc"] = "Song {Key: G}";
                                            j["p"] = 2;
                                            j["db"] = -3.5;
                                        })}),
                            Json::array({{{"n", "A"}, {"loc", "A {x}"}, {"t", 0.0}, {"e", 8.0}, {"g", "A - G"}, {"gi", 0}, {"p", 0}, {"aup", false}}}));
    source["version"] = "1.2.3";
    // Whole values are compared, so a key that toJSON adds fails too: the absent scene name must
    // not come back as null. nlohmann compares integers and decimals by value, so a tempo of 120
    // still matches 120.0.
    EXPECT_EQ(selvy::link::toJSON(LiveScene::decode(source.dump())), source);
}

// Each group track becomes a song and the audio track is passed over. Such songs have no times of
// their own, so both are 0, and gi is the track's i (2 and 5), not its place in the list.
TEST(LiveSceneSongs, MissingOrEmptySongsComeFromGroupTracksInOrder)
{
    const Json tracks = Json::array({with(track(2, "Song One - G - 120", "group"), [](Json& j) { j["loc"] = "no braces"; }),
                                     track(3, "Bass", "audio", "Song One - G - 120"),
                                     with(track(5, "Two", "group"), [](Json& j) {
                                         j["loc"] = "Second #live [red] {Key: A}";
                                         j["p"] = 4;
                                         j["aup"] = true;
                                     })});
    for (const std::optional<Json>& songs : {std::optional<Json>(), std::optional<Json>(Json::array())}) {
        const LiveScene scene = LiveScene::decode(sceneWith(tracks, songs).dump());
        const std::vector<LiveSongInfo> list = scene.songList();
        ASSERT_EQ(list.size(), 2u);
        // Without a brace the locator gives no name, so the track name is used and loses its last
        // " - " part: "Song One - G - 120" becomes "Song One - G".
        EXPECT_EQ(list[0], (LiveSongInfo{"Song One - G", "no braces", 0, 0, "Song One - G - 120", 2, 0, false, std::nullopt}));
        // The text before the brace is "Second #live [red]"; dropping the tag and the bracketed
        // part leaves "Second", while the locator is kept whole.
        EXPECT_EQ(list[1], (LiveSongInfo{"Second", "Second #live [red] {Key: A}", 0, 0, "Two", 5, 4, true, std::nullopt}));
        EXPECT_FALSE(scene.hasUngroupedSongs());
    }
}

struct SongNameCase {
    const char* label;
    std::optional<std::string> locator;
    std::string track;
    std::string expected;
};

void PrintTo(const SongNameCase& c, std::ostream* out) { *out << c.label; }

class LiveSceneSongName : public testing::TestWithParam<SongNameCase> {};

// The text before the locator's brace wins, cleared of #tags and [attributes]. With no brace, or
// nothing before it, the track name is cut at its last " - ", so "Loop - 4/4" gives "Loop". If
// clearing would leave nothing, the text stays, as with "#live".
TEST_P(LiveSceneSongName, ReadsLocatorThenTrack)
{
    EXPECT_EQ(LiveScene::songName(GetParam().locator, GetParam().track), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LiveSceneSongName,
    testing::Values(SongNameCase{"locator head", std::string("Grace {Key: A}"), "x", "Grace"},
                    SongNameCase{"no locator", std::nullopt, " Grace - A - 120 ", "Grace - A"},
                    SongNameCase{"locator without brace", std::string("Grace"), "Other", "Other"},
                    SongNameCase{"locator starting with a brace", std::string("  {Click loop}"), "Loop - 4/4", "Loop"},
                    SongNameCase{"tags only stay", std::string("#live {x}"), "T", "#live"},
                    SongNameCase{"tags and attributes removed", std::string("Grace #live [red] {x}"), "T", "Grace"},
                    SongNameCase{"track without separator", std::nullopt, "\tGrace\t", "Grace"}),
    selvy::test::LabelName{});

struct SongValueCase {
    const char* label;
    LiveSongInfo song;
    std::optional<std::string> key;
    bool clickLoop;
    bool hasSpan;
};

void PrintTo(const SongValueCase& c, std::ostream* out) { *out << c.label; }

class LiveSceneSongValues : public testing::TestWithParam<SongValueCase> {};

LiveSongInfo songAt(std::string loc, double t, double e, int64_t gi = 0, std::string g = "G")
{
    return LiveSongInfo{"S", std::move(loc), t, e, std::move(g), gi, 0, false, std::nullopt};
}

// The key runs from "Key:" to the next slash or the brace and is trimmed, so "Key:  Bb / Tempo"
// gives "Bb". Its label is case-sensitive; the click loop mark is not, but it must follow the
// opening brace.
TEST_P(LiveSceneSongValues, KeyClickLoopAndSpan)
{
    EXPECT_EQ(GetParam().song.keyText(), GetParam().key);
    EXPECT_EQ(GetParam().song.isClickLoop(), GetParam().clickLoop);
    // A span must end after it starts: 4 to 4 has none. NaN has none either, though a check for
    // "end <= start" alone would let it through.
    EXPECT_EQ(GetParam().song.span().has_value(), GetParam().hasSpan);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, LiveSceneSongValues,
    testing::Values(SongValueCase{"key before slash", songAt("S {Artist / Key:  Bb / Tempo: 90 BPM}", 0, 8), std::string("Bb"), false, true},
                    SongValueCase{"key before brace", songAt("S {Key: F#m}", 8, 0), std::string("F#m"), false, false},
                    SongValueCase{"empty key is nothing", songAt("S {Key: }", 4, 4), std::nullopt, false, false},
                    SongValueCase{"lower case label is no key", songAt("S {key: G}", 0, 1), std::nullopt, false, true},
                    SongValueCase{"click loop any case", songAt("{cLiCk LoOp / Time: 6/8}", 0, 1), std::nullopt, true, true},
                    SongValueCase{"click loop needs the brace", songAt("Click loop", 0, 1), std::nullopt, false, true},
                    SongValueCase{"span not a number", songAt("S", std::nan(""), 4), std::nullopt, false, false}),
    selvy::test::LabelName{});

TEST(LiveSceneSongValuesMore, IdentityAndGroup)
{
    LiveSongInfo song = songAt("", 16, 32);
    song.n = "Intro";
    // The id joins n and t, with at least one decimal: 16 is written as 16.0, and 0.1 stays short.
    // Changing either value changes the id.
    EXPECT_EQ(song.id(), "Intro@16.0");
    song.t = 0.1;
    EXPECT_EQ(song.id(), "Intro@0.1");
    EXPECT_TRUE(song.hasGroup());
    // A group needs both an index that is not negative and a name; each of these two songs lacks
    // one of them.
    EXPECT_FALSE(songAt("", 0, 1, -1).hasGroup());
    EXPECT_FALSE(songAt("", 0, 1, 0, "").hasGroup());
}

TEST(LiveSceneTrackValues, SendsSkipShortAndUnusableEntries)
{
    LiveTrackInfo t;
    // A send needs two numbers, and a third is ignored. Indexes are cut toward zero, so 3.9 gives
    // 3 and -1.7 gives -1. NaN, 1e300 and infinity do not fit an int64_t, and casting them is
    // undefined behaviour, so they must be dropped before the cast.
    t.s = {{1, 0.5}, {2}, {3.9, 0.25, 7}, {-1.7, 1}, {std::nan(""), 1}, {1e300, 1}, {std::numeric_limits<double>::infinity(), 1}};
    const std::vector<std::pair<int64_t, double>> expected = {{1, 0.5}, {3, 0.25}, {-1, 1}};
    EXPECT_EQ(t.sends(), expected);
}

struct SceneVersionCase {
    const char* label;
    std::optional<std::string> version;
    int64_t expected;
};

void PrintTo(const SceneVersionCase& c, std::ostream* out) { *out << c.label; }

class LiveSceneVersion : public testing::TestWithParam<SceneVersionCase> {};

// Dotted text has a reading of its own: "1.2.3" and "1..2" both give 10, but "1." and "1.x" give
// 0. As absent text gives 0 too, the result cannot tell why no number was read.
TEST_P(LiveSceneVersion, ReadsTheNumber) { EXPECT_EQ(LiveScene::versionNumber(GetParam().version), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Texts, LiveSceneVersion,
                         testing::Values(SceneVersionCase{"integer", std::string("7"), 7}, SceneVersionCase{"padded integer", std::string(" +7\t"), 7},
                                         SceneVersionCase{"dotted", std::string("1.2.3"), 10}, SceneVersionCase{"trailing dot", std::string("1."), 0},
                                         SceneVersionCase{"absent", std::nullopt, 0}, SceneVersionCase{"empty", std::string(""), 0},
                                         SceneVersionCase{"words", std::string("beta"), 0},
                                         SceneVersionCase{"dotted with word", std::string("1.x"), 0},
                                         SceneVersionCase{"double dot", std::string("1..2"), 10}),
                         selvy::test::LabelName{});

// An empty path or name counts as absent and falls through to the next choice. A path shows its
// last component only, with the extension kept.
TEST(LiveSceneTitle, PathThenNameThenUntitled)
{
    LiveScene scene;
    EXPECT_EQ(scene.displayTitle(), "Untitled");
    scene.path = "";
    scene.name = "";
    EXPECT_EQ(scene.displayTitle(), "Untitled");
    scene.name = "Gig";
    EXPECT_EQ(scene.displayTitle(), "Gig");
    scene.path = "/Users/x/Gig Set.als";
    EXPECT_EQ(scene.displayTitle(), "Gig Set.als");
}

struct SectionCase {
    const char* label;
    std::string name;
    std::string plain;
    int64_t loops;
    std::string brace;
};

void PrintTo(const SectionCase& c, std::ostream* out) { *out << c.label; }

class LiveSceneSection : public testing::TestWithParam<SectionCase> {};

// The plain name stops at a loop marker, ">>>" or an opening brace, then is trimmed. A lower case
// "+loop:4" is cut from the name as well, although it counts no loops.
TEST_P(LiveSceneSection, NameValues)
{
    const LiveSectionInfo section{GetParam().name, 0, 4, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(section.plainName(), GetParam().plain);
    // 0 means there is no loop marker; a marker without a readable count gives 1, the same as
    // "+LOOP:1".
    EXPECT_EQ(section.loopCount(), GetParam().loops);
    EXPECT_EQ(section.braceText(), GetParam().brace);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LiveSceneSection,
    testing::Values(SectionCase{"loop with count and braces", "Vamp +LOOP:3 { lead }", "Vamp", 3, "lead"},
                    SectionCase{"bare loop", "Outro +LOOP", "Outro", 1, ""},
                    SectionCase{"loop count one reads as one", "Outro +LOOP:1", "Outro", 1, ""},
                    SectionCase{"loop without digits", "Outro +LOOP:x", "Outro", 1, ""},
                    SectionCase{"lower case marker is none", "Outro +loop:4", "Outro", 0, ""},
                    SectionCase{"jump target cut", " Bridge >>> Chorus ", "Bridge", 0, ""},
                    SectionCase{"braces in wrong order", "A } b {", "A } b", 0, ""}),
    selvy::test::LabelName{});

// The record holds 3 and 4 in two optional fields, and they must not be taken for a meter. Text in
// sig that is no fraction gives none either.
TEST(LiveSceneSectionMeter, ReadsSigOnly)
{
    LiveSectionInfo section{"A", 0, 4, "", 3, 4, std::nullopt, std::nullopt};
    EXPECT_FALSE(section.timeSignature().has_value());
    section.sig = "7/8";
    EXPECT_EQ(section.timeSignature(), (selvy::TimeSignature{7, 8}));
    section.sig = "x";
    EXPECT_FALSE(section.timeSignature().has_value());
}

}  // namespace
