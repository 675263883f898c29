#pragma once

#include "liveset/ALSDocument.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// Live set templates that songs are merged onto: the built-in template of each Live version,
/// the merge skeleton made from a template, a quick look at a template, and a set loaded for
/// Live 11. Everything works on a set opened in memory; nothing here writes a file.
namespace selvy::SetTemplate {

/// The name the skeleton gives the one return track it keeps.
inline constexpr std::string_view returnName = "TRACKS +G:TRACKS";

/// "SetTemplate" for Live 12, "SetTemplate11" for Live 11.
std::string_view resourceName(bool live12);
/// The built-in template "SetTemplate.als" or "SetTemplate11.als". When it is missing the
/// program stops with "SelvyCore bundle is missing its <name>.als resource.". Not opened.
std::filesystem::path defaultTemplateURL(bool live12);

/// A skeleton and the lines that say what making it changed.
struct Skeleton {
    ALSDocument document;
    std::vector<std::string> report;
};

/// The template without its groups and their members, instrument and guide lanes,
/// arrangement clips, returns but the first (named "TRACKS +G:TRACKS" and played on outputs
/// 5/6), sends but one per track, locators, and automation aimed at elements that are gone.
/// The report holds a line per step that changed something, plus the return's output line
/// and the kept lanes line. Throws the read, inflate or parse error of the file, or
/// `ALSMerger::MergeError::badDocument()` when the set has no `LiveSet`, no `Tracks` or no
/// return track. The template file is never written.
Skeleton makeSkeleton(const std::filesystem::path& templateFile);

/// What `inspect` tells of a set.
struct Inspection {
    bool live12 = true;                   ///< false when MinorVersion starts with "11."
    std::vector<std::string> groupNames;  ///< names of the top-level group tracks, in order

    bool operator==(const Inspection&) const = default;
};
/// The set's Live version and top-level groups; absent when the set cannot be opened or
/// lacks `LiveSet` or `Tracks`. Never throws.
std::optional<Inspection> inspect(const std::filesystem::path& set);

/// A set loaded and conformed for Live 11, with the conform step's change lines.
struct Live11Set {
    ALSDocument document;
    std::vector<std::string> changes;
};
/// Opens the set and conforms it to Live 11, transplanting a Live 11 master track. Throws the
/// read, inflate or parse error; the conform step itself reports and never throws.
Live11Set loadForLive11(const std::filesystem::path& set);

/// True when an instrument device (Drum Rack, Instrument Rack, plug-in, Simpler, Sampler,
/// Wavetable, Analog, Operator) lies anywhere inside the track.
bool hasInstrument(pugi::xml_node track);

/// Adds the text of the `Id` attribute of the element and of every element below it.
void collectIds(pugi::xml_node element, std::set<std::string>& ids);

}  // namespace selvy::SetTemplate
