// `kestrova library guide|consistency|make-consistent|restore|learn|rename`: the Song Library's
// batches and its rename from the command line, run through the same runner the library window uses.
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/InterruptPipe.h"
#include "cli/JsonOutput.h"
#include "cli/StoppedRenames.h"
#include "batch/LibraryBatchRunner.h"
#include "batch/LibraryBatchTexts.h"
#include "batch/LibraryDialogTexts.h"
#include "batch/LibrarySongOps.h"

#include "cards/LibraryCards.h"
#include "cards/LibraryOpTexts.h"
#include "cards/LibraryValues.h"
#include "convert/TemplateSongBuilder.h"
#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "library/FinishedSongs.h"
#include "library/LibraryConverter.h"
#include "library/SongLayout.h"
#include "library/SongRenamer.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/SoundLibrary.h"
#include "preview/ClickLane.h"
#include "songcard/SongCardFile.h"
#include "songlibrary/RenameNaming.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

namespace kestrova::cli {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct BatchArguments {
    fs::path root;
    std::optional<fs::path> userLibrary;
    std::vector<fs::path> songs;
    std::optional<std::string> to;
    bool all = false;
    bool countInSections = false;
    bool loopGuide = true;
    bool jumpGuide = true;
    bool generate = false;
};

BatchArguments parseBatch(const Arguments& args)
{
    const std::string sub = args.subcommand();
    const bool guide = sub == "guide";
    BatchArguments parsed;
    parsed.root = args.required("DIR");
    parsed.userLibrary = args.userLibrary();
    if (sub != "consistency")
        for (const std::string& set : args.values("--song")) parsed.songs.emplace_back(set);
    if (guide) {
        parsed.to = args.required("--to");
        if (*parsed.to != "cues" && *parsed.to != "drum-rack") throw UsageError("--to takes cues or drum-rack.");
        parsed.all = args.has("--all");
        parsed.countInSections = args.has("--count-in-sections");
        parsed.loopGuide = !args.has("--no-loop-guide");
        parsed.jumpGuide = !args.has("--no-jump-guide");
        parsed.generate = args.has("--generate");
    }
    return parsed;
}

std::string statusName(BatchSongResult::Status status)
{
    switch (status) {
    case BatchSongResult::Status::done: return "done";
    case BatchSongResult::Status::skipped: return "skipped";
    case BatchSongResult::Status::failed: return "failed";
    }
    return "failed";
}

json resultJSON(const BatchSongResult& result)
{
    json out{{"song", result.song.displayName}, {"set", result.song.set.string()}, {"status", statusName(result.status)}};
    if (!result.sentence.empty()) out["message"] = result.sentence;
    if (result.card) {
        out["guide"] = result.card->guide;
        out["cardVersion"] = result.card->version;
    }
    if (result.cardOnly) out["cardOnly"] = true;
    if (!result.cues.missingCues.empty()) out["unmatchedCues"] = result.cues.missingCues;
    if (!result.cues.recordingByCue.empty()) out["matchedCues"] = result.cues.recordingByCue;
    return out;
}

/// The listed songs, each with what its card says.
struct ListedSong {
    selvy::LibraryScanner::FinishedSong song;
    selvy::cards::LibraryCardFacts facts;
};

std::vector<ListedSong> listSongs(const fs::path& root, const selvy::Environment& environment, const std::string& voice,
                                  const selvy::GuidePackIndex* pack, bool checkSets)
{
    selvy::cards::LibraryCardRead read;
    read.guideVoice = voice;
    read.pack = pack;
    read.checkSet = checkSets;
    // Each song's folder is listed once: the card reads look at the scan's listings.
    selvy::FolderListing::KeptListings listed;
    read.listed = &listed;
    std::vector<ListedSong> out;
    for (auto& song : selvy::LibraryScanner::scanFinishedSongs(root, environment.userLibrary, &listed).songs) {
        selvy::cards::LibraryCardFacts facts = selvy::cards::readLibraryCardFacts(song.als, read, environment);
        out.push_back({std::move(song), std::move(facts)});
    }
    return out;
}

/// The songs named by `--song`, in the order given; a set that is not a listed song's is
/// still run, so that the runner reports it as outside the library.
std::vector<BatchSong> namedSongs(const std::vector<fs::path>& sets, const std::vector<ListedSong>& listed)
{
    std::vector<BatchSong> out;
    for (const fs::path& set : sets) {
        std::error_code ec;
        const fs::path wanted = fs::weakly_canonical(fs::absolute(set), ec);
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const ListedSong& song) {
            std::error_code ignored;
            return fs::weakly_canonical(song.song.als, ignored) == wanted;
        });
        if (found != listed.end()) {
            out.push_back(batchSong(found->song));
        } else {
            out.push_back({set.parent_path(), set, set.parent_path().filename().string()});
        }
    }
    return out;
}

/// Pad → sample base name of the current click choice, and the template's click pads.
struct ClickChoice {
    std::vector<std::string> pads;
    std::map<std::string, std::string> samples;
};

ClickChoice clickChoice(const selvy::SoundLibrary& sounds, const fs::path& userLibrary)
{
    ClickChoice choice;
    choice.pads = selvy::TemplateSongBuilder::readClickPads(selvy::MultiTracksImporter::tracksTemplateURL());
    for (const std::string& pad : choice.pads)
        if (const auto sample = preview::ClickLane::padSample(pad, sounds.clickPadFamilies, userLibrary))
            choice.samples[selvy::Text::upper(pad)] = sample->stem().string();
    return choice;
}

std::vector<librarytexts::ConsistencySong> consistencySongs(const std::vector<ListedSong>& listed)
{
    std::vector<librarytexts::ConsistencySong> out;
    for (const ListedSong& song : listed)
        out.push_back({batchSong(song.song), song.song.title, song.facts.card, song.facts.locatorsUnnamed,
                       song.facts.missingCueFiles.value_or(0), song.facts.setProblem});
    return out;
}

/// Runs the loop until the runner's end, stopping it after the song in hand on Ctrl-C; prints
/// progress on stderr and a line per song on stdout. Returns the outcome.
/// Adds what a command knows of a song beyond its result to the song's line.
using SongLineExtra = std::function<void(json& line, const BatchSongResult& result)>;

BatchOutcome runToEnd(LibraryBatchRunner& runner, const std::function<bool()>& launch, bool& interrupted, const SongLineExtra& extra = {})
{
    std::optional<BatchOutcome> outcome;
    // Disconnected at the end, so a second run on the same runner prints each line once.
    const QMetaObject::Connection connections[] = {
        QObject::connect(&runner, &LibraryBatchRunner::progressed,
                         [](const BatchProgress& progress) { std::cerr << librarytexts::progressLine(progress) << ": " << progress.name << std::endl; }),
        QObject::connect(&runner, &LibraryBatchRunner::songFinished,
                         [&extra](const BatchSongResult& result) {
                             json line = resultJSON(result);
                             if (extra) extra(line, result);
                             printJson(line, -1);
                         }),
        QObject::connect(&runner, &LibraryBatchRunner::finished, [&outcome](const BatchOutcome& done) { outcome = done; })};
    InterruptPipe interrupts;
    interrupts.onInterrupt([&runner](int) {
        if (!runner.working()) return;
        std::cerr << "Stopping after the song in hand\u2026" << std::endl;
        runner.stop();
    });
    if (launch()) {
        while (!outcome) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    for (const QMetaObject::Connection& connection : connections) QObject::disconnect(connection);
    interrupted = interrupted || interrupts.interrupted();
    return outcome.value_or(BatchOutcome{});
}

/// Prints the run's summary; 1 when a song the run was asked to change was left as it was (each
/// named on stderr with why), even when every other song was done. `songsNamed`: the songs were
/// named with --song, so a song the library's rules leave alone was still asked for.
int finish(const BatchOutcome& outcome, bool interrupted, bool songsNamed)
{
    std::cerr << librarytexts::runSummary(outcome) << std::endl;
    const std::vector<BatchSongResult> left = librarytexts::songsLeftUnchanged(outcome, songsNamed);
    for (const BatchSongResult& result : left) std::cerr << result.sentence << std::endl;
    for (const BatchSong& song : outcome.notReached) std::cerr << "Not reached: " << song.displayName << std::endl;
    json summary{{"summary", librarytexts::runSummary(outcome)},
                 {"done", librarytexts::doneCount(outcome)},
                 {"stopped", outcome.stopped}};
    json notReached = json::array();
    for (const BatchSong& song : outcome.notReached) notReached.push_back(song.set.string());
    summary["notReached"] = std::move(notReached);
    json unchanged = json::array();
    for (const BatchSongResult& result : left) unchanged.push_back(result.song.set.string());
    summary["leftUnchanged"] = std::move(unchanged);
    printJson(summary, -1);
    if (interrupted) return interruptedExit;
    return left.empty() ? 0 : 1;
}

/// A QCoreApplication for the runner's queued hand-overs.
struct CommandApplication {
    int argc = 1;
    char name[9] = "kestrova";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
};

/// The song of a set given on the command line: its folder is the set's, or the one above a
/// project folder of a song folder (never the library, whatever the folder's name ends in).
BatchSong songOfSet(const fs::path& given)
{
    const fs::path set = fs::absolute(given).lexically_normal();
    const fs::path folder = selvy::SongLayout::librarySongFolder(set);
    return {folder, set, folder.filename().string()};
}

std::string trimmedBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct RenameArguments {
    fs::path set;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> key;
    std::optional<std::string> bpm;  ///< as given: read as the rename sheet reads its tempo field
    std::optional<std::string> time;
    bool dryRun = false;
    std::optional<fs::path> userLibrary;
};

RenameArguments parseRename(const Arguments& args)
{
    RenameArguments parsed;
    parsed.set = args.required("SET");
    parsed.title = trimmedBlanks(args.required("--title"));
    if (const std::optional<std::string> artist = args.value("--artist")) parsed.artist = trimmedBlanks(*artist);
    if (const std::optional<std::string> key = args.value("--key")) parsed.key = trimmedBlanks(*key);
    parsed.bpm = args.value("--bpm");
    if (const std::optional<std::string> given = args.value("--time")) {
        // The folder name writes a meter n:d; the command line takes it as n/d.
        std::string time = trimmedBlanks(*given);
        std::replace(time.begin(), time.end(), '/', ':');
        parsed.time = time;
    }
    parsed.dryRun = args.has("--dry-run");
    parsed.userLibrary = args.userLibrary();
    if (selvy::LibraryConverter::isBlankTitle(parsed.title)) throw UsageError("--title takes a title that is not blank.");
    return parsed;
}

json planJSON(const selvy::SongRenamer::Plan& plan)
{
    json moves = json::array();
    for (const selvy::SongRenamer::Move& move : plan.moves)
        moves.push_back({{"kind", move.kind}, {"from", move.from.string()}, {"to", move.to.string()}});
    json collisions = json::array();
    for (const fs::path& taken : plan.collisions) collisions.push_back(taken.string());
    return {{"folder", {{"from", plan.oldFolderName}, {"to", plan.newFolderName}}},
            {"shortName", {{"from", plan.oldShort}, {"to", plan.newShort}}},
            {"summary", librarydialogs::renameSummary(plan.moves.size(), plan.sampleRefs)},
            {"moves", std::move(moves)},
            {"sampleRefs", plan.sampleRefs},
            {"collisions", std::move(collisions)},
            {"finalSet", plan.finalALS.string()},
            {"nothingToChange", plan.isNoOp()}};
}

/// The tempo as text that reads back as the same number (120, 92.5).
std::string tempoText(double bpm)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, bpm);
    return std::string(text, written.ptr);
}

/// Prints one song's line for a rename that never reached the runner; returns 1.
int refuseRename(const BatchSong& song, const std::string& sentence)
{
    std::cerr << sentence << std::endl;
    const json out{{"song", song.displayName}, {"set", song.set.string()}, {"status", "skipped"}, {"message", sentence}};
    printJson(out, -1);
    return 1;
}

}  // namespace

int libraryRenameCommand(const Arguments& args)
{
    RenameArguments arguments = parseRename(args);
    CommandApplication application;
    const Host host(arguments.userLibrary);
    const selvy::Environment& environment = host.environment();
    // A rename of the song (or of another of its library) that stopped part way is finished
    // first: run again as it was given, it then goes on from where the first one ended.
    arguments.set = selvy::cards::afterRenames(fs::absolute(arguments.set).lexically_normal(),
                                               finishStoppedRenames(selvy::SongRenamer::recordLibrary(fs::absolute(arguments.set).lexically_normal()), environment));
    std::error_code ec;
    if (!fs::is_regular_file(arguments.set, ec)) {
        std::cerr << "\"" << arguments.set.string() << "\" is not a set file." << std::endl;
        return 1;
    }
    const BatchSong song = songOfSet(arguments.set);

    // The song's naming data as the rename sheet starts from it; what is not given stays.
    const selvy::LibraryScanner::FinishedSong named = selvy::LibraryScanner::finishedSong(song.folder, song.set, environment.userLibrary);
    const selvy::cards::RenameStart start = selvy::cards::renameStart(named.title, named.artist, named.key, named.bpm, named.timeSig);
    const selvy::LibraryConverter::Meta current{start.title, start.artist, start.key, start.bpm.value_or(120), start.timeSig};

    // Read as the rename sheet reads what is typed: the folder's name is what the library reads
    // back, so a value it would misread, or one Live does not play, is refused by name; a tempo
    // that is no number leaves the song's own.
    const RenameNaming naming = renameNaming({arguments.title, arguments.artist.value_or(current.artist), arguments.key.value_or(current.key),
                                              arguments.bpm.value_or(tempoText(current.bpm)), arguments.time.value_or(current.timeSig)},
                                             current);
    if (!naming.problems.empty()) {
        std::string sentences;
        for (const std::string& problem : naming.problems) sentences += (sentences.empty() ? "" : " ") + problem;
        return refuseRename(song, "\u201C" + song.displayName + "\u201D: " + sentences);
    }
    if (naming.tempoNote) std::cerr << "--bpm: " << *naming.tempoNote << std::endl;
    const selvy::LibraryConverter::Meta& meta = naming.meta;
    const std::optional<selvy::SongRenamer::Plan> plan = selvy::SongRenamer::plan(song.set, meta, environment.userLibrary);
    if (!plan) return refuseRename(song, "\u201C" + song.displayName + "\u201D: " + librarydialogs::renameNotASong);
    std::cerr << plan->oldFolderName << "  \u2192  " << plan->newFolderName << std::endl
              << librarydialogs::renameSummary(plan->moves.size(), plan->sampleRefs) << std::endl;

    std::shared_ptr<LibraryCoreOps> ops(coreLibraryOps(environment));
    if (arguments.dryRun) {
        json out = planJSON(*plan);
        out["song"] = song.displayName;
        out["set"] = song.set.string();
        std::vector<std::string> refusals;
        if (!plan->collisions.empty()) {
            std::vector<std::string> names;
            for (const fs::path& taken : plan->collisions) names.push_back(taken.filename().string());
            refusals.push_back(librarydialogs::renameCollisions(names));
        }
        if (std::optional<std::string> refused = selvy::SongRenamer::refusal(*plan, meta)) refusals.push_back(std::move(*refused));
        const int64_t major = ops->savedByLiveMajor(song.set);
        if (selvy::cards::isLockedLiveMajor(major))
            refusals.push_back("\u201C" + song.displayName + "\u201D was saved by Live " + std::to_string(major) + ", so it would be left alone.");
        if (!refusals.empty()) out["refused"] = refusals;
        printJson(out);
        for (const std::string& refusal : refusals) std::cerr << refusal << std::endl;
        return refusals.empty() ? 0 : 1;
    }
    if (plan->isNoOp()) {
        std::cerr << librarydialogs::renameNothing << std::endl;
        const json out{{"song", song.displayName}, {"set", song.set.string()}, {"status", "done"}, {"message", librarydialogs::renameNothing}};
        printJson(out, -1);
        return 0;
    }
    if (!plan->collisions.empty()) {
        std::vector<std::string> names;
        for (const fs::path& taken : plan->collisions) names.push_back(taken.filename().string());
        return refuseRename(song, "\u201C" + song.displayName + "\u201D: " + librarydialogs::renameCollisions(names));
    }
    // Never started when it would stop part way: the set left behind, or a name too long.
    if (const std::optional<std::string> refused = selvy::SongRenamer::refusal(*plan, meta))
        return refuseRename(song, "\u201C" + song.displayName + "\u201D: " + *refused);

    LibraryBatchRunner runner(song.folder.parent_path(), ops);
    const std::string stamp = selvy::songcard::cardTimestamp(std::chrono::system_clock::now());
    bool interrupted = false;
    // Where the set is after the run: at its new place once the files moved, even when the
    // rename stopped after that (a new plan from there mends its links).
    const SongLineExtra renamedTo = [&](json& line, const BatchSongResult&) {
        std::error_code ignored;
        if (!fs::exists(song.set, ignored) && fs::exists(plan->finalALS, ignored)) line["renamedTo"] = plan->finalALS.string();
    };
    const BatchOutcome outcome = runToEnd(
        runner, [&] { return runner.run(songops::renameRequest(song, *plan, meta, environment, stamp)); }, interrupted, renamedTo);
    // The song was named, so any result but done is told on stderr by `finish`.
    finish(outcome, interrupted, true);
    if (interrupted) return interruptedExit;
    return librarytexts::doneCount(outcome) == 1 ? 0 : 1;
}

int libraryLearnCommand(const Arguments& args)
{
    const fs::path root = args.required("DIR");
    const std::optional<fs::path> userLibrary = args.userLibrary();
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::cerr << "\"" << root.string() << "\" is not a folder." << std::endl;
        return 1;
    }
    const fs::path library = fs::absolute(root).lexically_normal();
    CommandApplication application;
    const Host host(userLibrary);
    const selvy::Environment& environment = host.environment();
    const std::string family = selvy::SoundLibrary::read(environment.userLibrary).guideVoice;
    std::cerr << "Voice: \u201C" << family << "\u201D" << std::endl;

    LibraryBatchRunner runner(library, std::shared_ptr<LibraryCoreOps>(coreLibraryOps(environment)));
    bool interrupted = false;
    const std::vector<BatchSong> songs = songops::learnableSongs(library);
    BatchOutcome learning{BatchKind::custom, librarydialogs::learningTitle, {}, {}, false};
    // Told on the worker before each song's result reaches this thread.
    std::mutex taughtLock;
    std::map<fs::path, songops::LearnedFromSong> taught;
    const songops::LearnedTold told = [&](const BatchSong& song, const songops::LearnedFromSong& learned) {
        const std::lock_guard<std::mutex> lock(taughtLock);
        taught[song.set] = learned;
    };
    const SongLineExtra taughtLine = [&](json& line, const BatchSongResult& result) {
        const std::lock_guard<std::mutex> lock(taughtLock);
        const auto found = taught.find(result.song.set);
        if (found == taught.end()) return;
        line["cues"] = found->second.cues;
        line["unconfirmed"] = found->second.unconfirmed;
        line["learned"] = found->second.learned;
        line["alreadyKnown"] = found->second.alreadyKnown;
    };
    if (!songs.empty())
        learning = runToEnd(
            runner, [&] { return runner.run(songops::learnVoicesRequest(songs, family, environment.userLibrary, told)); }, interrupted,
            taughtLine);

    // The cards of the songs learned from are rebuilt, also after a stop: they were learned from.
    selvy::cards::LearnTally tally;
    std::vector<BatchSong> touched;
    for (const BatchSongResult& result : learning.results) {
        const auto found = taught.find(result.song.set);
        if (found == taught.end()) continue;
        tally.learned += found->second.learned;
        tally.alreadyKnown += found->second.alreadyKnown;
        if (found->second.learned > 0 || found->second.alreadyKnown > 0) touched.push_back(result.song);
    }
    tally.touchedSongs = static_cast<int64_t>(touched.size());
    BatchOutcome cards{BatchKind::custom, "Updating cards", {}, {}, false};
    if (!touched.empty()) {
        const std::string stamp = selvy::songcard::cardTimestamp(std::chrono::system_clock::now());
        // The card run prints no song lines of its own: each song has its line already.
        std::optional<BatchOutcome> done;
        const auto progress = QObject::connect(&runner, &LibraryBatchRunner::progressed, [](const BatchProgress& at) {
            std::cerr << librarytexts::progressLine(at) << ": " << at.name << std::endl;
        });
        const auto end = QObject::connect(&runner, &LibraryBatchRunner::finished, [&done](const BatchOutcome& outcome) { done = outcome; });
        if (runner.run(songops::learnedCardsRequest(touched, family, stamp)))
            while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(progress);
        QObject::disconnect(end);
        if (done) cards = *done;
    }

    const std::string sentence = selvy::cards::learnReportSentence(tally);
    std::cerr << sentence << std::endl;
    for (const BatchSong& song : learning.notReached) std::cerr << "Not reached: " << song.displayName << std::endl;
    json notReached = json::array();
    for (const BatchSong& song : learning.notReached) notReached.push_back(song.set.string());
    const json summary{{"summary", sentence},
                       {"learned", tally.learned},
                       {"alreadyKnown", tally.alreadyKnown},
                       {"songsLearnedFrom", tally.touchedSongs},
                       {"cardsRebuilt", librarytexts::doneCount(cards)},
                       {"stopped", learning.stopped},
                       {"notReached", std::move(notReached)}};
    printJson(summary, -1);
    if (interrupted) return interruptedExit;
    const auto failed = [](const BatchOutcome& outcome) {
        return std::any_of(outcome.results.begin(), outcome.results.end(),
                           [](const BatchSongResult& result) { return result.status == BatchSongResult::Status::failed; });
    };
    return failed(learning) || failed(cards) ? 1 : 0;
}

int libraryBatchCommand(const Arguments& args)
{
    const std::string sub = args.subcommand();
    BatchArguments arguments = parseBatch(args);
    std::error_code ec;
    if (!fs::is_directory(arguments.root, ec)) {
        std::cerr << "\"" << arguments.root.string() << "\" is not a folder." << std::endl;
        return 1;
    }
    const fs::path root = fs::absolute(arguments.root).lexically_normal();
    int argc = 1;
    char name[] = "kestrova";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    const Host host(arguments.userLibrary);
    const selvy::Environment& environment = host.environment();
    // A rename that stopped part way is finished before the songs are listed, so that its song
    // is listed whole; a song named by where its set was before that rename is found where the
    // rename put it. A check that only reads leaves the library as it is.
    if (sub != "consistency") {
        const std::vector<selvy::cards::FinishedRename> finished = finishStoppedRenames(root, environment);
        for (fs::path& set : arguments.songs) set = selvy::cards::afterRenames(set, finished);
    }
    selvy::SoundLibrary sounds = selvy::SoundLibrary::read(environment.userLibrary);
    if (!sounds.packURL()) sounds.packPath = selvy::GuidePack::guideSamplesFolderURL(environment.userLibrary).string();
    std::optional<selvy::GuidePackIndex> pack;
    if (!sounds.guideVoice.empty() && (sub == "consistency" || sub == "make-consistent"))
        pack = selvy::GuidePackIndex::build(*sounds.packURL());
    // Checking consistency reads the start of every set, so a set Live cannot open is named
    // rather than judged by its card.
    const bool checking = sub == "consistency" || sub == "make-consistent";
    const std::vector<ListedSong> listed = listSongs(root, environment, sounds.guideVoice, pack ? &*pack : nullptr, checking);
    const std::string stamp = selvy::songcard::cardTimestamp(std::chrono::system_clock::now());

    if (sub == "consistency") {
        const ClickChoice click = clickChoice(sounds, environment.userLibrary);
        const auto songs = consistencySongs(listed);
        const auto issues = librarytexts::consistencyIssues(songs, click.samples);
        const auto outdated = librarytexts::songsWithOutdatedCards(songs);
        json rows = json::array();
        bool unreadable = false;
        for (const auto& issue : issues) {
            json row{{"song", issue.song.displayName}, {"set", issue.song.set.string()}, {"issues", issue.issues}};
            if (!issue.setProblem.empty()) {
                row["problem"] = issue.setProblem;
                std::cerr << "\u201C" << issue.song.displayName << "\u201D: its set cannot be read. " << issue.setProblem
                          << " Restore it from its backup or build the song again." << std::endl;
                unreadable = true;
            }
            rows.push_back(std::move(row));
        }
        json cards = json::array();
        for (const BatchSong& song : outdated) cards.push_back(song.set.string());
        const json out{{"title", librarytexts::makeConsistentTitle(issues.size())},
                       {"button", librarytexts::makeConsistentButton(issues.size(), outdated.size(), listed.size())},
                       {"message", librarytexts::makeConsistentMessage(issues, librarytexts::outdatedCardNames(songs), sounds.guideVoice, listed.size())},
                       {"issues", std::move(rows)},
                       {"outdatedCards", std::move(cards)}};
        printJson(out);
        // A song whose set could not be read was not checked: the check did not go through.
        return unreadable ? 1 : 0;
    }

    LibraryBatchRunner runner(root, std::shared_ptr<LibraryCoreOps>(coreLibraryOps(environment)));
    bool interrupted = false;
    const bool named = !arguments.songs.empty();
    std::function<bool()> launch;
    if (sub == "guide" && *arguments.to == "cues") {
        std::vector<BatchSong> songs = namedSongs(arguments.songs, listed);
        if (arguments.songs.empty())
            for (const ListedSong& song : listed)
                if (arguments.all || !song.facts.cues) songs.push_back(batchSong(song.song));
        std::cerr << librarytexts::cuesConversionTitle(songs.size()) << std::endl;
        if (songs.empty()) return finish(BatchOutcome{BatchKind::toCues, "Converting to AbleSet Cues", {}, {}, false}, false, named);
        const CuesConversion conversion =
            cuesConversion(sounds, arguments.generate, arguments.countInSections, arguments.loopGuide, arguments.jumpGuide);
        launch = [&runner, songs, conversion] { return runner.convertToCues(songs, conversion); };
        const BatchOutcome outcome = runToEnd(runner, launch, interrupted);
        if (outcome.kind == BatchKind::toCues) {
            const auto report = librarytexts::cuesReport(outcome, conversion.reportFamily, conversion.generate);
            std::cerr << librarytexts::cuesReportHeader(report) << std::endl;
        }
        return finish(outcome, interrupted, named);
    }
    if (sub == "guide") {
        std::vector<BatchSong> songs = namedSongs(arguments.songs, listed);
        if (arguments.songs.empty())
            for (const ListedSong& song : listed)
                if (song.facts.cues) songs.push_back(batchSong(song.song));
        std::cerr << librarytexts::drumRackConversionTitle(songs.size()) << std::endl;
        if (songs.empty()) return finish(BatchOutcome{BatchKind::toDrumRack, "Converting to drum-rack guide", {}, {}, false}, false, named);
        const DrumRackConversion conversion = drumRackConversion(sounds, arguments.loopGuide);
        launch = [&runner, songs, conversion] { return runner.convertToDrumRack(songs, conversion); };
        return finish(runToEnd(runner, launch, interrupted), interrupted, named);
    }
    if (sub == "make-consistent") {
        const ClickChoice click = clickChoice(sounds, environment.userLibrary);
        ConsistentRun run;
        if (arguments.songs.empty()) {
            auto lists = librarytexts::makeConsistentLists(consistencySongs(listed), click.samples);
            run.rematch = std::move(lists.first);
            run.cardOnly = std::move(lists.second);
        } else {
            run.rematch = namedSongs(arguments.songs, listed);
        }
        run.inputs = consistentInputs(sounds, click.pads, stamp);
        if (run.rematch.empty() && run.cardOnly.empty()) {
            std::cerr << "Every song already matches." << std::endl;
            return finish(BatchOutcome{BatchKind::makeConsistent, "Making consistent", {}, {}, false}, false, named);
        }
        launch = [&runner, &run] { return runner.makeConsistent(run); };
        return finish(runToEnd(runner, launch, interrupted), interrupted, named);
    }
    if (sub == "restore") {
        std::vector<BatchSong> songs = namedSongs(arguments.songs, listed);
        if (arguments.songs.empty())
            for (const ListedSong& song : listed) songs.push_back(batchSong(song.song));
        if (songs.empty()) return finish(BatchOutcome{BatchKind::restore, "Restoring from backup", {}, {}, false}, false, named);
        launch = [&runner, songs] { return runner.restore(songs); };
        return finish(runToEnd(runner, launch, interrupted), interrupted, named);
    }
    throw UsageError("Unknown library subcommand \"" + sub + "\".");
}

}  // namespace kestrova::cli
