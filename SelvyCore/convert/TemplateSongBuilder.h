#pragma once

#include "cuenames/CueVocabulary.h"
#include "foundation/Environment.h"
#include "liveset/TempoMap.h"
#include "liveset/TimedName.h"
#include "music/SetNumbers.h"
#include "packs/SoundLibrary.h"
#include "racks/CueKeys.h"
#include "racks/GuideStemAnalysis.h"
#include "racks/SetReaders.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class ALSDocument;
class GuidePackIndex;
}  // namespace selvy

/// The song builder's entry points under the names the application and the editors call them
/// by. Each one only hands its arguments to the code that does the work (the click and guide
/// rack services, the set readers, the timing probes) and answers what that answers; none adds
/// behaviour of its own. Like the code behind them they save nothing and throw nothing.
///
/// `root` is a set's `Ableton` element. The forms on `root` serve both the builder's open set
/// and a set the caller opened itself; a null `root` changes nothing and counts 0.
namespace selvy::TemplateSongBuilder {

// ---- Numbers in set XML -----------------------------------------------------------------

/// How every number is written into a set, and the tempo label of the TEMPO clips.
using music::bpmLabel;
using music::xmlNumber;

// ---- Timing and stem folders -------------------------------------------------------------

/// Where the sound of the folder's click stem ends, in seconds (`lastClickSeconds`), measured
/// on the environment's background executor; the future holds none when there is no click
/// stem or it is silent or unreadable.
std::future<std::optional<double>> clickStemPeaks(const Environment& env, const std::filesystem::path& stemsDir);

/// Seconds from the first tempo point to `beat` (`realTime`); 0 without points.
double secondsUntilBeat(const std::vector<TempoMap::Point>& points, double beat);  // a conversion edge between measured seconds and the set's stored times

/// The base names of the folder's drum-type stems, which keep their timing by default
/// (`defaultNoShift`).
std::set<std::string> stemBaseNames(const std::filesystem::path& folder);

// ---- Locators ----------------------------------------------------------------------------

/// Makes a "SONG END" locator mark the end of the audio (`repairSongEnd`): the line saying what
/// was done, none when nothing changed.
std::optional<std::string> ensureSongEnd(pugi::xml_node root);

// ---- Click rack --------------------------------------------------------------------------

/// The click part a pad or sample name stands for (`clickPart`): "accents", "sixteenth",
/// "eighth" or "quarter"; none for any other name.
std::optional<std::string> classifyClickPad(std::string_view padName);
/// `classifyClickPad`, under the name the editors use.
std::optional<std::string> clickPadRole(std::string_view padName);
/// The click sound a template sample's base name stands for (`templateClickSound`).
std::optional<std::string> clickRoleOfSampleName(std::string_view sampleName);

/// Points the CLICK rack's pads at the samples of the families `padFamilies` names
/// (upper-case pad name → family) in the click samples folder (`repointClickSamples`).
/// Returns the number of pads re-pointed.
int fillClickRack(pugi::xml_node root, const std::optional<std::filesystem::path>& clickSamples,
                  const std::map<std::string, std::string>& padFamilies, const std::filesystem::path& userLibrary);
/// Gives every pad of the CLICK rack the one family, then points them as `fillClickRack` does.
int fillClickRackWithFamily(pugi::xml_node root, const std::filesystem::path& clickSamples, std::string_view family,
                            const std::filesystem::path& userLibrary);
/// Writes each pad's transposition (upper-case pad name → semitones; `setClickPitch`).
/// Returns the number of pads written.
int applyClickPitches(pugi::xml_node root, const std::map<std::string, int64_t>& pitches);
/// Switches each pad off when the table marks it muted and on otherwise; an empty table
/// switches every pad on (`setClickPadMutes`). Returns the number of pads written.
int applyClickPadMutes(pugi::xml_node root, const std::map<std::string, bool>& mutes);
/// The gain in decibels of every sampler of the CLICK tracks (`normalizeClickPadGain`).
/// Returns the number of volumes written.
int setClickVolume(pugi::xml_node root, double volume);

/// The pad names of the CLICK rack of a set file (`clickPads`); empty when it cannot be read.
std::vector<std::string> loadClickPads(const std::filesystem::path& setFile);
/// `loadClickPads`, under the name the editors use.
std::vector<std::string> readClickPads(const std::filesystem::path& setFile);
/// Upper-case pad name → base name of the sample it plays (`clickPadSamples`); empty
/// without a CLICK track.
std::map<std::string, std::string> readClickFamily(pugi::xml_node root);
/// The same read from a set file; empty when it cannot be read.
std::map<std::string, std::string> readClickFamily(const std::filesystem::path& setFile);
/// The MIDI keys the CLICK lane's clips play (`clickActiveNotes`).
std::set<int64_t> clickLaneKeys(pugi::xml_node root);
/// The same read from a set file; empty when it cannot be read.
std::set<int64_t> clickLaneKeys(const std::filesystem::path& setFile);

// ---- Guide racks and lanes ---------------------------------------------------------------

/// Refills the guide racks of an open set from the family (`populateGuideRackFromFamily`), with
/// the sound library's cue groups of `userLibrary` when none are given. Returns the number of
/// lanes filled; 0 for a document without a root.
int fillGuideRack(ALSDocument& document, const GuidePackIndex& pack, std::string_view voice,
                  const std::optional<std::vector<SoundLibrary::CueGroup>>& cueGroups,
                  const std::filesystem::path& userLibrary);
/// The gain in decibels of every sampler of the "+GUIDE" and "+LOOPGUIDE" tracks
/// (`normalizeGuidePadGain`). Returns the number of volumes written.
int setGuideVolumes(pugi::xml_node root, double volume);
/// Finds the guide racks' missing samples again in the User Library's guide samples, the
/// voice's own first (`healGuidePads`). Returns the number of references pointed.
int linkGuideSamples(pugi::xml_node root, std::string_view voice, const std::filesystem::path& userLibrary);
/// Points the guide racks' samples at the voice's recordings in the pack
/// (`repointGuideSamples`). Returns the number of references pointed.
int relinkRackSamples(pugi::xml_node root, const GuidePackIndex& pack, std::string_view voice);
/// Lays the guide racks' pads out in the cue order (`templateGuidePadNames` when empty) and,
/// with `rewriteClips`, re-keys the lanes' clips to their cues' new notes
/// (`applyGuidePadOrder`). Returns the number of pads of the racks that changed.
int rekeyGuideClips(pugi::xml_node root, const std::vector<std::string>& padOrder, bool rewriteClips);
/// `rekeyGuideClips` as a build runs it on its own set: the clips are always re-keyed.
int rekeyGuideClips(pugi::xml_node root, const std::vector<std::string>& padOrder);
/// The upper-cased guide pad names of the built-in tracks template in note order
/// (`canonicalGuidePadOrder`).
std::vector<std::string> templateGuidePadNames();
/// The pads of the "+GUIDE" lane's rack, sorted by note (`guidePads`).
std::vector<racks::GuidePad> guideRackPads(pugi::xml_node root);
/// The same read from a set file; empty when it cannot be read.
std::vector<racks::GuidePad> guideRackPads(const std::filesystem::path& setFile);
/// Re-spells the section and guide-cue names from the old families to the new one
/// (`revoice`). Returns the number of names changed.
int renameSections(pugi::xml_node root, const std::vector<std::string>& oldFamilies, std::string_view newFamily,
                   const GuidePackIndex& pack);
/// The cues the song's own guide stem speaks (`guideCues`), found on the environment's
/// background executor. The arguments are copied; `options`' pack, fingerprints and
/// transcriber must outlive the future, and its progress is called on the thread that runs
/// the analysis.
std::future<std::vector<racks::PlacedGuideCue>> analyzeGuideStem(const Environment& env, const std::filesystem::path& guideStem,
                                                          const std::vector<TempoMap::Point>& tempoPoints,
                                                          const std::vector<liveset::TimedName>& sections,
                                                          const std::vector<cuenames::MeterChange>& meters,
                                                          const racks::GuideAnalysisOptions& options);

// ---- Set readers -------------------------------------------------------------------------

/// The "+LYRICS" lanes and their lines (`lyricLanes`).
std::vector<racks::LyricLane> readLyricLanes(pugi::xml_node root);
/// The same read from a set file; empty when it cannot be read.
std::vector<racks::LyricLane> readLyricLanes(const std::filesystem::path& setFile);
/// The file names of the audio samples the set refers to that exist neither at their path nor
/// relative to `setFolder` (`missingSampleFiles`).
std::vector<std::string> referencedSampleURLs(pugi::xml_node root, const std::filesystem::path& setFolder);

}  // namespace selvy::TemplateSongBuilder
