/*
 * Reports on a folder of songs as JSON on standard output; a path that fails its first check ends
 * in a message on standard error and exit code 1. Scan describes songs as the library scanner
 * returns them, list adds the card facts of each finished song, and show prints one song in full,
 * down to its tracks and lyrics. List and show build on the same name fields and the same backup
 * lookup, so these keys agree between them. In list, the folder listings made by the scan feed the
 * card reads and the backup lookup after it, so the scan has to come first.
 */
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/JsonOutput.h"
#include "cli/StoppedRenames.h"

#include "cards/LibraryCards.h"
#include "cards/LibraryValues.h"
#include "cards/SongCardRebuild.h"
#include "library/FinishedSongs.h"
#include "library/LibraryScan.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/SoundLibrary.h"
#include "racks/TimingChecks.h"
#include "songcard/SongCardFile.h"

#include <chrono>

#include <iostream>
#include <nlohmann/json.hpp>

namespace kestrova::cli {

namespace {

using nlohmann::json;

// An absent value becomes JSON null instead of a missing key, so whoever reads the output finds
// the same keys in each object.
template <typename T, typename F>
json optionalValue(const std::optional<T>& value, F&& convert)
{
    // Both arms are json so that the conditional has one type, and convert is called only once the
    // value is known to be there.
    return value ? json(convert(*value)) : json(nullptr);
}

// Plain values pass through `same`, while musical keys and time signatures are written as their
// description text. A song without a tempo still has "bpm", with null as its value.
json describe(const selvy::Song& song)
{
    auto same = [](const auto& value) { return value; };
    auto keyText = [](const selvy::MusicalKey& key) { return key.description(); };
    return json{
        {"id", song.id.string()},
        {"folderName", song.folderName},
        {"title", song.title},
        {"artist", optionalValue(song.artist, same)},
        {"key", optionalValue(song.key, keyText)},
        {"endKey", optionalValue(song.endKey, keyText)},
        {"bpm", optionalValue(song.bpm, same)},
        {"timeSignature", optionalValue(song.timeSignature, [](const selvy::TimeSignature& meter) {
             return meter.description();
         })},
        {"coLocatedProjectCount", optionalValue(song.coLocatedProjectCount, same)},
        {"cardColor", optionalValue(song.cardColor, same)},
        {"nameTags", song.nameTags},
        {"nameAttributes", song.nameAttributes},
        {"cardTags", song.cardTags},
        {"tagsInTitle", song.tagsInTitle},
    };
}

}  // namespace

int libraryScanCommand(const Arguments& args)
{
    const std::filesystem::path folder = args.required("DIR");
    std::error_code ec;
    // The overload with an error code returns false for a missing or unreachable path instead of
    // throwing, so both end in the message below.
    if (!std::filesystem::is_directory(folder, ec)) {
        std::cerr << "\"" << folder.string() << "\" is not a folder." << std::endl;
        return 1;
    }
    const Host host(args.userLibrary());
    // Starts as an explicit array because a default json is null: a folder without songs prints []
    // and not null.
    json songs = json::array();
    for (const auto& song : selvy::LibraryScanner::scan(folder, host.environment().userLibrary)) songs.push_back(describe(song));
    printJson(songs);
    return 0;
}

namespace {

/// The set's ".als.bak" when it exists, else null. With `setFolder`, a listing of the set's
/// folder made moments ago, the disk is not asked again.
json backupOf(const std::filesystem::path& set, const std::vector<selvy::FolderListing::Entry>* setFolder = nullptr)
{
    std::filesystem::path backup = set;
    // `+=` extends the file name itself, so "Song.als" becomes "Song.als.bak". With `/=` the
    // result would be a path below the set, and replacing the extension would give "Song.bak".
    backup += ".bak";
    std::error_code ec;
    const std::string name = backup.filename().string();
    // An exact hit in the listing settles the answer, so a folder named "Song.als.bak" counts as
    // no backup. A listing that lacks the name in any letter case also settles it, as false,
    // without asking the disk.
    const selvy::FolderListing::Entry* listed = setFolder ? selvy::FolderListing::named(*setFolder, name) : nullptr;
    // The disk is asked when there is no listing, or when the listing holds the name only in
    // another letter case (a disk that ignores case answers to it).
    const bool exists = listed ? listed->isFile
                               : (!setFolder || selvy::FolderListing::holdsInAnyCase(*setFolder, name)) && std::filesystem::is_regular_file(backup, ec);
    return exists ? json(backup.string()) : json(nullptr);
}

/// What a finished song's folder name says. The output's keys are sorted, so a command adds its
/// own fields to these wherever they sort.
json nameFields(const selvy::LibraryScanner::FinishedSong& song)
{
    return json{
        {"displayName", song.displayName},
        {"title", song.title},
        {"artist", song.artist},
        {"key", song.key},
        {"bpm", song.bpm},
        {"timeSig", song.timeSig},
        {"nameTags", song.nameTags},
    };
}

// The list command's form of a finished song. A null `setFolder` is allowed and makes the backup
// lookup ask the disk.
json describe(const selvy::LibraryScanner::FinishedSong& song, const selvy::cards::LibraryCardFacts& facts,
              const std::vector<selvy::FolderListing::Entry>* setFolder)
{
    json out = nameFields(song);
    // `update` replaces the value of a key that is already there, so a name used here must differ
    // from those in nameFields, or the folder name's value is lost.
    out.update(json{
        {"folder", song.folder.string()},
        {"set", song.als.string()},
        {"cardVersion", facts.card ? json(facts.card->version) : json(nullptr)},
        {"cardCurrent", facts.cardCurrent},
        {"cardRebuilt", facts.cardRebuilt},
        {"guide", std::string(selvy::liveset::rawValue(facts.guide))},
        {"click", std::string(selvy::racks::rawValue(facts.click))},
        {"cues", facts.cues},
        {"liveMajor", facts.liveMajor},
        {"locked", facts.locked},
        {"locatorsUnnamed", facts.locatorsUnnamed},
        {"missingCueFiles", facts.missingCueFiles ? json(*facts.missingCueFiles) : json(nullptr)},
        {"backup", backupOf(song.als, setFolder)},
    });
    return out;
}

}  // namespace

// The order of the steps matters: stopped renames are finished, then the folders are scanned, then
// the cards are read against what the scan listed.
int libraryListCommand(const Arguments& args)
{
    const std::filesystem::path root = args.required("DIR");
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        std::cerr << "\"" << root.string() << "\" is not a folder." << std::endl;
        return 1;
    }
    const Host host(args.userLibrary());
    const selvy::Environment& environment = host.environment();
    // A rename that stopped part way is finished first, so that its song is listed whole.
    (void)finishStoppedRenames(root, environment);
    // Each song's folder is listed once: the card reads below look at the scan's listings.
    selvy::FolderListing::KeptListings listed;
    // Fills `listed` along the way. Were this done before the stopped renames are finished, the
    // listings could describe folders whose contents have since changed.
    const auto scan = selvy::LibraryScanner::scanFinishedSongs(root, environment.userLibrary, &listed);

    // The guide pack is indexed once for the whole library, and only when a voice is chosen.
    const selvy::SoundLibrary sounds = selvy::SoundLibrary::read(environment.userLibrary);
    // Lives at function level because `read` below keeps a plain pointer to the index. Both `pack`
    // and `listed` have to outlive the loop over the songs.
    std::optional<selvy::GuidePackIndex> pack;
    if (!sounds.guideVoice.empty())
        pack = selvy::GuidePackIndex::build(sounds.packPath ? std::filesystem::path(*sounds.packPath)
                                                            : selvy::GuidePack::guideSamplesFolderURL(environment.userLibrary));
    // One set of options serves the whole loop, so the time stamp is taken once and is the same
    // for each song of a run.
    selvy::cards::LibraryCardRead read;
    read.refreshCards = args.has("--refresh-cards");
    read.stamp = selvy::songcard::cardTimestamp(std::chrono::system_clock::now());
    read.guideVoice = sounds.guideVoice;
    // Null when no guide voice is chosen, since no index was built then.
    read.pack = pack ? &*pack : nullptr;
    read.listed = &listed;

    json songs = json::array();
    for (const auto& song : scan.songs) {
        const selvy::cards::LibraryCardFacts facts = selvy::cards::readLibraryCardFacts(song.als, read, environment);
        // As for the cards, the listing is trusted only while nothing is written.
        songs.push_back(describe(song, facts, read.refreshCards ? nullptr : listed.find(song.als.parent_path())));
    }
    // Each inner pair begins with a string, which is what makes the JSON library build an object
    // from these braces and not an array.
    const json out{{"root", root.string()}, {"unconverted", scan.unconverted}, {"songs", std::move(songs)}};
    printJson(out);
    return 0;
}

namespace {

// Gives each cue its beat and also a bar label, worked out from the meter map and the time
// signature passed in. The rows keep the order of the cues.
json cuesJSON(const std::vector<selvy::songcard::CueRec>& cues, const std::vector<selvy::songcard::MeterPointRec>& meterMap,
              const std::string& timeSig)
{
    json rows = json::array();
    for (const auto& cue : cues)
        rows.push_back({{"beat", cue.beat}, {"bar", selvy::cards::libraryBarLabel(meterMap, timeSig, cue.beat)}, {"name", cue.name}});
    return rows;
}

}  // namespace

// Two sets of facts meet in the output. "cardVersion" and "cardCurrent" tell about the card found
// with the set, while "guide", "click", "liveMajor" and "locked" come from the card that is shown,
// which may have just been read from the set. A set with an outdated card therefore prints
// "cardCurrent" false beside full details.
int libraryShowCommand(const Arguments& args)
{
    const std::filesystem::path set = args.required("SET");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(set, ec)) {
        std::cerr << selvy::cards::songCardFailure(set) << std::endl;
        return 1;
    }
    const Host host(args.userLibrary());
    const selvy::Environment& environment = host.environment();
    const selvy::cards::LibraryCardFacts facts = selvy::cards::readLibraryCardFacts(set, {}, environment);

    // Without a current card the song is read from its set, as the library's detail page does;
    // nothing is written.
    std::optional<selvy::songcard::SongCard> card = facts.cardCurrent ? facts.card : std::nullopt;
    if (!card) {
        // An outdated card still hands its voice and its loop and jump guide choices to the new
        // reading. Without a card the defaults of CardInputs stand.
        selvy::cards::CardInputs inputs;
        if (facts.card) {
            inputs.voice = facts.card->voice;
            inputs.loopGuide = facts.card->loopGuide;
            inputs.jumpGuide = facts.card->jumpGuide;
        }
        card = selvy::cards::songCardFromSet(set, inputs, host.settings());
        if (!card) {
            std::cerr << selvy::cards::songCardFailure(set) << std::endl;
            return 1;
        }
    }
    // The set may lie directly in the song's folder or one level below it. For "A/B/x.als" the
    // name B is tested: if it reads as a finished song's folder name, B is the folder, otherwise A
    // is taken without a test of its own.
    const std::filesystem::path folder = selvy::LibraryScanner::isFinishedSongFolderName(set.parent_path().filename().string())
                                             ? set.parent_path()
                                             : set.parent_path().parent_path();
    const auto song = selvy::LibraryScanner::finishedSong(folder, set, environment.userLibrary);
    // Taken from the card at hand and not from `facts`, so that these values match the sections,
    // lanes and tracks printed with them.
    const selvy::cards::LibraryCardFacts shown = selvy::cards::cardFacts(card);

    json meter = json::array();
    for (const auto& mark : card->mapMeter) meter.push_back({{"beat", mark.beat}, {"label", mark.label}});
    json lanes = json::array();
    for (const auto& lane : card->mapLanes) {
        json clips = json::array();
        for (const auto& clip : lane.clips) clips.push_back({{"beat", clip.beat}, {"name", clip.name}, {"length", clip.length}});
        lanes.push_back({{"name", lane.name}, {"custom", lane.isCustom}, {"clips", std::move(clips)}});
    }
    std::vector<std::string> trackNames;
    for (const auto& track : card->tracks) trackNames.push_back(track.name);
    // Read below with the track's own index, so it must hold one entry for each track name, in the
    // same order. An empty entry is printed as null.
    const auto routes = selvy::cards::returnIndexes(trackNames, card->returns);
    json tracks = json::array();
    for (size_t i = 0; i < card->tracks.size(); ++i)
        tracks.push_back({{"name", card->tracks[i].name}, {"kind", card->tracks[i].kind}, {"color", card->tracks[i].color},
                          {"return", routes[i] ? json(*routes[i]) : json(nullptr)}});
    json returns = json::array();
    for (const auto& ret : card->returns) returns.push_back({{"name", ret.name}, {"output", ret.output}, {"stems", ret.stems}});
    json lyrics = json::array();
    for (const auto& lane : card->lyricLanes) lyrics.push_back({{"name", lane.name}, {"lines", lane.lines}});

    // An empty time signature or a tempo of 0 or less stays nullopt. A card with tempo 0 is thus
    // passed on as having no tempo, not as a set that runs at 0 BPM.
    selvy::racks::CardTiming timing{card->version, std::nullopt, std::nullopt};
    if (!card->alsTimeSig.empty()) timing.alsTimeSig = card->alsTimeSig;
    if (card->alsTempo > 0) timing.alsTempo = card->alsTempo;
    const auto mismatches = selvy::racks::timingMismatches(timing, song.displayName);
    json timingRows = json::array();
    for (const auto& m : mismatches) timingRows.push_back({{"field", m.field}, {"folder", m.folder}, {"session", m.session}});

    // Starts from the folder name's fields; the card's own fields are merged in next.
    json out = nameFields(song);
    out.update(json{
        {"set", set.string()},
        {"cardVersion", facts.card ? json(facts.card->version) : json(nullptr)},
        {"cardCurrent", facts.cardCurrent},
        {"guide", std::string(selvy::liveset::rawValue(shown.guide))},
        {"click", std::string(selvy::racks::rawValue(shown.click))},
        {"voice", card->voice},
        {"liveMajor", shown.liveMajor},
        {"locked", shown.locked},
        {"sections", cuesJSON(card->sections, card->meterMap, song.timeSig)},
        {"cues", cuesJSON(card->cues, card->meterMap, song.timeSig)},
        {"mapMeter", std::move(meter)},
        {"mapLanes", std::move(lanes)},
        {"tracks", std::move(tracks)},
        {"returns", std::move(returns)},
        {"lyricLanes", std::move(lyrics)},
        {"clickPads", card->clickPads},
        {"timingMismatches", std::move(timingRows)},
        {"timingWarningSignature", selvy::cards::timingWarningSignature(mismatches)},
        {"backup", backupOf(set)},
    });
    printJson(out);
    return 0;
}

}  // namespace kestrova::cli
