/*
 * Checks the import of guide packs, from recognising the vendor to the installed families. A test
 * builds a pack as a folder or zip in a scratch folder, imports it into a temporary User Library,
 * and compares the returned family names with the files on disk. Several go on to the index or the
 * click list, to show that imported files can be found again. The process's temporary directory is
 * redirected as well, so that files left behind by an import become visible. The vendor decides
 * the layout: MultiTracks and Loop Community packs split by language, while a generic pack becomes
 * one family.
 */
#include "packs/PackImport.h"

#include "foundation/Text.h"
#include "packs/ClickLibrary.h"
#include "packs/GuideFamilies.h"
#include "packs/PackFixtures.h"
#include "packs/PackNameError.h"
#include "packs/ZipArchive.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using test::ZipEntry;

namespace {

/// Points the process's temporary directory at a private folder, so a test can see that an
/// import leaves nothing there.
class PrivateTemporaryDirectory {
public:
    PrivateTemporaryDirectory()
    {
        // The value is copied into a string before setenv runs, because the pointer from getenv
        // may not survive the change.
        if (const char* old = std::getenv("TMPDIR")) m_old = old;
        setenv("TMPDIR", m_dir.path().c_str(), 1);
    }
    // This body runs before m_dir is destroyed, so TMPDIR stops naming the folder before the
    // folder goes away.
    ~PrivateTemporaryDirectory()
    {
        if (m_old)
            setenv("TMPDIR", m_old->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    bool isEmpty() const { return fs::is_empty(m_dir.path()); }

private:
    test::TempDir m_dir;
    // Empty means TMPDIR was not set at all, in which case the destructor unsets it rather than
    // leaving an empty value.
    std::optional<std::string> m_old;
};

/// A fixture of a temporary User Library and a scratch folder for the packs to import.
struct Importing {
    test::TemporaryLibrary lib;
    test::TempDir scratch;
    // Declared last, so TMPDIR changes after lib and scratch have their folders and is restored
    // before they are removed.
    PrivateTemporaryDirectory temporary;

    fs::path folder(const std::string& relative, const std::vector<std::string>& files)
    {
        // Each file holds its own relative path as content, so files from different places stay
        // distinguishable.
        for (const std::string& file : files) test::writeBytes(scratch / relative / file, file);
        return scratch / relative;
    }
    fs::path zipOf(const fs::path& folder)
    {
        // The archive takes the folder's last name and lies in scratch: Outer becomes Outer.zip.
        // The writer is handed the parent, not the folder itself.
        const fs::path archive = scratch / (folder.filename().string() + ".zip");
        ZipArchive::write(folder.parent_path(), archive);
        return archive;
    }
    std::vector<std::string> tree(const std::string& below = "Guide Samples") const
    {
        return test::treeListing(lib.system() / below);
    }
};

}  // namespace

TEST(PackImport, AMultiTracksPackArchiveGivesLanguageFamiliesAndClicks)
{
    Importing im;
    // The language prefix is dropped and the cue is rewritten in the family's language: "English -
    // 1" becomes ONE and "SPANISH - Chorus 2" becomes CORO 2. The readme and the __MACOSX entry
    // must not turn up anywhere.
    test::writeRawZip(im.scratch / "Click and Guide Samples.zip",
                      {{"Click and Guide Samples/English Guides/ENGLISH - Verse 1.wav", "verse"},
                       {"Click and Guide Samples/English Guides/Numbers/English - 1.wav", "one"},
                       {"Click and Guide Samples/Spanish Guides/SPANISH - Chorus 2.wav", "coro dos"},
                       {"Click and Guide Samples/Spanish Guides/Coro.wav", "coro"},
                       {"Click and Guide Samples/Spanish Guides/readme.txt", "text"},
                       {"Click and Guide Samples/Click Tracks/New Click - Classic - Quarter.wav", "tick"},
                       {"__MACOSX/Click and Guide Samples/._English Guides", "fork"}});

    const auto families = GuidePack::importPack(im.scratch / "Click and Guide Samples.zip", im.lib.library());
    EXPECT_EQ(families, (std::vector<std::string>{"MultiTracks/English", "MultiTracks/Spanish"}));
    // Each family also gets an _Imported folder, empty for now, beside MAIN.
    EXPECT_EQ(im.tree(), (std::vector<std::string>{
                             "MultiTracks", "MultiTracks/English", "MultiTracks/English/MAIN", "MultiTracks/English/MAIN/ONE.wav",
                             "MultiTracks/English/MAIN/VERSE 1.wav", "MultiTracks/English/_Imported", "MultiTracks/Spanish",
                             "MultiTracks/Spanish/MAIN", "MultiTracks/Spanish/MAIN/CORO 2.wav", "MultiTracks/Spanish/MAIN/CORO.wav",
                             "MultiTracks/Spanish/_Imported"}));
    const auto clicks = GuidePack::clickSamples(GuidePack::clickSamplesFolderURL(im.lib.library()));
    // Stops the test here if the count is wrong, since the next lines read clicks[0].
    ASSERT_EQ(clicks.size(), 1u);
    // The family is the middle part of the file name; the file itself keeps its full name.
    EXPECT_EQ(clicks[0].family, "Classic");
    EXPECT_EQ(clicks[0].url, im.lib.system() / "Click Samples/Multitracks/Initial Pack/New Click - Classic - Quarter.wav");

    const auto index = GuidePackIndex::build(im.lib.packs());
    ASSERT_TRUE(index);
    // The English cue name finds the Spanish file, because the index knows the family's language.
    EXPECT_EQ(index->sampleURL("CHORUS 2", "MultiTracks/Spanish"), im.lib.packs() / "MultiTracks/Spanish/MAIN/CORO 2.wav");
    EXPECT_EQ(index->language("MultiTracks/Spanish"), "es");
    EXPECT_EQ(index->packSpelling("Coro", "MultiTracks/Spanish"), "CHORUS");
    EXPECT_TRUE(im.temporary.isEmpty());
}

TEST(PackImport, ALoopCommunityFolderGivesOneFamilyPerLanguageFolder)
{
    Importing im;
    // The Spanish folder as a Mac names it: decomposed, "N" plus a combining tilde.
    const fs::path pack = im.folder("Worship Cue Pack", {"WAV/ENGLISH/Verse.wav", "WAV/ENGLISH/Chorus/Chorus.wav",
                                                         "WAV/ESPAN\xCC\x83OL/Coro.wav", "WAV/Italiano/Uno.aif",
                                                         "WAV/notes.txt", "Cue Pack Guide.pdf"});
    const auto families = GuidePack::importPack(pack, im.lib.library());
    // ESPAÑOL is recognised in its decomposed spelling too. Italiano has no English name here and
    // is kept as a family name of its own.
    EXPECT_EQ(families, (std::vector<std::string>{"Loop Community/English", "Loop Community/Spanish", "Loop Community/Italiano"}));
    // The Chorus subfolder is flattened away, but unlike in a MultiTracks pack the file name keeps
    // its letter case.
    EXPECT_TRUE(fs::exists(im.lib.packs() / "Loop Community/English/MAIN/Chorus.wav"));
    EXPECT_TRUE(fs::exists(im.lib.packs() / "Loop Community/Spanish/MAIN/Coro.wav"));
    EXPECT_TRUE(fs::exists(im.lib.packs() / "Loop Community/Italiano/MAIN/Uno.aif"));
    const auto installed = GuidePack::installedFamilies(im.lib.library());
    EXPECT_EQ(installed.front(), "Loop Community/English");
    const auto index = GuidePackIndex::build(im.lib.packs());
    ASSERT_TRUE(index);
    EXPECT_EQ(index->language("Loop Community/Spanish"), "es");
    EXPECT_EQ(index->sampleURL("CHORUS", "Loop Community/Spanish"), im.lib.packs() / "Loop Community/Spanish/MAIN/Coro.wav");
}

TEST(PackImport, ALoopCommunityArchiveWrappedInItsPackFolderKeepsItsLanguagesApart)
{
    Importing im;
    // The importer has to step through Night Cue Pack before it sees WAV and the language folders.
    // FRANCAIS without its cedilla still counts as French.
    test::writeRawZip(im.scratch / "Night.zip", {{"Night Cue Pack/WAV/ENGLISH/Verse.wav", "v"},
                                                 {"Night Cue Pack/WAV/FRANCAIS/Couplet.wav", "c"},
                                                 {"Night Cue Pack/Read Me.txt", "r"}});
    EXPECT_EQ(GuidePack::importPack(im.scratch / "Night.zip", im.lib.library()),
              (std::vector<std::string>{"Loop Community/English", "Loop Community/French"}));
}

TEST(PackImport, AGenericNestedFolderBecomesOneFlatFamily)
{
    Importing im;
    const fs::path source = im.folder("Outer/Choir Cues", {"Set A/Verse.wav", "Set B/Deep/Chorus.aif", "notes.txt"});
    const auto families = GuidePack::importPack(im.zipOf(im.scratch / "Outer"), im.lib.library());
    // Outer holds a single folder, so it is treated as a wrapper and the family is named after
    // Choir Cues. Recordings from any depth land directly in MAIN.
    EXPECT_EQ(families, std::vector<std::string>{"Choir Cues"});
    EXPECT_EQ(im.tree(), (std::vector<std::string>{"Choir Cues", "Choir Cues/MAIN", "Choir Cues/MAIN/Chorus.aif",
                                                   "Choir Cues/MAIN/Verse.wav", "Choir Cues/_Imported"}));
    (void)source;

    // Again: the same family, its recordings replaced.
    test::writeBytes(im.scratch / "Outer/Choir Cues/Set A/Verse.wav", "second take");
    // This time the folder is imported directly, without a zip or the Outer wrapper, and still
    // leads to the same family.
    EXPECT_EQ(GuidePack::importPack(im.scratch / "Outer/Choir Cues", im.lib.library()), std::vector<std::string>{"Choir Cues"});
    EXPECT_EQ(test::readBytes(im.lib.packs() / "Choir Cues/MAIN/Verse.wav"), "second take");
    EXPECT_TRUE(im.temporary.isEmpty());
}

TEST(PackImport, NamesFamiliesAfterTheWholeFolderOrTheUnwrappedArchive)
{
    Importing im;
    // The ".0" is part of the folder's name and must not be cut off like a file extension.
    EXPECT_EQ(GuidePack::importPack(im.folder("Cues 2.0", {"Verse.wav"}), im.lib.library()), std::vector<std::string>{"Cues 2.0"});

    // A folder named like a MultiTracks language folder is generic here, then tidied.
    EXPECT_EQ(GuidePack::importPack(im.folder("Spanish Guides", {"Coro.wav"}), im.lib.library()),
              std::vector<std::string>{"Spanish Guides"});
    // The returned name is the one from before tidying; on disk the family is already called
    // Spanish.
    EXPECT_TRUE(fs::exists(im.lib.packs() / "Spanish/MAIN/Coro.wav"));

    // Two loose files leave no folder to take a name from, so the archive's name without ".zip" is
    // used.
    test::writeRawZip(im.scratch / "Loose Takes.zip", {{"Intro.wav", "intro"}, {"Outro.wav", "outro"}});
    EXPECT_EQ(GuidePack::importPack(im.scratch / "Loose Takes.zip", im.lib.library()), std::vector<std::string>{"Loose Takes"});
}

TEST(PackImport, DescendsAtMostFourWrappingFolders)
{
    Importing im;
    im.folder("Three/A/B/C", {"x.wav"});
    EXPECT_EQ(GuidePack::packContentRoot(im.scratch / "Three"), im.scratch / "Three/A/B/C");
    im.folder("Five/A/B/C/D/E", {"x.wav"});
    // Four steps lead from Five through A, B and C to D, where the descent stops although E is
    // again the sole entry.
    EXPECT_EQ(GuidePack::packContentRoot(im.scratch / "Five"), im.scratch / "Five/A/B/C/D");
    im.folder("Mac/Pack", {"x.wav"});
    // The __MACOSX folder must not count as a second entry, or the descent would stop at Mac.
    test::writeBytes(im.scratch / "Mac/__MACOSX/._Pack", "fork");
    EXPECT_EQ(GuidePack::packContentRoot(im.scratch / "Mac"), im.scratch / "Mac/Pack");
}

TEST(PackImport, APackWithoutRecordingsLeavesNoEmptyFamily)
{
    Importing im;
    try {
        // An mp3 does not count as a recording when a pack is imported, although it does among the
        // user's own clicks.
        GuidePack::importPack(im.folder("Paperwork", {"lyrics.txt", "take.mp3"}), im.lib.library());
        FAIL();
    } catch (const GuidePack::ImportError& e) {
        EXPECT_EQ(e.kind(), GuidePack::ImportError::Kind::noAudio);
    }
    EXPECT_TRUE(im.tree().empty());
    // A pack with MultiTracks folders but no sounds gives an empty list instead of an error.
    EXPECT_TRUE(GuidePack::importPack(im.folder("MT", {"English Guides/readme.txt", "Click Tracks/info.txt"}), im.lib.library()).empty());
    EXPECT_TRUE(GuidePack::installedFamilies(im.lib.library()).empty());
}

TEST(PackImport, RefusesHostileArchivesAndNamesWithoutWritingAnything)
{
    Importing im;
    // The entries climb out with "..", use an absolute path, or are a symbolic link. Two of the
    // archives begin with a good file, so importing entries until the first bad one would leave
    // traces.
    for (const auto& entries : std::vector<std::vector<ZipEntry>>{
             {{"Pack/Verse.wav", "v"}, {"Pack/../../escape.wav", "x"}},
             {{"/abs.wav", "x"}},
             {{"Pack/Verse.wav", "v"}, {"Pack/link.wav", "/etc/passwd", ZipEntry::Kind::symlink}}}) {
        test::writeRawZip(im.scratch / "bad.zip", entries);
        try {
            GuidePack::importPack(im.scratch / "bad.zip", im.lib.library());
            FAIL();
        } catch (const GuidePack::ImportError& e) {
            EXPECT_EQ(e.kind(), GuidePack::ImportError::Kind::unzipFailed);
            // The message must name the archive, so that the user can tell which pack was refused.
            EXPECT_NE(std::string(e.what()).find("\"bad.zip\""), std::string::npos) << e.what();
        }
    }
    // The system folder does not even exist, so the refusal came before anything was created in
    // the library.
    EXPECT_FALSE(fs::exists(im.lib.system()));
    EXPECT_FALSE(fs::exists(im.scratch / "escape.wav"));
    EXPECT_TRUE(im.temporary.isEmpty());

    EXPECT_THROW(GuidePack::importFolderFamily(im.folder("Fine", {"x.wav"}), "..", im.lib.library()), PackNameError);
    try {
        // A blank name is an error here, whereas copyRecording falls back to the source's file
        // name.
        GuidePack::importFolderFamily(im.scratch / "Fine", " \t ", im.lib.library());
        FAIL();
    } catch (const GuidePack::ImportError& e) {
        EXPECT_EQ(e.kind(), GuidePack::ImportError::Kind::emptyName);
    }
    EXPECT_EQ(GuidePack::importFolderFamily(im.scratch / "Fine", " Choir/Alt ", im.lib.library()), "Choir-Alt");
}

TEST(PackImport, TellsVendorsAndLoopCommunityLanguages)
{
    Importing im;
    // One language folder ending in Guides, or a Click Tracks folder, is enough for MultiTracks. A
    // folder named just Guides, as in "e", is not.
    EXPECT_EQ(GuidePack::detectVendor(im.folder("a", {"French Guides/x.wav"})), GuidePack::GuideVendor::multiTracks);
    EXPECT_EQ(GuidePack::detectVendor(im.folder("b", {"Click Tracks/x.wav"})), GuidePack::GuideVendor::multiTracks);
    EXPECT_EQ(GuidePack::detectVendor(im.folder("c", {"wav/English/x.wav", "y.pdf"})), GuidePack::GuideVendor::loopCommunity);
    // A file name at the top of the pack can give Loop Community away, even with CuePack written
    // as one word.
    EXPECT_EQ(GuidePack::detectVendor(im.folder("d", {"My CuePack Info.txt", "e/x.wav"})), GuidePack::GuideVendor::loopCommunity);
    EXPECT_EQ(GuidePack::detectVendor(im.folder("e", {"Guides/x.wav", "z.txt"})), GuidePack::GuideVendor::generic);
    EXPECT_EQ(GuidePack::guideVendorFromRawValue("loopCommunity"), GuidePack::GuideVendor::loopCommunity);
    // Raw values match by exact case, so the capital G finds no vendor.
    EXPECT_FALSE(GuidePack::guideVendorFromRawValue("Generic"));

    // Known languages get their English name whatever their case or script form of the accent.
    // Other names are kept, with each word capitalised.
    const std::vector<std::pair<std::string, std::string>> names{
        {"english", "English"}, {"Español", "Spanish"}, {"FRANÇAIS", "French"},      {"deutsch", "German"},
        {"GOSPEL", "Gospel"},   {"italiano", "Italiano"}, {"worship NIGHT", "Worship Night"}};
    for (const auto& [folder, language] : names) EXPECT_EQ(GuidePack::loopCommunityFamilyName(folder), "Loop Community/" + language) << folder;
}

}  // namespace selvy
