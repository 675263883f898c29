// `kestrova convert`: the converter's everyday job from the command line, driving the same model
// the app drives.
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/InterruptPipe.h"
#include "cli/JsonOutput.h"
#include "cli/StoppedRenames.h"
#include "foundation/FileError.h"
#include "foundation/Limits.h"
#include "foundation/NumberFormat.h"
#include "foundation/UserDefaults.h"
#include "shell/ConverterModel.h"
#include "songlibrary/LibraryJobData.h"
#include "common/JsonFields.h"
#include "importer/MultiTracksDetector.h"
#include "packs/GuidePack.h"
#include "packs/SoundLibrary.h"
#include "convert/TemplateSongBuilder.h"
#include "importer/MultiTracksImporter.h"
#include "library/FinishedSongs.h"
#include "library/SongRenamer.h"

#include "converter/SourceScan.h"

#include <QCoreApplication>

#include <fstream>
#include <iostream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <set>

namespace kestrova::cli {

namespace {

namespace fs = std::filesystem;

enum class ZipAnswer { notNow, unzip, unzipAndTrash };

struct ConvertArguments {
    std::vector<fs::path> sources;
    fs::path library;
    std::optional<fs::path> userLibrary;
    ZipAnswer zips = ZipAnswer::notNow;
    std::optional<std::string> artist;
    bool dryRun = false;
};

ConvertArguments parseConvert(const Arguments& args)
{
    ConvertArguments parsed;
    for (const std::string& source : args.values("SOURCE")) parsed.sources.emplace_back(source);
    parsed.userLibrary = args.userLibrary();
    parsed.artist = args.value("--artist");
    parsed.dryRun = args.has("--dry-run");
    if (args.has("--unzip")) parsed.zips = ZipAnswer::unzip;
    if (args.has("--unzip-trash")) parsed.zips = ZipAnswer::unzipAndTrash;
    std::error_code error;
    for (const fs::path& source : parsed.sources)
        if (!fs::is_directory(source, error)) throw UsageError("convert needs folders; \"" + source.string() + "\" is none.");
    parsed.library = fs::absolute(args.required("--library"));
    return parsed;
}

/// The app's settings, read through, with every change kept in memory: a run from the command
/// line answers as the app is set up but leaves the app's remembered folders and choices alone.
class ReadThroughDefaults : public selvy::UserDefaults {
public:
    explicit ReadThroughDefaults(const selvy::UserDefaults& base) : m_base(base) {}
    std::optional<nlohmann::json> object(std::string_view key) const override
    {
        if (m_removed.count(std::string(key))) return std::nullopt;
        if (auto value = m_changes.object(key)) return value;
        return m_base.object(key);
    }
    void set(std::string_view key, nlohmann::json value) override
    {
        m_removed.erase(std::string(key));
        m_changes.set(key, std::move(value));
    }
    void remove(std::string_view key) override
    {
        m_changes.remove(key);
        m_removed.insert(std::string(key));
    }

private:
    const selvy::UserDefaults& m_base;
    selvy::InMemoryDefaults m_changes;
    std::set<std::string, std::less<>> m_removed;
};

/// Runs the event loop until `done` holds, sleeping until the model posts its next result
/// (polling would take a core from the builds).
void runUntil(const std::function<bool()>& done)
{
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::string statusName(ConvertJob::Status status)
{
    switch (status) {
    case ConvertJob::Status::ready: return "ready";
    case ConvertJob::Status::working: return "working";
    case ConvertJob::Status::done: return "done";
    case ConvertJob::Status::failed: return "failed";
    }
    return "ready";
}

nlohmann::json jobJSON(const ConvertJob& job)
{
    nlohmann::json out{{"title", job.meta.title}, {"artist", job.meta.artist}, {"key", job.meta.key},
                       {"tempo", job.meta.bpm},   {"meter", job.meta.timeSig},   {"status", statusName(job.status)},
                       {"detail", job.detail},    {"source", job.sourceFolder.string()}};
    if (job.builtSet) out["set"] = job.builtSet->string();
    return out;
}

}  // namespace

int convertCommand(const Arguments& args)
{
    const ConvertArguments arguments = parseConvert(args);
    int argc = 1;
    char name[] = "kestrova";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    const Host host(arguments.userLibrary);
    ReadThroughDefaults defaults(host.settings());
    defaults.set(selvy::GuidePack::userLibraryDefaultsKey, host.environment().userLibrary.string());
    ConverterServices services;
    services.defaults = &defaults;
    services.environment = host.environment();
    services.watchSoundLibrary = false;
    ConverterModel model(std::move(services));
    QObject::connect(&model.jobs(), &JobListService::statusChanged,
                     [](const std::string& status) { std::cerr << printableText(status) << std::endl; });
    // A line per step of each song, numbered in the run's order.
    std::map<selvy::Uuid, size_t> songNumbers;
    QObject::connect(&model.convertRun(), &ConvertRunService::convertStep, [&](const selvy::Uuid& id, double, const std::string& step) {
        const ConvertJob* job = model.jobs().job(id);
        if (!job) return;
        const size_t number = songNumbers.emplace(id, songNumbers.size() + 1).first->second;
        std::cerr << "[" << number << "] " << printableText(job->meta.title) << ": " << printableText(step) << std::endl;
    });
    // The first Ctrl-C lets the song in hand finish and starts no other; a second stops that
    // song too, which its build then takes back. Either way every song is built or untouched.
    InterruptPipe interrupts;
    interrupts.onInterrupt([&model](int count) {
        if (!model.convertRun().converting()) return;
        if (count == 1) std::cerr << "Stopping after the song in hand (Ctrl-C again stops it too)\u2026" << std::endl;
        model.convertRun().stopConverting(count > 1);
    });
    model.settings().setDestination(arguments.library);

    const auto allLoaded = [&] {
        for (const ConvertJob& job : model.jobs().list())
            if (!job.loaded) return false;
        return true;
    };
    bool zipsOffered = false;
    for (const fs::path& source : arguments.sources) {
        if (interrupts.interrupted()) break;
        model.sources().addSourceFolder(fs::absolute(source));
        runUntil([&] { return !model.sources().scanningInput(); });
        if (model.sources().zipPrompt()) {
            zipsOffered = true;
            if (arguments.zips == ZipAnswer::notNow) {
                model.sources().dismissZipPrompt();
            } else {
                model.sources().resolveZipPrompt(arguments.zips == ZipAnswer::unzipAndTrash);
                runUntil([&] { return !model.sources().scanningInput(); });
            }
        }
        runUntil(allLoaded);
    }
    if (arguments.artist)
        for (const ConvertJob& job : model.jobs().list())
            if (job.meta.artist.empty() && job.status != ConvertJob::Status::done)
                model.jobs().updateJob(job.id, [&](ConvertJob& edited) { edited.meta.artist = *arguments.artist; });

    if (!arguments.dryRun && !model.jobs().list().empty() && !interrupts.interrupted()) {
        model.convertRun().convert();
        runUntil([&] { return !model.convertRun().converting(); });
    }
    bool failed = false;
    for (const ConvertJob& job : model.jobs().list()) {
        printJson(jobJSON(job), -1);
        failed = failed || job.status == ConvertJob::Status::failed;
    }
    if (interrupts.interrupted()) return interruptedExit;
    // Zips that were not unpacked, or not into songs, leave nothing to convert: that is no success.
    if (model.jobs().list().empty() && zipsOffered) {
        std::cerr << "No song to convert: the zipped downloads were not unpacked into songs." << std::endl;
        return 1;
    }
    return failed ? 1 : 0;
}

namespace {

/// The model the command line drives: the app's settings read through, changes kept in memory.
struct CommandLineModel {
    CommandLineModel(const std::optional<fs::path>& userLibrary)
        : host(userLibrary), defaults(host.settings())
    {
        defaults.set(selvy::GuidePack::userLibraryDefaultsKey, host.environment().userLibrary.string());
        ConverterServices services;
        services.defaults = &defaults;
        services.environment = host.environment();
        services.watchSoundLibrary = false;
        model = std::make_unique<ConverterModel>(std::move(services));
    }
    Host host;
    ReadThroughDefaults defaults;
    std::unique_ptr<ConverterModel> model;
};

/// The song's job data as the Song Editor opens it from the Song Library (the template's click
/// pads, the sound library's voice); none when the set cannot be read.
std::optional<LibraryJobData> songAsOpened(const fs::path& set, const selvy::Environment& environment)
{
    const std::vector<std::string> pads = selvy::TemplateSongBuilder::readClickPads(selvy::MultiTracksImporter::tracksTemplateURL());
    const std::string voice = selvy::SoundLibrary::read(environment.userLibrary).guideVoice;
    return LibraryJobData::readIfSet(set, pads, voice, environment);
}

/// A draft holds no record of what was last written into its song. The song as the Song
/// Library opens it stands in for one, so that the groups of edits the draft leaves as they
/// are (its content, whether tags show in titles, its colour) are not written again, as in the
/// app: a draft that changes only the song's tags writes only its card. The hashes are made
/// with the template's section colours, as the apply makes its own. A set that cannot be read
/// leaves the job without baselines: every group is written.
void takeBaselinesFromTheSong(ConverterModel& model, ConvertJob& job)
{
    bool colorsRead = model.edits().sectionColorsKnown();
    const QMetaObject::Connection announced =
        QObject::connect(&model.edits(), &EditsService::sectionColorTableChanged, [&colorsRead] { colorsRead = true; });
    if (!colorsRead) model.edits().loadSectionColors();
    runUntil([&] { return colorsRead; });
    QObject::disconnect(announced);

    const std::optional<LibraryJobData> data = songAsOpened(job.alsURL, model.buildEnvironment());
    if (!data) return;
    ConvertJob asOpened = job;
    fillLibraryJob(asOpened, *data, model.edits().defaultSectionColor());
    job.appliedHash = asOpened.appliedHash;
    job.appliedContentHash = asOpened.appliedContentHash;
    job.appliedTagsInTitle = asOpened.appliedTagsInTitle;
    job.appliedColor = asOpened.appliedColor;
}

}  // namespace

std::optional<ConvertJob> readJobDraft(const fs::path& file)
{
    // The decoder's reason names the field, so a value no song can hold is found in the file.
    std::string reason;
    try {
        // A draft is read whole: one larger than any song's edits is refused before it is read.
        std::error_code error;
        const uintmax_t size = fs::is_regular_file(file, error) ? fs::file_size(file, error) : 0;
        if (!error && size > selvy::Limits::maxJobDraftBytes)
            throw strict::DecodeError("it has " + std::to_string(size) + " bytes, more than a song's edits take (at most " +
                                      std::to_string(selvy::Limits::maxJobDraftBytes >> 20) + " MiB)");
        const std::string bytes = selvy::readFile(file);
        // A number JSON cannot hold (NaN, Infinity, 1e400) stops the parse: its field is named.
        if (const auto problem = ConvertJob::draftSyntaxProblem(bytes)) throw strict::DecodeError(*problem);
        return ConvertJob::fromDraftJSON(nlohmann::json::parse(bytes));
    } catch (const strict::DecodeError& error) {
        reason = std::string(" (") + error.what() + ")";
    } catch (const std::exception&) {
    }
    std::cerr << "\u201c" << file.string() << "\u201d is no job draft Kestrova can read" << reason
              << ": save the song's edits again." << std::endl;
    return std::nullopt;
}

int applyCommand(const Arguments& args)
{
    const fs::path draftFile = args.required("JOB.json");
    std::optional<fs::path> set;
    if (const std::optional<std::string> given = args.value("--set")) set = fs::absolute(*given);
    const std::optional<fs::path> userLibrary = args.userLibrary();

    std::optional<ConvertJob> job = readJobDraft(draftFile);
    if (!job) return 1;
    if (set) job->alsURL = *set;
    {
        // A rename of the song that stopped part way is finished before the set is written: the
        // edits then go into the set at its new place, and its own backup is the one kept.
        const Host host(userLibrary);
        const fs::path given = fs::absolute(job->alsURL).lexically_normal();
        job->alsURL = selvy::cards::afterRenames(given, finishStoppedRenames(selvy::SongRenamer::recordLibrary(given), host.environment()));
    }
    std::error_code error;
    if (!fs::is_regular_file(job->alsURL, error)) {
        std::cerr << "The built song \u201c" << job->alsURL.string() << "\u201d does not exist: convert the song first, or name its set with --set."
                  << std::endl;
        return 1;
    }
    // A download's own set is the source of later builds: edits go into the built song only.
    if (selvy::MultiTracksDetector::isMultiTracksSet(job->alsURL)) {
        std::cerr << "\u201c" << job->alsURL.string() << "\u201d is a MultiTracks download, not a built song: name the built song's set with --set."
                  << std::endl;
        return 1;
    }
    job->loadedFromLibrary = true;

    int argc = 1;
    char name[] = "kestrova";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    CommandLineModel driver(userLibrary);
    ConverterModel& model = *driver.model;
    takeBaselinesFromTheSong(model, *job);
    const selvy::Uuid id = job->id;
    model.jobs().setJobs({*job});
    std::optional<std::variant<ApplyReport, ApplyFailure>> outcome;
    model.edits().applyEditsToBuiltSong(id, [&](const std::variant<ApplyReport, ApplyFailure>& result) { outcome = result; });
    runUntil([&] { return outcome.has_value(); });

    if (const ApplyFailure* failure = std::get_if<ApplyFailure>(&*outcome)) {
        std::cerr << failure->message << std::endl;
        return 1;
    }
    const ApplyReport& report = std::get<ApplyReport>(*outcome);
    nlohmann::json out{{"set", job->alsURL.string()},
                       {"setWritten", report.setWritten},
                       {"cardWritten", report.cardWritten},
                       {"backup", report.backup ? nlohmann::json(report.backup->string()) : nlohmann::json()},
                       {"backupMade", report.backupMade},
                       {"backupSetAside", report.backupSetAside ? nlohmann::json(report.backupSetAside->string()) : nlohmann::json()},
                       {"backupRecorded", report.backupRecorded},
                       {"customLanesSkipped", report.result.customLanesSkipped},
                       {"skippedLaneNames", report.result.skippedLaneNames}};
    out["warning"] = model.edits().lastApplyWarning() ? nlohmann::json(*model.edits().lastApplyWarning()) : nlohmann::json();
    printJson(out, -1);
    return 0;
}

int libraryJobCommand(const Arguments& args)
{
    const fs::path set = fs::absolute(args.required("SET"));
    const std::optional<fs::path> userLibrary = args.userLibrary();
    const Host host(userLibrary);
    const selvy::Environment& environment = host.environment();
    const std::optional<LibraryJobData> data = songAsOpened(set, environment);
    if (!data) {
        std::cerr << "\u201c" << set.string() << "\u201d is no Live set Kestrova can read: check that the file exists and was saved by Live."
                  << std::endl;
        return 1;
    }
    // A set in a " Project" folder belongs to the song folder above it.
    const fs::path folder = selvy::LibraryScanner::isFinishedSongFolderName(set.parent_path().filename().string())
                                ? set.parent_path()
                                : set.parent_path().parent_path();
    ConvertJob job = placeholderLibraryJob(selvy::LibraryScanner::finishedSong(folder, set, environment.userLibrary));
    fillLibraryJob(job, *data, {});
    const std::string draft = job.draftJSON().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // A set can hold what no draft carries (a tempo Live never writes, more points than a song's
    // edits take): such a draft would only be refused by `kestrova apply`, so none is printed.
    std::string problem;
    try {
        if (const auto& tempo = data->unreadableTempoPoint)
            problem = "tempo point " + std::to_string(tempo->number) + ", at beat " + selvy::NumberFormat::shortestTrimmed(tempo->beat.beats()) +
                      ", has the value \"" + tempo->value + "\", which is no tempo";
        else if (const auto syntax = ConvertJob::draftSyntaxProblem(draft)) problem = *syntax;
        else (void)ConvertJob::fromDraftJSON(nlohmann::json::parse(draft));
    } catch (const std::exception& error) {
        problem = error.what();
    }
    if (!problem.empty()) {
        std::cerr << "\u201c" << set.string() << "\u201d holds what a job draft cannot carry (" << printableText(problem)
                  << "), so no draft was written: mend that in Live and save the set, or build the song again." << std::endl;
        return 1;
    }
    printJson(job.draftJSON());
    return 0;
}

}  // namespace kestrova::cli
