/*
 * Brings a parsed Live 12 set into the form Live 12 writes, editing the tree in place.
 * `conformToSetForm` walks the tree once to collect pads, Simplers, sample parts, plug-ins and
 * MIDI clips, then passes each to the conform function for its kind, which reports whether it
 * changed anything. Missing sections are built as XML text, parsed as fragments and copied in with
 * line breaks that match their surroundings. Sections holding automation or modulation targets
 * draw on one `PointeeIds` counter, which must be set up before the first edit and written back
 * after the last.
 */
#include "racks/SetForms.h"

#include "liveset/ALSDocument.h"
#include "liveset/LiveVersionRules.h"
#include "liveset/MidiClipContent.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace selvy::racks {

namespace X = XMLElement;

namespace {

/// Hands out pointee Ids for targets added to a set, starting at its `NextPointeeId`.
class PointeeIds {
public:
    /// Starts at the set's `NextPointeeId`, or one above `largestPointeeId` (0 when the set has
    /// no pointee Id) when that is missing or lower.
    PointeeIds(pugi::xml_node root, int64_t largestPointeeId);
    /// Gives every `AutomationTarget`, `ModulationTarget` and `Pointee` at or below `element`
    /// a fresh Id.
    void number(pugi::xml_node element);
    /// Writes the next free Id into the set's `NextPointeeId`.
    void finish() const;

private:
    // Null when the set has no `NextPointeeId`; numbering still works then, and `finish` writes
    // nothing.
    pugi::xml_node m_next;
    // The next Id to hand out. It only grows, so one instance has to serve all insertions of a
    // pass.
    int64_t m_value = 1;
};

// ---------------------------------------------------------------------------------------------
// Our own content for the sections Live 12 writes: every target Id is 0 until numbered.

std::string value(std::string_view tag, std::string_view v)
{
    // Escaped because some callers pass text read from the set, such as a track colour. The tag
    // goes in as it is.
    return "<" + std::string(tag) + " Value=\"" + liveset::escapedAttributeValue(v) + "\" />";
}

// Text holding a target has to be inserted with a non-null `ids`: `PointeeIds::number` replaces
// the 0, and without it the new targets would share that Id.
std::string target(std::string_view tag) { return "<" + std::string(tag) + " Id=\"0\"><LockEnvelope Value=\"0\" /></" + std::string(tag) + ">"; }

// The numbers arrive as text and are written digit for digit, so a value read from the set goes
// back without rounding. One parameter uses two pointee Ids.
std::string floatParameter(std::string_view tag, std::string_view manual, std::string_view min, std::string_view max)
{
    return "<" + std::string(tag) + ">" + value("LomId", "0") + value("Manual", manual) + "<MidiControllerRange>" + value("Min", min) +
           value("Max", max) + "</MidiControllerRange>" + target("AutomationTarget") + target("ModulationTarget") + "</" +
           std::string(tag) + ">";
}

// Has one target, for automation, where a float parameter has two, so it uses a single pointee Id.
std::string boolParameter(std::string_view tag, bool manual)
{
    return "<" + std::string(tag) + ">" + value("LomId", "0") + value("Manual", manual ? "true" : "false") + target("AutomationTarget") +
           "<MidiCCOnOffThresholds>" + value("Min", "64") + value("Max", "127") + "</MidiCCOnOffThresholds></" + std::string(tag) + ">";
}

/// A section Simpler leaves off: its switch and an empty slot.
std::string offSection(std::string_view tag)
{
    return "<" + std::string(tag) + ">" + boolParameter("IsOn", false) + "<Slot><Value /></Slot></" + std::string(tag) + ">";
}

/// A modulation source with its two connections unused.
std::string modulationSource(std::string_view tag, bool feedback)
{
    std::string text = "<" + std::string(tag) + ">";
    for (const char* connection : {"ModConnections.0", "ModConnections.1"})
        text += "<" + std::string(connection) + ">" + value("Amount", "0") + value("Connection", "0") + "</" + connection + ">";
    // Asked for by the MidiCtrl sources only; KeyDst, VelDst and RelVelDst are written without it.
    if (feedback) text += value("Feedback", "0");
    return text + "</" + std::string(tag) + ">";
}

std::string mpeSettings()
{
    return "<MpeSettings>" + value("ZoneType", "0") + value("FirstNoteChannel", "1") + value("LastNoteChannel", "15") + "</MpeSettings>";
}

// The switch is on but the route names no input. Numbering uses five pointee Ids: one for OnOff
// and two each for Volume and DryWet.
std::string sideChain()
{
    return "<SideChain>" + boolParameter("OnOff", true) + "<RoutedInput><Routable>" + value("Target", "AudioIn/None") +
           value("UpperDisplayString", "No Output") + value("LowerDisplayString", "") + mpeSettings() +
           value("MpePitchBendUsesTuning", "true") + "</Routable>" + floatParameter("Volume", "1", "0.0003162277571", "15.8489332") +
           "</RoutedInput>" + floatParameter("DryWet", "1", "0", "1") + "</SideChain>";
}

// The Id here is not a pointee Id, so no counter is needed when this is inserted. `device` is not
// escaped and must be a plain name.
std::string defaultPreset(std::string_view device)
{
    return "<AbletonDefaultPresetRef Id=\"0\"><FileRef>" + value("RelativePathType", "0") + value("RelativePath", "") + value("Path", "") +
           value("Type", "1") + value("LivePackName", "") + value("LivePackId", "") + value("OriginalFileSize", "0") +
           value("OriginalCrc", "0") + "</FileRef><DeviceId Name=\"" + std::string(device) + "\" /></AbletonDefaultPresetRef>";
}

std::string timeSignature()
{
    return "<TimeSignature><TimeSignatures><RemoteableTimeSignature Id=\"0\">" + value("Numerator", "4") + value("Denominator", "4") +
           value("Time", "0") + "</RemoteableTimeSignature></TimeSignatures></TimeSignature>";
}

std::string beatGrid()
{
    return "<BeatGrid>" + value("FixedNumerator", "1") + value("FixedDenominator", "16") + value("GridIntervalPixel", "20") +
           value("Ntoles", "2") + value("SnapToGrid", "true") + value("Fixed", "false") + "</BeatGrid>";
}

/// The sections of an `OriginalSimpler` after its device head, in Live's order; the ones
/// with text are added when missing.
struct Section {
    const char* tag;
    // Empty for a section that is not created when missing; if present, it still serves as the
    // anchor for the ones after it.
    std::string text;
};

// The order decides where elements land: `conformSimpler` puts a missing section after the nearest
// earlier one that is present.
std::vector<Section> simplerSections()
{
    std::vector<Section> sections = {{"Player", ""}, {"Pitch", ""}, {"Filter", offSection("Filter")}, {"Shaper", offSection("Shaper")},
                                     {"VolumeAndPan", ""}};
    for (const char* tag : {"AuxEnv", "Lfo", "AuxLfos.0", "AuxLfos.1"}) sections.push_back({tag, offSection(tag)});
    for (const char* tag : {"KeyDst", "VelDst", "RelVelDst"}) sections.push_back({tag, modulationSource(tag, false)});
    for (const char* tag : {"MidiCtrl.0", "MidiCtrl.1", "MidiCtrl.2", "MidiCtrl.3", "MidiCtrl.4", "MidiCtrl.5"})
        sections.push_back({tag, modulationSource(tag, true)});
    sections.push_back({"Globals", ""});
    sections.push_back({"ViewSettings", ""});
    sections.push_back({"SimplerSlicing", ""});
    return sections;
}

// Both the list of allowed tags and their order. `conformViewSettings` removes children not named
// here and adds absent ones with these values; values already in the set are kept.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kViewSettings = {{{"SelectedPage", "0"},
                                                                                         {"ZoneEditorVisible", "false"},
                                                                                         {"Seconds", "false"},
                                                                                         {"SelectedSampleChannel", "0"},
                                                                                         {"VerticalSampleZoom", "1"},
                                                                                         {"IsAutoSelectEnabled", "false"},
                                                                                         {"SimplerBreakoutVisible", "false"}}};

// ---------------------------------------------------------------------------------------------
// Editing with Live's layout: one tab per level, each element on its own line. A tree read
// without whitespace text gets none.

bool isPointee(std::string_view tag) { return tag == "AutomationTarget" || tag == "ModulationTarget" || tag == "Pointee"; }

// Counts element ancestors only, since the document node ends the walk: the top element has depth
// 0. Children of an element are therefore indented by its depth plus one.
int depthOf(pugi::xml_node element)
{
    int depth = 0;
    for (pugi::xml_node up = element.parent(); up && up.type() == pugi::node_element; up = up.parent()) ++depth;
    return depth;
}

/// Whether the children of `parent` go on lines of their own: they do when it has line breaks,
/// or, an empty element, when the element holding it has.
bool laidOut(pugi::xml_node parent)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata) return true;
    // Children with no text between them mean a compact parent, which stays compact. An empty
    // parent directly below the document has no sibling layout to follow.
    if (parent.first_child() || parent.parent().type() != pugi::node_element) return false;
    for (pugi::xml_node child = parent.parent().first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata) return true;
    return false;
}

// The clamp keeps a negative count from turning into a huge size in the cast. A count of 2 gives a
// newline and two tabs.
std::string lineBreak(int tabs) { return "\n" + std::string(static_cast<size_t>(std::max(tabs, 0)), '\t'); }

struct TextWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

/// Parses element text laid out for an element `depth` levels down: one per line, tabs inside.
std::unique_ptr<pugi::xml_document> indentedFragment(const std::string& text, int depth)
{
    const auto plain = parseFragment(text, "a built-in device section");
    TextWriter printed;
    plain->document_element().print(printed, "\t", pugi::format_indent, pugi::encoding_utf8, static_cast<unsigned>(depth));
    // The printer also indents the first line and ends with a newline. Both are cut because
    // `insertAfter` writes the break in front of the element itself. At depth 3 the element's
    // children keep four tabs and its closing tag three.
    std::string trimmed = printed.out;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\t')) trimmed.pop_back();
    while (!trimmed.empty() && trimmed.front() == '\t') trimmed.erase(0, 1);
    return parseFragment(trimmed, "a built-in device section");
}

/// Parses our own fragment text, laid out for a child of `parent` when the parent is.
std::unique_ptr<pugi::xml_document> fragmentFor(pugi::xml_node parent, const std::string& text)
{
    if (!laidOut(parent)) return parseFragment(text, "a built-in device section");
    return indentedFragment(text, depthOf(parent) + 1);
}

/// Inserts `node` (a copy) as a child of `parent` after `after` (first when null), with the
/// line break the layout needs; returns the copy.
pugi::xml_node insertAfter(pugi::xml_node parent, pugi::xml_node after, pugi::xml_node node)
{
    // Asked before any edit, because the nodes added below would change the answer.
    const bool layout = laidOut(parent);
    const std::string indent = lineBreak(depthOf(parent) + 1);
    pugi::xml_node copy;
    if (after) {
        copy = parent.insert_copy_after(node, after);
        // This break goes between `after` and the copy. The one that used to follow `after` now
        // follows the copy, so the next sibling or the closing tag keeps its indentation.
        if (layout) parent.insert_child_after(pugi::node_pcdata, after).set_value(indent.c_str());
    } else if (layout && !parent.first_child()) {
        // An empty parent has no break to reuse, so one is written before the copy and a shorter
        // one before the closing tag: for a parent at depth 4, five tabs and then four.
        parent.append_child(pugi::node_pcdata).set_value(indent.c_str());
        copy = parent.append_copy(node);
        parent.append_child(pugi::node_pcdata).set_value(lineBreak(depthOf(parent)).c_str());
    } else {
        pugi::xml_node first = parent.first_child();
        if (layout && first && first.type() == pugi::node_pcdata) {
            // The parent's opening break now indents the copy, and a second one is added for the
            // child that used to come first.
            copy = parent.insert_copy_after(node, first);
            parent.insert_child_after(pugi::node_pcdata, copy).set_value(indent.c_str());
        } else {
            copy = parent.prepend_copy(node);
        }
    }
    return copy;
}

// The fragment is destroyed on return, which is fine because `insertAfter` copies its element into
// the tree of `parent`. Numbering and the returned node both concern that copy. Pass a null `ids`
// only for text without targets.
pugi::xml_node insertTextAfter(pugi::xml_node parent, pugi::xml_node after, const std::string& text, PointeeIds* ids)
{
    const auto fragment = fragmentFor(parent, text);
    const pugi::xml_node added = insertAfter(parent, after, fragment->document_element());
    if (ids) ids->number(added);
    return added;
}

/// Inserts a copy of `node` from another tree after `after`, laid out for its new place.
pugi::xml_node insertCopyAfter(pugi::xml_node parent, pugi::xml_node after, pugi::xml_node node)
{
    // The stripping below is done on a private copy, so the source element keeps its own layout.
    pugi::xml_document holder;
    pugi::xml_node copy = holder.append_copy(node);
    std::vector<pugi::xml_node> texts;
    // Whitespace is collected first and removed after the walk, as removing a node inside the loop
    // would lose its next sibling. It has to go because its tabs fit the old depth, and the
    // printer does not indent around text.
    X::forEachElement(copy, [&](pugi::xml_node element) {
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_pcdata && std::string_view(child.value()).find_first_not_of(" \t\r\n") == std::string_view::npos)
                texts.push_back(child);
    });
    for (pugi::xml_node text : texts) text.parent().remove_child(text);
    TextWriter printed;
    copy.print(printed, "", pugi::format_raw, pugi::encoding_utf8);
    // The temporary fragment lives until the end of this statement, long enough for its element to
    // be copied.
    return insertAfter(parent, after, fragmentFor(parent, printed.out)->document_element());
}

// Skips text such as the break before the closing tag. Callers also use a null result as the test
// for an empty element.
pugi::xml_node lastElement(pugi::xml_node parent)
{
    for (pugi::xml_node child = parent.last_child(); child; child = child.previous_sibling())
        if (child.type() == pugi::node_element) return child;
    return {};
}

pugi::xml_node appendText(pugi::xml_node parent, const std::string& text, PointeeIds* ids)
{
    // Anchoring on the last element rather than the last child keeps the closing break at the end.
    return insertTextAfter(parent, lastElement(parent), text, ids);
}

/// Removes an element with the line break before it.
void removeElement(pugi::xml_node element)
{
    // Only the break before the element goes. The one after it stays and indents whatever follows,
    // be it a sibling or the closing tag.
    pugi::xml_node parent = element.parent();
    const pugi::xml_node before = element.previous_sibling();
    if (before && before.type() == pugi::node_pcdata) parent.remove_child(before);
    parent.remove_child(element);
}

/// Drops one tab from every line break at or below `node`.
void outdent(pugi::xml_node node)
{
    if (node.type() == pugi::node_pcdata) {
        std::string text = node.value();
        // A tab is dropped only when nothing but line break characters stands before it: a newline
        // with three tabs becomes a newline with two, while text with a word before its first tab
        // is left alone.
        if (const size_t tab = text.find('\t'); tab != std::string::npos && text.find_first_not_of("\r\n") == tab) text.erase(tab, 1);
        node.set_value(text.c_str());
        return;
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) outdent(child);
}

/// Puts the children of `wrapper` in its place, one level up.
void unwrap(pugi::xml_node wrapper)
{
    pugi::xml_node parent = wrapper.parent();
    // Listed first because moving a child changes its sibling links. Text at either end is left
    // out and disappears with the wrapper, whose own surrounding breaks then serve the first and
    // last child.
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child = wrapper.first_child(); child; child = child.next_sibling()) children.push_back(child);
    while (!children.empty() && children.front().type() == pugi::node_pcdata) children.erase(children.begin());
    while (!children.empty() && children.back().type() == pugi::node_pcdata) children.pop_back();
    for (pugi::xml_node child : children) {
        outdent(child);
        parent.insert_move_before(child, wrapper);
    }
    parent.remove_child(wrapper);
}

// Null when `element` comes first. `insertAfter` takes that as the front of the parent, so a new
// element still lands before this one.
pugi::xml_node previousElement(pugi::xml_node element)
{
    for (pugi::xml_node node = element.previous_sibling(); node; node = node.previous_sibling())
        if (node.type() == pugi::node_element) return node;
    return {};
}

// ---------------------------------------------------------------------------------------------

std::string trackColor(pugi::xml_node element)
{
    // Climbs to the nearest enclosing track that has a Color; a track without one is passed over
    // for the next one up. `KeyTrack` ends in the same word, hence the exception.
    for (pugi::xml_node up = element.parent(); up && up.type() == pugi::node_element; up = up.parent()) {
        const std::string_view name = up.name();
        if (name.ends_with("Track") && name != "KeyTrack")
            if (const auto color = X::valueAtPath(up, "Color")) return *color;
    }
    return "0";
}

bool conformPad(pugi::xml_node pad)
{
    bool changed = false;
    pugi::xml_node info = X::firstChildNamed(pad, "BranchInfo");
    if (pugi::xml_node zone = X::firstChildNamed(pad, "ZoneSettings")) {
        if (!info) {
            // Renaming keeps the element's contents and its handle. When the pad already has a
            // `BranchInfo`, that one is kept and `ZoneSettings` is dropped instead.
            zone.set_name("BranchInfo");
            info = zone;
            if (const pugi::xml_node last = lastElement(pad); last != zone) {
                // Live writes the pad's note last.
                const pugi::xml_node before = zone.previous_sibling();
                // The break moves along with the element. Otherwise two breaks would be left where
                // it stood and none would precede it in its new place.
                if (before && before.type() == pugi::node_pcdata) pad.insert_move_after(before, last);
                pad.insert_move_after(zone, before && before.type() == pugi::node_pcdata ? before : last);
            }
        } else {
            removeElement(zone);
        }
        changed = true;
    }
    if (const pugi::xml_node mixer = X::firstChildNamed(pad, "MixerDevice")) {
        if (const pugi::xml_node wrapped = X::firstChildNamed(mixer, "AudioBranchMixerDevice")) {
            // The child nodes are moved, not rebuilt, so their values and target Ids stay as they
            // were.
            unwrap(wrapped);
            changed = true;
        }
    }
    pugi::xml_node color = X::firstChildNamed(pad, "Color");
    if (!color) {
        // With neither neighbour present the anchor is null and Color becomes the pad's first
        // element.
        pugi::xml_node after = X::firstChildNamed(pad, "SourceContext");
        if (!after) after = X::firstChildNamed(pad, "IsHighlightedInSessionView");
        color = insertTextAfter(pad, after, value("Color", trackColor(pad)), nullptr);
        changed = true;
    }
    // `color` is set here whether it was found or just added, so AutoColored can be placed
    // directly after it.
    if (!X::firstChildNamed(pad, "AutoColored")) {
        insertTextAfter(pad, color, value("AutoColored", "false"), nullptr);
        changed = true;
    }
    return changed;
}

/// EnvScale written as one parameter becomes Live 12's group of three; the time keeps its
/// value and the Ids envelopes may aim at.
bool conformEnvScale(pugi::xml_node globals, PointeeIds& ids)
{
    const pugi::xml_node scale = X::firstChildNamed(globals, "EnvScale");
    // A `Manual` directly below `EnvScale` marks the single-parameter form. In the group it sits
    // one level deeper, so a group is left alone.
    if (!scale || !X::firstChildNamed(scale, "Manual")) return false;
    const std::string manual = X::valueAtPath(scale, "Manual").value_or("0");
    const auto automation = X::attributeValue(X::firstChildNamed(scale, "AutomationTarget"), "Id");
    const auto modulation = X::attributeValue(X::firstChildNamed(scale, "ModulationTarget"), "Id");
    const pugi::xml_node replacement =
        insertTextAfter(globals, scale,
                        "<EnvScale>" + floatParameter("EnvTime", manual, "-100", "100") + floatParameter("EnvTimeKeyScale", "0", "-100", "100") +
                            boolParameter("EnvTimeIncludeAttack", true) + "</EnvScale>",
                        &ids);
    // The insertion gave all five new targets fresh Ids; the two of `EnvTime` now get the old ones
    // back. The two fresh Ids they held stay unused, which leaves a gap but no duplicate once the
    // old element is removed.
    const pugi::xml_node time = X::firstChildNamed(replacement, "EnvTime");
    if (automation) X::setAttributeValue(X::firstChildNamed(time, "AutomationTarget"), "Id", *automation);
    if (modulation) X::setAttributeValue(X::firstChildNamed(time, "ModulationTarget"), "Id", *modulation);
    removeElement(scale);
    return true;
}

bool conformViewSettings(pugi::xml_node view)
{
    bool changed = false;
    for (pugi::xml_node child : X::childElements(view)) {
        const std::string_view name = child.name();
        if (std::none_of(kViewSettings.begin(), kViewSettings.end(), [&](const auto& setting) { return setting.first == name; })) {
            removeElement(child);
            changed = true;
        }
    }
    // Null until a setting is found or added, so a missing SelectedPage goes to the front. With
    // only SelectedPage and Seconds present, ZoneEditorVisible lands between them and the other
    // four after Seconds.
    pugi::xml_node previous;
    for (const auto& [tag, initial] : kViewSettings) {
        pugi::xml_node found = X::firstChildNamed(view, tag);
        if (!found) {
            found = insertTextAfter(view, previous, value(tag, initial), nullptr);
            changed = true;
        }
        previous = found;
    }
    return changed;
}

bool conformSimpler(pugi::xml_node simpler, PointeeIds& ids)
{
    bool changed = false;
    // Only an empty preset slot is filled; a reference already there is kept.
    if (const pugi::xml_node preset = X::elementAtPath(simpler, "LastPresetRef/Value"); preset && !lastElement(preset)) {
        appendText(preset, defaultPreset("OriginalSimpler"), nullptr);
        changed = true;
    }
    if (const pugi::xml_node player = X::firstChildNamed(simpler, "Player"); player && !X::firstChildNamed(player, "SubOsc")) {
        // SubOsc belongs directly before InterpolationMode, or at the end of Player when that is
        // missing. Envelope and ScrollPosition in Pitch follow the same pattern.
        const pugi::xml_node before = X::firstChildNamed(player, "InterpolationMode");
        insertTextAfter(player, before ? previousElement(before) : lastElement(player), offSection("SubOsc"), &ids);
        changed = true;
    }
    if (const pugi::xml_node pitch = X::firstChildNamed(simpler, "Pitch"); pitch && !X::firstChildNamed(pitch, "Envelope")) {
        const pugi::xml_node before = X::firstChildNamed(pitch, "ScrollPosition");
        insertTextAfter(pitch, before ? previousElement(before) : lastElement(pitch), offSection("Envelope"), &ids);
        changed = true;
    }
    pugi::xml_node previous;
    for (const Section& section : simplerSections()) {
        pugi::xml_node found = X::firstChildNamed(simpler, section.tag);
        // Nothing is added until an earlier section has been found to anchor on. With Pitch
        // present but Filter and Shaper missing, Filter goes after Pitch and then Shaper after
        // Filter.
        if (!found && !section.text.empty() && previous) {
            found = insertTextAfter(simpler, previous, section.text, &ids);
            changed = true;
        }
        if (found) previous = found;
    }
    // The call stands to the left of `||` so that it runs even when `changed` is already true; the
    // other way round it would be skipped.
    if (const pugi::xml_node globals = X::firstChildNamed(simpler, "Globals")) changed = conformEnvScale(globals, ids) || changed;
    if (const pugi::xml_node view = X::firstChildNamed(simpler, "ViewSettings")) changed = conformViewSettings(view) || changed;
    return changed;
}

bool conformSamplePart(pugi::xml_node part)
{
    bool changed = false;
    if (const pugi::xml_node frozen = X::firstChildNamed(part, "AreSlicesFromOnsetsFrozen")) {
        // Inserted while the old element still marks the position. The new value is true whatever
        // the old one held.
        if (!X::firstChildNamed(part, "AreSlicesFromOnsetsEditable")) insertTextAfter(part, frozen, value("AreSlicesFromOnsetsEditable", "true"), nullptr);
        removeElement(frozen);
        changed = true;
    }
    // Only the attribute's presence is tested, so an existing value is not overwritten.
    if (!part.attribute("InitUpdateAreSlicesFromOnsetsEditableAfterRead")) {
        pugi::xml_attribute first = part.attribute("HasImportedSlicePoints");
        pugi::xml_attribute added = first ? part.insert_attribute_before("InitUpdateAreSlicesFromOnsetsEditableAfterRead", first)
                                          : part.append_attribute("InitUpdateAreSlicesFromOnsetsEditableAfterRead");
        added.set_value("false");
        changed = true;
    }
    if (const pugi::xml_node warp = X::firstChildNamed(part, "SampleWarpProperties")) {
        // Tested apart from BeatGrid, so a part with one of the two gets just the other. When both
        // are missing, TimeSignature comes first.
        if (!X::firstChildNamed(warp, "TimeSignature")) {
            appendText(warp, timeSignature(), nullptr);
            changed = true;
        }
        if (!X::firstChildNamed(warp, "BeatGrid")) {
            appendText(warp, beatGrid(), nullptr);
            changed = true;
        }
    }
    const pugi::xml_node sampleRef = X::firstChildNamed(part, "SampleRef");
    const pugi::xml_node source = X::firstChildNamed(sampleRef, "SourceContext");
    const pugi::xml_node fileRef = X::firstChildNamed(sampleRef, "FileRef");
    if (source && fileRef && !lastElement(source)) {
        // Where Live remembers the sample came from: the sample itself.
        const pugi::xml_node context =
            appendText(source, "<SourceContext Id=\"0\"><OriginalFileRef /><BrowserContentPath Value=\"\" /><LocalFiltersJson Value=\"\" /></SourceContext>", nullptr);
        pugi::xml_node original = X::firstChildNamed(context, "OriginalFileRef");
        // `OriginalFileRef` is still empty, so the null anchor makes the copy its only element.
        // The Id and the removed SourceHint concern this copy alone; the part's own `FileRef` is
        // not touched.
        pugi::xml_node copy = insertCopyAfter(original, {}, fileRef);
        copy.append_attribute("Id").set_value("0");
        if (const pugi::xml_node hint = X::firstChildNamed(copy, "SourceHint")) removeElement(hint);
        changed = true;
    }
    return changed;
}

/// MPE off, with its default zone, after `after`: what Live writes in every plug-in and preset.
bool ensureMpe(pugi::xml_node parent, pugi::xml_node after, std::string_view off)
{
    bool changed = false;
    // The switch and the settings are tested separately, and the switch, found or new, is the
    // anchor for the settings. `off` is the spelling the caller's element uses.
    pugi::xml_node enabled = X::firstChildNamed(parent, "MpeEnabled");
    if (!enabled) {
        enabled = insertTextAfter(parent, after, value("MpeEnabled", off), nullptr);
        changed = true;
    }
    if (!X::firstChildNamed(parent, "MpeSettings")) {
        insertTextAfter(parent, enabled, mpeSettings(), nullptr);
        changed = true;
    }
    return changed;
}

bool conformPlugin(pugi::xml_node plugin, PointeeIds& ids)
{
    bool changed = false;
    // Removed from the device itself only. An element of the same name inside a `Vst3Preset` stays
    // and anchors the MPE elements added there.
    if (const pugi::xml_node protection = X::firstChildNamed(plugin, "OverwriteProtectionNumber")) {
        removeElement(protection);
        changed = true;
    }
    if (const pugi::xml_node desc = X::firstChildNamed(plugin, "PluginDesc")) {
        changed = ensureMpe(plugin, desc, "false") || changed;
        // The preset writes its switch as a number.
        for (const pugi::xml_node preset : X::descendantsNamed(desc, "Vst3Preset"))
            changed = ensureMpe(preset, X::firstChildNamed(preset, "OverwriteProtectionNumber"), "0") || changed;
    }
    if (const pugi::xml_node parameters = X::firstChildNamed(plugin, "ParameterList")) {
        // The three elements follow the parameter list in this order. A plug-in without a
        // `ParameterList` gets none of them.
        pugi::xml_node previous = parameters;
        for (const auto& [tag, text] : {std::pair<const char*, std::string>{"AxisX", value("AxisX", "0")},
                                        std::pair<const char*, std::string>{"AxisY", value("AxisY", "0")},
                                        std::pair<const char*, std::string>{"SideChain", sideChain()}}) {
            pugi::xml_node found = X::firstChildNamed(plugin, tag);
            if (!found) {
                found = insertTextAfter(plugin, previous, text, &ids);
                changed = true;
            }
            previous = found;
        }
    }
    return changed;
}

bool conformMidiClip(pugi::xml_node clip)
{
    // Live 12 writes no such wrapper into a MIDI clip; one that holds anything is the user's
    // and stays.
    const pugi::xml_node wrapper = X::firstChildNamed(clip, "AutomationEnvelopesListWrapper");
    // Line breaks do not count as content here, since `lastElement` looks at elements only.
    if (!wrapper || lastElement(wrapper)) return false;
    removeElement(wrapper);
    return true;
}

// The whole text has to be a number: "42" gives 42, while an empty text, "42a", "+42" or a value
// beyond 64 bits gives nothing, so a malformed Id is ignored rather than read in part.
std::optional<int64_t> integerValue(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    int64_t number = 0;
    const auto result = std::from_chars(text->data(), text->data() + text->size(), number);
    if (result.ec != std::errc() || result.ptr != text->data() + text->size()) return std::nullopt;
    return number;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

namespace {

/// Folds one element into the largest pointee Id seen so far.
void notePointeeId(pugi::xml_node element, int64_t& largest)
{
    if (!isPointee(element.name())) return;
    if (const auto id = integerValue(X::attributeValue(element, "Id"))) largest = std::max(largest, *id);
}

}  // namespace

PointeeIds::PointeeIds(pugi::xml_node root, int64_t largestPointeeId)
{
    m_next = X::elementAtPath(root, "LiveSet/NextPointeeId");
    // The higher of two lower bounds wins. With a largest Id of 41, a `NextPointeeId` of 40 gives
    // 42 and one of 100 gives 100; with neither in the set, counting starts at 1.
    m_value = std::max(largestPointeeId + 1, integerValue(X::attributeValue(m_next, "Value")).value_or(0));
}

void PointeeIds::number(pugi::xml_node element)
{
    X::forEachElement(element, [&](pugi::xml_node node) {
        // An element without an Id attribute is left without one and uses up no number.
        if (isPointee(node.name()) && node.attribute("Id")) X::setAttributeValue(node, "Id", std::to_string(m_value++));
    });
}

void PointeeIds::finish() const
{
    // Already one above the last Id handed out, so it is written unchanged.
    if (m_next) X::setAttributeValue(m_next, "Value", std::to_string(m_value));
}

int conformToSetForm(pugi::xml_node root)
{
    // Accepts the `Ableton` element itself or a node directly above it, such as the document.
    const pugi::xml_node ableton = X::isNamed(root, "Ableton") ? root : X::firstChildNamed(root, "Ableton");
    if (!ableton || LiveVersionRules::liveMajor(X::attributeValue(ableton, "MinorVersion").value_or("")) != 12) return 0;

    // One walk finds the elements to conform and the largest pointee Id before any changes.
    std::vector<pugi::xml_node> pads, simplers, parts, plugins, clips;
    int64_t largestPointee = 0;
    // Handles are gathered before editing because the conform functions add, move and remove
    // nodes, which would disturb a walk in progress.
    X::forEachElement(ableton, [&](pugi::xml_node element) {
        const std::string_view name = element.name();
        if (name == "DrumBranch") pads.push_back(element);
        else if (name == "OriginalSimpler") simplers.push_back(element);
        else if (name == "MultiSamplePart") parts.push_back(element);
        else if (name == "PluginDevice") plugins.push_back(element);
        else if (name == "MidiClip") clips.push_back(element);
        else notePointeeId(element, largestPointee);
    });

    PointeeIds ids(ableton, largestPointee);
    // Counts elements, not edits: a pad that gains both Color and AutoColored adds 1.
    int changed = 0;
    for (pugi::xml_node pad : pads) changed += conformPad(pad) ? 1 : 0;
    for (pugi::xml_node simpler : simplers) changed += conformSimpler(simpler, ids) ? 1 : 0;
    for (pugi::xml_node part : parts) changed += conformSamplePart(part) ? 1 : 0;
    for (pugi::xml_node plugin : plugins) changed += conformPlugin(plugin, ids) ? 1 : 0;
    for (pugi::xml_node clip : clips) changed += conformMidiClip(clip) ? 1 : 0;
    // Skipped when nothing changed, so such a set keeps its `NextPointeeId` even if that is
    // missing a valid value or lower than an Id in use.
    if (changed > 0) ids.finish();
    return changed;
}

}  // namespace selvy::racks
