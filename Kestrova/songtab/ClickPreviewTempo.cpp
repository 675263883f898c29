#include "songtab/ClickPreviewTempo.h"

#include "foundation/Limits.h"
#include "liveset/DownloadTiming.h"
#include "songbuild/BuildNames.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

namespace kestrova::ClickPreviewTempo {

namespace {

/// A piece that reads as a whole number in base 10: an optional sign, then digits only.
std::optional<int64_t> wholeNumber(std::string_view piece)
{
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty() || piece.front() == '+') return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string previewTitle(double bpm)
{
    char number[64];
    std::snprintf(number, sizeof number, "%g", bpm);
    return "Preview at " + std::string(number) + " BPM";
}

Meter previewMeter(std::string_view timeSig)
{
    std::vector<int64_t> numbers;
    for (const std::string& piece : selvy::songbuild::splitAtColonOrSlash(timeSig))
        if (const auto number = wholeNumber(piece)) numbers.push_back(*number);
    if (numbers.empty()) return {};
    // A number past what an int holds is no meter the preview can play: it reads as 0.
    const auto narrow = [](int64_t value) {
        return value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min() ? 0 : static_cast<int>(value);
    };
    return {narrow(numbers[0]), numbers.size() > 1 ? narrow(numbers[1]) : 4};
}

bool previewPlays(double bpm, const Meter& meter)
{
    // The same tempo rule BUILD holds the song to: a preview never plays a tempo the set won't.
    return !selvy::liveset::tempoProblem(bpm) && meter.num > 0 && meter.den > 0 && meter.num <= selvy::Limits::maxMeterNumerator &&
           meter.den <= selvy::Limits::maxMeterDenominator;
}

}  // namespace kestrova::ClickPreviewTempo
