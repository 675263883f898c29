#pragma once

// The one check of what a chart PDF reads as, shared by the suites of PDF fixtures.

#include "charts/ChartPdf.h"
#include "charts/ChartPrinters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace selvy::charts {

inline void expectChartRead(const std::filesystem::path& file, ChartFormat format, const std::string& body,
                            const std::vector<ChartSectionCue>& cues, const std::vector<std::string>& warnings)
{
    const auto chart = parsePDF(file);
    ASSERT_TRUE(chart) << file;
    EXPECT_EQ(chart->format, format);
    EXPECT_EQ(chart->body, body);
    EXPECT_EQ(chart->sectionCues, cues);
    EXPECT_EQ(chart->warnings, warnings);
}

}  // namespace selvy::charts
