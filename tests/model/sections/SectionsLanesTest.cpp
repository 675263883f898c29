// The Sections lanes' contents: the guide lane's cue list, the Loop Guide cues the sections call
// for and how they follow section edits, and the texts clips are shown with.
#include "sections/lanes/SectionsClips.h"
#include "sections/lanes/SectionsLoopGuide.h"
#include "sections/lanes/SectionsPlacement.h"
#include "job/BuildInputs.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kestrova::sections {
namespace {

ConvertJob laneJob(const char* timeSig = "4:4")
{
    ConvertJob job;
    job.isManual = true;
    job.meta.timeSig = timeSig;
    job.meta.bpm = 120;
    return job;
}

SectionsTimeline laneTimeline(const ConvertJob& job)
{
    TimelineSource source;
    source.fileDuration = music::Seconds(120);
    return SectionsTimeline(job, source);
}

std::vector<std::tuple<std::string, double, std::string>> idsBeatsLabels(const std::vector<LaneCue>& cues)
{
    std::vector<std::tuple<std::string, double, std::string>> out;
    for (const LaneCue& cue : cues) out.emplace_back(cue.id, cue.beat, cue.label);
    return out;
}

// ---- Guide lane cue list --------------------------------------------------------------------

TEST(SectionsLaneCues, TwoBarCountInBeforeASectionOnBeatZero)
{
    ConvertJob job = laneJob();
    job.countInOn = true;
    job.countInBars = 2;
    job.sectionNames = {" verse 1\t", "", "Chorus"};
    job.sectionBeats = {0, 8};  // the chorus has no beat: 0
    const ManualCue perf{selvy::Uuid::random(), storedBeat(12), "Hits"};
    job.perfCues = {perf};
    const std::vector<LaneCue> cues = laneCues(job, laneTimeline(job), {});
    using Row = std::tuple<std::string, double, std::string>;
    EXPECT_EQ(idsBeatsLabels(cues), (std::vector<Row>{{"co-pre1", -8, "ONE"},
                                                      {"co-pre2", -6, "TWO"},
                                                      {"co-2", -3, "TWO"},
                                                      {"co-3", -2, "THREE"},
                                                      {"co-4", -1, "FOUR"},
                                                      {"sec-0", -4, "VERSE 1"},
                                                      {"sec-2", -4, "CHORUS"},
                                                      {perf.id.text(), 12, "Hits"}}));
    EXPECT_EQ(cues[5].sectionIndex, 0u);
    EXPECT_TRUE(cues[5].isSection);
    EXPECT_EQ(cues.back().perfID, perf.id);
}

TEST(SectionsLaneCues, CountWordsFollowTheMeter)
{
    struct Case {
        const char* timeSig;
        std::vector<std::string> labels;
        double lastBeat;
    };
    const Case cases[] = {
        {"6:8", {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX"}, -0.5},
        {"9:8", {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"}, -1},
        {"12:8", {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"}, -2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeSig);
        ConvertJob job = laneJob(c.timeSig);
        job.countInOn = true;
        const std::vector<LaneCue> cues = countInLaneCues(job, "en");
        std::vector<std::string> labels;
        for (const LaneCue& cue : cues) labels.push_back(cue.label);
        EXPECT_EQ(labels, c.labels);
        EXPECT_DOUBLE_EQ(cues.back().beat, c.lastBeat);
    }
}

TEST(SectionsLaneCues, AbleSetCuesKeepsOnlyCountInSectionsSpoken)
{
    ConvertJob job = laneJob();
    job.sectionNames = {"COUNT-IN", "Verse", "Chorus"};
    job.sectionBeats = {0, 4, 20};
    job.sectionCueOn = {true, true, false};
    const SectionsTimeline timeline = laneTimeline(job);
    struct Case {
        const char* what;
        int64_t mode;
        bool gateSwitch;
        std::vector<bool> disabled;
    };
    const Case cases[] = {
        {"AbleSet, switch on", 2, true, {false, true, true}},
        {"AbleSet, switch off", 2, false, {false, false, true}},
        {"Drum Rack ignores the switch", 1, true, {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        job.countInSectionsDuringPlayback = c.gateSwitch;
        std::vector<bool> disabled;
        for (const LaneCue& cue : laneCues(job, timeline, LaneCueContext{.guideMode = c.mode})) disabled.push_back(cue.disabled);
        EXPECT_EQ(disabled, c.disabled);
    }
}

TEST(SectionsLaneCues, DownloadShowsItsEnabledDetectedCues)
{
    ConvertJob job = laneJob();
    job.isManual = false;
    job.countInOn = true;
    job.sectionNames = {"Verse 1"};
    job.sectionBeats = {36};  // called out at 32
    job.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(50), "HITS"}};
    GuideCue near;
    near.beat = storedBeat(31.8);
    near.label = "Verse 1";
    near.score = 0.5f;
    GuideCue chorus;
    chorus.beat = storedBeat(64);
    chorus.label = "Chorus";
    chorus.score = 0.95f;
    GuideCue off = chorus;
    off.id = selvy::Uuid::random();
    off.enabled = false;
    job.guideCues = {near, chorus, off};
    LaneCueContext context{.guideMode = 1, .laneLang = "es"};
    context.libraryScores[near.id] = 0.93f;
    const std::vector<LaneCue> cues = laneCues(job, laneTimeline(job), context);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_TRUE(cues[0].isSection);  // 31.8 keys to 32.0
    EXPECT_FALSE(cues[1].isSection);
    EXPECT_FLOAT_EQ(cues[0].score, 0.93f);
    EXPECT_FLOAT_EQ(cues[1].score, 0.95f);
    EXPECT_EQ(cues[1].label, "CORO");
    EXPECT_EQ(cues[0].guideID, near.id);
}

// Where the meter changes at a section, the section is announced in the bar the set plays before
// it, as the build announces it: on a stem-folder song's guide lane and Loop Guide, and where a
// download's detected announcement is told from its other cues.
TEST(SectionsLaneCues, ASectionWhereTheMeterChangesIsAnnouncedInTheBarBeforeIt)
{
    struct Case {
        const char* timeSig;
        MeterStep change;
        double verse;
        double announced;  // the chorus's announcement, one bar of the meter before the change
        double looped;     // the loop guide's cue: one bar of the chorus's own meter before it
    };
    const Case cases[] = {
        {"4:4", {16, 6, 8}, 8, 12, 13},
        {"6:8", {15, 4, 4}, 9, 12, 11},
        {"4:4", {16, 5, 4}, 8, 12, 11},
        // In mid-bar: announced a whole bar of the old meter ahead; the loop guide's cue a bar
        // of 6/8 before the chorus, whatever the bar lines around it.
        {"4:4", {18, 6, 8}, 8, 14, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.change.beat) + " " + std::to_string(c.change.num) + "/" + std::to_string(c.change.den));
        ConvertJob job = laneJob(c.timeSig);
        job.sectionNames = {"Intro", "Verse", "Chorus"};
        job.sectionBeats = {0, c.verse, c.change.beat};
        job.meterChanges = {MeterChange{.beat = storedBeat(c.change.beat), .num = c.change.num, .den = c.change.den}};
        const SectionsTimeline timeline = laneTimeline(job);
        const std::vector<LaneCue> lane = laneCues(job, timeline, {});
        ASSERT_EQ(lane.size(), 3u);
        EXPECT_EQ(lane[2].id, "sec-2");
        EXPECT_DOUBLE_EQ(lane[2].beat, c.announced);
        const std::vector<DerivedLoopCue> loop = derivedLoopGuideCues(job, timeline);
        ASSERT_EQ(loop.size(), 1u);
        EXPECT_DOUBLE_EQ(loop[0].beat, c.looped);

        ConvertJob download = job;
        download.isManual = false;
        download.meterChanges.clear();
        GuideCue announcement;
        announcement.beat = storedBeat(c.announced);
        announcement.label = "Chorus";
        download.guideCues = {announcement};
        TimelineSource source;
        source.fileDuration = music::Seconds(120);
        const auto [num, den] = meterOfText(c.timeSig);
        source.songMeters = {{0, static_cast<int>(num), static_cast<int>(den)}, c.change};
        const std::vector<LaneCue> detected = laneCues(download, SectionsTimeline(download, source), {});
        ASSERT_EQ(detected.size(), 1u);
        EXPECT_TRUE(detected[0].isSection);
    }
}

// A count word on the first section's announcement is not spoken, so the lane does not show it:
// a count-in over the song's own first bar into a section at its end, where the meter may change.
TEST(SectionsLaneCues, ACountWordOnASectionsAnnouncementGivesWay)
{
    for (const bool sixEight : {false, true}) {
        SCOPED_TRACE(sixEight ? "6/8 from the section" : "one meter");
        ConvertJob job = laneJob();
        job.countInOn = true;
        job.countInBeforeSong = false;
        job.sectionNames = {"Intro"};
        job.sectionBeats = {4};
        if (sixEight) job.meterChanges = {MeterChange{.beat = storedBeat(4), .num = 6, .den = 8}};
        using Row = std::tuple<std::string, double, std::string>;
        EXPECT_EQ(idsBeatsLabels(laneCues(job, laneTimeline(job), {})),
                  (std::vector<Row>{{"co-2", 1, "TWO"}, {"co-3", 2, "THREE"}, {"co-4", 3, "FOUR"}, {"sec-0", 0, "INTRO"}}));
    }
}

// ---- Loop Guide -----------------------------------------------------------------------------

TEST(SectionsLoopGuide, DerivesACueOneBarOfTheNextSectionsMeterBeforeIt)
{
    ConvertJob job = laneJob();
    job.sectionNames = {"Intro", " Verse ", "", "Tag", "Chorus", "Bridge", "Outro"};
    job.sectionBeats = {0, 16, 20, 46, 48, 72, 70};
    job.meterChanges = {MeterChange{.beat = storedBeat(60), .num = 6, .den = 8}};
    // Intro at 0 and the blank name never count; Verse's cue is a bar before Tag, which starts
    // in mid-bar; Tag is shorter than a bar before Chorus; Chorus closes a bar of 6/8 before
    // Bridge; Bridge lies after its successor.
    EXPECT_EQ(derivedLoopGuideCues(job, laneTimeline(job)),
              (std::vector<DerivedLoopCue>{{42, "Verse"}, {69, "Chorus"}}));
    EXPECT_EQ(loopGuideKey(43.76, " verse\t"), "44.0|VERSE");

    // A change to 3/4 where the chorus starts: its cue is one 3/4 bar before it.
    job.sectionNames = {"INTRO", "VERSE", "CHORUS", "OUTRO"};
    job.sectionBeats = {0, 16, 48, 80};
    job.meterChanges = {MeterChange{.beat = storedBeat(48), .num = 3, .den = 4}};
    EXPECT_EQ(derivedLoopGuideCues(job, laneTimeline(job)), (std::vector<DerivedLoopCue>{{45, "VERSE"}, {77, "CHORUS"}}));
}

TEST(SectionsLoopGuide, FollowsSectionEditsAndKeepsTheUsersCues)
{
    ConvertJob job = laneJob();
    job.guideModeRaw = 1;
    job.sectionNames = {"Intro", "Verse", "Chorus"};
    job.sectionBeats = {0, 16, 48};
    std::set<std::string> last;
    const auto sync = [&]() { return syncLoopGuideCues(job, laneTimeline(job), true, 1, true, last); };
    const auto lane = [&]() {
        std::vector<std::pair<double, std::string>> out;
        for (const ManualCue& cue : job.loopGuideCues) out.emplace_back(cue.beat.beats(), cue.label);
        return out;
    };
    using Lane = std::vector<std::pair<double, std::string>>;

    ASSERT_TRUE(seedLoopGuideCues(job, laneTimeline(job), 1, true, last));
    EXPECT_EQ(lane(), (Lane{{44, "Verse"}}));
    EXPECT_FALSE(seedLoopGuideCues(job, laneTimeline(job), 1, true, last));  // never reseeded

    const selvy::Uuid seededID = job.loopGuideCues[0].id;
    EXPECT_FALSE(sync());  // nothing changed: no write, ids kept
    EXPECT_EQ(job.loopGuideCues[0].id, seededID);

    job.sectionNames[1] = "BRIDGE";
    EXPECT_TRUE(sync());
    EXPECT_EQ(lane(), (Lane{{44, "BRIDGE"}}));

    // A user cue a hair from the derived beat stands in for it; one 0.01 away does not.
    for (const double userBeat : {43.9995, 43.99}) {
        SCOPED_TRACE(userBeat);
        job.loopGuideCues = {ManualCue{selvy::Uuid::random(), storedBeat(userBeat), "HITS"}};
        last = {"44.0|BRIDGE"};
        sync();
        EXPECT_EQ(lane().front(), (std::pair<double, std::string>{userBeat, "HITS"}));
        EXPECT_EQ(lane().size(), userBeat == 43.9995 ? 1u : 2u);
    }

    // A derived cue moved within its half beat keeps its key: the next edit puts it back.
    job.loopGuideCues = {ManualCue{selvy::Uuid::random(), storedBeat(44.125), "BRIDGE"}};
    last = {"44.0|BRIDGE"};
    EXPECT_FALSE(sync());
    job.sectionNames.push_back("Outro");
    job.sectionBeats.push_back(80);
    EXPECT_TRUE(sync());
    EXPECT_EQ(lane(), (Lane{{44, "BRIDGE"}, {76, "Chorus"}}));

    // A library song, guide mode 0 or a lane that is off: no write, but the keys move on.
    job.sectionNames[2] = "Pre-Chorus";
    const std::vector<ManualCue> before = job.loopGuideCues;
    EXPECT_FALSE(syncLoopGuideCues(job, laneTimeline(job), true, 0, true, last));
    EXPECT_EQ(job.loopGuideCues, before);
    EXPECT_TRUE(last.contains("76.0|PRE-CHORUS"));
    EXPECT_FALSE(syncLoopGuideCues(job, laneTimeline(job), false, 1, true, last));
}

// A song opened from the library keeps the Loop Guide its set holds, wherever its cues lie:
// section edits leave the lane alone while the derived keys follow the sections.
TEST(SectionsLoopGuide, ALibrarySongsLaneIsNeverWrittenBySectionEdits)
{
    ConvertJob job = laneJob();
    job.isManual = false;
    job.loadedFromLibrary = true;
    job.sectionNames = {"Intro", "Verse", "Bridge", "Chorus"};
    job.sectionBeats = {0, 16, 48, 80};
    std::set<std::string> last;
    EXPECT_FALSE(seedLoopGuideCues(job, laneTimeline(job), 1, true, last));
    EXPECT_TRUE(job.loopGuideCues.empty());
    EXPECT_TRUE(last.contains("44.0|VERSE"));
    // The set's cues: one where the derivation puts it, one off it.
    job.loopGuideCues = {ManualCue{selvy::Uuid::random(), storedBeat(44), "Verse"}, ManualCue{selvy::Uuid::random(), storedBeat(78), "Bridge"}};
    const std::vector<ManualCue> stored = job.loopGuideCues;

    struct Edit {
        const char* name;
        std::function<void(ConvertJob&)> change;
        const char* derivedKey;  // one key the sections now call for
    };
    const Edit edits[] = {
        {"renamed", [](ConvertJob& song) { song.sectionNames[1] = "Instrumental"; }, "44.0|INSTRUMENTAL"},
        {"moved a beat", [](ConvertJob& song) { song.sectionBeats[2] = 47; }, "43.0|INSTRUMENTAL"},
        {"and back", [](ConvertJob& song) { song.sectionBeats[2] = 48; }, "44.0|INSTRUMENTAL"},
        {"a section added", [](ConvertJob& song) {
             song.sectionNames.push_back("Outro");
             song.sectionBeats.push_back(96);
         },
         "92.0|CHORUS"},
    };
    for (const int64_t guideMode : {1, 2, 0}) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(edit.name) + " in guide mode " + std::to_string(guideMode));
            ConvertJob song = job;
            edit.change(song);
            EXPECT_FALSE(syncLoopGuideCues(song, laneTimeline(song), true, guideMode, true, last));
            EXPECT_EQ(song.loopGuideCues, stored);
            EXPECT_TRUE(last.contains(edit.derivedKey));
            job = song;
        }
        job.sectionNames = {"Intro", "Verse", "Bridge", "Chorus"};
        job.sectionBeats = {0, 16, 48, 80};
    }
}

// ---- Clip texts -----------------------------------------------------------------------------

CCLane ccLaneOf(int64_t controller, std::size_t points)
{
    CCLane lane;
    lane.controller = controller;
    lane.points.resize(points);
    return lane;
}

std::string testNoteName(int64_t note)
{
    return note == 60 ? "C3" : "N" + std::to_string(note);
}

TEST(SectionsClips, LabelsAndSummaries)
{
    MidiMsg cc;
    cc.isCC = true;
    cc.number = 11;
    MidiMsg note;
    note.number = 60;
    MidiMsg threePoints = cc;
    threePoints.ccLanes = std::vector<CCLane>{ccLaneOf(11, 3)};
    MidiMsg twoLanes = cc;
    twoLanes.ccLanes = std::vector<CCLane>{ccLaneOf(1, 0), ccLaneOf(7, 0)};
    MidiMsg emptyLanes = cc;
    emptyLanes.ccLanes = std::vector<CCLane>{};

    struct Case {
        const char* name;
        std::optional<MidiMsg> midi;
        std::string spot;
        std::string saved;
    };
    const Case cases[] = {
        {" Intro ", threePoints, "Intro \u00B7 CC 11 Custom", "Intro  [CC 11 shaped]"},
        {"", note, "C3  (60)", "note 60"},
        {"\t", std::nullopt, "clip", "(empty)"},
        {"/live/play", std::nullopt, "/live/play", "/live/play"},
        {"", twoLanes, "CC \u00D72", "CC 11 shaped"},
        {"", emptyLanes, "CC 11", "CC 11 shaped"},
        {"Swell", cc, "Swell \u00B7 CC 11", "Swell  [CC 11]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spot);
        CustomSpot spot;
        spot.name = c.name;
        spot.midi = c.midi;
        EXPECT_EQ(spotLabel(spot, testNoteName), c.spot);
        CommandDef saved;
        saved.name = c.name;
        saved.midi = c.midi;
        EXPECT_EQ(savedClipLabel(saved), c.saved);
    }
}

}  // namespace
}  // namespace kestrova::sections
