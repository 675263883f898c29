/*
 * Feeds literal song names to the LibraryScanner functions and compares the results with values
 * written beside them. The names follow two grammars: fields split by bars, and dash-separated
 * names that end in a tempo; parseAnyName accepts either. parsedName builds the expected struct
 * and PrintTo shows both sides of a failed comparison. Later tests cover title cleaning, scoring
 * and the key named in a path.
 */
#include "library/LibraryScanner.h"

#include <gtest/gtest.h>
#include <ostream>

namespace selvy::LibraryScanner {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of ParsedName.
void PrintTo(const ParsedName& n, std::ostream* os)
{
    *os << "{title '" << n.title << "', artist '" << n.artist << "', key '" << n.key << "', endKey '" << n.endKey << "', bpm '"
        << n.bpm << "', timesig '" << n.timesig << "', " << n.tags.size() << " tags, " << n.attributes.size() << " attributes}";
}

}  // namespace selvy::LibraryScanner

namespace selvy {

using LibraryScanner::ParsedName;

namespace {

// endKey comes last, which lets rows without a key range leave it out. An argument left out stays
// empty, meaning that the name does not give that field. Callers add tags and attributes
// themselves.
ParsedName parsedName(std::string title, std::string artist = {}, std::string key = {}, std::string bpm = {}, std::string timesig = {},
                 std::string endKey = {})
{
    ParsedName n;
    n.title = std::move(title);
    n.artist = std::move(artist);
    n.key = std::move(key);
    n.endKey = std::move(endKey);
    n.bpm = std::move(bpm);
    n.timesig = std::move(timesig);
    return n;
}

}  // namespace

TEST(NameParsing, ReadsTheFolderGrammar)
{
    struct Case {
        const char* name;
        ParsedName expected;
    };
    // Fields after a bar are known by their form, not their place, so 4/4 and 120 bpm may swap,
    // while a bare 120 gives no tempo. "G-A-D" yields its first and last key, Gmaj and Dmaj. A key
    // word that ends the title stays in it and is read in the long form: "Song Emin" gives Emin,
    // "Song Em" no key.
    const Case cases[] = {
        {"River Song - North Choir | Bbmaj | 68 BPM | 6:8", parsedName("River Song", "North Choir", "Bbmaj", "68", "6/8")},
        {"Open Door - Blue Harbor", parsedName("Open Door", "Blue Harbor")},
        {"Open Door-Blue Harbor", parsedName("Open Door-Blue Harbor")},
        {"Open Door Gmaj", parsedName("Open Door Gmaj", "", "Gmaj")},
        // A hyphen inside the title is part of it; only a spaced hyphen ends the title.
        {"Re-Born - Band | Gmaj | 120 BPM | 4/4", parsedName("Re-Born", "Band", "Gmaj", "120", "4/4")},
        {"Re-Born | Gmaj | 120 BPM | 4:4", parsedName("Re-Born", "", "Gmaj", "120", "4/4")},
        {"Song - Jay-Z - Live | G", parsedName("Song", "Jay-Z - Live", "Gmaj")},
        {"Song -Band | G", parsedName("Song", "Band", "Gmaj")},
        {"Song | G-A | 120 BPM", parsedName("Song", "", "Gmaj", "120", "", "Amaj")},
        {"Song | G-A-D", parsedName("Song", "", "Gmaj", "", "", "Dmaj")},
        {"Song | 4/4 | 120 bpm", parsedName("Song", "", "", "120", "4/4")},
        {"Song | 120 bpm | 4/4", parsedName("Song", "", "", "120", "4/4")},
        {"Song | 6 : 8", parsedName("Song", "", "", "", "6/8")},
        {"Song | 120", parsedName("Song")},
        {"Song | 87.5 Bpm", parsedName("Song", "", "", "87.5")},
        {"Song Emin | Live", parsedName("Song Emin", "", "Emin")},
        {"Song Em | Live", parsedName("Song Em")},
        {"Song | Gospel | Dm | Em", parsedName("Song", "", "Dmin")},
        {"Song - Band |  | 120 BPM | 4:4", parsedName("Song", "Band", "", "120", "4/4")},
        {"", parsedName("")},
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryScanner::parseName(c.name), c.expected) << c.name;
}

TEST(NameParsing, ReadsStemSourceNamesWithATempoTail)
{
    struct Case {
        const char* name;
        ParsedName expected;
    };
    // Just a time signature may follow the tempo, so in "Song 4/4 120 bpm" the earlier 4/4 stays
    // in the title. In "E - Band - 100 bpm" the E is the title and also gives the key Emaj.
    const Case cases[] = {
        {"River Song - North Choir - Bb - 68 bpm 6:8", parsedName("River Song", "North Choir", "Bbmaj", "68", "6/8")},
        {"Evening Song - 75 BPM", parsedName("Evening Song", "", "", "75")},
        {"Wide Water - Blue Harbor - D - 68bpm - 4:4", parsedName("Wide Water", "Blue Harbor", "Dmaj", "68", "4/4")},
        {"E - Band - 100 bpm", parsedName("E", "Band", "Emaj", "100")},
        {"Song 4/4 120 bpm", parsedName("Song 4/4", "", "", "120")},
        {"Song - G - 72 bpm", parsedName("Song", "", "Gmaj", "72")},
        {"Song - Band - Am - 92.5 BPM 6 / 8  ", parsedName("Song", "Band", "Amin", "92.5", "6/8")},
        // Leading spaces or dashes never push the title into the artist.
        {"  Song - Band - 90 bpm", parsedName("Song", "Band", "", "90")},
        {" - Song - Band - 90 bpm", parsedName("Song", "Band", "", "90")},
        {"Song - Jay-Z - F#m - 120bpm", parsedName("Song", "Jay-Z", "F#min", "120")},
        {"120 bpm", parsedName("", "", "", "120")},
    };
    for (const Case& c : cases) {
        const auto parsed = LibraryScanner::parseMultiTracksName(c.name);
        // Ends the test on an empty result, because the dereference below needs a value.
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(*parsed, c.expected) << c.name;
    }
    // Refused in turn for a bar, no tempo, text after the tempo, and a number without its unit.
    for (const char* name : {"Song | A - 72 bpm", "Song - Band - G", "Song - 72 bpm extra", "Song - 72"})
        EXPECT_FALSE(LibraryScanner::parseMultiTracksName(name)) << name;
}

TEST(NameParsing, AnyNameTakesTagsAndAttributesOffFirst)
{
    // The tag and the bracket group stand behind the tempo tail, which has to close the name, so
    // they must go before that grammar applies.
    ParsedName stems = parsedName("River Song", "North Choir", "Bbmaj", "68", "6/8");
    stems.tags = {"live"};
    stems.attributes = {"[red]"};
    EXPECT_EQ(LibraryScanner::parseAnyName("River Song - North Choir - Bb - 68 bpm 6:8 [red] #live"), stems);

    ParsedName folder = parsedName("Open Door", "Blue Harbor", "Gmaj", "72", "4/4");
    folder.attributes = {"[nosong]", "[3:45]"};
    EXPECT_EQ(LibraryScanner::parseAnyName("Open Door [nosong] - Blue Harbor | Gmaj | 72 BPM | 4/4 [3:45]"), folder);

    EXPECT_EQ(LibraryScanner::parseAnyName("Open Door - Blue Harbor"), parsedName("Open Door", "Blue Harbor"));
}

TEST(NameParsing, CleansTrackNumbersAndCopyMarksOffTitles)
{
    struct Case {
        const char* name;
        const char* title;
    };
    // A leading number of up to three digits goes, so "7 Years" becomes "Years", but "2024 Tour
    // Medley" keeps its four. End marks come off repeatedly, as in "Kind Heart (Copy) project
    // copy". Where nothing would be left, the trimmed text stays, as for "7".
    const Case cases[] = {
        {"03 - Steady Ground (copy 2)", "Steady Ground"},
        {"01 Song", "Song"},
        {"3. Song", "Song"},
        {"12) Song", "Song"},
        {"007 - Song", "Song"},
        {"99 Lanterns", "Lanterns"},
        {"12 Song", "Song"},
        {"7 Years", "Years"},
        {"7", "7"},
        {"2024 Tour Medley", "2024 Tour Medley"},
        {"Evening Project", "Evening"},
        {"Kind Heart copy (1)", "Kind Heart"},
        {"Kind Heart (Copy) project copy", "Kind Heart"},
        {"Project", "Project"},
        {"(1)", "(1)"},
        {"01 ", "01"},
        {"  Song (2)  ", "Song"},
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryScanner::cleanedTitle(c.name), c.title) << c.name;
}

TEST(NameParsing, ScoresHowMuchANameTells)
{
    struct Case {
        const char* name;
        int score;
    };
    // A usable title scores 1, an artist adds 2 and a tempo 1, which makes 4; key and time
    // signature together add the last 2.
    const Case cases[] = {
        {"Project", 0},
        {"New", 0},
        {"2024-05-01", 0},
        {"Untitled copy", 0},
        {"", 0},
        {"Open Door", 1},
        {"Open Door - Blue Harbor", 3},
        {"Open Door - Blue Harbor - 72 bpm", 4},
        {"Open Door - Blue Harbor | Gmaj | 72 BPM | 4/4", 6},
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryScanner::nameScore(c.name), c.score) << c.name;
}

}  // namespace selvy

namespace selvy {

TEST(NameParsing, FindsTheKeyAFolderOrPathNames)
{
    EXPECT_EQ(LibraryScanner::folderKey("Song | Ebm | 72 BPM"), "Ebmin");
    EXPECT_EQ(LibraryScanner::folderKey("Song - Band - Gm - 90bpm"), "Gmin");
    EXPECT_EQ(LibraryScanner::folderKey("Song Dmaj"), "Dmaj");
    EXPECT_EQ(LibraryScanner::folderKey("Song - Bass"), std::nullopt);
    // A capital B after the root is not read as a flat sign.
    EXPECT_EQ(LibraryScanner::folderKey("Song - EB - 90bpm"), std::nullopt);
    EXPECT_EQ(LibraryScanner::folderKey(""), std::nullopt);

    EXPECT_EQ(LibraryScanner::folderKeyFromPath("/Music/Song - Am - 90 bpm/Stems/Click.wav"), "Amin");
    // The deepest part of the path that names a key wins, so Gm in the file name beats F# in its
    // folder.
    EXPECT_EQ(LibraryScanner::folderKeyFromPath("/Music/Song | F# | 90 BPM/Set - Gm - 90 bpm.als"), "Gmin");
    EXPECT_EQ(LibraryScanner::folderKeyFromPath("/Music/Stems/Click.wav"), std::nullopt);
    EXPECT_EQ(LibraryScanner::folderKeyFromPath("/"), std::nullopt);
}

}  // namespace selvy
