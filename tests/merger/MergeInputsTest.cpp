/*
 * Checks the steps that decide how tracks of several sets come together: their keys and names,
 * which tracks are grouped, shared, promoted or control lanes, and how group and return tracks are
 * built and ordered. Many tests build a small Tracks document from the text helpers, call a step
 * and read names or attributes back. Several steps keep state in maps, lists or counters passed in
 * by the caller, so the order of calls in those tests matters. Nodes are plain handles, so the
 * owning document stays in a local while they are used.
 */
#include "merger/ALSMergerClipAudio.h"
#include "merger/ALSMergerGroups.h"
#include "merger/ALSMergerSelection.h"
#include "merger/MergeInputs.h"

#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/TrackMergeDefaults.h"
#include "liveset/XMLElement.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace selvy {

namespace {

// Wraps the tracks in one root, as a document has a single document element. The caller must keep
// the returned document, which owns the nodes read from it.
std::unique_ptr<pugi::xml_document> tracksOf(const std::string& xml) { return parseFragment("<Tracks>" + xml + "</Tracks>", "tracks"); }

// Writes the name to both EffectiveName and UserName. The defaults give a track outside any group
// and an Id of 1, which repeats when several tracks are joined; where group membership matters,
// the group gets its own Id.
std::string track(const char* tag, const char* name, const char* groupId = "-1", const char* id = "1")
{
    return std::string("<") + tag + " Id=\"" + id + "\"><Name><EffectiveName Value=\"" + name + "\"/><UserName Value=\"" + name +
           "\"/></Name><TrackGroupId Value=\"" + groupId + "\"/></" + tag + ">";
}

// A track without a readable name shows as "?" instead of dropping out, so positions in the list
// still match the tracks.
std::vector<std::string> namesOf(pugi::xml_node tracks)
{
    std::vector<std::string> names;
    for (pugi::xml_node child : XMLElement::childElements(tracks)) names.push_back(ALSMerger::effectiveName(child).value_or("?"));
    return names;
}

}  // namespace

TEST(MergeKeys, JoinAndSplitAtTheSeparator)
{
    // The literal is split because a hex escape runs on over hex digits and would otherwise
    // swallow the A of AudioTrack.
    EXPECT_EQ(ALSMerger::joinKey("Bass", "AudioTrack"), std::string("Bass\x01" "AudioTrack"));
    EXPECT_EQ(ALSMerger::promoteKey(2, "Pads", "MidiTrack"), std::string("2\x01" "Pads\x01" "MidiTrack"));
    // Of three parts the name is the middle one, of two the first, and a key without a separator
    // is its own name. Keys with a song number in front therefore yield the same name as those
    // without.
    EXPECT_EQ(ALSMerger::keyNamePart(ALSMerger::joinKey3("a", "b", "c")), "b");
    EXPECT_EQ(ALSMerger::keyNamePart("plain"), "plain");
    EXPECT_EQ(ALSMerger::keyNamePart(ALSMerger::joinKey("", "x")), "");
    EXPECT_EQ(ALSMerger::lastKeyPart(ALSMerger::joinKey3("a", "b", "c")), "c");
    EXPECT_EQ(ALSMerger::lastKeyPart("plain"), "plain");
    EXPECT_EQ(ALSMerger::keyedSongName("Song", std::string("Ab")), "Song {Key: Ab}");
    // An empty key still gets its braces; an absent one gives no name at all.
    EXPECT_EQ(ALSMerger::keyedSongName("Song", std::string()), "Song {Key: }");
    EXPECT_FALSE(ALSMerger::keyedSongName("Song", std::nullopt));
}

TEST(MergeKeys, ReturnLettersGoOnlyWhenLiveWroteThem)
{
    // The prefix is one capital letter and a hyphen: A and L go, M stays. It also stays when a
    // blank follows or when nothing would be left. A single prefix is removed, so B-C-Room keeps
    // its C.
    const std::pair<const char*, const char*> cases[] = {
        {"A-Reverb", "Reverb"}, {"L-Delay", "Delay"}, {"A- Reverb", "A- Reverb"}, {"M-Verb", "M-Verb"},
        {"AReverb", "AReverb"}, {"A-", "A-"},         {"a-verb", "a-verb"},       {"B-C-Room", "C-Room"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(ALSMerger::stripReturnPrefix(name), expected) << name;
}

TEST(MergeKeys, SongSpecDefaultsAndDisplayName)
{
    const ALSMerger::SongSpec plain("/x/Songs/Amazing.als", 0, std::nullopt, std::nullopt, SongTransition::autoLink());
    EXPECT_FALSE(plain.templateMap);
    EXPECT_FALSE(plain.isClickLoop);
    EXPECT_EQ(plain.displayName(), "Amazing");
    // Here the file stem is passed over for the folder's name, where Amazing.als above gave its
    // own stem.
    const ALSMerger::SongSpec download("/x/Hymn - Band/MULTITRACK.ALS", 0, std::nullopt, std::nullopt, SongTransition::autoLink());
    EXPECT_EQ(download.displayName(), "Hymn - Band");
    const ALSMerger::SongSpec named("/x/a.als", 0, std::string("Named"), std::nullopt, SongTransition::autoLink());
    EXPECT_EQ(named.mergedName(), "Named");
}

TEST(TrackSelection, LevelsOfTracks)
{
    // The indexes below follow this order: a track outside groups, one without children, two
    // members of group 7 and a group track.
    const auto doc = tracksOf(track("AudioTrack", "A") + "<AudioTrack/>" + track("MidiTrack", "Click", "7") +
                              track("AudioTrack", "Bass", "7") + track("GroupTrack", "G"));
    const std::vector<pugi::xml_node> t = XMLElement::childElements(doc->document_element());
    EXPECT_TRUE(ALSMerger::isTopLevelTrack(t[0]));
    EXPECT_TRUE(ALSMerger::isTopLevelTrack(t[1])) << "no TrackGroupId counts as top level";
    EXPECT_TRUE(ALSMerger::isGroupedTrack(t[2]));
    EXPECT_FALSE(ALSMerger::isGroupedStemTrack(t[2])) << "a MIDI click is no stem";
    EXPECT_TRUE(ALSMerger::isGroupedStemTrack(t[3]));
    // A group track is neither top level nor grouped, although its TrackGroupId is -1 like that of
    // track A, so the two predicates are not opposites.
    EXPECT_FALSE(ALSMerger::isTopLevelTrack(t[4]));
    EXPECT_FALSE(ALSMerger::isGroupedTrack(t[4]));
    // The flag adds the element type to the key, which keeps an audio and a MIDI track of one name
    // apart.
    EXPECT_EQ(ALSMerger::trackNameKey("Bass", t[3], false), "Bass");
    EXPECT_EQ(ALSMerger::trackNameKey("Bass", t[3], true), ALSMerger::joinKey("Bass", "AudioTrack"));
}

// The label only names the case in test output; name is the text under test and control the
// expected verdict.
struct ControlNameCase {
    std::string label;
    std::string name;
    bool control = false;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's namespace;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const ControlNameCase& c, std::ostream* out) { *out << c.label; }

class ControlKeywordNames : public ::testing::TestWithParam<ControlNameCase> {};

TEST_P(ControlKeywordNames, KeywordsCountAtTheStartOfAWord)
{
    EXPECT_EQ(ALSMerger::isControlLaneName(GetParam().name), GetParam().control) << GetParam().name;
}

// The negative cases hold a keyword's letters inside a word, as cue in Rescue or osc in Gloss, or
// only a part of one, as TEMP. A plus sign in front does not hide the start of a word, so +GUIDE
// counts.
INSTANTIATE_TEST_SUITE_P(Names, ControlKeywordNames,
                         ::testing::Values(ControlNameCase{"lower case click", "click", true},
                                           ControlNameCase{"guide lane", "+GUIDE", true},
                                           ControlNameCase{"sections lane", "SECTIONS +CC", true},
                                           ControlNameCase{"lyrics lane", "+LYRICS", true},
                                           ControlNameCase{"time sig", "TIME SIG", true},
                                           ControlNameCase{"osc any case", "Osc Out", true},
                                           ControlNameCase{"temp is no tempo", "TEMP", false},
                                           ControlNameCase{"cue inside rescue", "Rescue", false},
                                           ControlNameCase{"osc inside gloss", "Gloss", false},
                                           ControlNameCase{"plain stem", "Bass", false}),
                         test::LabelName{});

TEST(TrackSelection, NoShiftTagsComeOffInAnyCase)
{
    EXPECT_EQ(TrackMergeDefaults::noShiftBaseName("Pad [NoShift]"), "Pad");
    // Taking the tag out leaves two blanks between Pad and Two, and a single pass that turns each
    // pair into one closes the gap. The same pass only brings four blanks down to two.
    EXPECT_EQ(TrackMergeDefaults::noShiftBaseName("Pad [no shift] Two"), "Pad Two");
    EXPECT_EQ(TrackMergeDefaults::noShiftBaseName("A    B"), "A  B") << "one pass halves runs";
    EXPECT_EQ(TrackMergeDefaults::noShiftBaseName("[noshift]"), "");
}

TEST(TrackSelection, NthCandidateCountsEveryRequest)
{
    const auto doc = tracksOf(track("ReturnTrack", "A") + track("ReturnTrack", "B"));
    const std::vector<pugi::xml_node> t = XMLElement::childElements(doc->document_element());
    // Kept by the caller across calls: each request for a key takes the next candidate and raises
    // the count, also past the end of the list. Four requests for two candidates therefore leave
    // 4.
    std::map<std::string, int64_t> counts;
    const std::map<std::string, std::vector<pugi::xml_node>> candidates{{"k", t}};
    EXPECT_EQ(ALSMerger::nthCandidate("k", counts, candidates), t[0]);
    EXPECT_EQ(ALSMerger::nthCandidate("k", counts, candidates), t[1]);
    EXPECT_FALSE(ALSMerger::nthCandidate("k", counts, candidates));
    EXPECT_FALSE(ALSMerger::nthCandidate("k", counts, candidates));
    EXPECT_EQ(counts["k"], 4);
    // An unknown key gives a null node, just like an exhausted one.
    EXPECT_FALSE(ALSMerger::nthCandidate("other", counts, candidates));
}

TEST(TrackSelection, SharedTracksLeaveTheirClipsWithTheHost)
{
    const std::string clips = "<DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events><AudioClip Id=\"1\" Time=\"0\"/>"
                              "<AudioClip Id=\"2\" Time=\"8\"/></Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain>";
    auto withClips = [&clips](const char* tag, const char* name) {
        std::string t = track(tag, name, "5");
        // Inserting before the last closing tag makes the clips' device chain a child of the track
        // itself, behind TrackGroupId.
        t.insert(t.rfind("</"), clips);
        return t;
    };
    const auto doc = tracksOf(withClips("AudioTrack", "Bass") + withClips("AudioTrack", "Bass") + withClips("MidiTrack", "Bass"));
    const std::vector<pugi::xml_node> t = XMLElement::childElements(doc->document_element());
    // Names song 1 as the host of the audio track Bass. The key carries the element type, so the
    // MIDI track of that name has no entry.
    const ALSMerger::ConsolidationPlan plan{{{ALSMerger::joinKey("Bass", "AudioTrack"), 1}}};
    std::map<std::string, pugi::xml_node> hosts;
    std::map<std::string, std::vector<pugi::xml_node>> pool;
    // Hosts and pool hold bare handles; the documents behind them, doc and any kept in holders,
    // must outlive both.
    std::vector<std::shared_ptr<pugi::xml_document>> holders;
    // The host's own copy is not absorbed but recorded in hosts. This call comes first, before
    // song 2 brings its copy.
    EXPECT_FALSE(ALSMerger::absorbSharedTrack(t[0], plan, 1, hosts, pool, holders));
    EXPECT_TRUE(ALSMerger::absorbSharedTrack(t[1], plan, 2, hosts, pool, holders));
    EXPECT_FALSE(ALSMerger::absorbSharedTrack(t[2], plan, 2, hosts, pool, holders)) << "a MIDI track of that name is another track";
    const std::string key = ALSMerger::joinKey("Bass", "AudioTrack");
    EXPECT_EQ(hosts.at(key), t[0]);
    // Two clips and not four: the clips of one track land in the pool, in document order.
    ASSERT_EQ(pool.at(key).size(), 2u);
    EXPECT_STREQ(pool.at(key)[1].attribute("Time").value(), "8");
}

TEST(TrackSelection, PromotedTracksGoToTheMainOutput)
{
    const auto doc = tracksOf(track("MidiTrack", "Pads", "4"));
    pugi::xml_node pads = doc->document_element().first_child();
    std::vector<pugi::xml_node> promoted;
    // The key names song 2, so the same track taken for song 1 is refused. The single entry in
    // promoted at the end shows that this call added nothing.
    EXPECT_FALSE(ALSMerger::takePromotedTrack(pads, {ALSMerger::promoteKey(2, "Pads", "MidiTrack")}, 1, promoted));
    EXPECT_TRUE(ALSMerger::takePromotedTrack(pads, {ALSMerger::promoteKey(2, "Pads", "MidiTrack")}, 2, promoted));
    // Leaving group 4 means writing -1, the value of a track outside any group.
    EXPECT_STREQ(pads.child("TrackGroupId").attribute("Value").value(), "-1");
    EXPECT_EQ(promoted.size(), 1u);
}

TEST(MergeReaders, InitialTempoAndTimeOrder)
{
    // An event at beat 0 does not count as the initial tempo; in the next check the one at
    // -63072000 does, though it stands second in the list.
    EXPECT_FALSE(ALSMerger::firstTempoText({{0, "120"}, {16, "90"}}));
    EXPECT_EQ(ALSMerger::firstTempoText({{0, "128"}, {-63072000, "120"}}), "120");
    const auto doc = parseFragment("<E><F Time=\"8\" Id=\"a\"/><F Time=\"0\"/><F Id=\"\"/><F Time=\"8\" Value=\"x\"/></E>", "events");
    const std::vector<pugi::xml_node> events = XMLElement::childElements(doc->document_element());
    // Positions are the indexes before sorting. A missing Time counts as 0 and ties keep their
    // document order, so 1 comes before 2 and 0 before 3.
    std::vector<size_t> order;
    for (const auto& [position, element] : ALSMerger::sortedByTime(events)) order.push_back(position);
    EXPECT_EQ(order, (std::vector<size_t>{1, 2, 0, 3}));
    // Elements without an Id attribute are skipped, while an empty Id is kept as a text.
    EXPECT_EQ(ALSMerger::idTexts(events), (std::vector<std::string>{"a", ""}));
    // The Time of the middle event is no number, so the event is dropped and two points remain.
    const auto tempo = parseFragment("<E><F Time=\"0\" Value=\"120\"/><F Time=\"x\" Value=\"90\"/><F Time=\"4\" Value=\"90\"/></E>", "tempo");
    const std::vector<TempoMap::Point> points = ALSMerger::tempoMapFromEvents(XMLElement::childElements(tempo->document_element()));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].beat, 4);
    EXPECT_EQ(points[1].bpm, 90);
}

TEST(MergeReaders, UnreadableFilesGiveNothing)
{
    test::TempDir dir;
    // This file exists but holds no set, while missing.als is never created; both must lead to an
    // empty answer and not to an exception.
    test::writeBytes(dir / "bad.als", "not a set");
    EXPECT_FALSE(ALSMerger::hasGroupTracks(dir / "bad.als"));
    EXPECT_FALSE(ALSMerger::templateHasGroupTracks(std::nullopt));
    EXPECT_TRUE(ALSMerger::returnInfosOfSet(dir / "bad.als").empty());
    EXPECT_TRUE(ALSMerger::returnsInUseOfSet(dir / "missing.als").empty());
    EXPECT_FALSE(ALSMerger::songEndOfSet(dir / "bad.als"));
}

// The version selects the template, and scenes is the number of group slots asked for and
// expected.
struct GroupCase {
    std::string label;
    LiveVersion version = LiveVersion::live12;
    int64_t scenes = 0;
};
void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.label; }

class GroupTracks : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupTracks, MadeFromTheTemplateWithShiftedIdsAndOwnSlots)
{
    const GroupCase& c = GetParam();
    // Owns the group node, so it has to outlive the handles taken from it.
    pugi::xml_document holder;
    const int64_t offset = 1'000'000'000;
    // The group's own Id is given as text and used as it is; the offset moves the Ids inside the
    // template.
    pugi::xml_node group = ALSMerger::makeGroupTrack(holder, "Song A", c.scenes, c.version, "1500000001", offset);
    EXPECT_STREQ(group.attribute("Id").value(), "1500000001");
    EXPECT_EQ(ALSMerger::effectiveName(group), "Song A");
    EXPECT_STREQ(group.child("Name").child("UserName").attribute("Value").value(), "Song A");
    const std::vector<pugi::xml_node> slots = XMLElement::childrenNamed(group.child("Slots"), "GroupTrackSlot");
    ASSERT_EQ(static_cast<int64_t>(slots.size()), c.scenes);
    // Slot Ids count up from 0 by position and are not shifted by the offset.
    for (size_t k = 0; k < slots.size(); ++k) EXPECT_EQ(slots[k].attribute("Id").value(), std::to_string(k));
    // Every parameter target moved and stayed distinct; nothing keeps a placeholder.
    std::set<std::string> ids;
    // Counted beside the set, so two targets with the same Id show up as a set smaller than the
    // count.
    size_t targets = 0;
    XMLElement::forEachElement(group, [&](pugi::xml_node node) {
        const std::string_view name = node.name();
        if (name == "Pointee" || name == "AutomationTarget" || name.ends_with("ModulationTarget")) {
            ++targets;
            ids.insert(node.attribute("Id").value());
            // stoll throws when the text does not start with a number, so a textual placeholder
            // left in an Id fails here too. The strict comparison also rules out a target that had
            // 0 in the template.
            EXPECT_GT(std::stoll(node.attribute("Id").value()), offset);
        }
    });
    EXPECT_EQ(ids.size(), targets);
    EXPECT_EQ(targets, c.version == LiveVersion::live12 ? 24u : 21u);
    EXPECT_STREQ(XMLElement::elementAtPath(group, "DeviceChain/Mixer/Sends/TrackSendHolder").attribute("Id").value(),
                 std::to_string(offset).c_str())
        << "the holder's 0 moved too";
    // The freeze slots depend on the version and not on the scenes: 340 in both Live 12 cases,
    // with no scenes or with three, and none for Live 11.
    EXPECT_EQ(XMLElement::childrenNamed(XMLElement::elementAtPath(group, "DeviceChain/FreezeSequencer/ClipSlotList"), "ClipSlot").size(),
              c.version == LiveVersion::live12 ? 340u : 0u);
    // The template text still holds its placeholder after a group was made, so the name was filled
    // in on a copy and the text can serve the next group.
    EXPECT_EQ(ALSMerger::groupTrackTemplate(c.version).find("__GROUP_NAME__") != std::string::npos, true);
}

INSTANTIATE_TEST_SUITE_P(Versions, GroupTracks,
                         ::testing::Values(GroupCase{"live 12 without scenes", LiveVersion::live12, 0},
                                           GroupCase{"live 12 three scenes", LiveVersion::live12, 3},
                                           GroupCase{"live 11 three scenes", LiveVersion::live11, 3}),
                         test::LabelName{});

TEST(WriteReturns, OneSendPerFinalAtTheOffLevel)
{
    // One send holder with two targets. The return below carries it twice, so 5 and 6 repeat
    // before the pass even starts.
    const std::string holder = "<TrackSendHolder Id=\"0\"><Send><Manual Value=\"1\"/><AutomationTarget Id=\"5\"/><ModulationTarget Id=\"6\"/>"
                               "</Send></TrackSendHolder>";
    const auto doc = tracksOf(track("AudioTrack", "Bass") + "<ReturnTrack Id=\"9\"><LomId Value=\"3\"/><Name><EffectiveName Value=\"A-Old\"/>"
                              "<UserName Value=\"\"/></Name><Color Value=\"12\"/><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/Main\"/>"
                              "</AudioOutputRouting><Mixer><Sends>" +
                              holder + holder + "</Sends></Mixer></DeviceChain></ReturnTrack>");
    pugi::xml_node tracks = doc->document_element();
    pugi::xml_document templateHolder;
    // A copy in its own document, because writeReturns replaces the returns it finds in tracks. A
    // handle to the original would be left pointing at a removed node, and the template is needed
    // again for the last call.
    const pugi::xml_node returnTemplate = templateHolder.append_copy(tracks.child("ReturnTrack"));
    ALSMerger::IdSource counter(100);
    // Three finals are given while the template has two send holders, so the pass must write as
    // many holders as there are finals and not just copy the template's.
    ALSMerger::writeReturns(tracks,
                            {{"Verb", "AudioOut/External/S1", -1}, {"Delay", "AudioOut/Main", 20}, {"Room", "AudioOut/Main", 3}},
                            returnTemplate, counter);
    // Each copy moves above the counter and its six send targets follow: nothing repeats.
    std::set<std::string> ids;
    size_t idCount = 0;
    XMLElement::forEachElement(tracks, [&](pugi::xml_node node) {
        // Send holders are left out of the count: their Ids are positions, 0 to 2 in each return,
        // and so repeat from one return to the next.
        if (node.attribute("Id") && std::string_view(node.name()) != "TrackSendHolder") {
            ids.insert(node.attribute("Id").value());
            ++idCount;
        }
    });
    EXPECT_EQ(ids.size(), idCount);
    // Three returns with three holders of two targets each use 18 new Ids, and the Ids of the
    // returns themselves push the counter beyond that.
    EXPECT_GT(counter.last(), 100 + 18);
    const std::vector<pugi::xml_node> returns = XMLElement::childrenNamed(tracks, "ReturnTrack");
    ASSERT_EQ(returns.size(), 3u);
    // A-Old is gone, and the new returns stand behind Bass in the order of the list.
    EXPECT_EQ(namesOf(tracks), (std::vector<std::string>{"Bass", "Verb", "Delay", "Room"}));
    EXPECT_STREQ(returns[0].child("Color").attribute("Value").value(), "12") << "a negative colour keeps the template's";
    EXPECT_STREQ(returns[1].child("Color").attribute("Value").value(), "20");
    // The template's 3 is reset and not carried into the copy.
    EXPECT_STREQ(returns[0].child("LomId").attribute("Value").value(), "0");
    EXPECT_EQ(ALSMerger::outputTarget(returns[0]), "AudioOut/External/S1");
    for (pugi::xml_node ret : returns) {
        const std::vector<pugi::xml_node> sends = XMLElement::childrenNamed(XMLElement::elementAtPath(ret, "DeviceChain/Mixer/Sends"), "TrackSendHolder");
        ASSERT_EQ(sends.size(), 3u);
        for (size_t j = 0; j < sends.size(); ++j) {
            EXPECT_EQ(sends[j].attribute("Id").value(), std::to_string(j));
            // Each send gets this level, although the template's Manual was 1.
            EXPECT_STREQ(XMLElement::elementAtPath(sends[j], "Send/Manual").attribute("Value").value(), "0.0003162277571");
        }
    }
    // An empty list still clears the returns written by the call before.
    ALSMerger::writeReturns(tracks, {}, returnTemplate, counter);
    EXPECT_TRUE(XMLElement::childrenNamed(tracks, "ReturnTrack").empty());
}

TEST(TrackOrders, GroupMembersFollowTheListBehindTheirGroup)
{
    const auto doc = tracksOf(track("GroupTrack", "G", "-1", "7") + track("AudioTrack", "Keys", "7") + track("AudioTrack", "Bass [noshift]", "7") +
                              track("AudioTrack", "Drums", "7") + track("AudioTrack", "Loose"));
    // Bass in the list finds Bass [noshift], so names are compared without the tag. Keys is not in
    // the list and stays ahead of the listed members; Loose is in no group and keeps its place.
    ALSMerger::applyTrackOrder(doc->document_element(), {"Drums", "Bass"});
    EXPECT_EQ(namesOf(doc->document_element()), (std::vector<std::string>{"G", "Keys", "Drums", "Bass [noshift]", "Loose"}));
}

TEST(TrackOrders, ControlLanesTakeTheListOrderWhereTheFirstStood)
{
    const auto doc = tracksOf(track("GroupTrack", "G", "-1", "7") + track("AudioTrack", "GUIDE") + track("AudioTrack", "Keys") +
                              track("MidiTrack", "CLICK") + track("ReturnTrack", "R"));
    // GUIDE is the first control lane, right behind G, so the lanes gather there. CLICK moves up
    // past Keys and, as listed, goes before GUIDE, while the group and the return stay at the two
    // ends.
    ALSMerger::applyControlOrder(doc->document_element(), {"CLICK", "GUIDE"});
    EXPECT_EQ(namesOf(doc->document_element()), (std::vector<std::string>{"G", "CLICK", "GUIDE", "Keys", "R"}));
}

}  // namespace selvy
