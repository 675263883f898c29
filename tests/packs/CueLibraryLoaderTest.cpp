// A guide family lined up against the cue vocabulary and against another family's cues.
#include "packs/CueLibraryLoader.h"

#include "cuenames/GuideCueVocabulary.h"
#include "foundation/Text.h"
#include "packs/FamilyAliases.h"
#include "packs/GuidePackIndex.h"
#include "packs/PackFixtures.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace selvy {

namespace fs = std::filesystem;
using CueLibrarySheet::Loaded;
using CueLibrarySheet::MatchRow;
using CueLibrarySheet::Recording;

namespace {

/// A User Library whose Guide Samples hold tiny recordings.
class Library {
public:
    fs::path add(const std::string& relative) const
    {
        const fs::path file = m_lib.packs() / relative;
        test::writeTone(file, 16);
        return file;
    }
    // Stores an alias in the family's folder, so it has to be called before the load that should
    // see it.
    void answer(const std::string& family, const std::string& cue, const std::string& recording) const
    {
        GuidePack::setAlias(family, cue, recording, m_lib.library());
    }
    // Without a compare family the compare rows stay empty and only the vocabulary rows are
    // filled.
    Loaded load(const std::string& family, const std::string& compare = "") const
    {
        return CueLibrarySheet::loadFamily(m_lib.packs(), family, compare, m_lib.library());
    }
    const test::TemporaryLibrary& lib() const { return m_lib; }

private:
    test::TemporaryLibrary m_lib;
};

// Returns a reference into the given rows, so the Loaded they belong to must outlive it. A cue
// without a row throws, which fails the test with the cue's name instead of reading past the end.
const MatchRow& rowOf(const std::vector<MatchRow>& rows, const std::string& cue)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const MatchRow& row) { return row.cue == cue; });
    if (found == rows.end()) throw std::runtime_error("no row " + cue);
    return *found;
}

// Keeps the order of the rows, so a comparison with its result checks sorting as well as content.
std::vector<std::string> cuesOf(const std::vector<MatchRow>& rows)
{
    std::vector<std::string> cues;
    for (const MatchRow& row : rows) cues.push_back(row.cue);
    return cues;
}

}  // namespace

TEST(CueLibraryLoader, AnOwnRecordingBeatsTheStockOneOfItsName)
{
    Library library;
    library.add("Stock/English/MAIN/Verse.wav");
    const fs::path own = library.add("Stock/English/_Imported/Verse.wav");
    const fs::path bridge = library.add("Stock/English/_Imported/Bridge 7.wav");
    const fs::path chorus = library.add("Stock/English/MAIN/Chorus.wav");

    const Loaded loaded = library.load("Stock/English");
    // The first flag is true for the files in _Imported. The second is true for Verse alone, the
    // own recording whose name also stands in MAIN.
    EXPECT_EQ(loaded.recordings, (std::vector<Recording>{{"Bridge 7", bridge, true, false},
                                                         {"Chorus", chorus, false, false},
                                                         {"Verse", own, true, true}}))
        << "one Verse, the own one; Finder order";
    EXPECT_EQ(rowOf(loaded.sectionRows, "VERSE").url, own);
    EXPECT_EQ(loaded.otherRecordings, (std::vector<Recording>{{"Bridge 7", bridge, true, false}}))
        << "no vocabulary cue is BRIDGE 7";
    // The family has only three recording names, yet the three lists add up to 79 rows: a
    // vocabulary cue gets its row whether or not anything plays it.
    EXPECT_EQ(loaded.sectionRows.size() + loaded.performanceRows.size() + loaded.countRows.size(), 79u);
    EXPECT_EQ(cuesOf(loaded.countRows), GuideCueVocabulary::counts());
}

TEST(CueLibraryLoader, AMissingNumberedCueSuggestsItsUnnumberedRecording)
{
    Library library;
    library.add("Mine/MAIN/Verse.wav");
    library.add("Mine/MAIN/CHORUS 1.wav");
    const Loaded loaded = library.load("Mine");

    const MatchRow verse3 = rowOf(loaded.sectionRows, "VERSE 3");
    // The fields are cue, key, plays, url, isExplicit and suggestion. A suggestion is only an
    // offer: plays and url stay empty although Verse.wav exists.
    EXPECT_EQ(verse3, (MatchRow{"VERSE 3", "VERSE 3", std::nullopt, std::nullopt, false, "Verse"}));
    // The number is taken off the cue asked for, not off the recording: CHORUS 2 becomes CHORUS,
    // and "CHORUS 1" does not match that.
    EXPECT_EQ(rowOf(loaded.sectionRows, "CHORUS 2").suggestion, std::nullopt) << "no recording says CHORUS";
    EXPECT_EQ(rowOf(loaded.sectionRows, "BRIDGE").suggestion, std::nullopt) << "an unnumbered cue has none";
    EXPECT_EQ(rowOf(loaded.sectionRows, "VERSE").plays, "Verse") << "found by name, in any letter case";
}

TEST(CueLibraryLoader, AnAnswerChoosesTheRecordingUnlessItNamesNone)
{
    Library library;
    library.add("Mine/MAIN/Verse.wav");
    const fs::path alt = library.add("Mine/MAIN/Verse Alt.wav");
    // Both the cue and the recording are given in lower case, to show that the row VERSE 2 and the
    // file "Verse Alt" are still found.
    library.answer("Mine", "verse 2", "verse alt");
    library.answer("Mine", "VERSE 3", "Nobody");

    const Loaded loaded = library.load("Mine");
    EXPECT_EQ(rowOf(loaded.sectionRows, "VERSE 2"), (MatchRow{"VERSE 2", "VERSE 2", "verse alt", alt, true, std::nullopt}))
        << "plays the answer as written, the file of its recording";
    // With its answer passed over, VERSE 3 ends as if it had none: nothing plays, and the
    // unnumbered Verse is suggested.
    EXPECT_EQ(rowOf(loaded.sectionRows, "VERSE 3"), (MatchRow{"VERSE 3", "VERSE 3", std::nullopt, std::nullopt, false, "Verse"}))
        << "an answer to a missing recording is passed over";
    // No vocabulary cue is called VERSE ALT, so only the answer for VERSE 2 keeps this recording
    // out of the others.
    EXPECT_TRUE(std::none_of(loaded.otherRecordings.begin(), loaded.otherRecordings.end(),
                             [&](const Recording& recording) { return recording.url == alt; }));
}

TEST(CueLibraryLoader, CompareRowsCountOnlyTheSameWordFoundByName)
{
    Library library;
    // The family songs were written for.
    library.add("Vendor/Male/MAIN/PRE-CHORUS.wav");
    library.add("Vendor/Male/MAIN/Chorus.wav");
    library.add("Vendor/Male/MAIN/chorus.wav");
    library.add("Vendor/Male/MAIN/CHORUS 2.wav");
    library.add("Vendor/Male/MAIN/BRIDGE.wav");
    library.add("Vendor/Male/MAIN/TAG 2.wav");
    // Its songs say CHORUS 2 with its Chorus recording.
    library.answer("Vendor/Male", "CHORUS 2", "Chorus");
    // The family that speaks them.
    library.add("Stock/English/MAIN/Pre Chorus.wav");
    const fs::path chorus = library.add("Stock/English/MAIN/Chorus.wav");
    library.add("Stock/English/MAIN/Tag.wav");
    library.add("Stock/English/MAIN/Ending.wav");
    library.answer("Stock/English", "BRIDGE", "Ending");

    const Loaded loaded = library.load("Stock/English", "Vendor/Male");
    // The rows come from the compare family's recordings, six files giving five cues, while what
    // they play is looked up in the loaded family.
    EXPECT_EQ(cuesOf(loaded.rows), (std::vector<std::string>{"BRIDGE", "CHORUS", "CHORUS 2", "PRE-CHORUS", "TAG 2"}))
        << "Chorus and chorus are one cue; code point order";
    const MatchRow& chorus2 = rowOf(loaded.rows, "CHORUS 2");
    // Vendor/Male answers CHORUS 2 with its Chorus, so the key becomes CHORUS and finds
    // Stock/English's Chorus.wav. The comparison is made in upper case so that it does not depend
    // on how the key is spelled.
    EXPECT_EQ(Text::upper(chorus2.key), "CHORUS") << "looked up under the name its family files it as";
    EXPECT_EQ(chorus2.plays, "Chorus");
    EXPECT_EQ(chorus2.url, chorus);
    EXPECT_FALSE(chorus2.isExplicit);
    // There is no TAG 2 in Stock/English, so the number comes off and Tag is offered.
    EXPECT_EQ(rowOf(loaded.rows, "TAG 2").suggestion, "Tag");
    // BRIDGE plays Ending through the loaded family's own answer, which is what makes a row
    // explicit. The compare family's answer for CHORUS 2 does not.
    EXPECT_TRUE(rowOf(loaded.rows, "BRIDGE").isExplicit);
    EXPECT_EQ(loaded.identicalCount, 2) << "PRE-CHORUS by Pre Chorus and CHORUS by Chorus; not CHORUS 2, not the answer";

    const std::vector<MatchRow>& rows = loaded.rows;
    // Missing, explicit, renamed and identical split the five rows without overlap: 1 + 1 + 1 + 2.
    // The suggested rows are a part of the missing ones, here TAG 2 in both.
    EXPECT_EQ(cuesOf(CueLibrarySheet::missingRows(rows)), (std::vector<std::string>{"TAG 2"}));
    EXPECT_EQ(cuesOf(CueLibrarySheet::suggestedRows(rows)), (std::vector<std::string>{"TAG 2"}));
    EXPECT_EQ(cuesOf(CueLibrarySheet::explicitRows(rows)), (std::vector<std::string>{"BRIDGE"}));
    EXPECT_EQ(cuesOf(CueLibrarySheet::renamedRows(rows)), (std::vector<std::string>{"CHORUS 2"}));
    EXPECT_EQ(cuesOf(CueLibrarySheet::identicalRows(rows)), (std::vector<std::string>{"CHORUS", "PRE-CHORUS"}));
    // The count is kept apart from the filter, so the two have to agree on what identical means.
    EXPECT_EQ(CueLibrarySheet::identicalRows(rows).size(), static_cast<size_t>(loaded.identicalCount));

    const Loaded alone = library.load("Stock/English");
    EXPECT_TRUE(alone.rows.empty());
    EXPECT_EQ(alone.identicalCount, 0);
    EXPECT_EQ(alone.sectionRows, loaded.sectionRows) << "the vocabulary rows do not depend on the compare family";
}

TEST(CueLibraryLoader, NoFamilyOrNoPackLoadsNothing)
{
    Library library;
    library.add("Stock/English/MAIN/Verse.wav");
    EXPECT_EQ(library.load("", "Stock/English"), Loaded{});
    // A pack folder that does not exist gives an empty result and does not throw.
    EXPECT_EQ(CueLibrarySheet::loadFamily(library.lib().home() / "nowhere", "Stock/English", "", library.lib().library()), Loaded{});

    const Loaded unknown = library.load("Nobody");
    EXPECT_TRUE(unknown.recordings.empty());
    // A family name that matches nothing still gets its full set of section rows, all silent,
    // unlike the empty name above, which gives no rows at all.
    EXPECT_EQ(unknown.sectionRows.size(), GuideCueVocabulary::sections().size());
    EXPECT_TRUE(std::none_of(unknown.sectionRows.begin(), unknown.sectionRows.end(), [](const MatchRow& row) { return row.plays.has_value(); }));
}

TEST(CueLibraryLoader, ComparisonFormFoldsCaseAccentsAndSeparators)
{
    const struct {
        const char* name;
        const char* form;
    } cases[] = {
        {"PRE-CHORUS", "PRECHORUS"}, {"Pre Chorus", "PRECHORUS"}, {"pre_chorus", "PRECHORUS"},
        {"Pré / Coro", "PRECORO"},   {"VERSE 2", "VERSE2"},       {"", ""},
    };
    // Separators are dropped rather than unified, so "Pré / Coro" loses its accent, both spaces
    // and the slash. Digits stay, which keeps VERSE 2 apart from VERSE.
    for (const auto& c : cases) EXPECT_EQ(CueLibrarySheet::comparisonForm(c.name), c.form) << c.name;
}

}  // namespace selvy
