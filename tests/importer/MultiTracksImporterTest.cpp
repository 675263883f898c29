/*
 * Exercises the importer's static helpers in three areas: renaming tracks in parsed XML, splitting
 * a download name into title, key and tempo, and finding the built-in resource files. Tests that
 * need their own resources fill a temporary folder and point SELVYCORE_RESOURCES at it through a
 * scoped object. That variable is shared by the whole process, so it has to be restored before the
 * last two tests look up the real resources. Lookups expected to stop the program run as death
 * tests, in a child process.
 */
#include "importer/MultiTracksImporter.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

TEST(MultiTracksImporter, SetTrackNameWritesOnlyTheNameElementsThatExist)
{
    auto holder = parseFragment(
        "<Tracks><AudioTrack><Name><EffectiveName Value='a'/><UserName Value=''/></Name></AudioTrack>"
        "<ReturnTrack><Name><EffectiveName/></Name></ReturnTrack><MidiTrack><EffectiveName Value='x'/></MidiTrack></Tracks>",
        "tracks");
    // These are pugixml handles into the parsed document, so renaming through a copied handle in
    // the loop changes the tree that the checks below read.
    const auto tracks = XMLElement::childElements(holder->document_element());
    for (pugi::xml_node track : tracks) MultiTracksImporter::setTrackName(track, "SECTIONS +CC");
    EXPECT_EQ(XMLElement::valueAtPath(tracks[0], "Name/EffectiveName"), "SECTIONS +CC");
    EXPECT_EQ(XMLElement::valueAtPath(tracks[0], "Name/UserName"), "SECTIONS +CC");
    EXPECT_EQ(XMLElement::valueAtPath(tracks[1], "Name/EffectiveName"), "SECTIONS +CC") << "the attribute is added";
    EXPECT_FALSE(XMLElement::elementAtPath(tracks[1], "Name/UserName")) << "never created";
    EXPECT_EQ(XMLElement::valueAtPath(tracks[2], "EffectiveName"), "x") << "no Name child: nothing changes";
}

TEST(MultiTracksImporter, ParseDownloadNameReadsTitleKeyAndTempo)
{
    using Parsed = MultiTracksImporter::ParsedName;
    struct Case {
        std::string name;
        Parsed expected;
    };
    // The key is looked for only in the piece before the last, and never in the first. In "Song -
    // Artist - Ab - 72 BPM" that piece is "Ab"; in "Song-Artist--F" it is "Artist", so the
    // trailing F is ignored. An unreadable tempo such as "1.2.3bpm" still leaves "E" as the key,
    // and a name with nothing but separators and blanks comes back whole as the title.
    const Case cases[] = {
        {"Song - Artist - Ab - 72 BPM", {"Song", "Ab", 72}},
        // The piece before the last is the title's own piece: no key.
        {"Song - 72bpm", {"Song", std::nullopt, 72}},
        {"Song", {"Song", std::nullopt, std::nullopt}},
        {"Song 90 bpm", {"Song 90 bpm", std::nullopt, 90}},
        {" - \t", {" - \t", std::nullopt, std::nullopt}},
        {"Song - E - 1.2.3bpm", {"Song", "E", std::nullopt}},
        {"Song - Artist - C#m - 128.5 Bpm", {"Song", "C#m", 128.5}},
        // An artist in the key's place is no key.
        {"Song-Artist--F", {"Song", std::nullopt, std::nullopt}},
        {"Song\u00A0- Band", {"Song", std::nullopt, std::nullopt}},
        {"Evening Song - Fixture Band", {"Evening Song", std::nullopt, std::nullopt}},
        // A title that reads as a key is still the title.
        {"E - Band", {"E", std::nullopt, std::nullopt}},
        {"Song - Band - Bbmaj7 - 90 BPM", {"Song", "Bbmaj7", 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MultiTracksImporter::parseDownloadName(c.name), c.expected);
    }
}

namespace {

/// Points the resource lookup at a folder of the test's own for the life of the object.
class TemporaryResources {
public:
    explicit TemporaryResources(const fs::path& folder)
    {
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("SELVYCORE_RESOURCES")) m_old = old;
        setenv("SELVYCORE_RESOURCES", folder.c_str(), 1);
    }
    ~TemporaryResources()
    {
        if (m_old)
            setenv("SELVYCORE_RESOURCES", m_old->c_str(), 1);
        else
            unsetenv("SELVYCORE_RESOURCES");
    }

private:
    // Empty when the variable was not set at all, which the destructor must tell apart from set to
    // an empty string.
    std::optional<std::string> m_old;
};

}  // namespace

TEST(MultiTracksImporter, BuiltInSetsAreFoundByNameWithoutBeingOpened)
{
    test::TempDir bundle;
    // None of these files would load as a set, so the lookups can pass only by checking names.
    test::writeBytes(bundle / "TracksTemplate.als", "not a set");
    test::writeBytes(bundle / "Skeleton.als", "");
    test::writeBytes(bundle / "Skeleton11.als", "");
    // Declared after the folder, so it is destroyed first and the variable never outlives the
    // directory it names.
    TemporaryResources resources(bundle.path());
    EXPECT_EQ(MultiTracksImporter::tracksTemplateURL(), bundle / "TracksTemplate.als");
    EXPECT_EQ(MultiTracksImporter::bundledTemplate(), bundle / "TracksTemplate.als");
    EXPECT_EQ(MultiTracksImporter::skeletonURL(), bundle / "Skeleton.als");
    EXPECT_EQ(MultiTracksImporter::bundledSkeleton(true), bundle / "Skeleton.als");
    EXPECT_EQ(MultiTracksImporter::bundledSkeleton(false), bundle / "Skeleton11.als");
}

TEST(MultiTracksImporterDeathTest, AMissingBuiltInSetStopsTheProgramOnlyWhenAskedFor)
{
    test::TempDir bundle;
    test::writeBytes(bundle / "Skeleton.als", "");
    TemporaryResources resources(bundle.path());
    EXPECT_EQ(MultiTracksImporter::skeletonURL(true), bundle / "Skeleton.als");
    // The pattern is a regular expression matched against the child's error output, hence the
    // escaped dots.
    EXPECT_DEATH(MultiTracksImporter::skeletonURL(false), "SelvyCore bundle is missing its Skeleton11\\.als resource\\.");
    EXPECT_DEATH(MultiTracksImporter::tracksTemplateURL(), "SelvyCore bundle is missing its TracksTemplate\\.als resource\\.");
}

TEST(MultiTracksImporterDeathTest, AClipTemplateMissingOrNotUTF8StopsTheProgramOnFirstUse)
{
    // A fresh process, so the template has not been read yet.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // This style runs the test binary again for each death check, whereas a plain fork would
    // inherit a template already cached by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir bundle;
    TemporaryResources resources(bundle.path());
    EXPECT_DEATH(MultiTracksImporter::clipTemplate(), "SelvyCore bundle is missing its ClipTemplate\\.xml resource\\.");
    // The lone byte E9 is followed by a quote instead of a continuation byte, so the file exists
    // but is not valid UTF-8.
    test::writeBytes(bundle / "ClipTemplate.xml", "<AudioClip><Name Value=\"Caf\xE9\"/></AudioClip>");
    EXPECT_DEATH(MultiTracksImporter::clipTemplate(), "SelvyCore bundle is missing its ClipTemplate\\.xml resource\\.");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(MultiTracksImporter, TheClipTemplateIsReadOnceAndKept)
{
    const std::string& first = MultiTracksImporter::clipTemplate();
    // Compares addresses, since equal text would not rule out a second read.
    EXPECT_EQ(&first, &MultiTracksImporter::clipTemplate());
    EXPECT_NO_THROW(parseFragment(first, "ClipTemplate.xml"));
}

TEST(MultiTracksImporter, ShippedTemplateAndSkeletonsArePresent)
{
    // A missing file ends the whole run inside skeletonURL; the expectation itself catches only a
    // load that throws.
    for (bool live12 : {true, false}) EXPECT_NO_THROW(ALSDocument::load(MultiTracksImporter::skeletonURL(live12)));
    EXPECT_NO_THROW(ALSDocument::load(MultiTracksImporter::tracksTemplateURL()));
}

}  // namespace selvy
