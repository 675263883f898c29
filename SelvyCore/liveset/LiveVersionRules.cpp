/*
 * Examines a set file against the rules of a target Live release and reports the breaches as
 * violations. validate loads the file once, finds the root, the `LiveSet` and the track list, and
 * runs the checks in a fixed order; each check reads the same tree and appends to one shared list,
 * so findings come out in the order of the checks. What differs between releases comes mostly from
 * the small rule functions after the checks, such as elementRenames and the scale tests. The tree
 * is never changed.
 */
#include "liveset/LiveVersionRules.h"

#include "foundation/Text.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"

#include <charconv>
#include <map>
#include <optional>
#include <unordered_set>

namespace selvy::LiveVersionRules {

namespace {

constexpr std::string_view kDash = " \u2014 ";

// One leading sign is allowed: "7" and "-3" pass, while "", "-" and "4.5" do not. The number is
// not computed, so its length does not matter.
bool isDecimalInteger(std::string_view text)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string count(size_t n) { return std::to_string(n); }

std::string versionLabel(LiveVersion target) { return std::string(label(target)); }

// Matches two fixed names and whatever ends in the suffix. The size test must come first, because
// for a shorter name the subtraction would wrap around and substr would throw.
bool isPointeeHolder(std::string_view name)
{
    constexpr std::string_view suffix = "ModulationTarget";
    return name == "AutomationTarget" || name == "Pointee" ||
           (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix);
}

// A missing element or attribute gives false, so it never passes for an expected value.
bool valueIs(pugi::xml_node element, std::string_view expected)
{
    const auto value = XMLElement::attributeValue(element, "Value");
    return value && *value == expected;
}

struct HeaderRow {
    std::string_view attribute;
    std::string_view expected;
};

// `Revision` is stamped on a document but not compared here, so a file that differs only there
// gives no violation. The rows hold views into the static header values and stay valid after the
// return.
std::vector<HeaderRow> expectedHeader(LiveVersion target)
{
    const LiveHeader& h = header(target);
    return {{"MajorVersion", h.majorVersion},
            {"MinorVersion", h.minorVersion},
            {"SchemaChangeCount", h.schemaChangeCount},
            {"Creator", h.creator}};
}

// The advice depends only on the two major numbers and is shared by the attributes that differ.
// For a live11 target and a file with "12.0_12402", 11 is below 12, so the advice is that the
// target cannot open a newer file, and the flag is true.
void checkHeader(pugi::xml_node root, LiveVersion target, std::vector<Violation>& out)
{
    const int targetMajor = liveMajor(header(target).minorVersion);
    // A missing or unreadable `MinorVersion` gives 0, which is below both targets, so such a file
    // gets the "older file" advice.
    const int fileMajor = liveMajor(XMLElement::attributeValue(root, "MinorVersion").value_or(""));
    std::string advice;
    if (targetMajor < fileMajor)
        advice = versionLabel(target) + " cannot open a newer file";
    else if (targetMajor == fileMajor)
        advice = "same major version, header drift";
    else
        advice = "older file: " + versionLabel(target) + " opens it with a convert prompt, not natively";
    for (const HeaderRow& row : expectedHeader(target)) {
        const std::string found = XMLElement::attributeValue(root, row.attribute).value_or("(missing)");
        if (found == row.expected) continue;
        out.push_back({"header." + std::string(row.attribute),
                       "expected " + std::string(row.expected) + ", found " + found + std::string(kDash) + advice,
                       targetMajor < fileMajor});
    }
}

void checkForbidden(pugi::xml_node root, LiveVersion target, std::vector<Violation>& out)
{
    for (std::string_view name : forbiddenElements(target)) {
        const size_t n = XMLElement::descendantsNamed(root, name).size();
        // One violation stands for all elements of a name, with their number in the text; a name
        // that does not occur adds nothing.
        if (n == 0) continue;
        out.push_back({"forbidden." + std::string(name),
                       count(n) + " " + std::string(name) + " element(s) present; " + versionLabel(target) +
                           " rejects these as \"Unknown class\"",
                       true});
    }
}

// Looks for elements under the name the target does not use. elementRenames is empty for live12,
// so only a live11 target can yield findings here.
void checkRenames(pugi::xml_node root, LiveVersion target, std::vector<Violation>& out)
{
    for (const ElementRename& row : elementRenames(target)) {
        const size_t n = XMLElement::descendantsNamed(root, row.name).size();
        if (n == 0) continue;
        std::string detail = count(n) + " <" + std::string(row.name) + "> element(s); " + versionLabel(target) +
                             " spells this <" + std::string(row.targetName) + "> and ignores the other";
        // The same field adds this warning and sets the violation's flag below, so `MainTrack` is
        // flagged and the color picker element is not.
        if (row.holdsTempoAutomation)
            detail += std::string(kDash) +
                      "this element holds the tempo and time-signature automation, so the set opens with none. "
                      "Renaming it is NOT the fix, Live crashes on open: run --conform, which transplants the "
                      "envelopes into a native master track.";
        out.push_back({"renamed." + std::string(row.name), std::move(detail), row.holdsTempoAutomation});
    }
}

void checkEditorLanes(pugi::xml_node liveSet, std::vector<Violation>& out)
{
    for (std::string_view list : {"ExpressionLanes", "ContentLanes"}) {
        const pugi::xml_node lanes = XMLElement::firstChildNamed(liveSet, list);
        // A list that is absent altogether passes; only one that is present without an
        // `ExpressionLane` as a direct child is reported.
        if (!lanes || XMLElement::firstChildNamed(lanes, "ExpressionLane")) continue;
        out.push_back({"emptyEditorLanes." + std::string(list),
                       "<" + std::string(list) +
                           "> holds no ExpressionLane; Live 11 crashes as soon as any MIDI clip is selected",
                       true});
    }
}

void checkScales(pugi::xml_node root, LiveVersion target, std::vector<Violation>& out)
{
    size_t c12 = 0;
    size_t c11 = 0;
    // The two tests do not exclude each other: an element with `Root` and a `Name` of "Major" is
    // counted in both forms, and one with neither child in none.
    for (pugi::xml_node scale : XMLElement::descendantsNamed(root, "ScaleInformation")) {
        if (isLive12Scale(scale)) ++c12;
        if (isLive11Scale(scale)) ++c11;
    }
    if (target == LiveVersion::live11) {
        if (c12 >= 1)
            out.push_back({"live12ScaleInformation",
                           count(c12) +
                               " <ScaleInformation> in Live 12 form (numeric Name or <Root>); Live 11 writes "
                               "RootNote and a scale name",
                           false});
        size_t selected = 0;
        for (pugi::xml_node flag : XMLElement::descendantsNamed(root, "IsContentSelectedInDocument")) {
            if (valueIs(flag, "true")) ++selected;
        }
        if (selected >= 1)
            out.push_back({"selectionFlag",
                           count(selected) +
                               " element(s) marked selected; Live 11 can crash opening Arrangement when focus "
                               "lands on a selected Live 12 clip",
                           false});
        // The rules below hold for live12 only; the Live 12 form and the selection flags are not
        // reported for that target.
        return;
    }
    if (c11 == 0) return;
    std::string detail = count(c11) + " <ScaleInformation> in Live 11 form (<RootNote> or a scale name)";
    if (c12 == 0)
        detail += "; Live 12 writes Root and a scale index";
    else
        detail += " next to " + count(c12) +
                  " in Live 12 form; Live 12.4.6 refuses the mix (\"Unexpected value for int node: Major\")";
    // The flag is set only for a mix: three elements in Live 11 form alone give false, while the
    // same three next to one in Live 12 form give true.
    out.push_back({"live11ScaleInformation", std::move(detail), c12 >= 1});
}

// Collects the groove references that point at no groove of the pool and reports them together.
// With a pool of 0 and 1 and references 1, 5, 5 and -1, the text reads "GrooveId 5 x2; pool holds
// 0,1".
void checkGrooves(pugi::xml_node root, pugi::xml_node liveSet, std::vector<Violation>& out)
{
    const std::set<std::string> pool = groovePoolIds(liveSet);
    std::map<std::string, size_t> dangling;
    for (pugi::xml_node ref : XMLElement::descendantsNamed(root, "GrooveId")) {
        const auto value = XMLElement::attributeValue(ref, "Value");
        // "-1" is let through as a reference to no groove, and an element without a value is
        // passed over.
        if (!value || *value == "-1" || pool.count(*value)) continue;
        ++dangling[*value];
    }
    if (dangling.empty()) return;
    std::vector<std::string> refs;
    // The map is sorted by text, so the message is the same on each run, with "10" before "2".
    for (const auto& [value, n] : dangling) refs.push_back("GrooveId " + value + " x" + count(n));
    const std::string poolText = pool.empty() ? "nothing" : Text::join(std::vector<std::string>(pool.begin(), pool.end()), ",");
    out.push_back({"danglingGrooveId",
                   Text::join(refs, ", ") + "; pool holds " + poolText + std::string(kDash) +
                       "Live reports \"GroovePool corrupted\"",
                   true});
}

// Gathers the Ids of pointee elements across the whole tree, whatever their parent. An Id is
// counted once however often it recurs: 7, 7, 7, 9, 9 and 4 give two duplicates, 7 and 9.
void checkPointeeIds(pugi::xml_node root, std::vector<Violation>& out)
{
    std::unordered_set<std::string> seen;
    std::set<std::string> duplicates;
    XMLElement::forEachElement(root, [&](pugi::xml_node element) {
        if (!isPointeeHolder(element.name())) return;
        const pugi::xml_attribute id = element.attribute("Id");
        // "0" may occur many times without being a duplicate, and so may a missing Id.
        if (!id || std::string_view(id.value()) == "0") return;
        if (!seen.insert(id.value()).second) duplicates.insert(id.value());
    });
    if (duplicates.empty()) return;
    std::vector<std::string> examples;
    for (const std::string& id : duplicates) {
        // Only the examples stop at four; the number in the message covers all duplicates.
        if (examples.size() == 4) break;
        examples.push_back(id);
    }
    out.push_back({"duplicatePointeeId",
                   count(duplicates.size()) + " pointee Id(s) appear more than once (e.g. " + Text::join(examples, ", ") +
                       ")" + std::string(kDash) + "Live reports \"non unique pointee ids\"",
                   true});
}

void checkGroupFreeze(pugi::xml_node tracks, LiveVersion target, std::vector<Violation>& out)
{
    size_t n = 0;
    for (pugi::xml_node list : groupFreezeSlotLists(tracks)) {
        // A list counts once however many slots it holds.
        if (XMLElement::firstChildNamed(list, "ClipSlot")) ++n;
    }
    if (n == 0) return;
    out.push_back({"groupFreezeNotEmpty",
                   count(n) + " group freeze slot list(s) still hold ClipSlots; " + versionLabel(target) +
                       " needs them empty",
                   true});
}

void checkListIds(pugi::xml_node root, std::vector<Violation>& out)
{
    // Post-order walk with an explicit stack: an element is judged once all its children
    // (and their subtrees) are done, so inner lists are counted before the lists holding them.
    struct Frame {
        pugi::xml_node element;
        pugi::xml_node next;
        // Each frame has its own set, so Ids are compared only among the children of one element;
        // the same Id in two different lists is no duplicate.
        std::unordered_set<std::string> ids;
        bool duplicate = false;
    };
    size_t lists = 0;
    std::optional<std::string> example;
    std::vector<Frame> stack;
    stack.push_back({root, root.first_child(), {}, false});
    while (!stack.empty()) {
        Frame& top = stack.back();
        // Text and comment nodes are stepped over, since only elements can carry an Id.
        pugi::xml_node child = top.next;
        while (child && child.type() != pugi::node_element) child = child.next_sibling();
        if (!child) {
            if (top.duplicate) {
                ++lists;
                // The example is the first faulty list to be finished, so an inner list is named
                // before the one around it.
                if (!example) example = *top.element.name() ? std::string(top.element.name()) : std::string("?");
            }
            stack.pop_back();
            continue;
        }
        // `top` refers into the stack, and the push below may move its storage. The next position
        // and the Id must therefore be stored before the push, and `top` must not be used after
        // it.
        top.next = child.next_sibling();
        if (const pugi::xml_attribute id = child.attribute("Id")) {
            // Here "0" is compared like other values, unlike in checkPointeeIds.
            if (!top.ids.insert(id.value()).second) top.duplicate = true;
        }
        stack.push_back({child, child.first_child(), {}, false});
    }
    if (lists == 0) return;
    out.push_back({"duplicateListId",
                   count(lists) + " list(s) hold two elements with one Id (e.g. in <" + *example +
                       ">); Live reports \"Non-unique list ids\"",
                   true});
}

// First gathers the group Ids that the tracks name as their group, then reports the groups nobody
// names. Group tracks are read in the first pass too, so a group that holds only another group
// counts as used: if group 10 holds group 11 and 11 holds nothing, only 11 is reported.
void checkEmptyGroups(pugi::xml_node tracks, std::vector<Violation>& out)
{
    std::unordered_set<std::string> used;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        if (auto value = XMLElement::attributeValue(XMLElement::firstChildNamed(track, "TrackGroupId"), "Value"))
            used.insert(std::move(*value));
    }
    size_t empty = 0;
    std::vector<std::string> names;
    for (pugi::xml_node group : XMLElement::childrenNamed(tracks, "GroupTrack")) {
        if (used.count(XMLElement::attributeValue(group, "Id").value_or(""))) continue;
        ++empty;
        // At most four names are listed, and a group without a name is counted but not listed, so
        // the list can be shorter than the number before it.
        if (auto name = ALSMerger::effectiveName(group); name && names.size() < 4) names.push_back(std::move(*name));
    }
    if (empty == 0) return;
    out.push_back({"emptyGroup",
                   count(empty) + " group(s) with no track in them (" + Text::join(names, ", ") +
                       "); Live reports \"Empty track group\"",
                   true});
}

}  // namespace

std::vector<std::string_view> forbiddenElements(LiveVersion target)
{
    if (target == LiveVersion::live11) return {"MidiEditorLaneModel"};
    // An empty list makes checkForbidden pass without a search.
    return {};
}

std::vector<ElementRename> elementRenames(LiveVersion target)
{
    if (target == LiveVersion::live11)
        return {{"MainTrack", "MasterTrack", true},
                {"AutoColorPickerForReturnAndMainTracks", "AutoColorPickerForReturnAndMasterTracks", false}};
    return {};
}

// Reads the number before the first dot, after skipping leading dots: "12.0_12402" gives 12 and
// "11.0_11300" gives 11. Text that is empty or no whole number gives 0, which checkHeader treats
// as older than both releases.
int liveMajor(std::string_view minorVersion)
{
    size_t start = 0;
    while (start < minorVersion.size() && minorVersion[start] == '.') ++start;
    const size_t end = minorVersion.find('.', start);
    std::string_view piece = minorVersion.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!isDecimalInteger(piece)) return 0;
    // from_chars accepts a minus sign but no plus sign, so a plus must go first.
    if (piece.front() == '+') piece.remove_prefix(1);
    int value = 0;
    const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Digits too large for an int also end as 0.
    return result.ec == std::errc() ? value : 0;
}

bool requiresEmptyGroupFreeze(LiveVersion target) { return target == LiveVersion::live11; }

bool scaleNameInTargetForm(std::string_view name, LiveVersion target)
{
    if (name.empty()) return false;
    // Compares two yes-or-no answers: "3" fits live12 and not live11, "Major" fits live11 and not
    // live12. The empty name was turned away above and fits neither.
    return isDecimalInteger(name) == (target == LiveVersion::live12);
}

bool isLive12Scale(pugi::xml_node scale)
{
    // `Root` decides by itself; the name is looked at only without it.
    if (XMLElement::firstChildNamed(scale, "Root")) return true;
    const auto name = XMLElement::attributeValue(XMLElement::firstChildNamed(scale, "Name"), "Value");
    return name && isDecimalInteger(*name);
}

bool isLive11Scale(pugi::xml_node scale)
{
    if (XMLElement::firstChildNamed(scale, "RootNote")) return true;
    const auto name = XMLElement::attributeValue(XMLElement::firstChildNamed(scale, "Name"), "Value");
    // An empty name says nothing about the form, so without `RootNote` such a scale is not in Live
    // 11 form.
    return name && !name->empty() && !isDecimalInteger(*name);
}

// The handles point into the caller's tree, so they are good only as long as its document lives,
// and changes made through them change that tree.
std::vector<pugi::xml_node> groupFreezeSlotLists(pugi::xml_node tracks)
{
    std::vector<pugi::xml_node> lists;
    for (pugi::xml_node group : XMLElement::childrenNamed(tracks, "GroupTrack")) {
        for (pugi::xml_node sequencer : XMLElement::descendantsNamed(group, "FreezeSequencer")) {
            for (pugi::xml_node list : XMLElement::descendantsNamed(sequencer, "ClipSlotList")) lists.push_back(list);
        }
    }
    return lists;
}

// A set without a pool gives an empty result, which makes each groove reference other than "-1"
// dangling in checkGrooves.
std::set<std::string> groovePoolIds(pugi::xml_node liveSet)
{
    std::set<std::string> ids;
    const pugi::xml_node grooves = XMLElement::elementAtPath(XMLElement::firstChildNamed(liveSet, "GroovePool"), "Grooves");
    if (!grooves || !liveSet) return ids;
    for (pugi::xml_node groove : XMLElement::childrenNamed(grooves, "Groove")) {
        if (auto id = XMLElement::attributeValue(groove, "Id")) ids.insert(std::move(*id));
    }
    return ids;
}

std::vector<Violation> validate(const std::filesystem::path& file, LiveVersion target)
{
    std::error_code ec;
    // With the error code, a path that cannot be queried does not throw; it is reported as
    // missing.
    if (!std::filesystem::exists(file, ec)) return {{"missing", "no file at " + file.string(), true}};

    std::optional<ALSDocument> document;
    // A load that throws a standard exception becomes an "unreadable" violation, so the caller
    // gets a finding and not an error to catch.
    try {
        document.emplace(ALSDocument::load(file));
    } catch (const std::exception&) {
        document.reset();
    }
    // Without a root no check can run, so this violation stands alone in the result.
    if (!document || !document->root()) return {{"unreadable", "could not parse " + file.filename().string(), true}};

    const pugi::xml_node root = document->root();
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    // Without a `LiveSet` this handle is empty too. The guards below then leave out the checks
    // that need either one, while those that start at the root still run.
    const pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
    const bool live11 = target == LiveVersion::live11;

    std::vector<Violation> out;
    checkHeader(root, target, out);
    checkForbidden(root, target, out);
    checkRenames(root, target, out);
    if (live11 && liveSet) checkEditorLanes(liveSet, out);
    checkScales(root, target, out);
    if (liveSet) checkGrooves(root, liveSet, out);
    checkPointeeIds(root, out);
    if (requiresEmptyGroupFreeze(target) && tracks) checkGroupFreeze(tracks, target, out);
    checkListIds(root, out);
    if (tracks) checkEmptyGroups(tracks, out);
    return out;
}

}  // namespace selvy::LiveVersionRules
