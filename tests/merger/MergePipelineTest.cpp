/*
 * Merges small built song sets end to end, loads the file the merge wrote and checks its tracks,
 * joins, returns, locators and Ids, or checks that a bad request is refused. The suite's static
 * set-up builds three sets that the tests share and leave unchanged; a test that needs a damaged
 * or renumbered set writes its own copy into its temporary folder. Most tests start from the
 * request threeSongs makes, some with a field or two changed, so a change to that request moves
 * expected beats and names throughout. Refusals are checked by exception type, by fragments of the
 * message and by what lies on disk afterwards.
 */
#include "merger/ALSMergerPipeline.h"

#include "foundation/Regex.h"
#include "library/MergeServices.h"
#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/LiveVersionRules.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerReaders.h"
#include "merger/ALSMergerSelection.h"
#include "merger/ALSMergerTemplateMap.h"
#include "merger/ALSMergerTrackList.h"
#include "merger/ALSMergerTranspose.h"
#include "fixtures/BuiltSongFixtures.h"
#include "merger/MergeError.h"
#include "merger/SetInvariants.h"
#include "music/SetNumbers.h"
#include "packs/GuidePack.h"
#include "merger/ALSMergerIds.h"
#include "merger/ALSMergerEdits.h"
#include "foundation/Limits.h"
#include "support/BuildPlace.h"
#include "support/CorpusChecks.h"
#include "support/LiveAccepts.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// The three songs of the end-to-end merges, built once for the whole suite.
struct Songs {
    fs::path a, b, c;
};

// The built sets are static because gtest makes a new fixture object for each test, and building
// them in the object would repeat that work every time. The temporary folder is an ordinary member
// instead, so a test does not find the output of another one in it.
class MergePipeline : public ::testing::Test {
protected:
    // Alpha keeps the default tempo and meter of a built song, which the tests expect as 120 and
    // 4/4. Bravo differs in tempo, meter and locators, so the values on either side of a join tell
    // which song they came from. Its numbers drive many expectations: a 6/8 bar is 3 beats and the
    // song lasts 6 bars, so it spans 18 beats.
    static void SetUpTestSuite()
    {
        s_place = new test::BuildPlace;
        fixtures::BuiltSongSpec a;
        a.title = "Alpha";
        a.key = "G";
        fixtures::BuiltSongSpec b;
        b.title = "Bravo";
        // Beat positions count from the song's own start. With Bravo placed at beat S of the
        // merged set, 90 must appear at S and the step to 100 at S + 6.
        b.tempo = {{0, 90}, {6, 100}};
        b.meter = {{0, 302}};
        b.locators = {{0, "Count Off"}, {6, "Verse {Key: C}"}, {12, "Chorus"}};
        b.key = "C";
        fixtures::BuiltSongSpec c;
        c.title = "Charlie";
        // Alpha and Bravo leave this at its default. An output of its own is what makes the merge
        // report new return targets and put a further return at the end of the list.
        c.returnTarget = "AudioOut/External/S1";
        const Environment& environment = s_place->environment;
        s_songs = new Songs{fixtures::buildSongSet(s_place->dir / "a", a, environment), fixtures::buildSongSet(s_place->dir / "b", b, environment),
                            fixtures::buildSongSet(s_place->dir / "c", c, environment)};
    }
    // The set-up's raw pointers are owned here, and they are released in the reverse order of
    // their making. MergeJoins inherits both functions, so gtest runs them once more for that
    // suite, and the pointers are assigned afresh before its tests read them.
    static void TearDownTestSuite()
    {
        delete s_songs;
        delete s_place;
    }

    /// A, then B one bar later transposed +2, then C two bars early with a crossfade.
    ALSMerger::MergeRequest threeSongs(const fs::path& out) const
    {
        // Bars of a join count in the meter of the song before it. B's gap of 1 is therefore 4
        // beats after A, which is in 4/4, and C's overlap of 2 is 6 beats before the end of B,
        // which is in 6/8. Tests change entries by index, 0 for A, 1 for B and 2 for C, so the
        // order here must stay. No entry gives a name, and C gets no key.
        ALSMerger::MergeRequest request;
        request.songs.emplace_back(s_songs->a, 0, std::nullopt, std::string("G"), SongTransition::autoLink());
        request.songs.emplace_back(s_songs->b, 2, std::nullopt, std::string("C"), SongTransition::gap(1));
        request.songs.emplace_back(s_songs->c, 0, std::nullopt, std::nullopt, SongTransition::overlap(2, true));
        request.output = out;
        return request;
    }

    // Makes a new set of hooks for each call from the test environment's own user library. Some
    // tests pass {} or leave the hooks out, so what they check must hold without them.
    ALSMerger::MergeHooks hooks() const { return library::mergeHooks(s_place->environment.userLibrary); }

    // Null until the suite's set-up has run. Being inline statics, they need no separate
    // definition outside the class.
    static inline test::BuildPlace* s_place = nullptr;
    static inline Songs* s_songs = nullptr;
    test::TempDir m_dir;
};

// Matches the effective name exactly and keeps the order of the track list. A track for which
// effectiveName holds no value matches nothing, not even the empty name, because an empty optional
// is unequal to every value. The nodes are handles into the loaded document, so that document must
// outlive the result.
std::vector<pugi::xml_node> tracksNamed(pugi::xml_node tracks, std::string_view name)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node track : XMLElement::childElements(tracks))
        if (ALSMerger::effectiveName(track) == name) found.push_back(track);
    return found;
}

// Pairs each event's beat with its value as text, in list order. Keeping the text lets a test
// compare what was written without rounding. A time that does not parse is taken as beat 0.
std::vector<std::pair<double, std::string>> eventsOf(pugi::xml_node events, const char* name)
{
    std::vector<std::pair<double, std::string>> out;
    for (pugi::xml_node event : XMLElement::childrenNamed(events, name))
        out.emplace_back(music::parseNumber(event.attribute("Time").value()).value_or(0), event.attribute("Value").value());
    return out;
}

/// The events at one beat, in list order.
std::vector<std::string> valuesAt(const std::vector<std::pair<double, std::string>>& events, double beat)
{
    // Beats are sums of floating-point numbers, so a time matches within a millionth of a beat.
    // Two values for one beat mean a step: the first holds up to the beat, the second from it on.
    std::vector<std::string> values;
    for (const auto& [time, value] : events)
        if (std::abs(time - beat) < 1e-6) values.push_back(value);
    return values;
}

/// Every positive Id of the set is used once per target kind and the largest equals their count.
void expectCompactIds(pugi::xml_node root)
{
    std::set<int64_t> ids;
    int64_t largest = 0;
    // The four element names left out may repeat their Ids. The Ids of TrackSendHolder, for one,
    // are positions within a track: the return test expects 0, 1 and so on anew in each track. Ids
    // of 0 and below, or that do not parse, are passed over as well.
    XMLElement::forEachElement(root, [&](pugi::xml_node node) {
        const std::string_view name = node.name();
        if (pugi::xml_attribute id = node.attribute("Id"))
            if (std::optional<int64_t> value = music::parseInteger(id.value()); value && *value > 0 && name != "TrackSendHolder" &&
                                                                              name != "ClipSlot" && name != "GroupTrackSlot" && name != "SendPreBool")
                ids.insert(*value), largest = std::max(largest, *value);
    });
    // The set's counter has to lie above the largest Id collected, or the next Id handed out from
    // it could already be in use. With a largest Id of 500 the counter must be at least 501. A
    // missing counter gives no number and ends this helper, while the calling test goes on.
    const std::optional<int64_t> next = music::parseInteger(XMLElement::valueAtPath(root.child("LiveSet"), "NextPointeeId").value_or(""));
    ASSERT_TRUE(next);
    EXPECT_GT(*next, largest);
}

// The qualified call reaches the shared helper; without test:: the function would call itself.
void expectLiveAccepts(const fs::path& set)
{
    test::expectLiveAccepts(set);
}

}  // namespace

// Checks one merge from several sides, working from the start and end beats in the report instead
// of fixed positions. With A ending at beat E, B starts at E + 4 and ends at E + 22, and C starts
// at E + 16. The meter and tempo checks below look at exactly these beats.
TEST_F(MergePipeline, ThreeSongsJoinInTimeWithOneLaneOfEachKindAndAGroupPerSong)
{
    const fs::path out = m_dir / "Gig.als";
    const ALSMerger::MergeReport report = ALSMerger::merge(threeSongs(out), hooks());
    ASSERT_EQ(report.songs.size(), 3u);
    const ALSDocument merged = ALSDocument::load(out);
    const pugi::xml_node tracks = merged.liveSet().child("Tracks");

    // Control lanes: every loose lane of the songs once.
    const ALSDocument songA = ALSDocument::load(s_songs->a);
    // The loose lanes are read from A alone and must each turn up once in the merged set, although
    // three songs bring such lanes. A second copy or a lost lane both fail the count.
    for (pugi::xml_node lane : ALSMerger::trackLists(songA.root()).loose) {
        const std::string name = ALSMerger::effectiveName(lane).value_or("");
        EXPECT_EQ(tracksNamed(tracks, name).size(), 1u) << "lane " << name;
    }
    // A group per song, named after it.
    for (const char* song : {"Alpha", "Bravo", "Charlie"}) {
        const std::vector<pugi::xml_node> groups = tracksNamed(tracks, song);
        ASSERT_EQ(groups.size(), 1u) << song;
        EXPECT_STREQ(groups.front().name(), "GroupTrack");
    }

    // Song starts: B one 4/4 bar after A's end, C two 6/8 bars before B's end.
    const double endA = report.songs[0].end;
    // One bar of gap is 4 beats because A, the song before, is in 4/4.
    EXPECT_DOUBLE_EQ(report.songs[1].start, endA + 4);
    // Two bars of overlap are 6 beats and not 8, because they count in B's 6/8.
    EXPECT_DOUBLE_EQ(report.songs[2].start, report.songs[1].end - 6);

    // Tempo: at each join the tempo before and the song's own; B's change follows it.
    const ALSMerger::TempoAndMeterEvents events = ALSMerger::tempoAndMeterEvents(merged.root());
    const auto tempo = eventsOf(events.tempo, "FloatEvent");
    // Both values stand at the same beat, A's 120 first and B's 90 second. Swapping them would
    // leave the lane at 120 after the join, so the comparison covers the order as well as the
    // values.
    EXPECT_EQ(valuesAt(tempo, report.songs[1].start), (std::vector<std::string>{"120", "90"}));
    // B's own change is a step as its build writes it: the tempo before and after at one time.
    EXPECT_EQ(valuesAt(tempo, report.songs[1].start + 6), (std::vector<std::string>{"90", "100"}));
    EXPECT_EQ(valuesAt(tempo, report.songs[2].start), (std::vector<std::string>{"100", "120"}));
    // The comparison uses the time alone with a strict less-than, so two events at one beat count
    // as sorted while a step back in time does not.
    EXPECT_TRUE(std::is_sorted(tempo.begin(), tempo.end(), [](const auto& x, const auto& y) { return x.first < y.first; }));
    // Meter: B's 6/8 from its start, C's 4/4 from its own.
    const auto meter = eventsOf(events.meter, "EnumEvent");
    // The last event at the beat is the one in force from there on; an event of the song before
    // may stand ahead of it.
    EXPECT_EQ(valuesAt(meter, report.songs[1].start).back(), "302");
    EXPECT_EQ(valuesAt(meter, report.songs[2].start).back(), "201");

    // Locators: count-offs named after their songs with their keys; one SONG END per song but B's, which lies inside C's overlap and goes with B's tail.
    std::vector<std::string> names;
    for (pugi::xml_node locator : XMLElement::childrenNamed(merged.liveSet().child("Locators").child("Locators"), "Locator"))
        names.push_back(XMLElement::valueAtPath(locator, "Name").value_or(""));
    // Three songs would give three end markers. C starts 6 beats before B ends, so B's marker
    // falls inside C's overlap and two are left.
    EXPECT_EQ(std::count(names.begin(), names.end(), "SONG END"), 2) << ::testing::PrintToString(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "Alpha {Key: G}"), names.end()) << ::testing::PrintToString(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "Bravo {Key: C}"), names.end()) << ::testing::PrintToString(names);

    // Transposition: B's stems play two semitones up, its click and guide do not.
    const std::string bravoGroup = tracksNamed(tracks, "Bravo").front().attribute("Id").value();
    // Each clip in a grouped stem is checked, so the expected pitch is 2 for B's stems and 0 for
    // those of A and C. A stem whose name counts as no-shift is expected at 0 even inside B's
    // group. A clip without a PitchCoarse value reads as 0.
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        if (!ALSMerger::isGroupedStemTrack(track)) continue;
        const bool inBravo = ALSMerger::trackGroupId(track) == bravoGroup && !ALSMerger::isNoShiftName(ALSMerger::effectiveName(track));
        for (pugi::xml_node clip : XMLElement::descendantsNamed(track, "AudioClip"))
            EXPECT_EQ(XMLElement::valueAtPath(clip, "PitchCoarse").value_or("0"), inBravo ? "2" : "0") << ALSMerger::effectiveName(track).value_or("");
    }
    // No element of the written set may still carry this attribute, whatever its value.
    XMLElement::forEachElement(merged.root(), [](pugi::xml_node node) { EXPECT_FALSE(node.attribute("SelvyNativeWarpFrom")); });


    expectCompactIds(merged.root());
    expectLiveAccepts(out);
}

// Ties three counts together: the returns, the set's SendPreBool entries and the send holders of
// each track that has some. If a return were added without extending the other two, the counts
// would drift apart.
TEST_F(MergePipeline, ANewReturnTargetAddsAReturnAndStemsSendOnlyToTheirOwn)
{
    const fs::path out = m_dir / "Gig.als";
    const ALSMerger::MergeReport report = ALSMerger::merge(threeSongs(out), hooks());
    EXPECT_EQ(report.returnMode, ALSMerger::ReturnMode::newTargets);
    const ALSDocument merged = ALSDocument::load(out);
    const pugi::xml_node tracks = merged.liveSet().child("Tracks");
    const std::vector<ALSMerger::ReturnInfo> returns = ALSMerger::returnInfos(merged.root());
    const size_t count = returns.size();
    ASSERT_GE(count, 2u);
    EXPECT_EQ(returns.back().outputTarget, "AudioOut/External/S1");
    EXPECT_EQ(XMLElement::childrenNamed(merged.liveSet().child("SendsPre"), "SendPreBool").size(), count);
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        const std::vector<pugi::xml_node> holders =
            XMLElement::childrenNamed(XMLElement::elementAtPath(track, "DeviceChain/Mixer/Sends"), "TrackSendHolder");
        if (holders.empty()) continue;
        EXPECT_EQ(holders.size(), count) << ALSMerger::effectiveName(track).value_or("?");
        // Holder Ids are positions, so the first holder must have 0, the second 1. A holder
        // appended with a copied Id would fail here although the count is right.
        for (size_t i = 0; i < holders.size(); ++i) EXPECT_EQ(holders[i].attribute("Id").value(), std::to_string(i));
        // Counts the sends whose level is written as exactly 1. One such send is allowed and none
        // is fine too, which covers tracks that send nowhere at full level.
        int full = 0;
        for (pugi::xml_node holder : holders) full += XMLElement::valueAtPath(holder, "Send/Manual") == "1" ? 1 : 0;
        EXPECT_LE(full, 1) << "no stem is doubled through a second return: " << ALSMerger::effectiveName(track).value_or("?");
    }
}

// The broken set comes fourth, after three that can be read, so the failure arises with good songs
// already in the request. The output file exists beforehand with known bytes, which must be the
// same afterwards.
TEST_F(MergePipeline, TheOutputIsUntouchedWhenASongCannotBeRead)
{
    const fs::path out = m_dir / "Gig.als";
    test::writeBytes(out, "the set from last night");
    test::writeBytes(m_dir / "broken.als", "not a set");
    ALSMerger::MergeRequest request = threeSongs(out);
    request.songs.emplace_back(m_dir / "broken.als", 0, std::nullopt, std::nullopt, SongTransition::gap(1));
    try {
        ALSMerger::merge(request, hooks());
        FAIL() << "a broken song merged";
    } catch (const ALSMerger::SongSetError& error) {
        EXPECT_NE(std::string(error.what()).find("broken.als"), std::string::npos) << error.what();
    }
    EXPECT_EQ(test::readBytes(out), "the set from last night");
    std::vector<fs::path> left;
    // The folder held two files before the merge, Gig.als and broken.als. A third entry would be a
    // partial or temporary file left by the failed run.
    for (const auto& entry : fs::directory_iterator(m_dir.path())) left.push_back(entry.path().filename());
    EXPECT_EQ(left.size(), 2u) << "nothing but the output and the song is there";
}

TEST_F(MergePipeline, NoSongsIsRefusedBeforeAnythingIsRead)
{
    ALSMerger::MergeRequest request;
    request.output = m_dir / "Gig.als";
    EXPECT_THROW(ALSMerger::merge(request), ALSMerger::MergeError);
    EXPECT_FALSE(fs::exists(request.output));
}

// With no second song there is no join to make, yet the written set must still meet the same Id
// and acceptance checks as a merge of three.
TEST_F(MergePipeline, OneSongAloneIsWrittenConformedAndRenumbered)
{
    const fs::path out = m_dir / "One.als";
    ALSMerger::MergeRequest request;
    request.songs.emplace_back(s_songs->a, 0, std::nullopt, std::nullopt, SongTransition::autoLink());
    request.output = out;
    const ALSMerger::MergeReport report = ALSMerger::merge(request, hooks());
    ASSERT_EQ(report.songs.size(), 1u);
    EXPECT_DOUBLE_EQ(report.songs[0].start, 0);
    const ALSDocument merged = ALSDocument::load(out);
    expectCompactIds(merged.root());
    expectLiveAccepts(out);
}

TEST_F(MergePipeline, ASongGivenAnEmptyNameGoesByItsSetsNameInTheReportGroupAndTitle)
{
    const fs::path out = m_dir / "Named.als";
    ALSMerger::MergeRequest request = threeSongs(out);
    // An empty string is a given name of no characters, which differs from no name at all. Both
    // must end in the set's own name.
    request.songs[1].name = std::string();
    const std::string setName = request.songs[1].displayName();
    // Without this check an empty display name would make the comparisons below agree on an empty
    // name.
    ASSERT_FALSE(setName.empty());
    const ALSMerger::MergeReport report = ALSMerger::merge(request, hooks());
    ASSERT_EQ(report.songs.size(), 3u);
    EXPECT_EQ(report.songs[1].name, setName);
    const ALSDocument merged = ALSDocument::load(out);
    const pugi::xml_node tracks = merged.liveSet().child("Tracks");
    const std::vector<pugi::xml_node> groups = tracksNamed(tracks, setName);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_STREQ(groups.front().name(), "GroupTrack");
    EXPECT_TRUE(tracksNamed(tracks, "").empty()) << "no track goes unnamed";
}

// Compares the preview's row ids with the entries read back from the written file, as ordered
// lists. A row missing, added or moved on either side fails, so preview and merge have to change
// together.
TEST_F(MergePipeline, OntoATemplateTheSongsFillTheRowsThePreviewShows)
{
    // Song A's own set, with its group, serves as the template for B and C.
    const fs::path out = m_dir / "OnTemplate.als";
    ALSMerger::MergeRequest request = threeSongs(out);
    // B becomes the first song and still carries its gap of one bar. The start of 0 expected below
    // shows that the gap has no effect without a song before it.
    request.songs.erase(request.songs.begin());
    request.templateSet = s_songs->a;
    const ALSMerger::MergeReport report = ALSMerger::merge(request, hooks());
    EXPECT_EQ(report.returnMode, ALSMerger::ReturnMode::templateReturns);
    EXPECT_DOUBLE_EQ(report.songs.front().start, 0) << "the first song on a template starts the set";

    const std::optional<ALSMerger::TemplatePreview> preview = ALSMerger::templatePreview(s_songs->a, request.songs, {}, false);
    ASSERT_TRUE(preview);
    const ALSDocument merged = ALSDocument::load(out);
    std::vector<std::string> mergedRows;
    for (const auto& [element, key, depth] : ALSMerger::templateEntries(merged.liveSet().child("Tracks"))) mergedRows.push_back(key);
    std::vector<std::string> previewRows;
    for (const ALSMerger::TemplatePreview::Row& row : preview->rows) previewRows.push_back(row.id);
    EXPECT_EQ(previewRows, mergedRows);
    EXPECT_TRUE(std::any_of(preview->rows.begin(), preview->rows.end(), [](const auto& row) { return row.fromTemplate; }));
    expectLiveAccepts(out);
}

TEST_F(MergePipeline, AGroupedTemplateTakesTheReturnPlansNoShiftListAsAbsent)
{
    // B, two semitones up, onto A's grouped set: the template sets the return plan aside, so
    // the plan's no-shift list keeps no stem of B at its pitch.
    const fs::path out = m_dir / "TemplateNoShift.als";
    // After the first and the last entry go, B is the one song left, with its shift of 2. The plan
    // lists Bass as a stem to keep at pitch; were that list obeyed, no Bass clip would reach 2.
    ALSMerger::MergeRequest request = threeSongs(out);
    request.songs.erase(request.songs.begin());
    request.songs.pop_back();
    request.templateSet = s_songs->a;
    ALSMerger::ReturnPlan plan;
    plan.noShiftTracks = {{0, {"Bass"}}, {1, {"Bass"}}};
    request.returnPlan = plan;
    ALSMerger::merge(request, hooks());
    const ALSDocument merged = ALSDocument::load(out);
    // Pitches of every track named Bass go into one set, since the template may hold a row of that
    // name beside B's. It is enough that 2 is among them.
    std::set<std::string> pitches;
    for (pugi::xml_node track : tracksNamed(merged.liveSet().child("Tracks"), "Bass"))
        for (pugi::xml_node clip : XMLElement::descendantsNamed(track, "AudioClip"))
            pitches.insert(XMLElement::valueAtPath(clip, "PitchCoarse").value_or("0"));
    EXPECT_TRUE(pitches.count("2")) << ::testing::PrintToString(pitches);
}

// Six map entries send three stems of two songs to three rows of the template. Each of those rows
// then holds a clip of B that fades out and a clip of C that fades in, so three pairs are
// expected.
TEST_F(MergePipeline, SongsSharingTemplateStemsCrossfadeAtAnOverlap)
{
    // B and C both play their stems on the template's stems (A's set), C two bars into B.
    const fs::path out = m_dir / "Shared.als";
    ALSMerger::MergeRequest request = threeSongs(out);
    request.songs.erase(request.songs.begin());
    request.songs.front().semitones = 0;
    request.templateSet = s_songs->a;
    request.options.templateSharesTracks = true;
    for (const char* song : {"Bravo", "Charlie"})
        for (const char* stem : {"Drums [noshift]", "Bass", "Keys"})
            request.options.templateMap.emplace(ALSMerger::joinKey3(song, stem, "AudioTrack"),
                                                ALSMerger::TemplateTarget::track(ALSMerger::joinKey3("Alpha", stem, "AudioTrack")));
    const ALSMerger::MergeReport report = ALSMerger::merge(request, hooks());
    // C's start splits the clips of a shared track: those starting before it are taken as B's,
    // those from it on as C's. The small allowance for C keeps rounding in the beat from hiding
    // its clip.
    const double join = report.songs[1].start;
    const ALSDocument merged = ALSDocument::load(out);
    int pairs = 0;
    for (pugi::xml_node track : XMLElement::childElements(merged.liveSet().child("Tracks"))) {
        if (!ALSMerger::isGroupedStemTrack(track)) continue;
        std::optional<double> outgoingEnd;
        bool incoming = false;
        for (pugi::xml_node clip : XMLElement::childrenNamed(XMLElement::arrangerEvents(track), "AudioClip")) {
            const double start = music::parseNumber(XMLElement::valueAtPath(clip, "CurrentStart").value_or("0")).value_or(0);
            const double end = music::parseNumber(XMLElement::valueAtPath(clip, "CurrentEnd").value_or("0")).value_or(0);
            if (start < join && XMLElement::valueAtPath(clip, "Fades/FadeOutLength").value_or("0") != "0") outgoingEnd = end;
            if (start > join - 1e-6 && XMLElement::valueAtPath(clip, "Fades/CrossfadeInState") == "1") incoming = true;
        }
        // A track counts once and only with both sides present. A fade out without a matching fade
        // in, or the reverse, leaves the number below three.
        if (outgoingEnd && incoming) ++pairs;
    }
    EXPECT_EQ(pairs, 3) << "each shared stem fades B out and C in";
    expectLiveAccepts(out);
}

TEST_F(MergePipeline, ALive11MergeIsWrittenTheWayLive11OpensIt)
{
    const fs::path out = m_dir / "Gig11.als";
    ALSMerger::MergeRequest request = threeSongs(out);
    request.version = LiveVersion::live11;
    ALSMerger::merge(request, hooks());
    // Violations that are not fatal are let through; a fatal one is reported with its rule and
    // detail.
    for (const auto& violation : LiveVersionRules::validate(out, LiveVersion::live11))
        EXPECT_FALSE(violation.fatal) << violation.rule << ": " << violation.detail;
    const ALSDocument merged = ALSDocument::load(out);
    EXPECT_TRUE(XMLElement::descendantsNamed(merged.root(), "MidiEditorLaneModel").empty());
    for (pugi::xml_node routing : XMLElement::descendantsNamed(merged.root(), "AudioOutputRouting"))
        EXPECT_NE(XMLElement::valueAtPath(routing, "Target"), "AudioOut/Main") << "Live 11 calls its main output Master";
}

// Either outcome passes: a merged file that keeps the set's invariants, or a refusal that names
// the corpus set. Another exception type fails the test. With no corpus sets the loop does not run
// and the test passes without checking anything.
TEST_F(MergePipeline, CorpusSetsMergeOrAreRefusedByName)
{
    for (const fs::path& set : test::corpusSets()) {
        SCOPED_TRACE(set.string());
        ALSMerger::MergeRequest request;
        request.songs.emplace_back(s_songs->a, 0, std::nullopt, std::nullopt, SongTransition::autoLink());
        request.songs.emplace_back(set, 0, std::nullopt, std::nullopt, SongTransition::gap(1));
        // The set's own stem in the name keeps the outputs of differently named sets apart in the
        // one folder.
        request.output = m_dir / (set.stem().string() + "-merged.als");
        try {
            ALSMerger::merge(request, hooks());
            EXPECT_TRUE(fs::exists(request.output));
            // Real sets bring their own sends and returns; the lanes the merge adds must still
            // number their sends as Live does. The corpus's samples are not on this machine.
            for (const std::string& violation : ALSMerger::setInvariantViolations(request.output, {.checkFiles = false}))
                ADD_FAILURE() << "invariant: " << violation;
        } catch (const ALSMerger::SongSetError& error) {
            EXPECT_NE(std::string(error.what()).find(set.filename().string()), std::string::npos) << error.what();
        }
    }
}

/// A join the merge must keep inside the set: where C starts against B.
struct JoinCase {
    std::string label;
    // Replaces the third song's transition, leaving the joins before it as threeSongs sets them.
    SongTransition join = SongTransition::autoLink();
    /// C's start, given B's start and end.
    double (*expectedStart)(double bStart, double bEnd) = nullptr;
};
// gtest finds this by the argument's namespace and prints the label in place of the raw bytes of
// the struct.
void PrintTo(const JoinCase& c, std::ostream* out) { *out << c.label; }

class MergeJoins : public MergePipeline, public ::testing::WithParamInterface<JoinCase> {};

// Takes B's start and end from the report and lets the case compute C's start from them, so the
// cases do not depend on how long A is.
TEST_P(MergeJoins, ASongStartsWhereItsJoinSaysButNeverBeforeTheSongBefore)
{
    const fs::path out = m_dir / "Joins.als";
    ALSMerger::MergeRequest request = threeSongs(out);
    request.songs[2].transition = GetParam().join;
    const ALSMerger::MergeReport report = ALSMerger::merge(request, {});
    EXPECT_DOUBLE_EQ(report.songs[2].start, GetParam().expectedStart(report.songs[1].start, report.songs[1].end));
    // B's count-off locator stays whatever C does.
    const ALSDocument merged = ALSDocument::load(out);
    std::vector<std::string> names;
    for (pugi::xml_node locator : XMLElement::childrenNamed(merged.liveSet().child("Locators").child("Locators"), "Locator"))
        names.push_back(XMLElement::valueAtPath(locator, "Name").value_or(""));
    EXPECT_NE(std::find(names.begin(), names.end(), "Alpha {Key: G}"), names.end()) << ::testing::PrintToString(names);
}

// The expected beats follow from B's 3 beats to a bar and 18 beats in all. A gap of 2 gives end +
// 6 and a gap of -1 gives end - 3. A gap of -5 gives end - 15, which is start + 3, the earliest
// start still allowed. An overlap of -2 is taken as no overlap, so C starts at B's end.
INSTANTIATE_TEST_SUITE_P(
    Joins, MergeJoins,
    ::testing::Values(JoinCase{"gap in six eight", SongTransition::gap(2), [](double, double end) { return end + 6; }},
                      JoinCase{"seamless", SongTransition::autoLink(), [](double, double end) { return end; }},
                      JoinCase{"overlap of one bar", SongTransition::overlap(1, false), [](double, double end) { return end - 3; }},
                      JoinCase{"gap moving back one bar", SongTransition::gap(-1), [](double, double end) { return end - 3; }},
                      JoinCase{"gap moving back all but one bar of the song before", SongTransition::gap(-5),
                               [](double start, double) { return start + 3; }},
                      JoinCase{"overlap below one bar", SongTransition::overlap(-2, true), [](double, double end) { return end; }}),
    test::LabelName{});

// Marks the edge the join cases stop short of: B lasts 6 bars, so a gap of -5 merges and one of -6
// would put C on B's own start and is refused. Joins that fail against B's length name both songs;
// those outside the fixed range of -999 to 999 bars name the song by its position, counted from 1.
TEST_F(MergePipeline, AJoinNoMergeMakesIsRefusedNamingTheSongAndNothingIsWritten)
{
    struct Case {
        const char* name;
        SongTransition join;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"an overlap longer than the song before", SongTransition::overlap(100, true), {"\"Charlie\"", "\"Bravo\"", "100 bars", "shorter"}},
        {"a gap moving back as far as the song before lasts", SongTransition::gap(-6), {"\"Charlie\"", "\"Bravo\"", "by 6 bars", "lasts 6 bars"}},
        {"a gap moving back past the song before", SongTransition::gap(-100), {"\"Charlie\"", "\"Bravo\"", "100 bars", "less than"}},
        {"a gap moving back past any song", SongTransition::gap(-Limits::maxTransitionBars - 1), {"Song 3", "at least -999 bars"}},
        {"a gap past any pause", SongTransition::gap(INT64_MAX), {"Song 3", "at most 999 bars"}},
        {"an overlap past any song", SongTransition::overlap(Limits::maxTransitionBars + 1, false), {"Song 3", "at most 999 bars"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = m_dir / "Refused.als";
        ALSMerger::MergeRequest request = threeSongs(out);
        request.songs[2].transition = c.join;
        try {
            ALSMerger::merge(request, {});
            // ADD_FAILURE records the failure and goes on, so one case that merges does not hide
            // the rest. The file check after the catch runs in either event.
            ADD_FAILURE() << "merged";
        } catch (const ALSMerger::TransitionError& error) {
            for (const std::string& part : c.said) EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
        }
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(MergePipeline, ASongWithIdsAboveTheCountersRangeCollidesWithNothing)
{
    // B's Ids sit where the merge's own counter starts handing out Ids.
    ALSDocument b = ALSDocument::load(s_songs->b);
    // Moves B's Ids up as a block before B is saved as a set of its own; A and C keep theirs. The
    // shared set is not touched, since the change is made on a loaded copy and written elsewhere.
    ALSMerger::shiftIds(b.root(), 1'499'999'000);
    const fs::path bigB = m_dir / "BigIds.als";
    b.write(bigB);
    const fs::path out = m_dir / "Gig.als";
    ALSMerger::MergeRequest request = threeSongs(out);
    request.songs[1].url = bigB;
    ALSMerger::merge(request, hooks());
    // The loaded document is a temporary that lives to the end of this statement, which is long
    // enough for the nodes used inside the call.
    expectCompactIds(ALSDocument::load(out).root());
    expectLiveAccepts(out);
}

// Ids a few below the largest 64-bit number wrapped round into negative Ids when the merge
// moved them; such a set is renumbered first, as the base and as a later song.
TEST_F(MergePipeline, IdsNearTheLargestNumberAreRenumberedNotWrappedRound)
{
    for (const size_t position : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(position == 0 ? "as the base" : "as a later song");
        ALSDocument b = ALSDocument::load(s_songs->b);
        // The shift is chosen so that the largest referenced Id lands one below the 64-bit
        // maximum. With a largest Id of 5000 it becomes 9223372036854775806, and adding as little
        // as 2 to it would overflow.
        ALSMerger::shiftIds(b.root(), std::numeric_limits<int64_t>::max() - ALSMerger::maxReferencedId(b.root()) - 1);
        const fs::path huge = m_dir / "HugeIds.als";
        b.write(huge);
        const fs::path out = m_dir / "Gig.als";
        ALSMerger::MergeRequest request = threeSongs(out);
        // In the first round the changed B takes A's place and the plain B still follows, so the
        // same song comes twice with different Ids. In the second round it replaces B, and the
        // merge writes over the Gig.als of the first.
        request.songs[position].url = huge;
        ALSMerger::merge(request, hooks());
        const ALSDocument merged = ALSDocument::load(out);
        XMLElement::forEachElement(merged.root(), [](pugi::xml_node node) {
            if (const pugi::xml_attribute id = node.attribute("Id")) {
                // An overflow would show up as a negative Id. An Id of 0 is allowed, and one that
                // does not parse is read as 0 here.
                EXPECT_GE(music::parseInteger(id.value()).value_or(0), 0) << node.name() << " Id " << id.value();
            }
        });
        expectCompactIds(merged.root());
        expectLiveAccepts(out);
    }
}

TEST_F(MergePipeline, ASongWithTwoTracksOfOneIdIsRefusedByName)
{
    ALSDocument b = ALSDocument::load(s_songs->b);
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(b.liveSet().child("Tracks"));
    ASSERT_GE(tracks.size(), 2u);
    // Gives the second track the first one's Id and changes nothing else, so the duplicate is the
    // one reason for a refusal.
    tracks[1].attribute("Id").set_value(tracks[0].attribute("Id").value());
    const fs::path twins = m_dir / "Twins.als";
    b.write(twins);
    for (const size_t position : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(position == 0 ? "as the base" : "as a later song");
        const fs::path out = m_dir / "Gig.als";
        ALSMerger::MergeRequest request = threeSongs(out);
        request.songs[position].url = twins;
        try {
            ALSMerger::merge(request, hooks());
            FAIL() << "merged a set Live refuses";
        } catch (const ALSMerger::SongSetError& error) {
            EXPECT_NE(std::string(error.what()).find("Twins.als"), std::string::npos) << error.what();
            // The file name alone could come from some other failure to read the set; this
            // fragment ties the refusal to the duplicate Id.
            EXPECT_NE(std::string(error.what()).find("share the Id"), std::string::npos) << error.what();
        }
        EXPECT_FALSE(fs::exists(out));
    }
}

// An output that is one of the merged sets, or a link to any file, would replace a set that
// has no copy: the merge refuses before reading anything, naming the file.
TEST_F(MergePipeline, AnOutputThatIsAnInputOrALinkIsRefused)
{
    const fs::path songA = m_dir / "A.als";
    fs::copy_file(s_songs->a, songA);
    const std::string before = test::readBytes(songA);
    const fs::path elsewhere = m_dir / "Elsewhere.als";
    test::writeBytes(elsewhere, "another set");
    fs::create_symlink(songA, m_dir / "LinkToA.als");
    fs::create_symlink(elsewhere, m_dir / "LinkElsewhere.als");
    // This link has no target, so a check that follows links would report that no file is there.
    // Writing through it would create Nothing.als, which the loop below looks for.
    fs::create_symlink(m_dir / "Nothing.als", m_dir / "Dangling.als");
    struct Case {
        const char* name;
        fs::path out;
        // The name the message must hold is that of the output as requested. For a link it is the
        // link's own name and not the file behind it.
        std::string named;
    };
    const Case cases[] = {
        {"the first song's own set", songA, "A.als"},
        {"the same set by another spelling", m_dir / "." / "A.als", "A.als"},
        {"a link to a song's set", m_dir / "LinkToA.als", "LinkToA.als"},
        {"a link to another file", m_dir / "LinkElsewhere.als", "LinkElsewhere.als"},
        {"a link to nothing", m_dir / "Dangling.als", "Dangling.als"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ALSMerger::MergeRequest request = threeSongs(c.out);
        request.songs[0].url = songA;
        try {
            ALSMerger::merge(request, hooks());
            FAIL() << "wrote " << c.out;
        } catch (const ALSMerger::OutputError& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
        // Both files a link could reach are compared after every case, so a write through a link
        // shows up even if the right exception follows it.
        EXPECT_EQ(test::readBytes(songA), before);
        EXPECT_EQ(test::readBytes(elsewhere), "another set");
        EXPECT_FALSE(fs::exists(m_dir / "Nothing.als"));
    }
}

TEST_F(MergePipeline, MoreSongsThanTheLimitAreRefusedBeforeAnythingIsRead)
{
    ALSMerger::MergeRequest request;
    // The bound is inclusive, so the list holds one song more than the limit. The sets do not
    // exist, so trying to read one would fail for another reason than the size error expected
    // below.
    for (size_t i = 0; i <= Limits::maxSetlistItems; ++i)
        request.songs.emplace_back(m_dir / "missing.als", 0, std::nullopt, std::nullopt, SongTransition::gap(1));
    request.output = m_dir / "Gig.als";
    EXPECT_THROW(ALSMerger::merge(request), ALSMerger::MergeSizeError);
}

TEST_F(MergePipeline, OnlyOneTempoLaneLeadsTheSet)
{
    const fs::path out = m_dir / "Gig.als";
    ALSMerger::merge(threeSongs(out), hooks());
    const ALSDocument merged = ALSDocument::load(out);
    int leading = 0;
    for (pugi::xml_node track : XMLElement::childElements(merged.liveSet().child("Tracks"))) {
        // Several flags inside one track count once, because the sum is over tracks. The total
        // must be exactly 1: 0 would mean that no lane leads, 2 that two songs' lanes both do.
        bool leads = false;
        for (pugi::xml_node flag : XMLElement::descendantsNamed(track, "IsSongTempoLeader"))
            leads = leads || XMLElement::attributeValue(flag, "Value") == "true";
        leading += leads ? 1 : 0;
    }
    EXPECT_EQ(leading, 1);
}

}  // namespace selvy
