#pragma once

#include "foundation/Environment.h"
#include "foundation/UserDefaults.h"
#include "songcard/ArrangementRecords.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

/// A small built song for the arrangement tests, built once per test run by our own song build
/// from a generated download:
/// - sections INTRO (beats 4–20, bars 2–5), VERSE (20–36, bars 6–9), CHORUS (36–44, bars
///   10–11) and BRIDGE (44–56, bars 12–15) on its "SECTIONS +CC" lane and as locators (the
///   build names sections as its guide says them), "SONG END" at beat 56;
/// - 120 BPM, 4/4 turning 3/4 at the BRIDGE (TEMPO and TIME SIG lanes), the click;
/// - the "+GUIDE" lane counting the song in ("ONE" … "FOUR" on beats 0–3) and calling each later
///   section in the bar before it ("VERSE" at 16, "CHORUS" at 32, "BRIDGE" at 40);
/// - a "Lyrics +LYRICS" lane with lines in every section, the VERSE's first line a pickup from
///   beat 19;
/// - stems "Drums" and "Bass", and stems named like the control lanes: the download's "Click"
///   (kept as a muted audio track), "Tempo", "Time Sig", "Sections" and "Song Title";
/// - its song card beside the set (version 12 or later, with the map and the guide's pads).
namespace selvy::test {

/// Where the built song lies. The files are shared by every test of the run: a test that
/// changes them works on `copyTo` of its own.
struct ArrangeSong {
    std::filesystem::path set;        ///< the built set (".als")
    std::filesystem::path songFolder; ///< the song's folder in the library
    std::filesystem::path card;       ///< the song card beside the set
    /// The environment the song was built in (its User Library and defaults); cards are found
    /// through it.
    const Environment* environment = nullptr;

    /// The section names of the map, in order, as the build writes them: "INTRO", "VERSE",
    /// "CHORUS", "BRIDGE".
    static std::vector<std::string> sectionNames() { return {"INTRO", "VERSE", "CHORUS", "BRIDGE"}; }
    /// The map the card holds for this song, as the fixture means it (beats and bars).
    static std::vector<songcard::MapSection> expectedMap();
    /// The beat of SONG END.
    static constexpr double songEnd = 56;

    /// A copy of the song folder (set, card and samples) under `folder`; answers the copied set.
    /// The card travels with the set (it lies beside it).
    std::filesystem::path copyTo(const std::filesystem::path& folder) const;
};

/// The song, built on first use (a few seconds) into a folder removed when the test run ends.
/// Throws what the build throws.
const ArrangeSong& arrangeSong();

}  // namespace selvy::test
