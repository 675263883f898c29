/*
 * Checks how the audio files behind a Live set are found and which of them are left out by skip
 * words. The tests lay out small folders with one-byte audio files and a set that refers to them,
 * then compare the exact list of paths. References in the set come first; when they lead to no
 * file, the audio files in the set's folder are used. The skip words are read from a defaults
 * store passed in by the caller, so a stored list changes the result of the same search.
 */
#include "importer/StemLocator.h"

#include "fixtures/DownloadFixture.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;
using Words = std::vector<std::string>;

namespace {

// Creates the folder of the set if needed, so callers can write the set before any other file is
// there. Names and paths go in unescaped and must be valid inside a double-quoted attribute.
void writeSetWithTracks(const fs::path& file, const std::string& tracks)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\"><LiveSet><Tracks>" +
                            tracks + "</Tracks></LiveSet></Ableton>";
    fs::create_directories(file.parent_path());
    ALSDocument::parse(xml, "test set").write(file);
}

std::string namedAudioTrack(const std::string& name, const std::string& sampleRefs)
{
    return "<AudioTrack><Name><EffectiveName Value=\"" + name + "\"/></Name><DeviceChain>" + sampleRefs +
           "</DeviceChain></AudioTrack>";
}

/// A reference as newer sets write it: a relative path and the absolute path at saving.
std::string ref(const std::string& relative, const std::string& absolute = "")
{
    return "<SampleRef><FileRef><RelativePath Value=\"" + relative + "\"/><Path Value=\"" + absolute +
           "\"/></FileRef></SampleRef>";
}

// One byte is enough because the files are found by path and name, and their sound is not decoded.
void touch(const fs::path& file) { test::writeBytes(file, "x"); }

}  // namespace

TEST(StemLocator, ListsTheStemsASetPlaysInOrderAndSkipsClickAndGuide)
{
    test::TempDir dir;
    const fs::path song = dir / "Song";
    // Holds near misses on purpose: BASS.WAV differs in case and folder from the reference to it,
    // Pad.aif shares its base name with the wanted Pad.WAV, and notes.txt is no audio file.
    for (const char* file : {"Samples/Imported/Drums.wav", "Samples/Imported/Click.wav", "Samples/Imported/Guide.wav",
                             "Stems/Deep/BASS.WAV", "Keys.aif", "notes.txt", "Samples/Imported/Pad.WAV", "Pad.aif",
                             "Samples/Imported/Organ.mp3"})
        touch(song / file);
    touch(dir / "Shared/Strings.flac");

    // Spells the path of Drums.wav with a detour through the parent folder, so it equals the first
    // reference once the path is normalised.
    const std::string absoluteDrums = (song / "Samples/../Samples/Imported/Drums.wav").string();
    // Drums and Keys.aif are each referred to twice but may be listed once. Strings lies outside
    // the set's folder and is reached through its relative path. Notes, Lost and the empty
    // references give no file and must not stop the search for the tracks after them.
    writeSetWithTracks(song / "Song.als",
             namedAudioTrack("Drums", ref("Samples/Imported/Drums.wav") + ref("Missing/Drums.wav", absoluteDrums)) +
                 namedAudioTrack("Click", ref("Samples/Imported/Click.wav")) +
                 namedAudioTrack("Guide Vocal", ref("./Samples/Imported/Guide.wav")) +
                 // Moved since saving: found by its name anywhere in the set's folder.
                 namedAudioTrack("Bass", ref("Samples/Old/Bass.wav", "/nowhere/Bass.wav")) +
                 "<AudioTrack><DeviceChain>" + ref("./Keys.aif") + "</DeviceChain></AudioTrack>" +
                 namedAudioTrack("Notes", ref("notes.txt")) +
                 // The older spelling of a relative path, one element per folder.
                 namedAudioTrack("Pad", "<SampleRef><FileRef><RelativePath><RelativePathElement Dir=\"\"/>"
                                   "<RelativePathElement Dir=\"Samples\"/><RelativePathElement Dir=\"Imported\"/>"
                                   "</RelativePath><Name Value=\"Pad.WAV\"/></FileRef></SampleRef>") +
                 namedAudioTrack("Strings", ref("../Shared/Strings.flac")) + namedAudioTrack("Keys Double", ref("Keys.aif")) +
                 namedAudioTrack("Lost", ref("Gone/Lost.wav") + "<SampleRef/>") +
                 namedAudioTrack("Organ", "<SampleRef><FileRef><RelativePath Value=\"\"/><Name Value=\"\"/><Path Value=\"\"/>"
                                     "</FileRef></SampleRef>" +
                                         ref("Samples/Imported/Organ.mp3")));

    InMemoryDefaults defaults;
    // The order is that of the tracks in the set, not of the folders. Bass has no file at either
    // stored path, so its name is looked up without regard to case and leads to
    // Stems/Deep/BASS.WAV.
    EXPECT_EQ(StemLocator::locateStems(song / "Song.als", defaults),
              (Paths{song / "Samples/Imported/Drums.wav", song / "Stems/Deep/BASS.WAV", song / "Keys.aif",
                     song / "Samples/Imported/Pad.WAV", dir / "Shared/Strings.flac", song / "Samples/Imported/Organ.mp3"}));
    // With the skipped files included, the limit of 3 is reached by Drums, Click and Guide before
    // Bass is listed.
    EXPECT_EQ(StemLocator::locateStems(song / "Song.als", defaults, {.includeSkipped = true, .limit = 3}),
              (Paths{song / "Samples/Imported/Drums.wav", song / "Samples/Imported/Click.wav", song / "Samples/Imported/Guide.wav"}));
    EXPECT_EQ(StemLocator::locateStems(song / "Song.als", defaults, {.limit = 1}), Paths{song / "Samples/Imported/Drums.wav"});

    // The stored list replaces the default words instead of adding to them: Drums now drops out,
    // and Click and Guide come back. The limit counts files after skipping, so two are still
    // returned.
    StemLocator::setPreviewSkipWords(defaults, {"drum"});
    EXPECT_EQ(StemLocator::locateStems(song / "Song.als", defaults, {.limit = 2}),
              (Paths{song / "Samples/Imported/Click.wav", song / "Samples/Imported/Guide.wav"}))
        << "the stored words decide what is skipped";
}

TEST(StemLocator, FindsTheStemsOfADownloadAndOfTheSetImportedFromIt)
{
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir / "downloads");
    InMemoryDefaults defaults;
    // The vendor's set plays every stem but the pad; its click and guide are left out.
    EXPECT_EQ(StemLocator::locateStems(download.set, defaults),
              (Paths{download.stems / "Drums.m4a", download.stems / "Keys.m4a", download.stems / "Bass.m4a"}));

    MultiTracksImporter::BuildParameters parameters;
    parameters.downloadSet = download.set;
    parameters.skeleton = MultiTracksImporter::skeletonURL();
    // The set is built outside the download folder, so a search of its own folder could not turn
    // up the stems; its references have to lead there.
    parameters.outputFolder = dir / "built";
    const MultiTracksImporter::Result result = MultiTracksImporter::build(parameters);
    // The built set lies elsewhere and points at the stems where they lie in the download.
    EXPECT_EQ(StemLocator::locateStems(result.alsURL, defaults),
              (Paths{download.stems / "Drums.m4a", download.stems / "Keys.m4a", download.stems / "Bass.m4a",
                     download.stems / "Pad.wav"}));
    // Click and guide are the first two tracks of the built set, which is why they fill the limit.
    EXPECT_EQ(StemLocator::locateStems(result.alsURL, defaults, {.includeSkipped = true, .limit = 2}),
              (Paths{download.stems / "Click.wav", download.stems / "Guide.wav"}));
}

TEST(StemLocator, FallsBackToTheAudioFilesOfTheSetsFolder)
{
    test::TempDir dir;
    // Bass appears three times with different extensions and case to test the choice among equal
    // names. The hidden folder, the text file and Click.wav are there to be left out.
    for (const char* file : {"Bass.wav", "Bass.aif", "Click.wav", ".hidden/Drums.wav", "Sub/Keys.mp3", "Sub/bass.flac",
                             "Sub/Readme.txt", "Zed.ogg"})
        touch(dir / file);
    // A folder whose name ends like an audio file must be searched as a folder and not listed as a
    // file.
    fs::create_directories(dir / "Folder.wav");
    touch(dir / "Folder.wav/Inner.caf");

    struct Case {
        const char* what;
        std::string setBytes;
    };
    // An empty text marks the case where a readable set is written, with one reference to a file
    // that does not exist and one to a text file. Both cases must end in the same fallback.
    const Case cases[] = {
        {"not gzip data", "plain text"},
        {"a set whose references give no file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setBytes.empty())
            writeSetWithTracks(dir / "Song.als", namedAudioTrack("Bass", ref("Gone/Lost.wav")) + namedAudioTrack("Keys", ref("Keys.txt")));
        else
            test::writeBytes(dir / "Song.als", c.setBytes);
        InMemoryDefaults defaults;
        // Each folder in Finder order: of Bass.aif and Bass.wav the first one met is kept.
        EXPECT_EQ(StemLocator::locateStems(dir / "Song.als", defaults),
                  (Paths{dir / "Bass.aif", dir / "Folder.wav/Inner.caf", dir / "Sub/Keys.mp3", dir / "Zed.ogg"}));
        // Click.wav was left out above because of its file name, as no track name is known in the
        // fallback.
        EXPECT_EQ(StemLocator::locateStems(dir / "Song.als", defaults, {.includeSkipped = true, .limit = 2}),
                  (Paths{dir / "Bass.aif", dir / "Click.wav"}));
    }
    InMemoryDefaults defaults;
    // A folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(StemLocator::locateStems(dir / "Missing/Song.als", defaults).empty());
}

TEST(StemLocator, ResolvesTheReferencesOfARealLiveSet)
{
    // Must come first, because the copy below needs the corpus folder.
    SKIP_WITHOUT_CORPUS();
    test::TempDir dir;
    // The set is copied to a temporary folder and the files are created beside the copy, so its
    // references are resolved from where the set now lies.
    fs::copy_file(test::corpusDir() / "als/live11-vocal.als", dir / "Vocal.als");
    touch(dir / "Samples/Recorded/1-Audio 0001 [2021-08-02 132543].aif");
    touch(dir / "Samples/Recorded/1-Audio 0002 [2021-08-02 170342].aif");
    touch(dir / "Imported/helios 2.mp3");
    InMemoryDefaults defaults;
    EXPECT_EQ(StemLocator::locateStems(dir / "Vocal.als", defaults),
              (Paths{dir / "Samples/Recorded/1-Audio 0001 [2021-08-02 132543].aif",
                     dir / "Samples/Recorded/1-Audio 0002 [2021-08-02 170342].aif", dir / "Imported/helios 2.mp3"}));
}

TEST(StemLocator, FileRefNameTakesTheFirstFieldThatNamesAFile)
{
    struct Case {
        const char* fileRef;
        std::optional<std::string> name;
    };
    // The fields are tried in the order Name, RelativePath, Path, and one that gives no file name
    // passes to the next. Slashes at the end are ignored, so a/New.wav// gives New.wav, while a
    // lone slash gives nothing. The older path elements name folders, so they cannot supply a file
    // name.
    const Case cases[] = {
        {"<FileRef><Name Value='Old.wav'/><RelativePath Value='a/New.wav'/></FileRef>", "Old.wav"},
        {"<FileRef><Name Value=''/><RelativePath Value='a/New.wav//'/><Path Value='/b/Abs.wav'/></FileRef>", "New.wav"},
        {"<FileRef><RelativePath Value='/'/><Path Value='/b/Abs.wav'/></FileRef>", "Abs.wav"},
        {"<FileRef><RelativePath><RelativePathElement Dir='x'/></RelativePath></FileRef>", std::nullopt},
        {"<FileRef/>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileRef);
        const auto holder = parseFragment(c.fileRef, "file ref");
        EXPECT_EQ(StemLocator::fileRefName(holder->document_element()), c.name);
    }
}

TEST(StemLocator, SkipWordsAreMatchedAsLowerCasedPartsOfNames)
{
    const Words defaults = StemLocator::defaultPreviewSkipWords();
    EXPECT_EQ(defaults, (Words{"click", "guide"}));
    // A false answer means the name is skipped. A word may match anywhere in the name, so Clicker
    // is caught along with Click Track.
    for (const char* name : {"Click Track", "Guides", "CLICK", "Clicker", "Spoken GUIDE"})
        EXPECT_FALSE(StemLocator::passesSkipWords(name, defaults)) << name;
    EXPECT_TRUE(StemLocator::passesSkipWords("Bass", defaults));
    EXPECT_TRUE(StemLocator::passesSkipWords("", defaults));
    EXPECT_TRUE(StemLocator::passesSkipWords("Click", Words{}));
    // An empty word is part of every name, so without this rule a single blank entry would skip
    // every stem.
    EXPECT_TRUE(StemLocator::passesSkipWords("Click", Words{" \t", ""})) << "blank words match nothing";
    // The word is trimmed at its ends and lower-cased before the comparison, while the space
    // inside it must match.
    EXPECT_FALSE(StemLocator::passesSkipWords("Count In 2", Words{"\tCOUNT IN "}));
    // Lower-casing has to work beyond ASCII, or the accented capital would not match its small
    // form.
    EXPECT_FALSE(StemLocator::passesSkipWords("ÉCHO", Words{"écho"}));
}

TEST(StemLocator, SkipWordsTextParsesAndFormats)
{
    struct Case {
        const char* text;
        Words words;
    };
    // The text is split at commas, then each part is trimmed and lower-cased. Empty parts and
    // repeats are dropped, so Click,click gives one word. Spaces inside a part stay, as in count
    // in.
    const Case cases[] = {
        {"Click,, Count In ,guide", {"click", "count in", "guide"}},
        {" , ,  ", {}},
        {"Click,click", {"click"}},
        {"", {}},
        {"Pad\n, VOX", {"pad", "vox"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StemLocator::parseSkipWords(c.text), c.words);
    }
    EXPECT_EQ(StemLocator::formatSkipWords({"click", "count in"}), "click, count in");
    EXPECT_EQ(StemLocator::formatSkipWords({}), "");
}

TEST(StemLocator, StoresSkipWordsOnlyWhenTheyDifferFromTheDefault)
{
    InMemoryDefaults defaults;
    const std::string key(StemLocator::previewSkipWordsKey);
    EXPECT_EQ(key, "previewSkipWords");
    EXPECT_EQ(StemLocator::previewSkipWords(defaults), (Words{"click", "guide"}));

    // Holds the same two words as the default, but the lists are compared in order, so this one is
    // stored.
    StemLocator::setPreviewSkipWords(defaults, {"guide", "click"});
    EXPECT_EQ(defaults.object(key), nlohmann::json::array({"guide", "click"})) << "another order is another list";
    EXPECT_EQ(StemLocator::previewSkipWords(defaults), (Words{"guide", "click"}));

    // The words are normalised before they are compared with the default. The call also has to
    // remove the list stored just above, otherwise the old order would still be read.
    StemLocator::setPreviewSkipWords(defaults, {"Click ", "GUIDE"});
    EXPECT_FALSE(defaults.object(key)) << "the default list is never stored";

    StemLocator::setPreviewSkipWords(defaults, {" Count In", "count in", ""});
    EXPECT_EQ(defaults.object(key), nlohmann::json::array({"count in"}));
    // A list with nothing but blanks clears the entry, and reading then gives the default words.
    // Setting blanks is therefore a reset and does not turn skipping off.
    StemLocator::setPreviewSkipWords(defaults, {" ", ""});
    EXPECT_FALSE(defaults.object(key));
    EXPECT_EQ(StemLocator::previewSkipWords(defaults), (Words{"click", "guide"}));

    struct Stored {
        const char* what;
        nlohmann::json value;
        Words words;
    };
    // These values are put into the store directly, past the setter, so reading has to cope with
    // them. One number in the array rejects the whole list, not just that entry. A list that is
    // blank after trimming gives the default, and usable words are trimmed, lower-cased and freed
    // of repeats.
    const Stored stored[] = {
        {"a text", "vox", {"click", "guide"}},
        {"an array holding a number", nlohmann::json::array({"vox", 3}), {"click", "guide"}},
        {"blank words", nlohmann::json::array({" ", "\n"}), {"click", "guide"}},
        {"words to normalise", nlohmann::json::array({" VOX", "vox", "Pad"}), {"vox", "pad"}},
    };
    for (const Stored& s : stored) {
        SCOPED_TRACE(s.what);
        defaults.set(key, s.value);
        EXPECT_EQ(StemLocator::previewSkipWords(defaults), s.words);
    }
    defaults.set(key, nlohmann::json::array({"vox"}));
    EXPECT_FALSE(StemLocator::passesSkipWords("Lead Vox", defaults));
    // This form reads the words from the store. The stored list takes the place of the default, so
    // Click passes once vox is the single word.
    EXPECT_TRUE(StemLocator::passesSkipWords("Click", defaults));
}

}  // namespace selvy
