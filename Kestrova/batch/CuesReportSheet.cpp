/*
 * Works out what the voice report's menus show and carries out a match on disk. effectiveMatches
 * lays the sheet's choices over the run's pairs, sharingIndex turns that map round, and the in-use
 * and sharing questions are lookups in the result. Those lookups go by upper-cased recording
 * names, so an index built with other keys would miss. matchCue is the part that writes files: the
 * alias first, then one copy for each song, with failures gathered as sentences.
 */
#include "batch/CuesReportSheet.h"

#include "foundation/AtomicFile.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "packs/FamilyAliases.h"
#include "packs/GuidePackIndex.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kestrova::cuesreport {

namespace fs = std::filesystem;

std::vector<std::string> familyCueNames(const selvy::GuidePackIndex* pack, const std::string& family)
{
    std::vector<std::string> out;
    if (!pack) return out;
    std::set<std::string> seen;
    // The upper-cased name is the test and the original spelling is kept: after "Hit One", a later
    // "HIT ONE" fails to insert and is dropped. Sorting comes afterwards, so the pack's order
    // decides which spelling stays.
    for (const auto& entry : pack->cueList(family))
        if (seen.insert(selvy::Text::upper(entry.name)).second) out.push_back(entry.name);
    selvy::Text::sortFinderOrder(out);
    return out;
}

std::map<std::string, std::string> effectiveMatches(const librarytexts::CuesReport& report,
                                                    const std::map<std::string, std::string>& cueMatches)
{
    std::map<std::string, std::string> out;
    for (const auto& [cue, recording] : report.matched) {
        const auto chosen = cueMatches.find(cue);
        out[cue] = chosen != cueMatches.end() ? chosen->second : recording;
    }
    // An unmatched cue without a choice gets no entry, so it counts as playing nothing in the
    // sharing index.
    for (const std::string& cue : report.unmatched)
        if (const auto chosen = cueMatches.find(cue); chosen != cueMatches.end()) out[cue] = chosen->second;
    return out;
}

SharingIndex sharingIndex(const std::map<std::string, std::string>& effective)
{
    SharingIndex index;
    // The map is walked in cue order, which also orders each list: Bridge with "Hit" and Chorus
    // with "HIT" give "HIT" the list Bridge, Chorus.
    for (const auto& [cue, recording] : effective) index[selvy::Text::upper(recording)].push_back(cue);
    return index;
}

std::set<std::string> inUseSet(const std::map<std::string, std::string>& familyAliases, const std::set<std::string>& usedWavs)
{
    std::set<std::string> out = usedWavs;
    // The alias targets are upper-cased here, but usedWavs goes in as it came, so its names must
    // already be upper-cased to be found.
    for (const auto& [cue, target] : familyAliases) out.insert(selvy::Text::upper(target));
    return out;
}

bool recordingInUse(const std::string& recording, const std::string& cue, const std::optional<std::string>& current,
                    const SharingIndex& index, const std::set<std::string>& inUse)
{
    const std::string key = selvy::Text::upper(recording);
    if (const auto found = index.find(key); found != index.end())
        if (std::any_of(found->second.begin(), found->second.end(), [&](const std::string& other) { return other != cue; })) return true;
    // This has to come before the last lookup: the cue's own alias or the run may have put its
    // recording into the in-use set, and its own choice would then be marked as taken.
    if (current && selvy::Text::upper(*current) == key) return false;
    return inUse.contains(key);
}

std::vector<std::string> cuesSharingRecording(const std::string& cue, const std::optional<std::string>& recording,
                                              const SharingIndex& index)
{
    std::vector<std::string> out;
    if (!recording) return out;
    const auto found = index.find(selvy::Text::upper(*recording));
    if (found == index.end()) return out;
    // The index lists the asking cue too, so it is left out; a recording played by this cue alone
    // gives an empty list.
    std::copy_if(found->second.begin(), found->second.end(), std::back_inserter(out), [&](const std::string& other) { return other != cue; });
    return out;
}

std::optional<std::string> customCueFileName(const std::string& cue, const fs::path& recording)
{
    std::string name = cue;
    std::replace(name.begin(), name.end(), '/', '-');
    std::string extension = recording.extension().string();
    // extension() includes the dot, which is cut off here and put back below: cue "Verse 1/2" with
    // "Hit.aif" becomes "Verse 1-2.aif".
    extension = extension.empty() ? "wav" : extension.substr(1);
    std::string file = name + "." + extension;
    // The cue itself must be a name: "." would give the hidden ".wav", ".." the file "...wav".
    if (selvy::PathName::problem(name) || selvy::PathName::problem(file)) return std::nullopt;
    return file;
}

CueMatchOutcome matchCue(const std::string& cue, const std::string& recording, const librarytexts::CuesReport& report,
                         const fs::path& userLibrary, const selvy::GuidePackIndex* pack)
{
    CueMatchOutcome outcome;
    // Stored before the copying, so the early returns below leave the alias in place.
    selvy::GuidePack::setAlias(report.family, cue, recording, userLibrary);
    if (!pack) return outcome;
    const auto entries = pack->cueList(report.family);
    // The name is compared exactly here, unlike in the indexes: a recording given in another case
    // finds no entry, and just the alias is stored.
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& named) { return named.name == recording; });
    if (entry == entries.end()) return outcome;
    const std::optional<std::string> fileName = customCueFileName(cue, entry->url);
    if (!fileName) {
        outcome.problems.push_back("\u201C" + cue + "\u201D cannot be a file name, so no song got a copy of its recording.");
        return outcome;
    }
    // The recording is read once into memory, and every song's copy is written from these bytes.
    std::ifstream in(entry->url, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that did not open has its fail bit set without the end-of-file bit, so it is reported
    // here instead of being copied as an empty recording.
    if (!in.good() && !in.eof()) {
        outcome.problems.push_back("\u201C" + entry->url.filename().string() + "\u201D could not be read.");
        return outcome;
    }
    for (const fs::path& songDir : report.songDirs) {
        const fs::path folder = songDir / "AbleSet" / "Cues" / "Custom";
        const fs::path destination = folder / *fileName;
        // Besides lying inside the folder, the copy must be its direct child. A song that fails
        // this is passed over and the others still get theirs.
        if (!selvy::PathName::isContained(folder, destination) || destination.parent_path() != folder) {
            outcome.problems.push_back("\u201C" + destination.string() + "\u201D lies outside its song's cue folder.");
            continue;
        }
        // Each song has its own try, so a failed write costs that song its copy and the loop goes
        // on.
        try {
            std::error_code ec;
            fs::create_directories(folder, ec);
            // Written beside the old copy and renamed over it: the old copy stays until the
            // new one is whole.
            selvy::writeFileAtomically(destination, bytes);
            outcome.copied.push_back(destination);
        } catch (const std::exception& error) {
            outcome.problems.push_back(error.what());
        }
    }
    return outcome;
}

}  // namespace kestrova::cuesreport
