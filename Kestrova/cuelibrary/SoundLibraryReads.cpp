/*
 * Works out where the User Library is, which guide and click families it offers and which
 * recordings belong to a voice. A worker calls find on its copy of the lookup, then hands the path
 * to the readers, which keep no state and index the guide pack anew on each call. For family names
 * the installed ones come first and the pack's are the fallback; for recordings the pack's come
 * first and the user's own follow. A pack that is absent or cannot be indexed adds nothing.
 */
#include "cuelibrary/SoundLibraryReads.h"

#include "convert/TemplateSongBuilder.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/OwnRecordings.h"

namespace kestrova {

namespace fs = std::filesystem;

fs::path LibraryLookup::find() const
{
    if (auto folder = selvy::GuidePack::userLibraryFromDefaults(*defaults)) return *folder;
    // A null companion is allowed here; defaults is dereferenced without such a check and must be
    // set.
    if (companion)
        if (auto folder = selvy::GuidePack::userLibraryFromDefaults(*companion)) return *folder;
    return selvy::GuidePack::userLibraryURL(*defaults);
}

FamiliesRead readFamilies(const fs::path& userLibrary, const std::optional<fs::path>& guidePack)
{
    FamiliesRead read;
    std::optional<selvy::GuidePackIndex> pack;
    if (guidePack) pack = selvy::GuidePackIndex::build(*guidePack);
    // True only when the folder could be indexed: a path alone is not enough, and
    // applyGuideLibrary offers no voices when this is false.
    read.hasPack = pack.has_value();
    read.voices = selvy::GuidePack::installedFamilies(userLibrary);
    if (read.voices.empty() && pack) read.voices = pack->familyNames();
    read.defaultFamily = selvy::GuidePack::defaultFamily(userLibrary);
    const fs::path clickFolder = selvy::GuidePack::clickSamplesFolderURL(userLibrary);
    read.clickFamilies = selvy::GuidePack::clickFamilies(clickFolder);
    read.clickTree = selvy::GuidePack::clickTree(clickFolder);
    return read;
}

std::map<std::string, fs::path> guideSamples(const std::string& voice, const std::optional<fs::path>& guidePack, const fs::path& userLibrary)
{
    // Upper-cased keys make "Intro" and "INTRO" one entry, so the recording stored last is the one
    // returned.
    std::map<std::string, fs::path> samples;
    if (guidePack)
        if (const auto pack = selvy::GuidePackIndex::build(*guidePack))
            for (const selvy::GuidePack::NamedFile& cue : pack->cueList(voice)) samples[selvy::Text::upper(cue.name)] = cue.url;
    // The user's own recordings of a cue win over the pack's.
    if (!voice.empty())
        for (const selvy::GuidePack::NamedFile& cue : selvy::GuidePack::importedSamples(voice, userLibrary))
            samples[selvy::Text::upper(cue.name)] = cue.url;
    return samples;
}

std::vector<fs::path> previewSampleFiles(const fs::path& userLibrary, const std::vector<std::string>& clickPads,
                                         const std::map<std::string, std::string>& padFamilies, const std::optional<fs::path>& guidePack,
                                         const std::string& voice)
{
    const fs::path clickFolder = selvy::GuidePack::clickSamplesFolderURL(userLibrary);
    std::vector<fs::path> files;
    for (const std::string& pad : clickPads) {
        const auto family = padFamilies.find(selvy::Text::upper(pad));
        if (family == padFamilies.end() || family->second.empty()) continue;
        const auto role = selvy::TemplateSongBuilder::clickPadRole(pad);
        if (!role) continue;
        std::optional<fs::path> file;
        // The prefix counts only at the start of the name; substr(3) drops it, so "my:Rim" looks
        // up "Rim".
        if (family->second.rfind("my:", 0) == 0) file = selvy::GuidePack::myClickURL(family->second.substr(3), userLibrary);
        else file = selvy::GuidePack::clickSampleURL(clickFolder, family->second, *role);
        if (file) files.push_back(*file);
    }
    if (guidePack)
        if (auto pack = selvy::GuidePackIndex::build(*guidePack))
            for (const auto& cue : pack->cueList(voice)) files.push_back(cue.url);
    // Added beside the pack's files, not in place of them as in guideSamples, so a cue recorded in
    // both gives two files.
    if (!voice.empty())
        for (const auto& sample : selvy::GuidePack::importedSamples(voice, userLibrary)) files.push_back(sample.url);
    return files;
}

}  // namespace kestrova
