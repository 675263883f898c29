#include "cli/Commands.h"

#include "charts/ChartFile.h"
#include "charts/LyricsChart.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <new>
#include <optional>

namespace kestrova::cli {

namespace {

nlohmann::json optionalJSON(const std::optional<std::string>& value) { return value ? nlohmann::json(*value) : nlohmann::json(); }

nlohmann::json chartJSON(const selvy::charts::ParsedChart& chart)
{
    nlohmann::json sections = nlohmann::json::array();
    for (const auto& section : selvy::LyricsChart::split(chart.body)) {
        nlohmann::json lines = nlohmann::json::array();
        for (const auto& line : section.lines) lines.push_back(line.numbered);
        nlohmann::json cues = nlohmann::json::array();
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

}  // namespace

int chartCommand(const std::vector<std::string>& args)
{
    if (args.empty() || args[0] != "read") throw UsageError("chart takes the subcommand read.");
    std::optional<std::string> file;
    bool diagnostics = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--diagnostics")
            diagnostics = true;
        else if (!file && !args[i].starts_with("--"))
            file = args[i];
        else
            throw UsageError("chart read takes one chart file and --diagnostics.");
    }
    if (!file) throw UsageError("chart read takes one chart file.");
    try {
        const selvy::charts::ParsedChart chart = selvy::charts::readChartFile(*file);
        nlohmann::json answer = chartJSON(chart);
        if (diagnostics) answer["diagnostics"] = selvy::charts::chartDiagnostics(*file, chart);
        std::cout << answer.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    } catch (const selvy::charts::ChartFileError& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "The chart \"" << *file << "\" needs more memory than this machine gives: close other programs and try again."
                  << std::endl;
        return 1;
    } catch (const std::exception&) {
        // A library's own message says nothing to the user; the sentence names the file.
        std::cerr << "The chart \"" << *file << "\" could not be read; it may be damaged: export it again." << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace kestrova::cli
