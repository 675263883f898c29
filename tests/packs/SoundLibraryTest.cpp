/*
 * Checks how the sound library settings are read from, merged into and written to their JSON file,
 * and which defaults apply when the file or a value is absent. Most tests place a file in a
 * temporary library, go through read, save or update, and compare either the resulting
 * SoundLibrary or the raw JSON. The raw form matters because keys the library does not know are
 * invisible in the object but must survive a save. The remaining tests exercise the key merging
 * helpers, the AbleSet transfer queries and the pack path rules directly.
 */
#include "packs/SoundLibrary.h"

#include "packs/PackFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Part = SoundLibrary::AbleSetTransfer::Part;

namespace {

/// A library with a choice in every field.
SoundLibrary chosenLibrary()
{
    SoundLibrary library;
    library.packPath = "/Packs/Guide Samples";
    library.guideVoice = "English Female";
    library.clickFamily = "Classic";
    library.clickPadFamilies = {{"ACCENT", "Wood"}, {"QUARTER", "Classic"}};
    library.clickPitches = {{"ACCENT", 2}, {"QUARTER", -3}};
    library.clickPadMutes = {{"EIGHTH", true}};
    library.guidePadOrder = {"CHORUS", "VERSE"};
    library.guideCueGroups = {SoundLibrary::CueGroup{Uuid::random(), "Mine", 7, {"CHORUS", "TAG"}}};
    library.ableSet.source = "/AbleSet";
    library.ableSet.partSources = {{"canvases", "/Canvases"}};
    library.ableSet.settings = true;
    library.ableSet.settingsNames = {"main"};
    return library;
}

// Parses the file's own text, so a test sees what was really written and not what
// SoundLibrary::read makes of it. Text that is not JSON throws and fails the test.
json fileJSON(const fs::path& file) { return json::parse(test::readBytes(file)); }

}  // namespace

/// Failure messages show the library as its JSON form.
void PrintTo(const SoundLibrary& library, std::ostream* out) { *out << library.toJSON().dump(); }

TEST(SoundLibrary, WithoutAFileTheDefaultsPointAtTheSystemPacks)
{
    test::TemporaryLibrary lib;
    const SoundLibrary none = SoundLibrary::read(lib.library());
    EXPECT_FALSE(none.packPath) << "no Guide Samples, no legacy folder";
    SoundLibrary::save(none, lib.library());
    // An unset pack path is left out of the file and is not written as null.
    EXPECT_FALSE(fileJSON(SoundLibrary::fileURL(lib.library())).contains("packPath"));
    // The file has to go before the next step: one without a packPath means that no pack is
    // chosen, which would hide the default looked for below.
    fs::remove(SoundLibrary::fileURL(lib.library()));

    // Once the packs folder exists, a library without a settings file picks it as its pack path.
    fs::create_directories(lib.packs());
    const SoundLibrary library = SoundLibrary::load(lib.library());
    EXPECT_EQ(library.packPath, lib.packs().string());
    EXPECT_EQ(library.packURL(), lib.packs());
    EXPECT_EQ(library.guideVoice, "");
    EXPECT_TRUE(library.clickPitches.empty());
    EXPECT_EQ(library.guideCueGroups, SoundLibrary::defaultCueGroups());
    EXPECT_EQ(library.ableSet, SoundLibrary::AbleSetTransfer{});
    EXPECT_FALSE(fs::exists(SoundLibrary::fileURL(lib.library()))) << "reading never writes";
    EXPECT_EQ(SoundLibrary::read(lib.library()), library);
}

TEST(SoundLibrary, FallsBackToAPackFolderLeftInTheHomeFolder)
{
    test::TemporaryLibrary lib;
    // The packs folder is not created here, so the older location is the only one that can be
    // found.
    fs::create_directories(lib.home() / "Documents/Click and Guide Samples");
    EXPECT_EQ(SoundLibrary::read(lib.library()).packPath, (lib.home() / "Documents/Click and Guide Samples").string());
}

TEST(SoundLibrary, BuiltInCueGroups)
{
    const auto& groups = SoundLibrary::defaultCueGroups();
    ASSERT_EQ(groups.size(), 4u);
    const std::pair<const char*, int64_t> expected[] = {{"Structure", 13}, {"Performance", 5}, {"Instruments", 9}, {"Count", 41}};
    const size_t sizes[] = {17, 18, 8, 8};
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].name, expected[i].first);
        EXPECT_EQ(groups[i].color, expected[i].second);
        EXPECT_EQ(groups[i].cues.size(), sizes[i]);
    }
    EXPECT_NE(groups[0].id, groups[1].id);
    // Both calls return the same object, so the group ids stay the same for the life of the
    // process and libraries holding the defaults compare equal.
    EXPECT_EQ(&SoundLibrary::defaultCueGroups(), &groups);
}

TEST(SoundLibrary, RoundTripsEveryField)
{
    test::TemporaryLibrary lib;
    const SoundLibrary library = chosenLibrary();
    SoundLibrary::save(library, lib.library());
    EXPECT_EQ(SoundLibrary::read(lib.library()), library);
    const json written = fileJSON(SoundLibrary::fileURL(lib.library()));
    // Read from the raw JSON to pin the key names and the text form of the id, which a round trip
    // alone would not show.
    EXPECT_EQ(written["guideCueGroups"][0]["id"], library.guideCueGroups[0].id.text());
    EXPECT_EQ(written["ableSet"]["source"], "/AbleSet");
}

TEST(SoundLibrary, DecodesMissingAndNullKeysAsDefaults)
{
    struct Case {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        {"empty object", "{}"},
        {"nulls", R"({"packPath": null, "guideVoice": null, "guideCueGroups": null, "ableSet": null})"},
        {"empty groups and transfer", R"({"guideCueGroups": [], "ableSet": {}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryLibrary lib;
        // With the packs folder present, a library without a file would get a pack path. The unset
        // path expected below therefore comes from the file being there, not from a lack of
        // folders.
        fs::create_directories(lib.packs());
        test::writeBytes(SoundLibrary::fileURL(lib.library()), c.text);
        const SoundLibrary library = SoundLibrary::read(lib.library());
        EXPECT_FALSE(library.packPath) << "a file without a pack chooses none";
        EXPECT_EQ(library.guideVoice, "");
        EXPECT_EQ(library.guideCueGroups, SoundLibrary::defaultCueGroups());
        // These four parts are on unless the file says otherwise, while settings must be switched
        // on explicitly.
        EXPECT_TRUE(library.ableSet.cues && library.ableSet.canvases && library.ableSet.customStyles && library.ableSet.scripting);
        EXPECT_FALSE(library.ableSet.settings);
        EXPECT_FALSE(library.ableSet.source);
    }
}

TEST(SoundLibrary, AWronglyTypedValueCostsOnlyThatValue)
{
    test::TemporaryLibrary lib;
    const fs::path file = SoundLibrary::fileURL(lib.library());
    // Mixes good and bad values at each level: a wrong type for a whole field, for single map and
    // array entries, for parts of the transfer object and for group ids, plus one key the library
    // does not know.
    test::writeBytes(file, R"({
        "guideVoice": "English Female",
        "clickFamily": 7,
        "clickPitches": {"ACCENT": 1.5, "QUARTER": 2, "EIGHTH": 3.0, "SIXTEENTH": "4"},
        "clickPadMutes": {"ACCENT": true, "QUARTER": "yes"},
        "guidePadOrder": ["CHORUS", 3, "VERSE"],
        "guideCueGroups": [
            {"name": "No id", "color": 3, "cues": ["TAG"]},
            {"id": "not-a-uuid", "name": "No colour", "cues": []},
            {"id": "6B1F1D6A-9D8B-4E4B-8C47-1B1B3C8A0F00", "name": "Kept", "color": 4, "cues": ["VERSE"]}
        ],
        "ableSet": {"canvases": "no", "settings": true, "source": 5},
        "myFutureKey": {"a": 1}
    })");
    const SoundLibrary library = SoundLibrary::read(lib.library());
    EXPECT_EQ(library.guideVoice, "English Female");
    EXPECT_EQ(library.clickFamily, "");
    // Pitches must be whole numbers: 3.0 is accepted as 3, while 1.5 and the string "4" are
    // dropped without taking their neighbours along.
    EXPECT_EQ(library.clickPitches, (std::map<std::string, int64_t>{{"QUARTER", 2}, {"EIGHTH", 3}}));
    EXPECT_EQ(library.clickPadMutes, (std::map<std::string, bool>{{"ACCENT", true}}));
    EXPECT_EQ(library.guidePadOrder, (std::vector<std::string>{"CHORUS", "VERSE"}));
    // Three groups go in and two come out. The one with no id is given one, while the one with an
    // unparsable id and no colour is dropped.
    ASSERT_EQ(library.guideCueGroups.size(), 2u);
    EXPECT_EQ(library.guideCueGroups[0].name, "No id");
    EXPECT_EQ(library.guideCueGroups[1].id.text(), "6B1F1D6A-9D8B-4E4B-8C47-1B1B3C8A0F00");
    EXPECT_EQ(SoundLibrary::read(lib.library()), library) << "a derived id is the same at every read";
    // The string "no" is not a boolean, so canvases keeps its default of true; it is not read as
    // false.
    EXPECT_TRUE(library.ableSet.canvases);
    EXPECT_TRUE(library.ableSet.settings);
    EXPECT_FALSE(library.ableSet.source);

    // The converter's save after a change keeps every readable choice and the unknown key.
    SoundLibrary::update(lib.library(), [](SoundLibrary& changed) { changed.clickFamily = "Wood"; });
    // The update read the file, changed one field and saved the whole library, so this JSON shows
    // both what reading kept and what saving carried over.
    const json written = fileJSON(file);
    EXPECT_EQ(written["guideVoice"], "English Female");
    EXPECT_EQ(written["clickFamily"], "Wood");
    EXPECT_EQ(written["clickPitches"], json({{"QUARTER", 2}, {"EIGHTH", 3}})) << "bad values are not carried over";
    // The default that stood in for the bad value is now written out as a proper boolean.
    EXPECT_EQ(written["ableSet"]["canvases"], true);
    EXPECT_FALSE(written["ableSet"].contains("source"));
    EXPECT_EQ(written["myFutureKey"], json({{"a", 1}}));
    EXPECT_EQ(written["guideCueGroups"].size(), 2u);
}

TEST(SoundLibrary, SaveKeepsUnknownKeysAndSortsEveryObject)
{
    test::TemporaryLibrary lib;
    const fs::path file = SoundLibrary::fileURL(lib.library());
    SoundLibrary old = chosenLibrary();
    // Starting from the library's own JSON gives a file with the known keys in place; the lines
    // below add unknown ones at the top level, inside nested objects, in a map of pads and in an
    // array element.
    json existing = old.toJSON();
    existing["zFuture"] = "kept";
    existing["aFuture"] = json::array({1, 2});
    existing["ableSet"]["newPart"] = true;
    existing["ableSet"]["partSources"]["futurePart"] = "/Future";
    existing["clickPitches"]["REMOVED"] = 5;
    existing["guideCueGroups"][0]["emoji"] = "x";
    test::writeBytes(file, existing.dump());

    SoundLibrary library = old;
    // Each of these four changes takes away something the file still holds. Save must therefore
    // tell a known key that was removed, which has to vanish, from an unknown one, which has to
    // stay.
    library.packPath.reset();
    library.ableSet.source.reset();
    library.clickPitches.erase("ACCENT");
    library.ableSet.partSources.clear();
    SoundLibrary::save(library, lib.library());

    const std::string text = test::readBytes(file);
    const json written = json::parse(text);
    EXPECT_EQ(written["zFuture"], "kept");
    EXPECT_EQ(written["aFuture"], json::array({1, 2}));
    EXPECT_EQ(written["ableSet"]["newPart"], true);
    EXPECT_FALSE(written.contains("packPath")) << "a known key left out disappears";
    EXPECT_FALSE(written["ableSet"].contains("source"));
    EXPECT_EQ(written["clickPitches"], json({{"QUARTER", -3}})) << "pad names are data: removed ones stay removed";
    // The keys of partSources are data just like pad names, so "futurePart" goes too, although the
    // library has no such part.
    EXPECT_EQ(written["ableSet"]["partSources"], json::object());
    EXPECT_FALSE(written["guideCueGroups"][0].contains("emoji")) << "arrays are never merged";
    // Sorted keys at every level, pretty-printed.
    EXPECT_LT(text.find("\"aFuture\""), text.find("\"ableSet\""));
    // Keys sort by byte value, so capitals come before small letters: "aFuture" precedes "ableSet"
    // because F is lower than b.
    EXPECT_LT(text.find("\"guideVoice\""), text.find("\"zFuture\""));
    // Both keys live inside ableSet, so this shows that a key merged from the old file is sorted
    // into its nested object and not appended at the end.
    EXPECT_LT(text.find("\"canvasNames\""), text.find("\"newPart\""));
    // A line break followed by two spaces and a quote is the first level of the indented form.
    EXPECT_NE(text.find("\n  \""), std::string::npos);
    EXPECT_EQ(SoundLibrary::read(lib.library()), library);
}

TEST(SoundLibrary, AFileThatIsNotJsonIsKeptAsideBeforeItIsReplaced)
{
    test::TemporaryLibrary lib;
    const fs::path file = SoundLibrary::fileURL(lib.library());
    // Ends after a comma with no closing brace, so it does not parse as a whole even though its
    // first two values look readable.
    const std::string damaged = R"({"guideVoice": "English Female", "clickFamily": "Wood",)";
    test::writeBytes(file, damaged);
    // Nothing is salvaged from text that does not parse: the voice falls back to its default,
    // unlike a wrongly typed value, which costs only itself.
    EXPECT_EQ(SoundLibrary::read(lib.library()).guideVoice, "");
    const SoundLibrary chosen = chosenLibrary();
    SoundLibrary::save(chosen, lib.library());
    EXPECT_EQ(SoundLibrary::read(lib.library()), chosen);
    // The old text is kept byte for byte, so choices in it can still be recovered by hand.
    EXPECT_EQ(test::readBytes(lib.system() / "sound-library.json.unreadable"), damaged);

    // Valid JSON that is not an object counts as unreadable as well. Its copy takes the same name,
    // so it replaces the one set aside before.
    test::writeBytes(file, "[1, 2]");
    SoundLibrary::save(chosen, lib.library());
    EXPECT_EQ(test::readBytes(lib.system() / "sound-library.json.unreadable"), "[1, 2]");
    EXPECT_EQ(SoundLibrary::read(lib.library()), chosen);
}

TEST(SoundLibrary, SavesLeaveNoTemporaryFilesBehind)
{
    test::TemporaryLibrary lib;
    // Each update has to start from what the previous one saved. If it began with the defaults,
    // only the last entry, "2", would remain.
    for (int i = 0; i < 3; ++i) SoundLibrary::update(lib.library(), [i](SoundLibrary& l) { l.guidePadOrder.push_back(std::to_string(i)); });
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(lib.system())) names.push_back(entry.path().filename().string());
    // Comparing the full listing also catches leftovers whose names the test does not know.
    EXPECT_EQ(names, std::vector<std::string>{"sound-library.json"});
    EXPECT_EQ(SoundLibrary::read(lib.library()).guidePadOrder, (std::vector<std::string>{"0", "1", "2"}));
}

TEST(SoundLibrary, ExtraKeysAndMerging)
{
    const json existing = {{"a", 1}, {"b", {{"x", 1}, {"y", 2}}}, {"c", {{"x", 1}}}, {"d", 4}};
    const json known = {{"b", {{"x", 0}}}, {"c", {{"x", 0}}}, {"d", {{"z", 0}}}};
    // Traced by key: "a" is absent from known and is kept; "b" is an object on both sides, so only
    // its "y" is extra; "c" has nothing extra and is left out instead of becoming an empty object;
    // "d" is known, so its old value 4 is dropped although the types differ.
    EXPECT_EQ(SoundLibrary::extraKeys(existing, known), json({{"a", 1}, {"b", {{"y", 2}}}}));
    EXPECT_EQ(SoundLibrary::extraKeys(existing, json::object()), existing);
    // With no extra keys there is no result at all, which is distinct from an empty object.
    EXPECT_FALSE(SoundLibrary::extraKeys(known, known));

    json target = {{"a", 9}, {"b", {{"x", 5}}}};
    SoundLibrary::mergeKeys(json({{"a", 1}, {"b", {{"y", 2}}}, {"e", 3}}), target);
    // The target wins where both have a value, so "a" stays 9. Objects are merged inside, which
    // gives "b" its "y" next to "x", and the absent "e" is added.
    EXPECT_EQ(target, json({{"a", 9}, {"b", {{"x", 5}, {"y", 2}}}, {"e", 3}}));
}

TEST(SoundLibrary, AbleSetTransferQueries)
{
    SoundLibrary::AbleSetTransfer transfer;
    EXPECT_FALSE(transfer.sourceURL(Part::canvases));
    transfer.source = "/AbleSet";
    transfer.partSources = {{"canvases", ""}, {"scripting", "/Scripts"}};
    // The empty string stored for canvases counts as no source of its own, so the common source is
    // used, and it is returned as it stands with no part folder appended.
    EXPECT_EQ(transfer.sourceURL(Part::canvases), fs::path("/AbleSet"));
    EXPECT_EQ(transfer.sourceURL(Part::scripting), fs::path("/Scripts"));
    EXPECT_FALSE(transfer.hasOwnSource(Part::canvases));
    EXPECT_TRUE(transfer.hasOwnSource(Part::scripting));
    transfer.source = "";
    // An empty common source is the same as none.
    EXPECT_FALSE(transfer.sourceURL(Part::canvases));

    // An empty list of canvas names means that all are included, not that none are.
    EXPECT_TRUE(transfer.includesCanvas("Anything"));
    transfer.canvasNames = {"Stage Left"};
    // Names match without regard to case, but only as a whole: "Stage" does not match "Stage
    // Left".
    EXPECT_TRUE(transfer.includesCanvas("STAGE LEFT"));
    EXPECT_FALSE(transfer.includesCanvas("Stage"));
    EXPECT_FALSE(transfer.includes(Part::settings, "main")) << "settings are off by default";
    transfer.canvases = false;
    // Switching the part off overrides its name list.
    EXPECT_FALSE(transfer.includesCanvas("Stage Left"));

    // Each row holds the part, its key in the file, its folder name, its label and whether it has
    // a name list. The folder and label of customStyles differ only in the case of one letter, so
    // they are easy to mix up.
    const std::tuple<Part, const char*, const char*, const char*, bool> parts[] = {
        {Part::canvases, "canvases", "Canvases", "Canvases", true},
        {Part::customStyles, "customStyles", "Custom Styles", "Custom styles", false},
        {Part::scripting, "scripting", "Scripting", "Scripting", false},
        {Part::settings, "settings", "Settings", "Settings", true},
    };
    for (const auto& [part, raw, folder, text, list] : parts) {
        EXPECT_EQ(rawValue(part), raw);
        EXPECT_EQ(partFromRawValue(raw), part);
        EXPECT_EQ(folderName(part), folder);
        EXPECT_EQ(label(part), text);
        EXPECT_EQ(hasNameList(part), list);
    }
    // The lookup is case-sensitive and takes the raw value only, so a folder name is refused.
    EXPECT_FALSE(partFromRawValue("Canvases"));
}

// A relative pack folder (stored by a run given a relative User Library) was read from the
// working folder of whoever read it, and every guide sample of a set built later named a path
// that found nothing from anywhere else. It is read from the settings file's own folder.
TEST(SoundLibrary, ARelativePackFolderIsReadFromTheFilesFolder)
{
    test::TemporaryLibrary lib;
    const fs::path system = SoundLibrary::fileURL(lib.library()).parent_path();
    // The third case steps up from the settings folder into the library and drops the "." on the
    // way, so the stored path is normalised as well as joined. An absolute path stays as stored,
    // and an empty one stays empty instead of turning into the settings folder.
    const struct {
        const char* stored;
        std::optional<std::string> read;
    } cases[] = {
        {"Guide Samples", (system / "Guide Samples").string()},
        {"s/User Library/SelvyCore/Guide Samples", (system / "s/User Library/SelvyCore/Guide Samples").string()},
        {"../Packs/./Guide Samples", (lib.library() / "Packs/Guide Samples").string()},
        {"/Packs/Guide Samples", "/Packs/Guide Samples"},
        {"", ""},
    };
    for (const auto& c : cases) {
        test::writeBytes(SoundLibrary::fileURL(lib.library()), json{{"packPath", c.stored}}.dump());
        EXPECT_EQ(SoundLibrary::read(lib.library()).packPath, c.read) << c.stored;
    }
}

TEST(SoundLibrary, PackURLNeedsAPath)
{
    SoundLibrary library;
    EXPECT_FALSE(library.packURL());
    // An empty path is treated like an unset one, so callers are not handed an empty URL.
    library.packPath = "";
    EXPECT_FALSE(library.packURL());
}

}  // namespace selvy
