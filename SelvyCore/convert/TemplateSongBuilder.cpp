/*
 * Forwards calls to the `racks` functions and hands their results back unchanged, so a change of
 * behaviour belongs in those functions and not in these bodies. The two stem analyses are the
 * exception in timing: they are queued on the environment's background executor and come back as
 * futures. Forms that take an XML node work on a document the caller holds, while forms that take
 * a set file pass its path on to a reader. Nothing is remembered between calls.
 */
#include "convert/TemplateSongBuilder.h"

#include "foundation/Executor.h"
#include "liveset/ALSDocument.h"
#include "racks/ClickRack.h"
#include "racks/GuidePadOrder.h"
#include "racks/GuideRack.h"
#include "racks/GuideRevoicing.h"
#include "racks/GuideSamples.h"
#include "racks/ReadSet.h"
#include "racks/SongEnd.h"
#include "racks/TimingChecks.h"

namespace fs = std::filesystem;

namespace selvy::TemplateSongBuilder {

std::future<std::optional<double>> clickStemPeaks(const Environment& env, const fs::path& stemsDir)
{
    // `stemsDir` is captured by value because the task may run after the caller's path is gone.
    // `env` is used only to fetch the executor and is not captured.
    return runInBackground(env.background(), [stemsDir] { return racks::lastClickSeconds(stemsDir); });
}

double secondsUntilBeat(const std::vector<TempoMap::Point>& points, double beat)
{
    return racks::realTime(points, beat);
}

std::set<std::string> stemBaseNames(const fs::path& folder)
{
    // The result is a selection made by `defaultNoShift`, not a listing of every stem in the
    // folder.
    return racks::defaultNoShift(folder);
}

std::optional<std::string> ensureSongEnd(pugi::xml_node root)
{
    return racks::repairSongEnd(root);
}

std::optional<std::string> classifyClickPad(std::string_view padName)
{
    return racks::clickPart(padName);
}

std::optional<std::string> clickPadRole(std::string_view padName)
{
    return classifyClickPad(padName);
}

std::optional<std::string> clickRoleOfSampleName(std::string_view sampleName)
{
    return racks::templateClickSound(sampleName);
}

int fillClickRack(pugi::xml_node root, const std::optional<fs::path>& clickSamples,
                  const std::map<std::string, std::string>& padFamilies, const fs::path& userLibrary)
{
    // The map argument selects the overload that looks up a family pad by pad;
    // `fillClickRackWithFamily` reaches the other overload through its single `family` string.
    return racks::repointClickSamples(root, clickSamples, padFamilies, userLibrary);
}

int fillClickRackWithFamily(pugi::xml_node root, const fs::path& clickSamples, std::string_view family,
                            const fs::path& userLibrary)
{
    return racks::repointClickSamples(root, clickSamples, family, userLibrary);
}

int applyClickPitches(pugi::xml_node root, const std::map<std::string, int64_t>& pitches)
{
    return racks::setClickPitch(root, pitches);
}

int applyClickPadMutes(pugi::xml_node root, const std::map<std::string, bool>& mutes)
{
    // The table describes the whole rack, not a list of changes: passing only the pad that changed
    // would switch the other pads on.
    return racks::setClickPadMutes(root, mutes);
}

int setClickVolume(pugi::xml_node root, double volume)
{
    return racks::normalizeClickPadGain(root, volume);
}

std::vector<std::string> loadClickPads(const fs::path& setFile)
{
    return racks::clickPads(setFile);
}

std::vector<std::string> readClickPads(const fs::path& setFile)
{
    return loadClickPads(setFile);
}

std::map<std::string, std::string> readClickFamily(pugi::xml_node root)
{
    // The map is keyed by pad name, so two pads with the same name share one entry.
    return racks::clickPadSamples(root);
}

std::map<std::string, std::string> readClickFamily(const fs::path& setFile)
{
    return racks::clickPadSamples(setFile);
}

std::set<int64_t> clickLaneKeys(pugi::xml_node root)
{
    // Being a set, the result holds a key once however many clips play it, in ascending order.
    return racks::clickActiveNotes(root);
}

std::set<int64_t> clickLaneKeys(const fs::path& setFile)
{
    return racks::clickActiveNotes(setFile);
}

int fillGuideRack(ALSDocument& document, const GuidePackIndex& pack, std::string_view voice,
                  const std::optional<std::vector<SoundLibrary::CueGroup>>& cueGroups, const fs::path& userLibrary)
{
    // `cueGroups` goes through as it stands, so an absent list and an empty list remain different
    // requests.
    return racks::populateGuideRackFromFamily(document, pack, voice, cueGroups, userLibrary);
}

int setGuideVolumes(pugi::xml_node root, double volume)
{
    return racks::normalizeGuidePadGain(root, volume);
}

int linkGuideSamples(pugi::xml_node root, std::string_view voice, const fs::path& userLibrary)
{
    return racks::healGuidePads(root, voice, userLibrary);
}

int relinkRackSamples(pugi::xml_node root, const GuidePackIndex& pack, std::string_view voice)
{
    return racks::repointGuideSamples(root, pack, voice);
}

int rekeyGuideClips(pugi::xml_node root, const std::vector<std::string>& padOrder, bool rewriteClips)
{
    return racks::applyGuidePadOrder(root, padOrder, rewriteClips);
}

int rekeyGuideClips(pugi::xml_node root, const std::vector<std::string>& padOrder)
{
    // A caller that wants the clips left alone must use the three-argument form with false.
    return racks::applyGuidePadOrder(root, padOrder, true);
}

std::vector<std::string> templateGuidePadNames()
{
    return racks::canonicalGuidePadOrder();
}

std::vector<racks::GuidePad> guideRackPads(pugi::xml_node root)
{
    return racks::guidePads(root);
}

std::vector<racks::GuidePad> guideRackPads(const fs::path& setFile)
{
    return racks::guidePads(setFile);
}

int renameSections(pugi::xml_node root, const std::vector<std::string>& oldFamilies, std::string_view newFamily,
                   const GuidePackIndex& pack)
{
    return racks::revoice(root, oldFamilies, newFamily, pack);
}

std::future<std::vector<racks::PlacedGuideCue>> analyzeGuideStem(const Environment& env, const fs::path& guideStem,
                                                          const std::vector<TempoMap::Point>& tempoPoints,
                                                          const std::vector<liveset::TimedName>& sections,
                                                          const std::vector<cuenames::MeterChange>& meters,
                                                          const racks::GuideAnalysisOptions& options)
{
    // The copies are made before this function returns, so later edits to the caller's vectors do
    // not reach the running analysis. Copying `options` does not extend the life of objects it
    // merely refers to.
    return runInBackground(env.background(), [guideStem, tempoPoints, sections, meters, options] {
        return racks::guideCues(guideStem, tempoPoints, sections, meters, options);
    });
}

std::vector<racks::LyricLane> readLyricLanes(pugi::xml_node root)
{
    return racks::lyricLanes(root);
}

std::vector<racks::LyricLane> readLyricLanes(const fs::path& setFile)
{
    // The file form runs the same `lyricLanes` on the root that `readSet` supplies, which keeps
    // both forms in agreement about the same set.
    return racks::readSet(setFile, [](pugi::xml_node root) { return racks::lyricLanes(root); });
}

std::vector<std::string> referencedSampleURLs(pugi::xml_node root, const fs::path& setFolder)
{
    // Despite the function's name, only samples that cannot be found are listed, so an empty
    // result means that none is missing.
    return racks::missingSampleFiles(root, setFolder);
}

}  // namespace selvy::TemplateSongBuilder
