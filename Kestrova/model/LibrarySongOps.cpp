#include "model/LibrarySongOps.h"

#include "cards/SectionRenames.h"
#include "cuenames/CueLanguages.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "songcard/detail/CueRecordings.h"

#include <memory>
#include <stdexcept>

namespace kestrova {

int LibraryCoreOps::rematchInstruments(const std::filesystem::path&, const ConsistentInputs&)
{
    throw std::logic_error("These library calls cannot refill a song's racks.");
}

}  // namespace kestrova

namespace kestrova::songops {

namespace fs = std::filesystem;

const char* const ownVoiceTick = "\u2713 ";

std::vector<GuideFamilyEntry> guideFamilyEntries(const std::string& defaultVoice, const std::vector<std::string>& voices,
                                                 const std::optional<std::string>& ownVoice)
{
    const bool own = ownVoice && !ownVoice->empty();
    std::vector<GuideFamilyEntry> entries;
    entries.reserve(voices.size() + 1);
    entries.push_back({std::string(own ? "" : ownVoiceTick) + "Default (" + defaultVoice + ")", std::nullopt});
    for (const std::string& voice : voices) entries.push_back({std::string(own && *ownVoice == voice ? ownVoiceTick : "") + voice, voice});
    return entries;
}

BatchRequest rematchRequest(BatchSong song, ConsistentInputs inputs)
{
    BatchRequest request;
    request.kind = BatchKind::custom;
    request.title = "Making consistent";
    request.songs = {std::move(song)};
    request.guard = BatchGuard::rewrite;
    request.step = [inputs = std::move(inputs)](const BatchSong& target, LibraryCoreOps& ops) {
        BatchSongResult result;
        (void)ops.rematchInstruments(target.set, inputs);
        return result;
    };
    return request;
}

std::string voiceChangedText(const std::string& displayName, const std::string& voice, int renamed)
{
    const std::string leaf = selvy::GuidePack::leafName(voice);
    if (renamed <= 0) return "\u201C" + displayName + "\u201D had nothing to rename for " + leaf;
    return "\u2705 \u201C" + displayName + "\u201D now speaks " + leaf + " \u00B7 " + std::to_string(renamed) + " name" +
           (renamed == 1 ? "" : "s") + " changed";
}

BatchRequest voiceChangeRequest(BatchSong song, VoiceChange change)
{
    const bool respells = !change.newVoice.empty() && !change.oldVoice.empty() && change.oldVoice != change.newVoice;
    BatchRequest request;
    request.kind = BatchKind::custom;
    request.title = "Changing the guide voice";
    request.songs = {std::move(song)};
    // Only a re-spelling rewrites the set; installing the recordings leaves it as it is.
    request.guard = respells ? BatchGuard::rewrite : BatchGuard::inLibrary;
    request.step = [change = std::move(change), respells](const BatchSong& target, LibraryCoreOps& ops) {
        BatchSongResult result;
        const fs::path root = change.guidePack ? *change.guidePack : selvy::GuidePack::appFolder(change.userLibrary) / "Guide Samples";
        const std::optional<selvy::GuidePackIndex> pack = selvy::GuidePackIndex::build(root);
        if (!pack || change.newVoice.empty()) return result;
        if (respells) {
            // What the re-spelling throws fails the song with its reason.
            const int renamed = selvy::cards::applySectionRenames(target.set, change.oldVoice, change.newVoice, *pack);
            result.sentence = voiceChangedText(target.displayName, change.newVoice, renamed);
        }
        selvy::songcard::detail::installCustomCuesForSet(target.set, change.newVoice, *pack);
        result.card = ops.currentCard(target.set);
        return result;
    };
    return request;
}

}  // namespace kestrova::songops
