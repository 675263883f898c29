/*
 * Puts the stems of a generated download into a hand-written template set and checks both results:
 * the tracks and clips in the XML, and the audio files copied beside the song. The helpers build a
 * set with one group and two placeholder lanes, plus a StemPlacement that tests adjust before
 * calling placeStems. Copying can also run ahead of placing through copyStemsAhead; both must
 * arrive at the same file names, or placing would not find the copies. The last test covers the
 * rules for those names.
 */
#include "songbuild/FileNames.h"
#include "songbuild/SongBuilder.h"
#include "songbuild/StemPlacement.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/FileError.h"
#include "foundation/PathName.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "support/TestSupport.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace selvy {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// One lane as the template holds it: in group 10, routed to the group, speaker on, color 20. Tests
// recognise placed values by their difference from these. With withClip false the Events element
// stays empty, so placing has no clip to use as a pattern.
std::string placeholderTrack(bool withClip)
{
    const std::string clip = withClip ? "<AudioClip Id=\"5\" Time=\"0\"><CurrentStart Value=\"0\" /><CurrentEnd Value=\"4\" />"
                                        "<Loop><LoopStart Value=\"0\" /><LoopEnd Value=\"4\" /><LoopOn Value=\"false\" /></Loop>"
                                        "<Name Value=\"x\" /><Color Value=\"2\" /><IsWarped Value=\"true\" /><SampleRef><FileRef>"
                                        "<RelativePathType Value=\"3\" /><RelativePath Value=\"\" /><Path Value=\"\" />"
                                        "<OriginalFileSize Value=\"0\" /></FileRef><DefaultDuration Value=\"1\" />"
                                        "<DefaultSampleRate Value=\"1\" /></SampleRef></AudioClip>"
                                      : "";
    return "<AudioTrack Id=\"11\"><LomId Value=\"0\" /><Name><EffectiveName Value=\"Stem\" /><UserName Value=\"\" /></Name>"
           "<Color Value=\"20\" /><TrackGroupId Value=\"10\" /><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/GroupTrack\" />"
           "<UpperDisplayString Value=\"Group\" /><LowerDisplayString Value=\"\" /></AudioOutputRouting><Mixer><Speaker>"
           "<Manual Value=\"true\" /></Speaker><Sends><TrackSendHolder Id=\"0\"><Send><Manual Value=\"1\" /></Send>"
           "</TrackSendHolder></Sends></Mixer><MainSequencer><Sample><ArrangerAutomation><Events>" + clip +
           "</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>";
}

// The group holds two lanes with the same Id 11, so placed tracks end up with unique ids just when
// placing assigns new ones. withGroup false removes the lanes along with the group, leaving CLICK
// and TRACKS.
std::string songSet(bool withGroup = true, bool withClip = true)
{
    const std::string group = withGroup ? "<GroupTrack Id=\"10\"><Name><EffectiveName Value=\"Song\" /><UserName Value=\"\" /></Name>"
                                          "<TrackGroupId Value=\"-1\" /></GroupTrack>" + placeholderTrack(withClip) + placeholderTrack(withClip)
                                        : "";
    return "<Ableton><LiveSet><NextPointeeId Value=\"20\" /><Tracks><MidiTrack Id=\"2\"><Name><EffectiveName Value=\"CLICK\" />"
           "</Name></MidiTrack>" + group + "<ReturnTrack Id=\"3\"><Name><EffectiveName Value=\"TRACKS\" /></Name></ReturnTrack>"
           "</Tracks></LiveSet></Ableton>";
}

// Returns the first track with exactly this name, or an empty node. "CLICK" is the template's own
// track and "Click" the placed stem, so letter case matters here.
pugi::xml_node builtTrackNamed(const songbuild::SongBuilder& builder, const std::string& name)
{
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(builder.liveSet(), "Tracks")))
        if (liveset::trackName(track) == name) return track;
    return {};
}

// Leads from a track element down to its first arrangement clip, in template lanes and placed
// stems alike.
const char* kStemClipPath = "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events/AudioClip";

songbuild::StemPlacement placementFor(const fixtures::Download& download, const test::TempDir& dir)
{
    songbuild::StemPlacement p;
    p.downloadSet = download.set;
    p.stemDestination = dir / "Library" / "Song" / "_MultiTracks";
    // Title and artist give the label "Song/X - TB", with the artist cut to initials. The slash is
    // there on purpose: names inside the set keep it, while file names must turn it into "Song_X -
    // TB".
    p.meta = {.title = "Song/X", .artist = "Test Band", .key = "G", .bpm = 120, .timeSig = "4/4"};
    p.userLibrary = dir / "UserLib";
    // Mono outputs 3 and 4 are stored as M2 and M3, which shows a click or guide stem apart from
    // those still routed to the group.
    p.clickOutput = songbuild::AudioOutput::externalMono(3);
    p.guideOutput = songbuild::AudioOutput::externalMono(4);
    return p;
}

}  // namespace

TEST(StemPlacement, StemsGoIntoTheGroupInSetOrderWithTheirFilesCopied)
{
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    songbuild::SongBuilder builder(ALSDocument::parse(songSet(), "template"));
    songbuild::StemPlacement p = placementFor(download, dir);
    p.clickKeep = songbuild::StemKeep::muted;
    // Leaving the guide out concerns its track. Its file is still copied, as the list of copied
    // names below shows.
    p.guideKeep = songbuild::StemKeep::leaveOut;
    p.noShift = {"Drums"};
    // New names are trimmed, so "  Piano " becomes "Piano". A name of spaces counts as no new
    // name, and Bass keeps its own. The keys in these tables are stem names, so Keys is still the
    // key for the color of the track shown as Piano.
    p.trackRenames = {{"Keys", "  Piano "}, {"Bass", "   "}};
    p.mutedStems = {"Bass"};
    // One color above the range and one below it: 80 must end as 69 and -3 as 0.
    p.trackColors = {{"Keys", 80}, {"Pad", -3}};
    songbuild::placeStems(builder.root(), p);

    EXPECT_EQ(test::trackNamesOf(builder), (Names{"CLICK", "Song/X - TB", "Click", "Drums [noshift]", "Piano", "Bass", "Pad", "TRACKS"}));
    std::set<std::string> copied;
    for (const auto& entry : fs::directory_iterator(p.stemDestination)) copied.insert(entry.path().filename().string());
    // File names follow the stem, not its track: the renamed Piano still plays "Keys - Song_X -
    // TB.m4a", and the noshift mark is absent from the Drums file.
    EXPECT_EQ(copied, (std::set<std::string>{"Click - Song_X - TB.wav", "Guide - Song_X - TB.wav", "Drums - Song_X - TB.m4a",
                                             "Keys - Song_X - TB.m4a", "Bass - Song_X - TB.m4a", "Pad - Song_X - TB.wav"}));

    const pugi::xml_node click = builtTrackNamed(builder, "Click");
    // The click has its own output but stays in group 10. StemKeep::muted means the track is there
    // with its speaker off, in contrast to leaveOut.
    EXPECT_EQ(test::valueAt(click, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/M2");
    EXPECT_EQ(test::valueAt(click, "DeviceChain/Mixer/Speaker/Manual"), "false");
    EXPECT_EQ(test::valueAt(click, "Color"), "69");
    EXPECT_EQ(test::valueAt(click, "TrackGroupId"), "10");

    const pugi::xml_node drums = builtTrackNamed(builder, "Drums [noshift]");
    EXPECT_EQ(test::valueAt(drums, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/GroupTrack");
    // The clip name keeps the slash while both paths use the cleaned name. The end is counted in
    // beats: four beats at 72 bpm take 3.33 seconds, and the remaining 1.67 seconds at 96 bpm make
    // 2.67 beats, so five seconds end near beat 6.67. The tolerance leaves room for a small
    // difference in audio length.
    const pugi::xml_node clip = XMLElement::elementAtPath(drums, kStemClipPath);
    EXPECT_EQ(test::valueAt(clip, "Name"), "Drums - Song/X - TB");
    EXPECT_EQ(test::valueAt(clip, "SampleRef/FileRef/RelativePath"), "_MultiTracks/Drums - Song_X - TB.m4a");
    EXPECT_EQ(test::valueAt(clip, "SampleRef/FileRef/RelativePathType"), "1");
    EXPECT_EQ(test::valueAt(clip, "SampleRef/FileRef/Path"), (p.stemDestination / "Drums - Song_X - TB.m4a").string());
    // Five seconds: 72 bpm for four beats, then 96 bpm.
    EXPECT_NEAR(std::stod(test::valueAt(clip, "CurrentEnd")), 4 + (5 - 4 * 60.0 / 72) * 96 / 60, 0.05);
    EXPECT_EQ(test::valueAt(builtTrackNamed(builder, "Bass"), "DeviceChain/Mixer/Speaker/Manual"), "false");
    EXPECT_EQ(test::valueAt(builtTrackNamed(builder, "Piano"), "Color"), "69");
    EXPECT_EQ(test::valueAt(builtTrackNamed(builder, "Pad"), "Color"), "0");
    // The clip has to take the limited color as well, not just the track around it.
    EXPECT_EQ(test::valueAt(XMLElement::elementAtPath(builtTrackNamed(builder, "Pad"), kStemClipPath), "Color"), "0");

    // insert reports false for an id already seen, which exposes lanes copied without a new Id.
    std::set<int64_t> ids;
    int64_t largest = 0;
    XMLElement::forEachElement(builder.root(), [&](pugi::xml_node n) {
        if (const auto id = XMLElement::attributeValue(n, "Id"); id && XMLElement::isNamed(n, "AudioTrack")) {
            EXPECT_TRUE(ids.insert(static_cast<int64_t>(std::stoll(*id))).second) << "track ids are unique";
            largest = std::max<int64_t>(largest, std::stoll(*id));
        }
    });
    // NextPointeeId is the counter for new ids in the set. It starts at 20 here and must end above
    // the largest AudioTrack Id, or a later id could collide with one in use.
    EXPECT_GT(std::stoll(test::valueAt(builder.liveSet(), "NextPointeeId")), largest);
}

TEST(StemPlacement, ClickAndGuideStemsStandAboveTheGroupWhenTheBuildWritesNone)
{
    test::TempDir dir;
    fixtures::DownloadSpec spec;
    // The download has a guide but no click, so the wanted click has no audio to play.
    spec.stems = {{"Guide.wav", fixtures::FixtureStem::Sound::cues, 0}, {"Bass.m4a", fixtures::FixtureStem::Sound::tone, 55}};
    spec.playedFiles = {"Guide.wav", "Bass.m4a"};
    const fixtures::Download download = fixtures::writeDownload(dir.path(), spec);
    // The template's lane has no clip: the built-in clip template stands in.
    songbuild::SongBuilder builder(ALSDocument::parse(songSet(true, false), "template"));
    songbuild::StemPlacement p = placementFor(download, dir);
    // With these flags the two stems become tracks of their own before the group. The guide comes
    // first, and the click without a recording follows as an empty track.
    p.clickStemWanted = true;
    p.guideStemWanted = true;
    songbuild::placeStems(builder.root(), p);

    EXPECT_EQ(test::trackNamesOf(builder), (Names{"CLICK", "Guide", "Click", "Song/X - TB", "Bass", "TRACKS"}));
    // A group id of -1 means the track is in no group. The placeholder it was made from had 10, so
    // placing must reset it.
    EXPECT_EQ(test::valueAt(builtTrackNamed(builder, "Guide"), "TrackGroupId"), "-1");
    EXPECT_EQ(test::valueAt(builtTrackNamed(builder, "Guide"), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/M3");
    EXPECT_EQ(test::valueAt(builtTrackNamed(builder, "Click"), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/M2");
    EXPECT_TRUE(XMLElement::descendantsNamed(builtTrackNamed(builder, "Click"), "AudioClip").empty()) << "the empty click has no clip";
    // Bass has a clip although its lane had none, and that clip is filled in like one copied from
    // the template.
    EXPECT_EQ(test::valueAt(XMLElement::elementAtPath(builtTrackNamed(builder, "Bass"), kStemClipPath), "Name"), "Bass - Song/X - TB");
}

// Both template checks must come before the first copy. The first set has no group at all; the
// second has a group without a lane to copy, and the message names whichever part is missing.
TEST(StemPlacement, AMissingGroupFailsBeforeAnythingIsCopied)
{
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    for (const auto& [xml, name] : {std::pair{songSet(false), "song group"},
                                    std::pair{std::string("<Ableton><LiveSet><Tracks><GroupTrack Id=\"10\" /></Tracks></LiveSet></Ableton>"),
                                              "group placeholder lane"}}) {
        songbuild::SongBuilder builder(ALSDocument::parse(xml, "template"));
        try {
            songbuild::placeStems(builder.root(), placementFor(download, dir));
            // ADD_FAILURE records the error and goes on, so the second set is still tried.
            ADD_FAILURE() << "no error";
        } catch (const liveset::BuildError& error) {
            EXPECT_EQ(error.what(), "Template track \u201C" + std::string(name) + "\u201D not found.");
        }
        // Both rounds share one folder, so this also shows that the first round left nothing
        // behind for the second.
        EXPECT_FALSE(fs::exists(dir / "Library"));
    }
}

TEST(StemPlacement, ChangedStemsReplaceTheirOldCopies)
{
    test::TempDir dir;
    test::writeBytes(dir / "a.wav", "new content");
    // The old copy differs in length as well as content: 3 bytes against 11.
    test::writeBytes(dir / "out" / "a.wav", "old");
    EXPECT_TRUE(songbuild::copyStemIfChanged(dir / "a.wav", dir / "out" / "a.wav"));
    EXPECT_EQ(test::readBytes(dir / "out" / "a.wav"), "new content");
    // A missing source gives false instead of an exception, and no empty b.wav may appear; the
    // count below would show it.
    EXPECT_FALSE(songbuild::copyStemIfChanged(dir / "missing.wav", dir / "out" / "b.wav"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1) << "no temporary file stays";
}

TEST(StemPlacement, StemsCopiedAheadAreFoundWherePlacingPutsThem)
{
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    songbuild::StemPlacement p = placementFor(download, dir);
    // The empty function means there is nothing to ask about stopping, so the copying runs to its
    // end.
    songbuild::copyStemsAhead(p, {});
    std::map<std::string, fs::file_time_type> ahead;
    for (const auto& entry : fs::directory_iterator(p.stemDestination)) ahead[entry.path().filename().string()] = entry.last_write_time();
    // Six files, because the click and guide are copied ahead together with the four instrument
    // stems.
    EXPECT_EQ(ahead.size(), 6u);

    // Placing finds every copy made ahead and copies nothing again.
    songbuild::SongBuilder builder(ALSDocument::parse(songSet(), "template"));
    songbuild::placeStems(builder.root(), p);
    std::map<std::string, fs::file_time_type> placed;
    for (const auto& entry : fs::directory_iterator(p.stemDestination)) placed[entry.path().filename().string()] = entry.last_write_time();
    // Names and write times are compared as one map, so an added file, a lost file or a changed
    // time makes the test fail.
    EXPECT_EQ(placed, ahead);
    EXPECT_EQ(test::valueAt(XMLElement::elementAtPath(builtTrackNamed(builder, "Drums"), kStemClipPath), "SampleRef/FileRef/RelativePath"),
              "_MultiTracks/Drums - Song_X - TB.m4a");
}

// Copying ahead may run while an existing set still uses the folder, so it has to be more careful
// than placing: it adds missing files, never replaces one, and gives up on the whole batch when a
// stem is bad.
TEST(StemPlacement, CopyingAheadMakesOnlyNewCopiesAndNoneForABadStemOrOnceStopped)
{
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    songbuild::StemPlacement p = placementFor(download, dir);
    songbuild::copyStemsAhead(p, [] { return true; });
    // The folder itself may or may not have been created; what counts is that it holds no file.
    EXPECT_FALSE(fs::exists(p.stemDestination) && !fs::is_empty(p.stemDestination)) << "a stopped copy copies nothing more";

    // A copy already there (the song's current set plays it) is left for placing to replace.
    test::writeBytes(p.stemDestination / "Drums - Song_X - TB.m4a", "the old take");
    songbuild::copyStemsAhead(p, {});
    EXPECT_EQ(test::readBytes(p.stemDestination / "Drums - Song_X - TB.m4a"), "the old take");
    // A file already in place is skipped by itself and does not stop the others from being copied.
    EXPECT_TRUE(fs::exists(p.stemDestination / "Keys - Song_X - TB.m4a"));
    // Clears the copies from the step before, which would otherwise make the next check for an
    // empty folder fail.
    fs::remove_all(p.stemDestination);

    // A stem that is no audio file stops the build before anything is copied; copying ahead
    // must not copy the others meanwhile.
    test::writeBytes(download.stems / "Pad.wav", "not audio");
    songbuild::copyStemsAhead(p, {});
    EXPECT_FALSE(fs::exists(p.stemDestination) && !fs::is_empty(p.stemDestination));
    songbuild::SongBuilder builder(ALSDocument::parse(songSet(), "template"));
    // Copying ahead stays silent about the bad stem; the error reaches the caller from placing.
    EXPECT_THROW(songbuild::placeStems(builder.root(), p), FileError);
}

TEST(FileNames, EveryNameIsOneValidPathComponent)
{
    const std::string longTitle(300, 'x');
    // The inputs cover a slash, a lone dot, an empty name, control characters and names that are
    // too long. One has two-byte characters at bytes 200 to 205, where a cut counted in bytes
    // might split one. The literal with \x1f is written in two parts because a following b would
    // be read as another hex digit.
    const std::string names[] = {
        songbuild::setName("Song/Title - AB"), songbuild::setName("."), songbuild::setName(""), songbuild::setName("a\x01\x1f" "b\n"),
        songbuild::setName(longTitle), songbuild::setName(std::string(200, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9" + std::string(100, 'y')),
        songbuild::stemFileName("Bass", " - ", longTitle, "wav"), songbuild::stemFileName("..", "", "", "wav"),
    };
    for (const std::string& name : names) EXPECT_TRUE(PathName::isValidComponent(name)) << name;
    EXPECT_EQ(songbuild::setName("Song/Title - AB"), "Song_Title - AB");
    // The project folder adds the 8 bytes of " Project" to the set name and must itself fit into
    // 255, which leaves at most 247 for the name.
    EXPECT_LE(songbuild::setName(longTitle).size() + std::string(" Project").size(), 255u);
    // Shortening must take its bytes from before the extension, or the copy would lose its file
    // type.
    EXPECT_TRUE(songbuild::stemFileName("Bass", " - ", longTitle, "wav").ends_with(".wav"));
    // The slash is replaced, but the bar in the separator is allowed and stays.
    EXPECT_EQ(songbuild::stemFileName("Bass", " | ", "Song/X", "m4a"), "Bass | Song_X.m4a");
}

}  // namespace selvy
