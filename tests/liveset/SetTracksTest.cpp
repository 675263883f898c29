/*
 * Checks how tracks of a set are found by name, coloured, muted, inserted and classified. Most
 * tests build a small set in memory from XML snippets, pick a track by name prefix, run one
 * operation and read the result back from the same tree. A last group works on files instead:
 * corpus sets, which are skipped when no corpus is present, and temporary folders that stand for
 * song projects. Track nodes are handles into their document, so each document must stay alive
 * while its tracks are in use.
 */
#include "liveset/SetTracks.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"
#include "support/CorpusChecks.h"
#include "SetFixtures.h"

#include <gtest/gtest.h>

namespace selvy {

using namespace liveset;
using test::parseSet;
using test::trackXML;

namespace {

// Turns the tracks into their names in the given order, so one comparison covers both which tracks
// were chosen and how they are ordered.
std::vector<std::string> names(const std::vector<pugi::xml_node>& tracks)
{
    std::vector<std::string> out;
    for (pugi::xml_node track : tracks) out.push_back(trackName(track));
    return out;
}

}  // namespace

TEST(SetTracks, TrackNamedFindsTheFirstTrackWhoseNameStartsWithThePrefix)
{
    // Two near misses come first: +LOOPGUIDE holds GUIDE but does not start with +GUIDE, and
    // +guide differs in case. The third track then wins over the exact +GUIDE behind it, because
    // document order decides and not the closeness of the match.
    const ALSDocument doc = parseSet(trackXML("MidiTrack", "+LOOPGUIDE") + trackXML("MidiTrack", "+guide") +
                                     trackXML("MidiTrack", "+GUIDE Spoken") + trackXML("AudioTrack", "+GUIDE"));
    EXPECT_EQ(trackName(trackNamed(doc.root(), "+GUIDE")), "+GUIDE Spoken");
    // Every name starts with the empty prefix, so the first track is the answer.
    EXPECT_EQ(trackName(trackNamed(doc.root(), "")), "+LOOPGUIDE");
    EXPECT_FALSE(trackNamed(doc.root(), "SECTIONS"));
    EXPECT_FALSE(trackNamed(doc.liveSet(), "+GUIDE")) << "the root element is expected, not LiveSet";
    // A null node gives a null node back, so callers can test the result without checking the
    // input first.
    EXPECT_FALSE(trackNamed(pugi::xml_node(), ""));
}

TEST(SetTracks, TrackNamedTreatsAMissingNameAsEmpty)
{
    const ALSDocument doc = ALSDocument::parse(
        "<Ableton><LiveSet><Tracks><AudioTrack Id='1'/><AudioTrack Id='2'><Name><EffectiveName Value='TEMPO'/></Name></AudioTrack>"
        "</Tracks></LiveSet></Ableton>",
        "test");
    // Track 1 has no Name element at all. It still counts as a track with an empty name, so the
    // empty prefix reaches it while TEMPO passes over it.
    EXPECT_EQ(trackNamed(doc.root(), "").attribute("Id").as_int(), 1);
    EXPECT_EQ(trackNamed(doc.root(), "TEMPO").attribute("Id").as_int(), 2);
}

TEST(SetTracks, TracksWithPrefixListsTheChildrenOfTheFirstTracksElementBelow)
{
    const ALSDocument doc = parseSet(trackXML("AudioTrack", "TEMPO") + trackXML("MidiTrack", "CLICK") + trackXML("AudioTrack", "TEMPO 2"));
    EXPECT_EQ(names(tracksWithPrefix(doc.root(), "TEMPO")), (std::vector<std::string>{"TEMPO", "TEMPO 2"}));
    // Unlike trackNamed, this search accepts any element above Tracks, so starting at LiveSet
    // works as well as starting at the root.
    EXPECT_EQ(names(tracksWithPrefix(doc.liveSet(), "")).size(), 3u);
    EXPECT_TRUE(tracksWithPrefix(doc.root(), "+GUIDE").empty());
    EXPECT_TRUE(tracksWithPrefix(XMLElement::firstChildNamed(doc.liveSet(), "Tracks"), "TEMPO").empty())
        << "the element itself is not searched";
}

TEST(SetTracks, SetTrackColorClampsTheIndexAndColoursAudioClipsOnly)
{
    struct Case {
        std::optional<int> index;
        const char* written;
    };
    // Valid colours run from 0 to 69: 70 is lowered to 69 and -3 is raised to 0. A missing index
    // is written as 69 too.
    for (const Case& c : {Case{12, "12"}, Case{70, "69"}, Case{-3, "0"}, Case{std::nullopt, "69"}}) {
        SCOPED_TRACE(c.written);
        // The second audio clip has a Color element without a Value, which covers adding the
        // attribute and not just overwriting it.
        const std::string clips = test::clipXML("AudioClip", "0", "A") + "<AudioClip Id='1'><Color/></AudioClip>" +
                                  test::clipXML("MidiClip", "4", "M");
        ALSDocument doc = parseSet(trackXML("AudioTrack", "Bass", clips));
        pugi::xml_node track = trackNamed(doc.root(), "Bass");
        setTrackColor(track, c.index, false);
        EXPECT_EQ(XMLElement::valueAtPath(track, "Color"), c.written);
        for (pugi::xml_node clip : XMLElement::descendantsNamed(track, "AudioClip"))
            EXPECT_EQ(XMLElement::valueAtPath(clip, "Color"), c.written) << "the attribute is added when missing";
        // No case writes 5, so reading 5 here means that the MIDI clip kept the colour it came
        // with.
        EXPECT_EQ(XMLElement::valueAtPath(XMLElement::descendantsNamed(track, "MidiClip").front(), "Color"), "5");
        // Passing false for mute must leave the speaker switch on.
        EXPECT_EQ(XMLElement::valueAtPath(track, "DeviceChain/Mixer/Speaker/Manual"), "true");
    }
}

TEST(SetTracks, SetTrackColorMutesButNeverUnmutes)
{
    ALSDocument doc = parseSet(trackXML("AudioTrack", "Click"));
    pugi::xml_node track = trackNamed(doc.root(), "Click");
    // Muting is stored as false in the mixer's Speaker switch. The second call passes false for
    // mute and the switch stays off, so a track that is already silent is not turned on again by
    // recolouring it.
    setTrackColor(track, 4, true);
    EXPECT_EQ(XMLElement::valueAtPath(track, "DeviceChain/Mixer/Speaker/Manual"), "false");
    setTrackColor(track, 4, false);
    EXPECT_EQ(XMLElement::valueAtPath(track, "DeviceChain/Mixer/Speaker/Manual"), "false");

    // A track without the elements is left as it is.
    ALSDocument bare = ALSDocument::parse("<Ableton><LiveSet><Tracks><AudioTrack/></Tracks></LiveSet></Ableton>", "bare");
    // The track has no name, so only the empty prefix can find it.
    pugi::xml_node empty = trackNamed(bare.root(), "");
    setTrackColor(empty, 4, true);
    // Missing Color and mixer elements must not be created, so the track still has no children
    // afterwards.
    EXPECT_FALSE(empty.first_child());
}

TEST(SetTracks, InsertTracksAfterPutsFlaggedTracksFirstRightAfterTheAnchor)
{
    ALSDocument doc = parseSet(trackXML("AudioTrack", "W") + trackXML("AudioTrack", "X") + trackXML("AudioTrack", "Y"));
    pugi::xml_node tracks = XMLElement::firstChildNamed(doc.liveSet(), "Tracks");
    auto holder = parseFragment("<Holder>" + trackXML("AudioTrack", "A") + trackXML("AudioTrack", "B") + trackXML("AudioTrack", "C") +
                                    trackXML("AudioTrack", "D") + "</Holder>",
                                "holder");
    const auto held = XMLElement::childElements(holder->document_element());
    // The flag splits the items into two groups and each group keeps its given order: B and D are
    // flagged and come first, then A and C. The whole block lands between X and Y.
    const auto inserted = insertTracksAfter({{false, held[0]}, {true, held[1]}, {false, held[2]}, {true, held[3]}}, tracks,
                                            trackNamed(doc.root(), "X"));
    EXPECT_EQ(names(XMLElement::childElements(tracks)), (std::vector<std::string>{"W", "X", "B", "D", "A", "C", "Y"}));
    EXPECT_EQ(names(inserted), (std::vector<std::string>{"B", "D", "A", "C"}));
    // The items came from another document. The returned nodes must be the ones now in the set,
    // since callers go on editing them, and not the originals in the holder.
    EXPECT_EQ(inserted.front().parent(), tracks);
}

TEST(SetTracks, InsertTracksAfterMovesTracksOfTheSameDocument)
{
    ALSDocument doc = parseSet(trackXML("AudioTrack", "X") + trackXML("AudioTrack", "Y") + trackXML("AudioTrack", "Z"));
    pugi::xml_node tracks = XMLElement::firstChildNamed(doc.liveSet(), "Tracks");
    // Z already belongs to this set. It has to leave its old place at the end, otherwise the list
    // would read X, Z, Y, Z.
    insertTracksAfter({{false, trackNamed(doc.root(), "Z")}}, tracks, trackNamed(doc.root(), "X"));
    EXPECT_EQ(names(XMLElement::childElements(tracks)), (std::vector<std::string>{"X", "Z", "Y"}));
    // Nothing is added between the anchor and the inserted track.
    EXPECT_EQ(trackNamed(doc.root(), "X").next_sibling(), trackNamed(doc.root(), "Z"));
}

TEST(SetTracks, InsertTracksAfterDoesNothingWithoutItemsOrWithAForeignAnchor)
{
    ALSDocument doc = parseSet(trackXML("AudioTrack", "X"));
    pugi::xml_node tracks = XMLElement::firstChildNamed(doc.liveSet(), "Tracks");
    auto holder = parseFragment("<Holder>" + trackXML("AudioTrack", "A") + "</Holder>", "holder");
    const pugi::xml_node a = holder->document_element().first_child();
    EXPECT_TRUE(insertTracksAfter({}, tracks, trackNamed(doc.root(), "X")).empty());
    // The anchor has to be a direct child of the target. Here it sits in the holder, and in the
    // next check X is a grandchild of LiveSet and not a child. Both calls return an empty list and
    // insert nothing.
    EXPECT_TRUE(insertTracksAfter({{true, a}}, tracks, a).empty());
    EXPECT_TRUE(insertTracksAfter({{true, a}}, doc.liveSet(), trackNamed(doc.root(), "X")).empty());
    EXPECT_EQ(names(XMLElement::childElements(tracks)), (std::vector<std::string>{"X"}));
}

TEST(SetTracks, DetectsTheAbleSetCuesPluginByItsNamesOrBrowserPath)
{
    struct Case {
        const char* device;
        bool cues;
    };
    // Both words have to appear, in any case and with a space, a hyphen or %20 between them:
    // AbleSet alone and Cues alone are refused. The words count only in the plug-in's own name
    // fields or in the browser path of a plug-in device, so the same path on a Simpler is refused
    // as well.
    const Case cases[] = {
        {"<PluginDevice><PluginDesc><Vst3PluginInfo><Name Value='AbleSet Cues'/></Vst3PluginInfo></PluginDesc></PluginDevice>", true},
        {"<PluginDevice><PluginDesc><VstPluginInfo><PlugName Value='ABLESET-CUES'/></VstPluginInfo></PluginDesc></PluginDevice>", true},
        {"<PluginDevice><SourceContext><BrowserContentPath Value='query:Plugins#VST3:AbleSet%20Cues'/></SourceContext></PluginDevice>",
         true},
        {"<AuPluginDevice><PluginDesc><AuPluginInfo><Name Value='AbleSet Cues'/></AuPluginInfo></PluginDesc></AuPluginDevice>", true},
        {"<PluginDevice><PluginDesc><Vst3PluginInfo><Name Value='AbleSet'/></Vst3PluginInfo></PluginDesc></PluginDevice>", false},
        {"<PluginDevice><PluginDesc><Vst3PluginInfo><Name Value='Cues'/></Vst3PluginInfo></PluginDesc></PluginDevice>", false},
        // A name the user gave the device is not the plug-in's own name.
        {"<PluginDevice><UserName Value='AbleSet Cues'/></PluginDevice>", false},
        {"<OriginalSimpler><BrowserContentPath Value='AbleSet Cues'/></OriginalSimpler>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const ALSDocument doc = parseSet(trackXML("MidiTrack", "+GUIDE", "", c.device));
        EXPECT_EQ(hostsAbleSetCuesPlugin(trackNamed(doc.root(), "+GUIDE")), c.cues);
    }
    // A null track hosts nothing, so the result of a failed trackNamed can be passed straight in.
    EXPECT_FALSE(hostsAbleSetCuesPlugin(pugi::xml_node()));
}

TEST(SetTracks, GuideLaneKindTakesTheFirstPassThatDecides)
{
    const std::string cues = "<PluginDevice><PluginDesc><Vst3PluginInfo><Name Value='AbleSet Cues'/></Vst3PluginInfo></PluginDesc></PluginDevice>";
    const std::string drumRack = "<DrumGroupDevice Id='3'/>";
    const std::string clip = test::clipXML("AudioClip", "0", "Cue");
    struct Case {
        const char* what;
        std::string tracks;
        GuideLaneKind kind;
    };
    // The passes run in a fixed order over all tracks: first the Cues plug-in on any track, then a
    // drum rack on a MIDI track that starts with +GUIDE, then an audio track with guide in its
    // name. An earlier pass wins even when its track comes later in the set. The rack pass is
    // strict about case, so +guide gives none, while the audio pass takes Spoken GUIDE and guide 2
    // alike. Within the audio pass the first match decides, so its clip gives audio although guide
    // 2 is empty.
    const Case cases[] = {
        {"cues plug-in beats a drum rack", trackXML("MidiTrack", "+GUIDE", "", drumRack) + trackXML("MidiTrack", "Cues", "", cues),
         GuideLaneKind::ableSetCues},
        {"a +GUIDE track without a rack does not decide",
         trackXML("MidiTrack", "+GUIDE") + trackXML("MidiTrack", "+GUIDE Voice", "", drumRack), GuideLaneKind::drumRack},
        {"drum rack beats an audio guide", trackXML("AudioTrack", "Guide", clip) + trackXML("MidiTrack", "+GUIDE", "", drumRack),
         GuideLaneKind::drumRack},
        {"audio guide without clips", trackXML("AudioTrack", "Guide"), GuideLaneKind::audioEmpty},
        {"the first audio guide decides", trackXML("AudioTrack", "Spoken GUIDE", clip) + trackXML("AudioTrack", "guide 2"),
         GuideLaneKind::audio},
        {"a MIDI track named guide", trackXML("MidiTrack", "guide", test::clipXML("MidiClip", "0", "x")), GuideLaneKind::none},
        {"a drum rack on a lower-case guide track", trackXML("MidiTrack", "+guide", "", drumRack), GuideLaneKind::none},
        {"no tracks", "", GuideLaneKind::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ALSDocument doc = parseSet(c.tracks);
        EXPECT_EQ(guideLaneKind(doc.root()), c.kind);
    }
    EXPECT_EQ(guideLaneKind(pugi::xml_node()), GuideLaneKind::none);
}

TEST(SetTracks, RealSetsWithoutAGuideLaneAnswerNone)
{
    // Has to come before any use of the corpus folder, because the lines below load files from it.
    SKIP_WITHOUT_CORPUS();
    for (const std::filesystem::path& set : test::corpusSets()) {
        SCOPED_TRACE(set.filename().string());
        const ALSDocument doc = ALSDocument::load(set);
        EXPECT_EQ(guideLaneKind(doc.root()), GuideLaneKind::none);
    }
    const ALSDocument defaultSet = ALSDocument::load(test::corpusDir() / "als" / "live12-default.als");
    EXPECT_TRUE(XMLElement::isNamed(trackNamed(defaultSet.root(), "3-"), "AudioTrack"));
    EXPECT_EQ(tracksWithPrefix(defaultSet.root(), "").size(), 6u) << "audio, MIDI and return tracks alike";
    // Audio Unit devices with their own names are not mistaken for the Cues plug-in.
    const ALSDocument vocal = ALSDocument::load(test::corpusDir() / "als" / "live11-vocal.als");
    // The search covers everything below the node it gets, so passing LiveSet checks the devices
    // of all tracks at once.
    EXPECT_FALSE(hostsAbleSetCuesPlugin(vocal.liveSet()));
}

TEST(SetTracks, IsProjectSetOutsideDownloadTellsBuiltSongsFromDownloads)
{
    struct Case {
        const char* what;
        const char* setName;
        std::vector<std::string> files;  // relative to the set's folder
        bool expected;
    };
    // True needs three things: an Ableton Project Info folder beside the set, a set name other
    // than MultiTrack.als, and no audio file in a MultiTracks folder. The extension .WAV counts as
    // audio, while the ._ companion file and the text file do not. _MultiTracks is a different
    // folder name, so stems in it do not turn the answer to false.
    const Case cases[] = {
        {"a download's own set, no stems folder", "MultiTrack.als", {"Ableton Project Info/x.cfg"}, false},
        {"stems beside the set", "Song.als", {"Ableton Project Info/x.cfg", "MultiTracks/Click.WAV"}, false},
        {"only litter and text beside the set", "Song.als", {"Ableton Project Info/x.cfg", "MultiTracks/._Click.wav", "MultiTracks/notes.txt"},
         true},
        {"a built song keeps stems in _MultiTracks", "Song.als", {"Ableton Project Info/x.cfg", "_MultiTracks/Click.wav"}, true},
        {"not a Live project", "Song.als", {"MultiTracks/notes.txt"}, false},
        {"not a Live project, download name", "multitrack.als", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder, so the files of one case cannot change the answer of the
        // next.
        test::TempDir dir;
        for (const std::string& file : c.files) test::writeBytes(dir / file, "x");
        // The content is no valid set, so the answer can only come from the file name and the
        // neighbouring files.
        test::writeBytes(dir / c.setName, "not read");
        EXPECT_EQ(isProjectSetOutsideDownload(dir / c.setName), c.expected);
    }
}

}  // namespace selvy
