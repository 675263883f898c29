/*
 * Changes one song of the library, by moving it to the trash or by giving it another guide voice.
 * Once the work has run, either command prints one JSON object for calling programs, and a failure
 * adds its sentence on standard error and exit code 1. The voice change goes through the batch
 * runner as a request with a single song, and the stored choice of voice follows after the
 * runner's result.
 */
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/JsonOutput.h"

#include "library/SongLayout.h"
#include "batch/LibrarySongOps.h"
#include "batch/LibraryTrash.h"
#include "defaults/SongChoicesService.h"
#include "packs/SoundLibrary.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <iostream>
#include <optional>

namespace kestrova::cli {

// The object is printed whether or not the move worked, so a caller can read "moved" as well as
// the exit code.
int libraryTrashCommand(const Arguments& args)
{
    const std::filesystem::path set = args.required("SET");
    const std::filesystem::path library = args.required("--library");
    const auto result = librarytrash::moveSongToTrash(set, library);
    const nlohmann::ordered_json out{{"set", set.string()},
                                     {"folder", result.folder.string()},
                                     {"files", result.stats.files},
                                     {"bytes", result.stats.bytes},
                                     {"moved", result.moved}};
    printJson(out, -1);
    if (!result.moved) {
        std::cerr << result.message << std::endl;
        return 1;
    }
    return 0;
}

namespace {

/// Runs one request through a runner of its own and prints the song's result as one JSON
/// object; 1 when the song failed or was skipped.
int runOne(const selvy::Environment& environment, BatchRequest request)
{
    // A copy, because the request is moved into the runner below while the song is still needed
    // for the output. The request must hold at least one song.
    const BatchSong song = request.songs.front();
    // The song's folder is the one the runner keeps the rewrite inside.
    const std::filesystem::path root = song.folder.parent_path();
    LibraryBatchRunner runner(root, std::shared_ptr<LibraryCoreOps>(coreLibraryOps(environment)));
    std::optional<BatchOutcome> outcome;
    // Connected before the run starts, so that an early finish is not missed. The outcome is
    // copied out of the signal's argument to be read after the loop.
    QObject::connect(&runner, &LibraryBatchRunner::finished, [&outcome](const BatchOutcome& done) { outcome = done; });
    // Leaves before the wait loop, which ends only once `finished` has delivered an outcome.
    if (!runner.run(std::move(request))) return 1;
    while (!outcome) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const BatchSongResult& result = outcome->results.front();
    const char* status = result.status == BatchSongResult::Status::done      ? "done"
                         : result.status == BatchSongResult::Status::skipped ? "skipped"
                                                                              : "failed";
    nlohmann::ordered_json out{{"song", song.displayName}, {"set", song.set.string()}, {"status", status}};
    // The key appears only when there is a sentence, so readers must allow for its absence.
    if (!result.sentence.empty()) out["message"] = result.sentence;
    if (result.card) out["guide"] = result.card->guide;
    printJson(out, -1);
    if (result.status == BatchSongResult::Status::done) return 0;
    std::cerr << result.sentence << std::endl;
    return 1;
}

// The path is made absolute and normal because it later serves as the key of the stored voice. Run
// from "/music", "A/../B/B.als" becomes "/music/B/B.als", so both spellings find the same entry.
// This works on the text alone and does not resolve symbolic links.
BatchSong songOfSet(const std::filesystem::path& given)
{
    const std::filesystem::path set = std::filesystem::absolute(given).lexically_normal();
    const std::filesystem::path folder = selvy::SongLayout::librarySongFolder(set);
    return {folder, set, folder.filename().string()};
}

}  // namespace

// Without --family the song returns to the library's general guide voice, and its own entry is
// removed.
int libraryVoiceCommand(const Arguments& args)
{
    const std::filesystem::path set = args.required("SET");
    const std::optional<std::string> family = args.value("--family");
    const std::optional<std::filesystem::path> userLibrary = args.userLibrary();
    if (family && family->empty()) throw UsageError("--family needs the name of a guide family.");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(set, ec)) {
        std::cerr << "\"" << set.string() << "\" is not a set file." << std::endl;
        return 1;
    }
    // QCoreApplication keeps referring to argc and argv, so they are declared ahead of it and
    // outlive it. It must exist before runOne processes events.
    int argc = 1;
    char name[] = "kestrova";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Host host(userLibrary);
    const selvy::Environment& environment = host.environment();
    const selvy::SoundLibrary sounds = selvy::SoundLibrary::read(environment.userLibrary);
    const BatchSong song = songOfSet(set);

    // The song's own voice is stored by its set's path, as the app stores it.
    SongChoicesService choices(host.settings());
    std::map<std::string, std::string> voices = choices.songVoiceOverride();
    const auto own = voices.find(song.set.string());
    songops::VoiceChange change;
    // The song's own voice wins over the general one, and an empty entry counts as none. With A
    // stored for the song and B as the general voice, the old voice is A; with nothing stored it
    // is B.
    change.oldVoice = own != voices.end() && !own->second.empty() ? own->second : sounds.guideVoice;
    change.newVoice = family ? *family : sounds.guideVoice;
    change.namedFamily = family.has_value();
    change.familiesAsPaths = true;
    change.guidePack = sounds.packURL();
    change.userLibrary = environment.userLibrary;
    const int code = runOne(environment, songops::voiceChangeRequest(song, std::move(change)));
    // Only a change that went through is the song's voice: after a failed re-spelling the set
    // still speaks the old one, and the next change must re-spell from it.
    if (code != 0) return code;
    if (family) {
        voices[song.set.string()] = *family;
    } else {
        voices.erase(song.set.string());
    }
    choices.setSongVoiceOverride(std::move(voices));
    return code;
}

}  // namespace kestrova::cli
