// A song's own backup through `kestrova library rename` and `library restore`: what a rename
// moves as the song's backup stays the song's, a restore after it brings back the set as it was
// playing the stems as they are named now (never another song's, and never another take for a
// file that is gone), a backup is another folder's wherever the library now lies, and a song
// folder is never taken for its library.
#include "library/SetIdentity.h"
#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"
#include "support/ApplyDrafts.h"
#include "support/CliRun.h"
#include "support/LiveAccepts.h"
#include "support/PackTestFiles.h"
#include "support/ParamNames.h"
#include "support/StemLinks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace selvy {

namespace fs = std::filesystem;

namespace {

class SongBackupCommand : public test::BuiltEveningSong {
protected:
    fs::path library() const { return dir / "Library"; }

    /// The record of the backups made in the song folder of `song`, a flat one.
    static fs::path recordOf(const fs::path& song) { return song.parent_path() / ".selvycore-backups"; }

    /// A song built into `into` (the library by default) from a stem folder holding these parts; its set.
    fs::path built(const std::string& title, const std::vector<std::string>& parts, const std::string& options, const fs::path& into = {})
    {
        for (const std::string& part : parts) test::writeTone(dir / "Stems" / title / (part + ".wav"));
        const auto result = cli("build " + test::q(dir / "Stems" / title) + " --library " + test::q(into.empty() ? library() : into) + " --title " +
                                test::shellQuote(title) + " " + options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0 ? fs::path(nlohmann::json::parse(result.out)["set"].get<std::string>()) : fs::path();
    }

    /// The song folder of `song` renamed by hand, in the folder that holds it; where its set is now.
    static fs::path inFolderNamed(const fs::path& song, const std::string& name)
    {
        const fs::path folder = song.parent_path().parent_path() / name;
        fs::rename(song.parent_path(), folder);
        return folder / song.filename();
    }
};

/// The renames a song goes through after its first rewrite made its backup.
struct RenamesSince {
    const char* label;
    std::vector<std::string> renames;  ///< `library rename` options, one rename each
};

void PrintTo(const RenamesSince& c, std::ostream* os) { *os << c.label; }

}  // namespace

class RenamedStemFolderSong : public SongBackupCommand, public ::testing::WithParamInterface<RenamesSince> {};

TEST_P(RenamedStemFolderSong, IsRestoredAsItWasPlayingItsStemsAsTheyAreNamedNow)
{
    const fs::path song = built("Quiet Hymn", {"Bass", "Keys", "Pads", "Vox 1"}, "--artist 'Hollow Choir' --bpm 72");
    ASSERT_FALSE(song.empty());
    const std::string original = test::gunzipFile(song);
    ASSERT_TRUE(applySections(song, {{0, "Intro"}, {8, "Verse"}})["backupMade"].get<bool>());

    fs::path now = song;
    for (const std::string& options : GetParam().renames) now = renamed(now, options);
    ASSERT_NE(now, song);
    const std::string backup = test::readBytes(SongBackup::url(now));

    const auto [restored, line] = restore(library(), now);
    EXPECT_EQ(restored, 0) << line;
    EXPECT_EQ(test::clipsPlayingNothing(now), std::vector<std::string>{});
    EXPECT_TRUE(test::gunzipFile(now) == test::withStemsRenamed(original, song, now))
        << "byte for byte the set as it was, apart from the stem links";
    EXPECT_TRUE(test::readBytes(SongBackup::url(now)) == backup) << "the backup itself is never rewritten";
    test::expectLive12Opens(now);
}

INSTANTIATE_TEST_SUITE_P(Renames, RenamedStemFolderSong,
                         ::testing::Values(RenamesSince{"a new title", {"--title 'Quiet Psalm'"}},
                                           RenamesSince{"a new artist and so new initials", {"--title 'Quiet Hymn' --artist 'North Choir'"}},
                                           RenamesSince{"two renames", {"--title 'Quiet Psalm'", "--title 'Still Waters' --bpm 80"}}),
                         test::LabelName{});

namespace {

/// What the record held of the song's backup when the song was renamed.
struct RecordBeforeRename {
    const char* label;
    void (*make)(const fs::path& record);
};

void PrintTo(const RecordBeforeRename& c, std::ostream* os) { *os << c.label; }

}  // namespace

class BackupRecordBeforeRename : public SongBackupCommand, public ::testing::WithParamInterface<RecordBeforeRename> {};

TEST_P(BackupRecordBeforeRename, IsMadeTheSongsByTheRenameSoRestoreTakesItAndAppliesKeepIt)
{
    const std::string original = test::gunzipFile(set);
    ASSERT_TRUE(applySections(set, {{0, "Intro"}, {8, "Chorus"}})["backupMade"].get<bool>());
    GetParam().make(recordOf(set));

    const fs::path now = renamed(set, "--title Dusk");
    ASSERT_NE(now, set);
    const auto [restored, line] = restore(library(), now);
    EXPECT_EQ(restored, 0) << line;
    EXPECT_TRUE(test::gunzipFile(now) == test::withStemsRenamed(original, set, now)) << "the song's set as it was";

    const std::string backup = test::readBytes(SongBackup::url(now));
    const nlohmann::json applied = applySections(now, {{0, "Intro"}, {8, "Bridge"}});
    EXPECT_EQ(applied["backupSetAside"], nullptr) << applied;
    EXPECT_TRUE(test::readBytes(SongBackup::url(now)) == backup) << "the song's own backup is kept";
}

INSTANTIATE_TEST_SUITE_P(
    Records, BackupRecordBeforeRename,
    ::testing::Values(RecordBeforeRename{"none as before records were kept", [](const fs::path& record) { fs::remove(record); }},
                      RecordBeforeRename{"digests alone as records were first written",
                                         [](const fs::path& record) {
                                             std::istringstream lines(test::readBytes(record));
                                             std::string digests;
                                             for (std::string line; std::getline(lines, line);) digests += line.substr(0, line.find(' ')) + "\n";
                                             test::writeBytes(record, digests);
                                         }}),
    test::LabelName{});

TEST_F(SongBackupCommand, ABackupThatCannotBeRecordedIsNamedByApplyAndStopsARenameBeforeAnythingMoves)
{
    // A folder stands where the record goes: it is never written through, so nothing can record
    // the backup as the song's.
    const std::string original = test::readBytes(set);
    fs::create_directory(recordOf(set));
    const nlohmann::json applied = applySections(set, {{0, "Intro"}, {8, "Chorus"}});
    EXPECT_TRUE(applied["backupMade"].get<bool>()) << applied;
    EXPECT_EQ(applied["backupRecorded"], false) << applied;
    EXPECT_NE(applied["warning"].dump().find(".selvycore-backups"), std::string::npos) << applied;
    EXPECT_TRUE(test::readBytes(SongBackup::url(set)) == original) << "the backup is made all the same";

    const std::vector<std::string> before = test::treeOf(library());
    const auto rename = cli("library rename " + test::q(set) + " --title Dusk");
    EXPECT_EQ(rename.exitCode, 1) << rename.out;
    EXPECT_NE(rename.err.find(".selvycore-backups"), std::string::npos) << rename.err;
    EXPECT_EQ(test::treeOf(library()), before) << "nothing moved";
}

TEST_F(SongBackupCommand, ASongFolderNamedLikeAProjectIsTheSongsOwnAndNeverTheLibrary)
{
    // Two songs whose folders the musician renamed by hand to names ending " Project", as Live
    // names a project folder, each directly in the library.
    const fs::path evening = inFolderNamed(set, "Evening |  | 100 BPM | 4:4 Project");
    const fs::path morning = inFolderNamed(built("Morning", {"Bass"}, "--bpm 90"), "Morning |  | 90 BPM | 4:4 Project");
    const std::string eveningSet = test::readBytes(evening);
    ASSERT_TRUE(applySections(evening, {{0, "Intro"}, {8, "Chorus"}})["backupMade"].get<bool>());
    ASSERT_TRUE(applySections(morning, {{0, "Intro"}, {8, "Verse"}})["backupMade"].get<bool>());
    EXPECT_FALSE(fs::exists(library() / ".selvycore-backups")) << "no song keeps its record in the library";
    const std::string eveningBackup = test::readBytes(SongBackup::url(evening));

    // Morning's backup at Evening's backup path is not Evening's, recorded as Morning's or not.
    test::writeBytes(SongBackup::url(evening), test::readBytes(SongBackup::url(morning)));
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "recorded as Morning's" : "recorded nowhere");
        if (!recorded) {
            fs::remove(recordOf(morning));
            fs::remove(library() / ".selvycore-backups");
        }
        const auto [refused, line] = restore(library(), evening);
        EXPECT_EQ(refused, 1) << line;
        EXPECT_NE(line.dump().find("is not a backup of this song"), std::string::npos) << line;
    }
    test::writeBytes(SongBackup::url(evening), eveningBackup);
    EXPECT_EQ(restore(library(), evening).first, 0) << "Evening's own backup still restores";
    EXPECT_TRUE(test::readBytes(evening) == eveningSet);

    // A rename moves the song's folder, never the library holding it.
    const fs::path dusk = renamed(evening, "--title Dusk");
    EXPECT_EQ(dusk, library() / "Dusk |  | 100 BPM | 4:4" / "Dusk.als");
    EXPECT_TRUE(fs::is_regular_file(dusk));
    EXPECT_TRUE(fs::is_regular_file(morning)) << "the other song stays where it is";
    EXPECT_EQ(restore(library(), dusk).first, 0) << "the renamed song's backup is still its own";
}

}  // namespace selvy

namespace selvy {

TEST_F(SongBackupCommand, ALibraryNamedLikeASongIsNeverTakenForTheSongFolderOfTheSongsInIt)
{
    // The library's own name reads like a song's, and each song folder directly in it ends
    // " Project", as a Live project folder's name does.
    const fs::path sunday = dir / "Sunday | Harbor Choir";
    const auto inProjectNamedFolder = [&](const std::string& title, const std::string& bpm) {
        const fs::path song = built(title, {"Bass"}, "--artist 'Harbor Choir' --bpm " + bpm, sunday);
        return song.empty() ? song : inFolderNamed(song, song.parent_path().filename().string() + " Project");
    };
    const fs::path morning = inProjectNamedFolder("Morning Light", "72");
    const fs::path evening = inProjectNamedFolder("Evening Song", "90");
    const fs::path quiet = inProjectNamedFolder("Quiet Hymn", "64");
    ASSERT_FALSE(morning.empty() || evening.empty() || quiet.empty());
    const std::string morningSet = test::readBytes(morning);
    for (const fs::path& song : {morning, evening, quiet})
        ASSERT_TRUE(applySections(song, {{0, "Intro"}, {8, "Chorus"}})["backupMade"].get<bool>()) << song;
    EXPECT_FALSE(fs::exists(sunday / ".selvycore-backups")) << "no song keeps its record in the library";
    EXPECT_TRUE(fs::is_regular_file(recordOf(morning))) << "each keeps it in its own folder";
    const std::string morningBackup = test::readBytes(SongBackup::url(morning));
    const std::string edited = test::readBytes(morning);

    // Another song's set, or another song's backup recorded as that song's, at Morning Light's
    // backup path: neither is put in Morning Light's place.
    const std::pair<std::string, std::string> others[] = {{"Evening Song's set", test::readBytes(evening)},
                                                          {"Quiet Hymn's recorded backup", test::readBytes(SongBackup::url(quiet))}};
    for (const auto& [label, other] : others) {
        SCOPED_TRACE(label);
        test::writeBytes(SongBackup::url(morning), other);
        const auto [refused, line] = restore(sunday, morning);
        EXPECT_EQ(refused, 1) << line;
        EXPECT_NE(line.dump().find("is not a backup of this song"), std::string::npos) << line;
        EXPECT_TRUE(test::readBytes(morning) == edited) << "Morning Light's set is left as it is";
    }

    test::writeBytes(SongBackup::url(morning), morningBackup);
    const auto [restored, line] = restore(sunday, morning);
    EXPECT_EQ(restored, 0) << line;
    EXPECT_TRUE(test::readBytes(morning) == morningSet) << "Morning Light's own backup still restores";
}

namespace {

/// What a rename killed between moving the set and moving its backup had moved of the two.
struct KilledRename {
    const char* label;
    const char* moved;  ///< the kind of the one move done: "session" or "session backup"
};

void PrintTo(const KilledRename& c, std::ostream* os) { *os << c.label; }

}  // namespace

class RenameKilledBetweenSetAndBackup : public SongBackupCommand, public ::testing::WithParamInterface<KilledRename> {};

TEST_P(RenameKilledBetweenSetAndBackup, RunAgainLeavesTheSongsOwnBackupRestorable)
{
    const std::string original = test::gunzipFile(set);
    ASSERT_TRUE(applySections(set, {{0, "Intro"}, {8, "Chorus"}})["backupMade"].get<bool>());
    const std::string backup = test::readBytes(SongBackup::url(set));

    // The disk as the kill leaves it: the backup recorded under the song's new name too, the
    // stems renamed, then only one of set and backup moved.
    const auto dry = cli("library rename " + test::q(set) + " --title Dusk --dry-run");
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    const nlohmann::json plan = nlohmann::json::parse(dry.out);
    ASSERT_TRUE(SongBackup::recordBackup(set, backup, {plan["folder"]["to"].get<std::string>()}));
    const auto move = [](const nlohmann::json& each) { fs::rename(each["from"].get<std::string>(), each["to"].get<std::string>()); };
    for (const nlohmann::json& each : plan["moves"])
        if (each["kind"] == "stem" || each["kind"] == "stem analysis") move(each);
    fs::path now = set;
    for (const nlohmann::json& each : plan["moves"]) {
        if (each["kind"] != GetParam().moved) continue;
        move(each);
        if (each["kind"] == "session") now = each["to"].get<std::string>();
    }

    const fs::path dusk = renamed(now, "--title Dusk");
    EXPECT_EQ(dusk, library() / "Dusk |  | 100 BPM | 4:4" / "Dusk.als");
    const auto [restored, line] = restore(library(), dusk);
    EXPECT_EQ(restored, 0) << line;
    EXPECT_TRUE(test::gunzipFile(dusk) == test::withStemsRenamed(original, set, dusk)) << "the set as it was before the apply";
    EXPECT_TRUE(test::readBytes(SongBackup::url(dusk)) == backup) << "the song's own backup";
    for (const std::string& name : test::treeOf(dusk.parent_path()))
        EXPECT_FALSE(name.ends_with(".bak") && name != "Dusk.als.bak") << name << " is left under another name";
}

INSTANTIATE_TEST_SUITE_P(Kills, RenameKilledBetweenSetAndBackup,
                         ::testing::Values(KilledRename{"after the set moved", "session"}, KilledRename{"after the backup moved", "session backup"}),
                         test::LabelName{});

TEST_F(SongBackupCommand, ARestoreAfterARenamePlaysEachTakeAsTheRenameNamedItAndNamesTheStemsNothingAnswers)
{
    const fs::path song = built("Quiet Hymn", {"Bass", "Keys", "Pad"}, "--artist 'Hollow Choir' --bpm 72");
    ASSERT_FALSE(song.empty());
    // A second take of the pad beside the first, which the pad's clip plays.
    const fs::path stems = song.parent_path() / "_MultiTracks";
    const std::string main = "Pad | Quiet Hymn - HC.wav";
    const std::string second = "Pad | Quiet Hymn - HC (alt).wav";
    fs::copy_file(stems / main, stems / second);
    {
        ALSDocument document = ALSDocument::load(song);
        for (const pugi::xpath_node ref : document.xml().select_nodes("//AudioClip/SampleRef/FileRef"))
            for (const char* field : {"RelativePath", "Path"}) {
                pugi::xml_attribute value = ref.node().child(field).attribute("Value");
                std::string text = value.value();
                if (const size_t at = text.find(main); at != std::string::npos) value.set_value(text.replace(at, main.size(), second).c_str());
            }
        document.write(song);
    }
    ASSERT_EQ(test::clipsPlayingNothing(song), std::vector<std::string>{});
    ASSERT_NE(test::gunzipFile(song).find(second), std::string::npos);
    ASSERT_TRUE(applySections(song, {{0, "Intro"}, {8, "Verse"}})["backupMade"].get<bool>());

    const fs::path psalm = renamed(song, "--title 'Quiet Psalm'");
    const fs::path renamedStems = psalm.parent_path() / "_MultiTracks";
    ASSERT_TRUE(fs::is_regular_file(renamedStems / "Pad | Quiet Psalm - HC (alt).wav"));
    // The keys stem is gone since: nothing answers its link.
    ASSERT_TRUE(fs::remove(renamedStems / "Keys | Quiet Psalm - HC.wav"));

    const auto [restored, line] = restore(library(), psalm);
    EXPECT_EQ(restored, 0) << line;
    EXPECT_EQ(line["status"], "done") << line;
    const std::string message = line.value("message", "");
    EXPECT_NE(message.find("Keys | Quiet Hymn - HC.wav"), std::string::npos) << line;
    EXPECT_EQ(message.find("Pad"), std::string::npos) << line;
    EXPECT_EQ(test::clipsPlayingNothing(psalm), std::vector<std::string>{"_MultiTracks/Keys | Quiet Hymn - HC.wav"});
    const std::string xml = test::gunzipFile(psalm);
    EXPECT_NE(xml.find("_MultiTracks/Pad | Quiet Psalm - HC (alt).wav"), std::string::npos) << "the second take plays on";
    EXPECT_EQ(xml.find("_MultiTracks/Pad | Quiet Psalm - HC.wav"), std::string::npos) << "not the main take in its place";
}

TEST_F(SongBackupCommand, ASongFolderRenamedByHandKeepsItsOwnBackupThroughAnApplyThere)
{
    const std::string original = test::readBytes(set);
    ASSERT_TRUE(applySections(set, {{0, "Intro"}, {8, "Chorus"}})["backupMade"].get<bool>());
    const std::string folderName = set.parent_path().filename().string();

    const fs::path byHand = inFolderNamed(set, "Evenings |  | 100 BPM | 4:4");
    const nlohmann::json applied = applySections(byHand, {{0, "Intro"}, {8, "Bridge"}});
    EXPECT_EQ(applied["backupSetAside"], nullptr) << applied;
    EXPECT_TRUE(test::readBytes(SongBackup::url(byHand)) == original) << "the song's own backup is kept";
    EXPECT_EQ(SongBackup::setAsideCopies(byHand), std::vector<fs::path>{});
    const auto [restoredThere, there] = restore(library(), byHand);
    EXPECT_EQ(restoredThere, 0) << there;
    EXPECT_TRUE(test::readBytes(byHand) == original);

    // Edited again, then named back by hand: the song's own backup still restores.
    ASSERT_FALSE(applySections(byHand, {{0, "Intro"}, {8, "Outro"}})["backupMade"].get<bool>());
    const fs::path back = inFolderNamed(byHand, folderName);
    const auto [restored, line] = restore(library(), back);
    EXPECT_EQ(restored, 0) << line;
    EXPECT_TRUE(test::readBytes(back) == original) << "the set as it was before the first apply";
}

TEST_F(SongBackupCommand, ACopyOfASongFolderDoesNotTakeTheOriginalsBackupAsItsOwn)
{
    // The copy's stems lie where the original's do in its own folder, but the original is still
    // there and its backup plays the original's stems: the copy's first apply sets it aside and
    // backs up the copy's own set, so a restore there never brings back the other folder's set.
    ASSERT_TRUE(applySections(set, {{0, "Intro"}, {8, "Chorus"}})["backupMade"].get<bool>());
    const fs::path copyFolder = library() / "Evenings |  | 100 BPM | 4:4";
    fs::copy(set.parent_path(), copyFolder, fs::copy_options::recursive);
    const fs::path copy = copyFolder / set.filename();
    const std::string copied = test::readBytes(copy);
    const nlohmann::json applied = applySections(copy, {{0, "Intro"}, {8, "Bridge"}});
    EXPECT_NE(applied["backupSetAside"], nullptr) << applied;
    EXPECT_TRUE(test::readBytes(SongBackup::url(copy)) == copied) << "the copy's own set is its backup";
    EXPECT_TRUE(fs::exists(SongBackup::url(set))) << "the original keeps its backup";
}

}  // namespace selvy

namespace selvy {

namespace {

/// The absolute paths of the stems the set's audio clips play that do not lie in `folder`.
std::vector<std::string> clipsPlayingOutside(const fs::path& set, const fs::path& folder)
{
    pugi::xml_document document;
    const std::string xml = test::gunzipFile(set);
    if (!document.load_buffer(xml.data(), xml.size())) return {"(no readable set)"};
    std::vector<std::string> outside;
    const std::string inside = folder.string() + "/";
    for (const pugi::xpath_node ref : document.select_nodes("//AudioClip/SampleRef/FileRef")) {
        const std::string path = ref.node().child("Path").attribute("Value").value();
        if (path.find("/_MultiTracks/") != std::string::npos && !path.starts_with(inside)) outside.push_back(path);
    }
    return outside;
}

/// The set at `song` with each of its audio clips' links naming `from` made to name `to`
/// instead, as a musician's edit in Live would leave it.
void pointClips(const fs::path& song, const std::string& from, const std::string& to)
{
    ALSDocument document = ALSDocument::load(song);
    for (const pugi::xpath_node ref : document.xml().select_nodes("//AudioClip/SampleRef/FileRef"))
        for (const char* field : {"RelativePath", "Path"}) {
            pugi::xml_attribute value = ref.node().child(field).attribute("Value");
            std::string text = value.value();
            if (const size_t at = text.find(from); at != std::string::npos) value.set_value(text.replace(at, from.size(), to).c_str());
        }
    document.write(song);
}

/// The renames two songs of one artist, key and tempo go through after their first rewrites
/// made their backups; each step renames the song "first" or "second" to a title.
struct NameTaken {
    const char* label;
    std::vector<std::pair<int, std::string>> renames;
};

void PrintTo(const NameTaken& c, std::ostream* os) { *os << c.label; }

}  // namespace

class SongNameTakenByAnother : public SongBackupCommand, public ::testing::WithParamInterface<NameTaken> {};

TEST_P(SongNameTakenByAnother, RestorePlaysEachSongsOwnStems)
{
    const std::vector<std::string> parts = {"Bass", "Keys", "Pad", "Vox 1"};
    std::vector<fs::path> songs = {built("Quiet Hymn", parts, "--artist 'Hollow Choir' --bpm 72"),
                                   built("Quiet Chant", parts, "--artist 'Hollow Choir' --bpm 72")};
    ASSERT_FALSE(songs[0].empty() || songs[1].empty());
    for (const fs::path& song : songs) ASSERT_TRUE(applySections(song, {{0, "Intro"}, {8, "Verse"}})["backupMade"].get<bool>()) << song;

    for (const auto& [which, title] : GetParam().renames) {
        songs[which] = renamed(songs[which], "--title " + test::shellQuote(title));
        ASSERT_EQ(songs[which].stem(), title + " - HC");
    }
    for (const fs::path& song : songs) {
        SCOPED_TRACE(song.string());
        const auto [restored, line] = restore(library(), song);
        EXPECT_EQ(restored, 0) << line;
        EXPECT_EQ(line["status"], "done") << line;
        EXPECT_EQ(clipsPlayingOutside(song, song.parent_path()), std::vector<std::string>{}) << "no stem of the other song's folder";
        EXPECT_EQ(test::clipsPlayingNothing(song), std::vector<std::string>{});
        const std::string xml = test::gunzipFile(song);
        for (const std::string& part : parts)
            EXPECT_NE(xml.find("_MultiTracks/" + part + " | " + song.stem().string() + ".wav"), std::string::npos) << part;
        test::expectLive12Opens(song);
    }
}

INSTANTIATE_TEST_SUITE_P(Renames, SongNameTakenByAnother,
                         ::testing::Values(NameTaken{"the old name given to the other song", {{0, "Quiet Psalm"}, {1, "Quiet Hymn"}}},
                                           NameTaken{"the two names swapped",
                                                     {{0, "Quiet Interim"}, {1, "Quiet Hymn"}, {0, "Quiet Chant"}}}),
                         test::LabelName{});

TEST_F(SongBackupCommand, AGoneTakeThatNoRenameExplainsIsNamedAndLeftAsItWas)
{
    const fs::path song = built("Quiet Hymn", {"Bass", "Keys", "Pad"}, "--artist 'Hollow Choir' --bpm 72");
    ASSERT_FALSE(song.empty());
    // The pad's clip plays a second take beside the first.
    const fs::path stems = song.parent_path() / "_MultiTracks";
    const std::string second = "Pad | Quiet Hymn - HC (alt).wav";
    fs::copy_file(stems / "Pad | Quiet Hymn - HC.wav", stems / second);
    pointClips(song, "Pad | Quiet Hymn - HC.wav", second);
    ASSERT_EQ(test::clipsPlayingNothing(song), std::vector<std::string>{});
    ASSERT_TRUE(applySections(song, {{0, "Intro"}, {8, "Verse"}})["backupMade"].get<bool>());

    // The musician deletes the second take; the song keeps its name.
    ASSERT_TRUE(fs::remove(stems / second));
    const auto [restored, line] = restore(library(), song);
    EXPECT_EQ(restored, 0) << line;
    EXPECT_NE(line.value("message", "").find(second), std::string::npos) << line;
    EXPECT_EQ(test::clipsPlayingNothing(song), std::vector<std::string>{"_MultiTracks/" + second}) << "left as it was";
    const std::string xml = test::gunzipFile(song);
    EXPECT_EQ(xml.find("_MultiTracks/Pad | Quiet Hymn - HC.wav"), std::string::npos) << "never the main take in its place";
}

TEST_F(SongBackupCommand, ACopyInAMovedLibraryDoesNotTakeTheOriginalsBackupAsItsOwn)
{
    ASSERT_TRUE(applySections(set, {{0, "Intro"}, {8, "Chorus"}})["backupMade"].get<bool>());
    // The library moves, and only then is a song folder copied and the copy's tracks edited by hand.
    const fs::path moved = dir / "Moved Library";
    fs::rename(library(), moved);
    const fs::path original = moved / set.parent_path().filename() / set.filename();
    const fs::path copyFolder = moved / "Evenings |  | 100 BPM | 4:4";
    fs::copy(original.parent_path(), copyFolder, fs::copy_options::recursive);
    const fs::path copy = copyFolder / set.filename();
    {
        ALSDocument document = ALSDocument::load(copy);
        const pugi::xpath_node name = document.xml().select_node("//AudioTrack/Name/UserName");
        ASSERT_TRUE(name);
        name.node().attribute("Value").set_value("Bass by hand");
        document.write(copy);
    }
    const std::string edited = test::readBytes(copy);

    const nlohmann::json applied = applySections(copy, {{0, "Intro"}, {8, "Bridge"}});
    EXPECT_NE(applied["backupSetAside"], nullptr) << applied;
    EXPECT_TRUE(test::readBytes(SongBackup::url(copy)) == edited) << "the copy's own set is its backup";
    const auto [restored, line] = restore(moved, copy);
    EXPECT_EQ(restored, 0) << line;
    EXPECT_NE(test::gunzipFile(copy).find("Bass by hand"), std::string::npos) << "the copy's edit comes back";
    EXPECT_EQ(restore(moved, original).first, 0) << "the original keeps its own backup";
}

TEST_F(SongBackupCommand, ASetLiveSavedStraightIntoALibraryNamedLikeASongNeverMovesTheLibrary)
{
    const fs::path sunday = dir / "Sunday | Harbor Choir";
    ASSERT_FALSE(built("Morning Light", {"Bass"}, "--artist 'Harbor Choir' --bpm 72", sunday).empty());
    ASSERT_FALSE(built("Evening Song", {"Bass"}, "--artist 'Harbor Choir' --bpm 90", sunday).empty());
    // Live saved the set "Rehearsal" into the library: "Rehearsal Project/Rehearsal.als", its
    // stems beside it.
    const fs::path made = built("Rehearsal", {"Bass", "Keys"}, "--bpm 120", dir / "Elsewhere");
    ASSERT_FALSE(made.empty());
    const fs::path project = sunday / "Rehearsal Project";
    fs::create_directories(project);
    fs::rename(made.parent_path() / "_MultiTracks", project / "_MultiTracks");
    fs::rename(made, project / "Rehearsal.als");
    const fs::path rehearsal = project / "Rehearsal.als";
    ASSERT_EQ(test::clipsPlayingNothing(rehearsal), std::vector<std::string>{});

    const std::string before = test::readBytes(rehearsal);
    const auto applied = applySections(rehearsal, {{0, "Intro"}, {8, "Verse"}});
    EXPECT_TRUE(applied.value("backupMade", false)) << applied;
    EXPECT_FALSE(fs::exists(sunday / ".selvycore-backups")) << "the library keeps no song's record";
    EXPECT_TRUE(fs::is_regular_file(project / ".selvycore-backups")) << "the song folder directly in the library keeps it";
    EXPECT_TRUE(test::readBytes(SongBackup::url(rehearsal)) == before);

    const std::vector<std::string> tree = test::treeOf(sunday);
    const auto rename = cli("library rename " + test::q(rehearsal) + " --title 'Rehearsal Two'");
    EXPECT_EQ(rename.exitCode, 1) << rename.out;
    EXPECT_NE(rename.err.find("Rehearsal Project"), std::string::npos) << rename.err;
    EXPECT_EQ(test::treeOf(sunday), tree) << "nothing moved, the library least of all";
    EXPECT_TRUE(fs::is_directory(sunday));
}

}  // namespace selvy
