/*
 * Converts a parsed chart to JSON and back. On the way out, chartJSON splits the body into named
 * sections, gives each its matching cues, and also lists the cues in "notes". On the way back,
 * chartFromJSON ignores "sections", because the body and the notes already hold what they were
 * made from. Absent fields travel as null, which the readers here treat like a missing key.
 */
#include "cli/ChartJson.h"

#include "charts/LyricsChart.h"

#include <nlohmann/json.hpp>

namespace kestrova::cli {

namespace {

nlohmann::json optionalJSON(const std::optional<std::string>& value) { return value ? nlohmann::json(*value) : nlohmann::json(); }

std::optional<std::string> optionalText(const nlohmann::json& printed, const char* key)
{
    const auto found = printed.find(key);
    if (found == printed.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::vector<std::string> texts(const nlohmann::json& printed, const char* key)
{
    std::vector<std::string> out;
    const auto found = printed.find(key);
    if (found == printed.end() || !found->is_array()) return out;
    // Items that are not strings are dropped without an error, so ["A", 3, "B"] gives "A" and "B".
    for (const auto& item : *found)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

}  // namespace

nlohmann::json chartJSON(const selvy::charts::ParsedChart& chart)
{
    nlohmann::json sections = nlohmann::json::array();
    for (const auto& section : selvy::LyricsChart::split(chart.body)) {
        nlohmann::json lines = nlohmann::json::array();
        for (const auto& line : section.lines) lines.push_back(line.numbered);
        nlohmann::json cues = nlohmann::json::array();
        // Cues match by exact section name. One cue for "Chorus" is printed under each section of
        // that name, and a cue whose name matches no section appears only in "notes".
        for (const auto& cue : chart.sectionCues)
            if (cue.section == section.name) cues.push_back(cue.note);
        sections.push_back({{"name", section.name}, {"lines", lines}, {"cues", cues}});
    }
    nlohmann::json notes = nlohmann::json::array();
    for (const auto& cue : chart.sectionCues) notes.push_back({{"section", cue.section}, {"note", cue.note}});
    return {
        {"format", std::string(selvy::charts::formatName(chart.format))},
        {"title", optionalJSON(chart.title)},
        {"artist", optionalJSON(chart.artist)},
        {"key", optionalJSON(chart.key)},
        {"bpm", chart.bpm ? nlohmann::json(*chart.bpm) : nlohmann::json()},
        {"timeSig", optionalJSON(chart.timeSig)},
        {"arrangement", chart.arrangement},
        {"sections", sections},
        {"notes", notes},
        {"warnings", chart.warnings},
        {"body", chart.body},
    };
}

selvy::charts::ParsedChart chartFromJSON(const nlohmann::json& printed)
{
    selvy::charts::ParsedChart chart;
    if (!printed.is_object()) return chart;
    // A missing format leaves the default of ParsedChart, while a name that formatNamed does not
    // know becomes unknown.
    if (const auto format = optionalText(printed, "format"))
        chart.format = selvy::charts::formatNamed(*format).value_or(selvy::charts::ChartFormat::unknown);
    chart.title = optionalText(printed, "title");
    chart.artist = optionalText(printed, "artist");
    chart.key = optionalText(printed, "key");
    if (const auto bpm = printed.find("bpm"); bpm != printed.end() && bpm->is_number()) chart.bpm = bpm->get<double>();
    chart.timeSig = optionalText(printed, "timeSig");
    chart.arrangement = texts(printed, "arrangement");
    chart.body = optionalText(printed, "body").value_or("");
    chart.warnings = texts(printed, "warnings");
    if (const auto notes = printed.find("notes"); notes != printed.end() && notes->is_array()) {
        for (const auto& note : *notes) {
            if (!note.is_object()) continue;
            // An object without one of the two texts still makes a cue, with an empty string in
            // its place, so the number of objects is kept.
            chart.sectionCues.push_back({optionalText(note, "section").value_or(""), optionalText(note, "note").value_or("")});
        }
    }
    return chart;
}

}  // namespace kestrova::cli
