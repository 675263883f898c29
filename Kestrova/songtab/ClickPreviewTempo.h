#pragma once

#include <string>
#include <string_view>

/// How the click preview of a song reads the song's tempo and meter texts, and whether it plays
/// at all. Pure functions (no Qt), safe on any thread.
namespace kestrova::ClickPreviewTempo {

/// A song's meter as the click preview reads it.
struct Meter {
    int num = 4;
    int den = 4;
    bool operator==(const Meter&) const = default;
};

/// "Preview at " + the tempo printed as "%g" + " BPM".
std::string previewTitle(double bpm);
/// The meter of a meter text: its pieces between ":" and "/" that read as whole numbers; the
/// second defaults to 4 and no number at all gives 4/4.
Meter previewMeter(std::string_view timeSig);
/// Whether a preview plays at all: a tempo Live plays (20 to 999 BPM, the rule BUILD holds the
/// song to) and a meter Live can write (1 to 99 over 1 to 16). Anything else only stops what plays; a larger meter would lay out more clicks than a
/// bar can hold while the window waits.
bool previewPlays(double bpm, const Meter& meter);

}  // namespace kestrova::ClickPreviewTempo
