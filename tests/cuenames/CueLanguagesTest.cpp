/*
 * Checks how cue names pass between English and the pack languages, from the word tables up to
 * whole sample names. A cue is cleaned, parted from its trailing number and looked up in the table
 * of one language, and a pack name yields that language. The sample name cases combine both: the
 * text before the dash chooses the table for the text after it.
 */
#include "cuenames/CueLanguages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace selvy::GuidePack {

TEST(CueLanguages, TablesHoldTheVocabularyOfEachLanguage)
{
    EXPECT_EQ(translationTable("es").size(), 33u);
    EXPECT_EQ(translationTable("fr").size(), 22u);
    EXPECT_EQ(translationTable("pt").size(), 38u);
    // A language without a table, English included, gives an empty one, so its cues come out
    // cleaned but untranslated.
    EXPECT_TRUE(translationTable("en").empty());
    EXPECT_TRUE(translationTable("de").empty());
    EXPECT_EQ(translatableCueNames().size(), 40u);
    EXPECT_EQ(numberWords().size(), 7u);
    // Accented names are stored composed, as packs name their files.
    EXPECT_EQ(translationTable("pt").at("CHORUS"), "REFR\xC3\x83O");
}

TEST(CueLanguages, TranslatesAndKeepsATrailingNumber)
{
    struct Case {
        const char* cue;
        const char* language;
        const char* expected;
    };
    // A number is split off only after a blank: "  chorus  12 " is looked up as CHORUS and gets
    // its 12 back, while "Chorus2" is looked up whole and misses. One lookup is made per cue; a
    // second pass in French would turn CHORUS into REFRAIN and then into BOUCLE.
    const Case cases[] = {
        {"  chorus  12 ", "es", "CORO 12"},
        {"chorus", "en", "CHORUS"},
        {"VERSE 2", "de", "VERSE 2"},
        {"SEVEN", "fr", "SEVEN"},
        {"Pre-Chorus 2", "es", "PRE CORO 2"},
        {"Pre Chorus", "es", "PRE CHORUS"},
        {"Chorus2", "es", "CHORUS2"},
        {"refrain", "fr", "BOUCLE"},
        {"chorus", "fr", "REFRAIN"},
        {"big ending", "pt", "FIRMATA"},
        {"", "es", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cue);
        EXPECT_EQ(translateCueName(c.cue, c.language), c.expected);
        EXPECT_EQ(localizedCueName(c.cue, c.language), c.expected);
    }
}

TEST(CueLanguages, LanguageComesFromTheStartOfTheLastComponent)
{
    // Just the last path component counts, and just its start, so "Spanish/Female" and "Latin
    // Spanish" fall back to "en". A trailing slash is ignored, and the misspelling "Portugese"
    // still gives "pt".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Loop Community/PORTUGUESE", "pt"}, {"MultiTracks/Deutsch", "en"}, {"", "en"},
        {"Stock/Spanish Female", "es"},      {"Spanish/Female", "en"},      {"Latin Spanish", "en"},
        {"Portugese Male", "pt"},            {"french", "fr"},              {"Stock/French/", "fr"},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(languageCode(name), code) << name;
    EXPECT_EQ(leafName("a//b/"), "b");
    EXPECT_EQ(leafName("/"), "/");
    EXPECT_EQ(leafName(""), "");
    EXPECT_EQ(leafName("Stock/English"), "English");
}

TEST(CueLanguages, CanonicalSampleNames)
{
    // English numbers become words by value, so "01" is ONE, but 8, -1 and a number too long for
    // an integer stay as text. Parentheses replace the name before them when they hold a cue such
    // as Drums In, and are dropped otherwise.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Spanish - Chorus 2", "SPANISH - CORO 2"},
        {"English - 1", "ENGLISH - ONE"},
        {"English - 01", "ENGLISH - ONE"},
        {"English - 8", "ENGLISH - 8"},
        {"English - -1", "ENGLISH - -1"},
        {"English - 99999999999999999999", "ENGLISH - 99999999999999999999"},
        {"English - A Capella", "ENGLISH - ACAPELLA"},
        {"French - A Capella", "FRENCH - A CAPPELLA"},
        {"French - Drums In", "FRENCH - BATTERIE IN"},
        {"English - Intro (Big Ending)", "ENGLISH - BIG ENDING"},
        {"English - Intro (Drums In)", "ENGLISH - DRUMS IN"},
        {"English - Verse (Softly)", "ENGLISH - VERSE"},
        {"English - Tag (1)", "ENGLISH - TAG"},
        {"  Spanish Female  -  chorus ", "SPANISH FEMALE - CORO"},
        {"Chorus", "CHORUS"},
    };
    for (const auto& [name, canonical] : cases) EXPECT_EQ(canonicalSampleName(name), canonical) << name;
    EXPECT_EQ(canonicalSampleCue("Spanish - Chorus 2"), "CORO 2");
    EXPECT_EQ(canonicalSampleCue("verse"), "VERSE");
}

}  // namespace selvy::GuidePack
