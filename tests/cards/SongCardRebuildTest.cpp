// Rebuilding a song's card from its saved set: what the set holds, merged with what only the
// caller and the stored card know.
#include "cards/SongCardRebuild.h"
#include "support/BeatLiterals.h"

#include "songbuild/DownloadBuild.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"
#include "library/SongCardLocation.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/SetClips.h"
#include "liveset/SetFixtures.h"
#include "liveset/TempoAutomation.h"
#include "liveset/XMLElement.h"
#include "packs/ClickLibrary.h"
#include "packs/GuidePack.h"
#include "packs/PackFixtures.h"
#include "packs/StockPacks.h"
#include "racks/ClickRack.h"
#include "racks/ClipWriters.h"
#include "racks/MeterAutomation.h"
#include "racks/RackFixtures.h"
#include "racks/SongEnd.h"
#include "packs/HostEnvironment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace selvy {

namespace fs = std::filesystem;
namespace X = XMLElement;
using namespace cards;
using namespace std::chrono_literals;

using selvy::music::operator""_beat;

namespace {

std::vector<std::string> namesOf(const std::vector<songcard::CueRec>& records)
{
    std::vector<std::string> names;
    for (const songcard::CueRec& record : records) names.push_back(record.name);
    return names;
}

/// A Locators list holding (time, name) locators.
std::string locatorsXML(const std::vector<std::pair<std::string, std::string>>& locators)
{
    // Times and names go into the XML unescaped, so a caller writes entities itself, as in
    // "&gt;Verse". The doubled element gives the nesting that the path "Locators/Locators" walks.
    std::string xml = "<Locators><Locators>";
    int id = 0;
    for (const auto& [time, name] : locators)
        xml += "<Locator Id=\"" + std::to_string(id++) + "\"><Time Value=\"" + time + "\"/><Name Value=\"" + name + "\"/></Locator>";
    return xml + "</Locators></Locators>";
}

// Members are initialised in the order they are declared, and that order matters here: `library`
// is built from `dir`, and `environment` from `library` and the address of `defaults`.
struct SongCardRebuild : ::testing::Test {
    test::TempDir dir;
    InMemoryDefaults defaults;
    fs::path library = dir / "User Library";
    Environment environment = environmentFor(library, &defaults);

    void SetUp() override
    {
        // The tests hand rebuildSongCard only `defaults` but look up cards through `environment`.
        // Entering the library in the defaults makes both point to the same folder.
        fs::create_directories(library);
        GuidePack::setUserLibraryFromDefaults(defaults, library);
    }

    /// A built song on the built-in template: SECTIONS Intro 0, Verse 16, Chorus 48; guide
    /// clips VERSE 12, an unnamed one at 20, a blank-named one at 24 and CHORUS 44; 4/4 turning
    /// 3/4 at beat 48; locators for the sections and SONG END at 80; its stem track named
    /// "Bass [NoShift] 2". Saved in a project folder, so its card lies beside it.
    fs::path templateSong()
    {
        // The template is changed in memory only and written to a path under `dir`, so the file it
        // came from stays as it was.
        ALSDocument set = ALSDocument::load(MultiTracksImporter::tracksTemplateURL());
        const pugi::xml_node liveSet = set.liveSet();
        pugi::xml_node tracks = X::firstChildNamed(liveSet, "Tracks");
        for (pugi::xml_node track : X::childElements(tracks)) {
            // The Drum Rack lanes stay; their AbleSet Cues twins would make the guide "ableSetCues".
            if (X::valueAtPath(track, "Name/EffectiveName").value_or("").find("[/cues/say]") != std::string::npos)
                tracks.remove_child(track);
        }
        // Each clip is start, length and name. The last one ends at 48 + 32 = 80, the beat where
        // SONG END is placed below.
        racks::writeNamedClips(liveset::requireTrack(liveSet, "SECTIONS +CC"), "SECTIONS +CC", {{0, 16, "Intro"}, {16, 32, "Verse"}, {48, 32, "Chorus"}});
        racks::writeNamedClips(liveset::requireTrack(liveSet, "+GUIDE"), "+GUIDE", {{12, 1, "VERSE"}, {20, 1, ""}, {24, 1, "  "}, {44, 1, "CHORUS"}});
        // The numbers are the form in which the set stores a meter: the tests expect 201 to read
        // as 4/4 and 200 as 3/4.
        racks::writeTimeSignatureAutomation(set.root(), {{0, 201}, {48, 200}});
        int64_t nextId = 0;
        const pugi::xml_node locators = X::elementAtPath(liveSet, "Locators/Locators");
        for (const auto& [time, name] : std::vector<std::pair<double, std::string>>{{0, "Intro"}, {16, "Verse"}, {48, "Chorus"}, {80, "SONG END"}})
            racks::appendLocator(name, nextId, locators, time);
        // The loop stops after the first EffectiveName in the track; names further down inside it
        // stay as they are.
        for (pugi::xml_node name : X::descendantsNamed(liveset::requireTrack(liveSet, "Stem"), "EffectiveName")) {
            name.attribute("Value").set_value("Bass [NoShift] 2");
            break;
        }
        const fs::path project = dir / "Song" / "Song Project";
        test::writeBytes(project / "Ableton Project Info/Project.cfg", "x");
        fs::create_directories(project / "_MultiTracks");
        set.write(project / "Song.als");
        return project / "Song.als";
    }

    /// A small set written into a plain folder (its card lies in the Cards folder).
    fs::path smallSet(const std::string& name, const std::string& tracks, const std::string& afterTracks)
    {
        // The name becomes the file name, so one test can keep several sets side by side as long
        // as their names differ.
        const fs::path file = dir / "Sets" / (name + ".als");
        fs::create_directories(file.parent_path());
        test::parseSet(tracks, afterTracks).write(file);
        return file;
    }
};

}  // namespace

// The rebuild gets no caller inputs and no card has been written by the test, so what the card
// holds has to come from the imported set or be a default.
TEST_F(SongCardRebuild, CardOfAnImportedDownloadHoldsWhatItsSetHolds)
{
    fixtures::DownloadSpec spec;
    spec.seconds = 12;
    const auto download = fixtures::writeDownload(dir / "downloads", spec);
    MultiTracksImporter::BuildParameters parameters;
    parameters.downloadSet = download.set;
    parameters.skeleton = MultiTracksImporter::skeletonURL();
    parameters.outputFolder = dir / "out";
    const fs::path set = MultiTracksImporter::build(parameters).alsURL;

    const songcard::SongCard card = rebuildSongCard(set, {}, defaults);
    EXPECT_EQ(card.version, 18);
    // The import turns the first locator into the song's title; the others are its sections.
    EXPECT_EQ(card.sections, (std::vector<songcard::CueRec>{{4, "Verse"}, {8, "Chorus"}}));
    // The download turns 6/8 at beat 8, so its song ends on the 6/8 bar line 17.
    EXPECT_EQ(card.songMap, (std::vector<songcard::MapSection>{{"Verse", 4, 8, 2, 1, -1}, {"Chorus", 8, 17, 3, 3, -1}}));
    // Two tempo points make one change: the point at beat 0 is the song's starting tempo, which
    // alsTempo repeats, and only the step to 96 at beat 4 is counted in alsTempoChanges.
    EXPECT_EQ(card.tempoMap, (std::vector<songcard::TempoRec>{{0, 72}, {4, 96}}));
    EXPECT_EQ(card.meterMap, (std::vector<songcard::MeterPointRec>{{0, 201}, {8, 302}}));
    // Holds the same points as meterMap with the meter spelled out, so 201 at beat 0 is "4/4" and
    // 302 at beat 8 is "6/8".
    EXPECT_EQ(card.mapMeter, (std::vector<songcard::MeterRec>{{0, "4/4"}, {8, "6/8"}}));
    EXPECT_EQ(card.alsTimeSig, "4:4");
    EXPECT_EQ(card.alsTempo, 72);
    EXPECT_EQ(card.alsTempoChanges, 1);
    EXPECT_EQ(card.guide, "audio");
    EXPECT_EQ(card.click, "audio");
    // The guide here is an audio stem, so there are no guide clips that could give cues.
    EXPECT_TRUE(card.cues.empty());
    EXPECT_EQ(card.liveMajor, 12);
    EXPECT_EQ(card.missingMedia, 0);
    EXPECT_FALSE(card.isMultiTracks) << "the imported set is no download's own set";

    // Click and guide stems are control lanes, not song tracks.
    std::vector<std::string> trackNames;
    // None of these stems carries a tag in its name, so the raw name and the shown name agree. The
    // template song covers the case where they differ.
    for (const songcard::TrackRec& track : card.tracks) {
        trackNames.push_back(track.name);
        EXPECT_EQ(track.rawName, track.name);
        EXPECT_EQ(track.kind, "AudioTrack");
    }
    EXPECT_EQ(trackNames, (std::vector<std::string>{"Drums", "Keys", "Bass", "Pad"}));
    ASSERT_EQ(card.returns.size(), 1u);
    // All four song tracks feed the one return, and the return lists them under their shown names
    // in track order.
    EXPECT_EQ(card.returns[0].stems, trackNames);
    EXPECT_EQ(card.returns[0].output, "Main");
    EXPECT_EQ(card.returnsUsed, std::vector<bool>{false});
    std::vector<std::string> laneNames;
    for (const auto& lane : card.controlLanes) laneNames.push_back(lane.name);
    EXPECT_EQ(laneNames, (std::vector<std::string>{"SONG TITLE", "Click", "Guide"}));

    // Written beside nothing of the download: a set outside a project keeps its card in the
    // Cards folder.
    const auto stored = songcard::readSongCard(set, environment);
    // Reading the card back and comparing it whole shows that each compared field survives being
    // written to the file.
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, card);
    EXPECT_EQ(library::existingSongCardURL(set, environment), library::libraryCardURL(set, environment));
}

// The expected sections and tempo are read from the finished set with the liveset readers, so they
// follow what the build wrote. A few literal values pin the points that the job itself fixes.
TEST_F(SongCardRebuild, CardOfASongBuiltFromADownloadHoldsWhatItsSetHolds)
{
    test::TemporaryLibrary home;
    fixtures::DownloadSpec spec;
    spec.seconds = 12;
    const fixtures::Download download = fixtures::writeDownload(dir / "downloads", spec);
    songbuild::DownloadBuild job;
    job.downloadSet = download.set;
    job.settings.templateSet = MultiTracksImporter::tracksTemplateURL();
    job.settings.libraryFolder = dir / "Library";
    job.settings.meta = {.title = "Fixture Song", .artist = "Test Band", .key = "Ab", .bpm = 72, .timeSig = "4/4"};
    job.guideCues = {{"VERSE", 8, std::nullopt}};
    songbuild::BuildServices services;
    services.userLibrary = home.library();
    const fs::path set = songbuild::buildFromMultiTracks(job, services);
    // This build uses the library of `home`, not the fixture's own. Both the defaults and the
    // environment have to move there, or the rebuild and the later card lookup would work with
    // another library than the build did.
    GuidePack::setUserLibraryFromDefaults(defaults, home.library());
    environment.userLibrary = home.library();

    CardInputs inputs;
    // Where a song came from is handed in by the caller: the name of the download folder and a
    // signature made from that folder.
    inputs.source = download.folder.filename().string();
    inputs.sourceSig = songcard::sourceSignature(download.folder);
    const songcard::SongCard card = rebuildSongCard(set, inputs, defaults);

    const ALSDocument document = ALSDocument::load(set);
    const pugi::xml_node root = document.root();
    std::vector<songcard::CueRec> sections;
    for (const liveset::TimedName& clip : liveset::clipsOnTrack(root, "SECTIONS +CC")) sections.push_back({clip.beat.beats(), clip.name});
    ASSERT_FALSE(sections.empty());
    EXPECT_EQ(card.sections, sections);
    EXPECT_EQ(card.sections.front(), (songcard::CueRec{0, "INTRO"}));
    // The one cue is the one the job asked for, at beat 8. It comes back through the clip the
    // build wrote on the guide lane.
    EXPECT_EQ(card.cues, (std::vector<songcard::CueRec>{{8, "VERSE"}}));
    std::vector<songcard::TempoRec> tempo;
    for (const TempoMap::Point& point : liveset::tempoEvents(root)) tempo.push_back({point.beat, point.bpm});
    EXPECT_EQ(card.tempoMap, tempo);
    EXPECT_EQ(card.meterMap, (std::vector<songcard::MeterPointRec>{{0, 201}, {8, 302}}));
    EXPECT_EQ(card.mapMeter, (std::vector<songcard::MeterRec>{{0, "4/4"}, {8, "6/8"}}));
    EXPECT_EQ(card.songMap.back().endBeat, 17) << "the SONG END the build placed";
    EXPECT_EQ(card.guide, "drumRack");
    EXPECT_EQ(card.click, "drumRack");
    EXPECT_FALSE(card.guidePads.empty());
    std::vector<std::string> raw;
    for (const songcard::TrackRec& track : card.tracks) raw.push_back(track.rawName);
    // The raw name keeps the bracketed tag that the shown name drops: "Drums [noshift]" is listed
    // as "Drums".
    EXPECT_EQ(raw, (std::vector<std::string>{"Drums [noshift]", "Keys", "Bass", "Pad"}));
    EXPECT_EQ(card.tracks[0].name, "Drums");
    EXPECT_EQ(card.sourceSig, songcard::sourceSignature(download.folder));
    EXPECT_FALSE(card.sourceSig.empty());

    // A built song keeps its card beside its set.
    const fs::path cardFile = set.parent_path() / (set.stem().string() + ".selvycore.json");
    ASSERT_TRUE(fs::is_regular_file(cardFile));
    EXPECT_EQ(songcard::decodeSongCard(test::readBytes(cardFile)), card);
    EXPECT_TRUE(songcard::readSongCardWithDate(set, 18, environment));
}

TEST_F(SongCardRebuild, CardOfATemplateSongHoldsItsLanesRacksAndMap)
{
    const fs::path set = templateSong();
    // Taken before the rebuild and compared byte for byte at the end, to show that making a card
    // only reads the set.
    const std::string setBytes = test::readBytes(set);
    const songcard::SongCard card = rebuildSongCard(set, {}, defaults);

    EXPECT_EQ(card.sections, (std::vector<songcard::CueRec>{{0, "Intro"}, {16, "Verse"}, {48, "Chorus"}}));
    EXPECT_EQ(card.cues, (std::vector<songcard::CueRec>{{12, "VERSE"}, {44, "CHORUS"}})) << "unnamed and blank clips are no cues";
    ASSERT_EQ(card.songMap.size(), 3u);
    // Bars through the meter change: 4/4 up to beat 48 (bar 13), then 3/4.
    EXPECT_EQ((std::vector<int64_t>{card.songMap[0].bar, card.songMap[1].bar, card.songMap[2].bar}), (std::vector<int64_t>{1, 5, 13}));
    // Only whole bars count. Intro has 16 / 4 = 4 and Verse 32 / 4 = 8, while Chorus runs 32 beats
    // in 3/4, which is ten bars and two beats, and so gets 10.
    EXPECT_EQ((std::vector<int64_t>{card.songMap[0].barCount, card.songMap[1].barCount, card.songMap[2].barCount}),
              (std::vector<int64_t>{4, 8, 10}));
    EXPECT_EQ(card.songMap[2].endBeat, 80);
    // Sections taken from locators have the colour -1 in these tests, so a value of 0 or more
    // shows that the colour was read from the clips.
    EXPECT_GE(card.songMap[0].color, 0) << "the section clips' colour";
    EXPECT_EQ(card.meterMap, (std::vector<songcard::MeterPointRec>{{0, 201}, {48, 200}}));
    EXPECT_EQ(card.mapMeter, (std::vector<songcard::MeterRec>{{0, "4/4"}, {48, "3/4"}}));

    EXPECT_EQ(card.guide, "drumRack");
    EXPECT_EQ(card.click, "drumRack");
    std::vector<std::string> pads;
    // The pads come out in alphabetical order because clickPads is a map keyed by pad name, so
    // this list says nothing about their order in the rack.
    for (const auto& [pad, sample] : card.clickPads) pads.push_back(pad);
    EXPECT_EQ(pads, (std::vector<std::string>{"ACCENT", "EIGHTH", "QUARTER", "SIXTEENTH"}));
    EXPECT_NE(std::find(card.guidePads.begin(), card.guidePads.end(), "VERSE"), card.guidePads.end());
    EXPECT_TRUE(std::is_sorted(card.guidePads.begin(), card.guidePads.end()));

    ASSERT_EQ(card.tracks.size(), 1u);
    // The shown name loses both the tag and the number after it, and the tag is matched in this
    // spelling as well as in lower case.
    EXPECT_EQ(card.tracks[0].name, "Bass");
    EXPECT_EQ(card.tracks[0].rawName, "Bass [NoShift] 2");
    // Guards the lookup on the next line. A negative index would turn into a huge value in the
    // cast and fail here too.
    ASSERT_LT(static_cast<size_t>(card.tracks[0].returnIndex), card.returns.size());
    EXPECT_EQ(card.returns[card.tracks[0].returnIndex].stems, std::vector<std::string>{"Bass"});
    EXPECT_EQ(card.returnsUsed.size(), card.returns.size());

    // The three guide lanes have to come first and in this order; further lanes may follow them.
    ASSERT_GE(card.mapLanes.size(), 3u);
    EXPECT_EQ(card.mapLanes[0].name, "+GUIDE");
    EXPECT_EQ(card.mapLanes[1].name, "+LOOPGUIDE");
    EXPECT_EQ(card.mapLanes[2].name, "+JUMPGUIDE");
    std::vector<std::string> guideClips;
    // The lane's clip list may hold unnamed and blank clips, which `cues` leaves out, so they are
    // skipped before the names are compared.
    for (const songcard::MapClipRec& clip : card.mapLanes[0].clips)
        if (!clip.name.empty() && clip.name != "  ") guideClips.push_back(clip.name);
    EXPECT_EQ(guideClips, (std::vector<std::string>{"VERSE", "CHORUS"}));
    std::vector<std::string> lyricLanes;
    for (const songcard::LaneRec& lane : card.lyricLanes) lyricLanes.push_back(lane.name);
    EXPECT_EQ(lyricLanes, (std::vector<std::string>{"Lyrics +LYRICS", "Numbers +LYRICS"}));
    // Looks for the lane anywhere in the list, so its position among the control lanes is not
    // fixed by this test.
    bool sectionsLane = false;
    for (const auto& lane : card.controlLanes) sectionsLane |= lane.name == "SECTIONS +CC" && lane.kind == "MidiTrack";
    EXPECT_TRUE(sectionsLane);
    EXPECT_TRUE(card.locatorsNeedNaming) << "the locators do not carry the sections' names yet";

    // The card lies beside the built song's set and the set was not touched.
    const fs::path cardFile = set.parent_path() / "Song.selvycore.json";
    ASSERT_TRUE(fs::is_regular_file(cardFile));
    const auto stored = songcard::decodeSongCard(test::readBytes(cardFile));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, card);
    EXPECT_EQ(stored->version, 18);
    EXPECT_EQ(test::readBytes(set), setBytes);
}

// Both the pad's sound and the click family are worked out from the sample paths in the rack, so
// the cases vary just those paths and the pad names.
TEST_F(SongCardRebuild, ClickPadsAndFamilySayWhatThePadsPlay)
{
    // A built song whose click pads were pointed at the stock clicks where they lie.
    ASSERT_FALSE(GuidePack::installStockClicks(library).empty());
    const fs::path built = templateSong();
    {
        ALSDocument set = ALSDocument::load(built);
        // The count is the number of pads that were pointed elsewhere: accent, quarter, eighth and
        // sixteenth. With fewer, the first case below would test a half-changed rack.
        ASSERT_EQ(racks::repointClickSamples(set.root(), GuidePack::clickSamplesFolderURL(library), "Classic", library), 4);
        set.write(built);
    }
    // Forward slashes on each platform and a closing slash, so a file name can simply be appended.
    const std::string stock = (GuidePack::clickSamplesFolderURL(library) / "Classic").generic_string() + "/";
    // Builds a set with a single CLICK track whose pads are named after their notes, counting up
    // from 36. That is why the expected maps below are keyed "36" and "37".
    const auto clickSet = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& pads) {
        std::string xml;
        int note = 36;
        for (const auto& [relativePath, path] : pads) {
            xml += test::drumPadXML(std::to_string(note), note, relativePath, path);
            ++note;
        }
        return smallSet(name, test::trackXML("MidiTrack", "CLICK", "", test::drumRackXML(xml)), "");
    };
    struct Case {
        const char* what;
        fs::path set;
        std::map<std::string, std::string> pads;
        const char* family;
    };
    // The number at the end of a file name is dropped, so "quarter-2.wav" plays "quarter". In the
    // old name form the relative path decides even when the absolute one names another file, and
    // the family is the middle part of the name. A pad without a sample stays in the map with an
    // empty sound. The sets are written while this table is built.
    const std::vector<Case> cases = {
        {"built on the stock clicks", built,
         {{"ACCENT", "accent"}, {"QUARTER", "quarter"}, {"EIGHTH", "eighth"}, {"SIXTEENTH", "sixteenth"}}, "Classic"},
        {"absolute stock paths", clickSet("Stock", {{"", stock + "accent.wav"}, {"", stock + "quarter-2.wav"}}),
         {{"36", "accent"}, {"37", "quarter"}}, "Classic"},
        {"old name form",
         clickSet("Named", {{"Samples/Imported/New Click - Woodblock - Accent.wav", "/elsewhere/x.wav"},
                            {"Samples/Imported/New Click - Woodblock - Quarter-2.wav", ""}}),
         {{"36", "New Click - Woodblock - Accent"}, {"37", "New Click - Woodblock - Quarter"}}, "Woodblock"},
        {"no sample named", clickSet("Bare", {{"", ""}}), {{"36", ""}}, ""},
    };
    for (const Case& c : cases) {
        const songcard::SongCard card = rebuildSongCard(c.set, {}, defaults);
        EXPECT_EQ(card.clickPads, c.pads) << c.what;
        EXPECT_EQ(card.clickFamily, c.family) << c.what;
    }
}

// Three rebuilds of one set build on each other: the first stores the caller's values, the second
// passes none and must find them in the stored card, the third overrides them again.
TEST_F(SongCardRebuild, CallerInputsWinAndTheStoredCardFillsTheRest)
{
    const fs::path set = templateSong();
    CardInputs first;
    first.voice = "Dutch Female";
    first.loopGuide = false;
    first.updated = "2025-03-01T18:20:05Z";
    first.source = "Song - Band - Ab - 72 BPM";
    first.sourceSig = "abc123";
    // The leading # is not part of a tag: "#Live" is stored as "Live".
    first.tags = std::vector<std::string>{"#Live", "slow"};
    first.tagsInTitle = false;
    songcard::SongCard card = rebuildSongCard(set, first, defaults);
    EXPECT_EQ(card.voice, "Dutch Female");
    EXPECT_FALSE(card.loopGuide);
    EXPECT_TRUE(card.jumpGuide) << "a first build without a switch has its lanes";
    EXPECT_EQ(card.tags(), (std::vector<std::string>{"Live", "slow"}));
    EXPECT_EQ(card.guideFamily, "Dutch Female") << "no guide library: the voice";

    // The Library adds a colour, an arrangement and something a newer version wrote.
    const fs::path cardFile = library::songCardURL(set, environment);
    // The file is edited as plain JSON, because the additions include a key and an array entry
    // that a SongCard would not hold.
    songcard::CardJSON json = songcard::CardJSON::parse(test::readBytes(cardFile));
    json["color"] = "red";
    json["arrangements"] = songcard::CardJSON::parse(R"([{"name": "Short", "viaAbleSet": true}, "damaged"])");
    json["newerKey"] = {{"x", 1}};
    test::writeBytes(cardFile, json.dump());

    // Empty inputs mean "not given", so voice, switches, source and tags are taken from the stored
    // card instead of being reset.
    card = rebuildSongCard(set, {}, defaults);
    EXPECT_EQ(card.voice, "Dutch Female");
    EXPECT_FALSE(card.loopGuide);
    EXPECT_EQ(card.source, "Song - Band - Ab - 72 BPM");
    EXPECT_EQ(card.sourceSig, "abc123");
    EXPECT_EQ(card.tags(), (std::vector<std::string>{"Live", "slow"}));
    EXPECT_EQ(card.storedTagsInTitle, false);
    EXPECT_EQ(card.color(), "red");
    // The string "damaged" is no arrangement and is left out of the decoded list, yet it has to
    // stay in the file, as the check on the second array entry below shows.
    ASSERT_EQ(card.arrangements.size(), 1u);
    EXPECT_EQ(card.arrangements[0].name, "Short");
    EXPECT_EQ(card.updated, "") << "the time stamp is always the caller's";
    json = songcard::CardJSON::parse(test::readBytes(cardFile));
    EXPECT_EQ(json["newerKey"], songcard::CardJSON::parse(R"({"x": 1})"));
    EXPECT_EQ(json["arrangements"][1], "damaged");

    // An input that is given wins even when its value is empty or the default. The empty tag list
    // clears the stored tags rather than counting as missing, and setting tagsInTitle to true
    // leaves no stored value behind.
    CardInputs switches;
    switches.loopGuide = true;
    switches.tags = std::vector<std::string>{};
    switches.tagsInTitle = true;
    card = rebuildSongCard(set, switches, defaults);
    EXPECT_TRUE(card.loopGuide);
    EXPECT_FALSE(card.storedTags);
    EXPECT_FALSE(card.storedTagsInTitle);
}

TEST_F(SongCardRebuild, AnUnreadableSetNeverReplacesAGoodCard)
{
    test::writeBytes(dir / "Sets/Broken.als", "not a set");
    const fs::path set = dir / "Sets/Broken.als";
    EXPECT_EQ(rebuildSongCard(set, {}, defaults), songcard::SongCard{}) << "no card: an empty one";
    EXPECT_FALSE(library::existingSongCardURL(set, environment)) << "and nothing written";

    songcard::SongCard stored;
    // An older version than the 18 a rebuild writes, so the stored card would no longer be equal
    // if it were stamped anew.
    stored.version = 17;
    stored.voice = "English Female";
    ASSERT_TRUE(songcard::writeSongCard(*encodeSongCard(stored), set, environment));
    const fs::path cardFile = library::songCardURL(set, environment);
    // Moves the file's time back by an hour, so that a rewrite shows as a changed time even where
    // file times are coarse.
    fs::last_write_time(cardFile, fs::last_write_time(cardFile) - 1h);
    const auto date = fs::last_write_time(cardFile);
    CardInputs inputs;
    inputs.voice = "Other";
    // The caller's voice is ignored too: with no readable set, the stored card comes back whole
    // and is not merged with anything.
    EXPECT_EQ(rebuildSongCard(set, inputs, defaults), stored);
    EXPECT_EQ(fs::last_write_time(cardFile), date);
    // Here the two entry points differ. This one returns nothing for an unreadable set, while
    // rebuildSongCard falls back to the stored card or an empty one.
    EXPECT_FALSE(songCardFromSet(set, inputs, defaults));
}

// The locator names cover the clean-up: the one with braces at beat 0 gives no section, the
// leading > and the outer spaces are stripped, and "song end" is no section in either spelling.
// Chorus therefore runs from 16 to 40, which is 24 beats or 6 bars.
TEST_F(SongCardRebuild, SectionsComeFromTheLocatorsWhenThereAreNoSectionClips)
{
    const fs::path set = smallSet("Locators", test::trackXML("MidiTrack", "CLICK"),
                                  locatorsXML({{"0", "Intro {Artist}"}, {"8", "&gt;Verse"}, {"16", " Chorus "}, {"24", "song end"},
                                               {"40", "SONG END"}}));
    const auto card = songCardFromSet(set, {}, defaults);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->sections, (std::vector<songcard::CueRec>{{8, "Verse"}, {16, "Chorus"}}));
    EXPECT_EQ(card->songMap, (std::vector<songcard::MapSection>{{"Verse", 8, 16, 3, 2, -1}, {"Chorus", 16, 40, 5, 6, -1}}))
        << "the later SONG END ends the song";
    // A track called CLICK is not enough. It holds no rack and no audio here, so the click counts
    // as "none".
    EXPECT_EQ(card->guide, "none");
    EXPECT_EQ(card->click, "none");
    // The set has no meter and no tempo of its own, which gives an empty text and 0. The bars
    // above were still counted at four beats each, so beat 8 opens bar 3.
    EXPECT_EQ(card->alsTimeSig, "");
    EXPECT_EQ(card->alsTempo, 0);
    EXPECT_TRUE(card->tempoMap.empty());
    EXPECT_FALSE(library::existingSongCardURL(set, environment)) << "reading a card from a set writes nothing";

    // Without SONG END, a last locator with a blank name ends the song.
    const fs::path blankEnd = smallSet("BlankEnd", "", locatorsXML({{"0", "Intro"}, {"16", "Outro"}, {"36", "   "}}));
    // The blank locator at 36 sets the end but is no section itself: Outro runs 36 - 16 = 20
    // beats, which is 5 bars from bar 5 on.
    EXPECT_EQ(songCardFromSet(blankEnd, {}, defaults)->songMap.back(), (songcard::MapSection{"Outro", 16, 36, 5, 5, -1}));
}

TEST_F(SongCardRebuild, WithoutASongEndTheLastSectionHasNoLength)
{
    const std::string clips = test::clipXML("MidiClip", "0", "Intro") + test::clipXML("MidiClip", "16", "Verse") +
                              test::clipXML("MidiClip", "48", "Chorus");
    const fs::path set = smallSet("NoEnd", test::trackXML("MidiTrack", "SECTIONS +CC", clips), locatorsXML({{"60", "   "}}));
    const auto card = songCardFromSet(set, {}, defaults);
    ASSERT_TRUE(card);
    // Without an end, the last section closes on its own start: Chorus goes from 48 to 48 with 0
    // bars, though it still gets its bar number, 48 / 4 + 1 = 13.
    EXPECT_EQ(card->songMap, (std::vector<songcard::MapSection>{{"Intro", 0, 16, 1, 4, 5}, {"Verse", 16, 48, 5, 8, 5}, {"Chorus", 48, 48, 13, 0, 5}}))
        << "a blank last locator ends only songs without section clips";
}

TEST_F(SongCardRebuild, GuideFamilyAndCueConfirmationsComeFromTheGuideLibrary)
{
    // A family is named by its two folders, such as "Stock/English", and the file names are the
    // cues it speaks. The contents do not matter here, so a single byte is enough.
    const fs::path packs = library / "SelvyCore" / "Guide Samples";
    for (const char* file : {"Stock/English/VERSE.wav", "Stock/English/CHORUS.wav", "Stock/English/INTRO.wav", "Other/Voice/INTRO.wav"})
        test::writeBytes(packs / file, "x");

    // The clips are out of beat order on purpose, since the scorer has to get them sorted. Two of
    // them lie just either side of beat 32 with the same name in different spelling, and the last
    // has no name.
    const std::string guide = test::clipXML("MidiClip", "31.9", "Chorus") + test::clipXML("MidiClip", "32.1", " CHORUS ") +
                              test::clipXML("MidiClip", "8", "Verse") + test::clipXML("MidiClip", "40", nullptr);
    const fs::path set = smallSet("Guided", test::trackXML("MidiTrack", "+GUIDE", guide), locatorsXML({{"0", "Intro"}}));

    // Without a guide stem there is nothing to listen to.
    CueScoringRequest seen;
    // Stands in for listening to the stem: it keeps the request for the checks below and returns
    // one score for each of the four clips.
    auto scorer = [&seen](const CueScoringRequest& request) {
        seen = request;
        return std::vector<float>{0.5f, 0.9f, 0.6f, 0.0f};
    };
    auto card = songCardFromSet(set, {}, defaults, scorer);
    ASSERT_TRUE(card);
    // Stock/English speaks both names used on the lane, Verse and Chorus, while Other/Voice has
    // only INTRO.
    EXPECT_EQ(card->guideFamily, "Stock/English");
    EXPECT_TRUE(card->cueConfirmations.empty());

    // The stem is looked for in the _MultiTracks folder beside the set. Once it exists, the same
    // call reaches the scorer.
    test::writeBytes(set.parent_path() / "_MultiTracks/Guide.wav", "x");
    card = songCardFromSet(set, {}, defaults, scorer);
    ASSERT_TRUE(card);
    EXPECT_EQ(seen.guideStem, set.parent_path() / "_MultiTracks/Guide.wav");
    EXPECT_EQ(seen.family, "Stock/English");
    EXPECT_EQ(seen.windowBeats, 4.0);
    // The threshold is only handed to the scorer. The card keeps scores below it too, such as the
    // 0.5 for Verse.
    EXPECT_EQ(seen.threshold, 0.8f);
    EXPECT_EQ(seen.clips, (std::vector<liveset::TimedName>{{8_beat, "Verse"}, {31.9_beat, "Chorus"}, {32.1_beat, " CHORUS "}, {40_beat, ""}}));
    EXPECT_EQ(seen.cueList.size(), 3u);
    // Scores follow the clips in beat order: Verse 0.5, the two CHORUS 0.9 and 0.6 (one key,
    // the higher score), the unnamed one unheard.
    EXPECT_EQ(card->cueConfirmations, (std::map<std::string, float>{{"8.0|VERSE", 0.5f}, {"32.0|CHORUS", 0.9f}}));
    // Cues keep their names as written, spaces included. Trimming and capitals apply only to the
    // keys of the confirmations.
    EXPECT_EQ(namesOf(card->cues), (std::vector<std::string>{"Verse", "Chorus", " CHORUS "}));

    // The voice in use keeps its place when it speaks as many names.
    CardInputs inputs;
    // Other/Voice speaks neither Verse nor Chorus, so being the voice in use does not help it
    // against a family that speaks both.
    inputs.voice = "Other/Voice";
    EXPECT_EQ(songCardFromSet(set, inputs, defaults)->guideFamily, "Stock/English");
}

// A rewrite that leaves the guide stem and the cues' beats alone hands over the scores heard
// before; the stem is heard again only when they cannot stand for the set as it is now.
TEST_F(SongCardRebuild, ScoresHeardBeforeStandWhileTheFamilyAndTheCuesStay)
{
    const fs::path packs = library / "SelvyCore" / "Guide Samples";
    for (const char* file : {"Stock/English/VERSE.wav", "Stock/English/CHORUS.wav", "Other/Voice/INTRO.wav"}) test::writeBytes(packs / file, "x");
    const std::string guide = test::clipXML("MidiClip", "8", "Verse") + test::clipXML("MidiClip", "32", "Chorus");
    const fs::path set = smallSet("Heard", test::trackXML("MidiTrack", "+GUIDE", guide), locatorsXML({{"0", "Intro"}}));
    test::writeBytes(set.parent_path() / "_MultiTracks/Guide.wav", "x");

    // The old and new scores differ for each cue, so the result shows which of the two the card
    // took. The key at beat 64 has no clip in the set.
    const std::map<std::string, float> before = {{"8.0|VERSE", 0.7f}, {"32.0|CHORUS", 0.8f}, {"64.0|GONE", 0.9f}};
    const std::map<std::string, float> heardNow = {{"8.0|VERSE", 0.5f}, {"32.0|CHORUS", 0.6f}};
    // `family` and `heard` describe the earlier listening: which family was used and which cue
    // keys were covered. `listens` says whether the scorer has to be called again.
    struct Case {
        const char* what;
        std::string family;
        std::set<std::string> heard;
        bool listens;
    };
    // What decides is the set of heard keys, not the scores. In the last case "32.0|CHORUS" has an
    // old score of 0.8 but is not listed as heard, so the stem is listened to again and both
    // scores are replaced, Verse's included.
    for (const Case& c : std::vector<Case>{
             {"same family, every cue heard: the scores stand (a cue gone drops out)", "Stock/English",
              {"8.0|VERSE", "32.0|CHORUS", "64.0|GONE"}, false},
             {"heard by another family", "Other/Voice", {"8.0|VERSE", "32.0|CHORUS"}, true},
             {"a cue that was never heard", "Stock/English", {"8.0|VERSE"}, true},
         }) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        auto scorer = [&calls](const CueScoringRequest&) {
            ++calls;
            return std::vector<float>{0.5f, 0.6f};
        };
        CardInputs inputs;
        inputs.heardCues = CardInputs::HeardCues{c.family, c.heard, before};
        const auto card = songCardFromSet(set, inputs, defaults, scorer);
        ASSERT_TRUE(card);
        // One call covers all clips of the set, so listening again counts as 1 and not as one call
        // for each cue.
        EXPECT_EQ(calls, c.listens ? 1 : 0);
        EXPECT_EQ(card->cueConfirmations, c.listens ? heardNow : (std::map<std::string, float>{{"8.0|VERSE", 0.7f}, {"32.0|CHORUS", 0.8f}}));
    }
}

}  // namespace selvy
