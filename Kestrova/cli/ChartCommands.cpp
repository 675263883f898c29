#include "cli/Commands.h"

#include "charts/ChartFile.h"
#include "charts/ChartImporter.h"
#include "cli/ChartJson.h"
#include "cli/JsonOutput.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <new>
#include <optional>

namespace kestrova::cli {

int chartReadCommand(const Arguments& args)
{
    const std::string file = args.required("FILE");
    const bool diagnostics = args.has("--diagnostics");
    const bool asImport = args.has("--import");
    if (asImport) {
        // As a chart review reads it: what it cannot read is one sentence for the user, in JSON.
        const selvy::ChartImporter::ReadResult read = selvy::ChartImporter::read(file);
        if (!read.chart) {
            printJson(nlohmann::json{{"error", read.error.value_or("")}}, -1);
            return 1;
        }
        nlohmann::json answer = chartJSON(*read.chart);
        if (read.pdf) answer["pdf"] = read.pdf->string();
        printJson(answer, -1);
        return 0;
    }
    try {
        const selvy::charts::ParsedChart chart = selvy::charts::readChartFile(file);
        nlohmann::json answer = chartJSON(chart);
        if (diagnostics) answer["diagnostics"] = selvy::charts::chartDiagnostics(file, chart);
        printJson(answer);
    } catch (const selvy::charts::ChartFileError& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "The chart \"" << file << "\" needs more memory than this machine gives: close other programs and try again."
                  << std::endl;
        return 1;
    } catch (const std::exception&) {
        // A library's own message says nothing to the user; the sentence names the file.
        std::cerr << "The chart \"" << file << "\" could not be read; it may be damaged: export it again." << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace kestrova::cli
