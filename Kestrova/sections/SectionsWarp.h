#pragma once

#include "job/ConvertJob.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// The warp mode a stem-folder song records for each stem: how Live stretches a warped clip.
/// The Warp row offers Live's own mode numbers; a stem without an entry is Complex.
namespace kestrova::sections {

/// One mode the row offers.
struct WarpMode {
    int64_t number = 4;
    std::string_view name;
};

/// The modes offered, in the row's order (Live's 5 is not offered).
inline constexpr std::array<WarpMode, 6> warpModes = {{
    {0, "Beats"},
    {1, "Tones"},
    {2, "Texture"},
    {3, "Re-Pitch"},
    {4, "Complex"},
    {6, "Complex Pro"},
}};
/// The mode of a stem without an entry.
inline constexpr int64_t defaultWarpMode = 4;

/// The name of a mode number; "Complex" for a number the row does not offer.
std::string_view warpModeName(int64_t mode);
/// The mode recorded for a stem, else Complex. A stored number the row does not offer is kept
/// as it is until the user picks another.
int64_t warpModeOf(const ConvertJob& job, const std::string& stem);
/// "stem: Mode", the text of a stem's chip.
std::string warpChipText(const ConvertJob& job, const std::string& stem);
/// Whether the Warp row shows: a stem-folder song with warp markers.
bool showsWarpRow(const ConvertJob& job);

/// Records the mode for one stem.
void setWarpMode(ConvertJob& job, const std::string& stem, int64_t mode);
/// Records the mode for every stem of `stems`; entries of other names stay.
void setAllWarpModes(ConvertJob& job, int64_t mode);

}  // namespace kestrova::sections
