/*
 * Checks the index built by walking a pack folder once: which files it takes in, which family,
 * voice and cue each one belongs to, and which file wins when several share a cue. Names are
 * looked up through folded keys, while lists keep the spelling found on disk. Tests place files
 * first, build the index and then compare its maps with the paths returned when the files were
 * added. Whatever is added later needs a new index.
 */
#include "packs/GuidePackIndex.h"

#include "packs/PackFixtures.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

using GuidePack::NamedFile;

using test::PackRoot;

TEST(NormalizedCueName, FoldsCaseAccentsAndSeparators)
{
    // Any run of blanks, dashes, underscores or slashes becomes one space, and none is left at the
    // ends. Accents go whether they are part of the letter or follow it as a separate mark, so
    // both spellings of a name meet in one key. In the decomposed case the letter O ends the hex
    // escape, as it is no hex digit.
    const std::pair<const char*, const char*> cases[] = {
        {"Pre-Chorus", "pre chorus"},
        {"PRE CHORUS", "pre chorus"},
        {"pre_chorus", "pre chorus"},
        {"  pre - chorus  ", "pre chorus"},
        {"English Female - CHORUS", "english female chorus"},
        {"PRÉ-REFRAIN", "pre refrain"},
        {"REFRA\xCC\x83O", "refrao"},  // decomposed tilde
        {"INTERLÚDIO", "interludio"},
        {"COUNTIN 4/4", "countin 4 4"},
        {"a\t\n b", "a b"},
        {"", ""},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(GuidePack::normalizedCueName(name), key) << name;
}

TEST(GuidePackIndex, FilesBelongToTheFamilyOfTheirFolders)
{
    PackRoot pack;
    // MAIN is left out of the family name, so this file and VERSE.aif beside that folder share one
    // family.
    const fs::path chorus = pack.add("Stock/English/MAIN/English Female - CHORUS.wav");
    const fs::path verse = pack.add("Stock/English/VERSE.aif");
    const fs::path loose = pack.add("Spanish Male - CORO.aiff");
    // The index names a family by its whole path with no limit on depth, and takes the extension
    // in any case.
    const fs::path deep = pack.add("A/B/C/D/E/x.WAV");
    // Directly under the root, MAIN has no family folder above it, so the file is treated as
    // loose.
    const fs::path rootMain = pack.add("MAIN/BRIDGE.wav");
    const GuidePackIndex index = pack.index();

    EXPECT_EQ(index.root(), pack.root());
    EXPECT_EQ(index.familyNames(), (std::vector<std::string>{"A/B/C/D/E", "Stock/English"}));
    // Loose files contribute voices too: Spanish Male comes from a file outside any family.
    EXPECT_EQ(index.voices(), (std::vector<std::string>{"English Female", "Spanish Male"}));
    EXPECT_EQ(index.familyCueList().at("stock/english"),
              (std::vector<NamedFile>{{"CHORUS", chorus}, {"VERSE", verse}}));
    const auto& lookup = index.familyLookup().at("stock/english");
    EXPECT_EQ(lookup.at("chorus"), chorus);
    EXPECT_EQ(lookup.at("english female chorus"), chorus);
    EXPECT_EQ(lookup.at("verse"), verse);
    // Two files give three keys, because the chorus is entered under its cue and under its full
    // name with the voice.
    EXPECT_EQ(lookup.size(), 3u);
    EXPECT_EQ(index.familyLookup().at("a/b/c/d/e").at("x"), deep);
    // Loose files are found by name but belong to no family.
    EXPECT_EQ(index.filesByBase().at("Spanish Male - CORO"), loose);
    EXPECT_EQ(index.filesByBaseNorm().at("spanish male coro"), loose);
    EXPECT_EQ(index.filesByBase().at("BRIDGE"), rootMain);
    EXPECT_EQ(index.familyLookup().size(), 2u);
}

TEST(GuidePackIndex, LearnedAlternateReferencesAreNoFamily)
{
    PackRoot pack;
    const fs::path verse = pack.add("Stock/English/MAIN/English Female - VERSE.wav");
    // The reference lies in a folder called VERSE, yet it must neither create a family nor replace
    // the real verse of Stock/English.
    pack.add("Stock/English/_AltRefs/VERSE/0A1B2C3D-0000-4000-8000-000000000000.wav");
    const GuidePackIndex index = pack.index();
    EXPECT_EQ(index.familyNames(), (std::vector<std::string>{"Stock/English"}));
    EXPECT_EQ(index.familyLookup().at("stock/english").at("verse"), verse);
}

TEST(GuidePackIndex, OnlySampleFilesCount)
{
    PackRoot pack;
    // Every file up to the first check is one to be skipped, for its extension, for a name
    // starting with a dot or for a folder starting with one. Together they make a pack with files
    // but no samples.
    pack.add("Fam/CHORUS.caf");  // decoded, but no recording Live plays
    pack.add("Fam/VERSE.aac");
    pack.add("Fam/._CHORUS.wav");
    pack.add("Fam/MAIN/._BRIDGE.mp3");
    pack.add("Fam/notes.txt");
    pack.add("Fam/.hidden/VERSE.wav");
    pack.add("Fam/MAIN/.VERSE.wav");
    EXPECT_FALSE(GuidePackIndex::build(pack.root())) << "no sample file: no index";
    EXPECT_FALSE(GuidePackIndex::build(pack.root() / "missing"));
    // Adding the file also puts one real sample in the root. It is loose, so the family count
    // below still has to be 1.
    EXPECT_FALSE(GuidePackIndex::build(pack.add("file.wav"))) << "a file is no root";

    pack.add("Fam/MAIN/BRIDGE.Wav");
    const GuidePackIndex index = pack.index();
    EXPECT_EQ(index.familyLookup().at("fam").size(), 1u);
    EXPECT_TRUE(index.familyLookup().at("fam").count("bridge"));
}

TEST(GuidePackIndex, OwnRecordingsInEveryAcceptedFormatAreFound)
{
    PackRoot pack;
    pack.add("Fam/MAIN/CHORUS.wav");
    // The cue names differ, so each lookup can be met by one file alone, and the last pair covers
    // an upper-case extension.
    const std::pair<const char*, const char*> recordings[] = {
        {"WAVE", "wav"}, {"AIF", "aif"}, {"AIFF", "aiff"}, {"MPEG", "mp3"}, {"AAC", "m4a"}, {"UPPER", "M4A"}};
    for (const auto& [cue, extension] : recordings) {
        const fs::path recording = pack.add(std::string("Fam/_Imported/") + cue + "." + extension);
        // The index is rebuilt on each turn because an earlier one would not know the file just
        // added.
        EXPECT_EQ(pack.index().sampleURL(cue, "Fam"), recording) << extension;
    }
}

TEST(GuidePackIndex, EveryRecordingAFamilyRackCanPlayCountsWhereverItLies)
{
    // A family imported from a Drum Rack keeps each pad's recording in its own format in MAIN.
    PackRoot pack;
    // One recording lies beside MAIN instead of in it, with an upper-case extension, to show that
    // neither place nor case decides.
    const std::pair<const char*, const char*> recordings[] = {{"Fam/MAIN/VERSE.mp3", "VERSE"},  {"Fam/MAIN/BRIDGE.flac", "BRIDGE"},
                                                              {"Fam/MAIN/TAG.ogg", "TAG"},       {"Fam/MAIN/INTRO.m4a", "INTRO"},
                                                              {"Fam/OUTRO.MP3", "OUTRO"},        {"Fam/MAIN/CHORUS.wav", "CHORUS"}};
    for (const auto& [file, cue] : recordings) pack.add(file);
    pack.add("Fam/MAIN/END.caf");
    // Three translated names are the least that tells a language. Each is in a different format,
    // so skipping any one of them would leave two and lose the result.
    for (const char* file : {"Rack/MAIN/CORO.mp3", "Rack/MAIN/VERSO.flac", "Rack/MAIN/PUENTE.m4a"}) pack.add(file);
    const GuidePackIndex index = pack.index();
    EXPECT_EQ(index.detectedLanguage().at("rack"), "es") << "its language is told from those recordings too";
    for (const auto& [file, cue] : recordings) EXPECT_EQ(index.sampleURL(cue, "Fam"), pack.root() / file) << file;
    EXPECT_FALSE(index.sampleURL("END", "Fam")) << "Live plays no caf";
    // Six recordings are listed; END.caf is the seventh file and is left out.
    EXPECT_EQ(index.cueList("Fam").size(), std::size(recordings));
    EXPECT_EQ(index.filesByBase().at("VERSE"), pack.root() / "Fam/MAIN/VERSE.mp3");
}

TEST(GuidePackIndex, ImportedRecordingsWinWhateverTheWalkOrder)
{
    // "_Imported" sorts after "MAIN" and "Alpha" before it: both orders are covered.
    PackRoot pack;
    // The walk order alone would not settle this, so a recording in _Imported must win by rule
    // over the one in MAIN.
    const fs::path imported = pack.add("Fam/_Imported/CHORUS.wav");
    pack.add("Fam/MAIN/CHORUS.wav");
    pack.add("Fam/Alpha/CHORUS.wav");
    const GuidePackIndex index = pack.index();
    EXPECT_EQ(index.familyLookup().at("fam").at("chorus"), imported);
    // The two entries are those in MAIN and _Imported. Alpha is an ordinary folder name and
    // therefore a family of its own, Fam/Alpha, with its own chorus.
    EXPECT_EQ(index.familyCueList().at("fam").size(), 2u) << "both Fam entries are listed";
    EXPECT_EQ(index.familyLookup().at("fam/alpha").at("chorus"), pack.root() / "Fam/Alpha/CHORUS.wav");
}

TEST(GuidePackIndex, TheLaterFileWinsAmongPackFiles)
{
    PackRoot pack;
    // Chorus.wav and Voice - CHORUS.wav both give the key chorus. The second sorts later and
    // replaces the first, while the same cue in another family is unaffected.
    pack.add("Fam/MAIN/Chorus.wav");
    const fs::path later = pack.add("Fam/MAIN/Voice - CHORUS.wav");
    pack.add("Other/CHORUS.wav");
    const GuidePackIndex index = pack.index();
    EXPECT_EQ(index.familyLookup().at("fam").at("chorus"), later);
    EXPECT_EQ(index.familyLookup().at("other").at("chorus"), pack.root() / "Other/CHORUS.wav");
}

TEST(GuidePackIndex, DetectsALanguageFromThreeTranslatedNames)
{
    PackRoot pack;
    // Voces has exactly three Spanish names and is detected. Two has just two of them beside an
    // English one, so it is missing from the map and falls back to English. Vozes is told as
    // Portuguese from names that include VERSO, which the Spanish families use as well.
    for (const char* cue : {"CORO", "VERSO", "PUENTE"}) pack.add(std::string("Voces/MAIN/") + cue + ".wav");
    for (const char* cue : {"CORO", "VERSO", "CHORUS"}) pack.add(std::string("Two/") + cue + ".wav");
    for (const char* cue : {"REFRÃO", "PONTE", "INTERLÚDIO", "VERSO"}) pack.add(std::string("Vozes/") + cue + ".wav");
    const GuidePackIndex index = pack.index();
    EXPECT_EQ(index.detectedLanguage(), (std::map<std::string, std::string>{{"voces", "es"}, {"vozes", "pt"}}));
    EXPECT_EQ(index.language("Voces"), "es");
    EXPECT_EQ(index.language("VOZES"), "pt");
    EXPECT_EQ(index.language("Two"), "en");
    // No such family is in the pack, so the answer comes from the folder name alone.
    EXPECT_EQ(index.language("Stock/French"), "fr");
}

TEST(GuidePackIndex, NamesSortWithEnglishFirst)
{
    PackRoot pack;
    // English goes first when the name itself starts with it, so Stock/English stays in its
    // alphabetical place here. Numbers compare by value, which puts Choir 9 before Choir 10.
    for (const char* file : {"Zulu/Spanish Male - A.wav", "Alpha/English Male - A.wav", "english Female/B - A.wav",
                             "Stock/English/x.wav", "Choir 10/x.wav", "Choir 9/x.wav"})
        pack.add(file);
    const GuidePackIndex index = pack.index();
    // The voice B has its own place between the two because what counts is the part before the
    // dash, not the english Female folder it lies in.
    EXPECT_EQ(index.voices(), (std::vector<std::string>{"English Male", "B", "Spanish Male"}));
    EXPECT_EQ(index.familyNames(),
              (std::vector<std::string>{"english Female", "Alpha", "Choir 9", "Choir 10", "Stock/English", "Zulu"}));
}

TEST(GuidePackIndex, NeverFollowsLinksToFolders)
{
    PackRoot pack;
    pack.add("Fam/CHORUS.wav");
    // This link leads back to the root, so a walk that followed it would meet the same folders
    // again and again.
    fs::create_directory_symlink(pack.root(), pack.root() / "Fam/loop");
    test::TempDir outside;
    test::writeBytes(outside / "SECRET.wav", "x");
    fs::create_directory_symlink(outside.path(), pack.root() / "Elsewhere");
    const GuidePackIndex index = pack.index();
    // One file in all shows that neither the loop nor the outside folder was entered.
    EXPECT_EQ(index.filesByBase().size(), 1u);
    EXPECT_EQ(index.familyNames(), std::vector<std::string>{"Fam"});
}

TEST(GuidePackIndex, CopiesShareOneIndex)
{
    PackRoot pack;
    pack.add("Fam/CORO.wav");
    const GuidePackIndex index = pack.index();
    const GuidePackIndex copy = index;
    // Added after both objects exist, so finding one file in the copy shows that copying did not
    // trigger a new walk.
    pack.add("Fam/VERSO.wav");
    EXPECT_EQ(copy.filesByBase().size(), 1u) << "an index never rereads the disk";
    EXPECT_EQ(copy.familyNames(), index.familyNames());
}

}  // namespace selvy
