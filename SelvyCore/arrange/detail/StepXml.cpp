/*
 * Helpers for reading, editing and copying the XML of clips and tracks. Number readers treat a
 * missing or non-finite value as absent, and number writers first compare with what is stored,
 * leaving the existing text alone when it already means the same number. `xmlText` and
 * `parseElement` form a pair that carries an element out of one document as text and back in as a
 * node of its own small document.
 */
#include "arrange/detail/StepXml.h"

#include "arrange/ClipEdits.h"
#include "foundation/NumberFormat.h"
#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <utility>

namespace selvy::arrange::detail {

namespace X = XMLElement;

bool isClip(pugi::xml_node node)
{
    if (node.type() != pugi::node_element) return false;
    const std::string_view name = node.name();
    // The length test must come first: for a shorter name the subtraction would wrap around and
    // `substr` would throw. "MidiClip" and "AudioClip" both pass.
    return name.size() >= 4 && name.substr(name.size() - 4) == "Clip";
}

// Looks at direct children only and collects them first, so callers may remove clips from the
// container while going through the result.
std::vector<pugi::xml_node> clipsIn(pugi::xml_node container)
{
    std::vector<pugi::xml_node> clips;
    for (pugi::xml_node child = container.first_child(); child; child = child.next_sibling())
        if (isClip(child)) clips.push_back(child);
    return clips;
}

std::optional<double> finiteNumber(std::string_view text)
{
    const std::optional<double> number = music::parseNumber(text);
    // Infinity and NaN are refused because either would spoil later beat arithmetic and
    // comparisons.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

std::optional<double> childNumber(pugi::xml_node element, std::string_view name)
{
    return X::childNumber(element, name, X::Numbers::FiniteOnly);
}

std::optional<std::string> childValue(pugi::xml_node element, std::string_view name)
{
    // A missing child gives a null node and so a null attribute, which reads as absent. A `Value`
    // that is present but empty gives an empty string instead.
    const pugi::xml_attribute value = X::firstChildNamed(element, name).attribute("Value");
    if (!value) return std::nullopt;
    return std::string(value.value());
}

std::optional<double> attributeNumber(pugi::xml_node element, std::string_view name)
{
    // The copy supplies the terminating zero that pugixml needs and a `string_view` does not
    // promise.
    const pugi::xml_attribute attribute = element.attribute(std::string(name).c_str());
    if (!attribute) return std::nullopt;
    return finiteNumber(attribute.value());
}

std::string beatText(double beat) { return music::xmlNumber(beat); }

namespace {

bool holdsNumber(pugi::xml_attribute attribute, double value)
{
    if (!attribute) return false;
    const std::optional<double> held = music::parseNumber(attribute.value());
    // Compared as numbers, not text, so a stored "16.0" counts as 16 and is not rewritten.
    return held && *held == value;
}

}  // namespace

void setChildNumber(pugi::xml_node element, std::string_view name, double value)
{
    if (holdsNumber(X::firstChildNamed(element, name).attribute("Value"), value)) return;
    ALSMerger::setChildValue(element, name, beatText(value));
}

void setExistingChildNumber(pugi::xml_node element, std::string_view name, double value)
{
    const pugi::xml_node child = X::firstChildNamed(element, name);
    // Unlike `setChildNumber`, this stops when the child is missing, so nothing is written for an
    // element the set does not have.
    if (!child || holdsNumber(child.attribute("Value"), value)) return;
    X::setAttributeValue(child, "Value", beatText(value));
}

void setAttributeNumber(pugi::xml_node element, std::string_view name, double value)
{
    if (holdsNumber(element.attribute(std::string(name).c_str()), value)) return;
    X::setAttributeValue(element, name, beatText(value));
}

int64_t nextChildId(pugi::xml_node container)
{
    // An optional tells "no Ids" from "largest is 0": the first gives 0, the second 1. Ids 3, 7
    // and 5 give 8, and gaps are not filled. Ids that do not parse are passed over.
    std::optional<int64_t> largest;
    for (pugi::xml_node child = container.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const pugi::xml_attribute id = child.attribute("Id");
        if (!id) continue;
        if (const std::optional<int64_t> value = music::parseInteger(id.value()))
            largest = largest ? std::max(*largest, *value) : *value;
    }
    return largest ? *largest + 1 : 0;
}

void resetLomIds(pugi::xml_node element)
{
    X::forEachElement(element, [](pugi::xml_node node) {
        if (X::isNamed(node, "LomId") || X::isNamed(node, "LomIdView")) X::setAttributeValue(node, "Value", "0");
    });
}

std::string xmlText(pugi::xml_node element)
{
    std::ostringstream out;
    // Raw format adds no indentation or line breaks, so the text can be parsed again without extra
    // whitespace.
    element.print(out, "", pugi::format_raw);
    return out.str();
}

ParsedElement parseElement(std::string_view xml)
{
    ParsedElement parsed;
    auto holder = std::make_unique<pugi::xml_document>();
    // `load_buffer` parses its own copy, so the text need not outlive this call.
    const pugi::xml_parse_result result = holder->load_buffer(xml.data(), xml.size(), kSetParseOptions & ~pugi::parse_declaration);
    if (!result) return parsed;
    const pugi::xml_node element = holder->document_element();
    if (!element) return parsed;
    parsed.element = element;
    // The element is a handle into the document the holder owns, so it is valid only as long as
    // the holder lives. Moving the pointer leaves the document where it is in memory.
    parsed.holder = std::move(holder);
    return parsed;
}


size_t keyTrackCount(pugi::xml_node clip)
{
    size_t count = 0;
    X::forEachElement(clip, [&](pugi::xml_node node) {
        if (X::isNamed(node, "KeyTrack")) ++count;
    });
    return count;
}

std::string trackDisplayName(pugi::xml_node track)
{
    return X::valueAtPath(track, "Name/EffectiveName").value_or("");
}

}  // namespace selvy::arrange::detail

namespace selvy::arrange::detail {


// Whether the clip repeats its loop is decided from the old end, so this must come before the new
// end is written. A clip from 0 to 16 with a loop from 0 to 4 repeats, and cutting it at 10 leaves
// the loop alone. A clip from 0 to 4 with the same loop does not, and cutting it at 3 passes a
// length of 3 to `clampLoopEnd`. If any of the four numbers is missing, the clip counts as not
// repeating.
void endClipAt(pugi::xml_node clip, double end)
{
    const pugi::xml_node loop = X::firstChildNamed(clip, "Loop");
    const std::optional<double> start = childNumber(clip, "CurrentStart");
    const std::optional<double> oldEnd = childNumber(clip, "CurrentEnd");
    const std::optional<double> loopStart = childNumber(loop, "LoopStart");
    const std::optional<double> loopEnd = childNumber(loop, "LoopEnd");
    const bool loops = childValue(loop, "LoopOn") == std::optional<std::string>("true") && start && oldEnd && loopStart &&
                       loopEnd && (*oldEnd - *start) - kNothing > (*loopEnd - *loopStart);
    setChildNumber(clip, "CurrentEnd", end);
    if (!loops) clampLoopEnd(clip, end - start.value_or(0));
}


}  // namespace selvy::arrange::detail
