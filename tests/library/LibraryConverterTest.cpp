/*
 * Tests of the functions that turn a song's details into names and read them back from a download.
 * Meta carries title, artist, key, tempo and meter: it round-trips through JSON, is written out as
 * a folder name or a short name with the artist's initials, and is recovered from a downloaded
 * set's folder name and file. The string functions are checked with tables of inputs and results,
 * while stored initials and set inspection work on temporary directories.
 */
#include "foundation/PathName.h"
#include "library/ArtistInitials.h"
#include "library/LibraryConverter.h"
#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace selvy {

using LibraryConverter::Meta;

TEST(LibraryConverter, MetaRoundTripsThroughJsonAndNeedsAllFiveKeys)
{
    const Meta meta{"Amazing Grace", "North Choir", "Gmaj", 72.5, "3:4"};
    const nlohmann::json json = meta;
    // Compares parsed values, not text, so the order of the keys in the output does not matter.
    EXPECT_EQ(json, nlohmann::json::parse(R"({"title":"Amazing Grace","artist":"North Choir","key":"Gmaj","bpm":72.5,"timeSig":"3:4"})"));
    EXPECT_EQ(json.get<Meta>(), meta);
    // Empty strings are accepted as long as their key is present, and a whole number will do for
    // the tempo.
    EXPECT_EQ(nlohmann::json::parse(R"({"title":"T","artist":"","key":"","bpm":120,"timeSig":"4:4"})").get<Meta>(),
              (Meta{.title = "T", .artist = "", .key = "", .bpm = 120, .timeSig = "4:4"}));

    // Each text is valid JSON that breaks one rule: a key is missing, a value has the wrong type
    // (a quoted or boolean tempo, a null artist, a numeric title), or the whole is not an object.
    for (const char* bad : {
             R"({"artist":"","key":"","bpm":120,"timeSig":"4:4"})",
             R"({"title":"T","artist":"","key":"","timeSig":"4:4"})",
             R"({"title":"T","artist":"","key":"","bpm":"120","timeSig":"4:4"})",
             R"({"title":"T","artist":"","key":"","bpm":true,"timeSig":"4:4"})",
             R"({"title":"T","artist":null,"key":"","bpm":120,"timeSig":"4:4"})",
             R"({"title":5,"artist":"","key":"","bpm":120,"timeSig":"4:4"})",
             R"(["T"])",
         }) {
        // Callers get one exception type for every such failure, whichever key is at fault.
        EXPECT_THROW(nlohmann::json::parse(bad).get<Meta>(), LibraryConverter::MetaDecodeError) << bad;
    }
}

TEST(LibraryConverter, WritesTheFolderGrammar)
{
    struct Case {
        Meta meta;
        const char* name;
    };
    // An artist of blanks only drops the " - " part, but " Band " keeps its own blanks. An empty
    // key still keeps its bars, so tempo and meter stay in the same position. The tempo is rounded
    // to two decimals: 87.456 becomes 87.46.
    const Case cases[] = {
        {{"Amazing Grace", "North Choir", "Gmaj", 72, "3:4"}, "Amazing Grace - North Choir | Gmaj | 72 BPM | 3:4"},
        {{"Song", "   ", "Gmaj", 120, "4:4"}, "Song | Gmaj | 120 BPM | 4:4"},
        {{"Song", " Band ", "Gmaj", 120, "4:4"}, "Song -  Band  | Gmaj | 120 BPM | 4:4"},
        {{"Song", "Band", "", 120, "4:4"}, "Song - Band |  | 120 BPM | 4:4"},
        {{"Song", "", "Ebmin", 87.456, "6:8"}, "Song | Ebmin | 87.46 BPM | 6:8"},
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryConverter::folderName(c.meta), c.name) << c.name;
}

TEST(LibraryConverter, FolderNamesAreAlwaysOneValidPathComponent)
{
    const std::string longTitle(300, 't');
    const std::string longArtist(200, 'a');
    std::string accented;
    for (int i = 0; i < 150; ++i) accented += "e\xCC\x81";  // e + combining acute: 3 bytes per character
    // The checks below pick rows by index, so a new row belongs at the end.
    const Meta metas[] = {
        {"AC/DC Live", "AC/DC", "Gmaj", 120, "4:4"},
        {"Line\nBreak\tTab\x01", "Nul\x7F", "Gmaj", 120, "4/4"},
        {longTitle, "Band", "F#min", 92.25, "6:8"},
        {longTitle, longArtist, "F#min", 92.25, "6:8"},
        {"Song", longArtist + longArtist, "Dbmaj", 90, "4:4"},
        {accented, accented, "Gmaj", 72, "3:4"},
        {"", "", "", 0, ""},
        {"..", "", "", 0, ""},
        {"Bad\xFF" "UTF", "", "Gmaj", 120, "4:4"},
    };
    for (const Meta& meta : metas) {
        const std::string name = LibraryConverter::folderName(meta);
        EXPECT_TRUE(PathName::isValidComponent(name)) << name << ": " << PathName::problem(name).value_or("");
    }

    EXPECT_EQ(LibraryConverter::folderName(metas[0]), "AC_DC Live - AC_DC | Gmaj | 120 BPM | 4:4");
    // The line break, the tab and both control characters each become one blank, which is why two
    // blanks stand before the hyphen and before the bar. The meter 4/4 is written 4:4.
    EXPECT_EQ(LibraryConverter::folderName(metas[1]), "Line Break Tab  - Nul  | Gmaj | 120 BPM | 4:4");

    // Shortened names keep the tail that says key, tempo and meter, and some of the artist.
    const std::string shortened = LibraryConverter::folderName(metas[3]);
    // The 255 bytes are used up exactly: the tail from the key on takes 26, the " - " takes 3 and
    // the shortened artist 75, which leaves 151 for the title.
    EXPECT_EQ(shortened.size(), 255u);
    EXPECT_TRUE(shortened.ends_with(" - " + std::string(75, 'a') + " | F#min | 92.25 BPM | 6:8")) << shortened;
    // An artist this short survives whole; only the title is cut.
    EXPECT_TRUE(LibraryConverter::folderName(metas[2]).ends_with("ttt - Band | F#min | 92.25 BPM | 6:8"));
    // Cuts fall between whole characters, never inside an accented letter.
    const std::string cut = LibraryConverter::folderName(metas[5]);
    // May end up below the limit, since a character that does not fit completely is dropped.
    EXPECT_LE(cut.size(), 255u);
    const size_t artistStart = cut.find(" - ") + 3;
    // Each accented letter takes 3 bytes and so does the " - ", so the artist starts at a multiple
    // of 3 only if the title was cut between letters. A title of 75 letters, for example, would
    // put it at 225 + 3 = 228.
    EXPECT_EQ(artistStart % 3, 0u);
}

TEST(LibraryConverter, PrintsTempos)
{
    struct Case {
        double bpm;
        const char* text;
    };
    // Two decimals at most, with trailing zeros dropped. A value that rounds to zero loses its
    // minus sign (-0.001 gives 0), and a very large one is written out in full, without an
    // exponent.
    const Case cases[] = {
        {120, "120"},   {120.0, "120"},    {87.5, "87.5"}, {92.25, "92.25"}, {87.456, "87.46"},
        {119.999, "120"}, {0.004, "0"},    {-3.5, "-3.5"}, {-0.001, "0"},    {100.1, "100.1"},
        {std::numeric_limits<double>::infinity(), "inf"}, {std::nan(""), "nan"}, {1e20, "100000000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryConverter::bpmString(c.bpm), c.text) << c.bpm;
}

TEST(LibraryConverter, DerivesInitialsFromTheFirstCharacterOfEachWord)
{
    struct Case {
        const char* artist;
        const char* initials;
    };
    // An ampersand counts only as a word of its own: "Virud & Zuririrar" keeps it, "Band&Co" is
    // one word and gives B. Upper-casing can lengthen the result, as the sharp s turns into SS.
    const Case cases[] = {
        {"North Choir", "NC"},
        {"Virud & Zuririrar", "V&Z"},
        {"zodi  vudadi", "ZV"},
        {"AC/DC", "A"},
        {"Band&Co", "B"},
        {"", ""},
        {" \t ", ""},
        {"\xC3\xA9mile \xC3\x9F", "\xC3\x89SS"},                      // "émile ß" gives "ÉSS"
        {"e\xCC\x81" "cole Tab\tSep", "E\xCC\x81" "TS"},                     // a combining accent stays with its letter
        {"Line\nBreak", "L"},                                          // only spaces and tabs separate words
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryConverter::derivedArtistInitial(c.artist), c.initials) << c.artist;
}

TEST(LibraryConverter, ShortNameUsesStoredInitialsElseDerivedOnes)
{
    test::TempDir library;
    // Stored in the temporary library only; the other artists below have no entry there and fall
    // back to derived initials.
    ArtistInitials::set("Harbor Sound", "HS", library.path());
    EXPECT_EQ(LibraryConverter::shortName({"Title", "Harbor Sound", "Gmaj", 72, "4:4"}, library.path()), "Title - HS");
    EXPECT_EQ(LibraryConverter::shortName({"Title", "North Choir", "Gmaj", 72, "4:4"}, library.path()), "Title - NC");
    // Without an artist the hyphen goes as well, leaving the bare title.
    EXPECT_EQ(LibraryConverter::shortName({"Title", "", "Gmaj", 72, "4:4"}, library.path()), "Title");
    // The lookup ignores case and the number of blanks between words, so this spelling finds the
    // entry for "Harbor Sound".
    EXPECT_EQ(LibraryConverter::artistInitial("harbor  sound", library.path()), "HS");
}

TEST(LibraryConverter, SanitizesAndShowsTitles)
{
    // Outer white space is trimmed and each slash becomes an underscore; displayTitle turns those
    // underscores back into slashes, but the trimmed blanks stay gone.
    EXPECT_EQ(LibraryConverter::sanitize(" \tAC/DC / Live  "), "AC_DC _ Live");
    EXPECT_EQ(LibraryConverter::displayTitle("AC_DC _ Live"), "AC/DC / Live");
}

// A title names no song when nothing in it shows: besides white space and controls, the
// characters that draw nothing (zero-width ones, direction marks, joiners, the soft hyphen,
// variation selectors, tags, fillers, the blank Braille pattern) and combining marks with no
// character to sit on. One character that shows makes it a title.
TEST(LibraryConverter, ATitleIsBlankWhenNothingInItShows)
{
    const struct {
        const char* label;
        const char* title;
        bool blank;
    } cases[] = {
        {"empty", "", true},
        {"blanks, a tab and a line break", " \t\n ", true},
        {"a zero-width space", "\u200B", true},
        {"a byte order mark", "\uFEFF", true},
        {"a word joiner", "\u2060", true},
        {"a combining grapheme joiner", "\u034F", true},
        {"a soft hyphen", "\u00AD", true},
        {"the Hangul filler", "\u3164", true},
        {"the Hangul lead and vowel fillers", "\u115F\u1160", true},
        {"the halfwidth Hangul filler", "\uFFA0", true},
        {"the blank Braille pattern", "\u2800", true},
        {"left-to-right and right-to-left marks", "\u200E\u200F", true},
        {"a lone combining mark", "\u0301", true},
        {"combining marks over blanks", " \u0308\u0301 ", true},
        {"a variation selector and a zero-width joiner", "\uFE0F\u200D", true},
        {"a tag character", "\U000E0041", true},
        {"the Mongolian vowel separator", "\u180E", true},
        {"an invisible operator", "\u2062", true},
        {"a mix of them", "\u200B \u2800\u00AD\u3164\u0301", true},
        {"a letter", "A", false},
        {"a letter among invisible characters", "\u200BA\u2060", false},
        {"a letter with its accent apart", "e\u0301", false},
        {"a Hangul syllable", "\uD55C", false},
        {"a digit", "7", false},
        {"a hyphen", "-", false},
        {"an emoji", "\U0001F3B9", false},
        {"bytes that are no text, shown as the replacement character", "\xFF", false},
    };
    // The label goes into the message because most of these titles would print as nothing.
    for (const auto& c : cases) EXPECT_EQ(LibraryConverter::isBlankTitle(c.title), c.blank) << c.label;
}

namespace {

// Builds the text of a set whose only content is one meter event on the given track element. The
// track name is a parameter because the reader has to find the meter under both MasterTrack and
// MainTrack. Both strings are spliced in unescaped, so they must already be valid XML.
std::string setWithMeterCode(const char* trackName, const char* code)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5"><LiveSet><Tracks/><)") +
           trackName + R"(><DeviceChain><Mixer><TimeSignature><ArrangerAutomation><Events><EnumEvent Id="0" Time="-63072000" Value=")" +
           code + R"(" /></Events></ArrangerAutomation></TimeSignature></Mixer></DeviceChain></)" + trackName + R"(></LiveSet></Ableton>
)";
}

}  // namespace

TEST(LibraryConverter, InspectsADownloadedSetsFolderNameAndMeter)
{
    test::TempDir dir;
    // Title, key and tempo stand in the folder name, but no artist and no meter; the meter can
    // come only from the set.
    const auto folder = dir / "Great Song - Gmaj - 72bpm";
    std::filesystem::create_directories(folder);
    ALSDocument::parse(setWithMeterCode("MasterTrack", "302"), "set").write(folder / "Great Song.als");
    EXPECT_EQ(LibraryConverter::inspect(folder / "Great Song.als"), (Meta{.title = "Great Song", .artist = "", .key = "Gmaj", .bpm = 72, .timeSig = "6:8"}));

    // A leading plus sign is accepted in the code, and the track may be called MainTrack.
    ALSDocument::parse(setWithMeterCode("MainTrack", "+200"), "set").write(folder / "Main.als");
    EXPECT_EQ(LibraryConverter::inspect(folder / "Main.als").timeSig, "3:4");

    // Trailing garbage rejects the whole code instead of reading its leading digits, so the meter
    // falls back to 4:4.
    ALSDocument::parse(setWithMeterCode("MasterTrack", "20x"), "set").write(folder / "Bad.als");
    EXPECT_EQ(LibraryConverter::inspect(folder / "Bad.als").timeSig, "4:4");

    // A file that cannot be parsed is no error: the folder name still supplies the rest, and the
    // meter takes its default.
    test::writeBytes(folder / "Broken.als", "not a set");
    EXPECT_EQ(LibraryConverter::inspect(folder / "Broken.als"), (Meta{.title = "Great Song", .artist = "", .key = "Gmaj", .bpm = 72, .timeSig = "4:4"}));

    const auto other = dir / "Evening Song - C#m - 91.5 BPM";
    std::filesystem::create_directories(other);
    // The set need not exist. C#m is respelled as Dbmin, and the tempo keeps its fraction.
    EXPECT_EQ(LibraryConverter::inspect(other / "Missing.als"), (Meta{"Evening Song", "", "Dbmin", 91.5, "4:4"}));

    const auto plain = dir / "Plain Folder";
    std::filesystem::create_directories(plain);
    // A name with no recognizable parts becomes the title as a whole, with an empty key, 120 BPM
    // and 4:4 as defaults.
    EXPECT_EQ(LibraryConverter::inspect(plain / "Missing.als"), (Meta{.title = "Plain Folder", .artist = "", .key = "", .bpm = 120, .timeSig = "4:4"}));
}

}  // namespace selvy
