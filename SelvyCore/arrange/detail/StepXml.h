#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// Element helpers the renderer's steps share: reading clip numbers, writing beats, fresh
/// clip Ids, copies of clips kept as XML text. Nothing here throws.
namespace selvy::arrange::detail {

/// Positions closer than this count as the same beat.
inline constexpr double kSlack = 0.000001;
/// A piece of 1/64 beat or less counts as nothing.
inline constexpr double kNothing = 1.0 / 64.0;
/// A clip starting this close to a section's start is that section's clip.
inline constexpr double kClipAtSection = 0.001;

/// True for an element whose name ends in "Clip" ("AudioClip", "MidiClip").
bool isClip(pugi::xml_node node);
/// The children of `container` that are clips, in document order.
std::vector<pugi::xml_node> clipsIn(pugi::xml_node container);

/// The text as a finite number; absent for anything else ("nan" and "inf" included, so that
/// no step ever turns such a value into a position or an integer).
std::optional<double> finiteNumber(std::string_view text);
/// The `Value` of the element's first child `name` as a finite number; absent when the child,
/// the attribute or the number is missing.
std::optional<double> childNumber(pugi::xml_node element, std::string_view name);
/// The `Value` of the element's first child `name`; absent when the child or attribute is missing.
std::optional<std::string> childValue(pugi::xml_node element, std::string_view name);
/// The element's attribute as a finite number; absent when missing or not one.
std::optional<double> attributeNumber(pugi::xml_node element, std::string_view name);

/// A number as Live writes it: whole numbers without a fraction ("16", "0"), others in the
/// shortest form that reads back as the same double ("0.015625").
std::string beatText(double beat);

/// Writes `value` as the `Value` of the element's first child `name`, adding the child when it
/// is missing. A child that already holds that number keeps its text, so that a value the
/// render does not change reads exactly as Live wrote it.
void setChildNumber(pugi::xml_node element, std::string_view name, double value);
/// As `setChildNumber`, but only into a child that exists; nothing when it is missing.
void setExistingChildNumber(pugi::xml_node element, std::string_view name, double value);
/// Writes `value` into the element's attribute `name` (added when missing), keeping a text
/// that already reads as that number.
void setAttributeNumber(pugi::xml_node element, std::string_view name, double value);

/// One above the largest `Id` among the children of `container` that reads as an integer;
/// 0 when none does.
int64_t nextChildId(pugi::xml_node container);

/// Sets the `Value` of every `LomId` and `LomIdView` element below `element` to "0": a
/// copied element must not claim the live object of the one it was copied from.
void resetLomIds(pugi::xml_node element);

/// The element written out as XML text, exactly as held (no indentation added).
std::string xmlText(pugi::xml_node element);

/// One element parsed from XML text, owned by its own holder document. Empty (`!element`)
/// when the text does not parse as one element.
struct ParsedElement {
    std::unique_ptr<pugi::xml_document> holder;
    pugi::xml_node element;
    explicit operator bool() const { return static_cast<bool>(element); }
};
ParsedElement parseElement(std::string_view xml);

/// How many `KeyTrack` elements lie below the clip: one for a clip that plays a single pad.
size_t keyTrackCount(pugi::xml_node clip);

/// The track's name: the `Value` of "Name/EffectiveName"; "" when missing.
std::string trackDisplayName(pugi::xml_node track);

}  // namespace selvy::arrange::detail

namespace selvy::arrange::detail {

/// Ends a clip at `end` (output beats): a clip that plays past its loop only gets its
/// `CurrentEnd`; any other gets its `CurrentEnd` and its loop capped to the new length (`clampLoopEnd`).
void endClipAt(pugi::xml_node clip, double end);

}  // namespace selvy::arrange::detail
