/*
 * Builds the output lists the pickers show, each on its first call, and gives out references to
 * them. The list with an extra entry is made per call.
 */
#include "tracks/views/OutputChoices.h"

#include <algorithm>

namespace kestrova {

const std::vector<Output>& OutputChoices::hardwareChoices()
{
    static const std::vector<Output> choices = [] {
        std::vector<Output> out;
        for (int64_t n = 1; n <= 16; ++n) out.push_back(Output::ext(n));
        // Steps by two so pairs don't overlap: 1, 3 … 15 makes eight.
        for (int64_t n = 1; n <= 15; n += 2) out.push_back(Output::extStereo(n));
        return out;
    }();
    return choices;
}

const std::vector<Output>& OutputChoices::allChoices()
{
    static const std::vector<Output> choices = [] {
        std::vector<Output> out{Output::master()};
        out.insert(out.end(), hardwareChoices().begin(), hardwareChoices().end());
        return out;
    }();
    return choices;
}

std::vector<Output> OutputChoices::hardwareChoicesIncluding(const Output& current)
{
    const auto& hardware = hardwareChoices();
    // An output outside the list goes first, so a picker has an entry to select.
    if (std::find(hardware.begin(), hardware.end(), current) != hardware.end()) return hardware;
    std::vector<Output> out{current};
    out.insert(out.end(), hardware.begin(), hardware.end());
    return out;
}

}  // namespace kestrova
