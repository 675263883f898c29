/*
 * Covers the stem-folder build from its parts up to the whole. Placement is tried first on a tiny
 * in-memory set with one group and two placeholder tracks, where the resulting tracks and clips
 * are read straight from the XML. Full builds follow, which write a set to a temporary library and
 * load it again to compare sections, guide, lyrics, locators and meter. Most expected numbers rest
 * on 120 bpm, two beats a second, and on a count-in that shifts the song's beats. The last tests
 * take the extra-folder copy and the naming helpers on their own.
 */
#include "songbuild/FolderBuild.h"
#include "support/BeatLiterals.h"
#include "songbuild/BuildFixtures.h"
#include "songbuild/PlaceholderPlacement.h"
#include "songbuild/SongBuilder.h"
#include "cuenames/CueVocabulary.h"
#include "fixtures/AudioFixtures.h"
#include "foundation/Regex.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/LiveVersionRules.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "liveset/SetTracks.h"
#include "liveset/TempoAutomation.h"
#include "liveset/XMLElement.h"
#include "packs/PackFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <set>

namespace selvy {

namespace fs = std::filesystem;
using liveset::TimedName;
using Names = std::vector<std::string>;

using selvy::music::operator""_beat;

namespace {

// Relative to a track element, and it ends at the arrangement clip. It is empty in a placeholder
// until a stem is placed there.
const char* kClipPath = "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events/AudioClip";

// TrackGroupId 10 matches the Id of the group in groupSet, which makes the track a member of that
// group. Its routing to the group is what an ordinary stem keeps, while a kept click or guide gets
// an output of its own.
std::string placeholder()
{
    return "<AudioTrack Id=\"11\"><Name><EffectiveName Value=\"Stem\" /><UserName Value=\"\" /></Name><Color Value=\"20\" />"
           "<TrackGroupId Value=\"10\" /><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/GroupTrack\" />"
           "<UpperDisplayString Value=\"Group\" /><LowerDisplayString Value=\"\" /></AudioOutputRouting><Mixer><Speaker>"
           "<Manual Value=\"true\" /></Speaker></Mixer><MainSequencer><Sample><ArrangerAutomation><Events />"
           "</ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>";
}

// Two placeholders are fewer than the three stems of the first placement test and more than the
// one or none of the second, so both adding and removing tracks are exercised.
songbuild::SongBuilder groupSet()
{
    return songbuild::SongBuilder(ALSDocument::parse("<Ableton><LiveSet><NextPointeeId Value=\"20\" /><Tracks><GroupTrack Id=\"10\"><Name>"
                                               "<EffectiveName Value=\"Song\" /><UserName Value=\"\" /></Name></GroupTrack>" +
                                                   placeholder() + placeholder() + "</Tracks></LiveSet></Ableton>",
                                               "template"));
}

Names namesOf(const ALSDocument& doc)
{
    Names names;
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(doc.liveSet(), "Tracks")))
        names.push_back(liveset::trackName(track));
    return names;
}

// The first match wins. Without a match the result is a null node, not an error.
pugi::xml_node named(const ALSDocument& doc, const std::string& name)
{
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(doc.liveSet(), "Tracks")))
        if (liveset::trackName(track) == name) return track;
    return {};
}

// The question mark tells a path that does not exist from a value that is there but empty.
std::string value(pugi::xml_node element, const char* path) { return XMLElement::valueAtPath(element, path).value_or("?"); }

// Builds only values: neither the source nor the destination folder is created here. A test writes
// the source stems itself, and the destination appears through the placement.
songbuild::FolderStemPlacement placementIn(const test::TempDir& dir)
{
    songbuild::FolderStemPlacement p;
    p.sourceFolder = dir / "Stems";
    p.stemDestination = dir / "Song" / "_MultiTracks";
    p.meta = {.title = "Song", .artist = "Alpha Beta", .key = "", .bpm = 120, .timeSig = "4/4"};
    p.userLibrary = dir / "UserLib";
    p.clickOutput = songbuild::AudioOutput::externalMono(3);
    p.guideOutput = songbuild::AudioOutput::externalMono(4);
    return p;
}

}  // namespace

// Kept click and guide stems come before the others whatever their file names: by name alone, Bass
// would lead. They play to their own outputs while Bass stays routed to the group.
TEST(PlaceholderPlacement, KeptClickAndGuideStemsLeadTheGroup)
{
    test::TempDir dir;
    for (const char* name : {"Click.wav", "Guide.wav", "Bass.wav"}) fixtures::writeAudio(dir / "Stems" / name, fixtures::tone(2, 220));
    // A leading dot keeps this file out, although its extension is that of a stem. It is not audio
    // either, so trying to place it would show.
    test::writeBytes(dir / "Stems" / ".hidden.wav", "x");
    songbuild::SongBuilder builder = groupSet();
    songbuild::FolderStemPlacement p = placementIn(dir);
    p.clickKeep = songbuild::StemKeep::playing;
    p.guideKeep = songbuild::StemKeep::playing;
    p.countIn = music::BeatDuration::fromBeats(4);
    p.audioStartSec = 0.5;
    songbuild::placeStemsWithPlaceholders(builder.root(), p);

    EXPECT_EQ(namesOf(builder.doc()), (Names{"Song - AB", "Click", "Guide", "Bass"}));
    EXPECT_EQ(value(named(builder.doc(), "Click"), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/M2");
    EXPECT_EQ(value(named(builder.doc(), "Guide"), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/M3");
    const pugi::xml_node bass = named(builder.doc(), "Bass");
    EXPECT_EQ(value(bass, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/GroupTrack");
    const pugi::xml_node clip = XMLElement::elementAtPath(bass, kClipPath);
    EXPECT_EQ(value(clip, "Name"), "Bass | Song - AB");
    EXPECT_EQ(value(clip, "SampleRef/FileRef/RelativePath"), "_MultiTracks/Bass | Song - AB.wav");
    EXPECT_EQ(value(clip, "CurrentStart"), "4") << "moved by the count-in";
    // The 2 s file starts playing at 0.5 s, which leaves 1.5 s, or 3 beats at 120 bpm. From the
    // start at beat 4 that ends at 7.
    EXPECT_EQ(value(clip, "CurrentEnd"), "7") << "1.5 s of audio after its start at 120 bpm";
    // This value is in seconds, not beats: at 120 bpm half a second would be beat 1.
    EXPECT_EQ(value(clip, "Loop/LoopStart"), "0.5");
    EXPECT_TRUE(fs::exists(p.stemDestination / "Click | Song - AB.wav"));
}

TEST(PlaceholderPlacement, LeftOutStemsAreNeitherCopiedNorPlacedAndWarpMarkersWarp)
{
    test::TempDir dir;
    for (const char* name : {"Click.wav", "Guide.wav", "Keys.wav"}) fixtures::writeAudio(dir / "Stems" / name, fixtures::tone(2, 220));
    songbuild::SongBuilder builder = groupSet();
    songbuild::FolderStemPlacement p = placementIn(dir);
    p.clickKeep = songbuild::StemKeep::leaveOut;  // the guide has no choice and the song its own guide
    // Two markers on the same second have no time between them, so a slope taken from the last
    // pair would divide by zero.
    p.warpMarkers = {{0, 0}, {1, 2}, {1, 3}};
    // Keyed by the stem's name without its extension.
    p.warpModes = {{"Keys", 0}};
    songbuild::placeStemsWithPlaceholders(builder.root(), p);

    EXPECT_EQ(namesOf(builder.doc()), (Names{"Song - AB", "Keys"}));
    EXPECT_FALSE(fs::exists(p.stemDestination / "Click | Song - AB.wav"));
    const pugi::xml_node clip = XMLElement::elementAtPath(named(builder.doc(), "Keys"), kClipPath);
    EXPECT_EQ(value(clip, "IsWarped"), "true");
    EXPECT_EQ(value(clip, "WarpMode"), "0");
    // The last marker puts second 1 on beat 3. The second of audio that is left adds 2 beats at
    // the song's tempo, so the clip ends at 5.
    EXPECT_EQ(value(clip, "CurrentEnd"), "5") << "two markers on one second: 2 beats a second from the tempo";

    songbuild::SongBuilder empty = groupSet();
    songbuild::FolderStemPlacement none = placementIn(dir);
    // A source folder that does not exist counts as one without stems. Nothing is thrown, and both
    // placeholders are removed so that only the group is left.
    none.sourceFolder = dir / "Nothing";
    songbuild::placeStemsWithPlaceholders(empty.root(), none);
    EXPECT_EQ(namesOf(empty.doc()), (Names{"Song - AB"}));
}

// Follows the fields of one job through to the finished set. The tempo is passed as 0, which stays
// in the folder name as "0 BPM", while the set itself plays at 120.
TEST(StemFolderBuild, CountInSectionsMetersAndStemsFromTheJob)
{
    test::TemporaryLibrary library;
    test::TempDir dir;
    const fs::path stems = dir / "My Stems";
    fixtures::writeAudio(stems / "Bass.wav", fixtures::tone(19.5, 55));
    fixtures::writeAudio(stems / "Drums.flac", fixtures::tone(10, 110));
    fixtures::writeAudio(stems / "Click.wav", fixtures::clicks(10, TempoMap::constant(120)));
    fixtures::writeAudio(stems / "Guide.wav", fixtures::tone(10, 440));

    songbuild::FolderBuild job = test::fixtureFolderJob(stems, dir / "Library", 0);
    // Given out of order on purpose: the built set must have the intro before the verse.
    job.sectionStarts = {{16_beat, "Verse"}, {0_beat, "Intro"}};
    // The entry at beat 0 must not win over the song's own time signature, so the set still opens
    // with 201, which is 4/4.
    job.meterChanges = {{0, 302}, {32, 200}};
    job.countInOn = true;
    job.countInBars = 1;
    job.countIn = music::BeatDuration::fromBeats(4);
    songbuild::BuildServices services;
    services.userLibrary = library.library();

    const fs::path set = songbuild::buildFromStemFolder(job, services);
    EXPECT_EQ(set, dir / "Library" / "Song - Alpha Beta | G | 0 BPM | 4:4" / "Song - AB.als");
    const ALSDocument doc = ALSDocument::load(set);
    const pugi::xml_node root = doc.root();

    EXPECT_EQ(liveset::clipsOnTrack(root, "SECTIONS +CC"), (std::vector<TimedName>{{0_beat, "COUNT-IN"}, {4_beat, "INTRO"}, {20_beat, "VERSE"}}));
    const std::vector<TimedName> locators = liveset::locatorList(root);
    ASSERT_GE(locators.size(), 3u);
    EXPECT_EQ(locators[1], (TimedName{4_beat, "> INTRO"}));
    EXPECT_EQ(locators[2], (TimedName{20_beat, "> VERSE"}));
    // 19.5 s is beat 39, which goes up to 40, and the four beats of count-in make 44.
    EXPECT_EQ(locators.back(), (TimedName{44_beat, "SONG END"})) << "19.5 s at 120 bpm rounded up to 40 beats, after the count-in";
    EXPECT_EQ(liveset::timeSignatureEvents(root), (std::vector<liveset::TimeSignatureEvent>{{0, 201}, {36, 200}}))
        << "the job's change at 0 is ignored, the one at 32 moves by the count-in";
    EXPECT_EQ(liveset::tempoEvents(root), (std::vector<TempoMap::Point>{{0, 120}}));
    // In the count-in bar the name of the first section takes the place of the number one, and the
    // count goes on with TWO on the next beat. The verse at 20 is announced a 4/4 bar ahead, at
    // 16.
    EXPECT_EQ(liveset::clipsOnTrack(root, "+GUIDE"),
              (std::vector<TimedName>{{0_beat, "INTRO"}, {1_beat, "TWO"}, {2_beat, "THREE"}, {3_beat, "FOUR"}, {16_beat, "VERSE"}}));

    const Names names = namesOf(doc);
    const auto group = std::find(names.begin(), names.end(), "Song - AB");
    ASSERT_NE(group, names.end());
    EXPECT_EQ(Names(group + 1, group + 3), (Names{"Bass", "Drums"})) << "the song's own click and guide replace the stems";
    std::set<std::string> copied;
    for (const auto& entry : fs::directory_iterator(set.parent_path() / "_MultiTracks")) copied.insert(entry.path().filename().string());
    EXPECT_EQ(copied, (std::set<std::string>{"Bass | Song - AB.wav", "Drums | Song - AB.flac"}));
    // Violations that are not fatal are let through. Only a fatal one fails the test.
    for (const auto& violation : LiveVersionRules::validate(set, LiveVersion::live12))
        EXPECT_FALSE(violation.fatal) << violation.rule << ": " << violation.detail;
}

// Each case builds a set of its own from the same 20 beats of audio and moves the last section or
// lyric line to, or beyond, the end of that audio.
TEST(StemFolderBuild, ASectionOrLyricLinePlacedAfterTheAudioEndsStaysInTheSet)
{
    // "Add Section" puts a section a bar after the last one, also past the end of the audio:
    // the set keeps it (and the lines tapped there), ending after the last as an Apply would.
    struct Case {
        const char* label;
        std::vector<TimedName> sections;
        std::vector<std::optional<double>> lineBeats;
        std::vector<TimedName> sectionClips;
        std::vector<TimedName> lyricClips;
        double end;
    };
    // Past the audio, the expected ends lie 16 beats after the last section or line, moved up to a
    // 4/4 bar line: 20 gives 36, 25 gives 41 and so 44, 30 gives 46 and so 48. When everything
    // lies within the audio, the end stays at 20, where the audio stops, and not at 8 + 16 = 24.
    const std::vector<Case> cases = {
        {"all within the audio", {{0_beat, "Intro"}, {8_beat, "Verse"}}, {}, {{0_beat, "INTRO"}, {8_beat, "VERSE"}}, {{8_beat, "sing"}}, 20},
        {"a section where the audio ends",
         {{0_beat, "Intro"}, {20_beat, "Outro"}},
         {},
         {{0_beat, "INTRO"}, {20_beat, "OUTRO"}},
         {{20_beat, "sing"}},
         36},
        {"a section past it", {{0_beat, "Intro"}, {25_beat, "Tag"}}, {}, {{0_beat, "INTRO"}, {25_beat, "TAG"}}, {{25_beat, "sing"}}, 44},
        {"a line tapped past it", {{0_beat, "Intro"}, {8_beat, "Verse"}}, {30.0}, {{0_beat, "INTRO"}, {8_beat, "VERSE"}}, {{30_beat, "sing"}}, 48},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        test::TemporaryLibrary library;
        test::TempDir dir;
        const fs::path stems = dir / "Stems";
        fixtures::writeAudio(stems / "Bass.wav", fixtures::tone(10, 55));  // 20 beats at 120 bpm
        songbuild::FolderBuild job = test::fixtureFolderJob(stems, dir / "Library", 120);
        job.sectionStarts = each.sections;
        // The lyric text names the last section in braces and has one line under it. Without a
        // beat of its own the line falls on that section's start. A tapped beat overrides this, as
        // 30 does in the last case although the verse starts at 8.
        job.settings.lyricLanes = {{"Vocals +LYRICS", "{" + each.sections.back().name + "}\nsing\n", false, each.lineBeats, {}}};
        songbuild::BuildServices services;
        services.userLibrary = library.library();

        const ALSDocument doc = ALSDocument::load(songbuild::buildFromStemFolder(job, services));
        EXPECT_EQ(liveset::clipsOnTrack(doc.root(), "SECTIONS +CC"), each.sectionClips);
        EXPECT_EQ(liveset::clipsOnTrack(doc.root(), "Vocals +LYRICS"), each.lyricClips);
        const std::vector<TimedName> locators = liveset::locatorList(doc.root());
        ASSERT_FALSE(locators.empty());
        EXPECT_EQ(locators.back(), (TimedName{music::BeatPosition::fromBeats(each.end), "SONG END"}));
        // Every section but the first, at beat 0 under the title, has a locator of its own.
        EXPECT_EQ(std::count_if(locators.begin(), locators.end(), [](const TimedName& l) { return l.name.starts_with("> "); }),
                  static_cast<std::ptrdiff_t>(each.sections.size()) - 1);
    }
}

// The return value tells whether a copy was made. Refusal goes by the folder's name for
// "_MultiTracks" and "AbleSet", and by its position for a folder that contains the set folder.
TEST(StemFolderBuild, AnExtraFolderIsCopiedButNeverOverBuildOutput)
{
    test::TempDir dir;
    const fs::path setFolder = dir / "Library" / "Song";
    test::writeBytes(setFolder / "_MultiTracks" / "Bass | Song.wav", "stem");
    test::writeBytes(setFolder / "Notes" / "old.txt", "old");
    test::writeBytes(dir / "Job" / "_MultiTracks" / "x.wav", "x");
    test::writeBytes(dir / "Job" / "AbleSet" / "y.txt", "y");
    test::writeBytes(dir / "Job" / "Notes" / "new.txt", "new");

    EXPECT_FALSE(songbuild::copyExtraFolder(dir / "Job" / "_MultiTracks", setFolder));
    EXPECT_FALSE(songbuild::copyExtraFolder(dir / "Job" / "AbleSet", setFolder));
    EXPECT_EQ(test::readBytes(setFolder / "_MultiTracks" / "Bass | Song.wav"), "stem");
    // The return value alone would not show a partial copy, so the test also looks for the file
    // that must not have arrived.
    EXPECT_FALSE(fs::exists(setFolder / "_MultiTracks" / "x.wav"));
    EXPECT_FALSE(songbuild::copyExtraFolder(dir / "Library", setFolder)) << "an ancestor would copy into itself";

    // The trailing slash matters: filename() of such a path is empty, so a target built from it
    // would be the set folder itself. The files must still land in "Notes", merged with what is
    // there.
    EXPECT_TRUE(songbuild::copyExtraFolder(dir / "Job" / "Notes/", setFolder));
    EXPECT_EQ(test::readBytes(setFolder / "Notes" / "new.txt"), "new");
    EXPECT_EQ(test::readBytes(setFolder / "Notes" / "old.txt"), "old") << "nothing is deleted";
}

TEST(StemFolderBuild, NamesAndMeters)
{
    // A section is announced a bar of the meter played before it: 4/4 up to the change at 8.
    EXPECT_EQ(cuenames::sectionAnnouncementBeat(8, {{0, 201}, {8, 302}}), 4);
    // Here the bar before 11 lies after the change at 8. The result 8 shows that meter 302 has
    // bars of three beats; counting in 4/4 would give 7.
    EXPECT_EQ(cuenames::sectionAnnouncementBeat(11, {{0, 201}, {8, 302}}), 8);
    // The cue name drops the number and joins the words with a hyphen, so numbered repeats of a
    // section share one cue. The label below drops a note in braces in the same way.
    EXPECT_EQ(songbuild::cueName("pre chorus 2"), "PRE-CHORUS");
    EXPECT_EQ(songbuild::cueLabel("Chorus {x2}", nullptr, ""), "CHORUS");
    // With null as the second argument the name comes back in its own spelling, even though
    // "Voces" is passed as the third.
    EXPECT_EQ(songbuild::packSpelledName("Chorus", nullptr, "Voces"), "Chorus");
}

}  // namespace selvy
