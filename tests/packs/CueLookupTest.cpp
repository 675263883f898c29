/*
 * Checks how GuidePackIndex turns a cue name into a recording and a recording's name back into a
 * cue. Each test writes a small pack, builds an index over it and asks by family or by voice. A
 * family's alias is tried first, then the translated names of its language, then the name itself;
 * spellingMap and packSpelling go the other way. Families, cues and voices are matched without
 * regard to letter case.
 */
#include "packs/GuidePackIndex.h"

#include "packs/FamilyAliases.h"
#include "packs/PackFixtures.h"

#include <gtest/gtest.h>
#include <thread>

namespace selvy {

namespace fs = std::filesystem;

using GuidePack::NamedFile;
using test::PackRoot;

TEST(CueLookup, AliasesComeFirstAndAMissingTargetFallsThrough)
{
    test::TemporaryLibrary lib;
    const fs::path chorus = lib.sample("Choir/MAIN/CHORUS.wav");
    const fs::path tag = lib.sample("Choir/MAIN/TAG.wav");
    // Both aliases are on disk before the index is built, so it finds them whenever it reads the
    // file.
    GuidePack::setAlias("Choir", "pre-chorus", std::string("Chorus"), lib.library());
    GuidePack::setAlias("Choir", "tag", std::string("Not There"), lib.library());
    const auto index = GuidePackIndex::build(lib.packs());
    ASSERT_TRUE(index);
    EXPECT_EQ(index->sampleURL("PRE-CHORUS", "Choir"), chorus);
    EXPECT_EQ(index->sampleURL("Pre Chorus", "choir"), chorus);
    // The alias for TAG names a recording that does not exist, so the lookup goes on to the
    // family's own TAG.wav.
    EXPECT_EQ(index->sampleURL("TAG", "Choir"), tag);
    EXPECT_EQ(index->sampleBaseName("PRE-CHORUS", "Choir"), "CHORUS");
    // A name that already matches the vocabulary comes back exactly as it was asked, lower case
    // included.
    EXPECT_EQ(index->packSpelling("chorus", "Choir"), "chorus") << "the family names CHORUS the vocabulary's way";
}

TEST(CueLookup, TranslatedNamesComeBeforeTheEnglishOnes)
{
    PackRoot pack;
    const fs::path coro = pack.add("Stock/Spanish Female/MAIN/CORO.wav");
    pack.add("Stock/Spanish Female/MAIN/CHORUS.wav");
    const fs::path coro2 = pack.add("Stock/Spanish Female/MAIN/Coro 2.wav");
    const fs::path puente = pack.add("Stock/Spanish Female/MAIN/Spanish Female - PUENTE.wav");
    const GuidePackIndex index = pack.index();
    // CHORUS.wav is there too, but in a Spanish family CORO is tried first.
    EXPECT_EQ(index.sampleURL("CHORUS", "Stock/Spanish Female"), coro);
    EXPECT_EQ(index.sampleURL("chorus", "stock/spanish female"), coro);
    // The number is carried over to the translated word, so CHORUS 2 looks for CORO 2.
    EXPECT_EQ(index.sampleURL("CHORUS 2", "Stock/Spanish Female"), coro2);
    // The voice in front of the file's name does not count: "Spanish Female - PUENTE" is found as
    // PUENTE, the Spanish for BRIDGE.
    EXPECT_EQ(index.sampleURL("BRIDGE", "Stock/Spanish Female"), puente);
    // A missing number is not replaced by the unnumbered recording, although CORO.wav exists.
    EXPECT_FALSE(index.sampleURL("CHORUS 3", "Stock/Spanish Female"));
    EXPECT_FALSE(index.sampleURL("CHORUS", "Nowhere"));
    // No recording answers to VERSE here, so the name that was asked comes back.
    EXPECT_EQ(index.sampleBaseName("VERSE", "Stock/Spanish Female"), "VERSE");
    EXPECT_EQ(index.packSpelling("Coro", "Stock/Spanish Female"), "CHORUS");
    EXPECT_EQ(index.packSpelling("Spanish Female - Puente", "Stock/Spanish Female"), "BRIDGE");
    EXPECT_EQ(index.packSpelling("Unknown", "Stock/Spanish Female"), "Unknown");
}

TEST(CueLookup, DetectedLanguageDrivesTranslation)
{
    PackRoot pack;
    // "Vozes" names no language, so it has to be recognised from the Portuguese cue words of the
    // recordings.
    for (const char* cue : {"REFRÃO", "PONTE", "VERSO", "SAÍDA"}) pack.add(std::string("Vozes/") + cue + ".wav");
    const GuidePackIndex index = pack.index();
    EXPECT_EQ(index.sampleURL("OUTRO", "Vozes"), pack.root() / "Vozes/SAÍDA.wav");
    EXPECT_EQ(index.sampleURL("Chorus", "vozes"), pack.root() / "Vozes/REFRÃO.wav");
    // Accents are folded, so "saida" still leads from SAÍDA.wav to OUTRO.
    EXPECT_EQ(index.packSpelling("saida", "Vozes"), "OUTRO");
}

TEST(CueLookup, SpellingMapPrefersTheSmallestNameAndNeverRedirectsTheVocabularysOwnNames)
{
    PackRoot pack;
    pack.add("Fam/PRE CHORUS.wav");
    pack.add("Fam/Hook.wav");
    pack.add("Fam/EXHORTATION.wav");
    // Three cues borrow Hook, each in another letter case. They count as one recording, and BRIDGE
    // is the smallest of BRIDGE, TAG 1 and VERSE 2.
    pack.add("Fam/aliases.json", R"({"VERSE 2": "Hook", "TAG 1": "hook", "BRIDGE": "HOOK", "VERSE": "Exhortation"})");
    const GuidePackIndex index = pack.index();
    const auto map = index.spellingMap("Fam");
    // The keys are normalised recording names, in lower case with a space for the hyphen; the
    // values are vocabulary spellings.
    EXPECT_EQ(map.at("pre chorus"), "PRE-CHORUS");
    EXPECT_EQ(map.at("hook"), "BRIDGE");
    EXPECT_FALSE(map.count("exhortation")) << "EXHORTATION.wav is the family's EXHORTATION, whatever VERSE borrows";
    EXPECT_EQ(index.packSpelling("pre chorus", "Fam"), "PRE-CHORUS");
    EXPECT_EQ(index.packSpelling("HOOK", "FAM"), "BRIDGE") << "another family text, the same answers";
    EXPECT_EQ(index.spellingMap("fam"), map);
}

TEST(CueLookup, SpellingMapsAreSafeToAskForFromManyThreads)
{
    PackRoot pack;
    for (const char* cue : {"CORO", "VERSO", "PUENTE"}) pack.add(std::string("Fam/") + cue + ".wav");
    const GuidePackIndex index = pack.index();
    std::vector<std::thread> threads;
    std::vector<std::string> answers(8);
    // Each thread asks its own copy of the index and writes only its own slot. The vector has its
    // full size beforehand, so no slot moves while threads run.
    for (size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = GuidePackIndex(index).packSpelling("coro", "Fam"); });
    // The answers may be read only after the joins, and a std::thread destroyed while still
    // joinable would end the process.
    for (auto& thread : threads) thread.join();
    for (const std::string& answer : answers) EXPECT_EQ(answer, "CHORUS");
}

TEST(CueLookup, CueListIsInFinderOrderWithDuplicatesKept)
{
    PackRoot pack;
    pack.add("Fam/MAIN/VERSE 10.wav");
    pack.add("Fam/MAIN/VERSE 2.wav");
    pack.add("Fam/MAIN/CHORUS.wav");
    pack.add("Fam/_Imported/CHORUS.m4a");
    const GuidePackIndex index = pack.index();
    std::vector<std::string> names;
    for (const NamedFile& cue : index.cueList("fam")) names.push_back(cue.name);
    // Numbers sort by value, so VERSE 2 precedes VERSE 10. CHORUS appears twice because the list
    // keeps both the MAIN and the _Imported file.
    EXPECT_EQ(names, (std::vector<std::string>{"CHORUS", "CHORUS", "VERSE 2", "VERSE 10"}));
    EXPECT_TRUE(index.cueList("Nowhere").empty());
}

TEST(CueLookup, VoiceSamplesFallBackThroughTheVoicesOfALanguage)
{
    PackRoot pack;
    const fs::path spanish = pack.add("Fam/Spanish Female - CORO.wav");
    const fs::path male = pack.add("Fam/Spanish Male - PUENTE.wav");
    const fs::path english = pack.add("Fam/English Female - CHORUS.wav");
    pack.add("Fam/English Male - VERSE.wav");
    const GuidePackIndex index = pack.index();
    EXPECT_EQ(index.voiceCandidates("english female"), (std::vector<std::string>{"English Female", "English Male"}));
    // An unknown voice stays first as it was typed, and the English voices follow it.
    EXPECT_EQ(index.voiceCandidates("Nobody"), (std::vector<std::string>{"Nobody", "English Female", "English Male"}));
    EXPECT_EQ(index.voiceCandidates(""), index.voices());

    // The voice inside the sample name gives way to the requested one: the cue CHORUS is taken out
    // of the name and looked up for Spanish Female, which finds CORO.
    EXPECT_EQ(index.voiceSampleURL("English Female - CHORUS", "Spanish Female"), spanish);
    // Spanish Female has no PUENTE, so the next voice of the same language, Spanish Male, supplies
    // it.
    EXPECT_EQ(index.voiceSampleURL("English Female - BRIDGE", "Spanish Female"), male);
    EXPECT_EQ(index.voiceSampleURL("English Female - CHORUS", "English Male"), english) << "another voice of the language";
    EXPECT_FALSE(index.voiceSampleURL("English Female - OUTRO", "English Male"));
    // The text is normalised first, so three spaces match the " - " of the file's name.
    EXPECT_EQ(index.sampleURLForBaseName("english female   chorus"), english);
}

TEST(CueLookup, VoiceSampleWithoutVoiceFindsTheBareCue)
{
    PackRoot pack;
    const fs::path coro = pack.add("Fam/CORO.wav");
    const GuidePackIndex index = pack.index();
    // The file carries no voice in its name, so it serves when no voice of the language has the
    // cue.
    EXPECT_EQ(index.voiceSampleURL("English Female - CHORUS", "Spanish Female"), coro);
    EXPECT_EQ(index.voiceSampleURL("CORO", "Spanish Female"), coro);
}

TEST(CueLookup, OwnRecordingsWinAndAreFoundInEveryFormat)
{
    test::TemporaryLibrary lib;
    lib.sample("Stock/English/MAIN/CHORUS.wav");
    const fs::path own = lib.sample("Stock/English/_Imported/Chorus.m4a");
    const fs::path mp3 = lib.sample("Stock/English/_Imported/Pre Chorus.mp3");
    const auto index = GuidePackIndex::build(lib.packs());
    ASSERT_TRUE(index);
    // The file in _Imported beats the one in MAIN although it is an m4a and its name differs in
    // letter case.
    EXPECT_EQ(index->sampleURL("CHORUS", "Stock/English"), own);
    EXPECT_EQ(index->sampleURL("PRE-CHORUS", "Stock/English"), mp3);
    EXPECT_EQ(index->packSpelling("pre chorus", "Stock/English"), "PRE-CHORUS");
}

}  // namespace selvy
