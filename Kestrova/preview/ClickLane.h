#pragma once

#include "preview/Mixdown.h"

#include "liveset/TempoMap.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// What the previews need to hear a song's click the way its built set plays it: the click
/// pads' notes, samples, transpositions and mutes, the tempo and meter steps the editors hold,
/// the tempo map made from them and the grid of bars the click notes are laid on. Every
/// operation is pure and safe on any thread.
namespace kestrova::preview::ClickLane {

/// A tempo from a beat (quarter notes from the song start) on.
struct TempoStep {
    double beat = 0;
    double bpm = 0;
    bool operator==(const TempoStep&) const = default;
};

/// A meter from a beat on.
struct MeterStep {
    double beat = 0;
    int num = 0;
    int den = 0;
    bool operator==(const MeterStep&) const = default;
};

/// One bar of the click: its start in seconds from the grid's origin, its meter and the
/// seconds per quarter-note beat at its start.
using Bar = ClickBar;

/// Everything one click render needs.
struct Params {
    double dur = 0;                                    ///< seconds of audio to render
    double maxSec = 0;                                 ///< no note sounds after this time
    std::vector<Bar> bars{};                           ///< in time order
    std::map<int, std::filesystem::path> samples{};    ///< MIDI note → the pad's sample file
    std::map<int, int> pitches{};                      ///< MIDI note → semitones
    std::set<std::string> muted{};                     ///< upper-cased names of silent pads
    bool operator==(const Params&) const = default;

    /// A hash of all six fields, stable within one run of the program: a view keeps it beside
    /// the file it rendered and renders again only when it changes.
    std::size_t signature() const;
};

/// The pads' samples, transpositions and mutes of one song: the last three fields of `Params`.
struct PadSetup {
    std::map<int, std::filesystem::path> samples{};
    std::map<int, int> pitches{};
    std::set<std::string> muted{};
    bool operator==(const PadSetup&) const = default;
};

/// Upper-cased click pad name → the MIDI note it sits on.
const std::map<std::string, int, std::less<>>& padNotes();

/// The pad setup of a song. `pads` are the click rack's pad names in rack order, `pitches` the
/// user's transpositions and `mutes` the song's own mutes (both keyed by upper-cased pad name);
/// `sampleOf` finds a pad's sample file. A pad without a mute entry is muted only when it is the
/// sixteenth pad. A later pad on the same note replaces an earlier one's entries.
PadSetup padSetup(const std::vector<std::string>& pads, const std::map<std::string, int64_t>& pitches,
                  const std::map<std::string, bool>& mutes,
                  const std::function<std::optional<std::filesystem::path>(std::string_view)>& sampleOf);

/// The sample file of a pad: its family from `families` (keyed by upper-cased pad name) and its
/// role; a family "my:NAME" is the user's own click NAME, any other a sample in the system
/// folder's "Click Samples". None when the pad has no family or role, or no file is found.
std::optional<std::filesystem::path> padSample(std::string_view padName,
                                               const std::map<std::string, std::string>& families,
                                               const std::filesystem::path& userLibrary);

/// The samples the current click choice plays, which the library compares songs with: for
/// each template pad in order whose `padSample` is found, the upper-cased pad name → the
/// file's name without its extension (a later pad of the same upper-cased name replaces an
/// earlier one). A pad without a sample gets no entry, so it never counts as differing. Looks
/// for the files on disk.
std::map<std::string, std::string> selectedClickSamples(const std::vector<std::string>& templatePads,
                                                        const std::map<std::string, std::string>& families,
                                                        const std::filesystem::path& userLibrary);

/// One step per distinct beat, ascending; of several points on one beat the last given wins.
/// No points give (0, max(fallback, 1)). Tempos are not clamped here.
std::vector<TempoStep> tempoSteps(const std::vector<TempoStep>& points, double fallback);

/// The meter steps of a song, never empty, the base meter holding at beat 0. `fixed` is a
/// complete list from a download; otherwise `changes` are the user's changes, of which those
/// at or before beat 0 are dropped. Numerators and denominators below 1 count as 1.
std::vector<MeterStep> meterSteps(int num, int den, const std::optional<std::vector<MeterStep>>& fixed,
                                  const std::vector<MeterStep>& changes);

/// The tempo map of the steps; a tempo below 1 or not a number counts as 1 bpm.
selvy::TempoMap tempoMap(const std::vector<TempoStep>& steps);

/// The most bars one grid holds; a longer span is cut there.
inline constexpr std::size_t maxBars = 100000;

/// The bars from beat `from` (a count-in in the base meter when it is below 0) to beat `to`,
/// their seconds counted from `from`. Song bars start at beat 0 and take the meter in force at
/// their start. A `from` or `to` that is not finite counts as 0.
std::vector<Bar> barGrid(int num, int den, const std::vector<MeterStep>& meters, const std::vector<TempoStep>& tempo,
                         double from, double to);

/// Renders the click of `params` (its pads' samples from `source`) into a new temporary file
/// tagged "click"; null when nothing could be rendered or written. Runs on the caller's thread,
/// which is never the GUI thread.
std::shared_ptr<const TemporaryRenderFile> render(const Params& params, const SampleSource& source);

/// The latest beat of a section whose name is the "ENDING" cue; names and beats are paired by
/// position as far as the shorter list goes.
std::optional<double> endingBeat(const std::vector<std::string>& names, const std::vector<double>& beats);

}  // namespace kestrova::preview::ClickLane
