/*
 * Runs LiveVersionRules on sets converted between Live 11 and Live 12 and checks both the edited
 * document and the summary lines. conform changes the ALSDocument in place and describes what it
 * did, so an empty summary means there was nothing to do. Small documents come from live12Set,
 * while tests on real sets are guarded by SKIP_WITHOUT_CORPUS. validate takes a path, so a
 * document is written to a TempDir before it is checked. The scale and editor lane steps are also
 * called directly, for cases that would be hard to isolate in a full run.
 */
#include "liveset/ALSDocument.h"
#include "importer/LiveVersionConform.h"
#include "liveset/LiveVersionRules.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace selvy {

namespace {

using Lines = std::vector<std::string>;

ALSDocument live12Set(const std::string& liveSetBody, const std::string& header = R"( MinorVersion="12.0_12402")")
{
    // The header text is pasted right after the MajorVersion attribute, so it has to start with a
    // space. An empty header leaves MinorVersion out altogether.
    return ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\"" + header +
                                  ">\n\t<LiveSet>" + liveSetBody + "</LiveSet>\n</Ableton>\n",
                              "fixture");
}

/// An element written back as text, empty elements spelled "<X />" as Live does.
std::string elementText(pugi::xml_node element)
{
    std::ostringstream out;
    element.print(out, "", pugi::format_raw);
    std::string text = out.str();
    // After an insertion, at is moved on so that it points at the slash again, and the search
    // resumes behind that tag. For an element A written without a space, the slash is found at 2,
    // the space goes in there and at becomes 3.
    for (size_t at = text.find("/>"); at != std::string::npos; at = text.find("/>", at + 3)) {
        if (at > 0 && text[at - 1] != ' ') text.insert(at++, " ");
    }
    return text;
}

/// The first `ScaleInformation` of a document, written back as text.
std::string scaleText(const ALSDocument& document)
{
    // The document must contain at least one ScaleInformation, since front on an empty list is
    // undefined.
    return elementText(XMLElement::descendantsNamed(document.root(), "ScaleInformation").front());
}

/// Child tags under each element context that the Live 11 model never saw, one line each.
std::set<std::string> unknownToLive11(const std::filesystem::path& set)
{
    // The Python script compares the child tags of each element with those the model lists as seen
    // in the same context. Contexts the model does not know are skipped, so an unknown element is
    // reported once under its parent and its contents add nothing unless their own context is
    // known.
    const auto tools = test::toolsDir();
    const std::string script =
        "import sys, json\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import livecheck\n"
        "model = json.load(open(sys.argv[2]))\n"
        "root = livecheck.load(sys.argv[3])\n"
        "for el, path in livecheck.walk(root):\n"
        "    m = model.get(livecheck.ctx(path))\n"
        "    if m is None: continue\n"
        "    for k in {ch.tag for ch in el} - set(m['seen']): print(livecheck.ctx(path) + ' > ' + k)\n";
    // The arguments arrive in the script as the tools directory, the model file and the set, in
    // that order. Each is quoted for the shell, so paths with spaces stay whole.
    const auto result = test::run("python3 -c " + test::shellQuote(script) + " " + test::shellQuote(tools.string()) + " " +
                                  test::shellQuote((tools / "models" / "live11.json").string()) + " " +
                                  test::shellQuote(set.string()));
    // gtest's fatal assertions need a function returning void, so a failed script is recorded here
    // and the lines read so far are still returned.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A set drops repeats: the same unknown child may turn up under many elements of one context.
    std::set<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.insert(line);
    }
    return lines;
}

}  // namespace

TEST(Conform, ALive12SetBecomesALive11SetWithoutFatalViolations)
{
    SKIP_WITHOUT_CORPUS();
    test::TempDir dir;
    const auto original = test::corpusDir() / "als" / "live12-default.als";
    ALSDocument document = ALSDocument::load(original);
    // Taken before conform runs, because the MainTrack is replaced there and its place could no
    // longer be looked up.
    const auto mainPosition =
        XMLElement::indexOfChild(document.liveSet(), XMLElement::firstChildNamed(document.liveSet(), "MainTrack"));

    // The whole list is compared, so a changed count, wording or order fails the test.
    EXPECT_EQ(LiveVersionRules::conform(document, LiveVersion::live11, true),
              (Lines{
                  "header restamped 12.0_12117 -> 11.0_11300",
                  "wrote Live 11's MIDI note editor lanes into 2 list(s) (empty lanes crash Live 11 on any MIDI clip)",
                  "rewrote 2 scale entries as Ableton Live 11 writes them",
                  "cleared 1 selection flag(s)",
                  "transplanted <MainTrack> into a native Live 11 <MasterTrack>",
                  "carried mixer values: GlobalGrooveAmount 0",
                  "moved envelopes: TimeSignature (1 event), Tempo (1 event)",
                  "output AudioOut/External/S0",
                  "rerouted 6 audio output(s) to AudioOut/Master, as Ableton Live 11 writes them",
              }));
    // The new MasterTrack must stand at the same child index as the MainTrack it replaces.
    EXPECT_EQ(XMLElement::indexOfChild(document.liveSet(), XMLElement::firstChildNamed(document.liveSet(), "MasterTrack")),
              mainPosition);

    const auto written = dir / "live11.als";
    document.write(written);
    // The loop names the rule and detail of a fatal violation; the check after it is stricter and
    // allows no violations of lesser weight either.
    for (const auto& v : LiveVersionRules::validate(written, LiveVersion::live11)) EXPECT_FALSE(v.fatal) << v.rule << ": " << v.detail;
    EXPECT_TRUE(LiveVersionRules::validate(written, LiveVersion::live11).empty());

    // What follows, the second conform run included, needs the tools directory.
    if (test::toolsDir().empty()) return;
    const auto before = unknownToLive11(original);
    const auto after = unknownToLive11(written);
    // What conform handles is gone, and nothing it wrote (the master track from the skeleton
    // among it) is new to Live 11.
    for (const char* handled : {"Ableton/LiveSet > MainTrack", "Ableton/LiveSet > AutoColorPickerForReturnAndMainTracks",
                                "Ableton/LiveSet/ExpressionLanes > MidiEditorLaneModel",
                                "Ableton/LiveSet/ContentLanes > MidiEditorLaneModel", "Ableton/LiveSet/ScaleInformation > Root"}) {
        // The check on before shows that the original really had the element, without which its
        // absence afterwards would prove nothing.
        EXPECT_TRUE(before.count(handled)) << handled;
        EXPECT_FALSE(after.count(handled)) << handled;
    }
    for (const auto& unknown : after) {
        // Unknown children that conform does not handle may remain, but they must have been in the
        // original already.
        EXPECT_TRUE(before.count(unknown)) << "conform left " << unknown;
        EXPECT_EQ(unknown.find("MasterTrack"), std::string::npos) << unknown;
    }

    // A second run finds nothing left to do.
    ALSDocument again = ALSDocument::load(written);
    // The set is loaded from the written file, so this covers what was saved and not just the
    // document in memory.
    EXPECT_TRUE(LiveVersionRules::conform(again, LiveVersion::live11, true).empty());
}

TEST(Conform, LinesComeInTheirFixedOrder)
{
    test::TempDir dir;
    const auto skeleton = dir / "Skeleton11.als";
    // This skeleton has no MasterTrack, so the transplant has to be refused. The refusal becomes a
    // summary line, naming the skeleton without its extension, and the later steps still run.
    ALSDocument::parse("<Ableton><LiveSet><Tracks /></LiveSet></Ableton>", "skeleton").write(skeleton);
    // One fixture sets off many steps at once. The empty header gives "(none)", the two nested
    // lane models are counted separately, and of the two GrooveId values only 4 dangles, as -1
    // already means no groove.
    ALSDocument document = live12Set(
        "<Tracks><GroupTrack Id=\"1\"><DeviceChain><FreezeSequencer><ClipSlotList><ClipSlot Id=\"0\" /></ClipSlotList>"
        "</FreezeSequencer></DeviceChain></GroupTrack><AudioTrack Id=\"2\"><TrackGroupId Value=\"1\" /></AudioTrack></Tracks>"
        "<MainTrack /><X><MidiEditorLaneModel><MidiEditorLaneModel /></MidiEditorLaneModel></X>"
        "<ScaleInformation><Root Value=\"2\" /><Name Value=\"1\" /></ScaleInformation>"
        "<IsContentSelectedInDocument Value=\"true\" /><Y><GrooveId Value=\"4\" /><GrooveId Value=\"-1\" /></Y>",
        "");
    const Lines summary = LiveVersionRules::conform(document, LiveVersion::live11,
                                                    LiveVersionRules::ConformOptions{.transplantMaster = true, .skeleton = skeleton});
    EXPECT_EQ(summary, (Lines{
                           "header restamped (none) -> 11.0_11300",
                           "wrote Live 11's MIDI note editor lanes into 2 list(s) (empty lanes crash Live 11 on any MIDI clip)",
                           "dropped 2 <MidiEditorLaneModel> element(s)",
                           "rewrote 1 scale entry as Ableton Live 11 writes them; 1 non-default scale(s) reset to the default",
                           "cleared 1 selection flag(s)",
                           "master track NOT transplanted: Skeleton11 has no <MasterTrack> to transplant",
                           "emptied 1 group freeze slot list(s)",
                           "neutralized 1 dangling GrooveId reference(s)",
                       }));
    // The fixture has no Creator attribute, so the restamp must add one and not merely replace it.
    EXPECT_EQ(document.rootAttribute("Creator"), "Ableton Live 11.3.22");
    EXPECT_TRUE(XMLElement::descendantsNamed(document.root(), "MidiEditorLaneModel").empty());
    EXPECT_TRUE(XMLElement::descendantsNamed(document.root(), "ClipSlot").empty());
    const auto grooves = XMLElement::descendantsNamed(document.root(), "GrooveId");
    EXPECT_EQ(XMLElement::attributeValue(grooves[0], "Value"), "-1");
    // The reference that was already -1 keeps its value and is not part of the count.
    EXPECT_EQ(XMLElement::attributeValue(grooves[1], "Value"), "-1");
    // With the transplant refused, the original main track must not have been removed.
    EXPECT_TRUE(XMLElement::firstChildNamed(document.liveSet(), "MainTrack"));
}

TEST(Conform, Live12TargetOnlyRestampsRewritesScalesAndCutsGrooves)
{
    // Holds things that a Live 11 target would change, a filled group freeze slot, a lane model
    // and a set selection flag, to show that a Live 12 target leaves them alone.
    const std::string body =
        "<Tracks><GroupTrack Id=\"1\"><DeviceChain><FreezeSequencer><ClipSlotList><ClipSlot Id=\"0\" /></ClipSlotList>"
        "</FreezeSequencer></DeviceChain></GroupTrack></Tracks><MainTrack /><MidiEditorLaneModel />"
        "<IsContentSelectedInDocument Value=\"true\" />"
        "<ScaleInformation><RootNote Value=\"9\" /><Name Value=\"Minor\" /></ScaleInformation>"
        "<GroovePool><Grooves><Groove Id=\"3\" /></Grooves></GroovePool><Z><GrooveId Value=\"3\" /><GrooveId Value=\"8\" /></Z>";
    ALSDocument document = live12Set(body, R"( MinorVersion="11.0_11300")");
    // The transplant is requested here too, yet with a Live 12 target the MainTrack stays and no
    // line mentions it.
    EXPECT_EQ(LiveVersionRules::conform(document, LiveVersion::live12, true),
              (Lines{
                  "header restamped 11.0_11300 -> 12.0_12402",
                  "rewrote 1 scale entry as Ableton Live 12 writes them; 1 non-default scale(s) reset to the default",
                  "neutralized 1 dangling GrooveId reference(s)",
              }));
    // The root note 9 is carried over under the other element name, while Minor has no counterpart
    // here and falls back to 0.
    EXPECT_EQ(scaleText(document), "<ScaleInformation><Root Value=\"9\" /><Name Value=\"0\" /></ScaleInformation>");
    EXPECT_TRUE(XMLElement::firstChildNamed(document.liveSet(), "MainTrack"));
    EXPECT_EQ(XMLElement::descendantsNamed(document.root(), "ClipSlot").size(), 1u);
    EXPECT_EQ(XMLElement::valueAtPath(document.liveSet(), "IsContentSelectedInDocument"), "true");
    // The pool holds groove 3, so this reference survives; the one to 8 is the single reference
    // counted as dangling.
    EXPECT_EQ(XMLElement::valueAtPath(document.liveSet(), "Z/GrooveId"), "3");
}

TEST(Conform, MainTrackAndOutputsAreSpelledAsTheHeaderSays)
{
    SKIP_WITHOUT_CORPUS();
    // Live 11 writes MasterTrack and "AudioOut/Master", Live 12 MainTrack and "AudioOut/Main".
    ALSDocument live11 = ALSDocument::load(test::corpusDir() / "als" / "live11-vocal.als");
    const Lines summary = LiveVersionRules::conform(live11, LiveVersion::live12, true);
    // The restamp line comes first; at throws on an empty summary, which fails the test instead of
    // reading past the end.
    EXPECT_EQ(summary.at(0), "header restamped 11.0_433 -> 12.0_12402");
    // These two lines are looked up wherever they stand, so other lines for this set can change
    // without breaking the test.
    for (const char* line : {"renamed <MasterTrack> to <MainTrack>, as Ableton Live 12 writes it",
                             "rerouted 4 audio output(s) to AudioOut/Main, as Ableton Live 12 writes them"})
        EXPECT_NE(std::find(summary.begin(), summary.end(), line), summary.end()) << line;
    const pugi::xml_node main = XMLElement::firstChildNamed(live11.liveSet(), "MainTrack");
    // Fatal, because the check on the track's name below needs the element.
    ASSERT_TRUE(main);
    EXPECT_FALSE(XMLElement::firstChildNamed(live11.liveSet(), "MasterTrack"));
    // The track's displayed name has to follow the element's new name.
    EXPECT_EQ(XMLElement::valueAtPath(main, "Name/EffectiveName"), "Main");
    EXPECT_TRUE(XMLElement::firstChildNamed(live11.liveSet(), "AutoColorPickerForReturnAndMainTracks"));
    EXPECT_FALSE(XMLElement::firstChildNamed(live11.liveSet(), "AutoColorPickerForReturnAndMasterTracks"));
    for (pugi::xml_node target : XMLElement::descendantsNamed(live11.root(), "Target"))
        EXPECT_NE(XMLElement::attributeValue(target, "Value"), "AudioOut/Master");
    EXPECT_TRUE(LiveVersionRules::conform(live11, LiveVersion::live12, true).empty()) << "a second run has nothing left to do";

    // Without the transplant a Live 12 main track stays, but the outputs follow the header.
    ALSDocument live12 = live12Set(
        "<Tracks><AudioTrack Id=\"1\"><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/Main\" />"
        "<UpperDisplayString Value=\"Master\" /></AudioOutputRouting></DeviceChain></AudioTrack>"
        "<AudioTrack Id=\"2\"><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/External/S0\" />"
        "</AudioOutputRouting></DeviceChain></AudioTrack></Tracks><MainTrack />");
    // Passing false turns off the transplant. The output step does not depend on it and goes by
    // the target version, so this document ends up with a MainTrack and outputs aimed at
    // AudioOut/Master.
    const Lines toLive11 = LiveVersionRules::conform(live12, LiveVersion::live11, false);
    EXPECT_EQ(toLive11.back(), "rerouted 1 audio output(s) to AudioOut/Master, as Ableton Live 11 writes them");
    const auto targets = XMLElement::descendantsNamed(live12.root(), "Target");
    EXPECT_EQ(XMLElement::attributeValue(targets[0], "Value"), "AudioOut/Master");
    // An external output is spelled the same in both versions, which is why one of the two
    // routings is counted.
    EXPECT_EQ(XMLElement::attributeValue(targets[1], "Value"), "AudioOut/External/S0");
    EXPECT_TRUE(XMLElement::firstChildNamed(live12.liveSet(), "MainTrack"));
}

TEST(Conform, ScaleEntriesTakeTheTargetsForm)
{
    struct Case {
        std::string scale;
        LiveVersion target;
        std::string expected;
        LiveVersionRules::ScaleConformCount count;
    };
    // Live 11 uses RootNote and a scale name, Live 12 uses Root and a number. The first count is
    // entries rewritten, the second those whose scale could not be carried over. Root 5 with Name
    // 0 becomes RootNote 5 with Major and counts {1, 0}, since 0 and Major are the two defaults;
    // Name 3 becomes Major as well but counts {1, 1}. Missing children are added with default
    // values, children of a renamed Root are kept, and an entry already in the target's form
    // counts {0, 0}.
    const std::vector<Case> cases{
        {"<Root Value=\"2\" /><RootNote Value=\"2\" /><Name Value=\"3\" />", LiveVersion::live11,
         "<RootNote Value=\"2\" /><Name Value=\"Major\" />", {1, 1}},
        {"<RootNote Value=\"2\" /><Name Value=\"Dorian\" />", LiveVersion::live11,
         "<RootNote Value=\"2\" /><Name Value=\"Dorian\" />", {0, 0}},
        {"", LiveVersion::live11, "<RootNote Value=\"0\" /><Name Value=\"Major\" />", {1, 0}},
        {"<Root Value=\"5\" /><Name Value=\"0\" />", LiveVersion::live11, "<RootNote Value=\"5\" /><Name Value=\"Major\" />", {1, 0}},
        {"<Root Value=\"5\"><Keep /></Root><Name Value=\"Dorian\" />", LiveVersion::live11,
         "<RootNote Value=\"5\"><Keep /></RootNote><Name Value=\"Dorian\" />", {1, 0}},
        {"<RootNote Value=\"9\" /><Name Value=\"Minor\" />", LiveVersion::live12, "<Root Value=\"9\" /><Name Value=\"0\" />", {1, 1}},
        {"<Name Value=\"Major\" />", LiveVersion::live12, "<Root Value=\"0\" /><Name Value=\"0\" />", {1, 0}},
        {"<Root Value=\"1\" /><Name Value=\"4\" />", LiveVersion::live12, "<Root Value=\"1\" /><Name Value=\"4\" />", {0, 0}},
        {"<Name Value=\"\" />", LiveVersion::live12, "<Root Value=\"0\" /><Name Value=\"0\" />", {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // The fixture's header says Live 12 throughout; conformScaleInformation takes its target
        // as an argument.
        ALSDocument document = live12Set("<ScaleInformation>" + c.scale + "</ScaleInformation>");
        EXPECT_EQ(LiveVersionRules::conformScaleInformation(document.root(), c.target), c.count);
        EXPECT_EQ(scaleText(document), "<ScaleInformation>" + c.expected + "</ScaleInformation>");
    }
}

TEST(Conform, ScalesNestedInADroppedRootAreStillConformed)
{
    ALSDocument document = live12Set(
        "<ScaleInformation><RootNote Value=\"1\" /><Root><ScaleInformation><Root Value=\"3\" /></ScaleInformation></Root>"
        "<Name Value=\"Major\" /></ScaleInformation>");
    // Called without a target, it writes the Live 11 form. Both entries are counted: the outer one
    // loses its extra Root, and the inner one, which sits inside that Root, is still visited
    // before or while it disappears with it.
    EXPECT_EQ(LiveVersionRules::conformScaleInformation(document.root()), (LiveVersionRules::ScaleConformCount{2, 0}));
    EXPECT_EQ(scaleText(document), "<ScaleInformation><RootNote Value=\"1\" /><Name Value=\"Major\" /></ScaleInformation>");
}

TEST(Conform, EditorLanesAreWrittenOnlyWhenTheirTypesDiffer)
{
    // Builds lanes with ids from 0 and the given types. The size 77 differs from the sizes conform
    // writes, so a list left untouched shows that sizes are not compared.
    const auto lanes = [](std::initializer_list<const char*> types) {
        std::string xml;
        int id = 0;
        for (const char* type : types)
            xml += "<ExpressionLane Id=\"" + std::to_string(id++) + "\"><Type Value=\"" + type + "\" /><Size Value=\"77\" /></ExpressionLane>";
        return xml;
    };
    struct Case {
        std::string name;
        std::string body;
        int written;
    };
    // The wanted types are 0, 1, 2, 3 for ExpressionLanes and 4, 5 for ContentLanes, in that
    // order. Each list is judged by itself, so a wrong order in the first counts 1 and two missing
    // lists count 2.
    const std::vector<Case> cases{
        {"right already, whatever the sizes",
         "<ExpressionLanes>" + lanes({"0", "1", "2", "3"}) + "</ExpressionLanes><ContentLanes>" + lanes({"4", "5"}) + "</ContentLanes>", 0},
        {"three lanes", "<ExpressionLanes>" + lanes({"0", "1", "2"}) + "</ExpressionLanes><ContentLanes>" + lanes({"4", "5"}) + "</ContentLanes>", 1},
        {"another order", "<ExpressionLanes>" + lanes({"1", "0", "2", "3"}) + "</ExpressionLanes><ContentLanes>" + lanes({"4", "5"}) + "</ContentLanes>", 1},
        {"both missing", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ALSDocument document = live12Set(c.body);
        EXPECT_EQ(LiveVersionRules::conformEditorLanes(document.root()), c.written);
        // The second call returns 0, so what the first one wrote passes its own comparison.
        EXPECT_EQ(LiveVersionRules::conformEditorLanes(document.root()), 0);
    }

    // One list holds a lane model and white space and the other is missing; the count of 2 covers
    // both a refilled and a newly created list.
    ALSDocument document = live12Set("<ExpressionLanes>\n<MidiEditorLaneModel Id=\"0\" /></ExpressionLanes>");
    EXPECT_EQ(LiveVersionRules::conformEditorLanes(document.root()), 2);
    // Ids restart at 0 in this list although its types go on from 4.
    EXPECT_EQ(elementText(XMLElement::firstChildNamed(document.liveSet(), "ContentLanes")),
              "<ContentLanes><ExpressionLane Id=\"0\"><Type Value=\"4\" /><Size Value=\"41\" /><IsMinimized Value=\"false\" />"
              "</ExpressionLane><ExpressionLane Id=\"1\"><Type Value=\"5\" /><Size Value=\"25\" /><IsMinimized Value=\"true\" />"
              "</ExpressionLane></ContentLanes>");
    const auto expression = XMLElement::childElements(XMLElement::firstChildNamed(document.liveSet(), "ExpressionLanes"));
    // Exactly four children means that the old lane model was replaced and not kept beside the new
    // lanes. It is fatal because the lines below index into the list.
    ASSERT_EQ(expression.size(), 4u);
    EXPECT_EQ(XMLElement::valueAtPath(expression[1], "IsMinimized"), "false");
    EXPECT_EQ(XMLElement::valueAtPath(expression[2], "IsMinimized"), "true");
    EXPECT_EQ(XMLElement::attributeValue(expression[3], "Id"), "3");
}

TEST(Conform, WithoutTheTransplantTheMainTrackStaysAndIsStillReported)
{
    SKIP_WITHOUT_CORPUS();
    test::TempDir dir;
    ALSDocument document = ALSDocument::load(test::corpusDir() / "als" / "live12-default.als");
    const Lines summary = LiveVersionRules::conform(document, LiveVersion::live11, false);
    // A main track that was deliberately kept must not be presented as a change.
    for (const auto& line : summary) EXPECT_EQ(line.find("MainTrack"), std::string::npos) << line;
    document.write(dir / "kept.als");
    std::vector<std::string> rules;
    for (const auto& v : LiveVersionRules::validate(dir / "kept.als", LiveVersion::live11)) rules.push_back(v.rule);
    // Validation still reports the kept track and the colour picker element named after it, and no
    // further rule, so the other steps have done their work without the transplant.
    EXPECT_EQ(rules, (std::vector<std::string>{"renamed.MainTrack", "renamed.AutoColorPickerForReturnAndMainTracks"}));
}

TEST(Conform, GroovesPointingNowhereAreCut)
{
    // There is no groove pool, so even id 0 points nowhere and is cut. The value -1 is already
    // neutral, and a GrooveId without a Value is neither counted nor given one.
    ALSDocument emptyPool = live12Set("<A><GrooveId Value=\"-1\" /><GrooveId Value=\"0\" /><GrooveId /></A>");
    // The fixture's default header already carries the Live 12 stamp, so no restamp line precedes
    // this one.
    EXPECT_EQ(LiveVersionRules::conform(emptyPool, LiveVersion::live12, false),
              (Lines{"neutralized 1 dangling GrooveId reference(s)"}));
    const auto grooves = XMLElement::descendantsNamed(emptyPool.root(), "GrooveId");
    EXPECT_EQ(XMLElement::attributeValue(grooves[0], "Value"), "-1");
    EXPECT_EQ(XMLElement::attributeValue(grooves[1], "Value"), "-1");
    EXPECT_FALSE(XMLElement::attributeValue(grooves[2], "Value"));
}

TEST(Conform, ADocumentWithoutRootIsLeftAlone)
{
    // Wraps an empty pugi document, which has no root element. conform must return without changes
    // and must not create a root to stamp.
    ALSDocument document(std::make_unique<pugi::xml_document>());
    EXPECT_TRUE(LiveVersionRules::conform(document, LiveVersion::live11, true).empty());
    EXPECT_FALSE(document.root());
}

}  // namespace selvy
