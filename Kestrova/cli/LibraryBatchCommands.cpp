// `kestrova library guide|consistency|make-consistent|restore`: the Song Library's batches from
// the command line, run through the same runner the library window uses.
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/InterruptPipe.h"
#include "model/LibraryBatchRunner.h"
#include "model/LibraryBatchTexts.h"

#include "cards/LibraryCards.h"
#include "convert/TemplateSongBuilder.h"
#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "library/FinishedSongs.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/SoundLibrary.h"
#include "preview/ClickLane.h"
#include "songcard/SongCardFile.h"

#include <QCoreApplication>

#include <chrono>
#include <iostream>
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

BatchArguments parseBatch(const std::string& sub, const std::vector<std::string>& args)
{
    const bool guide = sub == "guide";
    const bool takesSongs = sub != "consistency";
    const std::string usage =
        guide ? "library guide takes DIR --to cues|drum-rack [--song SET]... [--all] [--count-in-sections] [--no-loop-guide] "
                "[--no-jump-guide] [--generate] [--user-library DIR]."
              : "library " + sub + " takes DIR" + (takesSongs ? " [--song SET]..." : "") + " [--user-library DIR].";
    BatchArguments parsed;
    bool haveRoot = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value.");
            return args[++i];
        };
        if (arg == "--user-library") {
            parsed.userLibrary = value();
        } else if (arg == "--song" && takesSongs) {
            parsed.songs.emplace_back(value());
        } else if (guide && arg == "--to") {
            parsed.to = value();
            if (*parsed.to != "cues" && *parsed.to != "drum-rack") throw UsageError("--to takes cues or drum-rack.");
        } else if (guide && arg == "--all") {
            parsed.all = true;
        } else if (guide && arg == "--count-in-sections") {
            parsed.countInSections = true;
        } else if (guide && arg == "--no-loop-guide") {
            parsed.loopGuide = false;
        } else if (guide && arg == "--no-jump-guide") {
            parsed.jumpGuide = false;
        } else if (guide && arg == "--generate") {
            parsed.generate = true;
        } else if (!haveRoot && !arg.starts_with("--")) {
            parsed.root = arg;
            haveRoot = true;
        } else {
            throw UsageError(usage);
        }
    }
    if (!haveRoot || (guide && !parsed.to)) throw UsageError(usage);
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
                                  const selvy::GuidePackIndex* pack)
{
    selvy::cards::LibraryCardRead read;
    read.guideVoice = voice;
    read.pack = pack;
    std::vector<ListedSong> out;
    for (auto& song : selvy::LibraryScanner::scanFinishedSongs(root, environment.userLibrary).songs) {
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
                       song.facts.missingCueFiles.value_or(0)});
    return out;
}

/// Runs the loop until the runner's end, stopping it after the song in hand on Ctrl-C; prints
/// progress on stderr and a line per song on stdout. Returns the outcome.
BatchOutcome runToEnd(LibraryBatchRunner& runner, const std::function<bool()>& launch, bool& interrupted)
{
    std::optional<BatchOutcome> outcome;
    QObject::connect(&runner, &LibraryBatchRunner::progressed,
                     [](const BatchProgress& progress) { std::cerr << librarytexts::progressLine(progress) << ": " << progress.name << std::endl; });
    QObject::connect(&runner, &LibraryBatchRunner::songFinished,
                     [](const BatchSongResult& result) { std::cout << resultJSON(result).dump(-1, ' ', false, json::error_handler_t::replace) << std::endl; });
    QObject::connect(&runner, &LibraryBatchRunner::finished, [&outcome](const BatchOutcome& done) { outcome = done; });
    InterruptPipe interrupts;
    interrupts.onInterrupt([&runner](int) {
        if (!runner.working()) return;
        std::cerr << "Stopping after the song in hand\u2026" << std::endl;
        runner.stop();
    });
    if (!launch()) return BatchOutcome{};
    while (!outcome) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    interrupted = interrupts.interrupted();
    return *outcome;
}

int finish(const BatchOutcome& outcome, bool interrupted)
{
    std::cerr << librarytexts::runSummary(outcome) << std::endl;
    for (const BatchSong& song : outcome.notReached) std::cerr << "Not reached: " << song.displayName << std::endl;
    json summary{{"summary", librarytexts::runSummary(outcome)},
                 {"done", librarytexts::doneCount(outcome)},
                 {"stopped", outcome.stopped}};
    json notReached = json::array();
    for (const BatchSong& song : outcome.notReached) notReached.push_back(song.set.string());
    summary["notReached"] = std::move(notReached);
    std::cout << summary.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
    if (interrupted) return interruptedExit;
    const bool failed = std::any_of(outcome.results.begin(), outcome.results.end(),
                                    [](const BatchSongResult& result) { return result.status == BatchSongResult::Status::failed; });
    return failed ? 1 : 0;
}

}  // namespace

int libraryBatchCommand(const std::vector<std::string>& args)
{
    const std::string sub = args.at(0);
    const BatchArguments arguments = parseBatch(sub, {args.begin() + 1, args.end()});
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
    selvy::SoundLibrary sounds = selvy::SoundLibrary::read(environment.userLibrary);
    if (!sounds.packURL()) sounds.packPath = selvy::GuidePack::guideSamplesFolderURL(environment.userLibrary).string();
    std::optional<selvy::GuidePackIndex> pack;
    if (!sounds.guideVoice.empty() && (sub == "consistency" || sub == "make-consistent"))
        pack = selvy::GuidePackIndex::build(*sounds.packURL());
    const std::vector<ListedSong> listed = listSongs(root, environment, sounds.guideVoice, pack ? &*pack : nullptr);
    const std::string stamp = selvy::songcard::cardTimestamp(std::chrono::system_clock::now());

    if (sub == "consistency") {
        const ClickChoice click = clickChoice(sounds, environment.userLibrary);
        const auto songs = consistencySongs(listed);
        const auto issues = librarytexts::consistencyIssues(songs, click.samples);
        const auto outdated = librarytexts::songsWithOutdatedCards(songs);
        json rows = json::array();
        for (const auto& issue : issues)
            rows.push_back({{"song", issue.song.displayName}, {"set", issue.song.set.string()}, {"issues", issue.issues}});
        json cards = json::array();
        for (const BatchSong& song : outdated) cards.push_back(song.set.string());
        const json out{{"title", librarytexts::makeConsistentTitle(issues.size())},
                       {"button", librarytexts::makeConsistentButton(issues.size(), outdated.size(), listed.size())},
                       {"message", librarytexts::makeConsistentMessage(issues, sounds.guideVoice, listed.size())},
                       {"issues", std::move(rows)},
                       {"outdatedCards", std::move(cards)}};
        std::cout << out.dump(2, ' ', false, json::error_handler_t::replace) << std::endl;
        return 0;
    }

    LibraryBatchRunner runner(root, std::shared_ptr<LibraryCoreOps>(coreLibraryOps(environment)));
    bool interrupted = false;
    std::function<bool()> launch;
    if (sub == "guide" && *arguments.to == "cues") {
        std::vector<BatchSong> songs = namedSongs(arguments.songs, listed);
        if (arguments.songs.empty())
            for (const ListedSong& song : listed)
                if (arguments.all || !song.facts.cues) songs.push_back(batchSong(song.song));
        std::cerr << librarytexts::cuesConversionTitle(songs.size()) << std::endl;
        if (songs.empty()) return finish(BatchOutcome{BatchKind::toCues, "Converting to AbleSet Cues", {}, {}, false}, false);
        const CuesConversion conversion =
            cuesConversion(sounds, arguments.generate, arguments.countInSections, arguments.loopGuide, arguments.jumpGuide);
        launch = [&runner, songs, conversion] { return runner.convertToCues(songs, conversion); };
        const BatchOutcome outcome = runToEnd(runner, launch, interrupted);
        if (outcome.kind == BatchKind::toCues) {
            const auto report = librarytexts::cuesReport(outcome, conversion.reportFamily, conversion.generate);
            std::cerr << librarytexts::cuesReportHeader(report) << std::endl;
        }
        return finish(outcome, interrupted);
    }
    if (sub == "guide") {
        std::vector<BatchSong> songs = namedSongs(arguments.songs, listed);
        if (arguments.songs.empty())
            for (const ListedSong& song : listed)
                if (song.facts.cues) songs.push_back(batchSong(song.song));
        std::cerr << librarytexts::drumRackConversionTitle(songs.size()) << std::endl;
        if (songs.empty()) return finish(BatchOutcome{BatchKind::toDrumRack, "Converting to drum-rack guide", {}, {}, false}, false);
        const DrumRackConversion conversion = drumRackConversion(sounds, arguments.loopGuide);
        launch = [&runner, songs, conversion] { return runner.convertToDrumRack(songs, conversion); };
        return finish(runToEnd(runner, launch, interrupted), interrupted);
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
            return finish(BatchOutcome{BatchKind::makeConsistent, "Making consistent", {}, {}, false}, false);
        }
        launch = [&runner, &run] { return runner.makeConsistent(run); };
        return finish(runToEnd(runner, launch, interrupted), interrupted);
    }
    if (sub == "restore") {
        std::vector<BatchSong> songs = namedSongs(arguments.songs, listed);
        if (arguments.songs.empty())
            for (const ListedSong& song : listed) songs.push_back(batchSong(song.song));
        if (songs.empty()) return finish(BatchOutcome{BatchKind::restore, "Restoring from backup", {}, {}, false}, false);
        launch = [&runner, songs] { return runner.restore(songs); };
        return finish(runToEnd(runner, launch, interrupted), interrupted);
    }
    throw UsageError("Unknown library subcommand \"" + sub + "\".");
}

}  // namespace kestrova::cli
