/*
 * Feeds small hand-written sets to the rules that judge whether a set suits Live 11 or Live 12,
 * and compares the violations by rule name, text and fatal flag. setXml joins a header and a
 * LiveSet body, and validateXml writes the result to a temporary file, because the validator takes
 * a path. A header that matches the target keeps header rows out of the report, so such tests can
 * compare the whole list; elsewhere rules and find pick out what matters. The last two tests need
 * the corpus of real sets.
 */
#include "liveset/ALSDocument.h"
#include "liveset/LiveVersionRules.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"
#include "support/CorpusChecks.h"

#include <gtest/gtest.h>
#include <set>

namespace selvy {

namespace {

using LiveVersionRules::Violation;

// The attributes a Live 11 target expects. MajorVersion is 5 here and in the Live 12 header, so a
// mismatch between the two shows in the other three attributes only. SchemaChangeCount is higher
// here than for Live 12, so it does not rise with the version.
const std::string kLive11Header = R"(MajorVersion="5" MinorVersion="11.0_11300" SchemaChangeCount="3" Creator="Ableton Live 11.3.22")";
const std::string kLive12Header = R"(MajorVersion="5" MinorVersion="12.0_12402" SchemaChangeCount="2" Creator="Ableton Live 12.4.2")";

std::string setXml(const std::string& headerAttributes, const std::string& liveSetBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton " + headerAttributes + ">\n<LiveSet>" + liveSetBody +
           "</LiveSet>\n</Ableton>\n";
}

/// Writes the set as Live does (gzipped) and validates it.
std::vector<Violation> validateXml(const std::string& xml, LiveVersion target)
{
    test::TempDir dir;
    const auto file = dir / "set.als";
    ALSDocument::parse(xml, "fixture").write(file);
    return LiveVersionRules::validate(file, target);
}

// Keeps report order and repeats, so comparing the result also checks the order of the rows and
// that no other rule reported.
std::vector<std::string> rules(const std::vector<Violation>& violations)
{
    std::vector<std::string> out;
    for (const auto& v : violations) out.push_back(v.rule);
    return out;
}

// Returns a copy of the first match. A rule that did not report gives nullopt, which is unequal to
// any Violation and reads as false in EXPECT_FALSE.
std::optional<Violation> find(const std::vector<Violation>& violations, const std::string& rule)
{
    for (const auto& v : violations) {
        if (v.rule == rule) return v;
    }
    return std::nullopt;
}

}  // namespace

// Both failures end in a single fatal row, with no header or content rows after it. The text gives
// the full path for a missing file but just the file name for an unreadable one.
TEST(LiveVersionRules, AMissingOrUnreadableFileIsTheOnlyViolation)
{
    test::TempDir dir;
    const auto missing = dir / "gone.als";
    EXPECT_EQ(LiveVersionRules::validate(missing, LiveVersion::live11),
              (std::vector<Violation>{{"missing", "no file at " + missing.string(), true}}));

    // This is the same kind of XML that validateXml parses, but written without gzip, and that
    // alone makes the file unreadable.
    const auto plain = dir / "plain.als";
    test::writeBytes(plain, setXml(kLive11Header, "<MainTrack />"));
    EXPECT_EQ(LiveVersionRules::validate(plain, LiveVersion::live11),
              (std::vector<Violation>{{"unreadable", "could not parse plain.als", true}}));

    // Something does exist at this path, so a directory is reported as unreadable and not as
    // missing.
    const auto folder = dir / "folder.als";
    std::filesystem::create_directory(folder);
    EXPECT_EQ(rules(LiveVersionRules::validate(folder, LiveVersion::live12)), (std::vector<std::string>{"unreadable"}));
}

TEST(LiveVersionRules, ASetThatFitsItsTargetPasses)
{
    // Each target gets its own header and its own name for the master element. MainTrack in the
    // Live 11 set would be reported as renamed.
    EXPECT_TRUE(validateXml(setXml(kLive12Header, "<Tracks /><MainTrack />"), LiveVersion::live12).empty());
    EXPECT_TRUE(validateXml(setXml(kLive11Header, "<Tracks /><MasterTrack />"), LiveVersion::live11).empty());
}

TEST(LiveVersionRules, LiveMajorReadsTheFirstPieceOfTheMinorVersion)
{
    // Empty pieces are skipped, so "..12.3" gives 12 and "..." gives 0. The first piece left must
    // be a number as a whole: "12a" and "x" give 0, while "-3" keeps its sign. A missing version
    // therefore shows as 0, not as an error.
    const std::vector<std::pair<std::string, int>> cases{
        {"12.0_12402", 12}, {"11.0_11300", 11}, {"(missing)", 0}, {"", 0},   {"..12.3", 12},
        {"12", 12},         {"x.1", 0},         {"12a.0", 0},     {"...", 0}, {"-3.1", -3},
    };
    for (const auto& [text, major] : cases) EXPECT_EQ(LiveVersionRules::liveMajor(text), major) << text;
}

TEST(LiveVersionRules, HeaderRowsSayWhetherTheTargetCanOpenTheFile)
{
    const auto newer = validateXml(setXml(kLive12Header, ""), LiveVersion::live11);
    // Only the first three rows are compared, so rows that other rules add after the header do not
    // matter here.
    EXPECT_EQ(std::vector<Violation>(newer.begin(), newer.begin() + 3),
              (std::vector<Violation>{
                  {"header.MinorVersion", "expected 11.0_11300, found 12.0_12402 \u2014 Ableton Live 11 cannot open a newer file", true},
                  {"header.SchemaChangeCount", "expected 3, found 2 \u2014 Ableton Live 11 cannot open a newer file", true},
                  {"header.Creator", "expected Ableton Live 11.3.22, found Ableton Live 12.4.2 \u2014 Ableton Live 11 cannot open a newer file", true},
              }));
    EXPECT_FALSE(find(newer, "header.MajorVersion"));

    const auto older = validateXml(setXml(kLive11Header, ""), LiveVersion::live12);
    ASSERT_EQ(rules(older), (std::vector<std::string>{"header.MinorVersion", "header.SchemaChangeCount", "header.Creator"}));
    // An older file is a warning and not fatal, because Live 12 can still convert it.
    for (const auto& v : older) {
        EXPECT_FALSE(v.fatal);
        EXPECT_TRUE(v.detail.ends_with(" \u2014 older file: Ableton Live 12 opens it with a convert prompt, not natively")) << v.detail;
    }

    // Only Creator differs and both sides are Live 12, so the single row calls the file neither
    // newer nor older and is not fatal.
    const auto drift = validateXml(
        setXml(R"(MajorVersion="5" MinorVersion="12.0_12402" SchemaChangeCount="2" Creator="Ableton Live 12.1")", ""),
        LiveVersion::live12);
    EXPECT_EQ(drift, (std::vector<Violation>{{"header.Creator",
                                              "expected Ableton Live 12.4.2, found Ableton Live 12.1 \u2014 same major version, header drift",
                                              false}}));

    // MajorVersion is 6 instead of 5 and Creator is absent, which the text shows as "(missing)".
    // The Creator row still says "same major version", so that wording does not go by the
    // MajorVersion attribute.
    const auto bare = validateXml(setXml(R"(MajorVersion="6" MinorVersion="12.0_12402" SchemaChangeCount="2")", ""),
                                  LiveVersion::live12);
    EXPECT_EQ(rules(bare), (std::vector<std::string>{"header.MajorVersion", "header.Creator"}));
    EXPECT_EQ(bare[1].detail, "expected Ableton Live 12.4.2, found (missing) \u2014 same major version, header drift");
}

TEST(LiveVersionRules, Live12ElementsAreReportedForLive11Only)
{
    // One body that breaks several Live 11 rules at once: two MidiEditorLaneModel elements, two
    // renamed elements, and an ExpressionLanes without a lane. ContentLanes holds one lane as the
    // contrast and must not be reported. The Live 12 header adds header rows for a Live 11 target,
    // so the checks use find instead of the whole list.
    const std::string xml = setXml(kLive12Header,
                                   "<MainTrack /><AutoColorPickerForReturnAndMainTracks><NextColorIndex Value=\"1\" />"
                                   "</AutoColorPickerForReturnAndMainTracks><X><MidiEditorLaneModel /><MidiEditorLaneModel />"
                                   "</X><ExpressionLanes /><ContentLanes><ExpressionLane Id=\"0\" /></ContentLanes>");
    const auto live11 = validateXml(xml, LiveVersion::live11);
    EXPECT_EQ(find(live11, "forbidden.MidiEditorLaneModel"),
              (Violation{"forbidden.MidiEditorLaneModel",
                         "2 MidiEditorLaneModel element(s) present; Ableton Live 11 rejects these as \"Unknown class\"", true}));
    // Live 11 ignores both renamed elements, but only this one is fatal, since the tempo and
    // time-signature automation is lost with it. The colour picker below is a warning.
    EXPECT_EQ(find(live11, "renamed.MainTrack"),
              (Violation{"renamed.MainTrack",
                         "1 <MainTrack> element(s); Ableton Live 11 spells this <MasterTrack> and ignores the other \u2014 this "
                         "element holds the tempo and time-signature automation, so the set opens with none. Renaming it is "
                         "NOT the fix, Live crashes on open: run --conform, which transplants the envelopes into a native "
                         "master track.",
                         true}));
    EXPECT_EQ(find(live11, "renamed.AutoColorPickerForReturnAndMainTracks"),
              (Violation{"renamed.AutoColorPickerForReturnAndMainTracks",
                         "1 <AutoColorPickerForReturnAndMainTracks> element(s); Ableton Live 11 spells this "
                         "<AutoColorPickerForReturnAndMasterTracks> and ignores the other",
                         false}));
    EXPECT_EQ(find(live11, "emptyEditorLanes.ExpressionLanes"),
              (Violation{"emptyEditorLanes.ExpressionLanes",
                         "<ExpressionLanes> holds no ExpressionLane; Live 11 crashes as soon as any MIDI clip is selected", true}));
    EXPECT_FALSE(find(live11, "emptyEditorLanes.ContentLanes"));

    // Everything Live 11 rejects is fine for Live 12.
    EXPECT_TRUE(validateXml(xml, LiveVersion::live12).empty());
    // Lists that are absent altogether are no fault.
    EXPECT_FALSE(find(validateXml(setXml(kLive11Header, ""), LiveVersion::live11), "emptyEditorLanes.ExpressionLanes"));
}

TEST(LiveVersionRules, ScaleFormsAreJudgedPerTarget)
{
    // A numeric Name is enough for Live 12 form, even with no Root element.
    const std::string live12Scale = "<ScaleInformation><Name Value=\"3\" /></ScaleInformation>";
    const std::string live11Scale = "<ScaleInformation><RootNote Value=\"0\" /><Name Value=\"Major\" /></ScaleInformation>";
    // A scale name is enough for Live 11 form, even with no RootNote.
    const std::string minorName = "<ScaleInformation><Name Value=\"Minor\" /></ScaleInformation>";
    // An empty Name and an element without children fit neither form. They are added to two of the
    // sets below to show that the counts stay at 1.
    const std::string neither = "<ScaleInformation><Name Value=\"\" /></ScaleInformation><ScaleInformation />";

    EXPECT_EQ(validateXml(setXml(kLive11Header, live12Scale + neither), LiveVersion::live11),
              (std::vector<Violation>{{"live12ScaleInformation",
                                       "1 <ScaleInformation> in Live 12 form (numeric Name or <Root>); Live 11 writes "
                                       "RootNote and a scale name",
                                       false}}));

    // Two elements in Live 11 form, Major with a RootNote and Minor without, stand beside one
    // numeric one. The mix is what makes this fatal: with no numeric element, the next check
    // expects the same rule with another text and no fatal flag.
    EXPECT_EQ(validateXml(setXml(kLive12Header, live11Scale + minorName + live12Scale), LiveVersion::live12),
              (std::vector<Violation>{{"live11ScaleInformation",
                                       "2 <ScaleInformation> in Live 11 form (<RootNote> or a scale name) next to 1 in Live "
                                       "12 form; Live 12.4.6 refuses the mix (\"Unexpected value for int node: Major\")",
                                       true}}));

    EXPECT_EQ(validateXml(setXml(kLive12Header, live11Scale + neither), LiveVersion::live12),
              (std::vector<Violation>{{"live11ScaleInformation",
                                       "1 <ScaleInformation> in Live 11 form (<RootNote> or a scale name); Live 12 writes "
                                       "Root and a scale index",
                                       false}}));
}

TEST(LiveVersionRules, SelectionFlagsMatterToLive11Only)
{
    // Two flags are true, one nested and one directly in LiveSet, and one is false. The count of 2
    // shows that depth does not matter and the value does.
    const std::string xml = setXml(kLive11Header,
                                   "<A><IsContentSelectedInDocument Value=\"true\" /></A><IsContentSelectedInDocument "
                                   "Value=\"false\" /><IsContentSelectedInDocument Value=\"true\" />");
    EXPECT_EQ(validateXml(xml, LiveVersion::live11),
              (std::vector<Violation>{{"selectionFlag",
                                       "2 element(s) marked selected; Live 11 can crash opening Arrangement when focus "
                                       "lands on a selected Live 12 clip",
                                       false}}));
    EXPECT_EQ(rules(validateXml(xml, LiveVersion::live12)),
              (std::vector<std::string>{"header.MinorVersion", "header.SchemaChangeCount", "header.Creator"}));
}

TEST(LiveVersionRules, DanglingGrooveIdsAreListedInStringOrder)
{
    // Ids 5 (twice), 12 and 2 are references; -1 is not counted as one. The pool holds 2 and 10,
    // so 5 and 12 dangle. Ids are sorted as text, which puts "12" before "5" and "10" before "2".
    const std::string refs = "<A><GrooveId Value=\"5\" /></A><B><GrooveId Value=\"12\" /></B><C><GrooveId Value=\"5\" />"
                             "</C><D><GrooveId Value=\"-1\" /></D><E><GrooveId Value=\"2\" /></E>";
    const std::string pool = "<GroovePool><Grooves><Groove Id=\"2\" /><Groove Id=\"10\" /></Grooves></GroovePool>";
    // Each target gets its matching header, so the groove row stands alone and the expected list
    // is the same for every target.
    for (LiveVersion target : kAllLiveVersions) {
        EXPECT_EQ(validateXml(setXml(std::string(target == LiveVersion::live11 ? kLive11Header : kLive12Header), refs + pool), target),
                  (std::vector<Violation>{{"danglingGrooveId",
                                           "GrooveId 12 x1, GrooveId 5 x2; pool holds 10,2 \u2014 Live reports \"GroovePool corrupted\"",
                                           true}}));
    }
    // Without a pool, 2 dangles as well and sorts between 12 and 5.
    EXPECT_EQ(validateXml(setXml(kLive12Header, refs), LiveVersion::live12)[0].detail,
              "GrooveId 12 x1, GrooveId 2 x1, GrooveId 5 x2; pool holds nothing \u2014 Live reports \"GroovePool corrupted\"");
    EXPECT_TRUE(validateXml(setXml(kLive12Header, "<X><GrooveId Value=\"-1\" /></X>"), LiveVersion::live12).empty());
}

TEST(LiveVersionRules, PointeeIdsMustBeUniqueAcrossTheSet)
{
    // 7 and 9 each appear twice under different element names, so these names share one Id space.
    // 11 appears once, 0 appears twice but is not counted, and 30 is shared with a ClipSlot, which
    // is no pointee. Each element has its own parent, because two siblings with one Id would add a
    // duplicateListId row.
    const std::string holders =
        "<A><AutomationTarget Id=\"7\" /></A><B><VolumeModulationTarget Id=\"7\" /></B>"
        "<C><Pointee Id=\"9\" /></C><D><ModulationTarget Id=\"9\" /></D><E><Pointee Id=\"11\" /></E>"
        "<F><AutomationTarget Id=\"0\" /></F><G><AutomationTarget Id=\"0\" /></G>"
        "<H><AutomationTarget Id=\"30\" /></H><I><ClipSlot Id=\"30\" /></I>";
    EXPECT_EQ(validateXml(setXml(kLive12Header, holders), LiveVersion::live12),
              (std::vector<Violation>{{"duplicatePointeeId",
                                       "2 pointee Id(s) appear more than once (e.g. 7, 9) \u2014 Live reports \"non unique pointee ids\"",
                                       true}}));

    std::string many;
    // Five Ids are each used twice. The text counts all five but quotes only four, sorted as text:
    // 1000, 2, 300, 40, so 5 is left out.
    for (const char* id : {"5", "40", "300", "2", "1000"}) {
        many += std::string("<P><AutomationTarget Id=\"") + id + "\" /></P><Q><Pointee Id=\"" + id + "\" /></Q>";
    }
    EXPECT_EQ(validateXml(setXml(kLive12Header, many), LiveVersion::live12)[0].detail,
              "5 pointee Id(s) appear more than once (e.g. 1000, 2, 300, 40) \u2014 Live reports \"non unique pointee ids\"");
}

TEST(LiveVersionRules, ListsWithTwoChildrenOfOneIdAreCountedInnerFirst)
{
    // Outer repeats Id 1 among its own children and Events inside it repeats Id 0, which makes two
    // lists. Fine uses 0 and 1 once each, and that is no clash, since Ids are compared within one
    // parent. The example names Events although Outer opens first: an inner list comes before the
    // one that holds it.
    const std::string body = "<Outer><Events><E Id=\"0\" /><E Id=\"0\" /></Events><F Id=\"1\" /><F Id=\"1\" /></Outer>"
                             "<Fine><E Id=\"0\" /><E Id=\"1\" /></Fine>";
    EXPECT_EQ(validateXml(setXml(kLive12Header, body), LiveVersion::live12),
              (std::vector<Violation>{{"duplicateListId",
                                       "2 list(s) hold two elements with one Id (e.g. in <Events>); Live reports \"Non-unique list ids\"",
                                       true}}));
}

TEST(LiveVersionRules, GroupTracksMustHoldTracksAndEmptyFreezeSlots)
{
    // Builds a group that is in no other group. An empty name leaves out the Name element, and
    // frozenSlot puts one ClipSlot in the freeze list.
    const auto group = [](const std::string& id, const std::string& name, bool frozenSlot) {
        std::string xml = "<GroupTrack Id=\"" + id + "\">";
        if (!name.empty()) xml += "<Name><EffectiveName Value=\"" + name + "\" /></Name>";
        xml += "<TrackGroupId Value=\"-1\" /><DeviceChain><FreezeSequencer><ClipSlotList>";
        if (frozenSlot) xml += "<ClipSlot Id=\"0\" />";
        return xml + "</ClipSlotList></FreezeSequencer></DeviceChain></GroupTrack>";
    };
    // Band and Keys have a freeze slot, which gives 2 lists. No track points at groups 10, 11 and
    // 12, which gives 3 empty groups; the unnamed 11 is counted but not named in the brackets.
    // Group 13 is in use through the TrackGroupId of track 20: membership comes from that
    // reference, not from nesting.
    const std::string tracks = "<Tracks>" + group("10", "Band", true) + group("11", "", false) + group("12", "Keys", true) +
                               group("13", "Used", false) + "<AudioTrack Id=\"20\"><TrackGroupId Value=\"13\" /></AudioTrack></Tracks>";
    const auto live11 = validateXml(setXml(kLive11Header, tracks), LiveVersion::live11);
    EXPECT_EQ(live11, (std::vector<Violation>{
                          {"groupFreezeNotEmpty", "2 group freeze slot list(s) still hold ClipSlots; Ableton Live 11 needs them empty", true},
                          {"emptyGroup", "3 group(s) with no track in them (Band, Keys); Live reports \"Empty track group\"", true},
                      }));
    // A filled freeze list matters to Live 11 only, so the same tracks leave just emptyGroup for
    // Live 12.
    EXPECT_EQ(rules(validateXml(setXml(kLive12Header, tracks), LiveVersion::live12)), (std::vector<std::string>{"emptyGroup"}));

    // Without a Tracks list, neither rule looks anywhere else.
    const std::string loose = "<Elsewhere>" + group("10", "Band", true) + "</Elsewhere>";
    EXPECT_TRUE(validateXml(setXml(kLive11Header, loose), LiveVersion::live11).empty());
}

TEST(LiveVersionRules, TheLive12DefaultSetBreaksTheseLive11Rules)
{
    SKIP_WITHOUT_CORPUS();
    const auto violations = LiveVersionRules::validate(test::corpusDir() / "als" / "live12-default.als", LiveVersion::live11);
    const std::string newer = " \u2014 Ableton Live 11 cannot open a newer file";
    // The list is compared whole, so it also fixes the order of the rows: header, forbidden,
    // renamed, empty editor lanes, scale, selection. A new Live 11 rule that this set breaks needs
    // its row added at the right place.
    EXPECT_EQ(violations,
              (std::vector<Violation>{
                  {"header.MinorVersion", "expected 11.0_11300, found 12.0_12117" + newer, true},
                  {"header.SchemaChangeCount", "expected 3, found 10" + newer, true},
                  {"header.Creator", "expected Ableton Live 11.3.22, found Ableton Live 12.1d1" + newer, true},
                  {"forbidden.MidiEditorLaneModel",
                   "8 MidiEditorLaneModel element(s) present; Ableton Live 11 rejects these as \"Unknown class\"", true},
                  {"renamed.MainTrack",
                   "1 <MainTrack> element(s); Ableton Live 11 spells this <MasterTrack> and ignores the other \u2014 this "
                   "element holds the tempo and time-signature automation, so the set opens with none. Renaming it is NOT "
                   "the fix, Live crashes on open: run --conform, which transplants the envelopes into a native master track.",
                   true},
                  {"renamed.AutoColorPickerForReturnAndMainTracks",
                   "1 <AutoColorPickerForReturnAndMainTracks> element(s); Ableton Live 11 spells this "
                   "<AutoColorPickerForReturnAndMasterTracks> and ignores the other",
                   false},
                  {"emptyEditorLanes.ExpressionLanes",
                   "<ExpressionLanes> holds no ExpressionLane; Live 11 crashes as soon as any MIDI clip is selected", true},
                  {"emptyEditorLanes.ContentLanes",
                   "<ContentLanes> holds no ExpressionLane; Live 11 crashes as soon as any MIDI clip is selected", true},
                  {"live12ScaleInformation",
                   "2 <ScaleInformation> in Live 12 form (numeric Name or <Root>); Live 11 writes RootNote and a scale name",
                   false},
                  {"selectionFlag",
                   "1 element(s) marked selected; Live 11 can crash opening Arrangement when focus lands on a selected "
                   "Live 12 clip",
                   false},
              }));
}

TEST(LiveVersionRules, SetsLiveWroteHaveNoConsistencyFaults)
{
    SKIP_WITHOUT_CORPUS();
    // Live's own files must not trip the rules that guard against broken references. Empty
    // group freeze slot lists are one only in a Live 11 set: Live 12.3 writes one freeze slot
    // per scene (12.0 to 12.2 write none), which a set taken to Live 11 must lose.
    const std::set<std::string> consistency{"danglingGrooveId", "duplicatePointeeId", "duplicateListId", "emptyGroup"};
    for (const std::filesystem::path& set : test::corpusSets()) {
        const ALSDocument document = ALSDocument::load(set);
        // The version is read from the set itself, not from the target it is checked against. A
        // root without MinorVersion gives "" and so 0, which leaves the freeze rule out for that
        // set.
        const int major = LiveVersionRules::liveMajor(XMLElement::attributeValue(document.root(), "MinorVersion").value_or(""));
        for (LiveVersion target : kAllLiveVersions) {
            for (const auto& v : LiveVersionRules::validate(set, target)) {
                // Each set is checked against every target, so rows such as header mismatches are
                // expected and passed over. Only the reference rules fail the test, and the freeze
                // rule when the set is a Live 11 one.
                const bool counts = consistency.count(v.rule) || (v.rule == "groupFreezeNotEmpty" && major == 11);
                EXPECT_FALSE(counts) << set.filename() << ": " << v.detail;
            }
        }
    }
}

}  // namespace selvy
