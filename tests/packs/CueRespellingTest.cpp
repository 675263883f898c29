/*
 * Checks the re-spelling of cue names to the vocabulary's spelling in a Live set, in the JSON card
 * beside it, and in both together as one song. Each pass returns its renames as place, old text
 * and new text, and with Write::no it returns the same list without touching the disk. The set
 * helpers build a tiny song as XML that mixes names to change with names that must stay. The song
 * pass has to deal with the card before it writes the set, so that a bad card leaves the set as it
 * was.
 */
#include "cuenames/CueNameSpelling.h"

#include "foundation/FileError.h"
#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "packs/HostEnvironment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

namespace fs = std::filesystem;
using CueNameSpelling::Rename;
using CueNameSpelling::Write;

namespace {

// Names go into the XML unescaped, so they must hold no quote, ampersand or less-than sign. The
// greater-than signs of the locators are legal in an attribute.
std::string controlTrackXml(const std::string& name, const std::string& inside)
{
    return "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"" + name + "\" /><UserName Value=\"" + name + "\" /></Name>" + inside +
           "</MidiTrack>";
}

std::string clip(const std::string& name) { return "<MidiClip Id=\"0\" Time=\"0\"><Name Value=\"" + name + "\" /></MidiClip>"; }

// A pad carries two names that are re-spelled separately, so one pad can give two renames.
std::string pad(const std::string& effective, const std::string& user)
{
    return "<DrumBranch Id=\"0\"><Name><EffectiveName Value=\"" + effective + "\" /><UserName Value=\"" + user +
           "\" /></Name></DrumBranch>";
}

std::string namedLocator(const std::string& name)
{
    return "<Locator Id=\"0\"><Time Value=\"0\" /><Name Value=\"" + name + "\" /></Locator>";
}

/// A small built song: control tracks with cue names to re-spell, a title locator and a
/// track that is no control track.
fs::path writeSong(const fs::path& folder)
{
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 12.0\"><LiveSet><Tracks>" +
        controlTrackXml("+GUIDE", pad("Acapela", "Acapela") + clip("Acapela")) + controlTrackXml("Drums", clip("Acapela")) +
        controlTrackXml("GUIDE", clip("Acapela")) + controlTrackXml("+GUIDE Lead", clip("kc up 2")) + controlTrackXml("SECTIONS", clip("Verse 2")) +
        "</Tracks><Locators><Locators>" + namedLocator("> Acapela +LOOP:2 {Title}") + namedLocator("Acapela {Artist}") +
        namedLocator(">>  kc up 2") + "</Locators></Locators></LiveSet></Ableton>\n";
    fs::create_directories(folder);
    const fs::path set = folder / "Song.als";
    ALSDocument::parse(xml, "song").write(set);
    return set;
}

// The list is compared in order: locators first, then pads, then clips, although the tracks
// precede the locators in the XML. The two equal pad entries are the effective and the user name
// of the one pad. The clip on "+GUIDE Lead" is reported under "+GUIDE".
const std::vector<Rename> kSetRenames{
    {"locator", "> Acapela +LOOP:2 {Title}", "> ACAPELLA +LOOP:2 {Title}"},
    {"locator", ">>  kc up 2", ">>  KEY CHANGE UP 2"},
    {"pad", "Acapela", "ACAPELLA"},
    {"pad", "Acapela", "ACAPELLA"},
    {"+GUIDE", "Acapela", "ACAPELLA"},
    {"+GUIDE", "kc up 2", "KEY CHANGE UP 2"},
};

}  // namespace

TEST(CueRespelling, TellsWhichLabelsNeedIt)
{
    EXPECT_TRUE(CueNameSpelling::needsRespelling("Acapela{x}"));
    // Only the cue part changes. The rest is kept and set off by a single space, whether there was
    // none, as here, or five, as in the next case.
    EXPECT_EQ(CueNameSpelling::canonicalName("Acapela{x}"), "ACAPELLA {x}");
    EXPECT_EQ(CueNameSpelling::canonicalName("Acapela     +LOOP"), "ACAPELLA +LOOP");
    // The same label with "+LOOP" in capitals is re-spelled, so the letter case of the suffix
    // matters.
    EXPECT_FALSE(CueNameSpelling::needsRespelling("Acapela +loop"));
    // Letter case alone is no reason to re-spell a cue.
    EXPECT_FALSE(CueNameSpelling::needsRespelling("verse"));
}

TEST(CueRespelling, ADryRunReportsWhatAWriteThenDoesWithABackupFirst)
{
    test::TempDir dir;
    const fs::path set = writeSong(dir / "Song");
    const std::string before = test::readBytes(set);

    EXPECT_EQ(CueNameSpelling::respellSet(set, Write::no), kSetRenames);
    EXPECT_EQ(test::readBytes(set), before);
    EXPECT_FALSE(fs::exists(dir / "Song/Song.als.bak"));

    EXPECT_EQ(CueNameSpelling::respellSet(set, Write::yes), kSetRenames);
    // The backup holds the bytes from before the write, not the re-spelled set.
    EXPECT_EQ(test::readBytes(dir / "Song/Song.als.bak"), before);
    const ALSDocument written = ALSDocument::load(set);
    // Descendants are indexed as writeSong lays them out: locator 1 is the {Artist} one, clip 1 is
    // on Drums and clip 2 on GUIDE.
    const auto locators = XMLElement::descendantsNamed(written.root(), "Locator");
    EXPECT_EQ(XMLElement::valueAtPath(locators[1], "Name"), "Acapela {Artist}") << "a song title is no cue";
    const auto clips = XMLElement::descendantsNamed(written.root(), "MidiClip");
    EXPECT_EQ(XMLElement::valueAtPath(clips[1], "Name"), "Acapela") << "not a control track";
    EXPECT_EQ(XMLElement::valueAtPath(clips[2], "Name"), "Acapela") << "GUIDE without the plus is no control track";

    const std::string after = test::readBytes(set);
    // A second pass finds nothing left to rename and must leave the file byte for byte as it is.
    EXPECT_TRUE(CueNameSpelling::respellSet(set, Write::yes).empty());
    EXPECT_EQ(test::readBytes(set), after);
}

TEST(CueRespelling, RespellsTheCueNamesOfACard)
{
    test::TempDir dir;
    const fs::path card = dir / "Song.selvycore.json";
    // The card mixes names to change, "Verse", which differs only in letter case, and numbers
    // where a name could stand. The number 4 under renameTo is skipped, and the name beside it is
    // still changed.
    const nlohmann::json content = {
        {"songMap", {{{"name", "pre chorus 2"}, {"bars", 8}}, {{"name", "Verse"}}}},
        {"guidePads", {"kc up", "CHORUS"}},
        {"clickPads", {"Acapela", 3}},
        {"arrangements", {{{"name", "Short"}, {"sections", {{{"renameTo", "Acapela"}}, {{"renameTo", 4}}}}}}},
        {"url", "a/b"},
    };
    test::writeBytes(card, content.dump(2));
    const std::vector<Rename> expected{{"card songMap", "pre chorus 2", "PRE-CHORUS 2"},
                                       {"card guidePads", "kc up", "KEY CHANGE UP"},
                                       {"card arrangement", "Acapela", "ACAPELLA"}};
    EXPECT_EQ(CueNameSpelling::respellCard(card, Write::no), expected);
    EXPECT_EQ(CueNameSpelling::respellCard(card, Write::yes), expected);
    const std::string written = test::readBytes(card);
    // The card was written with indentation and comes back on one line, with the slash in "a/b"
    // left unescaped.
    EXPECT_EQ(written.find('\n'), std::string::npos);
    EXPECT_NE(written.find("\"url\":\"a/b\""), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(written)["clickPads"], content["clickPads"]) << "a mixed list stays as it was";

    // A missing card means there is nothing to rename, while a card that is not JSON is an error
    // even in a dry run.
    EXPECT_TRUE(CueNameSpelling::respellCard(dir / "none.json", Write::yes).empty());
    test::writeBytes(dir / "bad.json", "{not json");
    EXPECT_THROW(CueNameSpelling::respellCard(dir / "bad.json", Write::no), FileError);
}

TEST(CueRespelling, ASongTouchesAnUnchangedCardAndStopsAtABadOneBeforeItsSet)
{
    test::TempDir dir;
    InMemoryDefaults defaults;
    const Environment environment = environmentFor(dir / "User Library", &defaults);
    const fs::path set = writeSong(dir / "Song");
    const fs::path card = dir / "Song/Song.selvycore.json";
    test::writeBytes(card, R"({"songMap":[{"name":"VERSE"}]})");
    // Set a day back, so that the touch shows however coarse the file system's time stamps are.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(card, old);

    // The card's VERSE needs no change, so the renames are the set's alone, but the card's time
    // still has to move forward.
    EXPECT_EQ(CueNameSpelling::respellSong(set, Write::yes, environment), kSetRenames);
    EXPECT_GT(fs::last_write_time(card), old);

    const fs::path other = writeSong(dir / "Other");
    test::writeBytes(dir / "Other/Song.selvycore.json", "{broken");
    const std::string before = test::readBytes(other);
    // The set holds names to change, yet neither it nor a backup may be written once the card has
    // failed to parse.
    EXPECT_THROW(CueNameSpelling::respellSong(other, Write::yes, environment), FileError);
    EXPECT_EQ(test::readBytes(other), before);
    EXPECT_FALSE(fs::exists(dir / "Other/Song.als.bak"));

    const fs::path lonely = writeSong(dir / "Lonely");
    // A song without a card is no error; its set is handled alone.
    EXPECT_EQ(CueNameSpelling::respellSong(lonely, Write::no, environment), kSetRenames);
}

}  // namespace selvy
