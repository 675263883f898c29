/*
 * Checks how song titles are rewritten in a set's locators and title-lane clips: borrowed artist
 * and key, tempo and meter, tags, colours, and finally whole files on disk. makeSet turns a
 * SetSpec into a small XML tree, a test runs a title function on its root element, and
 * locatorNames and laneNames read the result back. The title functions edit the tree in place and
 * return how many names changed. A second call on the same set therefore starts from what the
 * first one left, and several tests use that to show that a repeated pass returns 0.
 */
#include "library/SetTitles.h"

#include "liveset/ALSDocument.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"

#include "library/SongBackup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::SetTitles {

namespace {

struct Locator {
    double time;
    std::string name;
};

struct LaneClip {
    double start;
    std::string name;
};

// Escapes what a double-quoted attribute needs and leaves single quotes alone, so its result has
// to go between double quotes, as makeSet does for names. Working character by character keeps the
// ampersands it adds from being escaped again.
std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// Tests fill this by position: locators, lane clips, tempo, meter. Locator and LaneClip have the
// same shape, so swapping those two members would still compile and quietly put titles on the
// lane. An empty list writes an empty element, not an absent one.
struct SetSpec {
    std::vector<Locator> locators;
    std::vector<LaneClip> laneClips;
    std::vector<std::pair<double, double>> tempo;   ///< (beat, bpm) arrangement events
    std::vector<std::pair<double, int>> meter;      ///< (beat, Live code) arrangement events
};

// The caller owns the returned document. The nodes taken from it are plain handles into it, so the
// pointer has to outlive each node a test uses.
std::unique_ptr<pugi::xml_document> makeSet(const SetSpec& spec)
{
    std::string xml = "<Ableton><LiveSet><Tracks>";
    xml += "<MidiTrack Id='1'><Name><EffectiveName Value='Song Title Lane'/></Name><DeviceChain><MainSequencer>"
           "<ClipTimeable><ArrangerAutomation><Events>";
    // Time is 0 on every clip, so CurrentStart alone tells which title a clip falls under.
    for (const LaneClip& clip : spec.laneClips)
        xml += "<MidiClip Time='0'><CurrentStart Value='" + music::xmlNumber(clip.start) + "'/><Name Value=\"" +
               escape(clip.name) + "\"/></MidiClip>";
    xml += "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>";
    // Clips of other tracks are never lane clips.
    xml += "<MidiTrack Id='2'><Name><EffectiveName Value='KEYS'/></Name><DeviceChain><MainSequencer><ClipTimeable>"
           "<ArrangerAutomation><Events><MidiClip Time='0'><CurrentStart Value='0'/><Name Value='Keys #live'/></MidiClip>"
           "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>";
    // The Manual values, 120 here and 201 for the meter, are written whatever the spec holds. A
    // set without events therefore still has a fixed tempo and a fixed meter.
    xml += "</Tracks><MainTrack><DeviceChain><Mixer><Tempo><Manual Value='120'/><ArrangerAutomation><Events>";
    for (const auto& [beat, bpm] : spec.tempo)
        xml += "<FloatEvent Time='" + music::xmlNumber(beat) + "' Value='" + music::xmlNumber(bpm) + "'/>";
    xml += "</Events></ArrangerAutomation></Tempo><TimeSignature><Manual Value='201'/><ArrangerAutomation><Events>";
    for (const auto& [beat, code] : spec.meter)
        xml += "<EnumEvent Time='" + music::xmlNumber(beat) + "' Value='" + std::to_string(code) + "'/>";
    xml += "</Events></ArrangerAutomation></TimeSignature></Mixer></DeviceChain></MainTrack><Locators><Locators>";
    for (const Locator& locator : spec.locators)
        xml += "<Locator><Time Value='" + music::xmlNumber(locator.time) + "'/><Name Value=\"" +
               escape(locator.name) + "\"/></Locator>";
    xml += "</Locators></Locators></LiveSet></Ableton>";
    return parseFragment(xml, "set");
}

// Names come in document order. A locator without a name shows up as "?" instead of dropping out,
// so the list keeps one entry per locator and a comparison points at the right one.
std::vector<std::string> locatorNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    for (auto locator : XMLElement::childrenNamed(XMLElement::elementAtPath(root, "LiveSet/Locators/Locators"), "Locator"))
        names.push_back(XMLElement::valueAtPath(locator, "Name").value_or("?"));
    return names;
}

// Searches all of Tracks, not just the title lane, so the clip of the KEYS track comes last in
// each result. Its unchanged "Keys #live" shows that other tracks were left alone.
std::vector<std::string> laneNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    for (auto clip : XMLElement::descendantsNamed(XMLElement::elementAtPath(root, "LiveSet/Tracks"), "MidiClip"))
        names.push_back(XMLElement::valueAtPath(clip, "Name").value_or("?"));
    return names;
}

}  // namespace

TEST(SetTitlesInSet, ASetWithoutTitlesChangesNothing)
{
    auto set = makeSet({{{0, "Intro"}, {8, "> Verse {x}"}, {16, "SONG END"}}, {}, {}, {}});
    WriteTitlesOptions options;
    options.tagsInTitles = false;
    EXPECT_EQ(writeTitles(set->document_element(), options), 0);
    // A document without a LiveSet counts as having no titles and gives 0 instead of an error. The
    // temporary document lives until the end of the full expression, so its root stays valid
    // during the call.
    EXPECT_EQ(writeTitles(parseFragment("<Ableton/>", "set")->document_element(), options), 0);
}

// What a title already says wins over the song list: the first Grace keeps key A although the song
// has Bb, and Him/Her keeps Old Artist and gains just key E. Names match regardless of case, tags
// and bracketed attributes, and a slash matches an underscore. Two songs called Grace are handed
// out in order, so the second title gets Second Choir. A title with no matching song, or with an
// unclosed brace, stays as it is, which leaves three changes.
TEST(SetTitlesInSet, LendsArtistAndKeyFromTheMatchingSong)
{
    auto set = makeSet({{{0, "Grace {Key: A}"},
                         {40, "grace {}"},
                         {80, "Him/Her #live [red] {Old Artist}"},
                         {120, "Nobody Knows {}"},
                         {160, "Broken {Key: D"}},
                        {}, {}, {}});
    WriteTitlesOptions options;
    options.songs = {{"Grace", "First Choir", "Bb"},
                     {"GRACE", "Second Choir", std::nullopt},
                     {"him_her [3:45] #acoustic", "New Artist", "E"},
                     {"Unplayed", "X", "C"}};
    EXPECT_EQ(writeTitles(set->document_element(), options), 3);
    EXPECT_EQ(locatorNames(set->document_element()),
              (std::vector<std::string>{"Grace {First Choir / Key: A}", "grace {Second Choir}",
                                        "Him/Her #live [red] {Old Artist / Key: E}", "Nobody Knows {}", "Broken {Key: D"}));
    // Nothing changes on a second pass.
    EXPECT_EQ(writeTitles(set->document_element(), options), 0);
}

// Tempo and time come from the last event at or before the title, and replace what the braces
// said. Loop at beat 64 has no tempo event of its own and takes 98.5 from beat 32, while the meter
// event at 64, code 302, gives 6/8. One loses its old 1 BPM and 9/8 for the 120 and 4/4 in force
// at beat 0. Artist and key have no such source and are kept from the text.
TEST(SetTitlesInSet, ComposesUnderTheChosenFields)
{
    auto set = makeSet({{{0, "One {Band / Key: A / Tempo: 1 BPM / Time: 9/8}"}, {32, "Two {Key: B}"},
                         {64, "Loop {Click Loop / Key: C#m}"}, {96, "Slow {}"}},
                        {},
                        {{0, 120}, {32, 98.5}, {96, 0.5}},
                        {{0, 201}, {32, 200}, {64, 302}}});
    WriteTitlesOptions options;
    options.fields = {true, true, true, true};
    EXPECT_EQ(writeTitles(set->document_element(), options), 4);
    // Changes on a title's own beat count for it; a tempo below 1 is written as 1.
    EXPECT_EQ(locatorNames(set->document_element()),
              (std::vector<std::string>{"One {Band / Key: A / Tempo: 120 BPM / Time: 4/4}",
                                        "Two {Key: B / Tempo: 98.5 BPM / Time: 3/4}",
                                        "Loop {Click loop / Key: C#m / Tempo: 98.5 BPM / Time: 6/8}",
                                        "Slow {Tempo: 1 BPM / Time: 6/8}"}));

    // Runs on the names the first pass wrote. Ordinary titles end with empty braces, but a click
    // loop keeps its marker and its key and gives up just tempo and time, because the marker is
    // what sets it apart from a song.
    options.fields = {false, false, false, false};
    EXPECT_EQ(writeTitles(set->document_element(), options), 4);
    EXPECT_EQ(locatorNames(set->document_element()),
              (std::vector<std::string>{"One {}", "Two {}", "Loop {Click loop / Key: C#m}", "Slow {}"}));
}

// Both event lists are empty, so just the Manual values are left. The 120 becomes a tempo field,
// yet the 201 gives no time field, although the same code as an event at beat 0 is written as 4/4
// in the test above.
TEST(SetTitlesInSet, AFixedTempoCountsButAFixedMeterDoesNot)
{
    auto set = makeSet({{{0, "One {Key: A}"}}, {}, {}, {}});
    WriteTitlesOptions options;
    options.fields = {true, true, true, true};
    EXPECT_EQ(writeTitles(set->document_element(), options), 1);
    EXPECT_EQ(locatorNames(set->document_element()), (std::vector<std::string>{"One {Key: A / Tempo: 120 BPM}"}));
}

TEST(SetTitlesInSet, RemovesTagsFromTitlesAndTheirLaneClips)
{
    // Clips need not start exactly on a title: the ones at -4, before the first title, at 31.9995,
    // just ahead of the second, and at 40, inside the second song, all lose their tags along with
    // the one at 0. That makes four clips beside the two locators. The clip at 64 belongs to the
    // click loop and keeps its tag.
    auto set = makeSet({{{0, "One #live {}"}, {32, "Two #acoustic {}"}, {64, "Loop #x {Click loop}"}},
                        {{-4, "Before #a"}, {0, "One #live"}, {31.9995, "Two #acoustic"}, {40, "Two #b"}, {64, "Loop #x"}},
                        {}, {}});
    WriteTitlesOptions options;
    options.tagsInTitles = false;
    // Two locator names and three lane clips of the first two songs; the click loop keeps its tags.
    EXPECT_EQ(writeTitles(set->document_element(), options), 2 + 4);
    EXPECT_EQ(locatorNames(set->document_element()),
              (std::vector<std::string>{"One {}", "Two {}", "Loop #x {Click loop}"}));
    EXPECT_EQ(laneNames(set->document_element()),
              (std::vector<std::string>{"Before", "One", "Two", "Two", "Loop #x", "Keys #live"}));

    // tagsInTitles is still false from above. With laneMatchesTitle off, just the locator changes,
    // so the count is 1 and the lane clip keeps a tag its title no longer has.
    auto lanesStay = makeSet({{{0, "One #live {}"}}, {{0, "One #live"}}, {}, {}});
    options.laneMatchesTitle = false;
    EXPECT_EQ(writeTitles(lanesStay->document_element(), options), 1);
    EXPECT_EQ(laneNames(lanesStay->document_element()), (std::vector<std::string>{"One #live", "Keys #live"}));

    // Only the songs listed as untagged lose their tags when tags are wanted.
    auto some = makeSet({{{0, "One #live {}"}, {32, "Two #live {}"}}, {}, {}, {}});
    // Starts from fresh options, because the ones above strip tags from every song. untaggedSongs
    // holds zero-based positions in songs, so 1 means "Two".
    WriteTitlesOptions untagged;
    untagged.songs = {{"One", std::nullopt, std::nullopt}, {"Two", std::nullopt, std::nullopt}};
    untagged.untaggedSongs = {1};
    EXPECT_EQ(writeTitles(some->document_element(), untagged), 1);
    EXPECT_EQ(locatorNames(some->document_element()), (std::vector<std::string>{"One #live {}", "Two {}"}));
}

TEST(SetTitlesInSet, SetsTheSongColour)
{
    auto set = makeSet({{{0, "One [Blue] #live {}"}, {32, "Two [blue] {}"}, {64, "Three [blue] {}"}}, {}, {}, {}});
    WriteTitlesOptions options;
    options.songs = {{"One", std::nullopt, std::nullopt}, {"Two", std::nullopt, std::nullopt},
                     {"Three", std::nullopt, std::nullopt}};
    // Keys are zero-based positions in songs. Song 0 has its [Blue] replaced, song 1 loses its
    // colour, and song 2 has no entry and so keeps the one it has; that is why two changes are
    // expected.
    options.colors = {{0, "red"}, {1, ""}};
    EXPECT_EQ(writeTitles(set->document_element(), options), 2);
    EXPECT_EQ(locatorNames(set->document_element()),
              (std::vector<std::string>{"One [red] #live {}", "Two {}", "Three [blue] {}"}));
    EXPECT_EQ(writeTitles(set->document_element(), options), 0);
}

// Brackets hold other things than colours, so a bracket counts as one only if its word is a
// colour: [3:45] and [Live] are passed over. A replacement goes where the old colour stood, and
// with none to replace it is added at the end. Case and spaces inside the brackets do not matter,
// as [ Rose ] shows.
TEST(SetTitlesInSet, AppliesColourAttributes)
{
    EXPECT_EQ(applyColor("Song [Blue] [3:45] #live", "red"), "Song [red] [3:45] #live");
    EXPECT_EQ(applyColor("Song [Blue] [3:45] #live", std::nullopt), "Song [3:45] #live");
    EXPECT_EQ(applyColor("Song [Live]", "teal"), "Song [Live] [teal]");
    EXPECT_EQ(applyColor("Song", std::nullopt), "Song");
    EXPECT_TRUE(hasColorAttribute("Song [ Rose ] #x"));
    EXPECT_FALSE(hasColorAttribute("Song [3:45] [Live]"));
}

TEST(SetTitlesInSet, RefreshesTagsInHeadsAndLaneClips)
{
    const auto set = makeSet({{{0, "Grace {Key: A}"}, {32, "Hope #old {River}"}, {64, "Click {Click loop}"}},
                              {{0, "GRACE"}, {32, "Hope #old"}, {64, "Loop"}}, {}, {}});
    // Heads without tags gain them, heads with tags keep theirs; a lane clip in capitals gets
    // capital tags; click loops stay as they are.
    EXPECT_EQ(refreshTitles(set->document_element(), true, {"a", "b"}, true), 2);
    EXPECT_EQ(locatorNames(set->document_element()),
              (std::vector<std::string>{"Grace #a #b {Key: A}", "Hope #old {River}", "Click {Click loop}"}));
    EXPECT_EQ(laneNames(set->document_element()), (std::vector<std::string>{"GRACE #A #B", "Hope #old", "Loop", "Keys #live"}));

    // Without tags the heads lose all of them, the old #old as well as the #a and #b just added.
    // The last argument is now false, so the lane clips stay as the first pass left them and the
    // two changes are both locators.
    EXPECT_EQ(refreshTitles(set->document_element(), false, {}, false), 2);
    EXPECT_EQ(locatorNames(set->document_element()),
              (std::vector<std::string>{"Grace {Key: A}", "Hope {River}", "Click {Click loop}"}));
    EXPECT_EQ(laneNames(set->document_element()), (std::vector<std::string>{"GRACE #A #B", "Hope #old", "Loop", "Keys #live"}));
}

// Asking for no colour and asking for an unknown one are different: no value removes [Blue], while
// "banana" leaves it where it is. A known colour is written in the case it was given, so "Red"
// becomes [Red].
TEST(SetTitlesInSet, ANonColourWordIsNeverWrittenAsAColour)
{
    struct Case {
        const char* what;
        const char* text;
        std::optional<std::string> color;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"colour replaced", "Grace [Blue] [3:45] #live", "red", "Grace [red] [3:45] #live"},
        {"colour removed", "Grace [Blue] [3:45] #live", std::nullopt, "Grace [3:45] #live"},
        {"a word that is no colour is refused", "Grace [Blue]", "banana", "Grace [Blue]"},
        {"refused without a colour to replace", "Grace", "Bright Red", "Grace"},
        {"a colour word in capitals is one", "Grace", "Red", "Grace [Red]"},
    };
    for (const Case& c : cases) EXPECT_EQ(applyColor(c.text, c.color), c.expected) << c.what;

    // Writing twice never piles up colour attributes.
    const auto set = makeSet({{{0, "Grace {}"}}, {}, {}, {}});
    WriteTitlesOptions options;
    options.songs = {{"Grace", std::nullopt, std::nullopt}};
    options.colors = {{0, "banana"}};
    EXPECT_EQ(writeTitles(set->document_element(), options), 0);
    EXPECT_EQ(writeTitles(set->document_element(), options), 0);
    EXPECT_EQ(locatorNames(set->document_element()), std::vector<std::string>{"Grace {}"});
    // The lane sync refuses the word by the same rule and reports no change.
    EXPECT_EQ(syncTitleLanes(set->document_element(), "banana"), 0);
}

TEST(SetTitlesInSet, WritesASetFileOnlyWhenATitleChangesAndBacksItUpFirst)
{
    namespace fs = std::filesystem;
    test::TempDir dir;
    const fs::path set = dir / "Song.als";
    ALSDocument(makeSet({{{0, "Grace #live {}"}}, {}, {}, {}})).write(set);
    WriteTitlesOptions options;
    options.tagsInTitles = false;

    EXPECT_EQ(writeTitlesInSetFile(set, options, true), 1);
    EXPECT_EQ(locatorNames(ALSDocument::load(set).root()), std::vector<std::string>{"Grace {}"});
    // The backup is gzipped like a set, so it is unpacked before the search. It has to hold the
    // name from before the rewrite, which shows that the copy was taken first.
    const std::string backup = test::gunzipFile(SongBackup::url(set));
    EXPECT_NE(backup.find("Grace #live {}"), std::string::npos);

    // Nothing left to change: neither the set nor its backup is written again.
    const auto written = fs::last_write_time(set);
    EXPECT_EQ(writeTitlesInSetFile(set, options, true), 0);
    EXPECT_EQ(fs::last_write_time(set), written);

    // A backup that cannot be made stops the rewrite.
    const fs::path other = dir / "Other.als";
    ALSDocument(makeSet({{{0, "Hope #live {}"}}, {}, {}, {}})).write(other);
    // A directory in the backup's place makes it impossible to write a file there, whatever rights
    // the test runs with.
    fs::create_directories(SongBackup::url(other));
    EXPECT_THROW(writeTitlesInSetFile(other, options, true), SongBackup::BackupError);
    // Loads the set from disk again, since what matters is that the file kept its old title when
    // the call threw.
    EXPECT_EQ(locatorNames(ALSDocument::load(other).root()), std::vector<std::string>{"Hope #live {}"});
}

}  // namespace selvy::SetTitles
