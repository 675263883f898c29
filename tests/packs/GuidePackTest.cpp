/*
 * Checks where GuidePack finds the User Library and how it lays out the app's folders inside it. A
 * host's choice goes before a stored folder, a Library.cfg is read when nothing is stored, and the
 * standard place under the home comes last; environmentFor puts the result in an Environment that
 * keeps it for the run. Later tests cover moving the older app folder, the silent tempo file byte
 * by byte, and the family paths. Tests that depend on HOME use TemporaryHome, and the others pass
 * a temporary or made-up library path straight in.
 */
#include "packs/GuidePack.h"
#include "packs/HostEnvironment.h"

#include "foundation/UserDefaults.h"
#include "packs/PackNameError.h"
#include "packs/detail/SilentAiff.h"
#include "packs/PackFixtures.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

namespace {

using test::TemporaryHome;

// The path goes into the attribute as given, with no escaping, so a caller that wants an ampersand
// has to pass it already written as an entity.
std::string libraryConfig(const std::string& projectPath)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton>\n\t<ContentLibrary>\n\t\t<UserLibrary>\n\t\t\t<LibraryProject>\n"
           "\t\t\t\t<ProjectPath Value=\"" +
           projectPath + "\" />\n\t\t\t\t<ProjectName Value=\"User Library\" />\n\t\t\t</LibraryProject>\n\t\t</UserLibrary>\n"
                         "\t</ContentLibrary>\n</Ableton>\n";
}

fs::path prefsFolder(const fs::path& home, const std::string& version)
{
    return home / "Library/Preferences/Ableton" / version;
}

// Two uppercase digits per byte, so binary headers can be compared as text and a failure shows
// which field differs.
std::string hex(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte such as 0xAC held in a signed char would be negative, and
    // the shift below would give a negative index into digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0x0f];
    }
    return out;
}

}  // namespace

// A folder named by the host is taken without looking at the disk, unlike a stored one, which has
// to exist. The same settings are then asked without a host's choice to show that the stored
// folder was available and merely outranked.
TEST(GuidePackUserLibrary, AHostsChoiceWinsEvenWhenTheFolderIsMissing)
{
    TemporaryHome home;
    InMemoryDefaults defaults;
    const fs::path stored = home.path() / "Stored";
    fs::create_directories(stored);
    GuidePack::setUserLibraryFromDefaults(defaults, stored);
    const Environment chosen = environmentFor(home.path() / "Nowhere", &defaults);
    EXPECT_EQ(chosen.userLibrary, home.path() / "Nowhere");
    EXPECT_EQ(chosen.defaults, &defaults);
    // With no host's choice the stored folder counts again, so the earlier call did not change the
    // settings.
    EXPECT_EQ(environmentFor(std::nullopt, &defaults).userLibrary, stored);
    EXPECT_EQ(GuidePack::userLibraryURL(defaults), stored);
    EXPECT_EQ(environmentFor(std::nullopt, nullptr).userLibrary, home.path() / "Music/Ableton/User Library")
        << "no settings: every setting has its default";
}

// Reading a stored folder that is gone gives nothing but leaves the setting alone, so the choice
// can count again once the folder is back, for example on a drive that was not mounted.
TEST(GuidePackUserLibrary, DefaultsPathMustExistAndStaysStoredWhenItDoesNot)
{
    TemporaryHome home;
    InMemoryDefaults defaults;
    EXPECT_FALSE(GuidePack::userLibraryFromDefaults(defaults));
    defaults.set(GuidePack::userLibraryDefaultsKey, "");
    EXPECT_FALSE(GuidePack::userLibraryFromDefaults(defaults));
    defaults.set(GuidePack::userLibraryDefaultsKey, (home.path() / "Gone").string());
    EXPECT_FALSE(GuidePack::userLibraryFromDefaults(defaults));
    EXPECT_EQ(defaults.string(GuidePack::userLibraryDefaultsKey), (home.path() / "Gone").string());
    // Nothing else configured: the default place, existing or not.
    EXPECT_EQ(GuidePack::userLibraryURL(defaults), home.path() / "Music/Ableton/User Library");

    // Passing nullopt removes the key itself rather than storing a blank value, which is why
    // object() is asked here and not string().
    GuidePack::setUserLibraryFromDefaults(defaults, std::nullopt);
    EXPECT_FALSE(defaults.object(GuidePack::userLibraryDefaultsKey));
}

// A User Library stored or found relative to a working folder (a settings file edited by hand, a
// home given as ".") put relative sample paths into every set built: found from one working
// folder, lost from every other. A stored relative folder is no User Library, and the home is
// read from the working folder as the run starts.
TEST(GuidePackUserLibrary, NoUserLibraryIsRelativeToTheWorkingFolder)
{
    TemporaryHome home;
    InMemoryDefaults defaults;
    // The relative folder really exists below the working folder, so the nullopt expected later
    // comes from the path being relative and not from a missing folder.
    fs::create_directories(home / "Relative UL");
    fs::create_directories(home / "Music/Ableton/User Library");
    const fs::path working = fs::current_path();
    fs::current_path(home.path());
    defaults.set(GuidePack::userLibraryDefaultsKey, "Relative UL");
    const std::optional<fs::path> stored = GuidePack::userLibraryFromDefaults(defaults);
    // With HOME as "." the home has to be resolved against the working folder at the time of the
    // call, so this runs while that folder is still the temporary home.
    setenv("HOME", ".", 1);
    const fs::path standard = GuidePack::userLibraryURL(InMemoryDefaults{});
    // HOME and the working folder belong to the whole process. Both are put back before the
    // expectations run, so later tests and the removal of the temporary folder do not start from a
    // changed state.
    setenv("HOME", home.path().c_str(), 1);
    fs::current_path(working);
    EXPECT_EQ(stored, std::nullopt);
    EXPECT_EQ(standard, home / "Music/Ableton/User Library");
}

// The configured project folder is turned into a User Library in three steps: its "User Library"
// subfolder if that exists, else the project itself if it looks like a library (here, by holding
// Presets), else the subfolder's path although it is missing.
TEST(GuidePackUserLibrary, LibraryConfigProjectPathIsResolvedAgainstTheDisk)
{
    struct Case {
        const char* what;
        std::string projectPath;  // "$" stands for the home folder
        std::vector<std::string> folders;
        std::optional<std::string> expected;
    };
    // In the second case Lib/Presets exists and Lib/User Library does not, so Lib itself is the
    // answer. The third case creates neither, so the answer is a path that is not on the disk.
    const Case cases[] = {
        {"project holds a User Library", "$/Music/Ableton", {"Music/Ableton/User Library"}, "$/Music/Ableton/User Library"},
        {"the project is itself a User Library", "$/Lib", {"Lib/Presets"}, "$/Lib"},
        {"neither: the missing User Library", "$/Elsewhere", {}, "$/Elsewhere/User Library"},
        {"entities stay as written", "$/Rock &amp; Roll", {}, "$/Rock &amp; Roll/User Library"},
        {"empty path", "", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh home for each case keeps the folders of one from deciding the next.
        test::TempDir home;
        // Replaces only a leading "$", and checks for empty text first so the blank path passes
        // through unchanged.
        auto expand = [&](std::string text) {
            if (!text.empty() && text[0] == '$') text = home.path().string() + text.substr(1);
            return text;
        };
        for (const std::string& folder : c.folders) fs::create_directories(home / folder);
        test::writeBytes(prefsFolder(home.path(), "Live 12.1") / "Library.cfg", libraryConfig(expand(c.projectPath)));
        const auto found = GuidePack::userLibraryFromConfig(home.path());
        if (c.expected)
            EXPECT_EQ(found, fs::path(expand(*c.expected)));
        else
            EXPECT_FALSE(found);
    }
}

// The path is accepted only as a complete, valid UTF-8 value that comes after the opening of
// UserLibrary. Each case breaks one of these conditions, and the result is nothing rather than an
// exception or a partial path.
TEST(GuidePackUserLibrary, MalformedLibraryConfigGivesNothing)
{
    const std::string cases[] = {
        "<Ableton><ProjectPath Value=\"/before\"/></Ableton>",               // no <UserLibrary>
        "<Ableton><ProjectPath Value=\"/before\"/><UserLibrary/></Ableton>",  // the path comes before it
        "<Ableton><UserLibrary><ProjectPath Value=\"/unclosed",               // no closing quote
        "<UserLibrary><ProjectPath Value=\"/bad\xff\"/>",                       // not UTF-8
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        test::TempDir home;
        test::writeBytes(prefsFolder(home.path(), "Live 12.1") / "Library.cfg", text);
        EXPECT_FALSE(GuidePack::userLibraryFromConfig(home.path()));
    }
    // A home with no preferences folder at all takes the same quiet way out as a malformed file.
    test::TempDir empty;
    EXPECT_FALSE(GuidePack::userLibraryFromConfig(empty.path()));
}

// Modification time chooses between the files, not the version in the folder name. On equal times
// the earlier folder name wins, so Live 11.3 beats Live 12.1 and the outcome does not vary between
// runs.
TEST(GuidePackUserLibrary, NewestLibraryConfigDecidesAndTheFirstListedWinsATie)
{
    test::TempDir home;
    const fs::path older = prefsFolder(home.path(), "Live 11.3") / "Library.cfg";
    const fs::path newer = prefsFolder(home.path(), "Live 12.1") / "Library.cfg";
    test::writeBytes(older, libraryConfig("/Old"));
    test::writeBytes(newer, libraryConfig("/New"));
    fs::create_directories(prefsFolder(home.path(), "Live 10.0"));  // no Library.cfg: not a candidate
    // The times are set by hand because two files written one after the other may get the same
    // timestamp, or times too close to rely on.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(older, now - std::chrono::hours(1));
    fs::last_write_time(newer, now);
    EXPECT_EQ(GuidePack::userLibraryFromConfig(home.path()), fs::path("/New/User Library"));
    // Raising the older file to the same instant turns the clear win into a tie, and the answer
    // switches from /New to /Old.
    fs::last_write_time(older, now);
    EXPECT_EQ(GuidePack::userLibraryFromConfig(home.path()), fs::path("/Old/User Library"));
}

// environmentFor reads the configuration while it builds the Environment, and userLibrary is a
// plain stored result afterwards. A change on disk in the middle of a run therefore cannot split
// its output between two libraries.
TEST(GuidePackUserLibrary, LibraryConfigIsReadOncePerRunByItsEnvironment)
{
    TemporaryHome home;
    InMemoryDefaults defaults;
    test::writeBytes(prefsFolder(home.path(), "Live 12.1") / "Library.cfg", libraryConfig("/First"));
    const Environment run = environmentFor(std::nullopt, &defaults);
    EXPECT_EQ(run.userLibrary, fs::path("/First/User Library"));
    test::writeBytes(prefsFolder(home.path(), "Live 12.1") / "Library.cfg", libraryConfig("/Second"));
    EXPECT_EQ(run.userLibrary, fs::path("/First/User Library")) << "a run keeps what it found";
    EXPECT_EQ(environmentFor(std::nullopt, &defaults).userLibrary, fs::path("/Second/User Library")) << "the next run reads anew";
}

// Asking for the folder may rename an older one but does not create a new one. The three stages
// share one library and depend on their order: nothing there, only the older folder, then both.
TEST(GuidePackAppFolder, MovesTheOlderFolderOnlyWhenTheNewOneIsMissing)
{
    test::TempDir library;
    EXPECT_EQ(GuidePack::appFolder(library.path()), library / "SelvyCore");
    EXPECT_FALSE(fs::exists(library / "SelvyCore")) << "never created";

    // Only the older folder exists now, so the next lookup moves it with its contents, and the
    // file is found under the new name.
    test::writeBytes(library / "Corvanta/artist-initials.json", "{}");
    EXPECT_EQ(GuidePack::homeFolder(library.path()), library / "SelvyCore");
    EXPECT_TRUE(fs::exists(library / "SelvyCore/artist-initials.json"));
    EXPECT_FALSE(fs::exists(library / "Corvanta"));

    // The older folder is made again beside the new one. Moving it now would mean merging or
    // overwriting, so both stay and the new one is returned.
    test::writeBytes(library / "Corvanta/old.txt", "x");
    EXPECT_EQ(GuidePack::appFolder(library.path()), library / "SelvyCore");
    EXPECT_TRUE(fs::exists(library / "Corvanta/old.txt")) << "left alone when both exist";
    EXPECT_EQ(GuidePack::toolsFolderURL(library.path()), library / "SelvyCore/Tools");
}

// Checks the file in the order of its chunks: a 12-byte FORM header, 26 bytes of COMM, 16 bytes of
// SSND header, then the samples from byte 54 on.
TEST(GuidePackBlankTempo, WritesOneSecondOfStereoSilenceAsAiff)
{
    test::TempDir library;
    const auto file = GuidePack::ensureBlankTempo(library.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, library / "SelvyCore/Tools/Blank Audio File (Tempo).aif");
    const std::string bytes = test::readBytes(*file);
    // One second is 44100 frames of 2 channels at 2 bytes each, which is 176400 bytes, and with
    // the 54 header bytes the file has 176454. ASSERT stops here on a wrong size, because substr
    // below throws if its offset lies beyond the end.
    ASSERT_EQ(bytes.size(), 54u + 44100u * 2 * 2);
    // The FORM size leaves out its own 8-byte chunk header: 176454 - 8 = 176446, or 0002B13E in
    // big-endian hex.
    EXPECT_EQ(hex(bytes.substr(0, 12)), hex("FORM") + "0002B13E" + hex("AIFF"));
    // COMM: 2 channels, 44100 frames, 16 bits, 44100 Hz as an 80-bit extended number.
    EXPECT_EQ(hex(bytes.substr(12, 26)), hex("COMM") + "00000012" + "0002" + "0000AC44" + "0010" + "400EAC44000000000000");
    // The SSND size counts the 8 bytes of offset and block size as well as the samples: 176400 + 8
    // = 176408, or 0002B118. Both of those fields are zero.
    EXPECT_EQ(hex(bytes.substr(38, 16)), hex("SSND") + "0002B118" + "00000000" + "00000000");
    EXPECT_EQ(bytes.find_first_not_of('\0', 54), std::string::npos);
}

// An existing file is returned untouched whatever it holds, so a user's own replacement survives.
// When the file cannot be made the result is empty and nothing is thrown.
TEST(GuidePackBlankTempo, KeepsAnExistingFileAndFailsQuietly)
{
    test::TempDir library;
    const fs::path file = library / "SelvyCore/Tools/Blank Audio File (Tempo).aif";
    test::writeBytes(file, "not silent");
    EXPECT_EQ(GuidePack::blankAudioFileURL(library.path()), file);
    EXPECT_EQ(test::readBytes(file), "not silent");

    test::TempDir blocked;
    // A plain file takes the place of the Tools folder, so the folder cannot be created and the
    // write has nowhere to go.
    test::writeBytes(blocked / "SelvyCore/Tools", "a file where the folder should be");
    EXPECT_FALSE(GuidePack::blankAudioFileURL(blocked.path()));
}

// The form is a 16-bit exponent biased by 16383, then a 64-bit mantissa whose leading one is
// stored. For 44100 the highest power of two is 2^15, so the exponent is 16383 + 15 = 400E and the
// mantissa starts with AC44, which is 44100 in hex.
TEST(GuidePackBlankTempo, ExtendedNumbersMatchTheAiffForm)
{
    EXPECT_EQ(hex(detail::extended80(44100)), "400EAC44000000000000");
    EXPECT_EQ(hex(detail::extended80(48000)), "400EBB80000000000000");
    // One is 2^0, so the exponent is the bare bias 3FFF and the mantissa is only its leading one
    // bit. Zero has no leading one, so it needs the all-zero form instead of the general rule.
    EXPECT_EQ(hex(detail::extended80(1)), "3FFF8000000000000000");
    EXPECT_EQ(hex(detail::extended80(0)), "00000000000000000000");
}

// These functions only build paths: /Lib need not exist for them to answer.
TEST(GuidePackFolders, FamilyPathsBecomeOneFolderPerLevel)
{
    const fs::path library = "/Lib";
    const fs::path packs = library / "SelvyCore/Guide Samples";
    EXPECT_EQ(GuidePack::guideSamplesFolderURL(library), packs);
    EXPECT_EQ(GuidePack::familyFolderURL("Stock/English", library), packs / "Stock" / "English");
    // Empty parts from leading, doubled or trailing slashes are skipped, so both spellings name
    // the same folder. A leading slash does not make the path absolute and so cannot replace the
    // library in front of it.
    EXPECT_EQ(GuidePack::familyFolderURL("/Stock//English/", library), packs / "Stock" / "English");
    EXPECT_EQ(GuidePack::mainFolderURL("Choir", library), packs / "Choir" / "MAIN");
    EXPECT_EQ(GuidePack::importedFolderURL("Stock/English", library), packs / "Stock" / "English" / "_Imported");
    EXPECT_EQ(GuidePack::familySubfolderURL("Choir", library, "_AltRefs"), packs / "Choir" / "_AltRefs");
    EXPECT_EQ(GuidePack::appSubfolderURL(library, "My Cues"), library / "SelvyCore/My Cues");
}

// Each part of the family is checked, and a name with no usable part is refused too. Dot parts are
// rejected rather than resolved: "Stock/.." would otherwise mean Guide Samples itself.
TEST(GuidePackFolders, RefusesFamilyPathsThatLeaveGuideSamples)
{
    for (const char* family : {"..", "Stock/..", "../../etc", "./x", "", "/", "Bad\x01Name"}) {
        SCOPED_TRACE(family);
        EXPECT_THROW(GuidePack::familyFolderURL(family, "/Lib"), PackNameError);
    }
    EXPECT_THROW(GuidePack::familySubfolderURL("Choir", "/Lib", ".."), PackNameError);
    // The message quotes the whole family as given and then the part that failed, so a user can
    // find the mistake in a nested name.
    try {
        GuidePack::familyFolderURL("Stock/..", "/Lib");
        FAIL();
    } catch (const PackNameError& error) {
        EXPECT_STREQ(error.what(), "The family \"Stock/..\" cannot be used as a file or folder name: \"..\" is not a name.");
    }
}

}  // namespace selvy
