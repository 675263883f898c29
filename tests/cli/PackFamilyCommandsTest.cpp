// `kestrova packs list|import|import-rack|family|answer|new-family|add-recording`: guide families
// made, filled, lined up and answered from the command line, and every outside name refused.
#include "fixtures/AudioFixtures.h"
#include "support/CliRun.h"
#include "support/GuideRackFixtures.h"
#include "support/PackTestFiles.h"
#include "support/TestSupport.h"

#include "packs/GuidePack.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

namespace fs = std::filesystem;

namespace {

using nlohmann::json;
using test::q;

/// A User Library in a temporary folder and the command lines that work in it.
class Place {
public:
    fs::path library() const { return m_dir / "UL"; }
    fs::path packs() const { return GuidePack::guideSamplesFolderURL(library()); }
    fs::path operator/(const std::string& name) const { return m_dir / name; }
    const fs::path& root() const { return m_dir.path(); }

    // The arguments reach the shell as they stand, so callers quote names with spaces and paths
    // themselves.
    test::RunResult packs(const std::string& arguments) const
    {
        return test::kestrova("packs " + arguments + " --user-library " + q(library()));
    }
    /// The JSON a command that must succeed prints.
    json ok(const std::string& arguments) const
    {
        // The ASSERT macros of GoogleTest only work in functions that return void. This one
        // therefore records the failure with EXPECT and returns null instead of parsing what a
        // failed command printed.
        const auto result = packs(arguments);
        EXPECT_EQ(result.exitCode, 0) << arguments << "\n" << result.err;
        return result.exitCode == 0 ? json::parse(result.out) : json();
    }

private:
    test::TempDir m_dir;
};

// The result refers into `rows` and is good only as long as they are; a row taken from a temporary
// must be used within the same expression. A cue that is not there throws, which fails the test
// with the cue's name.
const json& rowOf(const json& rows, const std::string& cue)
{
    for (const json& row : rows)
        if (row["cue"] == cue) return row;
    throw std::runtime_error("no row " + cue);
}

}  // namespace

TEST(PackFamilyCommands, AFamilyIsMadeFilledLinedUpAndAnswered)
{
    Place place;
    test::writeTone(place / "take3.m4a.wav", 16);
    fs::rename(place / "take3.m4a.wav", place / "take3.m4a");  // the copy keeps the name's extension
    test::writeTone(place / "verse.wav", 16);
    // These two recordings give the comparison cues that a-b lacks. VERSE 3 has a near match in
    // a-b's plain VERSE, while PRE-CHORUS has none.
    test::writeTone(place.packs() / "Other/MAIN/PRE-CHORUS.wav", 16);
    test::writeTone(place.packs() / "Other/MAIN/VERSE 3.wav", 16);

    // The spaces around the name are trimmed and the slash becomes a dash, so one flat family is
    // made and not a folder inside another.
    EXPECT_EQ(place.ok("new-family " + q(" a/b "))["family"], "a-b");
    // The new family is listed before it holds any recording. Plain byte order would put "Other"
    // first, as capitals sort before small letters.
    EXPECT_EQ(place.ok("list")["families"], json({"a-b", "Other"}));

    const json added = place.ok("add-recording a-b " + q("VERSE 1") + " " + q(place / "take3.m4a"));
    EXPECT_EQ(added["file"], (place.packs() / "a-b/_Imported/VERSE 1.m4a").string());
    place.ok("add-recording a-b VERSE " + q(place / "verse.wav"));

    const json loaded = place.ok("family a-b --compare Other");
    EXPECT_EQ(loaded["compare"], "Other");
    // VERSE 1 has a recording under its own name, so it plays that without an answer: `explicit`
    // is false and nothing is suggested.
    EXPECT_EQ(rowOf(loaded["sectionRows"], "VERSE 1"),
              json({{"cue", "VERSE 1"}, {"key", "VERSE 1"}, {"plays", "VERSE 1"}, {"url", added["file"]}, {"explicit", false}, {"suggestion", nullptr}}));
    EXPECT_EQ(rowOf(loaded["rows"], "VERSE 3")["suggestion"], "VERSE") << "nothing says VERSE 3, the un-numbered take could";
    EXPECT_EQ(rowOf(loaded["rows"], "PRE-CHORUS")["plays"], nullptr);
    // `mine` is true because the take lies in _Imported, where add-recording puts it. A recording
    // in MAIN, as in the MP3 test below, is listed with false.
    EXPECT_EQ(loaded["recordings"][0], json({{"name", "VERSE"}, {"url", (place.packs() / "a-b/_Imported/VERSE.wav").string()},
                                             {"mine", true}, {"overridesStock", false}}));
    EXPECT_EQ(loaded["identicalCount"], 0);
    EXPECT_EQ(place.ok("family Other")["compare"], nullptr);

    // The cue is trimmed and put in capitals before it is stored, so " pre-chorus" typed in any
    // case meets the key that the rows use.
    const json answered = place.ok("answer a-b " + q("pre-chorus ") + " VERSE");
    EXPECT_EQ(answered["aliases"], json({{"PRE-CHORUS", "VERSE"}}));
    // Each command is a process of its own, so seeing the answer here proves that it was saved to
    // disk.
    EXPECT_EQ(rowOf(place.ok("family a-b --compare Other")["rows"], "PRE-CHORUS")["explicit"], true);
    EXPECT_EQ(place.ok("answer a-b PRE-CHORUS")["aliases"], json::object()) << "no recording removes the answer";
    // Removing the last answer removes the file as well, and leaves no empty list behind.
    EXPECT_FALSE(fs::exists(place.packs() / "a-b/aliases.json"));
}

TEST(PackFamilyCommands, NewFamilyTakesAnExistingFamilyAndRefusesANameThatWouldHideOthers)
{
    Place place;
    test::writeTone(place.packs() / "Stock/English/MAIN/VERSE.wav", 16);
    test::writeTone(place.packs() / "Mine/MAIN/CHORUS.wav", 16);
    test::writeTone(place.packs() / "Mine/_Imported/VERSE.wav", 16);

    EXPECT_EQ(place.ok("new-family " + q("Alt/./Take"))["family"], "Alt-.-Take") << "every \"/\" is a \"-\", whatever stands between";
    // Asking for a family that exists is no error: its trimmed name comes back, and the check
    // below shows that its recordings are kept.
    EXPECT_EQ(place.ok("new-family " + q(" Mine "))["family"], "Mine");
    EXPECT_TRUE(fs::exists(place.packs() / "Mine/_Imported/VERSE.wav"));

    // "Stock" made a family would hide Stock/English from every list.
    const auto refused = place.packs("new-family Stock");
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("\"Stock\" is a folder of families (Stock/English)"), std::string::npos) << refused.err;
    // The refusal has to come before any folder is made, since a MAIN folder directly in Stock is
    // what would turn it into a family.
    EXPECT_FALSE(fs::exists(place.packs() / "Stock/MAIN"));
    // The family below Stock leads the list, ahead of names that sort before it; the others follow
    // in alphabetical order.
    EXPECT_EQ(place.ok("list")["families"], json({"Stock/English", "Alt-.-Take", "Mine"}));
}

TEST(PackFamilyCommands, ARackBecomesAFamilyAndACueItCouldNotWriteIsNamed)
{
    Place place;
    test::writeTone(place / "Samples/Verse take.wav", 64);
    test::writeTone(place / "Samples/Tag take.wav", 64);
    // None of the pads' paths exist. `--search` finds the first two by file name in the Samples
    // folder, and the third is found nowhere, which leaves its `source` null.
    test::writeRack(place / "Verse Pack.adg", {{.name = "Verse", .path = "/gone/Verse take.wav"},
                                               {.name = "Tag", .path = "/gone/Tag take.wav"},
                                               {.name = "Kc Up", .path = "/gone/Nowhere.wav"}});
    const std::string rack = "import-rack " + q(place / "Verse Pack.adg") + " --search " + q(place / "Samples");

    const json dry = place.ok(rack + " --dry-run --cue " + q("Tag=tag 2"));
    EXPECT_EQ(dry["family"], "Verse Pack") << "named after the rack";
    EXPECT_EQ(dry["written"], json::array());
    EXPECT_EQ(dry["rackURL"], nullptr);
    EXPECT_EQ(dry["pads"][1]["cueName"], "TAG 2");
    EXPECT_EQ(dry["pads"][2]["source"], nullptr);
    // Verse becomes VERSE and is not listed, so a change of case alone does not count as a rename.
    // Tag is listed through `--cue`, and Kc Up because its name is spelled out.
    EXPECT_EQ(dry["renamedPads"], json({{{"from", "Tag"}, {"to", "TAG 2"}}, {{"from", "Kc Up"}, {"to", "KEY CHANGE UP"}}}));
    EXPECT_FALSE(fs::exists(place.packs()));

    // `--drop` matches the pad whatever its case. The pad without a source is passed over too, and
    // the import still succeeds with only VERSE written.
    const json done = place.ok(rack + " --family " + q("Stock/Verse Pack") + " --drop tag");
    EXPECT_EQ(done["written"], json({"VERSE"}));
    EXPECT_EQ(test::audioFrames(place.packs() / "Stock/Verse Pack/MAIN/VERSE.wav"), 64);
    EXPECT_FALSE(fs::exists(place.packs() / "Stock/Verse Pack/MAIN/TAG.wav"));

    // A folder in the way of a recording: the import names the cue it could not write.
    test::writeBytes(place.packs() / "Other/MAIN/TAG.wav/kept", "a folder, not a recording");
    // Without `--drop`, TAG is attempted and runs into the folder. VERSE is kept all the same, so
    // a partial import fails with 1 but is not rolled back.
    const auto partial = place.packs(rack + " --family Other");
    EXPECT_EQ(partial.exitCode, 1);
    EXPECT_NE(partial.err.find("These cues could not be written into \"Other\": TAG."), std::string::npos) << partial.err;
    EXPECT_TRUE(fs::exists(place.packs() / "Other/MAIN/VERSE.wav"));
}

TEST(PackFamilyCommands, ARackFamilyListsTheMp3APadWasImportedFrom)
{
    Place place;
    fixtures::writeAudio(place / "Samples/verse.mp3", fixtures::tone(0.3, 440));
    // This pad's path does exist, so the import needs no `--search`.
    test::writeRack(place / "Mp3 Pack.adg", {{.name = "Verse", .path = (place / "Samples/verse.mp3").string()}});
    EXPECT_EQ(place.ok("import-rack " + q(place / "Mp3 Pack.adg"))["written"], json({"VERSE"}));

    const std::string copy = (place.packs() / "Mp3 Pack/MAIN/VERSE.mp3").string();
    const json loaded = place.ok("family " + q("Mp3 Pack"));
    // The copy stays an MP3, and the family has to list it from MAIN under that extension, not
    // only WAV files.
    EXPECT_EQ(loaded["recordings"], json({{{"name", "VERSE"}, {"url", copy}, {"mine", false}, {"overridesStock", false}}}));
    EXPECT_EQ(rowOf(loaded["sectionRows"], "VERSE")["url"], copy);
}

TEST(PackFamilyCommands, OutsideNamesAreRefusedByNameAndNothingIsWrittenOutsideGuideSamples)
{
    Place place;
    test::writeTone(place / "take.wav", 16);
    test::writeBytes(place / "notes.txt", "not audio");
    test::writeRawZip(place / "evil.zip", {{"Pack/VERSE.wav", "x"}, {"../evil.wav", "x"}});
    test::writeRack(place / "Text.adg", {{.name = "Verse", .path = (place / "notes.txt").string()}});
    test::writeRack(place / "Good.adg", {{.name = "Verse", .path = (place / "take.wav").string()}});
    test::writeTone(place.packs() / "Mine/_Imported/VERSE.wav", 16);
    // Taken once the inputs are in place, so any file or folder that a refused command adds
    // anywhere in the temporary folder shows up as a difference. In the zip a harmless entry comes
    // before "../evil.wav", and it must not be left behind either.
    const std::vector<std::string> before = test::treeListing(place.root());

    const struct {
        const char* label;
        std::string arguments;
        std::string named;  // what the message must name
    } cases[] = {
        {"a family of two dots", "new-family ..", "\"..\""},
        {"a family with a control character", "new-family " + q("My\x01Voice"), "My\x01Voice"},
        {"a family path climbing out", "add-recording " + q("Mine/../..") + " VERSE " + q(place / "take.wav"), "Mine/../.."},
        {"a cue climbing out", "add-recording Mine .. " + q(place / "take.wav"), "\"..\""},
        {"a cue with a control character", "add-recording Mine " + q("VER\x02SE") + " " + q(place / "take.wav"), "VER\x02SE"},
        {"a text file as a recording", "add-recording Mine VERSE " + q(place / "notes.txt"), "notes.txt"},
        {"a family not installed", "family Nobody", "\"Nobody\" is not installed"},
        {"a compare family climbing out", "family Mine --compare " + q("../Mine"), "../Mine"},
        {"an answer for a family climbing out", "answer " + q("../../x") + " VERSE take", "../../x"},
        {"a zip with a parent step", "import " + q(place / "evil.zip"), "../evil.wav"},
        {"a rack family climbing out", "import-rack " + q(place / "Good.adg") + " --family " + q("Stock/../../Out"), "Stock/../../Out"},
    };
    for (const auto& c : cases) {
        const auto result = place.packs(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.label << "\n" << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << c.label << ": " << result.err;
    }
    // This has to come before the Text.adg import below, which does create a family folder and
    // would change the listing.
    EXPECT_EQ(test::treeListing(place.root()), before);
    EXPECT_EQ(place.packs("family").exitCode, 2);

    // A rack whose pad plays a text file is read; the import names that file and copies nothing of it.
    const auto text = place.packs("import-rack " + q(place / "Text.adg"));
    EXPECT_EQ(text.exitCode, 1) << text.err;
    EXPECT_NE(text.err.find("These cues could not be written into \"Text\": VERSE (notes.txt cannot be read as audio)."), std::string::npos)
        << text.err;
    // The family folder is made before the recording is found to be unreadable, so an empty MAIN
    // remains.
    EXPECT_TRUE(fs::is_empty(place.packs() / "Text/MAIN"));
    // `--cue` takes a pad and a name joined by "=", so "Verse" alone is a usage error and not a
    // refused rack.
    EXPECT_EQ(place.packs("import-rack " + q(place / "Good.adg") + " --cue Verse").exitCode, 2);
}

}  // namespace selvy
